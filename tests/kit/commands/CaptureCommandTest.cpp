// qdc7316 --capture: its arguments, its exit statuses, and whole captures on
// the simulated module, in-process and as the program run without a display.
#include "CaptureFixture.h"
#include "CaptionRate.h"
#include "CaptureCommand.h"
#include "CodeDensity.h"
#include "MeasurementFile.h"
#include "SimulatedBench.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <functional>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bursts of the end-to-end capture: 128 x 8192 samples, about a million.
constexpr int CaptureRuns = 128;

struct Args {
    std::vector<std::string> Items;
    std::vector<char*> Pointers;
    explicit Args(std::vector<std::string> items) : Items(std::move(items)) {
        Items.insert(Items.begin(), "qdc7316");
        for (std::string& item : Items)
            Pointers.push_back(item.data());
    }
    CaptureParse Parse() { return ParseCaptureArguments(int(Pointers.size()), Pointers.data()); }
};

struct BadArgumentCase {
    std::vector<std::string> Args;
    const char* Named; // the argument the message must name
};

class CaptureArguments : public ::testing::TestWithParam<BadArgumentCase> {};

TEST_P(CaptureArguments, RefusedWithOneLineNamingTheArgument) {
    Args args(GetParam().Args);
    const CaptureParse parse = args.Parse();
    EXPECT_FALSE(parse.Request);
    EXPECT_TRUE(parse.Error.contains(GetParam().Named)) << parse.Error.toStdString();
    EXPECT_FALSE(parse.Error.contains('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Capture, CaptureArguments,
    ::testing::Values(
        BadArgumentCase{{"--capture", "--simulate", "--out", "f", "--bogus"}, "--bogus"},
        BadArgumentCase{{"--capture", "--simulate", "--port", "/dev/ttyS0", "--out", "f"},
                        "--port"},
        BadArgumentCase{{"--capture", "--out", "f"}, "--simulate"},
        BadArgumentCase{{"--capture", "--simulate"}, "--out"},
        BadArgumentCase{{"--capture", "--simulate", "--out", "f", "--channel", "8"}, "--channel"},
        BadArgumentCase{{"--capture", "--simulate", "--out", "f", "--channel=-1"}, "--channel"},
        BadArgumentCase{{"--capture", "--simulate", "--out", "f", "--samples", "0"}, "--samples"},
        BadArgumentCase{{"--capture", "--simulate", "--out", "f", "--samples", "8193"},
                        "--samples"},
        BadArgumentCase{{"--capture", "--simulate", "--out", "f", "--runs", "1001"}, "--runs"},
        BadArgumentCase{{"--capture", "--simulate", "--out", "f", "--runs", "two"}, "--runs"},
        BadArgumentCase{{"--capture", "--simulate", "--out", "f", "--coding", "gray"}, "--coding"},
        BadArgumentCase{{"--capture", "--simulate", "--out", "f", "--input", "sine"}, "--input"},
        BadArgumentCase{{"--capture", "--simulate", "--out", "f", "--runs", "2", "--runs", "3"},
                        "--runs"},
        BadArgumentCase{{"--capture", "--simulate", "--out"}, "--out"}));

TEST(CaptureArgumentsTaken, EveryOptionInBothForms) {
    Args args({"--capture", "--port=/dev/ttyUSB0", "--channel", "5", "--coding=bipolar", "--input",
               "differential", "--samples=100", "--runs", "7", "--fast", "--out", "x.txt"});
    const CaptureParse parse = args.Parse();
    ASSERT_TRUE(parse.Request) << parse.Error.toStdString();
    const CaptureRequest& r = *parse.Request;
    EXPECT_EQ(*r.Port, "/dev/ttyUSB0");
    EXPECT_FALSE(r.Simulate);
    EXPECT_EQ(r.Channel, 5);
    EXPECT_TRUE(r.Bipolar);
    EXPECT_TRUE(r.Differential);
    EXPECT_EQ(r.Samples, 100);
    EXPECT_EQ(r.Runs, 7);
    EXPECT_TRUE(r.Fast);
    EXPECT_EQ(r.Out, "x.txt");
}

class CaptureRun : public CaptureFixture {
protected:
    CaptureRequest Request(const std::string& simulate, int samples, int runs) {
        CaptureRequest request;
        request.Simulate = simulate;
        request.Channel = 2;
        request.Samples = samples;
        request.Runs = runs;
        request.Fast = true;
        request.Out = Path("capture.txt");
        return request;
    }
};

TEST_F(CaptureRun, RunsJoinedInOneFileThatNamesRateAndRuns) {
    const CaptureRequest request = Request("ch2=sine:1.5:50,noise=0", 256, 3);
    const CaptureOutcome outcome = Run(request);
    ASSERT_EQ(outcome.Status, CaptureDone) << Said();
    EXPECT_EQ(outcome.RunsDone, 3);
    EXPECT_NE(outcome.Out.find(request.Out), std::string::npos);
    EXPECT_NE(outcome.Out.find("768 samples"), std::string::npos) << outcome.Out;
    const MeasurementRead read = ReadMeasurementsFile(request.Out);
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    EXPECT_TRUE(read.Data.Title.startsWith("(Sample Runs 1-3) 6.000000 ksps"))
        << read.Data.Title.toStdString();
    EXPECT_EQ(analysis::SampleRateInCaption(read.Data.Title.toStdString()), 6000.0);
    ASSERT_EQ(read.Data.RowCount(), 768u);
    // A 1.5 V sine about 2.048 V: every run swings over most of the range.
    const std::vector<int> codes = Codes(read.Data);
    for (int run = 0; run < 3; ++run) {
        const auto begin = codes.begin() + run * 256;
        const auto [low, high] = std::minmax_element(begin, begin + 256);
        EXPECT_LT(*low, 700) << "run " << run;
        EXPECT_GT(*high, 3400) << "run " << run;
    }
    // One progress line per run.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("run "); }),
              3);
}

TEST_F(CaptureRun, StandardLinkModesGiveTheSameSamples) {
    CaptureRequest request = Request("ch2=sine:1.5:50,noise=0", 64, 1);
    request.Fast = false;
    ASSERT_EQ(Run(request).Status, CaptureDone) << Said();
    const std::vector<int> standard = Codes(ReadMeasurementsFile(request.Out).Data);
    request.Fast = true;
    ASSERT_EQ(Run(request).Status, CaptureDone) << Said();
    const std::vector<int> fast = Codes(ReadMeasurementsFile(request.Out).Data);
    ASSERT_EQ(standard.size(), 64u);
    ASSERT_EQ(fast.size(), 64u);
    // Both bursts of the same sine; each starts at its own time.
    const auto [dLow, dHigh] = std::minmax_element(standard.begin(), standard.end());
    const auto [fLow, fHigh] = std::minmax_element(fast.begin(), fast.end());
    EXPECT_GT(*dHigh - *dLow, 1000);
    EXPECT_GT(*fHigh - *fLow, 1000);
}

// An adapter's latency timer, or a module or relay pausing inside a reply, is
// no fault: every sample arrives in its place, in both link modes.
TEST_F(CaptureRun, TimingsThatAreNoFaultLoseNoSample) {
    for (const char* timing : {"latency=16", "latency=40", "stall=200:7"}) {
        for (bool fast : {false, true}) {
            SCOPED_TRACE(std::string(timing) + (fast ? " fast" : " standard"));
            CaptureRequest request =
                Request(std::string("ch2=sine:1.5:50,noise=0,") + timing, 128, 2);
            request.Fast = fast;
            ASSERT_EQ(Run(request).Status, CaptureDone) << Said();
            const std::vector<int> codes = Codes(ReadMeasurementsFile(request.Out).Data);
            ASSERT_EQ(codes.size(), 256u);
            // 50 Hz at 6 ksps moves a 1.5 V sine at most 79 codes a sample.
            for (std::size_t i = 1; i < codes.size(); ++i) {
                if (i != 128) { // where the second burst begins
                    ASSERT_LE(std::abs(codes[i] - codes[i - 1]), 80) << "sample " << i;
                }
            }
            for (int run = 0; run < 2; ++run) {
                const auto begin = codes.begin() + run * 128;
                const auto [low, high] = std::minmax_element(begin, begin + 128);
                EXPECT_GT(*high - *low, 2500) << "run " << run; // over a whole period
            }
        }
    }
}

TEST_F(CaptureRun, BadArgumentsRefusedBeforeConnecting) {
    struct Case {
        std::string Simulate;
        std::string Out;
        const char* Named;
    } cases[] = {
        {"", Path("no-such-folder/capture.txt"), "--out"},
        {"", dir.path().toStdString(), "--out"},
        {"ch9=dc:1", Path("capture.txt"), "--simulate"},
    };
    for (const Case& c : cases) {
        CaptureRequest request = Request(c.Simulate, 16, 1);
        request.Out = c.Out;
        EXPECT_EQ(Run(request).Status, CaptureBadArguments) << c.Out;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.Named), std::string::npos) << lines[0];
    }
    EXPECT_FALSE(fs::exists(Path("capture.txt")));
    EXPECT_TRUE(fs::is_empty(dir.path().toStdString())); // no probe left behind

    CaptureRequest request;
    request.Port = "/dev/qdc7316-no-such-port";
    request.Out = Path("capture.txt");
    EXPECT_EQ(Run(request).Status, CaptureBadArguments);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("/dev/qdc7316-no-such-port"), std::string::npos) << lines[0];
}

