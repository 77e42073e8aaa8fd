// The connect sequence against the simulated module, for every module kind.
#include "LinkFixture.h"

#include <algorithm>

#include <fstream>

namespace {
struct KindCase {
    sim::ModuleKind kind;
    const char* file;
    uint8_t moduleKind;
    uint32_t fastest;
    QStringList bauds;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << sim::KindName(c.kind);
}

class EveryKind : public LinkFixture, public ::testing::WithParamInterface<KindCase> {};
} // namespace

TEST_P(EveryKind, AutomaticSearchLoadsAndStartsTheFirmware) {
    const KindCase& c = GetParam();
    sim::BenchOptions options;
    options.kind = c.kind;
    StartBench(options);
    form->SelectFilename(FirmwareFile(c.file));
    form->btnOkClick(form->btnOk);
    Note();
    ASSERT_TRUE(RunUntil(9)) << "stuck in state " << int(form->Link->State) << ": "
                             << form->LabelState->text().toStdString() << "\n"
                             << History().join("\n").toStdString();
    Tick();

    EXPECT_EQ(form->cbxHwPort->currentText(), "\\\\.\\COM2");
    EXPECT_TRUE(History().contains("Rejected; no RTS-CTS loopback."));
    EXPECT_EQ(form->Link->ModuleKind, c.moduleKind);
    QStringList bauds;
    for (int i = 0; i < form->cbxFwBaud->count(); ++i)
        bauds << form->cbxFwBaud->itemText(i);
    EXPECT_EQ(bauds, c.bauds);
    EXPECT_EQ(form->Link->PortSettings.BaudRate, c.fastest);
    EXPECT_EQ(bench->module().BaudRate(), c.fastest);
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
    EXPECT_EQ(form->LoaderProgressBar->value(), FirmwareLines());
    EXPECT_EQ(form->DownloadMemo->count(), 0);
    EXPECT_TRUE(form->LabelFirmware->text().startsWith("ORVEX"));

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
        EXPECT_TRUE(seen.contains(text)) << text.toStdString();

    EXPECT_GT(form->Link->SetupTime, 0u);
    EXPECT_EQ(form->LabelStatus->text(),
              QString::asprintf("total setup time: %1.1f seconds", form->Link->SetupTime / 1000.0));
    EXPECT_TRUE(form->cbAppEnabled->isChecked());
    EXPECT_TRUE(form->cbSkipNulls->isChecked());
    EXPECT_TRUE(form->cbDLrunning->isChecked());
    EXPECT_TRUE(form->PanelApplication->isVisibleTo(form.get()));
    EXPECT_FALSE(form->PanelDownloader->isVisibleTo(form.get()));

    // The firmware answers queries at the new rate.
    QString reply = form->Link->AppQuery("R");
    EXPECT_EQ(reply.size(), 4) << reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Link, EveryKind,
                         ::testing::Values(KindCase{sim::ModuleKind::Alder,
                                                    "KIT7316.ALD",
                                                    KindAlder,
                                                    9600,
                                                    {"1200", "2400", "4800", "9600"}},
                                           KindCase{sim::ModuleKind::Birch,
                                                    "KIT7316.BIR",
                                                    KindBirch,
                                                    9600,
                                                    {"1200", "2400", "4800", "9600"}},
                                           KindCase{sim::ModuleKind::Cedar,
                                                    "KIT7316.CED",
                                                    KindCedar,
                                                    115200,
                                                    {"1200", "4800", "9600", "19200", "115200"}},
                                           KindCase{sim::ModuleKind::CedarWide,
                                                    "KIT7316.CDW",
                                                    KindCedarWide,
                                                    115200,
                                                    {"1200", "4800", "9600", "19200", "115200"}}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return sim::KindName(info.param.kind) == "Cedar-Wide"
                                        ? std::string("CedarWide")
                                        : sim::KindName(info.param.kind);
                         });

TEST_F(LinkFixture, CedarWithout115200LoadsAt19200) {
    sim::BenchOptions options;
    options.kind = sim::ModuleKind::Cedar;
    StartBench(options);
    form->menuAdvAllow115200baud->setChecked(false);
    form->SelectFilename(FirmwareFile("kit7316.ced"));
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(9));
    EXPECT_EQ(bench->module().BaudRate(), 19200u);
}

