// The serial port layer: the only code that touches the COM port. Every wait
// blocks on the port until a byte comes or its time is up; every failed call
// is logged with the OS error number and text.
#include "SerialLink.h"

#include "TerminalClaim.h"
#include "TextHelpers.h"
#include "TickCounter.h"

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {
// MergeReceived looks for this mark in text already converted for display, so it must stay exactly
// what CharToDisplay makes of byte 0x0D.
const QString CarriageReturnMark = "{0x0D}";

// Errors of a device that has gone away: nothing on this port will work again.
bool IsDeviceGone(int code) {
    return code == EIO || code == ENXIO || code == ENODEV;
}
} // namespace

QString CharToDisplay(char c) {
    // Signed on purpose: bytes from 0x80 up turn negative and fail the range test, so they are
    // shown as hex. 0xE8 becomes -24 and comes out as {0xE8}.
    auto value = static_cast<signed char>(c);
    if (value >= 32 && value <= 126)
        return QString(QChar(value));
    // Formatted here, not through the shared prefix of ByteToString: links on
    // other threads read bytes at the same time.
    const auto byte = static_cast<uint8_t>(c);
    return QString("{0x") + QChar(NibbleToHexChar(byte >> 4)) +
           QChar(NibbleToHexChar(byte & 0x0F)) + "}";
}

QString StringToDisplay(const char* text) {
    QString display;
    for (const char* p = text; *p; ++p)
        display += CharToDisplay(*p);
    return display;
}

// Text before the first carriage return mark continues the last history line, and each mark begins
// a new one. "AB{0x0D}CD{0x0D}" appends "AB", adds "CD", then adds an empty line, which the next
// text received will continue.
void MergeReceived(THistoryLines& history, const QString& display) {
    if (history.Count() == 0)
        history.Add(QString());
    int mark = display.indexOf(CarriageReturnMark);
    if (mark < 0) {
        history.AppendToLast(display);
        return;
    }
    history.AppendToLast(display.left(mark));
    QString remainder = display.mid(mark + CarriageReturnMark.size(), 99);
    while ((mark = remainder.indexOf(CarriageReturnMark)) >= 0) {
        history.Add(remainder.left(mark));
        remainder = remainder.mid(mark + CarriageReturnMark.size(), 100);
    }
    history.Add(remainder);
}

// The format must take the error number as %d first and the text as %s second. Returning false
// lets a caller report and fail in one statement; in DoGetBaud that false becomes a rate of 0. The
// port may be gone afterwards, so code that carries on must ask PortOpen again.
bool TSerialLink::ReportPortError(const char* format) {
    const platform::OsError error = PortHandle->LastError(); // a copy: the port may go below
    PortError = static_cast<uint32_t>(error.code);
    AddErrorLine(QString::asprintf(format, error.code, error.text.c_str()));
    if (IsDeviceGone(error.code))
        DeviceRemoved();
    return false;
}

// Takes the error as an argument because a failed open leaves no PortHandle to ask for it.
bool TSerialLink::ReportOpenError(const platform::OsError& error, const QString& portName) {
    PortError = static_cast<uint32_t>(error.code);
    AddErrorLine(QString("Error %1: Cannot open %2: %3")
                     .arg(error.code)
                     .arg(portName, QString::fromStdString(error.text)));
    return false;
}

void TSerialLink::AddErrorLine(const QString& line) {
    // A failing port fails at every poll: one line that counts beats thousands.
    auto shown = [this] {
        // Used twice: before the count goes up it tells what the last history line must look like,
        // afterwards it gives the new text. The same error three times running leaves one line
        // ending in "(repeated 2 times)".
        return FErrorRepeats == 0
                   ? FLastErrorLine
                   : QString("%1 (repeated %2 times)").arg(FLastErrorLine).arg(FErrorRepeats);
    };
    const int count = History.Count();
    // The history is compared as well as the remembered error, so that a repeat after some other
    // line starts a new line and does not overwrite that other one.
    if (line == FLastErrorLine && count > 0 && History.Line(count - 1) == shown()) {
        ++FErrorRepeats;
        History.ReplaceLast(shown());
        return;
    }
    FLastErrorLine = line;
    FErrorRepeats = 0;
    AddHistory(line);
}

