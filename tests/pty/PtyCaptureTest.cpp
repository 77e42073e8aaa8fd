// qdc7316 --capture --port as a user runs it: the program itself, without a
// display, reaching qdc7316-sim on a pseudo-terminal on the wall clock.
#include "CaptionRate.h"
#include "GraphChannel.h"
#include "MeasurementFile.h"
#include "ProgramChild.h"
#include "SimProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <gtest/gtest.h>
#include <regex>
#include <vector>

namespace {

// A 50 Hz sine of 1 V about mid-scale on input 2, no noise.
const char* const SineBench = "cedarwide,ch2=sine:1.0:50,noise=0";

struct ProgramRun {
    int Status = -1;
    bool Finished = false;
    std::string Out, Err;
    double Seconds = 0;
};

// The program with no display at all; XDG_RUNTIME_DIR is set so that Qt has
// nothing to say about it and stderr holds only the program's own lines.
QProcessEnvironment ProgramEnvironment(const QTemporaryDir& runtime) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    return environment;
}

// Any command to its end, with what it said; the program itself by default.
ProgramRun RunCommand(const QString& command, const QStringList& arguments, const QString& folder) {
    QTemporaryDir runtime;
    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment(runtime));
    program.setWorkingDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    program.start(command, arguments);
    ProgramRun run;
    run.Finished = program.waitForFinished(90000);
    run.Seconds = clock.elapsed() / 1000.0;
    if (!run.Finished) {
        program.kill();
        program.waitForFinished(5000);
    }
    run.Status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.Out = program.readAllStandardOutput().toStdString();
    run.Err = program.readAllStandardError().toStdString();
    return run;
}

ProgramRun RunProgram(const QStringList& arguments, const QString& folder) {
    return RunCommand(QDC7316_PROGRAM, arguments, folder);
}

// Where the codes rise through mid-scale, in samples, between samples by
// straight-line interpolation.
std::vector<double> RisingMidCrossings(const std::vector<int>& codes) {
    std::vector<double> crossings;
    for (size_t i = 1; i < codes.size(); ++i)
        if (codes[i - 1] < 2048 && codes[i] >= 2048)
            crossings.push_back(double(i - 1) +
                                double(2048 - codes[i - 1]) / (codes[i] - codes[i - 1]));
    return crossings;
}

TEST(PtyCapture, ProgramCapturesABurstOfTheSimulatedInput) {
    SimProcess sim({SineBench});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("burst.txt");
    const ProgramRun run = RunProgram({"--capture", "--port", sim.Path(), "--fast", "--channel",
                                       "2", "--samples", "512", "--runs", "1", "--out", file},
                                      dir.path());
    ASSERT_TRUE(run.Finished) << run.Err;
    ASSERT_EQ(run.Status, 0) << run.Err;
    // stdout: the file, then what it holds.
    EXPECT_TRUE(QString::fromStdString(run.Out).startsWith(file + "\n")) << run.Out;
    EXPECT_NE(run.Out.find("1 run x 512 samples of channel 2 (512 samples) in "), std::string::npos)
        << run.Out;

    const MeasurementRead read = ReadMeasurementsFile(file.toStdString());
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    EXPECT_TRUE(read.Data.Title.startsWith("(Sample Run 1) 6.000000 ksps "))
        << read.Data.Title.toStdString();
    EXPECT_EQ(analysis::SampleRateInCaption(read.Data.Title.toStdString()), 6000.0);
    ASSERT_EQ(read.Data.RowCount(), 512u);
    // Every record holds the chosen channel's reading and nothing else.
    std::vector<int> codes;
    for (size_t r = 0; r < read.Data.RowCount(); ++r) {
        const auto row = read.Data.Row(r);
        ASSERT_FALSE(row.empty()) << r;
        ASSERT_NE(row.back(), NoValue) << r;
        EXPECT_EQ(std::count_if(row.begin(), row.end(), [](int32_t v) { return v != NoValue; }), 1)
            << r;
        codes.push_back(row.back());
    }

    // The sine as the converter sees it: 1000 codes each way about mid-scale,
    // 120 samples a period at 6 ksps, in order (at most 53 codes between samples).
    const auto [low, high] = std::minmax_element(codes.begin(), codes.end());
    EXPECT_NEAR((*high - *low) / 2.0, 1000, 3); // 4.3 periods: both peaks
    EXPECT_NEAR((*high + *low) / 2.0, 2048, 3);
    for (size_t i = 1; i < codes.size(); ++i)
        EXPECT_LE(std::abs(codes[i] - codes[i - 1]), 53) << i;
    const std::vector<double> crossings = RisingMidCrossings(codes);
    ASSERT_GE(crossings.size(), 4u);
    for (size_t i = 1; i < crossings.size(); ++i)
        EXPECT_NEAR(crossings[i] - crossings[i - 1], 120.0, 0.5) << i;

    // Measured, not asserted: the program's wall-clock time against the time
    // on the wire of the session's bytes, as the simulator counts them.
    ASSERT_TRUE(sim.WaitForOutput(" ended (the program closed the terminal)", 5000))
        << sim.Output().toStdString();
    const QRegularExpressionMatch session =
        QRegularExpression("session 1 ended [^:]*: (.*)").match(sim.Output());
    std::printf("[ measure  ] qdc7316 --capture --port (connect, 512 samples at 115200, fast "
                "modes): %.2f s wall; %s\n",
                run.Seconds, session.captured(1).toStdString().c_str());
}