TEST_F(LinkFixture, WithoutFastestBaudLoadsAt1200) {
    StartBench();
    form->menuAdvFastestBaud->setChecked(false);
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(9));
    EXPECT_EQ(bench->module().BaudRate(), 1200u);
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
}

TEST_F(LinkFixture, NoPortAnswers) {
    sim::BenchOptions options;
    options.faults.noLoopback = true;
    StartBench(options);
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(0, 20));
    EXPECT_EQ(form->LabelStatus->text(), "Not found on any port. Check connections.");
    EXPECT_EQ(form->cbxHwPort->currentIndex(), form->cbxHwPort->count() - 1);
    EXPECT_EQ(History().count("Rejected; no RTS-CTS loopback."), 2); // COM1 and COM2
    EXPECT_FALSE(form->Link->PortOpen());
    Tick();
    EXPECT_EQ(form->LabelState->text(), "select which port is the Orvex evaluation kit:");
    EXPECT_TRUE(form->btnOk->isEnabled());
}

// A port without modem lines (a network bridge, a pseudo-terminal) cannot show
// the loopback: the search says so and goes on to the beacon, while a port whose
// CTS stays low (\\.\COM1, nothing on it) is still rejected.
TEST_F(LinkFixture, PortWithoutModemLinesGoesOnToTheBeacon) {
    sim::BenchOptions options;
    options.faults.noModemLines = true;
    StartBench(options);
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(9)) << History().join("\n").toStdString();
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
    EXPECT_EQ(form->cbxHwPort->currentText(), "\\\\.\\COM2");
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
}

TEST_F(LinkFixture, ChosenPortWithoutModule) {
    StartBench();
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->cbxFriendlyPort->setCurrentIndex(1); // \\.\COM1
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(0, 20));
    EXPECT_EQ(form->LabelStatus->text(), "Not found on specified port. Check connections.");
    EXPECT_EQ(form->cbxHwPort->currentText(), "\\\\.\\COM1");
}

TEST_F(LinkFixture, TypedPortIsAddedAndTheOnlyOneTried) {
    StartBench();
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->cbxFriendlyPort->setEditText("\\\\.\\COM7");
    form->btnOkClick();
    EXPECT_EQ(form->cbxFriendlyPort->currentText(), "\\\\.\\COM7");
    EXPECT_EQ(form->cbxHwPort->currentText(), "\\\\.\\COM7");
    EXPECT_EQ(form->cbxFriendlyPort->count(), form->cbxHwPort->count() + 1);
    ASSERT_TRUE(RunUntil(0, 20));
    EXPECT_EQ(form->LabelStatus->text(), "Not found on specified port. Check connections.");
    EXPECT_TRUE(History().last().startsWith("Error "));
    EXPECT_TRUE(History().last().contains("Cannot open \\\\.\\COM7"));
}

TEST_F(LinkFixture, EmptyPortBoxSelectsAutomaticOnly) {
    StartBench();
    form->cbxFriendlyPort->setEditText("");
    form->btnOkClick();
    EXPECT_EQ(form->Link->State, 0);
    EXPECT_EQ(form->cbxFriendlyPort->currentText(), "Automatic");
}

TEST_F(LinkFixture, NoBeaconAsksForTheResetButton) {
    sim::BenchOptions options;
    options.faults.noBeacon = true;
    StartBench(options);
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(4));
    for (int i = 0; i < 14; ++i) // 2.8 s: not yet
        Tick();
    EXPECT_NE(form->LabelStatus->text(), "Please press and release the module's reset button.");
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(form->LabelStatus->text(), "Please press and release the module's reset button.");
    for (int i = 0; i < 50; ++i) // no time limit
        Tick();
    EXPECT_EQ(form->Link->State, 4);
    EXPECT_TRUE(form->Link->PortOpen());
}

TEST_F(LinkFixture, FirmwareForAnotherKindWarns) {
    StartBench(); // an Alder
    form->SelectFilename(FirmwareFile("KIT7316.CED"));
    boxAnswer = platform::IDCANCEL;
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(5));
    ASSERT_TRUE(RunUntil(0, 30));
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    const auto& box = platform::ShownMessageBoxes()[0];
    EXPECT_EQ(box.text, "Warning: this software is not for the Alder module.");
    EXPECT_EQ(box.flags, platform::MB_OKCANCEL | platform::MB_ICONSTOP | platform::MB_DEFBUTTON2);
    EXPECT_TRUE(form->Link->PortOpen()); // Cancel keeps the port
    EXPECT_FALSE(form->PanelFirmware->isVisibleTo(form.get()));
}

