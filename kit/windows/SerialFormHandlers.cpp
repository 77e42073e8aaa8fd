// The serial window's handlers, which drive its link, and the link's news,
// which the panels show as it happens: a step may hold the thread for seconds.
#include "SerialForm.h"

#include "Application.h"
#include "MessageBox.h"
#include "TickCounter.h"

#include <QSignalBlocker>

namespace {
// ModuleQuery answers with this when there is no window or no link, so its caller gets text to
// compare and not a null pointer.
const char* const Failure = "FAILURE";

// A tick item shows a mode of the link; ticking it sets the mode.
void bindMode(QAction* item, bool& mode) {
    // The handler keeps a reference to the mode, not a copy, so the mode must live as long as the
    // item can still be toggled. The item is also the context object, so the connection goes when
    // the item does.
    QObject::connect(item, &QAction::toggled, item, [&mode](bool on) { mode = on; });
}

void bindFlag(QCheckBox* box, bool& flag) {
    QObject::connect(box, &QCheckBox::toggled, box, [&flag](bool on) { flag = on; });
}

// Shows a value that came from the link. Signals are blocked until the return, so the handler made
// by bindMode does not run and write the value back.
void showTick(QAction* item, bool on) {
    const QSignalBlocker quiet(item);
    item->setChecked(on);
}

void showTick(QCheckBox* box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}
} // namespace

// Answers true without a word when the window exists. Otherwise it shows the message and answers
// false, and the caller must then leave the window's members alone.
bool SerialFormCreated(const QString& message) {
    if (SerialForm)
        return true;
    platform::MessageBox(message, platform::ApplicationTitle(),
                         platform::MB_OK | platform::MB_ICONSTOP);
    return false;
}

// Passes the query to the link and returns the link's own answer. A missing window or a null link
// gives the warning and Failure; the Yes or No pressed there is not looked at.
const char* ModuleQuery(TSerialLink* link, const char* query) {
    if (!SerialForm || !link) {
        // Without the window nothing can be sent, whichever answer is given.
        platform::MessageBox(
            QString("Software Developer Warning: TSerialForm::AppQuery(\"%1\") was "
                    "called before SerialForm was created. Ignore?")
                .arg(QString::fromLatin1(query)),
            platform::ApplicationTitle(), platform::MB_YESNO | platform::MB_ICONSTOP);
        return Failure;
    }
    return link->AppQuery(query);
}

// Link texts go through here because setText alone only schedules a paint for the event loop,
// which a long step does not reach; repaint draws before returning.
void TSerialForm::SetLabel(QLabel* label, const QString& text) {
    label->setText(text);
    label->repaint(); // a step may hold the thread for seconds
}

// Returns the button pressed. Timer1 is started afterwards without asking whether it ran before,
// so it is running on return in either case.
int TSerialForm::MessageBoxTimerStopped(const QString& text, unsigned flags) {
    // A message box pumps timer messages: no tick may run inside it.
    Timer1->stop();
    const int answer = platform::MessageBox(text, platform::ApplicationTitle(), flags);
    Timer1->start();
    return answer;
}