// The codes of a capture of the sine bench's channel 2, or nothing when the
// file is not one whole run of that many samples.
std::vector<int> CapturedSine(const QString& file, size_t samples) {
    const MeasurementRead read = ReadMeasurementsFile(file.toStdString());
    std::vector<int> codes;
    if (!read.Error.isEmpty() || read.Data.RowCount() != samples)
        return codes;
    for (size_t r = 0; r < read.Data.RowCount(); ++r)
        codes.push_back(read.Data.Row(r).back());
    return codes;
}

// Every sample arrives, in order: the sine moves at most 53 codes a sample.
void ExpectContinuousSine(const std::vector<int>& codes, size_t samples) {
    ASSERT_EQ(codes.size(), samples);
    for (size_t i = 1; i < codes.size(); ++i)
        ASSERT_LE(std::abs(codes[i] - codes[i - 1]), 53) << "sample " << i;
    const auto [low, high] = std::minmax_element(codes.begin(), codes.end());
    EXPECT_NEAR((*high - *low) / 2.0, 1000, 3);
}

// A relay or an adapter that holds the module's bytes back inside a reply (a
// pause of 80 or 500 ms, far above the 50 ms quiet time), or hands them on in
// bursts: the capture completes with every sample in its place. (Both reply
// modes meet these timings in the fault matrix; here the fast modes keep the
// load short.)
class PtyTiming : public ::testing::TestWithParam<const char*> {};

TEST_P(PtyTiming, CaptureCompletesWithEverySample) {
    SimProcess sim({QString(SineBench) + "," + GetParam()});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("burst.txt");
    const ProgramRun run = RunProgram({"--capture", "--port", sim.Path(), "--fast", "--channel",
                                       "2", "--samples", "256", "--out", file},
                                      dir.path());
    ASSERT_TRUE(run.Finished) << run.Err;
    ASSERT_EQ(run.Status, 0) << run.Err;
    ExpectContinuousSine(CapturedSine(file, 256), 256);
}

