#include "Application.h"
#include "SerialFixture.h"

#include <cstring>

using platform::OsError;

TEST_F(SerialFixture, OpenAppliesLineSettingsAndLogs) {
    FakePort* p = OpenPort();
    EXPECT_TRUE(form->Link->PortOpen());
    EXPECT_EQ(History().last(), "Connected to serial port \\\\.\\COM1");
    EXPECT_EQ(p->dcb.BaudRate, 1200u);
    EXPECT_EQ(p->dcb.ByteSize, 8);
    EXPECT_EQ(p->dcb.Parity, platform::Dcb::NOPARITY);
    EXPECT_EQ(p->dcb.fRtsControl, platform::Dcb::RTS_CONTROL_DISABLE);
    EXPECT_TRUE(p->dcb.fBinary);
    // Opening again changes nothing.
    int lines = form->MemoHistory->Count();
    EXPECT_TRUE(form->Link->DoOpenPort());
    EXPECT_EQ(form->MemoHistory->Count(), lines);
}

TEST_F(SerialFixture, SystemDevicesSayWhoTheyAre) {
    const QString identity = "FT232R USB UART; USB: FTDI FT232R USB UART, serial number A50285BI";
    provider->extraNames = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    provider->identities["/dev/ttyUSB1"] = identity.toStdString();
    auto* usb = new FakePort;
    provider->ports["/dev/ttyUSB1"] = usb;
    SerialForm = nullptr;
    form = std::make_unique<TSerialForm>();
    form->Timer1->stop();
    SerialForm = form.get();

    // The item text stays the name that is opened; the identity is its tool tip.
    ASSERT_EQ(form->cbxHwPort->itemText(5), "/dev/ttyUSB1");
    ASSERT_EQ(form->cbxFriendlyPort->itemText(6), "/dev/ttyUSB1");
    EXPECT_EQ(form->cbxHwPort->itemData(5, Qt::ToolTipRole).toString(), identity);
    EXPECT_EQ(form->cbxFriendlyPort->itemData(6, Qt::ToolTipRole).toString(), identity);
    EXPECT_TRUE(form->cbxHwPort->itemData(4, Qt::ToolTipRole).toString().isEmpty());

    form->cbxHwPort->setCurrentIndex(5);
    EXPECT_TRUE(form->Link->DoOpenPort());
    EXPECT_EQ(History().last(), "Connected to serial port /dev/ttyUSB1 (" + identity + ")");
}

TEST_F(SerialFixture, OpenUnknownPortLogsSystemError) {
    form->cbxHwPort->setEditText("\\\\.\\COM9");
    EXPECT_FALSE(form->Link->DoOpenPort());
    EXPECT_FALSE(form->Link->PortOpen());
    ASSERT_EQ(History().size(), 1);
    EXPECT_EQ(History()[0],
              "Error 2: Cannot open \\\\.\\COM9: The system cannot find the file specified.");
    EXPECT_EQ(form->Link->PortError, 2u);
}

TEST_F(SerialFixture, OpenWithoutNameIsRefused) {
    form->cbxHwPort->setEditText("");
    EXPECT_FALSE(form->Link->DoOpenPort());
    EXPECT_EQ(History(), QStringList{"Error: DoOpenPort was called without a port name"});
}