// Wires the window and the link together: ticks and edits write the link's fields, and the link's
// signals update the controls. Call it once, with Link and the controls already made; a second
// call would connect each handler again.
void TSerialForm::ConnectLink() {
    TSerialLink& link = *Link;
    // The fast modes are remembered by the window: the link starts with them.
    link.FastLoad = menuAdvFastLoad->isChecked();
    link.PromptEndedReplies = menuAdvPromptEndedReplies->isChecked();
    bindMode(menuAdvExpectBeacon, link.ExpectBeacon);
    bindMode(menuAdvAutoDownload, link.AutoDownload);
    bindMode(menuAdvFastestBaud, link.FastestBaud);
    bindMode(menuAdvAllow115200baud, link.Allow115200);
    bindMode(menuAdvFastLoad, link.FastLoad);
    bindMode(menuAdvPromptEndedReplies, link.PromptEndedReplies);
    bindMode(menuCaptureTx, link.CaptureTx);
    bindMode(menuCaptureRx, link.CaptureRx);
    bindFlag(cbSkipNulls, link.SkipNulls);
    bindFlag(cbAppEnabled, link.AppEnabled);
    bindFlag(cbDLrunning, link.LoaderRunning);
    bindFlag(cbDLbusy, link.LoaderBusy);
    bindFlag(cbDLerror, link.LoaderError);
    connect(EditDLfilename, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!FShowing)
            Link->FirmwareFile = text;
    });
    // The hardware port box names the port to open; the search moves it on.
    link.PortName = cbxHwPort->currentText();
    // Reports later changes only, which is why PortName is also set from the box just above.
    connect(cbxHwPort, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { Link->PortName = text; });
    // ShowSettings refills this box, and clear() then reports index -1 and addItems() index 0.
    // Without the FShowing test these would overwrite FirmwareBaudIndex before ShowSettings reads
    // it to select the entry.
    connect(cbxFwBaud, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!FShowing)
            Link->FirmwareBaudIndex = index;
    });

    connect(&link, &TSerialLink::StateTextChanged, this,
            [this](const QString& text) { SetLabel(LabelState, text); });
    connect(&link, &TSerialLink::StatusTextChanged, this,
            [this](const QString& text) { SetLabel(LabelStatus, text); });
    connect(&link, &TSerialLink::FirmwareTextChanged, this,
            [this](const QString& text) { SetLabel(LabelFirmware, text); });
    // A port index from the link also changes its PortName: the box takes the index, its text
    // changes, and the handler above copies that text to the link.
    connect(&link, &TSerialLink::PortIndexChanged, cbxHwPort, &QComboBox::setCurrentIndex);
    connect(&link, &TSerialLink::BaudRead, this, &TSerialForm::ShowBaud);
    connect(&link, &TSerialLink::Received, EditHwRecv, &QLineEdit::setText);
    connect(&link, &TSerialLink::SettingsChanged, this, &TSerialForm::ShowSettings);
    connect(&link, &TSerialLink::LoaderLinesChanged, this, &TSerialForm::ShowLoaderLines);
    // The bar shows the state number held within 0 to 9, so state 4 shows as 4, state 12 as 9 and
    // a negative state as 0.
    connect(&link, &TSerialLink::StepStarted, this,
            [this](int state) { MainProgressBar->setValue(std::clamp<int>(state, 0, 9)); });
    connect(&link, &TSerialLink::StepEnded, this, &TSerialForm::RefreshHardwarePanel);
    connect(&link, &TSerialLink::Idle, this, &TSerialForm::LinkIdle);
    connect(&link, &TSerialLink::Searching, this, &TSerialForm::LinkSearching);
    connect(&link, &TSerialLink::MonitorReady, this, &TSerialForm::LinkMonitorReady);
    // The button stays off while the rate is being changed. The box is drawn at once so that the
    // rate it holds is visible while the thread is busy.
    connect(&link, &TSerialLink::FirmwareBaudChanging, this, [this](bool busy) {
        btnFwSetBaud->setEnabled(!busy);
        if (busy)
            cbxFwBaud->repaint();
    });
    connect(&link, &TSerialLink::FirmwareStarted, this, &TSerialForm::LinkFirmwareStarted);
    connect(&link, &TSerialLink::ApplicationModeEntered, this,
            &TSerialForm::LinkApplicationModeEntered);
    connect(&link, &TSerialLink::ApplicationModeLeft, this, &TSerialForm::ShowSettings);
    connect(&link, &TSerialLink::DeviceLost, this, &TSerialForm::ShowSettings);
    // The result becomes mrOk here and not in btnOkClick, which merely begins the attempt.
    connect(&link, &TSerialLink::Running, this, [this] { SetModalResult(mrOk); });
    connect(&link, &TSerialLink::Problem, this, [this](const QString& text) {
        MessageBoxTimerStopped(text, platform::MB_OK | platform::MB_ICONSTOP);
    });
    // The link calls this and waits for the answer: true for OK alone. Cancel is the default
    // button, so pressing Return out of habit does not accept the warning.
    link.ConfirmWarning = [this](const QString& warning) {
        return MessageBoxTimerStopped(warning, platform::MB_OKCANCEL | platform::MB_ICONSTOP |
                                                   platform::MB_DEFBUTTON2) == platform::IDOK;
    };
}

