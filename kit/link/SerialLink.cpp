// The connection state machine: one step per tick of Timer1, from the port
// search through the loopback, beacon and banner to loading and starting the
// kit firmware.
#include "SerialLink.h"

#include "TickCounter.h"

#include <cctype>
#include <climits>

namespace {
const QString FastLoadHint = QString("try %1, which re-sends damaged lines").arg(FastLoadMenuItem);

// "R" answered by the kit firmware: four hexadecimal digits before the prompt.
bool AnswersRead(const QByteArray& said) {
    const QByteArray reply = said.trimmed();
    if (reply.size() < 5 || !reply.endsWith('>'))
        return false;
    for (qsizetype i = reply.size() - 5; i < reply.size() - 1; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(reply[i])))
            return false;
    return true;
}

struct ModuleRow {
    const char* token;
    const char* alsoRequired; // nullptr: no second token
    const char* withoutToken; // nullptr: no excluded token
    uint8_t kind;
    const char* name;
    const char* extension;
};

// Tested in this order; the first row whose tokens occur decides.
const ModuleRow ModuleRows[] = {
    {"ALDER", nullptr, nullptr, KindAlder, "Alder", ".ALD"},
    {"BIRCH", nullptr, nullptr, KindBirch, "Birch", ".BIR"},
    {"CEDAR", "16 BIT BUS", nullptr, KindCedarWide, "Cedar-Wide", ".CDW"},
    {"CEDAR", nullptr, "16 BIT BUS", KindCedar, "Cedar", ".CED"},
};

QStringList firmwareBauds(uint8_t kind, bool allow115200) {
    if (kind == KindAlder || kind == KindBirch)
        return {"1200", "2400", "4800", "9600"};
    QStringList bauds = {"1200", "4800", "9600", "19200"};
    if (allow115200)
        bauds << "115200";
    return bauds;
}
} // namespace

QString ModuleKindName(uint8_t kind) {
    for (const ModuleRow& row : ModuleRows)
        if (row.kind == kind)
            return row.name;
    return "unknown";
}