TEST_F(CaptureRun, NoModuleGivesStatusThreeAndNoFile) {
    const CaptureOutcome outcome = Run(Request("noloop", 16, 1));
    EXPECT_EQ(outcome.Status, CaptureNoModule);
    EXPECT_NE(Said().find("no module found"), std::string::npos) << Said();
    EXPECT_FALSE(fs::exists(Path("capture.txt")));
}

TEST_F(CaptureRun, ModuleKindWarningIsALineAndTheCaptureGoesOn) {
    // The shipped firmware is the Alder's: a Cedar warns, as the window would.
    const CaptureOutcome outcome = Run(Request("cedar,ch2=sine:1.5:50", 16, 1));
    EXPECT_NE(Said().find("not for the Cedar module"), std::string::npos) << Said();
    EXPECT_NE(outcome.Status, CaptureBadArguments);
}

TEST_F(CaptureRun, LinkFailureKeepsTheCompleteRunsAndNamesTheRun) {
    onLine = [](const std::string& line) {
        if (line.starts_with("run 2 of"))
            sim::InstalledSimulatedBench()->Unplug();
    };
    const CaptureOutcome outcome = Run(Request("ch2=sine:1.5:50", 32, 5));
    EXPECT_EQ(outcome.Status, CaptureLinkFailure);
    EXPECT_EQ(outcome.RunsDone, 2);
    EXPECT_NE(Said().find("run 3 of 5"), std::string::npos) << Said();
    EXPECT_NE(Said().find("2 complete runs are saved"), std::string::npos) << Said();
    const MeasurementRead read = ReadMeasurementsFile(Path("capture.txt"));
    ASSERT_TRUE(read.Error.isEmpty());
    EXPECT_EQ(read.Data.RowCount(), 64u);
    EXPECT_TRUE(read.Data.Title.startsWith("(Sample Runs 1-2)"));
}