// Each failing call of the open sequence leaves its own line, and the port open.
TEST_F(SerialFixture, OpenStepFailuresUseTheirFormats) {
    struct Case {
        const char* call;
        const char* line;
    } cases[] = {
        {"SetCommTimeouts", "Error 13: SetCommTimeouts failed: Permission denied"},
        {"SetupComm", "Error 13: SetupComm failed: Permission denied"},
        {"PurgeComm", "Error 13: PurgeComm failed: Permission denied"},
        {"SetCommState", "Error 13: SetCommState failed: Permission denied"},
        {"GetCommState", "Error 13: GetCommState failed in DoGetBaud: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        auto* fresh = new FakePort;
        fresh->failures[c.call] = OsError{13, "Permission denied"};
        provider->ports["\\\\.\\COM1"] = fresh;
        form->Link->PortHandle.reset();
        form->MemoHistory->Clear();
        bool opened = form->Link->DoOpenPort();
        EXPECT_TRUE(History().contains(c.line)) << History().join("|").toStdString();
        EXPECT_TRUE(form->Link->PortOpen());
        // A GetCommState failure is not checked by the open itself.
        EXPECT_EQ(opened, std::strcmp(c.call, "GetCommState") == 0);
    }
    delete port;
    port = nullptr;
}

TEST_F(SerialFixture, CloseLogsAndResetsState) {
    FakePort* p = OpenPort();
    form->Link->State = 5;
    EXPECT_TRUE(form->Link->DoClosePort());
    EXPECT_FALSE(form->Link->PortOpen());
    EXPECT_EQ(History().last(), "Closed serial port");
    EXPECT_EQ(form->LabelStatus->text(), "Disconnected.");
    EXPECT_EQ(form->Link->State, 0);
    (void)p;
    // Closing a closed port: true, no line, state kept.
    form->Link->State = 4;
    int lines = form->MemoHistory->Count();
    EXPECT_TRUE(form->Link->DoClosePort());
    EXPECT_EQ(form->MemoHistory->Count(), lines);
    EXPECT_EQ(form->Link->State, 4);
}

TEST_F(SerialFixture, CloseFailureKeepsPort) {
    FakePort* p = OpenPort();
    p->failures["CloseHandle"] = OsError{9, "Bad file descriptor"};
    EXPECT_FALSE(form->Link->DoClosePort());
    EXPECT_TRUE(form->Link->PortOpen());
    EXPECT_EQ(History().last(), "Error 9: CloseHandle failed: Bad file descriptor");
}

TEST_F(SerialFixture, ReadWriteErrorLines) {
    FakePort* p = OpenPort();
    p->failures["ReadFile"] = OsError{31, "A device attached to the system is not functioning."};
    EXPECT_FALSE(form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_EQ(History().last(),
              "Error 31: ReadFile failed: A device attached to the system is not functioning.");
    p->failures["WriteFile"] = OsError{31, "gone"};
    EXPECT_FALSE(form->Link->WriteStringNoEcho("A"));
    EXPECT_EQ(History().last(), "Error 31: WriteFile failed: gone");
    EXPECT_FALSE(form->Link->WriteCharNoEcho('A'));
    EXPECT_FALSE(form->Link->WriteStringWaitForEcho("A"));
    EXPECT_EQ(History().last(), "Error 31: WriteFile failed: gone (repeated 2 times)");
}

TEST_F(SerialFixture, ReceivedChunkMergesIntoHistoryLines) {
    FakePort* p = OpenPort();
    form->MemoHistory->Add("abc");
    p->Receive("OK\r\n>");
    EXPECT_TRUE(form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_EQ(form->EditHwRecv->text(), "OK{0x0D}{0x0A}>");
    QStringList lines = History();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "abcOK");
    EXPECT_EQ(lines.last(), "{0x0A}>");
}

TEST_F(SerialFixture, MergeOnEmptyHistoryAndSeveralReturns) {
    THistoryMemo memo;
    MergeReceived(memo.Model(), "A{0x0D}B{0x0D}{0x0D}C");
    EXPECT_EQ(memo.Lines(), (QStringList{"A", "B", "", "C"}));
    MergeReceived(memo.Model(), "D");
    EXPECT_EQ(memo.Lines().last(), "CD");
}

TEST_F(SerialFixture, ReceiveCaptureHonoursMenuAndLoadingState) {
    FakePort* p = OpenPort();
    form->menuCaptureRx->setChecked(false);
    p->Receive("x");
    form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize);
    EXPECT_FALSE(History().last().contains("x"));
    form->menuCaptureRx->setChecked(true);
    form->Link->State = 7; // a firmware file is being sent: echoes stay out
    p->Receive("y");
    form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize);
    EXPECT_FALSE(History().last().contains("y"));
    EXPECT_EQ(form->EditHwRecv->text(), "y");
}

TEST_F(SerialFixture, DisplayFormOfBytes) {
    EXPECT_EQ(StringToDisplay("A~ "), "A~ ");
    EXPECT_EQ(StringToDisplay("\x7F\x1B\xC8\x01"), "{0x7F}{0x1B}{0xC8}{0x01}");
}