// Drops the port in the middle of whatever call met the error. Loops such as ReadUntil and
// WriteStringWaitForEcho therefore test PortOpen on each round before they touch PortHandle again.
void TSerialLink::DeviceRemoved() {
    Debugger.ClosedSerialPort();
    PortHandle.reset(); // closing a device that is gone can only fail
    // The name noted at opening, since PortName may have been set to another port by now.
    const QString line = "Device removed: " + FOpenedPortName;
    AddHistory(line);
    SetStatus(line);
    State = 0;
    FLinkLost = true;
    LeaveApplicationMode(); // the firmware is out of reach until the next connection
    emit DeviceLost(line);
}

void TSerialLink::CaptureTransmitted(const QString& text) {
    if (CaptureTx)
        AddHistory(text);
}

// State 7 is a running firmware load. Its echoes repeat the whole file and would fill the history,
// so capture rests until the load ends.
bool TSerialLink::ReceiveCaptureOn() const {
    return CaptureRx && State != 7;
}

// Opens and configures the port; a port already open counts as success and keeps its settings.
// After a failed open, FPortInUse tells a port held by someone else from other errors.
bool TSerialLink::DoOpenPort() {
    if (PortOpen())
        return true;
    const QString name = PortName;
    if (name.isEmpty()) {
        AddHistory("Error: DoOpenPort was called without a port name");
        return false;
    }
    platform::OsError error;
    PortHandle = Ports().Open(name.toStdString(), error);
    FPortInUse = !PortHandle && platform::MeansPortInUse(error.code);
    if (!PortHandle)
        return ReportOpenError(error, name);
    FOpenedPortName = name;
    const QString identity = QString::fromStdString(Ports().PortIdentity(name.toStdString()));
    AddHistory("Connected to serial port " + name +
               (identity.isEmpty() ? "" : " (" + identity + ")"));

    platform::CommTimeouts timeouts;
    timeouts.ReadIntervalTimeout = platform::MAXDWORD; // reads return at once
    if (!PortHandle->SetTimeouts(timeouts))
        return ReportPortError("Error %d: SetCommTimeouts failed: %s");
    if (!PortHandle->SetupQueues(500, 500))
        return ReportPortError("Error %d: SetupComm failed: %s");
    // Fills PortSettings from the device before the fields below are set, so that those not named
    // there keep the values the device reported.
    DoGetBaud();
    if (!PortOpen())
        return false; // the device went away meanwhile
    if (!PortHandle->Purge(platform::PURGE_TXABORT) || !PortHandle->Purge(platform::PURGE_RXABORT))
        return ReportPortError("Error %d: PurgeComm failed: %s");

    PortSettings.BaudRate = 1200;
    PortSettings.ByteSize = 8;
    PortSettings.Parity = platform::Dcb::NOPARITY;
    PortSettings.StopBits = platform::Dcb::ONESTOPBIT;
    PortSettings.fBinary = true;
    PortSettings.fParity = false;
    PortSettings.fOutxCtsFlow = false;
    PortSettings.fOutxDsrFlow = false;
    PortSettings.fDtrControl = platform::Dcb::DTR_CONTROL_DISABLE;
    PortSettings.fDsrSensitivity = false;
    PortSettings.fOutX = false;
    PortSettings.fInX = false;
    PortSettings.fNull = false;
    PortSettings.fRtsControl = platform::Dcb::RTS_CONTROL_DISABLE;
    if (!SetCommState())
        return false;
    Debugger.OpenedSerialPort(PortHandle->NativeHandle());
    return true;
}

// Closing a port that is not open succeeds. If the close itself fails, State and PortHandle stay
// as they are, unless the error means the device is gone and DeviceRemoved clears both.
bool TSerialLink::DoClosePort() {
    Debugger.ClosedSerialPort();
    if (!PortOpen())
        return true;
    if (!PortHandle->Close())
        return ReportPortError("Error %d: CloseHandle failed: %s");
    AddHistory("Closed serial port");
    SetStatus("Disconnected.");
    PortHandle.reset();
    State = 0;
    return true;
}

