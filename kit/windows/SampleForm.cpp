/*
 * Runs series of sampling bursts on the connected kit module and copies the samples, one exchange
 * at a time, into upload graph windows. SampleButtonClick drives a series inside a single call:
 * for each run it sends the burst command, waits in Acquire, then lets Transfer fetch sample after
 * sample through UploadButtonClick. Those waits pump the window's messages, so other handlers run
 * nested inside the series and steer it through shared fields. FModalResult is the main one, being
 * both the stop request the loops poll and the code the dialog closes with, while FRunning keeps
 * the dialog from closing under a loop. The upload progress bar is also state: its value is the
 * count that ends a transfer.
 */
#include "SampleForm.h"

#include "Application.h"
#include "Conversion.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "RunTexts.h"
#include "SerialForm.h"
#include "TextHelpers.h"
#include "TickCounter.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

TSampleForm* SampleForm = nullptr;

namespace {
// Values of FModalResult. Zero means no result yet, so the dialog stays open. CancelRequested asks
// the running loop to stop, and AbortSent marks that Acquire has passed the request on to the
// module. AbortSent and Finished share the value 1, so code that tests for 1 cannot tell them
// apart; the loops compare with Running or CancelRequested instead.
enum : int { Running = 0, AbortSent = 1, Finished = 1, CancelRequested = 2 };
const char* const Unknown2 = "##";
const char* const StopQuestion = "Stop the sampling run? The samples transferred so far are kept.";
const char* const NoModuleText = "No module is connected: sampling needs the kit firmware "
                                 "running. Connect the kit with View, COM Port Debug, then Ok.";

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// While the samples stream in, the main window's labels and the upload
// graph's fields and strips wait for the tool's display turns: following each
// sample cost several times its exchange on the line.
class StreamedDisplay {
public:
    // The graph must outlive this object, because the destructor still draws on it.
    explicit StreamedDisplay(TGraphForm* graph) : FGraph(graph) {
        if (MainForm)
            MainForm->ReadingLabelsDeferred = true;
        FGraph->StatisticsFieldsDeferred = true;
        FGraph->Painter->SetPumpEachPoint(false);
    }
    ~StreamedDisplay() {
        // Shows whatever is still waiting before the deferral ends, so the last samples appear
        // even when the transfer stops between two display turns.
        Show();
        if (MainForm)
            MainForm->ReadingLabelsDeferred = false;
        FGraph->StatisticsFieldsDeferred = false;
        FGraph->Painter->SetPumpEachPoint(true);
    }
    StreamedDisplay(const StreamedDisplay&) = delete;
    StreamedDisplay& operator=(const StreamedDisplay&) = delete;
    void Show() {
        if (MainForm)
            MainForm->ShowDeferredReading();
        FGraph->ShowMinMaxFields();
        FGraph->btnMeanCodeClick();
    }

private:
    TGraphForm* FGraph;
};
} // namespace

