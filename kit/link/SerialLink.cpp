// The connection state machine: one step per tick of Timer1, from the port
// search through the loopback, beacon and banner to loading and starting the
// kit firmware.
#include "SerialForm.h"

#include "Application.h"
#include "MessageBox.h"
#include "TickCounter.h"

#include <cctype>
#include <climits>

namespace {
const QString FastLoadHint = "try Advanced > Fast firmware load, which re-sends damaged lines";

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

void TSerialForm::SetLabel(QLabel* label, const QString& text) {
    label->setText(text);
    label->repaint(); // a step may hold the thread for seconds
}

void TSerialForm::SendMonitorCommand(const char* text) {
    if (ModuleKind == KindBirch && text[0] == '\x1B')
        WriteStringNoEcho(text);
    else
        WriteStringWaitForEcho(text);
}

void TSerialForm::btnOkClick(QObject* sender) {
    SetupStartTick = GetTickCount();
    QString text = cbxFriendlyPort->currentText();
    if (text.isEmpty()) {
        cbxFriendlyPort->setCurrentIndex(0);
        return;
    }
    if (cbxFriendlyPort->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        cbxFriendlyPort->addItem(text);
        cbxFriendlyPort->setCurrentIndex(cbxFriendlyPort->count() - 1);
        cbxHwPort->addItem(text);
        cbxHwPort->setCurrentIndex(cbxHwPort->count() - 1);
    }
    int index = cbxFriendlyPort->currentIndex();
    cbxHwPort->setCurrentIndex(index != 0 ? index - 1 : 0);
    State = 1;
    Timer1Timer(sender);
}

void TSerialForm::btnStopClick(QObject* sender) {
    if (cbAppEnabled->isChecked())
        SendMonitorCommand("\x1BR");
    DoClosePort();
    Timer1Timer(sender);
}

void TSerialForm::Timer1Timer(QObject*) {
    if (FFastLoading)
        return; // the load in progress pumps events; it finishes its own step
    MainProgressBar->setValue(std::clamp<int>(State, 0, 9));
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
        SetLabel(LabelState, "unknown state");
        break;
    }
    if (FLinkLost)
        State = 0; // whatever the step went on to, the device is gone
    RefreshHardwarePanel();
}

void TSerialForm::StepIdle() {
    SetLabel(LabelState, "select which port is the Orvex evaluation kit:");
    PanelFriendly->setVisible(true);
    // Disabling the port box and Ok for an attempt pushed the keyboard focus on
    // to Stop, which would take Return; give it back so Return tries again.
    const bool attemptEnded = !btnOk->isEnabled();
    btnOk->setEnabled(true);
    btnOk->setDefault(true);
    cbxFriendlyPort->setEnabled(true);
    if (attemptEnded && focusWidget() == btnStop)
        cbxFriendlyPort->setFocus();
    SetLabel(LabelFirmware, "firmware unknown; no communication");
    BannerText.clear();
    cbxFwBaud->setCurrentIndex(0);
    btnFwReset->setEnabled(false);
    btnFwSetBaud->setEnabled(false);
    cbSkipNulls->setChecked(false);
    cbAppEnabled->setChecked(false);
    Debugger.SetEnable(false);
    btnAppQuery->setEnabled(false);
    cbDLrunning->setChecked(false);
    cbDLbusy->setChecked(false);
    cbDLerror->setChecked(false);
    btnDownload->setEnabled(false);
    if (EditDLfilename->text().isEmpty()) {
        PanelDownloader->setVisible(true);
        btnDLfilename->setFocus();
    }
}

void TSerialForm::StepTryPort() {
    SetLabel(LabelState, "attempting to locate the correct port");
    btnOk->setDefault(false);
    btnOk->setEnabled(false);
    cbxFriendlyPort->setEnabled(false);
    if (!DoOpenPort()) {
        State = 2;
        return;
    }
    SetLabel(LabelStatus, "Connected...");
    State = 3;
}

