// The connection state machine: the port search, the loopback, beacon and
// banner, the module kinds and the firmware warnings, up to the running kit
// firmware; against the simulated module and scripted ports.
#include "BenchLinkFixture.h"
#include "ModuleKinds.h"
#include "ScriptedLinkFixture.h"

#include <algorithm>
#include <cerrno>

namespace {
class LinkEveryKind : public BenchLinkFixture, public ::testing::WithParamInterface<KindCase> {};
class LinkConnect : public BenchLinkFixture {};
class LinkSteps : public ScriptedLinkFixture {};
} // namespace

TEST_P(LinkEveryKind, AutomaticSearchLoadsAndStartsTheFirmware) {
    const KindCase& c = GetParam();
    sim::BenchOptions options;
    options.kind = c.kind;
    StartBench(options);
    link->SelectFilename(FirmwareFile(c.file));
    Begin();
    ASSERT_TRUE(RunUntil(9)) << Report();
    Step();

    EXPECT_EQ(link->PortName, "\\\\.\\COM2");
    EXPECT_EQ(link->OpenedPortName(), "\\\\.\\COM2");
    EXPECT_EQ(events.portIndexes, QList<int>{1});
    EXPECT_TRUE(History().contains("Rejected; no RTS-CTS loopback."));
    EXPECT_EQ(link->ModuleKind, c.moduleKind);
    EXPECT_EQ(link->FirmwareBauds, c.bauds);
    EXPECT_EQ(link->FirmwareBaudIndex, c.bauds.size() - 1);
    EXPECT_EQ(link->PortSettings.BaudRate, c.fastest);
    EXPECT_EQ(bench->module().BaudRate(), c.fastest);
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
    EXPECT_EQ(link->LoaderSent, FirmwareLines());
    EXPECT_EQ(link->LoaderTotal, FirmwareLines());
    EXPECT_TRUE(link->LoaderLines.isEmpty());
    EXPECT_TRUE(link->FirmwareText.startsWith("ORVEX")) << link->FirmwareText.toStdString();

    const QStringList expected = {
        "attempting to locate the correct port",
        "Connected...",
        "this is not the right port.",
        "we have opened a port; need to check RTS-CTS",
        "expecting module to send 0xAA",
        "expecting module to send firmware banner",
        "module is expecting a firmware command (baud rate)",
        "Firmware baud rate set.",
        "module is expecting a firmware command (loader)",
        "module is receiving a hex file",
        QString("Loading software... %1").arg(FirmwareLines()),
        "Loading software... 1",
        "module is expecting jump command",
        "module application is running",
    };
    for (const QString& text : expected)
        EXPECT_TRUE(events.texts.contains(text)) << text.toStdString();

    EXPECT_GT(link->SetupTime, 0u);
    EXPECT_EQ(link->StatusText,
              QString::asprintf("total setup time: %1.1f seconds", link->SetupTime / 1000.0));
    EXPECT_TRUE(link->AppEnabled);
    EXPECT_TRUE(link->SkipNulls);
    EXPECT_TRUE(link->LoaderRunning);
    EXPECT_FALSE(link->LoaderBusy);
    EXPECT_FALSE(link->LoaderError);
    EXPECT_EQ(events.monitorReady, 1);
    EXPECT_EQ(events.firmwareStarted, 1);
    EXPECT_EQ(events.applicationEntered, 1);
    EXPECT_EQ(events.running, 1); // the one step in the last state
    EXPECT_TRUE(events.problems.isEmpty());

    // The firmware answers queries at the new rate.
    QString reply = link->AppQuery("R");
    EXPECT_EQ(reply.size(), 4) << reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Link, LinkEveryKind, EveryModuleKind(), KindTestName);

TEST_F(LinkConnect, CedarWithout115200LoadsAt19200) {
    sim::BenchOptions options;
    options.kind = sim::ModuleKind::Cedar;
    StartBench(options);
    link->Allow115200 = false;
    link->SelectFilename(FirmwareFile("kit7316.ced"));
    Begin();
    ASSERT_TRUE(RunUntil(9)) << Report();
    EXPECT_EQ(bench->module().BaudRate(), 19200u);
    EXPECT_FALSE(link->FirmwareBauds.contains("115200"));
}

TEST_F(LinkConnect, WithoutFastestBaudLoadsAt1200) {
    StartBench();
    link->FastestBaud = false;
    link->SelectFilename(FirmwareFile("KIT7316.ALD"));
    Begin();
    ASSERT_TRUE(RunUntil(9)) << Report();
    EXPECT_EQ(bench->module().BaudRate(), 1200u);
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
}