// Copies the link's settings to the controls. Two guards keep the copy from flowing back: showTick
// blocks the signals of plain ticks, and FShowing silences the handlers of the file name and the
// firmware baud box.
void TSerialForm::ShowSettings() {
    const TSerialLink& link = *Link;
    // Must be cleared again on every way out, or later edits of the file name and the baud box
    // would no longer reach the link.
    FShowing = true;
    showTick(menuAdvExpectBeacon, link.ExpectBeacon);
    showTick(menuAdvAutoDownload, link.AutoDownload);
    showTick(menuAdvFastestBaud, link.FastestBaud);
    showTick(menuAdvAllow115200baud, link.Allow115200);
    showTick(menuCaptureTx, link.CaptureTx);
    showTick(menuCaptureRx, link.CaptureRx);
    showTick(cbSkipNulls, link.SkipNulls);
    showTick(cbAppEnabled, link.AppEnabled);
    showTick(cbDLrunning, link.LoaderRunning);
    showTick(cbDLbusy, link.LoaderBusy);
    showTick(cbDLerror, link.LoaderError);
    // The fast modes are remembered across runs: their items write the setting.
    for (auto [item, mode] : {std::pair{menuAdvFastLoad, link.FastLoad},
                              std::pair{menuAdvPromptEndedReplies, link.PromptEndedReplies}})
        if (item->isChecked() != mode)
            item->setChecked(mode);
    // Equal text is left alone because setText moves the cursor to the end, which would disturb
    // someone typing in the box.
    if (EditDLfilename->text() != link.FirmwareFile) {
        EditDLfilename->setText(link.FirmwareFile);
        EditDLfilename->repaint();
    }
    // The entries are gathered for comparison so that the box is refilled only when the link's
    // list of rates differs.
    QStringList shown;
    for (int i = 0; i < cbxFwBaud->count(); ++i)
        shown << cbxFwBaud->itemText(i);
    if (shown != link.FirmwareBauds) {
        cbxFwBaud->clear();
        cbxFwBaud->addItems(link.FirmwareBauds);
    }
    // Comes after the refill, which loses the selection. An index of -1 leaves the box with
    // nothing selected.
    cbxFwBaud->setCurrentIndex(link.FirmwareBaudIndex);
    FShowing = false;
}

// Brings the list in step by comparing counts. With 12 rows shown and 11 lines left, the first row
// goes; with 12 shown and 200 lines the list is rebuilt; with equal counts it stays as it is.
void TSerialForm::ShowLoaderLines() {
    const TSerialLink& link = *Link;
    // The range is set before the value because the bar ignores a value outside its range. A total
    // of 0 gives the range 0 to 0, which Qt draws as a busy indicator.
    LoaderProgressBar->setRange(0, link.LoaderTotal);
    LoaderProgressBar->setValue(link.LoaderSent);
    // Sent lines leave the top of the list; a new load fills it anew.
    if (DownloadMemo->count() == link.LoaderLines.size() + 1) {
        // takeItem hands the row over to the caller, so it has to be deleted here.
        delete DownloadMemo->takeItem(0);
    } else if (DownloadMemo->count() != link.LoaderLines.size()) {
        DownloadMemo->clear();
        for (const QByteArray& line : link.LoaderLines)
            DownloadMemo->addItem(QString::fromLatin1(line));
    }
    PanelDownloader->repaint();
}

// Selects the rate in the hardware box. A rate the box does not list, say 57600, is first added at
// the end, so the box can show whatever the link read.
void TSerialForm::ShowBaud(uint32_t baud) {
    const QString text = QString::number(baud);
    int index = cbxHwBaud->findText(text);
    if (index < 0) {
        cbxHwBaud->addItem(text);
        index = cbxHwBaud->count() - 1;
    }
    cbxHwBaud->setCurrentIndex(index);
}