// Refreshes all of PortSettings, not just the rate, and returns 0 when there is no open port or
// the read fails.
uint32_t TSerialLink::DoGetBaud() {
    if (!PortOpen())
        return 0;
    if (!PortHandle->GetState(PortSettings))
        return ReportPortError("Error %d: GetCommState failed in DoGetBaud: %s");
    emit BaudRead(PortSettings.BaudRate);
    return PortSettings.BaudRate;
}

bool TSerialLink::SetCommState() {
    if (!PortOpen())
        return false;
    if (!PortHandle->SetState(PortSettings))
        return ReportPortError("Error %d: SetCommState failed: %s");
    return true;
}

bool TSerialLink::DoHwSetBaud(int32_t baud) {
    if (!PortOpen())
        return false;
    if (static_cast<uint32_t>(baud) == PortSettings.BaudRate)
        return true;
    if (baud < 2)
        return false;
    PortSettings.BaudRate = static_cast<uint32_t>(baud);
    if (!SetCommState())
        return false;
    // Reads the settings back, so that PortSettings and the BaudRead signal carry the rate the
    // port reports, not the one asked for.
    DoGetBaud();
    return true;
}

// Takes what has arrived, up to size - 1 bytes, and ends it with a zero. False means nothing came
// or the read failed. True can still come with an empty text, when the bytes were zeros and
// SkipNulls dropped them.
bool TSerialLink::ReadString(char* buffer, uint32_t size) {
    if (!PortOpen())
        return false;
    uint32_t count = 0;
    if (!PortHandle->Read(reinterpret_cast<uint8_t*>(buffer), size - 1, count)) {
        buffer[0] = '\0';
        return ReportPortError("Error %d: ReadFile failed: %s");
    }
    if (count == 0) {
        buffer[0] = '\0';
        return false;
    }
    buffer[count] = '\0';

    // Zero bytes would end the text early: drop them or make them visible.
    uint32_t i = 0, j = 0;
    const bool skipNulls = SkipNulls;
    // i reads and j writes, so the text closes up in place. In a large buffer the bytes 'A', 0,
    // 'B' become "AB" with skipNulls and "A^B" without. With the two-byte buffer of
    // WriteStringWaitForEcho the loop does not run.
    while (i < count && i + 2 < size) {
        if (buffer[i] == '\0') {
            if (skipNulls) {
                ++i;
                continue;
            }
            buffer[i] = '^';
        } else if (skipNulls && j != i) {
            buffer[j] = buffer[i];
        }
        ++i;
        ++j;
    }
    if (j != i)
        buffer[j] = '\0';

    // While the received text is not shown, just the latest read is kept, each replacing the one
    // before, and the conversion for display is skipped unless capture needs it.
    if (!FReceivedShown) {
        FHeldReceived = buffer;
        if (!ReceiveCaptureOn())
            return true;
    }
    const QString display = StringToDisplay(buffer);
    if (FReceivedShown)
        emit Received(display);
    if (ReceiveCaptureOn())
        MergeReceived(History, display);
    return true;
}

void TSerialLink::SetReceivedShown(bool on) {
    // Without this return, a second call with false would throw away the held text.
    if (on == FReceivedShown)
        return;
    FReceivedShown = on;
    if (on && !FHeldReceived.isEmpty())
        emit Received(StringToDisplay(FHeldReceived.constData()));
    FHeldReceived.clear();
}

// Waits for what is left of limit, counted from start: with a limit of 3000 and 800 ms spent, 2200
// ms. When StopRequested is set the wait is cut to StopCheckMs, so it may end early and callers
// must loop. The unsigned subtraction stays right when the tick counter wraps.
void TSerialLink::WaitForInput(uint32_t start, uint32_t limit) {
    if (!PortOpen() || Stopping())
        return;
    const uint32_t spent = GetTickCount() - start;
    if (spent < limit)
        PortHandle->WaitForInput(StopRequested ? std::min(limit - spent, StopCheckMs)
                                               : limit - spent);
}

