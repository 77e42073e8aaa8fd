// The link's port layer on a scripted port: opening and closing, the error
// lines, reads, writes and echo waits, the modem lines and a device that goes
// away.
#include "ScriptedLinkFixture.h"

#include <cerrno>
#include <cstring>
#include <functional>

using platform::OsError;

namespace {
// The tests call the link's methods directly and look at both sides: what the FakePort was told or
// wrote, and what the link put in its history, status and events. An entry in the port's failures,
// under the name of a Windows call, makes that call fail with the given error.
class LinkPort : public ScriptedLinkFixture {};
} // namespace

// The expected values are read from the port's own control block, so they show what reached the
// driver and not just what the link meant to set.
TEST_F(LinkPort, OpenAppliesLineSettingsAndLogs) {
    FakePort* p = OpenPort();
    EXPECT_TRUE(link->PortOpen());
    EXPECT_EQ(link->OpenedPortName(), "\\\\.\\COM1");
    EXPECT_EQ(History().last(), "Connected to serial port \\\\.\\COM1");
    EXPECT_EQ(p->dcb.BaudRate, 1200u);
    EXPECT_EQ(p->dcb.ByteSize, 8);
    EXPECT_EQ(p->dcb.Parity, platform::Dcb::NOPARITY);
    // With RTS control disabled the driver does not move the line by itself; it changes only
    // through explicit calls such as SetRts.
    EXPECT_EQ(p->dcb.fRtsControl, platform::Dcb::RTS_CONTROL_DISABLE);
    EXPECT_TRUE(p->dcb.fBinary);
    // Opening again changes nothing.
    int lines = link->History.Count();
    // Opening an open port returns true at once; a second "Connected" line would show that it had
    // been opened again.
    EXPECT_TRUE(link->DoOpenPort());
    EXPECT_EQ(link->History.Count(), lines);
}

// The standard ports come first, then the system's devices, which say who
// they are when opened.
TEST_F(LinkPort, SystemDevicesFollowTheStandardPortsAndSayWhoTheyAre) {
    const QString identity = "FT232R USB UART; USB: FTDI FT232R USB UART, serial number A50285BI";
    provider->extraNames = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
    // Only the second device gets an identity, so the first shows the empty answer for a device
    // that does not say who it is.
    provider->identities["/dev/ttyUSB1"] = identity.toStdString();
    provider->ports["/dev/ttyUSB1"] = new FakePort;

    EXPECT_EQ(link->KnownPortNames(), (QStringList{"\\\\.\\COM1", "\\\\.\\COM2", "\\\\.\\COM3",
                                                   "\\\\.\\COM4", "/dev/ttyUSB0", "/dev/ttyUSB1"}));
    // Asked before the port is opened: the identity does not depend on an open port.
    EXPECT_EQ(link->PortIdentity("/dev/ttyUSB1"), identity);
    EXPECT_TRUE(link->PortIdentity("/dev/ttyUSB0").isEmpty());

    link->PortName = "/dev/ttyUSB1";
    EXPECT_TRUE(link->DoOpenPort());
    EXPECT_EQ(link->OpenedPortName(), "/dev/ttyUSB1");
    // The identity is added in brackets only when there is one; the COM1 line in
    // OpenAppliesLineSettingsAndLogs has none.
    EXPECT_EQ(History().last(), "Connected to serial port /dev/ttyUSB1 (" + identity + ")");
}

TEST_F(LinkPort, OpenUnknownPortLogsSystemError) {
    link->PortName = "\\\\.\\COM9";
    EXPECT_FALSE(link->DoOpenPort());
    EXPECT_FALSE(link->PortOpen());
    // A port that does not exist must not count as one in use by another program.
    EXPECT_FALSE(link->PortInUse());
    ASSERT_EQ(History().size(), 1);
    EXPECT_EQ(History()[0],
              "Error 2: Cannot open \\\\.\\COM9: The system cannot find the file specified.");
    EXPECT_EQ(link->PortError, 2u);
}

TEST_F(LinkPort, OpenWithoutNameIsRefused) {
    link->PortName = "";
    EXPECT_FALSE(link->DoOpenPort());
    // The whole history is compared, so no system error line may follow the refusal.
    EXPECT_EQ(History(), QStringList{"Error: DoOpenPort was called without a port name"});
}