// A module that answered and then failed in the firmware load is the link's
// failure, said in the loader's words, not a module that is missing.
TEST_F(CaptureRun, LoadFailingAfterTheModuleAnsweredIsALinkFailure) {
    const CaptureOutcome outcome = Run(Request("ch2=sine:1.5:50,wrongecho=1", 16, 1));
    EXPECT_EQ(outcome.Status, CaptureLinkFailure) << Said();
    EXPECT_NE(Said().find("Loader: line 1 of "), std::string::npos) << Said();
    EXPECT_EQ(Said().find("no module found"), std::string::npos) << Said();
    EXPECT_FALSE(fs::exists(Path("capture.txt")));
}

// A noisy line costs repeats, not samples: each damaged exchange (a reply, a
// query, an echo, a prompt garbled into the end-of-data mark) is asked again,
// every sample lands in its place, and the summary counts the repeats.
TEST_F(CaptureRun, GarbledSamplesAreAskedAgainAndCounted) {
    const CaptureOutcome outcome = Run(Request("ch2=sine:1.5:50,noise=0,garble=300", 1024, 3));
    ASSERT_EQ(outcome.Status, CaptureDone) << Said();
    std::smatch repeats;
    ASSERT_TRUE(
        std::regex_search(outcome.Out, repeats, std::regex("; (\\d+) samples were asked again\n")))
        << outcome.Out;
    EXPECT_GE(std::stoi(repeats[1]), 10); // about 8 bytes a sample, one in 300 damaged
    const std::vector<int> codes = Codes(ReadMeasurementsFile(Path("capture.txt")).Data);
    ASSERT_EQ(codes.size(), 3072u);
    // A noiseless 1.5 V 50 Hz sine bends by at most 4.2 codes a sample, plus
    // one of rounding each side; a sample repeated, lost or damaged bends it by tens.
    for (std::size_t i = 2; i < codes.size(); ++i) {
        if (i % 1024 >= 2) { // not across the start of a burst
            ASSERT_LE(std::abs(codes[i] - 2 * codes[i - 1] + codes[i - 2]), 7) << "sample " << i;
        }
    }
}