// Collects text until whole accepts it, the line has been quiet for quietMs, totalMs has passed,
// or a stop or a lost port ends it. The text so far is returned in each case, so the caller must
// judge whether it is complete. The test whole also runs before the first read, with an empty
// text.
QByteArray TSerialLink::ReadUntil(uint32_t quietMs, uint32_t totalMs,
                                  const std::function<bool(const QByteArray&)>& whole) {
    QByteArray text;
    const uint32_t start = GetTickCount();
    uint32_t quietSince = start;
    while (PortOpen() && !(whole && whole(text)) && !Stopping()) {
        if (ReadString(RxBuffer, RxBufferSize)) {
            text += RxBuffer;
            quietSince = GetTickCount();
            // Back to reading before the time is judged, so bytes already waiting are taken even
            // when a limit has passed.
            continue;
        }
        const uint32_t now = GetTickCount();
        const uint32_t quiet = now - quietSince;
        const uint32_t spent = now - start;
        if (quiet >= quietMs || spent >= totalMs)
            break;
        // Sleeps until the nearer of the two limits: with quietMs 50 and 20 ms of quiet so far, at
        // most 30 ms.
        WaitForInput(now, std::min(quietMs - quiet, totalMs - spent));
    }
    return text;
}

// Needs an open port, which the callers check. True means that at least one byte was taken, not
// that all of length was.
bool TSerialLink::WriteBytes(const char* data, uint32_t length) {
    uint32_t written = 0;
    if (!PortHandle->Write(reinterpret_cast<const uint8_t*>(data), length, written))
        return ReportPortError("Error %d: WriteFile failed: %s");
    return written > 0;
}

bool TSerialLink::WriteCharNoEcho(char c) {
    if (!PortOpen())
        return false;
    FSendBuffer[0] = c;
    FSendBuffer[1] = '\0';
    if (!WriteBytes(FSendBuffer, static_cast<uint32_t>(strlen(FSendBuffer))))
        return false;
    // The cast keeps bytes from 0x80 up as the characters of the same number instead of
    // sign-extending them.
    CaptureTransmitted(QString(QChar(static_cast<uint8_t>(c))));
    return true;
}

bool TSerialLink::WriteStringNoEcho(const char* text) {
    if (!PortOpen())
        return false;
    if (!text || !*text || !WriteBytes(text, static_cast<uint32_t>(strlen(text))))
        return false;
    CaptureTransmitted(QString::fromLatin1(text));
    return true;
}

// Sends one character, waits for it to come back, then sends the next. The first echo that fails
// to come ends the call with false, and the rest of the text is not sent.
bool TSerialLink::WriteStringWaitForEcho(const char* text) {
    if (!PortOpen())
        return false;
    if (!text || !*text)
        return false;
    // 3 s a character, or longer when the reply limit and the measured
    // latency say the line is slower.
    const uint32_t limit = std::max<uint32_t>(3000, EchoLimit());
    for (const char* p = text; *p; ++p) {
        // Once a stop is asked nothing more goes out: a caller that repeats
        // would otherwise flood the module.
        if (Stopping() || !WriteBytes(p, 1))
            return false;
        // Room for one byte and its terminator, so a read takes a single byte and leaves later
        // ones in the port for the next character.
        char echo[2] = {0, 0};
        const uint32_t start = GetTickCount();
        bool echoed = false;
        for (;;) {
            // Read before the time is judged: a machine paused past the limit
            // finds the echo waiting.
            if (ReadString(echo, sizeof echo)) {
                if (echo[0] == *p) {
                    echoed = true;
                    NoteEchoDelay(GetTickCount() - start);
                    break;
                }
                // A byte other than the one sent is dropped and the wait goes on; leftovers of
                // earlier output do not count as a failed echo.
                continue;
            }
            if (!PortOpen() || Stopping() || GetTickCount() - start >= limit)
                break;
            WaitForInput(start, limit);
        }
        if (!echoed)
            return false;
    }
    return true;
}

// A ring: once EchoDelayCount delays are kept, the newest replaces the oldest.
void TSerialLink::NoteEchoDelay(uint32_t ms) {
    FEchoDelays[FEchoDelayNext] = ms;
    FEchoDelayNext = (FEchoDelayNext + 1) % EchoDelayCount;
    FEchoDelaysKept = std::min(FEchoDelaysKept + 1, EchoDelayCount);
}