TEST_F(LinkConnect, NoPortAnswers) {
    sim::BenchOptions options;
    options.faults.noLoopback = true;
    StartBench(options);
    link->SelectFilename(FirmwareFile("KIT7316.ALD"));
    Begin();
    ASSERT_TRUE(RunUntil(0, 20));
    EXPECT_EQ(link->StatusText, "Not found on any port. Check connections.");
    EXPECT_EQ(link->PortIndex, link->PortNames.size() - 1);
    EXPECT_EQ(events.portIndexes, (QList<int>{1, 2, 3}));
    EXPECT_EQ(History().count("Rejected; no RTS-CTS loopback."), 2); // COM1 and COM2
    EXPECT_FALSE(link->PortOpen());
    Step();
    EXPECT_EQ(link->StateText, "select which port is the Orvex evaluation kit:");
    EXPECT_EQ(link->FirmwareText, "firmware unknown; no communication");
    EXPECT_EQ(events.idle, 1);
}

// A search on one port gives up there, whether the port opens without a
// module behind it or does not open at all.
TEST_F(LinkConnect, ChosenPortWithoutModule) {
    struct Case {
        const char* port;
        const char* line; // once in the history
        const char* last; // the history's last line
    } cases[] = {
        {"\\\\.\\COM1", "Rejected; no RTS-CTS loopback.", "Closed serial port"},
        {"\\\\.\\COM7", "Error 2: Cannot open \\\\.\\COM7: No such file or directory",
         "Error 2: Cannot open \\\\.\\COM7: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        StartBench();
        link->SelectFilename(FirmwareFile("KIT7316.ALD"));
        Begin(c.port);
        ASSERT_TRUE(RunUntil(0, 20));
        EXPECT_EQ(link->StatusText, "Not found on specified port. Check connections.");
        EXPECT_EQ(link->PortName, c.port);
        EXPECT_TRUE(events.portIndexes.isEmpty());
        EXPECT_EQ(History().count(c.line), 1) << Report();
        EXPECT_EQ(History().last(), c.last) << Report();
    }
}

// A port without modem lines (a network bridge, a pseudo-terminal) cannot show
// the loopback: the search says so and goes on to the beacon, while a port whose
// CTS stays low (\\.\COM1, nothing on it) is still rejected.
TEST_F(LinkConnect, PortWithoutModemLinesGoesOnToTheBeacon) {
    sim::BenchOptions options;
    options.faults.noModemLines = true;
    StartBench(options);
    link->SelectFilename(FirmwareFile("KIT7316.ALD"));
    Begin();
    ASSERT_TRUE(RunUntil(9)) << Report();
    const QStringList history = History();
    EXPECT_EQ(history.count("Rejected; no RTS-CTS loopback."), 1); // COM1
    // Received bytes (the beacon) go on at the end of the last line.
    const auto noLines =
        std::find_if(history.begin(), history.end(),
                     [](const QString& line) {
                         return line.startsWith(
                             "No modem lines on \\\\.\\COM2: loopback not checked");
                     }) -
        history.begin();
    ASSERT_LT(noLines, history.size()) << history.join("\n").toStdString();
    EXPECT_EQ(history[noLines - 1], "Connected to serial port \\\\.\\COM2");
    EXPECT_TRUE(history.filter("Error").isEmpty()) << history.join("\n").toStdString();
    EXPECT_EQ(link->PortName, "\\\\.\\COM2");
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
}

TEST_F(LinkConnect, NoBeaconAsksForTheResetButton) {
    sim::BenchOptions options;
    options.faults.noBeacon = true;
    StartBench(options);
    link->SelectFilename(FirmwareFile("KIT7316.ALD"));
    Begin();
    ASSERT_TRUE(RunUntil(4));
    for (int i = 0; i < 14; ++i) // 2.8 s: not yet
        Step();
    EXPECT_NE(link->StatusText, "Please press and release the module's reset button.");
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(link->StatusText, "Please press and release the module's reset button.");
    for (int i = 0; i < 50; ++i) // no time limit
        Step();
    EXPECT_EQ(link->State, 4);
    EXPECT_TRUE(link->PortOpen());
}

// Firmware named for another kind: the link asks, and stops when refused,
// closing the port so that the next try starts afresh; accepted, or with
// nobody to ask, it goes on.
TEST_F(LinkConnect, FirmwareForAnotherKindIsConfirmed) {
    enum class Answer { Refuse, Accept, NobodyAsked };
    for (Answer answer : {Answer::Refuse, Answer::Accept, Answer::NobodyAsked}) {
        SCOPED_TRACE(int(answer));
        StartBench(); // an Alder
        link->SelectFilename(FirmwareFile("KIT7316.CED"));
        QStringList asked;
        if (answer != Answer::NobodyAsked)
            link->ConfirmWarning = [&asked, answer](const QString& warning) {
                asked << warning;
                return answer == Answer::Accept;
            };
        Begin();
        if (answer == Answer::Refuse) {
            ASSERT_TRUE(RunUntil(5));
            ASSERT_TRUE(RunUntil(0, 30));
            EXPECT_FALSE(link->PortOpen());
            EXPECT_EQ(events.monitorReady, 0);
        } else {
            ASSERT_TRUE(RunUntil(9)) << Report();
        }
        EXPECT_EQ(link->ModuleKind, KindAlder);
        const QStringList expected = answer == Answer::NobodyAsked
                                         ? QStringList{}
                                         : QStringList{"Warning: this software is not for "
                                                       "the Alder module."};
        EXPECT_EQ(asked, expected);
        EndBench();
    }
}

TEST_F(LinkConnect, StopResetsTheFirmwareAndClosesThePort) {
    StartBench();
    link->SelectFilename(FirmwareFile("KIT7316.ALD"));
    Begin();
    ASSERT_TRUE(RunUntil(9));
    link->Stop();
    EXPECT_EQ(link->State, 0);
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::Monitor);
    EXPECT_FALSE(link->AppEnabled);
    EXPECT_STREQ(link->AppQuery("R"), "FAILURE");
}