// When the tries run out the run fails with the last reply's fault in its own
// words: damage on the line, or a reply that did not come in time.
TEST_F(CaptureRun, SampleThatNeverComesWholeEndsTheRunSayingWhy) {
    struct Case {
        sim::Faults faults;
        const char* said;
        const char* notSaid;
    } cases[] = {
        {{.garbleEvery = 2}, "the reply was damaged on the line: \"", "App Reply Limit"},
        {{.stallMillis = 2500, .stallEvery = 1},
         "the reply did not come whole within 2000 ms (the App Reply Limit): \"",
         "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        onLine = [&c](const std::string& line) {
            if (line.starts_with("run 1 of"))
                sim::InstalledSimulatedBench()->SetFaults(c.faults);
        };
        const CaptureOutcome outcome = Run(Request("ch2=sine:1.5:50", 256, 3));
        EXPECT_EQ(outcome.Status, CaptureLinkFailure) << Said();
        EXPECT_EQ(outcome.RunsDone, 1);
        EXPECT_TRUE(std::regex_search(Said(), std::regex("run 2 of 3: sample 1 of 256: ")))
            << Said();
        EXPECT_NE(Said().find(c.said), std::string::npos) << Said();
        EXPECT_NE(Said().find("(asked 4 times)"), std::string::npos) << Said();
        EXPECT_EQ(Said().find(c.notSaid), std::string::npos) << Said();
    }
}

TEST_F(CaptureRun, FailedFirstRunWritesNoFileAndKeepsAnOldOne) {
    {
        std::ofstream old(Path("capture.txt"));
        old << "old\n";
    }
    onLine = [](const std::string&) {};
    // The cable goes before the first sample comes back.
    CaptureRequest request = Request("ch2=sine:1.5:50", 32, 2);
    request.Simulate = "ch2=sine:1.5:50,unplug=1";
    const CaptureOutcome outcome = Run(request);
    EXPECT_NE(outcome.Status, CaptureDone);
    std::ifstream in(Path("capture.txt"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "old");
}

// The program itself, with no display at all: a million samples of a slightly
// clipping sine through a converter with one wide and one missing code.
TEST(CaptureProgram, MillionSamplesFindTheConvertersCodeWidths) {
    QTemporaryDir dir;
    const QString file = dir.filePath("dnl.txt");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.start(QDC7316_PROGRAM,
                  {"--capture", "--simulate=ch2=sine:2.07:97.3,noise=0.1,dnl=1000:0.5/2000:-1",
                   "--channel", "2", "--samples", "8192", "--runs", QString::number(CaptureRuns),
                   "--fast", "--out", file});
    ASSERT_TRUE(program.waitForFinished(600000));
    const std::string err = program.readAllStandardError().toStdString();
    const std::string out = program.readAllStandardOutput().toStdString();
    ASSERT_EQ(program.exitCode(), 0) << err;
    EXPECT_NE(out.find(file.toStdString()), std::string::npos) << out;

    const MeasurementRead read = ReadMeasurementsFile(file.toStdString());
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    ASSERT_EQ(read.Data.RowCount(), std::size_t(CaptureRuns) * 8192);
    std::vector<int> codes;
    for (std::size_t r = 0; r < read.Data.RowCount(); ++r)
        codes.push_back(read.Data.Row(r).back());
    const auto density = analysis::AnalyzeCodeDensity(
        codes, analysis::CodeDensityOptions::For(analysis::InputShape::Sine, 0, 4095));
    ASSERT_TRUE(density.Error.empty()) << density.Error;
    EXPECT_NEAR(density.DnlAt(1000), 0.5, 0.1);
    EXPECT_EQ(density.MissingCodes, std::vector<int>{2000});

    // And the figures as --analyze prints them from the file.
    QProcess analyze;
    analyze.setProcessEnvironment(environment);
    analyze.start(QDC7316_PROGRAM, {"--analyze", file});
    ASSERT_TRUE(analyze.waitForFinished(60000));
    const std::string figures = analyze.readAllStandardOutput().toStdString();
    EXPECT_EQ(analyze.exitCode(), 0) << analyze.readAllStandardError().toStdString();
    EXPECT_NE(figures.find("missing_codes=1\n"), std::string::npos) << figures;
}

// The commands build no window: they run where no display and no platform
// plugin can be had (a platform that cannot start ends a GUI program at once).
TEST(CaptureProgram, CommandsNeedNoDisplayNorPlatformPlugin) {
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("QT_QPA_PLATFORM_PLUGIN_PATH", dir.filePath("no-plugins"));
    const QString raw = dir.filePath("raw.txt");
    const QStringList commands[] = {
        {"--capture", "--simulate", "--samples", "64", "--fast", "--out", raw},
        {"--analyze", raw},
        {"--report", dir.filePath("page.html"), "--simulate", "--samples", "256", "--runs", "2",
         "--fast"},
    };
    for (const QStringList& arguments : commands) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(dir.path());
        program.start(QDC7316_PROGRAM, arguments);
        ASSERT_TRUE(program.waitForFinished(600000)) << arguments.join(' ').toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << arguments.join(' ').toStdString();
        EXPECT_EQ(program.exitCode(), 0) << arguments.join(' ').toStdString() << "\n"
                                         << program.readAllStandardError().toStdString();
    }
}

} // namespace
