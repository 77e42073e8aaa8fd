// The firmware load of qdc7316 --capture over a pseudo-terminal, as a user
// meets it: a slow USB adapter, a module that answers late, the program's
// machine paused in the middle, and Ctrl-C or SIGTERM during the load.
#include "Converter.h"
#include "MeasurementFile.h"
#include "ProgramChild.h"
#include "SimProcess.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A steady 1 V on input 2 and no noise: every sample has one right code.
const char* const DcBench = "cedarwide,ch2=dc:1.0,noise=0";
constexpr int Samples = 8; // short records: the replies, not the samples, are under test
// Generous: both cores may be busy with other work.
constexpr int Patience = 300000;

int ExpectedCode() {
    std::array<sim::Signal, 8> inputs{};
    inputs[2] = sim::Signal::Dc(1.0);
    sim::Converter converter(inputs, 0, 1);
    return converter.ConvertWith(sim::Converter::WithChannel(0x8F, 2), 0) >> 4;
}

QStringList CaptureArguments(const QString& port, const QString& file, bool fast) {
    QStringList arguments = {
        "--capture", "--port", port, "--channel", "2", "--samples", QString::number(Samples),
        "--out",     file};
    if (fast)
        arguments << "--fast";
    return arguments;
}

// The file holds one run of the samples, each with the input's code.
void ExpectExactSamples(const QString& file) {
    const MeasurementRead read = ReadMeasurementsFile(file.toStdString());
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    ASSERT_EQ(read.Data.RowCount(), std::size_t(Samples));
    for (std::size_t r = 0; r < read.Data.RowCount(); ++r)
        EXPECT_EQ(read.Data.Row(r).back(), ExpectedCode()) << "sample " << r;
}

// What the line shows once the load has begun: the progress line's first line.
const std::string LoadBegun = "connecting: loading the firmware, line 1 of ";

// The machine stops for 5 s: the program (SIGSTOP, SIGCONT), not the module,
// whose echoes wait in the terminal meanwhile as they do in a UART's driver.
void PauseDuringTheLoad(ProgramChild& program) {
    ASSERT_TRUE(program.WaitForError(LoadBegun, Patience)) << program.Err();
    program.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(5)); // the pause itself
    program.Signal(SIGCONT);
}