TSerialLink::TSerialLink(std::shared_ptr<platform::PortProvider> ports, QObject* parent)
    : QObject(parent), FPorts(std::move(ports)) {
    Timer1 = new QTimer(this);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TSerialLink::~TSerialLink() {
    Debugger.Free();
}

// Views repaint at once: a step may hold the thread for seconds.
void TSerialLink::SetState(const QString& text) {
    StateText = text;
    emit StateTextChanged(text);
}

void TSerialLink::SetStatus(const QString& text) {
    StatusText = text;
    emit StatusTextChanged(text);
}

void TSerialLink::SetFirmware(const QString& text) {
    FirmwareText = text;
    emit FirmwareTextChanged(text);
}

void TSerialLink::AddHistory(const QString& line) {
    History.Add(line);
}

void TSerialLink::EnterApplicationMode() {
    AppEnabled = true;
    Debugger.SetEnable(true);
    emit ApplicationModeEntered();
}

void TSerialLink::LeaveApplicationMode() {
    AppEnabled = false;
    emit ApplicationModeLeft();
}

void TSerialLink::NoDownload() {
    AutoDownload = false;
    LoaderRunning = true;
    LoaderBusy = false;
    LoaderError = false;
    emit SettingsChanged();
    EnterApplicationMode();
    State = 9;
}

void TSerialLink::SendMonitorCommand(const char* text) {
    if (ModuleKind == KindBirch && text[0] == '\x1B')
        WriteStringNoEcho(text);
    else
        WriteStringWaitForEcho(text);
}

void TSerialLink::Begin(bool automatic) {
    SetupStartTick = GetTickCount();
    AutomaticSearch = automatic;
    State = 1;
    Timer1Timer();
}

void TSerialLink::Stop() {
    // Stopped by a signal, the reset still goes, but without waiting on echoes.
    if (AppEnabled && Stopping())
        WriteStringNoEcho("\x1BR");
    else if (AppEnabled)
        SendMonitorCommand("\x1BR");
    DoClosePort();
    Timer1Timer();
}

void TSerialLink::Timer1Timer() {
    if (FFastLoading)
        return; // the load in progress pumps events; it finishes its own step
    emit StepStarted(State);
    FLinkLost = false;
    switch (State) {
    case 0:
        StepIdle();
        break;
    case 1:
        StepTryPort();
        break;
    case 2:
        StepPortFailed();
        break;
    case 3:
        StepLoopback();
        break;
    case 4:
        StepBeacon();
        break;
    case 5:
        StepBanner();
        break;
    case 6:
        StepMonitorReady();
        break;
    case 7:
        StepLoading();
        break;
    case 8:
        StepJump();
        break;
    case 9:
        StepRunning();
        break;
    default:
        SetState("unknown state");
        break;
    }
    if (FLinkLost)
        State = 0; // whatever the step went on to, the device is gone
    RefreshModemLines();
    emit StepEnded();
}

void TSerialLink::StepIdle() {
    SetState("select which port is the Orvex evaluation kit:");
    SetFirmware("firmware unknown; no communication");
    BannerText.clear();
    FirmwareBaudIndex = 0;
    SkipNulls = false;
    AppEnabled = false;
    Debugger.SetEnable(false);
    LoaderRunning = false;
    LoaderBusy = false;
    LoaderError = false;
    emit SettingsChanged();
    emit Idle();
}

void TSerialLink::StepTryPort() {
    SetState("attempting to locate the correct port");
    emit Searching();
    if (!DoOpenPort()) {
        State = 2;
        return;
    }
    SetStatus("Connected...");
    State = 3;
}

void TSerialLink::StepPortFailed() {
    SetState("this is not the right port.");
    // Another program's port is no answer from a module: say so.
    const QString inUse = "Port " + PortName + " is in use";
    if (FPortInUse && !AutomaticSearch) {
        SetStatus(inUse + ".");
        State = 0;
        return;
    }
    if (FPortInUse)
        AddHistory(inUse + ".");
    if (AutomaticSearch) {
        if (PortIndex < PortNames.size() - 1) {
            ++PortIndex;
            PortName = PortNames[PortIndex];
            emit PortIndexChanged(PortIndex);
            State = 1;
        } else {
            SetStatus("Not found on any port. Check connections.");
            State = 0;
        }
    } else {
        SetStatus("Not found on specified port. Check connections.");
        State = 0;
    }
}

void TSerialLink::StepLoopback() {
    SetState("we have opened a port; need to check RTS-CTS");
    const bool present = RtsCtsLoopbackPresent();
    // Lines that read low mean no module; a device without lines cannot tell.
    if (!present && PortHasNoModemLines())
        AddHistory("No modem lines on " + FOpenedPortName + ": loopback not checked");
    if (present || PortHasNoModemLines()) {
        DoGetBaud();
        DoHwSetBaud(1200);
        BeaconWaitStart = GetTickCount();
        State = 4;
        return;
    }
    SetStatus("Rejected; no RTS-CTS loopback");
    AddHistory("Rejected; no RTS-CTS loopback.");
    DoClosePort();
    State = 2;
}

void TSerialLink::StepBeacon() {
    if (!ExpectBeacon) {
        State = 6;
        return;
    }
    SetState("expecting module to send 0xAA");
    if (GetTickCount() - BeaconWaitStart > 3000)
        SetStatus("Please press and release the module's reset button.");
    if (ReadString(RxBuffer, RxBufferSize) && strchr(RxBuffer, '\xAA')) {
        WriteCharNoEcho(' ');
        SetStatus("");
        LastBannerTick = GetTickCount();
        State = 5;
    }
}

void TSerialLink::StepBanner() {
    SetState("expecting module to send firmware banner");
    if (FirmwareFile != FirmwareFile.toUpper()) {
        FirmwareFile = FirmwareFile.toUpper();
        emit SettingsChanged();
    }
    if (ReadString(RxBuffer, RxBufferSize)) {
        BannerText += QString::fromLatin1(RxBuffer);
        LastBannerTick = GetTickCount();
    }
    if (GetTickCount() - LastBannerTick <= BannerQuietTime)
        return;

    int orvex = BannerText.indexOf("ORVEX");
    if (orvex > 0)
        BannerText.remove(0, orvex);
    SetFirmware(BannerText);
    if (!RecogniseModule()) {
        State = 0;
        return;
    }
    emit MonitorReady();
    State = 6;
}

bool TSerialLink::RecogniseModule() {
    for (const ModuleRow& row : ModuleRows) {
        if (!BannerText.contains(row.token))
            continue;
        if (row.alsoRequired && !BannerText.contains(row.alsoRequired))
            continue;
        if (row.withoutToken && BannerText.contains(row.withoutToken))
            continue;
        ModuleKind = row.kind;
        FirmwareBauds = firmwareBauds(row.kind, Allow115200);
        FirmwareBaudIndex = 0;
        emit SettingsChanged();
        if (!FirmwareFile.contains(row.extension)) {
            const QString warning =
                QString("Warning: this software is not for the %1 module.").arg(row.name);
            if (ConfirmWarning && !ConfirmWarning(warning)) {
                // The user's word ends this connection: a port left open would keep the
                // module from sending its beacon at the next Ok.
                DoClosePort();
                SetStatus(QString("Stopped on Cancel: %1 was not loaded into the %2 module.")
                              .arg(FirmwareFile.section('/', -1), row.name));
                return false;
            }
        }
        return true;
    }
    ModuleKind = KindUnknown;
    return true;
}

void TSerialLink::StepMonitorReady() {
    SetState("module is expecting a firmware command");
    if (FastestBaud && FirmwareBaudIndex != FirmwareBauds.size() - 1) {
        SetState("module is expecting a firmware command (baud rate)");
        FirmwareBaudIndex = int(FirmwareBauds.size()) - 1;
        emit SettingsChanged();
        SetChosenFirmwareBaud();
    } else if (AutoDownload && !LoaderError) {
        // After a failed start the user loads again by hand: a load that the
        // module refuses would otherwise be repeated for ever.
        SetState("module is expecting a firmware command (loader)");
        DoDownload();
    }
}

void TSerialLink::StepLoading() {
    SetState("module is receiving a hex file");
    SetStatus(QString("Loading software... %1").arg(LoaderLines.size()));
    if (FastLoad)
        FastLoadLines();
    else
        SendNextLine();
}

void TSerialLink::StepJump() {
    SetState("module is expecting jump command");
    SetStatus(FirmwareFile + " running...");
    if (LoaderError) {
        State = 6;
        return;
    }
    SendMonitorCommand("\x1BJ");
    // The started program's first words are not for us; a monitor that refuses
    // the jump says why in them.
    const QByteArray moduleSaid = ReadUntil(UINT32_MAX, 1000);
    if (!PortOpen())
        return;
    if (!KitFirmwareAnswers()) {
        FirmwareDidNotStart(moduleSaid);
        return;
    }

    LoaderRunning = true;
    LoaderBusy = false;
    emit FirmwareStarted();
    EnterApplicationMode();
    SkipNulls = true;
    emit SettingsChanged();
    SetupTime = GetTickCount() - SetupStartTick;
    SetStatus(QString::asprintf("total setup time: %1.1f seconds", SetupTime / 1000.0));
    State = 9;
}

bool TSerialLink::KitFirmwareAnswers() {
    // "R" is answered by the kit firmware with four hexadecimal digits and its
    // prompt; a monitor only echoes it. A second try covers a byte lost on the line.
    // The answer may be as late as any reply (its start-up words ahead of it).
    for (int attempt = 0; attempt < 2 && PortOpen() && !Stopping(); ++attempt) {
        if (!WriteStringWaitForEcho("R"))
            continue;
        if (AnswersRead(ReadUntil(EchoLimit(), UINT32_MAX, AnswersRead)))
            return true;
    }
    return false;
}

void TSerialLink::FirmwareDidNotStart(const QByteArray& moduleSaid) {
    // The module's own words on one line: line ends become spaces.
    QStringList words;
    for (const QByteArray& part : QByteArray(moduleSaid).replace('\n', '\r').split('\r'))
        words << StringToDisplay(part.constData());
    const QString said = words.join(' ').simplified();
    const QString report = "Firmware did not start" + (said.isEmpty() ? "" : ": " + said);
    QString status = report.size() > 100 ? report.left(97) + "..." : report;
    // Lines went wrong on the way: the line-by-line load leaves a damaged line
    // damaged, the fast one re-sends it.
    const QString hint = !FastLoad && FLinesNotEchoed > 0 ? " - " + FastLoadHint : QString();
    AddHistory(report + hint);
    status += hint;
    SetStatus(status);
    LoaderBusy = false;
    LoaderError = true;
    emit SettingsChanged();
    State = 6; // the monitor still listens: the user may load again
}

void TSerialLink::StepRunning() {
    SetState("module application is running");
    emit Running();
    if (History.Count() > 202)
        History.Clear();
    else if (History.Count() > 200)
        History.DeleteFirst();
}