// The median of the kept delays, so one long pause hardly moves it: 5, 6, 7 and 900 give 7, where
// the mean would be about 230. It is 0 until a first echo has been timed.
uint32_t TSerialLink::MeasuredLatency() const {
    if (FEchoDelaysKept == 0)
        return 0;
    uint32_t delays[EchoDelayCount];
    // nth_element reorders what it works on, so it gets a copy and the ring keeps its order.
    std::copy_n(FEchoDelays, FEchoDelaysKept, delays);
    uint32_t* middle = delays + FEchoDelaysKept / 2;
    std::nth_element(delays, middle, delays + FEchoDelaysKept);
    return *middle;
}

// Returns true after the full time and false as soon as a stop is seen. The factor is widened to
// 64 bits before multiplying, as 32 bits would overflow above 4294967 ms.
bool TSerialLink::Pause(uint32_t ms) {
    platform::TickSource& clock = platform::Clock();
    const uint64_t end = clock.NowMicros() + uint64_t{ms} * 1000;
    while (!Stopping()) {
        const uint64_t now = clock.NowMicros();
        if (now >= end)
            return true;
        // In pieces while a stop may come: a sleep does not end at a signal.
        clock.PassUntilMicros(StopRequested ? std::min(end, now + StopCheckMs * 1000) : end);
    }
    return false;
}

// CTS must be off with RTS off and on with RTS on; one reading would not do, since a device may
// hold CTS on by itself.
bool TSerialLink::RtsCtsLoopbackPresent() {
    if (!PortOpen())
        return false;
    // A device without modem lines (a pseudo-terminal, a network bridge) cannot
    // show the loopback: no error, the caller decides (see PortHasNoModemLines).
    auto lineFailed = [this](const char* format) {
        return PortHandle->NoModemLines() ? false : ReportPortError(format);
    };
    uint32_t status = 0;
    if (!PortHandle->Escape(platform::EscapeFunction::CLRRTS))
        return lineFailed("Error %d: EscapeCommFunction failed: %s");
    if (!PortHandle->GetModemStatus(status))
        return lineFailed("Error %d: GetCommModemStatus failed: %s");
    if (status & platform::MS_CTS_ON)
        return false;
    if (!PortHandle->Escape(platform::EscapeFunction::SETRTS))
        return lineFailed("Error %d: EscapeCommFunction failed: %s");
    if (!PortHandle->GetModemStatus(status))
        return lineFailed("Error %d: GetCommModemStatus failed: %s");
    return (status & platform::MS_CTS_ON) != 0;
}

bool TSerialLink::PortHasNoModemLines() const {
    return PortOpen() && PortHandle->NoModemLines();
}

// --- modem lines

void TSerialLink::SetRts(bool on) {
    if (PortOpen())
        PortHandle->Escape(on ? platform::EscapeFunction::SETRTS
                              : platform::EscapeFunction::CLRRTS);
}

void TSerialLink::SetDtr(bool on) {
    if (PortOpen())
        PortHandle->Escape(on ? platform::EscapeFunction::SETDTR
                              : platform::EscapeFunction::CLRDTR);
}

// With no open port or a failed read, Cts and Dsr keep their last values. Errors other than a lost
// device are passed over without a history line.
void TSerialLink::RefreshModemLines() {
    uint32_t status = 0;
    if (!PortOpen())
        return;
    if (PortHandle->GetModemStatus(status)) {
        Cts = status & platform::MS_CTS_ON;
        Dsr = status & platform::MS_DSR_ON;
    } else if (IsDeviceGone(PortHandle->LastError().code)) {
        // A pulled USB adapter reads as quiet; its modem lines tell.
        DeviceRemoved();
    }
}

QStringList TSerialLink::KnownPortNames() const {
    QStringList names = {"\\\\.\\COM1", "\\\\.\\COM2", "\\\\.\\COM3", "\\\\.\\COM4"};
    for (const std::string& name : Ports().ExtraPortNames())
        names << QString::fromStdString(name);
    return names;
}

QString TSerialLink::PortIdentity(const QString& name) const {
    return QString::fromStdString(Ports().PortIdentity(name.toStdString()));
}

// A provider set on this link takes precedence over the platform's shared one. Opening, naming and
// identifying ports all go through here, so they use the same provider.
platform::PortProvider& TSerialLink::Ports() const {
    return FPorts ? *FPorts : platform::Ports();
}