void TSerialForm::StepPortFailed() {
    SetLabel(LabelState, "this is not the right port.");
    // Another program's port is no answer from a module: say so.
    const QString inUse = "Port " + cbxHwPort->currentText() + " is in use";
    if (FPortInUse && cbxFriendlyPort->currentIndex() != 0) {
        SetLabel(LabelStatus, inUse + ".");
        State = 0;
        return;
    }
    if (FPortInUse)
        AddHistory(inUse + ".");
    if (cbxFriendlyPort->currentIndex() == 0) {
        if (cbxHwPort->currentIndex() < cbxHwPort->count() - 1) {
            cbxHwPort->setCurrentIndex(cbxHwPort->currentIndex() + 1);
            State = 1;
        } else {
            SetLabel(LabelStatus, "Not found on any port. Check connections.");
            State = 0;
        }
    } else {
        SetLabel(LabelStatus, "Not found on specified port. Check connections.");
        State = 0;
    }
}

void TSerialForm::StepLoopback() {
    SetLabel(LabelState, "we have opened a port; need to check RTS-CTS");
    const bool present = RtsCtsLoopbackPresent();
    // Lines that read low mean no module; a device without lines cannot tell.
    if (!present && PortHasNoModemLines())
        AddHistory("No modem lines on " + FPortName + ": loopback not checked");
    if (present || PortHasNoModemLines()) {
        DoGetBaud();
        DoHwSetBaud(1200);
        BeaconWaitStart = GetTickCount();
        State = 4;
        return;
    }
    SetLabel(LabelStatus, "Rejected; no RTS-CTS loopback");
    AddHistory("Rejected; no RTS-CTS loopback.");
    DoClosePort();
    State = 2;
}

void TSerialForm::StepBeacon() {
    if (!menuAdvExpectBeacon->isChecked()) {
        State = 6;
        return;
    }
    SetLabel(LabelState, "expecting module to send 0xAA");
    if (GetTickCount() - BeaconWaitStart > 3000)
        SetLabel(LabelStatus, "Please press and release the module's reset button.");
    if (ReadString(RxBuffer, RxBufferSize) && strchr(RxBuffer, '\xAA')) {
        WriteCharNoEcho(' ');
        SetLabel(LabelStatus, "");
        LastBannerTick = GetTickCount();
        State = 5;
    }
}

void TSerialForm::StepBanner() {
    SetLabel(LabelState, "expecting module to send firmware banner");
    EditDLfilename->setText(EditDLfilename->text().toUpper());
    if (ReadString(RxBuffer, RxBufferSize)) {
        BannerText += QString::fromLatin1(RxBuffer);
        LastBannerTick = GetTickCount();
    }
    if (GetTickCount() - LastBannerTick <= BannerQuietTime)
        return;

    int orvex = BannerText.indexOf("ORVEX");
    if (orvex > 0)
        BannerText.remove(0, orvex);
    SetLabel(LabelFirmware, BannerText);
    if (!RecogniseModule()) {
        State = 0;
        return;
    }
    btnFwReset->setEnabled(true);
    btnFwSetBaud->setEnabled(true);
    btnDownload->setEnabled(true);
    PanelFirmware->setVisible(true);
    PanelDownloader->setVisible(true);
    State = 6;
}

bool TSerialForm::RecogniseModule() {
    for (const ModuleRow& row : ModuleRows) {
        if (!BannerText.contains(row.token))
            continue;
        if (row.alsoRequired && !BannerText.contains(row.alsoRequired))
            continue;
        if (row.withoutToken && BannerText.contains(row.withoutToken))
            continue;
        ModuleKind = row.kind;
        cbxFwBaud->clear();
        cbxFwBaud->addItems(firmwareBauds(row.kind, menuAdvAllow115200baud->isChecked()));
        if (!EditDLfilename->text().contains(row.extension)) {
            QString warning =
                QString("Warning: this software is not for the %1 module.").arg(row.name);
            int answer = MessageBoxTimerStopped(
                warning, platform::MB_OKCANCEL | platform::MB_ICONSTOP | platform::MB_DEFBUTTON2);
            if (answer != platform::IDOK)
                return false;
        }
        return true;
    }
    ModuleKind = KindUnknown;
    return true;
}

int TSerialForm::MessageBoxTimerStopped(const QString& text, unsigned flags) {
    // A message box pumps timer messages: no tick may run inside it.
    Timer1->stop();
    int answer = platform::MessageBox(text, platform::ApplicationTitle(), flags);
    Timer1->start();
    return answer;
}