struct LoadCase {
    const char* name;
    const char* fault; // appended to the bench's options; empty for none
    bool fast;
    bool pause;
    const char* advice; // the standard load's own advice; null: the capture completes
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class PtyLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(PtyLoad, CaptureCompletesOrTheLoadAdvisesTheFastOne) {
    const LoadCase& c = GetParam();
    SimProcess sim({QString(DcBench) + (*c.fault ? QString(",") + c.fault : QString())});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath("burst.txt");
    ProgramChild program(CaptureArguments(sim.Path(), file, c.fast), dir.path());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(program.Start());
    if (c.pause)
        PauseDuringTheLoad(program);
    ASSERT_TRUE(program.WaitForExit(Patience)) << program.Err();
    const double seconds = clock.elapsed() / 1000.0;
    std::printf("[ measure  ] %s: %.1f s\n", c.name, seconds);
    if (!c.advice) {
        ASSERT_EQ(program.Status(), 0) << program.Err();
        ExpectExactSamples(file);
        return;
    }
    // A module answered: the load's failure, with what to do about it, in the
    // command line's terms.
    EXPECT_EQ(program.Status(), 4) << program.Err();
    const std::string err = program.Err();
    EXPECT_NE(
        err.find("qdc7316: link failure while connecting on " + sim.Path().toStdString() + ": "),
        std::string::npos)
        << err;
    EXPECT_NE(err.find(std::string("try --fast, which ") + c.advice), std::string::npos) << err;
    EXPECT_EQ(err.find("no module answered"), std::string::npos) << err;
    EXPECT_LT(seconds, 150) << "the advice within the time the README states";
}

std::string CaseName(const ::testing::TestParamInfo<LoadCase>& info) {
    return info.param.name;
}

// The fast load re-sends a damaged line and waits for a line's echo as long
// as for a reply: every capture completes. The standard load of the
// behaviour sends a line a tick and waits for each character's echo: timing
// inside the limits completes; a damaged line or a slow adapter ends with
// its advice. A pause runs in every run of the suite; the others take half a
// minute to two minutes each (a 250 ms latency or a 1.9 s reply costs that on
// every exchange), so they run with the soak (scripts/test --busy).
INSTANTIATE_TEST_SUITE_P(Each, PtyLoad,
                         ::testing::Values(LoadCase{"pause5sFast", "", true, true, nullptr}),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(
    Slow, PtyLoad,
    ::testing::Values(LoadCase{"latency250Fast", "latency=250", true, false, nullptr},
                      LoadCase{"late1900Fast", "late=1900", true, false, nullptr},
                      LoadCase{"late1900Standard", "late=1900", false, false, nullptr},
                      LoadCase{"pause5sStandard", "", false, true, nullptr},
                      LoadCase{"garble300Standard", "garble=300", false, false,
                               "re-sends damaged lines"},
                      LoadCase{"latency250Standard", "latency=250", false, false,
                               "does not wait for each character's echo"}),
    CaseName);

// The bytes the simulator has taken from the program in the session so far
// (asked once a session: its answer is the only line ending so); -1 if none.
long long BytesToTheModule(SimProcess& sim) {
    sim.Command("count");
    if (!sim.WaitForOutput(" from it\n", 10000))
        return -1;
    const QRegularExpressionMatch count =
        QRegularExpression(" so far: (\\d+) bytes to the module").match(sim.Output());
    return count.hasMatch() ? count.captured(1).toLongLong() : -1;
}

struct SignalCase {
    const char* name;
    const char* phase; // what stderr shows when the signal is sent
    int signal;
    int status;
    const char* signalName;
};

class PtyLoadSignal : public ::testing::TestWithParam<SignalCase> {};

// A signal while the module changes its rate or takes the firmware: the
// program stops sending at once and ends, and the next capture on the same
// terminal connects.
TEST_P(PtyLoadSignal, EndsAtOnceSendsNothingMoreAndTheNextCaptureWorks) {
    const SignalCase& c = GetParam();
    SimProcess sim({DcBench});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QTemporaryDir dir;
    {
        ProgramChild program(CaptureArguments(sim.Path(), dir.filePath("stopped.txt"), true),
                             dir.path());
        ASSERT_TRUE(program.Start());
        ASSERT_TRUE(program.WaitForError(c.phase, Patience)) << program.Err();
        const long long before = BytesToTheModule(sim);
        ASSERT_GE(before, 0) << sim.Output().toStdString();
        QElapsedTimer clock;
        clock.start();
        program.Signal(c.signal);
        ASSERT_TRUE(program.WaitForExit(Patience));
        EXPECT_LT(clock.elapsed(), 500) << "ended within 0.5 s of the signal";
        EXPECT_EQ(program.Status(), c.status) << program.Err();
        EXPECT_NE(program.Err().find(std::string("stopped by ") + c.signalName +
                                     " while connecting; no file written"),
                  std::string::npos)
            << program.Err();

        ASSERT_TRUE(sim.WaitForOutput("session 1 ended (the program closed the terminal)", 10000))
            << sim.Output().toStdString();
        const QRegularExpressionMatch ended =
            QRegularExpression("session 1 ended [^:]*: (\\d+) bytes to the module")
                .match(sim.Output());
        ASSERT_TRUE(ended.hasMatch()) << sim.Output().toStdString();
        EXPECT_LT(ended.captured(1).toLongLong() - before, 2048) << "bytes sent after the signal\n"
                                                                 << sim.Output().toStdString();
    }
    const QString file = dir.filePath("next.txt");
    ProgramChild next(CaptureArguments(sim.Path(), file, true), dir.path());
    ASSERT_TRUE(next.Start());
    ASSERT_TRUE(next.WaitForExit(Patience));
    ASSERT_EQ(next.Status(), 0) << next.Err();
    ExpectExactSamples(file);
}

INSTANTIATE_TEST_SUITE_P(
    Capture, PtyLoadSignal,
    ::testing::Values(SignalCase{"SIGTERMInTheBaudChange", "connecting: changing the baud rate",
                                 SIGTERM, 143, "SIGTERM"},
                      SignalCase{"SIGINTInTheLoad", "connecting: loading the firmware, line",
                                 SIGINT, 130, "SIGINT"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