TEST_F(LinkFixture, FirmwareWarningAcceptedGoesOn) {
    StartBench();
    form->SelectFilename(FirmwareFile("KIT7316.CED"));
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(9));
    EXPECT_EQ(platform::ShownMessageBoxes().size(), 1u);
}

TEST_F(LinkFixture, UnreadableFirmwareFile) {
    StartBench();
    QString missing = folder.path() + "/nothing.ald";
    form->SelectFilename(missing);
    EXPECT_EQ(form->EditDLfilename->text(), missing.toUpper());
    EXPECT_TRUE(form->cbDLerror->isChecked());
    EXPECT_EQ(History().last(), "Loader cannot read file.");
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text, "Error: Cannot find required file " + missing);
    EXPECT_TRUE(form->Timer1->isActive()); // restarted after the box
}

TEST_F(LinkFixture, FirmwareNameFoundIgnoringCase) {
    StartBench();
    QString file = FirmwareFile("kit7316.ald");
    form->SelectFilename(file);
    EXPECT_EQ(form->EditDLfilename->text(), file.toUpper());
    EXPECT_FALSE(form->cbDLerror->isChecked());
    EXPECT_TRUE(platform::ShownMessageBoxes().empty());
}

TEST_F(LinkFixture, EmptyFirmwareName) {
    StartBench();
    form->SelectFilename("");
    EXPECT_TRUE(form->cbDLerror->isChecked());
    EXPECT_EQ(History().last(), "No Loader file specified.");
}

TEST_F(LinkFixture, DownloadOutsideStateSix) {
    StartBench();
    form->Link->State = 9;
    form->Link->DoDownload();
    EXPECT_EQ(History().last(), "DoDownload called before module ready.");
    EXPECT_TRUE(form->cbDLerror->isChecked());
    EXPECT_EQ(bench->BytesWritten(), 0u);
}

TEST_F(LinkFixture, ShortFileCountsDownLineByLine) {
    StartBench();
    QString file = folder.path() + "/SHORT.ALD";
    {
        std::ofstream out(file.toStdString());
        out << "S00600004844521B\n\nS9030000FC\n";
    }
    form->SelectFilename(file);
    form->menuAdvFastestBaud->setChecked(false);
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(6));
    Tick(); // DoDownload
    ASSERT_EQ(form->Link->State, 7);
    QStringList counts;
    for (int i = 0; i < 3; ++i) {
        Tick();
        counts << form->LabelStatus->text();
    }
    EXPECT_EQ(counts, (QStringList{"Loading software... 3", "Loading software... 2",
                                   "Loading software... 1"}));
    EXPECT_EQ(form->LoaderProgressBar->value(), 3);
    Tick();
    EXPECT_EQ(form->Link->State, 8);
    // The image is incomplete: the monitor refuses the jump and says why.
    Tick();
    EXPECT_EQ(form->Link->State, 6);
    EXPECT_EQ(form->LabelStatus->text(),
              "Firmware did not start: JUMP REFUSED: NO PROGRAM AT START ADDRESS");
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::Monitor);
}