TEST_F(LinkConnect, ResetAtTheMonitorClosesAndReturnsToIdle) {
    StartBench();
    link->SelectFilename(FirmwareFile("KIT7316.ALD"));
    link->AutoDownload = false;
    Begin();
    ASSERT_TRUE(RunUntil(6));
    const int idle = events.idle;
    link->FirmwareReset();
    EXPECT_EQ(link->State, 0);
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(History().last(), "Closed serial port");
    EXPECT_EQ(events.idle, idle + 1);
}

TEST_F(LinkConnect, NoLoadGoesOnWithoutAPort) {
    StartBench();
    link->NoDownload();
    EXPECT_EQ(link->State, 9);
    EXPECT_FALSE(link->AutoDownload);
    EXPECT_TRUE(link->LoaderRunning);
    EXPECT_TRUE(link->AppEnabled);
    EXPECT_EQ(events.applicationEntered, 1);
    // The port is closed: queries come back empty, not "FAILURE".
    EXPECT_STREQ(link->AppQuery("R"), "");
}

TEST_F(LinkConnect, HistoryIsTrimmedWhileRunning) {
    StartBench();
    link->NoDownload();
    QStringList lines;
    for (int i = 0; i < 202; ++i)
        lines << QString::number(i);
    link->History.SetLines(lines);
    Step();
    EXPECT_EQ(link->History.Count(), 201);
    EXPECT_EQ(link->History.Line(0), "1");
    lines << "x";
    link->History.SetLines(lines); // 203
    Step();
    EXPECT_EQ(link->History.Count(), 0);
}

// The automatic search goes on from the port it starts at, in the order of
// its list, past ports that are missing or held by another program.
TEST_F(LinkSteps, AutomaticSearchGoesOnInOrder) {
    delete port; // no module anywhere
    port = nullptr;
    provider->ports.clear();
    provider->extraNames = {"/dev/ttyUSB0"};
    provider->refusals["\\\\.\\COM4"] = platform::OsError{EBUSY, "Device or resource busy"};
    link->PortNames = link->KnownPortNames();
    link->PortIndex = 2;
    link->PortName = link->PortNames[2];
    link->Begin(true);
    for (int i = 0; i < 20 && link->State != 0; ++i)
        Step();
    ASSERT_EQ(link->State, 0);
    EXPECT_EQ(provider->tried,
              (std::vector<std::string>{"\\\\.\\COM3", "\\\\.\\COM4", "/dev/ttyUSB0"}));
    EXPECT_EQ(events.portIndexes, (QList<int>{3, 4}));
    EXPECT_EQ(link->StatusText, "Not found on any port. Check connections.");
    EXPECT_EQ(History(),
              (QStringList{
                  "Error 2: Cannot open \\\\.\\COM3: The system cannot find the file specified.",
                  "Error 16: Cannot open \\\\.\\COM4: Device or resource busy",
                  "Port \\\\.\\COM4 is in use.",
                  "Error 2: Cannot open /dev/ttyUSB0: The system cannot find the file specified.",
              }));
}

