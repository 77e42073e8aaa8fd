// The program against qdc7316-sim over a pseudo-terminal, on the wall clock:
// - cpu_per_reading_ms: the process's CPU time per reading while the main
//   window reads automatically every 100 ms;
// - capture_cpu_share: CPU seconds over wall seconds of qdc7316 --capture
//   --port of 4096 samples at 115200;
// - pty_capture_vs_wire: wall time per sample of a capture against the time
//   its bytes take on the wire as the simulator counts them (the difference of
//   a long and a short capture, so the connection's fixed waits drop out);
// - units_parallel_vs_one: two kits on two pseudo-terminals in one capture
//   against one kit alone, in wall time;
// - sampling_vs_capture: the sampling tool's transfer time per sample over a
//   --capture's of the same simulator, and tool_cpu_share: the process's CPU
//   share while the tool transfers.
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "ProgramWindows.h"
#include "SampleForm.h"
#include "SerialForm.h"
#include "SimProcess.h"

#include "BenchSession.h"

#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the Qt event loop until done() or the time is up; true when done.
bool PumpUntil(const std::function<bool()>& done, int millis) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(millis, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// The program's windows in a folder of their own with the kit firmware,
// connected to the simulator with the fast load as a user does; gone at the end.
class ConnectedWindows {
public:
    explicit ConnectedWindows(const SimProcess& sim) {
        std::filesystem::copy_file(std::filesystem::path(FIRMWARE_DIR) / "KIT7316.ALD",
                                   std::filesystem::path(FFolder.path().toStdString()) /
                                       "KIT7316.ALD");
        QDir::setCurrent(FFolder.path());
        CreateProgramWindows();
        MainForm->Timer1->stop();
        SerialForm->SelectFilename("KIT7316.ALD");
        SerialForm->menuAdvFastLoad->setChecked(true);
        SerialForm->cbxFriendlyPort->setEditText(sim.Path());
        SerialForm->btnOkClick();
        SerialForm->Timer1->start(200);
        Connected = PumpUntil([] { return SerialForm->Link->State == 9; }, 60000);
        if (!Connected)
            std::fprintf(stderr, "state %d: %s\n", int(SerialForm->Link->State),
                         qPrintable(SerialForm->LabelStatus->text()));
    }
    ~ConnectedWindows() {
        DestroyProgramWindows();
        QDir::setCurrent(FPrevious);
    }
    ConnectedWindows(const ConnectedWindows&) = delete;
    ConnectedWindows& operator=(const ConnectedWindows&) = delete;

    bool Connected = false;

private:
    QTemporaryDir FFolder;
    QString FPrevious = QDir::currentPath();
};

void BM_AutomaticReadingOverPty(benchmark::State& state) {
    for (auto _ : state) {
        SimProcess sim({"cedarwide"});
        if (sim.Path().isEmpty()) {
            state.SkipWithError("qdc7316-sim did not start");
            return;
        }
        ConnectedWindows windows(sim);
        const bool connected = windows.Connected;
        if (connected) {
            MainForm->UpdateRateComboBox->setCurrentText("100");
            MainForm->UpdateRateComboBoxExit();
            MainForm->AUTOREADcheckbox->setChecked(true);
            int readings = 0;
            auto counting =
                QObject::connect(MainForm->Timer1, &QTimer::timeout, [&readings] { ++readings; });
            PumpUntil([&readings] { return readings >= 2; }, 5000); // settled
            const int before = readings;
            const double cpu0 = ProcessCpuSeconds();
            const auto wall0 = std::chrono::steady_clock::now();
            QEventLoop window; // nothing of the bench's own runs meanwhile
            QTimer::singleShot(10000, &window, &QEventLoop::quit);
            window.exec();
            const double cpu = ProcessCpuSeconds() - cpu0;
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
            QObject::disconnect(counting);
            const int done = readings - before;
            state.counters["readings_per_s"] = done / wall;
            state.counters["cpu_per_reading_ms"] = done > 0 ? cpu * 1000 / done : 0;
            state.counters["cpu_share"] = cpu / wall;
            MainForm->AUTOREADcheckbox->setChecked(false);
        }
        if (!connected) {
            state.SkipWithError("no connection to qdc7316-sim");
            return;
        }
    }
}

struct CaptureRun {
    bool ok = false;
    double wall = 0, cpu = 0, wire = 0;
};

// qdc7316 --capture as a child process: its wall and CPU time, and the wire
// time of its session as the simulator reports it.
CaptureRun Capture(SimProcess& sim, int session, int samples, const QString& folder) {
    const std::string out = (folder + QString("/capture-%1.txt").arg(session)).toStdString();
    const std::string port = sim.Path().toStdString();
    const std::string count = std::to_string(samples);
    std::vector<std::string> args = {QDC7316_PROGRAM, "--capture", "--port", port, "--fast",
                                     "--samples",     count,       "--out",  out};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    CaptureRun run;
    pid_t child = 0;
    const auto wall0 = std::chrono::steady_clock::now();
    if (posix_spawn(&child, QDC7316_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const QString ended = QString("session %1 ended").arg(session);
    if (!sim.WaitForOutput(ended, 10000))
        return run;
    const QRegularExpressionMatch wire =
        QRegularExpression(ended + "[^\\n]*, ([0-9.]+) s on the wire").match(sim.Output());
    run.wire = wire.captured(1).toDouble();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && wire.hasMatch();
    return run;
}

// qdc7316 --capture of one --port per simulator, as a child process: its wall
// time, or a negative one when it failed.
double CaptureWallSeconds(const std::vector<const SimProcess*>& sims, int samples,
                          const QString& out) {
    std::vector<std::string> args = {
        QDC7316_PROGRAM,         "--capture", "--fast",         "--samples",
        std::to_string(samples), "--out",     out.toStdString()};
    for (const SimProcess* sim : sims) {
        args.emplace_back("--port");
        args.push_back(sim->Path().toStdString());
    }
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const auto wall0 = std::chrono::steady_clock::now();
    if (posix_spawn(&child, QDC7316_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
}

// Two kits on two pseudo-terminals in one capture, each link on a thread of
// its own, against one kit alone: ideally the same wall time.
void BM_TwoUnitsOverPty(benchmark::State& state) {
    for (auto _ : state) {
        SimProcess first({"cedarwide"});
        SimProcess second({"cedarwide"});
        QTemporaryDir folder;
        const double one = CaptureWallSeconds({&first}, 2048, folder.filePath("one.txt"));
        const double two = CaptureWallSeconds({&first, &second}, 2048, folder.filePath("two.txt"));
        if (one <= 0 || two <= 0) {
            state.SkipWithError("a capture failed");
            return;
        }
        state.counters["one_unit_s"] = one;
        state.counters["two_units_s"] = two;
        state.counters["units_parallel_vs_one"] = two / one;
    }
}

void BM_CaptureOverPty(benchmark::State& state, const char* kind) {
    for (auto _ : state) {
        SimProcess sim({kind});
        QTemporaryDir folder;
        const CaptureRun shortRun = Capture(sim, 1, 512, folder.path());
        const CaptureRun longRun = Capture(sim, 2, 4096, folder.path());
        if (!shortRun.ok || !longRun.ok) {
            state.SkipWithError("a capture failed");
            return;
        }
        const double samples = 4096 - 512;
        state.counters["capture_cpu_share"] = longRun.cpu / longRun.wall;
        state.counters["wall_ms_per_sample"] = (longRun.wall - shortRun.wall) * 1000 / samples;
        state.counters["wire_ms_per_sample"] = (longRun.wire - shortRun.wire) * 1000 / samples;
        state.counters["pty_capture_vs_wire"] =
            (longRun.wall - shortRun.wall) / (longRun.wire - shortRun.wire);
    }
}

// The sampling tool's transfer over a pseudo-terminal against --capture's
// of the same simulator, in one run: the time per sample of each, and the
// CPU share of the process while the tool transfers (the window shown).
void BM_SamplingToolOverPty(benchmark::State& state) {
    constexpr int Samples = 4096;
    for (auto _ : state) {
        SimProcess sim({"cedarwide"});
        QTemporaryDir folder;
        const CaptureRun shortRun = Capture(sim, 1, 512, folder.path());
        const CaptureRun longRun = Capture(sim, 2, Samples, folder.path());
        if (!shortRun.ok || !longRun.ok) {
            state.SkipWithError("a capture failed");
            return;
        }
        ConnectedWindows windows(sim);
        if (!windows.Connected) {
            state.SkipWithError("no connection to qdc7316-sim");
            return;
        }
        MainForm->menuInputCHClick(0);
        SampleForm->show();
        SampleForm->SampleSizeComboBox->setCurrentText(QString::number(Samples));
        SampleForm->SampleSizeComboBoxChange();
        double cpu0 = 0;
        std::chrono::steady_clock::time_point wall0;
        const auto watch = QObject::connect(
            SampleForm, &QWidget::windowTitleChanged, [&cpu0, &wall0](const QString& title) {
                if (cpu0 == 0 && title.startsWith("Sampling Tool: Transferring Data")) {
                    cpu0 = ProcessCpuSeconds();
                    wall0 = std::chrono::steady_clock::now();
                }
            });
        SampleForm->SampleButtonClick();
        const double cpu = ProcessCpuSeconds() - cpu0;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        QObject::disconnect(watch);
        const bool complete =
            UploadGraphForm && UploadGraphForm->Painter->ThisRecord() + 1 == unsigned(Samples);
        SampleForm->hide();
        if (cpu0 == 0 || !complete) {
            state.SkipWithError("the sampling run did not complete");
            return;
        }
        const double capturePerSample = (longRun.wall - shortRun.wall) / (Samples - 512);
        state.counters["tool_ms_per_sample"] = wall * 1000 / Samples;
        state.counters["capture_ms_per_sample"] = capturePerSample * 1000;
        state.counters["sampling_vs_capture"] = wall / Samples / capturePerSample;
        state.counters["tool_cpu_share"] = cpu / wall;
        state.counters["capture_cpu_share"] = longRun.cpu / longRun.wall;
    }
}

} // namespace

BENCHMARK(BM_SamplingToolOverPty)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_AutomaticReadingOverPty)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_TwoUnitsOverPty)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CaptureOverPty, CedarWide115200, "cedarwide")
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_CaptureOverPty, Alder9600, "alder")->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    return RunProgramBenches(argc, argv);
}
