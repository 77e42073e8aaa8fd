// What the serial window shows of the connect sequence against the simulated
// module, and what its port box, buttons and message boxes do.
#include "LinkFixture.h"
#include "ModuleKinds.h"

namespace {
// Drives the window's connect sequence against the simulated bench and checks the labels, panels,
// port boxes and message boxes it leaves behind. StartBench builds bench and window and stops the
// window's timer, so the link moves on only when a test presses something or ticks. RunUntil ticks
// until the link's state has the wanted number: 0 is idle, 6 is stopped at the monitor, 9 is the
// firmware running. The parameterised class repeats the automatic search for each module kind,
// with the file, module number and baud rates to expect taken from its KindCase.
class EveryKind : public LinkFixture, public ::testing::WithParamInterface<KindCase> {};
} // namespace

TEST_P(EveryKind, AutomaticSearchLoadsAndStartsTheFirmware) {
    const KindCase& c = GetParam();
    sim::BenchOptions options;
    options.kind = c.kind;
    StartBench(options);
    form->SelectFilename(FirmwareFile(c.file));
    form->btnOkClick(form->btnOk);
    // Tick notes the labels only after it has run, so the texts set by the press itself are noted
    // here, before the first tick can replace them.
    Note();
    ASSERT_TRUE(RunUntil(9)) << "stuck in state " << int(form->Link->State) << ": "
                             << form->LabelState->text().toStdString() << "\n"
                             << History().join("\n").toStdString();
    // RunUntil returns as soon as the state is 9; one more tick lets the window refresh itself in
    // that state before its panels and labels are checked.
    Tick();

    // COM1 opens but fails the loopback check, so the search has to reject it and move on to COM2.
    EXPECT_EQ(form->cbxHwPort->currentText(), "\\\\.\\COM2");
    EXPECT_TRUE(History().contains("Rejected; no RTS-CTS loopback."));
    EXPECT_EQ(form->Link->ModuleKind, c.moduleKind);
    QStringList bauds;
    for (int i = 0; i < form->cbxFwBaud->count(); ++i)
        bauds << form->cbxFwBaud->itemText(i);
    EXPECT_EQ(bauds, c.bauds);
    // Both ends of the line are compared, because a rate changed on one side only would cut the
    // link.
    EXPECT_EQ(form->Link->PortSettings.BaudRate, c.fastest);
    EXPECT_EQ(bench->module().BaudRate(), c.fastest);
    EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware);
    // The bar counts lines sent and the list holds lines left, so a finished load shows a full bar
    // and an empty list.
    EXPECT_EQ(form->LoaderProgressBar->value(), FirmwareLines());
    EXPECT_EQ(form->DownloadMemo->count(), 0);
    EXPECT_TRUE(form->LabelFirmware->text().startsWith("ORVEX"));

    // These texts come and go during the run and are looked up in what the ticks noted, in no
    // checked order. Only the two ends of the load's countdown are listed: a file of 40 lines must
    // have shown both 40 and 1.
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

    // SetupTime is in milliseconds: 12400 must be shown as 12.4 seconds.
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
    // Four characters rule out both failures: a closed port gives an empty reply, and "FAILURE"
    // has seven.
    EXPECT_EQ(reply.size(), 4) << reply.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Link, EveryKind, EveryModuleKind(), KindTestName);

TEST_F(LinkFixture, NoPortAnswers) {
    sim::BenchOptions options;
    options.faults.noLoopback = true;
    StartBench(options);
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    form->btnOkClick();
    // Twenty ticks give the search 4 seconds of virtual time. State 0 is also where the window
    // starts, so the status text below is what proves that a search ran.
    ASSERT_TRUE(RunUntil(0, 20));
    EXPECT_EQ(form->LabelStatus->text(), "Not found on any port. Check connections.");
    EXPECT_EQ(form->cbxHwPort->currentIndex(), form->cbxHwPort->count() - 1);
    EXPECT_EQ(History().count("Rejected; no RTS-CTS loopback."), 2); // COM1 and COM2
    EXPECT_FALSE(form->Link->PortOpen());
    // The tick that ends the search leaves its result showing; the idle prompt and the Ok button
    // are checked after the next one.
    Tick();
    EXPECT_EQ(form->LabelState->text(), "select which port is the Orvex evaluation kit:");
    EXPECT_TRUE(form->btnOk->isEnabled());
}