void TSerialForm::StepMonitorReady() {
    SetLabel(LabelState, "module is expecting a firmware command");
    if (menuAdvFastestBaud->isChecked() && cbxFwBaud->currentIndex() != cbxFwBaud->count() - 1) {
        SetLabel(LabelState, "module is expecting a firmware command (baud rate)");
        cbxFwBaud->setCurrentIndex(cbxFwBaud->count() - 1);
        cbxFwBaud->repaint();
        btnFwSetBaudClick(btnFwSetBaud);
    } else if (menuAdvAutoDownload->isChecked() && !cbDLerror->isChecked()) {
        // After a failed start the user loads again by hand: a load that the
        // module refuses would otherwise be repeated for ever.
        SetLabel(LabelState, "module is expecting a firmware command (loader)");
        DoDownload();
    }
}

void TSerialForm::StepLoading() {
    SetLabel(LabelState, "module is receiving a hex file");
    SetLabel(LabelStatus, QString("Loading software... %1").arg(DownloadMemo->count()));
    if (menuAdvFastLoad->isChecked())
        FastLoad();
    else
        SendNextLine();
}

void TSerialForm::StepJump() {
    SetLabel(LabelState, "module is expecting jump command");
    SetLabel(LabelStatus, EditDLfilename->text() + " running...");
    if (cbDLerror->isChecked()) {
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

    PanelFirmware->setVisible(false);
    PanelDownloader->setVisible(false);
    cbDLrunning->setChecked(true);
    cbDLbusy->setChecked(false);
    EnterApplicationMode();
    PanelApplication->setVisible(true);
    cbSkipNulls->setChecked(true);
    SetupTime = GetTickCount() - SetupStartTick;
    SetLabel(LabelStatus, QString::asprintf("total setup time: %1.1f seconds", SetupTime / 1000.0));
    State = 9;
}

bool TSerialForm::KitFirmwareAnswers() {
    // "R" is answered by the kit firmware with four hexadecimal digits and its
    // prompt; a monitor only echoes it. A second try covers a byte lost on the line.
    constexpr uint32_t ReplyQuietTime = 500;
    for (int attempt = 0; attempt < 2 && PortOpen(); ++attempt) {
        if (!WriteStringWaitForEcho("R"))
            continue;
        QByteArray reply = ReadUntil(ReplyQuietTime, UINT32_MAX,
                                     [](const QByteArray& text) { return text.endsWith('>'); });
        reply = reply.trimmed();
        bool ok = reply.size() >= 5 && reply.endsWith('>');
        for (qsizetype i = reply.size() - 5; ok && i < reply.size() - 1; ++i)
            ok = std::isxdigit(static_cast<unsigned char>(reply[i]));
        if (ok)
            return true;
    }
    return false;
}

void TSerialForm::FirmwareDidNotStart(const QByteArray& moduleSaid) {
    // The module's own words on one line: line ends become spaces.
    QStringList words;
    for (const QByteArray& part : QByteArray(moduleSaid).replace('\n', '\r').split('\r'))
        words << StringToDisplay(part.constData());
    const QString said = words.join(' ').simplified();
    const QString report = "Firmware did not start" + (said.isEmpty() ? "" : ": " + said);
    QString status = report.size() > 100 ? report.left(97) + "..." : report;
    // Lines went wrong on the way: the line-by-line load leaves a damaged line
    // damaged, the fast one re-sends it.
    const QString hint =
        !menuAdvFastLoad->isChecked() && FLinesNotEchoed > 0 ? " - " + FastLoadHint : QString();
    AddHistory(report + hint);
    status += hint;
    SetLabel(LabelStatus, status);
    cbDLbusy->setChecked(false);
    cbDLerror->setChecked(true);
    State = 6; // the monitor still listens: the user may load again
}

void TSerialForm::StepRunning() {
    SetLabel(LabelState, "module application is running");
    SetModalResult(mrOk);
    if (MemoHistory->Count() > 202)
        MemoHistory->Clear();
    else if (MemoHistory->Count() > 200)
        MemoHistory->DeleteFirst();
}