// Each failing call of the open sequence leaves its own line, and the port open.
TEST_F(LinkPort, OpenStepFailuresUseTheirFormats) {
    // Every case fails with the same error 13, so the lines differ only in the call they name; the
    // last one also names DoGetBaud, the method that made it.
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
    // The fixture's own port is not opened in this test, so it is freed here, and the COM1 entry
    // gets a fresh port in each round before anything opens it.
    delete port;
    port = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        auto* fresh = new FakePort;
        fresh->failures[c.call] = OsError{13, "Permission denied"};
        provider->ports["\\\\.\\COM1"] = fresh;
        // Drops the last round's port without DoClosePort. Left in place, it would make DoOpenPort
        // return early as already open, and the failing call would never be made.
        link->PortHandle.reset();
        link->History.Clear();
        bool opened = link->DoOpenPort();
        // Looks through the whole history, since the open goes on after a failed step and may add
        // further lines.
        EXPECT_TRUE(History().contains(c.line)) << History().join("|").toStdString();
        EXPECT_TRUE(link->PortOpen());
        // A GetCommState failure is not checked by the open itself.
        EXPECT_EQ(opened, std::strcmp(c.call, "GetCommState") == 0);
    }
}

TEST_F(LinkPort, CloseLogsAndResetsState) {
    OpenPort();
    // Any state but 0 will do; it makes the reset by the close visible.
    link->State = 5;
    EXPECT_TRUE(link->DoClosePort());
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(History().last(), "Closed serial port");
    EXPECT_EQ(link->StatusText, "Disconnected.");
    EXPECT_EQ(link->State, 0);
    // Closing a closed port: true, no line, state kept.
    link->State = 4;
    int lines = link->History.Count();
    // With no port to close the method returns before it touches the state, so the 4 set above
    // remains.
    EXPECT_TRUE(link->DoClosePort());
    EXPECT_EQ(link->History.Count(), lines);
    EXPECT_EQ(link->State, 4);
}

// When the system refuses to close, the link keeps its handle and still counts as open, so the
// close can be tried again.
TEST_F(LinkPort, CloseFailureKeepsPort) {
    FakePort* p = OpenPort();
    p->failures["CloseHandle"] = OsError{9, "Bad file descriptor"};
    EXPECT_FALSE(link->DoClosePort());
    EXPECT_TRUE(link->PortOpen());
    EXPECT_EQ(History().last(), "Error 9: CloseHandle failed: Bad file descriptor");
}

TEST_F(LinkPort, ReadWriteErrorLines) {
    FakePort* p = OpenPort();
    p->failures["ReadFile"] = OsError{31, "A device attached to the system is not functioning."};
    EXPECT_FALSE(link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_EQ(History().last(),
              "Error 31: ReadFile failed: A device attached to the system is not functioning.");
    p->failures["WriteFile"] = OsError{31, "gone"};
    EXPECT_FALSE(link->WriteStringNoEcho("A"));
    EXPECT_EQ(History().last(), "Error 31: WriteFile failed: gone");
    EXPECT_FALSE(link->WriteCharNoEcho('A'));
    EXPECT_FALSE(link->WriteStringWaitForEcho("A"));
    // Three failed writes, one line: the first, from WriteStringNoEcho, wrote it, and the other
    // two methods fail with the same text and only raise its count to 2.
    EXPECT_EQ(History().last(), "Error 31: WriteFile failed: gone (repeated 2 times)");
}

TEST_F(LinkPort, RepeatedErrorBecomesOneLineWithACount) {
    FakePort* p = OpenPort();
    p->failures["ReadFile"] = platform::OsError{EACCES, "Permission denied"};
    for (int i = 0; i < 4; ++i)
        link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize);
    // Four failed reads: the first makes the line and the next three are counted in it.
    EXPECT_EQ(History().last(), "Error 13: ReadFile failed: Permission denied (repeated 3 times)");
    EXPECT_EQ(History().filter("ReadFile failed").size(), 1);

    // Another error, or another line between, starts a new line.
    p->failures["WriteFile"] = platform::OsError{EACCES, "Permission denied"};
    // Only the last history line can take a count, so this error ends the run of read errors even
    // though its code and text are the same.
    link->WriteStringNoEcho("A");
    EXPECT_EQ(History().last(), "Error 13: WriteFile failed: Permission denied");
    link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize);
    link->History.Add("between");
    link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize);
    // One line with the count of 3, one after the write error and one after "between". The last
    // has no count, as it stands for a single failure.
    EXPECT_EQ(History().filter("ReadFile failed").size(), 3);
    EXPECT_EQ(History().last(), "Error 13: ReadFile failed: Permission denied");
}