// Port choice and Open are usable while the port is closed, the other controls listed here while
// it is open. CTS and DSR are read from an open port only, so after closing they keep their last
// state.
void TSerialForm::RefreshHardwarePanel() {
    const bool open = Link->PortOpen();
    if (open) {
        cbCTS->setChecked(Link->Cts);
        cbDSR->setChecked(Link->Dsr);
    }
    cbxHwPort->setEnabled(!open);
    btnHwOpen->setEnabled(!open);
    for (QWidget* control :
         std::initializer_list<QWidget*>{btnHwClose, cbRTS, cbDTR, cbxHwBaud, cbHwESC, EditHwSend,
                                         cbHwCR, btnHwSend, btnHwRecv, EditHwRecv})
        control->setEnabled(open);
}

void TSerialForm::LinkIdle() {
    PanelFriendly->setVisible(true);
    // Disabling the port box and Ok for an attempt pushed the keyboard focus on
    // to Stop, which would take Return; give it back so Return tries again.
    const bool attemptEnded = !btnOk->isEnabled();
    // attemptEnded has to be read before this line, since a disabled Ok button is the sign that
    // LinkSearching ran.
    btnOk->setEnabled(true);
    btnOk->setDefault(true);
    cbxFriendlyPort->setEnabled(true);
    // Focus is moved only if it sits on Stop; a user who has gone to another control stays there.
    if (attemptEnded && focusWidget() == btnStop)
        cbxFriendlyPort->setFocus();
    // These four act on a connected module. LinkMonitorReady enables the first two and Download
    // again, LinkApplicationModeEntered the query button.
    btnFwReset->setEnabled(false);
    btnFwSetBaud->setEnabled(false);
    btnAppQuery->setEnabled(false);
    btnDownload->setEnabled(false);
    // With no file chosen, the file button takes the focus. This runs last and so wins over the
    // port box above.
    if (EditDLfilename->text().isEmpty()) {
        PanelDownloader->setVisible(true);
        btnDLfilename->setFocus();
    }
}

// Keeps a second attempt from being started during a search; LinkIdle undoes all three changes.
void TSerialForm::LinkSearching() {
    btnOk->setDefault(false);
    btnOk->setEnabled(false);
    cbxFriendlyPort->setEnabled(false);
}

void TSerialForm::LinkMonitorReady() {
    btnFwReset->setEnabled(true);
    btnFwSetBaud->setEnabled(true);
    btnDownload->setEnabled(true);
    PanelFirmware->setVisible(true);
    PanelDownloader->setVisible(true);
}

void TSerialForm::LinkFirmwareStarted() {
    PanelFirmware->setVisible(false);
    PanelDownloader->setVisible(false);
    PanelApplication->setVisible(true);
}

void TSerialForm::LinkApplicationModeEntered() {
    ShowSettings();
    for (QWidget* control :
         std::initializer_list<QWidget*>{cbPreESC, cbPostCR, cbxAppQuery, btnAppQuery})
        control->setEnabled(true);
}

// --- connection

void TSerialForm::Timer1Timer(QObject*) {
    Link->Timer1Timer();
}

// Starts an attempt on the chosen port. Both port boxes and Link->PortNames share one order,
// except that the friendly box has an extra entry 0, for which Begin receives true.
void TSerialForm::btnOkClick(QObject*) {
    QString text = cbxFriendlyPort->currentText();
    // An empty name only selects entry 0 and starts nothing; the attempt needs another click.
    if (text.isEmpty()) {
        Link->SetupStartTick = GetTickCount();
        cbxFriendlyPort->setCurrentIndex(0);
        return;
    }
    // A typed name not yet listed is added at the end of both boxes and of the link's names
    // together. Adding it to just one would shift the indexes against each other. Case counts, as
    // it does in device paths.
    if (cbxFriendlyPort->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        cbxFriendlyPort->addItem(text);
        cbxFriendlyPort->setCurrentIndex(cbxFriendlyPort->count() - 1);
        cbxHwPort->addItem(text);
        cbxHwPort->setCurrentIndex(cbxHwPort->count() - 1);
        Link->PortNames << text;
    }
    const int index = cbxFriendlyPort->currentIndex();
    // Friendly entry 3 is hardware entry 2. Entry 0 has no partner, so the hardware box goes to
    // its first port.
    cbxHwPort->setCurrentIndex(index != 0 ? index - 1 : 0);
    Link->PortIndex = cbxHwPort->currentIndex();
    // Set directly because the box sends no signal when its entry stays the same.
    Link->PortName = cbxHwPort->currentText();
    Link->Begin(index == 0);
}

