// The link against a misbehaving module or cable: a load that the monitor
// refuses and a cable pulled. None of them may end as "connected", and none
// may flood the history.
#include "BenchLinkFixture.h"

#include <QRegularExpression>

namespace {
struct StartFault {
    const char* name;
    sim::Faults faults;
};

void PrintTo(const StartFault& c, std::ostream* os) {
    *os << c.name;
}

class LinkRefusedLoad : public BenchLinkFixture, public ::testing::WithParamInterface<StartFault> {
protected:
    // Steps until the status starts with the text; false after maxSteps.
    bool RunUntilStatus(const QString& start, int maxSteps = 3000) {
        for (int i = 0; i < maxSteps && link->State != 9; ++i) {
            if (link->StatusText.startsWith(start))
                return true;
            Step();
        }
        return link->StatusText.startsWith(start);
    }
};

const QString DidNotStart = "Firmware did not start";
} // namespace

TEST_P(LinkRefusedLoad, ReportsThatTheFirmwareDidNotStartAndStaysAtTheMonitor) {
    sim::BenchOptions options;
    options.faults = GetParam().faults;
    StartBench(options);
    link->SelectFilename(FirmwareFile("KIT7316.ALD"));
    link->FastestBaud = false;
    Begin();
    ASSERT_TRUE(RunUntilStatus(DidNotStart)) << Report();

    const QString status = link->StatusText;
    EXPECT_TRUE(status.contains("JUMP REFUSED")) << status.toStdString();
    EXPECT_TRUE(History().contains(status)) << "the monitor's text in the history too";
    EXPECT_EQ(
        History().filter(QRegularExpression("^Loader: \\d+ of 99 lines were not echoed")).size(), 1)
        << Report();
    EXPECT_TRUE(link->LoaderError);
    EXPECT_FALSE(link->AppEnabled);
    EXPECT_EQ(events.firmwareStarted, 0);
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::Monitor);

    // It stays at the monitor: never running, no endless reloads.
    const uint64_t written = bench->BytesWritten();
    for (int i = 0; i < 50; ++i) {
        Step();
        ASSERT_NE(link->State, 9);
    }
    EXPECT_EQ(link->State, 6);
    EXPECT_EQ(bench->BytesWritten(), written);
    EXPECT_EQ(link->StatusText, status);
    EXPECT_EQ(events.running, 0);
}

INSTANTIATE_TEST_SUITE_P(Link, LinkRefusedLoad,
                         ::testing::Values(StartFault{"Garbled", {.garbleEvery = 50}},
                                           StartFault{"DroppedEchoes", {.dropEchoEvery = 7}}),
                         [](const ::testing::TestParamInfo<StartFault>& info) {
                             return std::string(info.param.name);
                         });

namespace {
struct UnplugCase {
    const char* name;
    bool whileRunning; // pulled during the first query instead of during the load
};

void PrintTo(const UnplugCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkPulledCable : public BenchLinkFixture, public ::testing::WithParamInterface<UnplugCase> {
protected:
    // Bytes the PC writes from the start to a running firmware on an undisturbed bench.
    uint64_t BytesToRunning() {
        StartBench();
        link->SelectFilename(FirmwareFile("KIT7316.ALD"));
        Begin();
        EXPECT_TRUE(RunUntil(9));
        uint64_t bytes = bench->BytesWritten();
        EndBench();
        return bytes;
    }
};
} // namespace

TEST_P(LinkPulledCable, EndsTheLinkOnceWithoutFloodingTheHistory) {
    sim::BenchOptions options;
    options.faults.unplugAfter = GetParam().whileRunning ? uint32_t(BytesToRunning() + 1) : 600;
    StartBench(options);
    link->SelectFilename(FirmwareFile("KIT7316.ALD"));
    Begin();
    for (int i = 0; i < 400 && !bench->Unplugged(); ++i) {
        Step();
        if (link->State == 9)
            link->AppQuery("R"); // what the main window does while the link runs
    }
    ASSERT_TRUE(bench->Unplugged());
    for (int i = 0; i < 100; ++i) {
        Step();
        link->AppQuery("R");
    }

    const QStringList history = History();
    EXPECT_EQ(history.filter("Device removed: \\\\.\\COM2").size(), 1)
        << history.join("\n").toStdString();
    EXPECT_EQ(events.devicesLost, QStringList{"Device removed: \\\\.\\COM2"});
    EXPECT_EQ(link->StatusText, "Device removed: \\\\.\\COM2");
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(link->State, 0);
    EXPECT_FALSE(link->AppEnabled);
    EXPECT_STREQ(link->AppQuery("R"), "FAILURE");
    EXPECT_LE(history.filter(" failed: ").size(), 2) << history.join("\n").toStdString();
    // Idle, the link leaves the dead port alone.
    const int lines = link->History.Count();
    for (int i = 0; i < 50; ++i)
        Step();
    EXPECT_EQ(link->History.Count(), lines);
}

INSTANTIATE_TEST_SUITE_P(Link, LinkPulledCable,
                         ::testing::Values(UnplugCase{"DuringTheLoad", false},
                                           UnplugCase{"WhileRunning", true}),
                         [](const ::testing::TestParamInfo<UnplugCase>& info) {
                             return std::string(info.param.name);
                         });