TEST_F(LinkFixture, ChosenPortWithoutModule) {
    StartBench();
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    // "Automatic" takes index 0 of this box, so each port stands one place further down than in
    // the hardware box.
    form->cbxFriendlyPort->setCurrentIndex(1); // \\.\COM1
    form->btnOkClick();
    ASSERT_TRUE(RunUntil(0, 20));
    EXPECT_EQ(form->LabelStatus->text(), "Not found on specified port. Check connections.");
    EXPECT_EQ(form->cbxHwPort->currentText(), "\\\\.\\COM1");
}

TEST_F(LinkFixture, TypedPortIsAddedAndTheOnlyOneTried) {
    StartBench();
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    // Setting the edit text selects no item, as when a user types a name that the list lacks.
    form->cbxFriendlyPort->setEditText("\\\\.\\COM7");
    form->btnOkClick();
    EXPECT_EQ(form->cbxFriendlyPort->currentText(), "\\\\.\\COM7");
    EXPECT_EQ(form->cbxHwPort->currentText(), "\\\\.\\COM7");
    // The new name must join both boxes; added to one alone, it would break the fixed offset of
    // one between them.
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
    // With no name to try, the press only puts "Automatic" back and starts no search.
    EXPECT_EQ(form->Link->State, 0);
    EXPECT_EQ(form->cbxFriendlyPort->currentText(), "Automatic");
}

TEST_F(LinkFixture, FirmwareForAnotherKindWarns) {
    StartBench(); // an Alder
    form->SelectFilename(FirmwareFile("KIT7316.CED"));
    // The fixture's answerer reads boxAnswer when a box appears, so the answer must be set before
    // the ticks that raise the warning.
    boxAnswer = platform::IDCANCEL;
    form->btnOkClick();
    // The module's kind is learned from the banner awaited in state 5. Waiting for 5 first shows
    // that the link got that far, so the 0 that follows is a stop and not the start.
    ASSERT_TRUE(RunUntil(5));
    ASSERT_TRUE(RunUntil(0, 30));
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    const auto& box = platform::ShownMessageBoxes()[0];
    EXPECT_EQ(box.text, "Warning: this software is not for the Alder module.");
    // The second of the two buttons is the default, so a stray Return cancels instead of loading
    // firmware for another kind.
    EXPECT_EQ(box.flags, platform::MB_OKCANCEL | platform::MB_ICONSTOP | platform::MB_DEFBUTTON2);
    // Cancel stops the connection: the port is closed and the window says why.
    EXPECT_FALSE(form->Link->PortOpen());
    EXPECT_EQ(form->LabelStatus->text(),
              "Stopped on Cancel: KIT7316.CED was not loaded into the Alder module.");
    EXPECT_FALSE(form->PanelFirmware->isVisibleTo(form.get()));
    // Ok again finds the module afresh, without waiting for its reset button.
    boxAnswer = platform::IDOK;
    form->btnOkClick(form->btnOk);
    ASSERT_TRUE(RunUntil(9)) << form->LabelStatus->text().toStdString();
    // The list of boxes is cleared only in StartBench, so 2 means one warning for each attempt.
    EXPECT_EQ(platform::ShownMessageBoxes().size(), 2u);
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
    // The edit shows the path in capitals, while the message box below quotes it as it was given.
    EXPECT_EQ(form->EditDLfilename->text(), missing.toUpper());
    EXPECT_TRUE(form->cbDLerror->isChecked());
    EXPECT_EQ(History().last(), "Loader cannot read file.");
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text, "Error: Cannot find required file " + missing);
    // StartBench stopped this timer, so finding it active proves that the window started it again.
    EXPECT_TRUE(form->Timer1->isActive()); // restarted after the box
}

TEST_F(LinkFixture, ResetAndCloseReturnsToIdle) {
    StartBench();
    form->SelectFilename(FirmwareFile("KIT7316.ALD"));
    // Without the automatic load the link rests at the monitor with its port open, which gives the
    // reset something to close.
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
    // A query not yet in the list is appended, so the newest one is the last item.
    EXPECT_EQ(form->cbxAppQuery->itemText(form->cbxAppQuery->count() - 1), "Q7");
}
