// The firmware loader (S-record lines with character echo, one per tick) and
// the firmware baud change of each module kind.
#include "SerialLink.h"

#include "FileNames.h"
#include "TextLines.h"
#include "TickCounter.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <climits>
#include <optional>

namespace {
struct RateCode {
    uint32_t baud;
    char alder; // 0: not legal
    uint8_t birch;
    char cedar;
};

const RateCode RateCodes[] = {
    {1200, '1', 0xE8, '1'}, {2400, '2', 0xF4, 0}, {4800, '4', 0xFA, '4'},
    {9600, '9', 0xFD, '9'}, {19200, 0, 0, '2'},
};

const RateCode* findRate(uint32_t baud) {
    for (const RateCode& code : RateCodes)
        if (code.baud == baud)
            return &code;
    return nullptr;
}

// A fast load sends a line at most this often before it gives up.
constexpr int FastLoadTries = 3;
// Before a line goes again, what is left of the last echo must be gone.
constexpr uint32_t DrainQuietTime = 50;
// The standard load judges its pace once this many lines have gone out.
constexpr int PaceLines = 2;

// The fixed program that sets a Cedar to 115200 baud.
const char* const Cedar115200Program[] = {
    "S2160100007577177AFA0437350004377AFC087A000204C8\r",
    "S9030000FC\r",
};

// The firmware file as named, found ignoring case, when it exists and may be read.
std::optional<QString> readableFile(const QString& name) {
    auto path = platform::FindFileIgnoringCase(platform::NativePath(name.toStdString()));
    if (!path)
        return std::nullopt;
    QFileInfo info(QString::fromStdString(path->string()));
    if (!info.isFile() || !info.isReadable())
        return std::nullopt;
    return info.filePath();
}
} // namespace

bool TSerialLink::ReportUnreadableFile(const QString& name) {
    LoaderError = true;
    State = 0;
    AddHistory("Loader cannot read file.");
    emit SettingsChanged();
    emit Problem(QString("Error: Cannot find required file %1").arg(name));
    return false;
}

void TSerialLink::SelectFilename(const QString& name) {
    LoaderRunning = false;
    LoaderBusy = true;
    LoaderError = false;
    FirmwareFile = name.toUpper();
    emit SettingsChanged();
    if (name.isEmpty()) {
        LoaderError = true;
        State = 0;
        AddHistory("No Loader file specified.");
        emit SettingsChanged();
        return;
    }
    if (!readableFile(name))
        ReportUnreadableFile(name);
}

void TSerialLink::DoDownload() {
    if (State != 6) {
        AddHistory("DoDownload called before module ready.");
        LoaderError = true;
        emit SettingsChanged();
        return;
    }
    const QString name = FirmwareFile;
    auto path = readableFile(name);
    // Sent exactly as the lines read: bytes, not text in some encoding.
    auto lines = path ? platform::ReadLines(path->toStdString()) : std::nullopt;
    if (!lines) {
        ReportUnreadableFile(name);
        return;
    }
    LoaderError = false; // a new load: its own outcome decides
    emit SettingsChanged();
    FLinesNotEchoed = 0;
    LoaderLines.clear();
    for (const std::string& line : *lines)
        LoaderLines.append(QByteArray(line.data(), qsizetype(line.size())));
    LoaderTotal = int(LoaderLines.size());
    LoaderSent = 0;
    FLoadCharacters = 0;
    for (const QByteArray& line : LoaderLines)
        FLoadCharacters += line.size() + 1; // and its carriage return
    emit LoaderLinesChanged();
    SendMonitorCommand("\x1BL");
    LoaderStartTick = GetTickCount();
    State = 7;
}

uint32_t TSerialLink::LoaderTimeLeft() const {
    if (LoaderSent == 0)
        return 0;
    const double perLine = double(GetTickCount() - LoaderStartTick) / LoaderSent;
    return uint32_t(perLine * double(LoaderLines.size()));
}

bool TSerialLink::StandardLoadTooSlow() {
    if (LoaderSent < PaceLines)
        return false;
    // Every character waits for its echo, and every line for a tick. The
    // typical echo gives the pace, whatever a pause or a lost echo cost: those
    // are the damaged line's trouble, which the start reports.
    const uint32_t echo = MeasuredLatency();
    const double total =
        double(FLoadCharacters) * echo + double(LoaderTotal) * double(Timer1->interval());
    if (total <= StandardLoadLimit)
        return false;
    LoadStopped(QString("Loader: each character's echo takes %1 ms on this line, so the load "
                        "would take about %2 minutes; load stopped - try %3, which does not "
                        "wait for each character's echo")
                    .arg(echo)
                    .arg(qRound(total / 60000))
                    .arg(FastLoadMenuItem));
    return true;
}

void TSerialLink::SendNextLine() {
    if (LoaderLines.isEmpty()) {
        if (FLinesNotEchoed > 0)
            AddHistory(QString("Loader: %1 of %2 lines were not echoed")
                           .arg(FLinesNotEchoed)
                           .arg(LoaderTotal));
        State = 8;
        return;
    }
    if (Stopping() || StandardLoadTooSlow())
        return;
    ++LoaderSent;
    const QByteArray line = LoaderLines.first() + '\r';
    // A line that fails is left and the next one goes on; the monitor judges the load.
    if (!WriteStringWaitForEcho(line.constData()))
        ++FLinesNotEchoed;
    LoaderLines.removeFirst();
    emit LoaderLinesChanged();
}