TSampleForm::TSampleForm(QWidget* owner) : QDialog(owner) {
    setObjectName("SampleForm");
    setWindowTitle("Sampling Tool");
    BuildWindow();
    ConnectHandlers();
    resize(434, 212);
    // The move has to follow the resize, since rect() supplies the half size that is subtracted
    // from the screen's centre.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TSampleForm::BuildWindow() {
    Label1 = Caption("Sample Size:", this);
    SampleSizeComboBox = new QComboBox(this);
    // The box must be editable before ConnectHandlers runs, because a combo box has a line edit
    // only while it is editable.
    SampleSizeComboBox->setEditable(true);
    for (int n = 1; n <= 8192; n *= 2)
        SampleSizeComboBox->addItem(QString::number(n));
    // The question mark is no number; it stands until the user picks or types a size. Setting it
    // here triggers no handler, as the connected signals report user input only.
    SampleSizeComboBox->setCurrentText("?");
    SampleButton = new QPushButton("Begin Sampling", this);
    BacktrackButton = new QPushButton("<<", this);
    BacktrackButton->setVisible(false);
    UploadButton = new QPushButton(">>", this);
    UploadButton->setVisible(false);
    HaltButton = new QPushButton("Cancel", this);
    cbSummary = new QCheckBox("Summary", this);
    LabelRuns = Caption("Runs:", this);
    RunsSpinBox = new QSpinBox(this);
    RunsSpinBox->setRange(1, 1000);
    RunsSpinBox->setValue(1);
    cbxRunWindows = new QComboBox(this);
    cbxRunWindows->addItems({"one window for all runs", "a window per run"});
    LabelSampleTime = Caption("LabelSampleTime", this);
    // A long series' estimate wraps rather than widening the tool.
    LabelSampleTime->setWordWrap(true);
    LabelSampleTime->setMinimumHeight(2 * LabelSampleTime->fontMetrics().lineSpacing());
    Label6 = Caption("Sample Progress:", this);
    ProgressBarSample = new QProgressBar(this);
    Label4 = Caption("Transfer Progress:", this);
    ProgressBarUpload = new QProgressBar(this);
    for (QProgressBar* bar : {ProgressBarSample, ProgressBarUpload}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }
    LabelSampleTitle = Caption("Title:", this);
    EditSampleTitle = new QLineEdit(this);
    cbTimeStamp = new QCheckBox("Time Stamp", this);
    cbTimeStamp->setChecked(true);

    GroupBox1 = new QGroupBox("Diagnostic Information", this);
    Label3 = Caption("Address:", GroupBox1);
    AddrLabel = Caption("??", GroupBox1);
    Addr = Caption(Unknown2, GroupBox1);
    Label5 = Caption("Data:", GroupBox1);
    DataLabel = Caption("??????", GroupBox1);
    Data1 = Caption(Unknown2, GroupBox1);
    Data2 = Caption(Unknown2, GroupBox1);
    Data3 = Caption(Unknown2, GroupBox1);
    Label2 = Caption("Next Address:", GroupBox1);
    NextAddrLabel = Caption(Unknown2, GroupBox1);
    QueryLabel = Caption(Unknown2, GroupBox1);
    ReplyLabel = Caption(Unknown2, GroupBox1);
    // Reserves the width of the longest status text, so the layout does not shift when sampling
    // starts.
    ReplyLabel->setMinimumWidth(
        ReplyLabel->fontMetrics().horizontalAdvance("*** Sampling, please wait... ***"));

    Timer1 = new QTimer(this);
    Timer1->setInterval(55);

    auto* diagnostics = new QGridLayout(GroupBox1);
    diagnostics->addWidget(Label3, 0, 0);
    diagnostics->addWidget(AddrLabel, 0, 1);
    diagnostics->addWidget(Addr, 0, 2);
    diagnostics->addWidget(Label2, 0, 3);
    diagnostics->addWidget(NextAddrLabel, 0, 4);
    diagnostics->addWidget(Label5, 1, 0);
    diagnostics->addWidget(DataLabel, 1, 1);
    auto* bytes = new QHBoxLayout;
    for (QLabel* data : {Data1, Data2, Data3})
        bytes->addWidget(data);
    diagnostics->addLayout(bytes, 1, 2);
    diagnostics->addWidget(QueryLabel, 1, 3);
    diagnostics->addWidget(ReplyLabel, 1, 4);
    diagnostics->setColumnStretch(4, 1);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(SampleSizeComboBox, 0, 1);
    grid->addWidget(SampleButton, 0, 2);
    grid->addWidget(HaltButton, 0, 3);
    grid->addWidget(cbSummary, 0, 4);
    grid->addWidget(LabelRuns, 1, 0);
    grid->addWidget(RunsSpinBox, 1, 1);
    grid->addWidget(cbxRunWindows, 1, 2, 1, 3);
    grid->addWidget(LabelSampleTime, 2, 0, 1, 5);
    grid->addWidget(Label6, 3, 0);
    grid->addWidget(ProgressBarSample, 3, 1, 1, 4);
    grid->addWidget(Label4, 4, 0);
    grid->addWidget(ProgressBarUpload, 4, 1, 1, 4);
    grid->addWidget(LabelSampleTitle, 5, 0);
    grid->addWidget(EditSampleTitle, 5, 1, 1, 3);
    grid->addWidget(cbTimeStamp, 5, 4);
    auto* manual = new QHBoxLayout;
    manual->addWidget(BacktrackButton);
    manual->addWidget(UploadButton);
    manual->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(GroupBox1);
    layout->addLayout(manual);
}