TEST_F(SerialFixture, ZeroBytesShownOrSkipped) {
    FakePort* p = OpenPort();
    p->Receive(std::string("A\0B", 3));
    EXPECT_TRUE(form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_STREQ(form->Link->RxBuffer, "A^B");
    form->cbSkipNulls->setChecked(true);
    p->Receive(std::string("A\0B", 3));
    EXPECT_TRUE(form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_STREQ(form->Link->RxBuffer, "AB");
    // Only zero bytes: still true, empty text.
    p->Receive(std::string("\0\0", 2));
    EXPECT_TRUE(form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_STREQ(form->Link->RxBuffer, "");
    // Nothing arrived.
    EXPECT_FALSE(form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_STREQ(form->Link->RxBuffer, "");
}

TEST_F(SerialFixture, ReadKeepsLastByteOfFullBufferUnexamined) {
    FakePort* p = OpenPort();
    char small[4];
    p->Receive(std::string("A\0\0", 3)); // fills size - 1 bytes
    EXPECT_TRUE(form->Link->ReadString(small, sizeof small));
    // Positions 0 and 1 are walked; position 2 (size - 2) is not.
    EXPECT_EQ(small[0], 'A');
    EXPECT_EQ(small[1], '^');
    EXPECT_EQ(small[2], '\0');
}

TEST_F(SerialFixture, WriteCharOfZeroWritesNothing) {
    FakePort* p = OpenPort();
    EXPECT_FALSE(form->Link->WriteCharNoEcho('\0'));
    EXPECT_TRUE(p->written.empty());
    EXPECT_TRUE(form->Link->WriteCharNoEcho(' '));
    EXPECT_EQ(p->written, " ");
    EXPECT_EQ(History().last(), " "); // captured raw
}

TEST_F(SerialFixture, WriteStringNoEchoCapturesAndRejectsEmpty) {
    FakePort* p = OpenPort();
    EXPECT_FALSE(form->Link->WriteStringNoEcho(""));
    EXPECT_FALSE(form->Link->WriteStringNoEcho(nullptr));
    p->writeLimit = 0;
    EXPECT_FALSE(form->Link->WriteStringNoEcho("AB"));
    p->writeLimit = 1; // a partial write counts as success
    EXPECT_TRUE(form->Link->WriteStringNoEcho("AB"));
    EXPECT_EQ(History().last(), "AB");
    form->menuCaptureTx->setChecked(false);
    EXPECT_TRUE(form->Link->WriteStringNoEcho("CD"));
    EXPECT_EQ(History().last(), "AB");
}

TEST_F(SerialFixture, EchoWaitSucceedsByteByByte) {
    FakePort* p = OpenPort();
    p->echoDelayMicros = 8333; // one byte at 1200 baud
    uint32_t start = GetTickCount();
    EXPECT_TRUE(form->Link->WriteStringWaitForEcho("R0"));
    uint32_t elapsed = GetTickCount() - start;
    EXPECT_EQ(p->written, "R0");
    EXPECT_GE(elapsed, 16u);
    EXPECT_LT(elapsed, 100u);
}

TEST_F(SerialFixture, EchoWaitTimesOutAfterThreeSecondsPerCharacter) {
    FakePort* p = OpenPort();
    p->answers['B'] = "x";
    p->Receive(""); // nothing pending
    uint32_t start = GetTickCount();
    EXPECT_FALSE(form->Link->WriteStringWaitForEcho("ABC"));
    uint32_t elapsed = GetTickCount() - start;
    EXPECT_EQ(p->written, "AB"); // C never sent
    EXPECT_GE(elapsed, 3000u);
    EXPECT_LT(elapsed, 3100u);
    EXPECT_EQ(form->EditHwRecv->text(), "x");
    EXPECT_TRUE(History().last().endsWith("x"));
}

TEST_F(SerialFixture, SetBaudSkipsDriverForCurrentRateAndRejectsTiny) {
    FakePort* p = OpenPort();
    int calls = p->setStateCalls;
    EXPECT_TRUE(form->Link->DoHwSetBaud(1200));
    EXPECT_EQ(p->setStateCalls, calls);
    EXPECT_FALSE(form->Link->DoHwSetBaud(1));
    EXPECT_TRUE(form->Link->DoHwSetBaud(4800));
    EXPECT_EQ(p->dcb.BaudRate, 4800u);
    EXPECT_EQ(form->cbxHwBaud->currentText(), "4800");
}

TEST_F(SerialFixture, BaudDropDownGainsReportedRate) {
    FakePort* p = OpenPort();
    p->dcb.BaudRate = 2400;
    EXPECT_EQ(form->Link->DoGetBaud(), 2400u);
    EXPECT_EQ(form->cbxHwBaud->currentText(), "2400");
    p->dcb.BaudRate = 1200;
    form->Link->DoGetBaud();
    EXPECT_GE(form->cbxHwBaud->findText("2400"), 0); // kept
    EXPECT_EQ(form->cbxHwBaud->count(), 5);
}

TEST_F(SerialFixture, LoopbackTest) {
    FakePort* p = OpenPort();
    EXPECT_TRUE(form->Link->RtsCtsLoopbackPresent());
    EXPECT_TRUE(p->rts); // stays raised
    p->ctsFollowsRts = false;
    EXPECT_FALSE(form->Link->RtsCtsLoopbackPresent());
    p->failures["GetCommModemStatus"] = OsError{13, "denied"};
    EXPECT_FALSE(form->Link->RtsCtsLoopbackPresent());
    EXPECT_EQ(History().last(), "Error 13: GetCommModemStatus failed: denied");
    p->failures["EscapeCommFunction"] = OsError{13, "denied"};
    EXPECT_FALSE(form->Link->RtsCtsLoopbackPresent());
    EXPECT_EQ(History().last(), "Error 13: EscapeCommFunction failed: denied");
}

TEST_F(SerialFixture, ClosedPortOperationsFailSilently) {
    EXPECT_EQ(form->Link->DoGetBaud(), 0u);
    EXPECT_FALSE(form->Link->SetCommState());
    EXPECT_FALSE(form->Link->DoHwSetBaud(9600));
    EXPECT_FALSE(form->Link->ReadString(form->Link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_FALSE(form->Link->WriteCharNoEcho('a'));
    EXPECT_FALSE(form->Link->WriteStringNoEcho("a"));
    EXPECT_FALSE(form->Link->WriteStringWaitForEcho("a"));
    EXPECT_FALSE(form->Link->RtsCtsLoopbackPresent());
    EXPECT_TRUE(History().isEmpty());
    EXPECT_TRUE(platform::ShownMessageBoxes().empty());
}

TEST_F(SerialFixture, ConsoleSendsWithEscAndCrThenDrains) {
    FakePort* p = OpenPort();
    form->EditHwSend->setText("L");
    form->cbHwESC->setChecked(true);
    form->cbHwCR->setChecked(true);
    p->echo = false;
    p->answers['\r'] = "ok>";
    form->btnHwSendClick();
    EXPECT_EQ(p->written, "\x1BL\r");
    EXPECT_EQ(form->EditHwRecv->text(), "ok>");
}

TEST_F(SerialFixture, ConsoleLinesAndPanelRefresh) {
    FakePort* p = OpenPort();
    form->cbRTS->setChecked(false);
    form->cbRTSClick();
    EXPECT_FALSE(p->rts);
    form->cbDTR->setChecked(true);
    form->cbDTRClick();
    EXPECT_TRUE(p->dtr);
    form->cbRTS->setChecked(true);
    form->cbRTSClick();
    form->Timer1Timer();
    EXPECT_TRUE(form->cbCTS->isChecked());
    EXPECT_TRUE(form->cbDSR->isChecked());
    EXPECT_TRUE(form->btnHwClose->isEnabled());
    EXPECT_FALSE(form->btnHwOpen->isEnabled());
    form->btnHwCloseClick();
    EXPECT_FALSE(form->btnHwClose->isEnabled());
    EXPECT_TRUE(form->btnHwOpen->isEnabled());
    EXPECT_FALSE(form->EditHwSend->isEnabled());
}

TEST_F(SerialFixture, BaudDropDownChangeSetsPort) {
    FakePort* p = OpenPort();
    form->cbxHwBaud->setCurrentText("9600");
    form->cbxHwBaudChange();
    EXPECT_EQ(p->dcb.BaudRate, 9600u);
    form->cbxHwBaud->setCurrentText("fast");
    EXPECT_NO_THROW(form->cbxHwBaudChange()); // 0 is refused
    EXPECT_EQ(p->dcb.BaudRate, 9600u);
}