// A chosen port that another program holds is said to be in use, not taken
// for a port without a module.
TEST_F(LinkSteps, ChosenPortInUseIsSaid) {
    provider->refusals["\\\\.\\COM1"] = platform::OsError{EBUSY, "Device or resource busy"};
    link->Begin(false);
    EXPECT_EQ(link->State, 2);
    EXPECT_TRUE(link->PortInUse());
    Step();
    EXPECT_EQ(link->State, 0);
    EXPECT_EQ(link->StatusText, "Port \\\\.\\COM1 is in use.");
    EXPECT_EQ(History().last(), "Error 16: Cannot open \\\\.\\COM1: Device or resource busy");
    EXPECT_EQ(provider->tried, std::vector<std::string>{"\\\\.\\COM1"});
}

// The banner names the module once the line has been quiet for the banner
// time; what came before "ORVEX" is left out of the firmware text.
TEST_F(LinkSteps, BannerNamesTheModuleKind) {
    struct Case {
        const char* banner;
        bool allow115200;
        uint8_t kind;
        QStringList bauds;
        const char* shown;
    } cases[] = {
        {"\xAA  ORVEX ALDER MONITOR V1.3 ",
         true,
         KindAlder,
         {"1200", "2400", "4800", "9600"},
         "ORVEX ALDER MONITOR V1.3 "},
        {"ORVEX BIRCH MONITOR V2.0",
         true,
         KindBirch,
         {"1200", "2400", "4800", "9600"},
         "ORVEX BIRCH MONITOR V2.0"},
        {"ORVEX CEDAR MONITOR V1.1",
         true,
         KindCedar,
         {"1200", "4800", "9600", "19200", "115200"},
         "ORVEX CEDAR MONITOR V1.1"},
        {"ORVEX CEDAR MONITOR V1.1",
         false,
         KindCedar,
         {"1200", "4800", "9600", "19200"},
         "ORVEX CEDAR MONITOR V1.1"},
        {"ORVEX CEDAR 16 BIT BUS MONITOR",
         true,
         KindCedarWide,
         {"1200", "4800", "9600", "19200", "115200"},
         "ORVEX CEDAR 16 BIT BUS MONITOR"},
        {"ORVEX OAK MONITOR",
         true,
         KindUnknown,
         {"1200", "4800", "9600", "19200"},
         "ORVEX OAK MONITOR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        FakePort* p = OpenPort();
        link->Allow115200 = c.allow115200;
        link->State = 5;
        link->LastBannerTick = GetTickCount();
        p->Receive(c.banner);
        Step();
        clock.Advance(1900); // quiet for less than the banner time: not over yet
        link->Timer1Timer();
        EXPECT_EQ(link->State, 5);
        Step();
        ASSERT_EQ(link->State, 6);
        EXPECT_EQ(link->ModuleKind, c.kind);
        EXPECT_EQ(link->FirmwareBauds, c.bauds);
        EXPECT_EQ(link->FirmwareText, QString::fromLatin1(c.shown));
        EXPECT_EQ(events.monitorReady, 1);
        TearDown();
        SetUp();
    }
}

// The module echoes the jump and then nothing answers the query that the kit
// firmware must answer; with the answer the link goes on as usual.
TEST_F(LinkSteps, FirmwareMustAnswerAfterTheJump) {
    for (bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "answers" : "silent");
        FakePort* p = OpenPort();
        if (answers)
            p->answers['R'] = "R0ABC>";
        link->State = 8;
        link->Timer1Timer();
        EXPECT_EQ(link->State, answers ? 9 : 6);
        EXPECT_EQ(link->LoaderError, !answers);
        EXPECT_EQ(link->StatusText.startsWith("Firmware did not start"), !answers)
            << link->StatusText.toStdString();
        EXPECT_EQ(link->AppEnabled, answers);
        EXPECT_EQ(events.firmwareStarted, answers ? 1 : 0);
        TearDown();
        SetUp();
    }
}

// What a monitor says when it refuses the jump is the status, on one line,
// cut short when long.
TEST_F(LinkSteps, RefusedJumpSaysWhatTheMonitorSaid) {
    struct Case {
        std::string said; // after the echo of "J"
        QString status;
    } cases[] = {
        {"\r\n<h1>JUMP REFUSED</h1>\r\n", "Firmware did not start: <h1>JUMP REFUSED</h1>"},
        {"\r\nBAD\r\n\x07SUM\r\n", "Firmware did not start: BAD {0x07}SUM"},
        {std::string(120, 'W'), "Firmware did not start: " + QString(73, 'W') + "..."},
    };
    for (const Case& c : cases) {
        FakePort* p = OpenPort();
        p->answers['J'] = "J" + c.said;
        link->State = 8;
        link->Timer1Timer();
        EXPECT_EQ(link->State, 6);
        EXPECT_EQ(link->StatusText, c.status);
        TearDown();
        SetUp();
    }
}