// A device that went away (a pulled USB adapter) ends the link at the first
// call that tells: reads of such an adapter go quiet, so the modem lines read
// after each step tell too. Another error leaves the link as it was.
TEST_F(LinkPort, DeviceGoneEndsTheLinkOnce) {
    // EIO, ENXIO and ENODEV mean that the device is gone, whichever call reports them; EACCES is
    // an ordinary error. Each case names the call that fails and the action that leads to it. The
    // link is passed in as an argument because every round has a new one.
    struct Case {
        const char* call;
        int code;
        bool gone;
        std::function<void(TSerialLink&)> act;
    } cases[] = {
        {"GetCommModemStatus", EIO, true, [](TSerialLink& l) { l.Timer1Timer(); }},
        {"GetCommModemStatus", ENXIO, true, [](TSerialLink& l) { l.RefreshModemLines(); }},
        {"GetCommModemStatus", ENODEV, true, [](TSerialLink& l) { l.Timer1Timer(); }},
        {"ReadFile", ENXIO, true,
         [](TSerialLink& l) { l.ReadString(l.RxBuffer, TSerialLink::RxBufferSize); }},
        {"WriteFile", EIO, true, [](TSerialLink& l) { l.WriteStringNoEcho("R"); }},
        {"GetCommModemStatus", EACCES, false, [](TSerialLink& l) { l.Timer1Timer(); }},
        {"ReadFile", EACCES, false,
         [](TSerialLink& l) { l.ReadString(l.RxBuffer, TSerialLink::RxBufferSize); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::strerror(c.code));
        FakePort* p = OpenPort();
        // Makes the link look like one with a running firmware, so that a loss has a state, an
        // enabled application and a port to end.
        link->State = 9;
        link->AppEnabled = true;
        p->failures[c.call] = platform::OsError{c.code, "gone"};
        c.act(*link);
        EXPECT_EQ(link->PortOpen(), !c.gone);
        EXPECT_EQ(link->State, c.gone ? 0 : 9);
        EXPECT_EQ(link->AppEnabled, !c.gone);
        if (c.gone) {
            EXPECT_EQ(History().last(), "Device removed: \\\\.\\COM1");
            EXPECT_EQ(link->StatusText, "Device removed: \\\\.\\COM1");
            // Compares the whole list, so the loss must be told exactly once.
            EXPECT_EQ(events.devicesLost, QStringList{"Device removed: \\\\.\\COM1"});
            EXPECT_EQ(events.applicationLeft, 1);
            // A query after the loss answers with a text rather than a null pointer, so a caller
            // can still compare it.
            EXPECT_STREQ(link->AppQuery("R"), "FAILURE");
        } else {
            EXPECT_TRUE(events.devicesLost.isEmpty());
        }
        // Each round needs a new link, port and event record, so the fixture is ended and set up
        // again by hand. The last SetUp leaves it ready for the TearDown that GoogleTest calls
        // itself.
        TearDown();
        SetUp();
    }
}

// Received text continues the last history line, and CR ends a line. So "OK" joins "abc", and the
// LF after the CR opens the next line in its display form, ahead of the ">". The event gets the
// same chunk undivided, with both control characters shown.
TEST_F(LinkPort, ReceivedChunkMergesIntoHistoryLines) {
    FakePort* p = OpenPort();
    link->History.Add("abc");
    p->Receive("OK\r\n>");
    EXPECT_TRUE(link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_EQ(events.received, QStringList{"OK{0x0D}{0x0A}>"});
    QStringList lines = History();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "abcOK");
    EXPECT_EQ(lines.last(), "{0x0A}>");
}

TEST_F(LinkPort, ReceiveCaptureFollowsItsModeAndTheLoadingState) {
    FakePort* p = OpenPort();
    link->CaptureRx = false;
    p->Receive("x");
    link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize);
    // The last line is still the "Connected" line, which holds neither an x nor a y, so a captured
    // byte could not be missed here or below.
    EXPECT_FALSE(History().last().contains("x"));
    link->CaptureRx = true;
    link->State = 7; // a firmware file is being sent: echoes stay out
    p->Receive("y");
    link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize);
    EXPECT_FALSE(History().last().contains("y"));
    // Only the history leaves the byte out; the received event still brings it.
    EXPECT_EQ(events.received.last(), "y");
}

// Characters from space to ~ stay as they are, and others become {0xNN}. 7F comes right after ~
// and tests the upper limit; C8 is negative where char is signed and must still give two digits.
TEST_F(LinkPort, DisplayFormOfBytes) {
    EXPECT_EQ(StringToDisplay("A~ "), "A~ ");
    EXPECT_EQ(StringToDisplay("\x7F\x1B\xC8\x01"), "{0x7F}{0x1B}{0xC8}{0x01}");
}