INSTANTIATE_TEST_SUITE_P(
    Relay, PtyTiming, ::testing::Values("stall=80:50", "stall=500:97", "latency=16", "latency=40"),
    [](const auto& info) {
        std::string name = info.param;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// A noisy line (every 300th byte corrupted each way): each sample whose
// exchange was damaged is asked again, so the capture completes with every
// sample in its place, and the summary says how many were asked again.
TEST(PtyNoise, GarbledLineCaptureCompletesWithEverySampleExact) {
    SimProcess sim({QString(SineBench) + ",garble=300"});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("burst.txt");
    const ProgramRun run = RunProgram({"--capture", "--port", sim.Path(), "--fast", "--channel",
                                       "2", "--samples", "384", "--runs", "2", "--out", file},
                                      dir.path());
    ASSERT_TRUE(run.Finished) << run.Err;
    ASSERT_EQ(run.Status, 0) << run.Err;
    std::smatch repeats;
    ASSERT_TRUE(std::regex_search(run.Out, repeats,
                                  std::regex("; (\\d+) samples? (was|were) asked again\n")))
        << run.Out;
    EXPECT_GT(std::stoi(repeats[1]), 0);
    const std::vector<int> codes = CapturedSine(file, 768);
    ASSERT_EQ(codes.size(), 768u);
    for (int run = 0; run < 2; ++run) {
        const std::vector<int> burst(codes.begin() + run * 384, codes.begin() + (run + 1) * 384);
        ExpectContinuousSine(burst, 384);
        // Exact: a noiseless sine bends by at most 3 codes a sample (and one of
        // rounding each side); a sample out of its place bends it by tens.
        for (size_t i = 2; i < burst.size(); ++i)
            ASSERT_LE(std::abs(burst[i] - 2 * burst[i - 1] + burst[i - 2]), 5)
                << "run " << run + 1 << ", sample " << i;
    }
}

// Captures one after the other on one simulator with no fault: every one
// completes, however busy the machine (scripts/test --busy runs it under load).
TEST(PtySoak, TwentyFiveCapturesInARowAllComplete) {
    SimProcess sim({SineBench});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QTemporaryDir dir;
    for (int i = 1; i <= 25; ++i) {
        SCOPED_TRACE("capture " + std::to_string(i));
        const QString file = dir.filePath(QString("burst-%1.txt").arg(i));
        const ProgramRun run = RunProgram({"--capture", "--port", sim.Path(), "--fast", "--channel",
                                           "2", "--samples", "128", "--out", file},
                                          dir.path());
        ASSERT_TRUE(run.Finished) << run.Err;
        ASSERT_EQ(run.Status, 0) << run.Err;
        ExpectContinuousSine(CapturedSine(file, 128), 128);
    }
}

TEST(PtyCapture, MissingPortIsRefusedWithOneLineAndNoFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("burst.txt");
    const ProgramRun run =
        RunProgram({"--capture", "--port", "/dev/pts/99999", "--fast", "--out", file}, dir.path());
    ASSERT_TRUE(run.Finished) << run.Err;
    EXPECT_EQ(run.Status, 2) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_NE(run.Err.find("/dev/pts/99999"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path().toStdString())) << "no file, no probe";
}

// A second program on the port of a running capture: refused at once, and the
// capture goes on undisturbed. Exclusive mode refuses every opener but root;
// for root, the lock on the device refuses a second copy of the program. The
// cases without CAP_SYS_ADMIN meet exclusive mode even when the suite runs as root.
TEST(PtyCapture, SecondProgramOnThePortIsRefusedAndTheCaptureGoesOn) {
    SimProcess sim({SineBench});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("long.txt");
    constexpr int Samples = 8192, Runs = 2; // 15 s or more at 115200: longer than the refusals
    QTemporaryDir runtime;
    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment(runtime));
    first.setWorkingDirectory(dir.path());
    first.start(QDC7316_PROGRAM,
                {"--capture", "--port", sim.Path(), "--fast", "--channel", "2", "--samples",
                 QString::number(Samples), "--runs", QString::number(Runs), "--out", file});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The simulator finds the terminal exclusive and says so.
    ASSERT_TRUE(sim.WaitForOutput("session 1: a program opened " + sim.Path() +
                                      "; the module is reset; other programs are refused until "
                                      "it closes\n",
                                  60000))
        << sim.Output().toStdString();

    const bool root = ::geteuid() == 0;
    const QStringList withoutAdmin = {"--bounding-set=-sys_admin"};
    const QStringList capture = {"--capture", "--port", sim.Path(), "--out",
                                 dir.filePath("second.txt")};
    struct Case {
        const char* name;
        QString command;
        QStringList arguments;
        int status;
        std::string says;
    };
    const std::string inUse = "qdc7316: Port " + sim.Path().toStdString() + " is in use\n";
    std::vector<Case> cases = {{"the program again", QDC7316_PROGRAM, capture, 3, inUse}};
    if (root) {
        cases.push_back({"the program without CAP_SYS_ADMIN", "setpriv",
                         withoutAdmin + QStringList{QDC7316_PROGRAM} + capture, 3, inUse});
        cases.push_back({"cat without CAP_SYS_ADMIN", "setpriv",
                         withoutAdmin + QStringList{"cat", sim.Path()}, 1,
                         "Device or resource busy"});
    } else {
        cases.push_back({"cat", "cat", {sim.Path()}, 1, "Device or resource busy"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun second = RunCommand(c.command, c.arguments, dir.path());
        ASSERT_TRUE(second.Finished) << second.Err;
        EXPECT_EQ(second.Status, c.status) << second.Err;
        if (c.status == 3)
            EXPECT_EQ(second.Err, c.says);
        else
            EXPECT_NE(second.Err.find(c.says), std::string::npos) << second.Err;
        ASSERT_FALSE(first.waitForFinished(1)) << "the capture must outlast the refusals";
    }
    EXPECT_FALSE(std::filesystem::exists(dir.filePath("second.txt").toStdString()));

    ASSERT_TRUE(first.waitForFinished(120000)) << first.readAllStandardError().toStdString();
    ASSERT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    const MeasurementRead read = ReadMeasurementsFile(file.toStdString());
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    ASSERT_EQ(read.Data.RowCount(), size_t(Samples) * Runs);
    for (int run = 0; run < Runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        std::vector<int> codes;
        for (size_t r = size_t(run) * Samples; r < size_t(run + 1) * Samples; ++r)
            codes.push_back(read.Data.Row(r).back());
        ExpectContinuousSine(codes, Samples);
    }
}

// A capture that is killed leaves the terminal in exclusive mode: the simulator
// clears it when the session ends, so that the next program gets in, also one
// that exclusive mode would stop (root without CAP_SYS_ADMIN). A simulator that
// is not root cannot clear it: it says so, and the next capture is refused.
TEST(PtyCapture, KilledCaptureLeavesTheTerminalFreeForTheNext) {
    SimProcess sim({SineBench});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QProcess killed;
    killed.setProcessEnvironment(ProgramEnvironment(runtime));
    killed.setWorkingDirectory(dir.path());
    killed.start(QDC7316_PROGRAM, {"--capture", "--port", sim.Path(), "--fast", "--samples", "8192",
                                   "--runs", "10", "--out", dir.filePath("killed.txt")});
    ASSERT_TRUE(killed.waitForStarted(10000));
    ASSERT_TRUE(sim.WaitForOutput("session 1: a program opened", 60000))
        << sim.Output().toStdString();
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));
    ASSERT_TRUE(sim.WaitForOutput("session 1 ended", 10000)) << sim.Output().toStdString();

    const bool root = ::geteuid() == 0;
    if (!root) {
        EXPECT_TRUE(sim.WaitForOutput("was left in exclusive mode", 10000))
            << sim.Output().toStdString();
    }

    const QString file = dir.filePath("next.txt");
    QStringList next = {"--capture", "--port",    sim.Path(), "--fast", "--channel",
                        "2",         "--samples", "128",      "--out",  file};
    QString command = QDC7316_PROGRAM;
    if (root) {
        next = QStringList{"--bounding-set=-sys_admin", command} + next;
        command = "setpriv";
    }
    const ProgramRun run = RunCommand(command, next, dir.path());
    ASSERT_TRUE(run.Finished) << run.Err;
    if (!root) {
        EXPECT_EQ(run.Status, 3) << run.Err;
        return;
    }
    ASSERT_EQ(run.Status, 0) << run.Err;
    ExpectContinuousSine(CapturedSine(file, 128), 128);
}

// The simulator pulled or killed during a burst: the program says what the
// window says of a pulled cable, and keeps the complete runs.
class PtyModuleGone : public ::testing::TestWithParam<const char*> {};

TEST_P(PtyModuleGone, DuringABurstIsDeviceRemoved) {
    SimProcess sim({SineBench});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("burst.txt");
    ProgramChild program({"--capture", "--port", sim.Path(), "--fast", "--channel", "2",
                          "--samples", "512", "--runs", "1000", "--out", file},
                         dir.path());
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitForError("run 1 of 1000", 120000)) << program.Err();
    if (std::string(GetParam()) == "unplug")
        sim.Command("unplug");
    else
        sim.Signal(SIGKILL);
    ASSERT_TRUE(program.WaitForExit(120000));
    EXPECT_EQ(program.Status(), 4) << program.Err();
    EXPECT_NE(program.Err().find("Device removed: " + sim.Path().toStdString()), std::string::npos)
        << program.Err();
    const std::size_t rows = ReadMeasurementsFile(file.toStdString()).Data.RowCount();
    EXPECT_GE(rows, 512u);
    EXPECT_EQ(rows % 512, 0u) << "whole runs only";
}

