// The analysis runs again at every change of a setting in the Analysis window,
// so a burst's spectrum must take well under a frame; a million-sample file
// (the histogram test's size) must still take well under a second.
//
// BM_AnalyzeVsNumpy runs `qdc7316 --analyze` on files of a sweep of lengths,
// and in the same run analyze_reference.py, which does the same work in numpy
// (parse, window, real FFT of the whole record, tone and noise sums, code
// density). Both are timed by the CPU time and peak memory the system counts
// for them. analyze_vs_numpy and memory_vs_numpy are the ratios of the best
// runs (goal: at most 1.2 each); bytes_per_sample is the program's peak above
// that of a 1000-sample file, per sample (goal: at most 16). The default
// lengths are a few representative ones, the last the size of a 200 MB file;
// --full-sweep adds lengths of every kind from 1000 to 16 777 216.
#include "CodeDensity.h"
#include "ToneAnalysis.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A slightly clipping sine with a little deterministic dither, in codes.
double Code(std::size_t n) {
    const double step = 2 * std::numbers::pi * (std::numbers::phi - 1) / 7;
    return std::clamp(
        std::round(2047.5 + 2060 * std::sin(step * double(n)) + double(n * 7 % 5) - 2.0), 0.0,
        4095.0);
}

std::vector<double> Record(std::size_t samples) {
    std::vector<double> x(samples);
    for (std::size_t n = 0; n < samples; ++n)
        x[n] = Code(n);
    return x;
}

void BM_Spectrum(benchmark::State& state) {
    const std::vector<double> record = Record(std::size_t(state.range(0)));
    analysis::SpectrumOptions options;
    for (auto _ : state)
        benchmark::DoNotOptimize(analysis::AnalyzeSpectrum(record, options));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Spectrum)->Arg(8192)->Arg(1 << 20)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_CodeDensity(benchmark::State& state) {
    const std::vector<double> record = Record(std::size_t(state.range(0)));
    const std::vector<int> codes(record.begin(), record.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(analysis::AnalyzeCodeDensity(codes, {}));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CodeDensity)->Arg(8192)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// ---- The command against numpy ----------------------------------------------

// Files of the sweep, written once into a folder of this run.
class RecordFiles {
public:
    RecordFiles()
        : FFolder(fs::temp_directory_path() /
                  ("qdc7316-analysis-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(FFolder);
    }
    ~RecordFiles() {
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }
    // A saved sampling file of n samples, one column.
    const fs::path& File(std::size_t n) {
        auto found = FFiles.find(n);
        if (found != FFiles.end())
            return found->second;
        const fs::path file = FFolder / ("record_" + std::to_string(n) + ".txt");
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fputs(
            "; (Sample Run 1) 6.000000 ksps\r\n;~ MaxPossibleCode=4095 MinPossibleCode=0\r\n", out);
        for (std::size_t i = 0; i < n; ++i)
            std::fprintf(out, "%d\r\n", int(Code(i)));
        std::fclose(out);
        return FFiles[n] = file;
    }

private:
    fs::path FFolder;
    std::map<std::size_t, fs::path> FFiles;
};

RecordFiles& Files() {
    static RecordFiles files;
    return files;
}

struct Usage {
    double CpuSeconds = 0.0;
    double PeakMiB = 0.0;
    int Status = -1;
};

// Runs a program with its output thrown away; what the system counted for it.
Usage Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    Usage usage;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage counted{};
        if (::wait4(child, &status, 0, &counted) == child) {
            usage.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            usage.CpuSeconds = double(counted.ru_utime.tv_sec + counted.ru_stime.tv_sec) +
                               double(counted.ru_utime.tv_usec + counted.ru_stime.tv_usec) / 1e6;
            usage.PeakMiB = double(counted.ru_maxrss) / 1024.0; // KiB
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return usage;
}

Usage Analyze(std::size_t n) {
    return Run({QDC7316_PROGRAM, "--analyze", Files().File(n).string()});
}

Usage Numpy(std::size_t n) {
    return Run({NUMPY_PYTHON, REFERENCE_SCRIPT, Files().File(n).string()});
}

// The program's peak with a record too short to count: what every run costs.
double BasePeakMiB() {
    static const double base = Analyze(1000).PeakMiB;
    return base;
}

void BM_AnalyzeVsNumpy(benchmark::State& state) {
    const auto n = std::size_t(state.range(0));
    Files().File(n);
    const double base = BasePeakMiB();
    Usage best{std::numeric_limits<double>::infinity(), 0.0, 0};
    Usage bestNumpy = best;
    for (auto _ : state) {
        const Usage ours = Analyze(n);
        const Usage numpy = Numpy(n);
        if (ours.Status != 0 || numpy.Status != 0) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(ours.CpuSeconds);
        best.CpuSeconds = std::min(best.CpuSeconds, ours.CpuSeconds);
        best.PeakMiB = std::max(best.PeakMiB, ours.PeakMiB);
        bestNumpy.CpuSeconds = std::min(bestNumpy.CpuSeconds, numpy.CpuSeconds);
        bestNumpy.PeakMiB = std::max(bestNumpy.PeakMiB, numpy.PeakMiB);
    }
    state.counters["analyze_cpu_s"] = best.CpuSeconds;
    state.counters["numpy_cpu_s"] = bestNumpy.CpuSeconds;
    state.counters["analyze_vs_numpy"] = best.CpuSeconds / bestNumpy.CpuSeconds;
    state.counters["analyze_peak_mib"] = best.PeakMiB;
    state.counters["numpy_peak_mib"] = bestNumpy.PeakMiB;
    state.counters["memory_vs_numpy"] = best.PeakMiB / bestNumpy.PeakMiB;
    state.counters["bytes_per_sample"] = (best.PeakMiB - base) * 1048576.0 / double(n);
}

void RegisterSweep(bool full) {
    // Powers of two and lengths of small factors, lengths with one large
    // factor, primes; the last default one is a 200 MB file.
    std::vector<int64_t> lengths{1'000, 1'000'003, 10'000'000, 12'582'912, 36'500'000};
    if (full)
        lengths = {1'000,      1'021,      4'096,      8'191,     65'537,    100'000,
                   999'983,    1'000'003,  1'048'576,  2'000'006, 4'999'999, 10'000'000,
                   12'582'912, 16'777'213, 16'777'214, 16'777'216};
    auto* bench = benchmark::RegisterBenchmark("BM_AnalyzeVsNumpy", BM_AnalyzeVsNumpy);
    for (int64_t n : lengths)
        bench->Arg(n);
    bench->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
}

} // namespace

int main(int argc, char** argv) {
    bool full = false;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full-sweep") == 0)
            full = true;
        else
            rest.push_back(argv[i]);
    }
    int count = int(rest.size());
    RegisterSweep(full);
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
