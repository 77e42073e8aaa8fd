// The firmware loader (S-record lines with character echo, one per tick) and
// the firmware baud change of each module kind.
#include "SerialForm.h"

#include "Application.h"
#include "FileNames.h"
#include "MessageBox.h"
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
// The echo of a line streams back without gaps: this long without a byte, it is over.
constexpr uint32_t EchoQuietTime = 200;
// Before a line goes again, what is left of the last echo must be gone.
constexpr uint32_t DrainQuietTime = 50;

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

bool TSerialForm::ReportUnreadableFile(const QString& name) {
    cbDLerror->setChecked(true);
    State = 0;
    AddHistory("Loader cannot read file.");
    MessageBoxTimerStopped(QString("Error: Cannot find required file %1").arg(name),
                           platform::MB_OK | platform::MB_ICONSTOP);
    return false;
}

void TSerialForm::SelectFilename(const QString& name) {
    if (!SerialFormCreated(
            "Software Developer Error: TSerialForm::SelectFilename was called before "
            "SerialForm was created. Loader filename will be wrong."))
        return;
    cbDLrunning->setChecked(false);
    cbDLbusy->setChecked(true);
    cbDLerror->setChecked(false);
    EditDLfilename->setText(name.toUpper());
    EditDLfilename->repaint();
    if (name.isEmpty()) {
        cbDLerror->setChecked(true);
        State = 0;
        AddHistory("No Loader file specified.");
        return;
    }
    if (!readableFile(name))
        ReportUnreadableFile(name);
}

void TSerialForm::DoDownload() {
    if (!SerialFormCreated(
            "Software Developer Error: TSerialForm::DoDownload was called before SerialForm "
            "was created."))
        return;
    if (State != 6) {
        AddHistory("DoDownload called before module ready.");
        cbDLerror->setChecked(true);
        return;
    }
    QString name = EditDLfilename->text();
    auto path = readableFile(name);
    // Sent exactly as the lines read: bytes, not text in some encoding.
    auto lines = path ? platform::ReadLines(path->toStdString()) : std::nullopt;
    if (!lines) {
        ReportUnreadableFile(name);
        return;
    }
    cbDLerror->setChecked(false); // a new load: its own outcome decides
    FLinesNotEchoed = 0;
    DownloadMemo->clear();
    for (const std::string& line : *lines)
        DownloadMemo->addItem(QString::fromLatin1(line.data(), qsizetype(line.size())));
    LoaderProgressBar->setRange(0, DownloadMemo->count());
    LoaderProgressBar->setValue(0);
    SendMonitorCommand("\x1BL");
    State = 7;
}

void TSerialForm::SendNextLine() {
    if (DownloadMemo->count() == 0) {
        if (FLinesNotEchoed > 0)
            AddHistory(QString("Loader: %1 of %2 lines were not echoed")
                           .arg(FLinesNotEchoed)
                           .arg(LoaderProgressBar->maximum()));
        State = 8;
        return;
    }
    LoaderProgressBar->setValue(LoaderProgressBar->value() + 1);
    QByteArray line = DownloadMemo->item(0)->text().toLatin1() + '\r';
    // A line that fails is left and the next one goes on; the monitor judges the load.
    if (!WriteStringWaitForEcho(line.constData()))
        ++FLinesNotEchoed;
    delete DownloadMemo->takeItem(0);
    PanelDownloader->repaint();
}

void TSerialForm::FastLoad() {
    FFastLoading = true;
    while (State == 7 && PortOpen() && DownloadMemo->count() > 0) {
        const int number = LoaderProgressBar->value() + 1;
        const QByteArray line = DownloadMemo->item(0)->text().toLatin1() + '\r';
        bool echoed = WriteLineCheckEcho(line);
        for (int attempt = 1; !echoed && attempt < FastLoadTries && PortOpen(); ++attempt) {
            DrainInput();
            // The leading CR closes whatever a damaged line end left open at the
            // monitor; the monitor ignores the empty line and the damaged one.
            echoed = WriteLineCheckEcho('\r' + line);
        }
        if (!echoed) {
            if (PortOpen())
                FastLoadFailed(number);
            break;
        }
        LoaderProgressBar->setValue(number);
        delete DownloadMemo->takeItem(0);
        SetLabel(LabelStatus, QString("Loading software... %1").arg(DownloadMemo->count()));
        PanelDownloader->repaint();
        QCoreApplication::processEvents(); // Stop and Cancel work during the load
    }
    FFastLoading = false;
    if (State == 7 && PortOpen() && DownloadMemo->count() == 0)
        State = 8;
}