void TSampleForm::ConnectHandlers() {
    // Wraps a handler so that EndHandler follows it. A handler therefore never closes the dialog
    // itself: it sets FModalResult, and the wrapper acts on it once the handler has returned. Code
    // that calls a handler directly, as reject() does, must call EndHandler itself if the dialog
    // is to close.
    auto handled = [this](auto handler) {
        return [this, handler] {
            (this->*handler)(sender());
            EndHandler();
        };
    };
    connect(SampleSizeComboBox, &QComboBox::activated, this,
            handled(&TSampleForm::SampleSizeComboBoxChange));
    connect(SampleSizeComboBox->lineEdit(), &QLineEdit::textEdited, this,
            handled(&TSampleForm::SampleSizeComboBoxChange));
    connect(SampleButton, &QPushButton::clicked, this, handled(&TSampleForm::SampleButtonClick));
    connect(UploadButton, &QPushButton::clicked, this, handled(&TSampleForm::UploadButtonClick));
    connect(BacktrackButton, &QPushButton::clicked, this,
            handled(&TSampleForm::BacktrackButtonClick));
    connect(HaltButton, &QPushButton::clicked, this, handled(&TSampleForm::HaltButtonClick));
    connect(Timer1, &QTimer::timeout, this, handled(&TSampleForm::Timer1Timer));
    // More runs take longer: the estimate follows.
    connect(RunsSpinBox, &QSpinBox::valueChanged, this,
            [this] { LabelSampleTime->setText(TimeEstimateText()); });
}

// Closes the dialog when a handler has left a result. During a run it does nothing, because the
// handler is then nested in the run's message pump and the loop still has to see FModalResult; the
// wrapper around SampleButtonClick gets here again after FRunning is cleared.
void TSampleForm::EndHandler() {
    if (FRunning || FModalResult == Running)
        return;
    const int result = FModalResult;
    // Cleared before done(), so that a handler which runs later does not find the old result and
    // close the dialog a second time.
    FModalResult = Running;
    if (isVisible())
        done(result);
}

void TSampleForm::reject() {
    // Esc asks a run to stop, as Cancel does; idle, it closes.
    HaltButtonClick(this);
    EndHandler();
}

void TSampleForm::closeEvent(QCloseEvent* event) {
    if (!FRunning) {
        // QDialog answers a close event by calling reject(), so an idle close takes the same path
        // as Esc.
        QDialog::closeEvent(event);
        return;
    }
    // The close button stops the run (asking when it is long) and then closes
    // the tool as in idle, once the run has ended.
    event->ignore();
    if (FModalResult == Running && !ConfirmStop())
        return;
    // A run that is already stopping needs no second request; it only has to remember to close.
    if (FModalResult == Running)
        StopRun();
    // SampleButtonClick looks at this after its loop has unwound and closes the dialog there.
    FCloseWhenStopped = true;
}

