// qdc7316 --report of 8 channels x 8 runs x 8192 samples on the simulated
// module (virtual clock): the wall time of the whole command, most of it the
// capture; the page alone made again from the saved files (reading,
// analysis of 64 runs, writing), which should take well under 2 s; and three
// units side by side against one.
#include "BenchSession.h"
#include "ReportCommand.h"
#include "ReportPage.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::string EightSines =
    "cedarwide,ch0=sine:2.06:437.3,ch1=sine:2.06:611,ch2=sine:1.9:250,ch3=sine:2.06:1001,"
    "ch4=sine:2.06:137,ch5=sine:1.0:800,ch6=sine:2.06:2100,ch7=sine:2.06:59,noise=1,hd2=-72";

fs::path BenchFolder() {
    const fs::path folder = fs::temp_directory_path() / "qdc7316-report-bench";
    fs::create_directories(folder);
    fs::copy_file(fs::path(FIRMWARE_DIR) / "KIT7316.ALD", folder / "KIT7316.ALD",
                  fs::copy_options::overwrite_existing);
    return folder;
}

ReportRequest EightChannels(const fs::path& folder) {
    ReportRequest request;
    request.Simulate = EightSines;
    request.Channels = {0, 1, 2, 3, 4, 5, 6, 7};
    request.Runs = 8;
    request.Samples = 8192;
    request.Fast = true;
    request.Out = (folder / "bench.html").string();
    request.Arguments = {"qdc7316", "--report", request.Out};
    return request;
}

void BM_ReportOfEightChannels(benchmark::State& state) {
    const fs::path folder = BenchFolder();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.string()));
    ReportOutcome outcome;
    for (auto _ : state)
        outcome = RunReportCommand(EightChannels(folder), [](const std::string&, bool) {});
    QDir::setCurrent(previous);
    if (outcome.Status != CaptureDone)
        state.SkipWithError("the report failed");
    state.counters["page_kib"] = double(fs::file_size(folder / "bench.html")) / 1024;
}

void BM_PageFromTheFiles(benchmark::State& state) {
    const fs::path folder = BenchFolder();
    ReportRequest request = EightChannels(folder);
    std::vector<fs::path> files;
    for (int channel : request.Channels)
        files.push_back(RawFileName(request.Out, channel));
    for (const fs::path& file : files)
        if (!fs::exists(file)) {
            state.SkipWithError("run BM_ReportOfEightChannels first: it saves the files");
            return;
        }
    request.Simulate.reset();
    request.Channels.clear();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const ReportFromFiles made = MakeReportModel(files, request, QDateTime::currentDateTime());
        const std::string page = report::ReportHtml(made.Model);
        bytes = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["page_kib"] = double(bytes) / 1024;
}

// Three simulated units in one report against one unit alone, on the virtual
// clock: each unit on a thread of its own, so on two cores three units should
// take at most twice the wall time of one.
double ReportWallSeconds(const fs::path& folder, int units) {
    ReportRequest request;
    request.Simulate = "cedarwide,ch0=sine:2.06:437.3,noise=1";
    request.Units = units;
    request.Channels = {0};
    request.Runs = 4;
    request.Samples = 8192;
    request.Fast = true;
    request.Out = (folder / ("units" + std::to_string(units) + ".html")).string();
    request.Arguments = {"qdc7316", "--report", request.Out};
    const auto start = std::chrono::steady_clock::now();
    const ReportOutcome outcome = RunReportCommand(request, [](const std::string&, bool) {});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome.Status == CaptureDone ? seconds : -1;
}

void BM_ThreeUnitsAgainstOne(benchmark::State& state) {
    const fs::path folder = BenchFolder();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.string()));
    double one = 0, three = 0;
    for (auto _ : state) {
        one = ReportWallSeconds(folder, 1);
        three = ReportWallSeconds(folder, 3);
    }
    QDir::setCurrent(previous);
    if (one <= 0 || three <= 0) {
        state.SkipWithError("a report failed");
        return;
    }
    state.counters["one_unit_s"] = one;
    state.counters["three_units_s"] = three;
    state.counters["three_units_vs_one"] = three / one;
}

} // namespace

BENCHMARK(BM_ThreeUnitsAgainstOne)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ReportOfEightChannels)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_PageFromTheFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    return RunProgramBenches(argc, argv);
}