INSTANTIATE_TEST_SUITE_P(Capture, PtyModuleGone, ::testing::Values("unplug", "SIGKILL"),
                         [](const auto& info) { return std::string(info.param); });

// SIGTERM while the program waits on a module that has stopped answering (the
// simulator halted mid-transfer): the wait ends and the complete runs are kept.
TEST(PtyCapture, StopSignalEndsAWaitOnASilentModule) {
    SimProcess sim({SineBench});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("burst.txt");
    ProgramChild program({"--capture", "--port", sim.Path(), "--fast", "--channel", "2",
                          "--samples", "256", "--runs", "1000", "--out", file},
                         dir.path());
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.WaitForError("run 2 of 1000", 120000)) << program.Err();
    sim.Signal(SIGSTOP);
    program.Signal(SIGTERM);
    const bool ended = program.WaitForExit(120000);
    sim.Signal(SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(program.Status(), 143) << program.Err();
    std::smatch said;
    const std::string err = program.Err();
    ASSERT_TRUE(std::regex_search(err, said, std::regex("the (\\d+) complete runs are saved")))
        << err;
    const MeasurementRead read = ReadMeasurementsFile(file.toStdString());
    EXPECT_EQ(read.Data.RowCount(), std::size_t(std::stoi(said[1])) * 256);
}

} // namespace