TEST_F(LinkFixture, IllegalRatesPerKind) {
    struct Case {
        sim::ModuleKind kind;
        uint32_t baud;
        const char* line;
    } cases[] = {
        {sim::ModuleKind::Cedar, 2400, "Baud rate 2400 not legal for Cedar module"},
        {sim::ModuleKind::Alder, 19200, "Baud rate 19200 not legal for Alder module"},
        {sim::ModuleKind::Birch, 115200, "Baud rate 115200 not legal for Birch module"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(ReachMonitor(c.kind, "KIT7316.ALD"));
        uint64_t before = bench->BytesWritten();
        EXPECT_FALSE(form->Link->ChangeFirmwareBaud(c.baud));
        EXPECT_EQ(History().last(), c.line);
        EXPECT_EQ(form->LabelStatus->text(), "Could not set hardware baud rate.");
        EXPECT_EQ(bench->BytesWritten(), before);
        TearDown();
    }
}

TEST_F(LinkFixture, Cedar115200NotAllowedSendsNothing) {
    ASSERT_TRUE(ReachMonitor(sim::ModuleKind::Cedar, "KIT7316.CED"));
    form->menuAdvAllow115200baud->setChecked(false);
    int lines = form->MemoHistory->Count();
    uint64_t before = bench->BytesWritten();
    EXPECT_FALSE(form->Link->ChangeFirmwareBaud(115200));
    EXPECT_EQ(bench->BytesWritten(), before);
    EXPECT_EQ(form->MemoHistory->Count(), lines);
    EXPECT_EQ(form->LabelStatus->text(), "Changing firmware baud rate...");
}

TEST_F(LinkFixture, BirchRateChangeWithoutEchoWait) {
    ASSERT_TRUE(ReachMonitor(sim::ModuleKind::Birch, "KIT7316.BIR"));
    uint32_t start = GetTickCount();
    EXPECT_TRUE(form->Link->ChangeFirmwareBaud(9600));
    EXPECT_GE(GetTickCount() - start, 2000u);
    EXPECT_FALSE(History().filter(QString::fromLatin1("\x1BQ\xFD")).isEmpty());
    EXPECT_EQ(form->LabelStatus->text(), "Firmware baud rate set.");
    EXPECT_EQ(bench->module().BaudRate(), 9600u);
}

TEST_F(LinkFixture, StopResetsTheFirmwareAndClosesThePort) {
    StartBench();
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(9));
    form->btnStopClick();
    EXPECT_EQ(form->Link->State, 0);
    EXPECT_FALSE(form->Link->PortOpen());
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::Monitor);
    EXPECT_FALSE(form->cbAppEnabled->isChecked());
    EXPECT_STREQ(form->Link->AppQuery("R"), "FAILURE");
}

TEST_F(LinkFixture, ResetAndCloseReturnsToIdle) {
    StartBench();
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->menuAdvAutoDownload->setChecked(false);
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(6));
    form->btnFwResetClick();
    EXPECT_EQ(form->Link->State, 0);
    EXPECT_FALSE(form->Link->PortOpen());
    EXPECT_FALSE(form->btnFwReset->isEnabled());
}

TEST_F(LinkFixture, NoLoadEndsModalWithoutAPort) {
    StartBench();
    form->menuAdvNoDownloadClick();
    EXPECT_EQ(form->Link->State, 9);
    EXPECT_FALSE(form->menuAdvAutoDownload->isChecked());
    EXPECT_TRUE(form->PanelHardware->isVisibleTo(form.get()));
    EXPECT_TRUE(form->PanelApplication->isVisibleTo(form.get()));
    EXPECT_FALSE(form->PanelFriendly->isVisibleTo(form.get()));
    EXPECT_TRUE(form->cbAppEnabled->isChecked());
    // The port is closed: queries come back empty, not "FAILURE".
    EXPECT_STREQ(form->Link->AppQuery("R"), "");
}

TEST_F(LinkFixture, HistoryIsTrimmedWhileRunning) {
    StartBench();
    form->menuAdvNoDownloadClick();
    QStringList lines;
    for (int i = 0; i < 202; ++i)
        lines << QString::number(i);
    form->MemoHistory->SetLines(lines);
    Tick();
    EXPECT_EQ(form->MemoHistory->Count(), 201);
    EXPECT_EQ(form->MemoHistory->Line(0), "1");
    lines << "x";
    form->MemoHistory->SetLines(lines); // 203
    Tick();
    EXPECT_EQ(form->MemoHistory->Count(), 0);
}

TEST_F(LinkFixture, ConsoleQueryWithEscAndCr) {
    StartBench();
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(9));
    form->cbxAppQuery->setEditText("XA");
    form->cbPostCR->setChecked(true);
    form->btnAppQueryClick();
    EXPECT_GE(form->cbxAppQuery->findText("XA"), 0);
    form->cbxAppQuery->setEditText("Q7");
    form->btnAppQueryClick();
    EXPECT_EQ(form->cbxAppQuery->itemText(form->cbxAppQuery->count() - 1), "Q7");
}