bool TSerialForm::WriteLineCheckEcho(const QByteArray& line) {
    if (!PortOpen())
        return false;
    // Whole, so that sending and echo overlap on the full-duplex line.
    for (qsizetype sent = 0; sent < line.size();) {
        uint32_t written = 0;
        const uint32_t start = GetTickCount();
        if (!PortHandle->Write(reinterpret_cast<const uint8_t*>(line.constData() + sent),
                               uint32_t(line.size() - sent), written))
            return ReportPortError("Error %d: WriteFile failed: %s");
        if (written == 0 && GetTickCount() - start > EchoQuietTime)
            return false;
        sent += written;
    }
    const QByteArray echo = ReadUntil(EchoQuietTime, UINT32_MAX, [&line](const QByteArray& text) {
        return text.size() >= line.size();
    });
    return echo == line;
}

void TSerialForm::DrainInput() {
    ReadUntil(DrainQuietTime, UINT32_MAX);
}

void TSerialForm::FastLoadFailed(int lineNumber) {
    const QString report =
        QString("Loader: line %1 of %2 was not echoed correctly after %3 tries; load stopped.")
            .arg(lineNumber)
            .arg(LoaderProgressBar->maximum())
            .arg(FastLoadTries);
    AddHistory(report);
    SetLabel(LabelStatus, report);
    cbDLbusy->setChecked(false);
    cbDLerror->setChecked(true);
    State = 0;
}

bool TSerialForm::ChangeFirmwareBaud(uint32_t baud) {
    if (!PortOpen())
        return false;
    SetLabel(LabelStatus, "Changing firmware baud rate...");
    const RateCode* code = findRate(baud);
    auto notLegal = [&](const char* module) {
        AddHistory(QString("Baud rate %1 not legal for %2 module").arg(baud).arg(module));
        SetLabel(LabelStatus, "Could not set hardware baud rate.");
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
            if (!menuAdvAllow115200baud->isChecked())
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
    platform::Clock().PassUntilMicros(platform::Clock().NowMicros() + 2'000'000);
    if (!DoHwSetBaud(static_cast<int32_t>(baud))) {
        AddHistory("Could not set hardware baud rate.");
        SetLabel(LabelStatus, "Could not set hardware baud rate.");
        return false;
    }
    const uint32_t start = GetTickCount();
    WriteStringWaitForEcho("   ");
    while (GetTickCount() - start < 10000 && PortOpen()) {
        if (WriteStringWaitForEcho(">")) {
            SetLabel(LabelStatus, "Firmware baud rate set.");
            return true;
        }
    }
    SetLabel(LabelStatus, "Could not set hardware baud rate.");
    return false;
}

void TSerialForm::btnDownloadClick(QObject*) {
    DoDownload();
}

void TSerialForm::btnDLfilenameClick(QObject*) {
    platform::FileDialogRequest request;
    request.title = "Select code to download...";
    // Both cases of each pattern: this file system tells them apart.
    const QString anyProgram =
        "Any Orvex Module program (*.CED *.CDW *.BIR *.ALD *.ced *.cdw *.bir *.ald)";
    request.filter = "Cedar Module program (*.CED *.ced);;CedarMOD-Wide program (*.CDW *.cdw);;"
                     "Birch Module program (*.BIR *.bir);;Alder Module program (*.ALD *.ald);;" +
                     anyProgram;
    request.selectedFilter = anyProgram;
    request.initialFile = EditDLfilename->text();
    request.mustExist = true;
    if (auto chosen = platform::GetOpenFileName(request))
        EditDLfilename->setText(*chosen);
}

void TSerialForm::btnFwSetBaudClick(QObject*) {
    btnFwSetBaud->setEnabled(false);
    ChangeFirmwareBaud(cbxFwBaud->currentText().toUInt());
    DoGetBaud();
    btnFwSetBaud->setEnabled(true);
}

void TSerialForm::btnFwResetClick(QObject* sender) {
    SendMonitorCommand("\x1BR");
    DoClosePort();
    Timer1Timer(sender);
}