void TSerialForm::btnStopClick(QObject*) {
    Link->Stop();
}

// --- loader and firmware

void TSerialForm::SelectFilename(const QString& name) {
    // Link belongs to the window, so this test must come before Link is used.
    if (!SerialFormCreated(
            "Software Developer Error: TSerialForm::SelectFilename was called before "
            "SerialForm was created. Loader filename will be wrong."))
        return;
    Link->SelectFilename(name);
}

void TSerialForm::btnDownloadClick(QObject*) {
    Link->DoDownload();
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
    // Must match an entry of the filter list exactly to be preselected, hence the shared string.
    request.selectedFilter = anyProgram;
    request.initialFile = EditDLfilename->text();
    request.mustExist = true;
    // Cancelling gives no value and keeps the old name. A chosen one reaches Link->FirmwareFile
    // through the edit's textChanged handler.
    if (auto chosen = platform::GetOpenFileName(request))
        EditDLfilename->setText(*chosen);
}

void TSerialForm::btnFwSetBaudClick(QObject*) {
    Link->FirmwareBaudIndex = cbxFwBaud->currentIndex();
    Link->SetChosenFirmwareBaud();
}

void TSerialForm::btnFwResetClick(QObject*) {
    Link->FirmwareReset();
}

// --- application queries

void TSerialForm::btnAppQueryClick(QObject*) {
    QString text = cbxAppQuery->currentText();
    // The query joins the list before ESC and CR are added, so the list holds what was typed. With
    // both boxes ticked, "ver" is sent as 1B 76 65 72 0D.
    if (cbxAppQuery->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
        cbxAppQuery->addItem(text);
    if (cbPreESC->isChecked())
        text.prepend(QChar(0x1B));
    if (cbPostCR->isChecked())
        text.append(QChar('\r'));
    // What the user types is answered in any form: the reply ends when the line is quiet.
    Link->AppQuery(text.toLatin1().constData(), ReplyForm::FreeForm);
}

// --- hardware console

void TSerialForm::btnHwOpenClick(QObject*) {
    Link->PortName = cbxHwPort->currentText();
    Link->DoOpenPort();
    // Runs the link's tick now, so that it acts on the opened port without waiting for Timer1.
    Link->Timer1Timer();
}

void TSerialForm::btnHwCloseClick(QObject*) {
    Link->DoClosePort();
    Link->Timer1Timer();
}

void TSerialForm::btnHwRecvClick(QObject*) {
    Link->ConsoleReceive();
}

// Builds the bytes for both send buttons: ESC in front, CR behind, the edit itself unchanged. "R"
// with both ticked becomes 1B 52 0D.
QByteArray TSerialForm::ConsoleText() const {
    QByteArray text = EditHwSend->text().toLatin1();
    if (cbHwESC->isChecked())
        text.prepend('\x1B');
    if (cbHwCR->isChecked())
        text.append('\r');
    return text;
}

void TSerialForm::btnHwSendClick(QObject*) {
    Link->ConsoleSend(ConsoleText());
}

void TSerialForm::btnHwSendwEchoClick(QObject*) {
    Link->ConsoleSendWaitEcho(ConsoleText());
}

void TSerialForm::cbRTSClick(QObject*) {
    Link->SetRts(cbRTS->isChecked());
}

void TSerialForm::cbDTRClick(QObject*) {
    Link->SetDtr(cbDTR->isChecked());
}

void TSerialForm::cbxHwBaudChange(QObject*) {
    // Text that is not a number reaches the link as 0.
    Link->DoHwSetBaud(cbxHwBaud->currentText().toInt());
}