TEST_F(LinkPort, ZeroBytesShownOrSkipped) {
    FakePort* p = OpenPort();
    // The length is given because a string made from the bare literal would end at the zero byte.
    p->Receive(std::string("A\0B", 3));
    EXPECT_TRUE(link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize));
    // A zero would cut the text short for whoever reads the buffer as a C string, so ^ stands in
    // for it unless SkipNulls drops it.
    EXPECT_STREQ(link->RxBuffer, "A^B");
    link->SkipNulls = true;
    p->Receive(std::string("A\0B", 3));
    EXPECT_TRUE(link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_STREQ(link->RxBuffer, "AB");
    // Only zero bytes: still true, empty text.
    p->Receive(std::string("\0\0", 2));
    // True means that bytes arrived, not that there is text: with SkipNulls on, two zeros leave an
    // empty buffer, and only the result tells this from silence.
    EXPECT_TRUE(link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_STREQ(link->RxBuffer, "");
    // Nothing arrived.
    EXPECT_FALSE(link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_STREQ(link->RxBuffer, "");
}

TEST_F(LinkPort, ReadKeepsLastByteOfFullBufferUnexamined) {
    FakePort* p = OpenPort();
    // Four bytes hold three received ones and the terminator, so the input below fills the buffer
    // to its limit.
    char small[4];
    p->Receive(std::string("A\0\0", 3)); // fills size - 1 bytes
    EXPECT_TRUE(link->ReadString(small, sizeof small));
    // Positions 0 and 1 are walked; position 2 (size - 2) is not.
    EXPECT_EQ(small[0], 'A');
    EXPECT_EQ(small[1], '^');
    EXPECT_EQ(small[2], '\0');
}

TEST_F(LinkPort, WriteCharOfZeroWritesNothing) {
    FakePort* p = OpenPort();
    // Zero is refused before it reaches the port, and the caller gets false.
    EXPECT_FALSE(link->WriteCharNoEcho('\0'));
    EXPECT_TRUE(p->written.empty());
    EXPECT_TRUE(link->WriteCharNoEcho(' '));
    EXPECT_EQ(p->written, " ");
    EXPECT_EQ(History().last(), " "); // captured raw
}

TEST_F(LinkPort, WriteStringNoEchoCapturesAndRejectsEmpty) {
    FakePort* p = OpenPort();
    EXPECT_FALSE(link->WriteStringNoEcho(""));
    EXPECT_FALSE(link->WriteStringNoEcho(nullptr));
    // The port's call succeeds but takes no byte; the link has to go by the count and report
    // failure.
    p->writeLimit = 0;
    EXPECT_FALSE(link->WriteStringNoEcho("AB"));
    p->writeLimit = 1; // a partial write counts as success
    EXPECT_TRUE(link->WriteStringNoEcho("AB"));
    // The history gets the whole text, although the port took only its first byte.
    EXPECT_EQ(History().last(), "AB");
    link->CaptureTx = false;
    EXPECT_TRUE(link->WriteStringNoEcho("CD"));
    // "CD" was sent but not captured, so the earlier text is still the last line.
    EXPECT_EQ(History().last(), "AB");
}

TEST_F(LinkPort, EchoWaitSucceedsByteByByte) {
    FakePort* p = OpenPort();
    // A byte takes ten bits on the line, with its start and stop bit: 10 / 1200 s is 8333
    // microseconds.
    p->echoDelayMicros = 8333; // one byte at 1200 baud
    uint32_t start = GetTickCount();
    EXPECT_TRUE(link->WriteStringWaitForEcho("R0"));
    uint32_t elapsed = GetTickCount() - start;
    EXPECT_EQ(p->written, "R0");
    // Two echoes, one after the other, take 16.7 ms, hence at least 16 whole milliseconds. The
    // upper limit shows that the wait ends with the echo and does not run its full time.
    EXPECT_GE(elapsed, 16u);
    EXPECT_LT(elapsed, 100u);
}

TEST_F(LinkPort, EchoWaitTimesOutAfterThreeSecondsPerCharacter) {
    FakePort* p = OpenPort();
    // The port answers B with x instead of its echo, while A is echoed as usual.
    p->answers['B'] = "x";
    p->Receive(""); // nothing pending
    uint32_t start = GetTickCount();
    EXPECT_FALSE(link->WriteStringWaitForEcho("ABC"));
    uint32_t elapsed = GetTickCount() - start;
    EXPECT_EQ(p->written, "AB"); // C never sent
    // Only B's wait runs out. A had its echo, and the method gives up before C, so the total is
    // one wait of three seconds and not three.
    EXPECT_GE(elapsed, 3000u);
    EXPECT_LT(elapsed, 3100u);
    // The wrong byte does not count as the echo, but it is not lost: it still reaches the event
    // and the history.
    EXPECT_EQ(events.received.last(), "x");
    EXPECT_TRUE(History().last().endsWith("x"));
}

TEST_F(LinkPort, SetBaudSkipsDriverForCurrentRateAndRejectsTiny) {
    FakePort* p = OpenPort();
    int calls = p->setStateCalls;
    // Opening has already reported a rate; without this the checks for "no event" and "one event"
    // would see it.
    events.bauds.clear();
    EXPECT_TRUE(link->DoHwSetBaud(1200));
    // The port was opened at 1200, so asking for 1200 again succeeds without a call to the driver.
    EXPECT_EQ(p->setStateCalls, calls);
    EXPECT_FALSE(link->DoHwSetBaud(1));
    EXPECT_TRUE(events.bauds.isEmpty());
    EXPECT_TRUE(link->DoHwSetBaud(4800));
    EXPECT_EQ(p->dcb.BaudRate, 4800u);
    EXPECT_EQ(events.bauds, QList<uint32_t>{4800});
    // The rate is read back as the driver has it.
    p->dcb.BaudRate = 2400;
    EXPECT_EQ(link->DoGetBaud(), 2400u);
    EXPECT_EQ(events.bauds.last(), 2400u);
}

TEST_F(LinkPort, RtsCtsLoopback) {
    FakePort* p = OpenPort();
    // On this port CTS follows RTS as with a loopback plug, until ctsFollowsRts is cleared.
    EXPECT_TRUE(link->RtsCtsLoopbackPresent());
    EXPECT_TRUE(p->rts); // stays raised
    p->ctsFollowsRts = false;
    EXPECT_FALSE(link->RtsCtsLoopbackPresent());
    p->failures["GetCommModemStatus"] = OsError{13, "denied"};
    EXPECT_FALSE(link->RtsCtsLoopbackPresent());
    EXPECT_EQ(History().last(), "Error 13: GetCommModemStatus failed: denied");
    // The status call would still fail, yet the last line is this call's: the test raises RTS
    // first and stops when that fails.
    p->failures["EscapeCommFunction"] = OsError{13, "denied"};
    EXPECT_FALSE(link->RtsCtsLoopbackPresent());
    EXPECT_EQ(History().last(), "Error 13: EscapeCommFunction failed: denied");
}

TEST_F(LinkPort, ModemLinesAreSetAndRead) {
    FakePort* p = OpenPort();
    link->SetRts(false);
    EXPECT_FALSE(p->rts);
    link->SetDtr(true);
    EXPECT_TRUE(p->dtr);
    link->RefreshModemLines();
    // CTS follows the lowered RTS, while DSR comes from the port's own flag, independent of the
    // DTR just raised.
    EXPECT_FALSE(link->Cts);
    EXPECT_TRUE(link->Dsr);
    // Changing the port's lines does not alter Cts and Dsr by itself; they keep their last values
    // until the step below reads them again.
    p->dsr = false;
    link->SetRts(true);
    link->SetDtr(false);
    EXPECT_FALSE(p->dtr);
    link->Timer1Timer(); // every step reads them
    EXPECT_TRUE(link->Cts);
    EXPECT_FALSE(link->Dsr);
}

// No port is opened here. Each call gives its failure value, 0 or false, and as a closed port is
// an ordinary condition, none may leave a history line, a problem or a rate event.
TEST_F(LinkPort, ClosedPortOperationsFailSilently) {
    EXPECT_EQ(link->DoGetBaud(), 0u);
    EXPECT_FALSE(link->SetCommState());
    EXPECT_FALSE(link->DoHwSetBaud(9600));
    EXPECT_FALSE(link->ReadString(link->RxBuffer, TSerialLink::RxBufferSize));
    EXPECT_FALSE(link->WriteCharNoEcho('a'));
    EXPECT_FALSE(link->WriteStringNoEcho("a"));
    EXPECT_FALSE(link->WriteStringWaitForEcho("a"));
    EXPECT_FALSE(link->RtsCtsLoopbackPresent());
    // These two calls are not checked for a result; the empty history and event lists below are
    // what tests them.
    link->SetRts(true);
    link->RefreshModemLines();
    EXPECT_TRUE(History().isEmpty());
    EXPECT_TRUE(events.problems.isEmpty());
    EXPECT_TRUE(events.bauds.isEmpty());
}