void TSerialLink::FastLoadLines() {
    FFastLoading = true;
    while (State == 7 && PortOpen() && !Stopping() && !LoaderLines.isEmpty()) {
        const int number = LoaderSent + 1;
        const QByteArray line = LoaderLines.first() + '\r';
        bool echoed = WriteLineCheckEcho(line);
        for (int attempt = 1; !echoed && attempt < FastLoadTries && PortOpen() && !Stopping();
             ++attempt) {
            DrainInput();
            // The leading CR closes whatever a damaged line end left open at the
            // monitor; the monitor ignores the empty line and the damaged one.
            echoed = WriteLineCheckEcho('\r' + line);
        }
        if (!echoed) {
            if (PortOpen() && !Stopping())
                FastLoadFailed(number);
            break;
        }
        LoaderSent = number;
        LoaderLines.removeFirst();
        emit LoaderLinesChanged();
        SetStatus(QString("Loading software... %1").arg(LoaderLines.size()));
        QCoreApplication::processEvents(); // Stop and Cancel work during the load
    }
    FFastLoading = false;
    if (State == 7 && PortOpen() && LoaderLines.isEmpty())
        State = 8;
}

bool TSerialLink::WriteLineCheckEcho(const QByteArray& line) {
    if (!PortOpen() || Stopping())
        return false;
    // The echo may pause as long as a reply may: an adapter's latency timer or
    // a paused machine holds it back, it is not lost.
    const uint32_t limit = EchoLimit();
    const uint32_t start = GetTickCount();
    // Whole, so that sending and echo overlap on the full-duplex line.
    for (qsizetype sent = 0; sent < line.size();) {
        uint32_t written = 0;
        if (!PortHandle->Write(reinterpret_cast<const uint8_t*>(line.constData() + sent),
                               uint32_t(line.size() - sent), written))
            return ReportPortError("Error %d: WriteFile failed: %s");
        if (written == 0 && GetTickCount() - start > limit)
            return false;
        sent += written;
    }
    bool first = true;
    const QByteArray echo = ReadUntil(limit, UINT32_MAX, [&](const QByteArray& text) {
        if (first && !text.isEmpty()) {
            first = false;
            NoteEchoDelay(GetTickCount() - start);
        }
        return text.size() >= line.size();
    });
    return echo == line;
}

void TSerialLink::DrainInput() {
    ReadUntil(DrainQuietTime + MeasuredLatency(), UINT32_MAX);
}

void TSerialLink::FastLoadFailed(int lineNumber) {
    LoadStopped(
        QString("Loader: line %1 of %2 was not echoed correctly after %3 tries; load stopped.")
            .arg(lineNumber)
            .arg(LoaderTotal)
            .arg(FastLoadTries));
}

void TSerialLink::LoadStopped(const QString& report) {
    AddHistory(report);
    SetStatus(report);
    LoaderBusy = false;
    LoaderError = true;
    emit SettingsChanged();
    State = 0;
}

bool TSerialLink::ChangeFirmwareBaud(uint32_t baud) {
    if (!PortOpen())
        return false;
    SetStatus("Changing firmware baud rate...");
    const RateCode* code = findRate(baud);
    auto notLegal = [&](const char* module) {
        AddHistory(QString("Baud rate %1 not legal for %2 module").arg(baud).arg(module));
        SetStatus("Could not set hardware baud rate.");
        return false;
    };
    switch (ModuleKind) {
    case KindBirch: {
        if (!code || !code->birch)
            return notLegal("Birch");
        const char command[] = {'\x1B', 'Q', static_cast<char>(code->birch), '\0'};
        SendMonitorCommand(command);
        break;
    }
    case KindAlder: {
        if (!code || !code->alder)
            return notLegal("Alder");
        const char command[] = {'\x1B', 'B', code->alder, '\0'};
        SendMonitorCommand(command);
        break;
    }
    case KindCedar:
    case KindCedarWide:
        if (baud == 115200) {
            if (!Allow115200)
                return false;
            SendMonitorCommand("\x1BL");
            for (const char* record : Cedar115200Program)
                WriteStringWaitForEcho(record);
            SendMonitorCommand("\x1BJ");
        } else {
            if (!code || !code->cedar)
                return notLegal("Cedar");
            const char command[] = {'\x1B', 'B', code->cedar, '\0'};
            SendMonitorCommand(command);
        }
        break;
    default:
        break;
    }
    if (!PortOpen())
        return false; // the device went away while the command went out; the status says so

    // The module changes its rate about a second after the command.
    if (!Pause(2000))
        return false;
    if (!DoHwSetBaud(static_cast<int32_t>(baud))) {
        AddHistory("Could not set hardware baud rate.");
        SetStatus("Could not set hardware baud rate.");
        return false;
    }
    const uint32_t start = GetTickCount();
    WriteStringWaitForEcho("   ");
    while (GetTickCount() - start < 10000 && PortOpen() && !Stopping()) {
        if (WriteStringWaitForEcho(">")) {
            SetStatus("Firmware baud rate set.");
            return true;
        }
    }
    SetStatus("Could not set hardware baud rate.");
    return false;
}

void TSerialLink::SetChosenFirmwareBaud() {
    emit FirmwareBaudChanging(true);
    ChangeFirmwareBaud(FirmwareBauds.value(FirmwareBaudIndex).toUInt());
    DoGetBaud();
    emit FirmwareBaudChanging(false);
}

void TSerialLink::FirmwareReset() {
    SendMonitorCommand("\x1BR");
    DoClosePort();
    Timer1Timer();
}