bool TSampleForm::ConfirmStop() {
    // Agrees without asking when nothing runs, when a stop is already under way, or while the
    // series is still young. The age counts from the start of the whole series, not of the current
    // run.
    if (!FRunning || FModalResult != Running ||
        GetTickCount() - FSeriesStart <= AskBeforeStoppingAfterMillis)
        return true;
    return platform::MessageBox(StopQuestion, QString(),
                                platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

QString TSampleForm::RunSuffix() const {
    return FRuns > 1 ? QString(" run %1 of %2").arg(FRun).arg(FRuns) : QString();
}

void TSampleForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Drops a result left from an earlier showing, which would otherwise close the dialog after
    // its first handler.
    FModalResult = Running;
    FormShow(this);
}

void TSampleForm::SetCaption(const QString& caption) {
    setWindowTitle(caption);
    // Painted at once, because the callers often go on to block on the serial line before the
    // event loop could paint.
    repaint();
}

void TSampleForm::SetLabel(QLabel* label, const QString& text) {
    label->setText(text);
    label->repaint();
}

QString TSampleForm::TimeEstimateText() const {
    const int runs = RunsSpinBox->value();
    // Uses the per-sample time that RunTransferred keeps adjusting, so the estimate improves after
    // each transfer of at least 16 samples.
    const double transfer = SampleCount * SecondsPerSampleTransfer;
    QString text;
    if (SampleRateKsps == 0)
        text = QString::asprintf("unknown sample rate; approx. %4.1f seconds to transfer data",
                                 transfer);
    else
        text = QString::asprintf("%4.3f seconds worth of data, plus approx. %4.1f seconds to "
                                 "transfer data",
                                 SampleCount / (SampleRateKsps * 1000), transfer);
    if (runs > 1) {
        // Thousands of samples per second times 1000 gives samples per second: 1024 samples at 10
        // ksps last about 0.102 s. With an unknown rate a burst counts as 2 seconds, matching the
        // 2000 ms that SampleButtonClick assumes.
        const double burst = SampleRateKsps > 0 ? SampleCount / (SampleRateKsps * 1000) : 2.0;
        text += QString(" per run; %1 runs: approx. %2")
                    .arg(runs)
                    .arg(DurationText(runs * (burst + transfer)));
    }
    return text;
}

void TSampleForm::SetUploadRange() {
    // An empty range would show Qt's busy animation; with no size there is nothing to show.
    ProgressBarUpload->setRange(0, std::max<int>(SampleCount, 1));
    ProgressBarUpload->setValue(0);
}

void TSampleForm::FormShow(QObject*) {
    setWindowTitle("Sampling Tool: Idle");
    RouteToUploadGraph = false;
    Timer1->stop();
    HaltButton->setEnabled(false);
    SampleButton->setEnabled(true);
    ProgressBarSample->setRange(0, 1000);
    ProgressBarSample->setValue(0);
    SetUploadRange();
    LabelSampleTime->setText(TimeEstimateText());
    Data3->setVisible(SampleBytes == 3);
}

void TSampleForm::SampleSizeComboBoxChange(QObject*) {
    bool ok = false;
    const int count = SampleSizeComboBox->currentText().trimmed().toInt(&ok);
    // Text that is not a number gives 0, the mark for no size chosen. The handler then returns
    // before querying the module, and SampleButtonClick refuses to start.
    SampleCount = ok ? uint16_t(count) : 0;
    if (SampleCount == 0)
        return;
    // The size goes out as four hexadecimal digits, so 256 samples are sent as Z0100.
    const QString query = QString::asprintf("Z%4.4X", unsigned(SampleCount));
    SetLabel(QueryLabel, query);
    SetLabel(ReplyLabel, ModuleQuery(Link, query.toLatin1().constData()));
    ProgressBarSample->setRange(0, 1000);
    ProgressBarSample->setValue(0);
    SetUploadRange();
    LabelSampleTime->setText(TimeEstimateText());
}

void TSampleForm::SampleButtonClick(QObject*) {
    // The FRunning test keeps a nested click, delivered by the run's own message pump, from
    // starting a second series inside the first.
    if (SampleCount == 0 || FRunning)
        return;
    if (!Link || !Link->AppEnabled || !Link->PortOpen()) {
        platform::MessageBox(NoModuleText, QString(), platform::MB_OK | platform::MB_ICONSTOP);
        return;
    }
    FRunning = true;
    FModalResult = Running;
    // These fields belong to one series and are cleared before the first run. The sums for
    // samples, seconds and repeats then grow across all its runs.
    FCloseWhenStopped = false;
    FLinkFailed = false;
    FRuns = RunsSpinBox->value();
    FSeriesStart = GetTickCount();
    FSamplesDone = 0;
    FSeriesTransferSeconds = 0;
    FSeriesRepeats = 0;
    FFailure.clear();
    FSamples.reset(); // made afresh for this run's link
    const bool oneWindow = OneWindowForAllRuns();

    // Preparation
    QTimer* mainTimer = MainForm ? MainForm->Timer1 : nullptr;
    // Remembers whether the main window's timer was going, so that StopRun restarts it only if it
    // was.
    SavedMainTimer = mainTimer && mainTimer->isActive();
    if (mainTimer)
        mainTimer->stop();
    HaltButton->setEnabled(true);
    SampleButton->setEnabled(false);
    RunsSpinBox->setEnabled(false);
    cbxRunWindows->setEnabled(false);
    bool complete = true;
    // Each failure leaves by break, which skips the increment, so after the loop FRun still names
    // the run that stopped and the warning below can quote it.
    for (FRun = 1; FRun <= FRuns && complete; ++FRun) {
        ProgressBarSample->setValue(0);
        ProgressBarUpload->setValue(0);
        SetLabel(ReplyLabel, "*** Sampling, please wait... ***");
        SetCaption("Sampling Tool: Acquiring Data..." + RunSuffix());
        Link->History.Clear();
        SetLabel(QueryLabel, "C");
        // Samples divided by thousands of samples per second gives milliseconds: 1000 samples at
        // 10 ksps make 100, plus 1 to round up. The progress bar uses it as its range and Acquire
        // as part of its time limit.
        const uint32_t estimate =
            SampleRateKsps > 0 ? uint32_t(SampleCount / SampleRateKsps + 1) : 2000;
        ProgressBarSample->setRange(0, int(estimate));
        ProgressBarSample->setValue(0);

        AcquisitionReply.clear();
        Link->WriteStringWaitForEcho("C");
        const uint32_t t0 = GetTickCount();
        // A stop during the burst ends the series before any graph is made for this run. Resetting
        // FModalResult keeps the dialog open and ready for another start.
        if (!Acquire(t0, estimate)) {
            SetCaption("Sampling Tool: Ready");
            FModalResult = Running;
            SampleButton->setEnabled(true);
            complete = false;
            break;
        }
        if (AcquisitionReply.endsWith('>'))
            AcquisitionReply.chop(1);
        SetLabel(ReplyLabel, QString::fromLatin1(AcquisitionReply));
        ProgressBarSample->setValue(ProgressBarSample->maximum());

        // Transfer
        NextAddr = 0;
        SetCaption("Sampling Tool: Transferring Data..." + RunSuffix());
        SetLabel(NextAddrLabel, "00");
        // A joined series creates its window in the first run only; otherwise each run gets its
        // own. This must come before the run start is recorded, which reads the new window's
        // painter.
        if (FRun == 1 || !oneWindow)
            CreateUploadGraph();
        // Notes the record where this run begins. In a joined window a later run starts one past
        // the painter's current record; in a fresh window it starts at the current one.
        UploadGraphForm->RunStarts.push_back(UploadGraphForm->Painter->ThisRecord() +
                                             (FRun > 1 && oneWindow ? 1 : 0));
        raise();
        RouteToUploadGraph = true;
        const uint32_t t1 = GetTickCount();
        // The transfer is timed twice: t1 in ticks for the figures RunTransferred keeps, and this
        // start in microseconds for the running display.
        FTransferStartMicros = platform::Clock().NowMicros();
        // Zero lets the next ShowTransferProgress through its rate limit.
        FLastProgressMicros = 0;
        ShowTransferProgress(); // each run's progress shows from its start
        complete = Transfer();
        // Called for a stopped transfer too, so its samples and time still enter the series
        // totals.
        RunTransferred(t1);
        if (!complete)
            break;
        // A window per run is scaled as soon as its run is complete, while a joined window waits
        // for Complete, when all its runs are in.
        if (complete && !oneWindow)
            UploadGraphForm->Painter->AutoScaleNow();
    }
    if (complete)
        Complete(FSeriesStart);
    else if (FLinkFailed && FRuns > 1)
        platform::MessageBox(
            QString("The sampling runs stopped in run %1 of %2: the module's reply was not the "
                    "next sample (%3). The samples transferred so far are kept.")
                .arg(FRun)
                .arg(FRuns)
                .arg(QString::fromStdString(FFailure)),
            QString(), platform::MB_OK | platform::MB_ICONWARNING);
    RunsSpinBox->setEnabled(true);
    cbxRunWindows->setEnabled(true);
    LabelSampleTime->setText(TimeEstimateText());
    // Cleared only after the last use of the run's state, since from here EndHandler may close the
    // dialog.
    FRunning = false;
    if (FCloseWhenStopped) {
        FCloseWhenStopped = false;
        // The dialog is closed right here, so the result is cleared first and the wrapper's
        // EndHandler has nothing left to do.
        FModalResult = Running;
        if (isVisible())
            done(CancelRequested);
    }
}

// Waits for the burst's prompt; false when the run was cancelled.
bool TSampleForm::Acquire(uint32_t t0, uint32_t estimate) {
    // The burst's prompt is a reply like any other: it may come as late as the reply limit.
    const uint32_t limit = Link->AppReplyLimit + estimate;
    char buffer[256];
    // Every pass updates the progress, handles Cancel and looks for the prompt,
    // however long the pass before it took.
    while (GetTickCount() - t0 < limit) {
        if (Link->ReadString(buffer, sizeof buffer)) {
            // Keeps at most AcquisitionReplyLimit bytes of the reply; what goes beyond that is
            // dropped.
            const qsizetype room = AcquisitionReplyLimit - AcquisitionReply.size();
            AcquisitionReply.append(buffer,
                                    std::min<qsizetype>(room, qsizetype(std::strlen(buffer))));
        } else {
            // The window is served between waits on the port: Cancel and the
            // progress stay as lively as the eye needs.
            Link->WaitForInput(t0, std::min(limit, GetTickCount() - t0 + PumpMillis));
        }
        const uint32_t now = GetTickCount();
        ProgressBarSample->setValue(int(std::min<uint32_t>(now - t0, estimate)));
        // The request is passed to the module as a prompt character. Moving on to AbortSent keeps
        // the following passes from sending it again, and the loop goes on waiting for the
        // module's own prompt, so its late output does not mix with the next command.
        if (FModalResult == CancelRequested) {
            Link->WriteStringNoEcho(">");
            FModalResult = AbortSent;
        }
        // Signed 64-bit arithmetic keeps the value from wrapping once the estimate has passed. The
        // extra 500 ms round to the nearest second: with an estimate of 2000 and 300 ms gone, 2200
        // / 1000 shows 2.
        const int left = int(int64_t(t0) + estimate + 500 - int64_t(now)) / 1000;
        SetCaption(QString("Sampling Tool: %1... %2 sec left")
                       .arg(FModalResult == Running ? "Acquiring Data" : "Cancelling, please wait")
                       .arg(left) +
                   RunSuffix());
        platform::ProcessMessages();
        if (AcquisitionReply.endsWith('>')) {
            AcquisitionReply.chop(1);
            ProgressBarSample->setValue(ProgressBarSample->maximum());
            break;
        }
    }
    // Only a stop gives false. When the limit runs out without a prompt the result is still true,
    // and the first fetch of the transfer then meets whatever state the module is in.
    return FModalResult == Running;
}

void TSampleForm::CreateUploadGraph() {
    UploadGraphForm = new TGraphForm;
    KeepUntilQuit(UploadGraphForm);
    const bool joined = FRuns > 1 && OneWindowForAllRuns();
    // Run numbers go on from window to window. With SampleRun at 4 and three joined runs the title
    // reads 5-7 and SampleRun ends at 7, so the next window starts at 8.
    ++SampleRun;
    QString runText = joined
                          ? QString("(Sample Runs %1-%2)").arg(SampleRun).arg(SampleRun + FRuns - 1)
                          : QString("(Sample Run %1)").arg(SampleRun);
    if (joined)
        SampleRun += FRuns - 1;
    if (!EditSampleTitle->text().isEmpty())
        runText = EditSampleTitle->text() + " " + runText;
    QString caption = runText + " " + SampleRateText(SampleRateKsps);
    if (cbTimeStamp->isChecked())
        caption += " " + TimeStampText(QDateTime::currentDateTime());
    UploadGraphForm->setWindowTitle(caption);
    UploadGraphForm->show();

    OvGraphPainter* upload = UploadGraphForm->Painter;
    OvGraphPainter* realTime = GraphForm->Painter;
    // A joined window needs room for all runs: 256 samples in 4 runs make 1024 records, which also
    // become the right end of the x axis.
    const unsigned records = joined ? unsigned(SampleCount) * unsigned(FRuns) : SampleCount;
    upload->SetNumRecords(records);
    upload->SetNumChannels(realTime->NumChannels());
    UploadGraphForm->SetSubLsbs(GraphForm->SubLsbCount);
    // The colour is read for the painter's current channel, so the real-time graph is switched to
    // the sampled channel for a moment and then put back, leaving its own selection as it was.
    const unsigned realTimeChannel = realTime->ThisChannel();
    realTime->SetThisChannel(unsigned(CurrentChannel));
    upload->SetThisChannel(unsigned(CurrentChannel));
    upload->SetThisPlotColor(realTime->ThisPlotColor());
    realTime->SetThisChannel(realTimeChannel);
    // Scaling rests while the samples stream in; AutoScaleNow does it in one go once they are
    // complete.
    upload->SetAutoScale(false);
    // The callback holds this window's own pointer, because UploadGraphForm points to another
    // window as soon as the next one is created.
    TGraphForm* window = UploadGraphForm;
    upload->SetOnScaleChange([window](QObject* sender) { window->ScaleChange(sender); });
    upload->SetXRight(records);
    UploadGraphForm->Unsaved = true;
}

// One sample after the other; false when the transfer was stopped.
bool TSampleForm::Transfer() {
    // The serial window's history kept every exchange only to be cleared each
    // 50 lines, and writing it cost more than the exchange: it rests meanwhile.
    const bool captureTx = Link->CaptureTx, captureRx = Link->CaptureRx;
    const bool receivedShown = Link->ReceivedShown();
    Link->CaptureTx = Link->CaptureRx = false;
    Link->SetReceivedShown(false);
    const bool complete = TransferSamples();
    Link->CaptureTx = captureTx;
    Link->CaptureRx = captureRx;
    Link->SetReceivedShown(receivedShown);
    return complete;
}

bool TSampleForm::TransferSamples() {
    StreamedDisplay display(UploadGraphForm);
    uint64_t shownAt = 0;
    // UploadButtonClick moves the bar by one on each call, and that is what ends this loop. A
    // progress bar ignores values outside its range, so its maximum must not be below SampleCount.
    while (ProgressBarUpload->value() < SampleCount) {
        UploadButtonClick(this);
        if (Link->History.Count() > 50)
            Link->History.Clear();
        // Painting every sample's labels cost several times the exchange
        // itself: the window is served a few dozen times a second instead,
        // which keeps it painting, its progress moving and Cancel taken.
        const uint64_t now = platform::Clock().NowMicros();
        if (shownAt == 0 || now - shownAt >= DisplayMillis * 1000 || FModalResult != Running ||
            ProgressBarUpload->value() >= SampleCount) {
            shownAt = now;
            display.Show();
            ShowDiagnostics();
            ShowTransferProgress();
            platform::ProcessMessages();
        }
        // Reached both for a cancel taken in ProcessMessages and for a failed fetch, since
        // UploadButtonClick calls StopRun itself. Clearing the result keeps the dialog open; a
        // requested close is remembered in FCloseWhenStopped instead.
        if (FModalResult != Running) {
            SetCaption("Sampling Tool: Canceled");
            FModalResult = Running;
            SampleButton->setEnabled(true);
            return false;
        }
    }
    return true;
}

// The percentage of the whole series and the time left, from the time the
// samples so far took (the learned estimate until there are a few).
void TSampleForm::ShowTransferProgress() {
    // Read without moving a virtual clock: the progress must not cost line time.
    const uint64_t now = platform::Clock().NowMicros();
    // Refreshes at most four times a second, except for the first call of a run and its last
    // sample.
    if (FLastProgressMicros != 0 && now - FLastProgressMicros < 250'000 &&
        ProgressBarUpload->value() < SampleCount)
        return;
    FLastProgressMicros = now;
    const uint64_t total = uint64_t(SampleCount) * uint64_t(FRuns);
    // Counts over the whole series: in the second of two runs of 1000 samples, with the bar at
    // 500, 1500 of 2000 are done, or 75%. If they took 30 s, the remaining 500 need about 10 s.
    const uint64_t done = FSamplesDone + uint64_t(ProgressBarUpload->value());
    const double spent = FSeriesTransferSeconds + double(now - FTransferStartMicros) / 1e6;
    const double perSample = done >= 16 ? spent / double(done) : SecondsPerSampleTransfer;
    const double burst = SampleRateKsps > 0 ? SampleCount / (SampleRateKsps * 1000) : 2.0;
    // The min keeps the unsigned subtraction from wrapping. Bursts of runs still to come are
    // added, as the transfer time does not contain them.
    const double left = double(total - std::min(done, total)) * perSample + (FRuns - FRun) * burst;
    QString text = QString("%1% transferred, %2 left")
                       .arg(int(100.0 * double(done) / double(std::max<uint64_t>(total, 1))))
                       .arg(DurationText(left));
    if (FRuns > 1)
        text =
            QString("Run %1 of %2, %3 of %4 samples: ").arg(FRun).arg(FRuns).arg(done).arg(total) +
            text;
    SetLabel(LabelSampleTime, text);
}

// A run's transfer has ended, complete or not: its window fits its scales, and
// what the transfer took teaches the next estimate.
void TSampleForm::RunTransferred(uint32_t t1) {
    const uint32_t t2 = GetTickCount();
    const int transferred = ProgressBarUpload->value();
    const double seconds = (t2 - t1) / 1000.0;
    FSamplesDone += uint64_t(transferred);
    // Only transfer time is summed, never the bursts. The learned time per sample then moves four
    // fifths of the way to this run's figure: from 0.030 s, a run at 0.010 s gives 0.006 + 0.008 =
    // 0.014 s.
    FSeriesTransferSeconds += seconds;
    // A few samples say little about the time per sample.
    if (transferred >= 16)
        SecondsPerSampleTransfer = 0.2 * SecondsPerSampleTransfer + 0.8 * (seconds / transferred);
}

void TSampleForm::Complete(uint32_t t0) {
    const uint32_t t2 = GetTickCount();
    UploadGraphForm->Painter->AutoScaleNow();
    if (cbSummary->isChecked()) {
        // The elapsed time runs from the start of the series and includes the bursts; the time per
        // sample is taken from the transfers alone.
        QString summary = QString::asprintf(
            "Total elapsed time %4.2f sec.\n%4.2f sec transfer time; %4.3f "
            "msec per sample",
            (t2 - t0) / 1000.0, FSeriesTransferSeconds,
            FSeriesTransferSeconds / double(std::max<uint64_t>(FSamplesDone, 1)) * 1000);
        // What a noisy line cost.
        if (FSeriesRepeats > 0)
            summary += QString("\n%1 %2 asked again after a damaged reply")
                           .arg(FSeriesRepeats)
                           .arg(FSeriesRepeats == 1 ? "sample was" : "samples were");
        platform::MessageBox(summary);
    }
    RouteToUploadGraph = false;
    // The dialog closes with this result after SampleButtonClick has returned, unless a close was
    // requested meanwhile.
    FModalResult = Finished;
}

SampleTransfer& TSampleForm::Samples() {
    // Made on first use, by a run or by a single step. The lambdas look up Link at each call, but
    // the reply limit is fixed here, which is why each series drops the old object first.
    if (!FSamples)
        FSamples.emplace([this](const char* query) { return QByteArray(ModuleQuery(Link, query)); },
                         [this] { return Link ? Link->LastReplyEnd : ReplyEnd::Whole; },
                         Link ? Link->AppReplyLimit : TSerialLink::DefaultAppReplyLimit);
    return *FSamples;
}

// Fetches one sample and passes it on. The transfer loop, the button and the timer all come
// through here, so a failure must stop each of them, which StopRun does.
void TSampleForm::UploadButtonClick(QObject*) {
    if (SampleCount == 0) {
        Timer1->stop();
        return;
    }
    ProgressBarUpload->setValue(ProgressBarUpload->value() + 1);
    const uint64_t repeatsBefore = Samples().Repeats();
    const SampleTransfer::Fetched fetched = Samples().Fetch(NextAddr);
    // Repeats() keeps counting over the object's life, so only the growth during this fetch is
    // added.
    FSeriesRepeats += Samples().Repeats() - repeatsBefore;
    FLastReply = fetched.Reply;
    FLastSample = fetched.Ok ? std::optional<SampleReply>(fetched.Sample) : std::nullopt;
    if (!fetched.Ok) {
        if (fetched.EndOfData && UploadGraphForm)
            UploadGraphForm->Painter->SetAutoScale(true);
        ShowDiagnostics();
        // Lets SampleButtonClick tell a failed exchange from a cancel by the user, since both end
        // in StopRun.
        FLinkFailed = true;
        FFailure = fetched.Problem;
        StopRun();
        return;
    }
    ReadingHigh = fetched.Sample.raw.high;
    ReadingLow = fetched.Sample.raw.low;
    // The address is one byte and wraps: 0xFE plus a step of 3 gives 0x01.
    NextAddr = uint8_t(NextAddr + fetched.Sample.step);
    MainForm->ProcessReading();
    // A run shows the last exchange at each turn of the window's messages;
    // a step by hand shows it at once.
    if (!FRunning)
        ShowDiagnostics();
}

void TSampleForm::ShowDiagnostics() {
    const QByteArray& reply = FLastReply;
    QueryLabel->setText("U");
    ReplyLabel->setText(QString::fromLatin1(reply));
    // After a failed fetch the address and data of the last good sample stay on display, beside
    // the reply that failed.
    if (FLastSample) {
        AddrLabel->setText(QString::fromLatin1(reply.left(2)));
        Addr->setText(QString::asprintf("%2.2X", FLastSample->address));
        DataLabel->setText(QString::fromLatin1(reply.mid(2)));
        Data1->setText(QString::asprintf("%2.2X", FLastSample->raw.high));
        Data2->setText(QString::asprintf("%2.2X", FLastSample->raw.low));
    }
    NextAddrLabel->setText(QString::asprintf("%2.2X", NextAddr));
}

void TSampleForm::BacktrackButtonClick(QObject*) {
    if (SampleCount == 0)
        return;
    SetLabel(QueryLabel, "-");
    SetLabel(ReplyLabel, ModuleQuery(Link, "-"));
    // Wraps the other way round: with 3 bytes per sample, 0x01 goes back to 0xFE.
    NextAddr = uint8_t(NextAddr - SampleBytes);
    SetLabel(NextAddrLabel, QString::asprintf("%2.2X", NextAddr));
    ProgressBarUpload->setValue(
        std::max(ProgressBarUpload->minimum(), ProgressBarUpload->value() - 1));
}

void TSampleForm::HaltButtonClick(QObject*) {
    if (ConfirmStop())
        StopRun();
}

// Only asks for the stop. The loop that is running sees FModalResult at its next check and unwinds
// by itself; with no run, EndHandler closes the dialog.
void TSampleForm::StopRun() {
    SetCaption("Sampling Tool: Cancelling, please wait...");
    RouteToUploadGraph = false;
    Timer1->stop();
    if (MainForm && SavedMainTimer)
        MainForm->Timer1->start();
    else if (MainForm)
        MainForm->Timer1->stop();
    HaltButton->setEnabled(false);
    FModalResult = CancelRequested;
}

void TSampleForm::Timer1Timer(QObject* sender) {
    UploadButtonClick(sender);
}
