/*
 * Runs the main window: it builds the control fields, readings, statistics and menus, makes the
 * serial connection and ends the program. The constructor creates the widgets before
 * ConnectHandlers uses them, and FormCreate then publishes the label pointers. FormShow fills in
 * the settings and holds the serial dialog open; from then on the link's signals drive
 * FollowSerialPort and DeviceLost, which share FResumeReading. closeEvent lets the graph windows
 * object first, then shuts the port and sets FClosed, which FormShow tests because closing can
 * happen while its dialog is still running.
 */
#include "MainForm.h"

#include "AppSettings.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "DynamicLibrary.h"
#include "HelpWindow.h"
#include "SerialForm.h"
#include "TimerPause.h"
#include "ValueQueue.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

TMainForm* MainForm = nullptr;
// These three hold copies of the window's label pointers, null until FormCreate fills them. The
// window's frames own the labels, so nothing is to be deleted through these arrays.
std::array<QLabel*, 8> ChannelLabels{};
std::array<QLabel*, 8> VoltLabels{};
std::array<QLabel*, 8> CodeLabels{};

namespace {
const char* const UnknownVolts = "+?.??? V";
const char* const UnknownCode = "???";
const char* const NotConnectedCaption = "QDC7316 Evaluation Kit - Not Connected";

// Editable, so that a value can be typed as well as picked; ConnectHandlers listens for both.
QComboBox* controlField(const QStringList& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

// A pixel size of 0 keeps the default font's size and only makes it bold.
QLabel* boldLabel(const QString& text, QWidget* parent, int pixelSize = 0) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}
} // namespace

// The order matters: the queue must exist before BuildWindow sets its length, and the widgets and
// menu actions before ConnectHandlers connects them.
TMainForm::TMainForm(QWidget* owner) : QMainWindow(owner), FQueue(new TOvQueue(nullptr)) {
    setObjectName("MainForm");
    ResetConverterSettings();
    ReadingHigh = ReadingLow = 0;
    BuildWindow();
    BuildMenus();
    ConnectHandlers();
    FormCreate(this);
}

TMainForm::~TMainForm() = default;

// User actions only: selecting an item in code raises no change event.
void TMainForm::ConnectHandlers() {
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    connect(UpdateButton, &QPushButton::clicked, this, [this] { UpdateButtonClick(UpdateButton); });
    // Unlike a combo box's activated signal, toggled also fires when code changes the box. The
    // setChecked calls in FormShow and FollowSerialPort therefore run this handler too, if the box
    // was not checked already.
    connect(AUTOREADcheckbox, &QCheckBox::toggled, this,
            [this] { AUTOREADcheckboxClick(AUTOREADcheckbox); });
    connect(TareCheckBox, &QCheckBox::toggled, this, [this] { TareCheckBoxClick(TareCheckBox); });
    connect(SetVrefButton, &QPushButton::clicked, this,
            [this] { SetVrefButtonClick(SetVrefButton); });
    connect(VrefEdit, &QLineEdit::returnPressed, this, [this] { SetVrefButtonClick(VrefEdit); });
    connect(ClearStatisticsButton, &QPushButton::clicked, this,
            [this] { ClearStatisticsButtonClick(ClearStatisticsButton); });
    connect(UpdateRateComboBox, &QComboBox::activated, this,
            [this] { UpdateRateComboBoxChange(UpdateRateComboBox); });
    // Fires on Enter and when the field loses the focus, so a typed interval is taken up without a
    // choice from the list.
    connect(UpdateRateComboBox->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { UpdateRateComboBoxExit(UpdateRateComboBox); });
    for (QComboBox* field : ControlFields()) {
        connect(field, &QComboBox::activated, this,
                [this, field] { CtrlWordComboBoxChange(field); });
        // Comes with each keystroke, so the handler also sees half-typed text. It stays silent
        // when code sets the text, which textChanged would not.
        connect(field->lineEdit(), &QLineEdit::textEdited, this,
                [this, field] { CtrlWordComboBoxChange(field); });
    }

    for (int ch = 0; ch < 8; ++ch) {
        // The channel is captured by value; by reference, the handlers would look at a loop
        // variable that no longer exists.
        connect(menuInputCH[ch], &QAction::triggered, this, [this, ch] { menuInputCHClick(ch); });
        connect(menuColorCH[ch], &QAction::triggered, this, [this, ch] { menuColorCHClick(ch); });
    }
    // Clicks the real button, so the menu item does nothing while the button is disabled.
    connect(menuInputRead, &QAction::triggered, UpdateButton, &QPushButton::click);
    connect(menuInputScanAll1, &QAction::triggered, this,
            [this] { menuInputScanAll1Click(menuInputScanAll1); });
    // Runs just before the menu opens, in time to bring its check marks up to date.
    connect(menuView1, &QMenu::aboutToShow, this, [this] { menuView1Click(menuView1); });
    connect(menuViewRealtimeGraph1, &QAction::triggered, this,
            [this] { menuViewRealtimeGraph1Click(menuViewRealtimeGraph1); });
    connect(menuViewCOMPortDebug1, &QAction::triggered, this,
            [this] { menuViewCOMPortDebug1Click(menuViewCOMPortDebug1); });
    connect(menuColorsStandard1, &QAction::triggered, this,
            [this] { menuColorsStandard1Click(menuColorsStandard1); });
    connect(menuSample1, &QAction::triggered, this, [this] { menuSample1Click(menuSample1); });
    connect(menuHelpIndex, &QAction::triggered, this,
            [this] { menuHelpIndexClick(menuHelpIndex); });
    connect(menuHelpAbout, &QAction::triggered, this,
            [this] { menuHelpAboutClick(menuHelpAbout); });
}

// Needs the central widget, so BuildWindow sets that first. The index counts from 0 and the object
// name from 1: index 4 is "Shape5".
QFrame* TMainForm::NewShape(int index) {
    auto* shape = new QFrame(centralWidget());
    shape->setObjectName(QString("Shape%1").arg(index + 1));
    shape->setFrameShape(QFrame::StyledPanel);
    shape->setFrameShadow(QFrame::Raised);
    Shape[index] = shape;
    return shape;
}

QFrame* TMainForm::BuildControlByteRow() {
    QFrame* row = NewShape(4);
    ComboBox1 = controlField({"1 start bit"}, row);
    // The three bits are not the channel number in binary: channel 1 is 100 and channel 6 is 011.
    // "000 scan" has the same bits as "000 ch0", so the bits alone do not tell the two apart.
    ComboBox2 = controlField({"000 ch0", "100 ch1", "001 ch2", "101 ch3", "010 ch4", "110 ch5",
                              "011 ch6", "111 ch7", "000 scan"},
                             row);
    ComboBox2->setMaxVisibleItems(9);
    ComboBox3 = controlField({"0 bipolar", "1 unipolar"}, row);
    ComboBox4 = controlField({"0 differential", "1 single-ended"}, row);
    ComboBox5 = controlField(
        {"00 full power-down", "01 fast power-down", "10 reserved", "11 normal operation"}, row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 4, 4, 4);
    for (QComboBox* field : {ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5})
        layout->addWidget(field, 1);
    return row;
}

QFrame* TMainForm::BuildChannelColumn() {
    QFrame* frame = NewShape(0);
    auto* grid = new QGridLayout(frame);
    grid->setVerticalSpacing(2);
    for (int ch = 0; ch < 8; ++ch) {
        LabelCH[ch] = new QLabel(QString("CH%1").arg(ch), frame);
        Vin[ch] = boldLabel(UnknownVolts, frame, 13);
        Vin[ch]->setAttribute(Qt::WA_TranslucentBackground);
        Vin[ch]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Room for the widest reading, so the columns do not shift as values change. It is
        // measured after boldLabel has set the font, since the width depends on it.
        Vin[ch]->setMinimumWidth(Vin[ch]->fontMetrics().horizontalAdvance("-8.888 V") + 6);
        Code[ch] = new QLabel(UnknownCode, frame);
        Code[ch]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Code[ch]->setMinimumWidth(Code[ch]->fontMetrics().horizontalAdvance("88888") + 4);
        grid->addWidget(LabelCH[ch], ch, 0);
        grid->addWidget(Vin[ch], ch, 1);
        grid->addWidget(Code[ch], ch, 2);
    }
    return frame;
}

QFrame* TMainForm::BuildReadGroup() {
    QFrame* frame = NewShape(1);
    StatusLabel = boldLabel("*", frame, 32);
    StatusLabel->setStyleSheet("color: red");
    StatusLabel->setAlignment(Qt::AlignCenter);
    StatusLabel->setMinimumWidth(StatusLabel->fontMetrics().horizontalAdvance("!") + 16);
    UpdateButton = new QPushButton("&Read", frame);
    AUTOREADcheckbox = new QCheckBox("Read Every", frame);
    UpdateRateComboBox = new QComboBox(frame);
    UpdateRateComboBox->setEditable(true);
    UpdateRateComboBox->addItems(
        {"60", "100", "200", "500", "1000", "2000", "5000", "10000", "20000", "30000", "60000"});
    // Holds only until FormShow puts the saved interval, or 100, in its place.
    UpdateRateComboBox->setCurrentText("500");
    // A typed interval is checked, not added to the list, and taken as typed:
    // completing "20" to the item "200" would change it without a word.
    UpdateRateComboBox->setInsertPolicy(QComboBox::NoInsert);
    UpdateRateComboBox->setCompleter(nullptr);
    Label1 = new QLabel("msec", frame);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(StatusLabel, 0, 0, 2, 1);
    grid->addWidget(UpdateButton, 0, 1, 1, 2);
    grid->addWidget(AUTOREADcheckbox, 1, 1, 1, 2);
    grid->addWidget(UpdateRateComboBox, 2, 1);
    grid->addWidget(Label1, 2, 2);
    return frame;
}

QFrame* TMainForm::BuildVrefGroup() {
    QFrame* frame = NewShape(2);
    LabelSampleRate = new QLabel("Sample rate: 6 ksps", frame);
    SetVrefButton = new QPushButton("Set Vref", frame);
    // A first text only; FormShow overwrites it with Vref to three decimals.
    VrefEdit = new QLineEdit("4.096", frame);
    VrefEdit->setMaximumWidth(VrefEdit->fontMetrics().horizontalAdvance("88.8888") + 12);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(LabelSampleRate, 0, 0, 1, 2);
    grid->addWidget(SetVrefButton, 1, 0);
    grid->addWidget(VrefEdit, 1, 1);
    return frame;
}

QFrame* TMainForm::BuildStatisticsGroup() {
    QFrame* frame = NewShape(3);
    LabelStatistics = boldLabel("Statistics of CH0", frame);
    Label6 = new QLabel("Average", frame);
    VAvg = boldLabel(UnknownVolts, frame);
    CodeAvg = new QLabel(UnknownCode, frame);
    Label3 = new QLabel("Rms", frame);
    CodeRms = boldLabel(UnknownVolts, frame);
    Label7 = new QLabel("Minimum", frame);
    VMin = boldLabel(UnknownVolts, frame);
    CodeMin = new QLabel(UnknownCode, frame);
    Label8 = new QLabel("Maximum", frame);
    VMax = boldLabel(UnknownVolts, frame);
    CodeMax = new QLabel(UnknownCode, frame);
    TareCheckBox = new QCheckBox("Tare Offset = 0", frame);
    ClearStatisticsButton = new QPushButton("Clear Statistics", frame);
    auto* grid = new QGridLayout(frame);
    grid->setVerticalSpacing(2);
    // A null entry leaves its cell empty: the Rms row has one figure where the others have two.
    const std::array<std::array<QLabel*, 3>, 4> rows = {{{Label6, VAvg, CodeAvg},
                                                         {Label3, CodeRms, nullptr},
                                                         {Label7, VMin, CodeMin},
                                                         {Label8, VMax, CodeMax}}};
    grid->addWidget(LabelStatistics, 0, 0, 1, 3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (QLabel* label = rows[r][c]) {
                // Captions in column 0 keep their left alignment; only the figures are aligned
                // right.
                if (c > 0)
                    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // Row 0 holds the heading, so the four rows land in 1 to 4, and the box and the
                // button below take 5 and 6.
                grid->addWidget(label, r + 1, c);
            }
    grid->addWidget(TareCheckBox, 5, 0, 1, 3);
    grid->addWidget(ClearStatisticsButton, 6, 0, 1, 3);
    return frame;
}

void TMainForm::BuildWindow() {
    setWindowTitle(NotConnectedCaption);
    resize(442, 321);
    // Must come before the frames are built, because NewShape makes them children of this widget.
    setCentralWidget(new QWidget(this));

    Timer1 = new QTimer(this);
    SetAutoReadTimer(Timer1);
    Timer1->setInterval(1000);
    // Started before its handler is connected, which loses nothing: ticks are delivered by the
    // event loop, and the constructor does not run one.
    Timer1->start();
    FQueue->SetLength(10);

    QFrame* controlByte = BuildControlByteRow();
    QFrame* channels = BuildChannelColumn();
    QFrame* read = BuildReadGroup();
    QFrame* vref = BuildVrefGroup();
    QFrame* statistics = BuildStatisticsGroup();

    // The layouts alone fix where the frames go; the order in which they were built does not
    // matter.
    auto* right = new QVBoxLayout;
    right->addWidget(read);
    right->addWidget(vref);
    right->addWidget(statistics);
    auto* body = new QHBoxLayout;
    body->addWidget(channels);
    body->addLayout(right);
    auto* layout = new QVBoxLayout(centralWidget());
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(controlByte);
    // The stretch gives spare height to the readings, not to the row of control fields.
    layout->addLayout(body, 1);
}

void TMainForm::BuildMenus() {
    MainMenu1 = menuBar();
    menuInput1 = MainMenu1->addMenu("&Input");
    // The ampersand comes before the digit, so with the menu open the keys 0 to 7 choose a
    // channel.
    for (int ch = 0; ch < 8; ++ch)
        menuInputCH[ch] = menuInput1->addAction(QString("CH&%1").arg(ch));
    menuInputScanAll1 = menuInput1->addAction("&Scan All inputs");
    menuInput1->addSeparator();
    menuInputRead = menuInput1->addAction("&Read");
    menuInputRead->setShortcut(Qt::Key_F5);
    menuView1 = MainMenu1->addMenu("&View");
    menuViewRealtimeGraph1 = menuView1->addAction("&Real time graph");
    menuViewRealtimeGraph1->setCheckable(true);
    menuViewCOMPortDebug1 = menuView1->addAction("&COM Port Debug");
    menuViewCOMPortDebug1->setCheckable(true);
    menuColors1 = MainMenu1->addMenu("&Colors");
    menuColorsStandard1 = menuColors1->addAction("&Standard Colors");
    for (int ch = 0; ch < 8; ++ch)
        menuColorCH[ch] = menuColors1->addAction(QString("Color CH&%1").arg(ch));
    // An action directly on the menu bar, with no menu below it: one click on it samples.
    menuSample1 = MainMenu1->addAction("&Sample!");
    menuHelp = MainMenu1->addMenu("&Help");
    menuHelpIndex = menuHelp->addAction("Index");
    // F1 from any of the program's windows.
    menuHelpIndex->setShortcut(QKeySequence::HelpContents);
    menuHelpIndex->setShortcutContext(Qt::ApplicationShortcut);
    menuHelpAbout = menuHelp->addAction("About...");
    HelpPage = std::filesystem::path(platform::ProgramFolder()) / "HELPFILE.HTM";
    HelpWindowOver(nullptr);
}

void TMainForm::FormCreate(QObject* sender) {
    ChannelLabels = LabelCH;
    VoltLabels = Vin;
    CodeLabels = Code;
    QSPIcomboboxChange(sender);
}

void TMainForm::QSPIcomboboxChange(QObject*) {}

// The second stage of the start, run once there is a window to show. It waits in the serial dialog
// and goes on afterwards whether or not a link was made; only a closed program stops it early.
void TMainForm::FormShow(QObject* sender) {
    Timer1->stop();
    // The defaults and what the last session left are shown from the start; the
    // byte is not sent: the firmware keeps its own until a change.
    const std::array<int, 5> defaults = {0, 0, 1, 1, 3};
    // The indices pick the start bit, ch0, unipolar, single-ended and normal operation. Read in
    // that order their bits are 1, 000, 1, 1 and 11, or 10001111.
    for (int i = 0; i < 5; ++i)
        ControlFields()[i]->setCurrentIndex(defaults[i]);
    UpdateRateComboBox->setCurrentText(AppSettings::ReadIntervalText("100"));
    // Called by hand because setting the text in code raises neither of the signals connected for
    // this field.
    UpdateRateComboBoxChange(sender);
    VrefEdit->setText(QString::asprintf("%5.3f", Vref));
    SerialForm->SelectFilename("KIT7316.ALD");
    // Only closing stays open to the user here: nothing else may talk to the
    // port while the link is being made.
    setEnabled(false);
    // Runs an event loop of its own, so other events, a close of this window among them, are
    // handled before it returns.
    const int result = SerialForm->ShowModal();
    setEnabled(true);
    if (FClosed)
        return; // closed meanwhile: the program is ending
    if (result == mrOk) {
        // Called directly because the signal that normally does this is connected only below,
        // after the first connection has been made.
        FollowSerialPort();
        AUTOREADcheckbox->setChecked(true);
        Timer1->start();
    }
    // A later reconnection, perhaps on another port, renames the window too.
    connect(Link, &TSerialLink::ApplicationModeEntered, this, &TMainForm::FollowSerialPort,
            Qt::UniqueConnection);
    // The unique flag on both connections keeps them single if this method runs again; otherwise
    // each event would be handled twice.
    connect(Link, &TSerialLink::DeviceLost, this, &TMainForm::DeviceLost, Qt::UniqueConnection);

    UpdateButtonClick(sender);
    // On a first run the live graph opens beside this window, not over it; so
    // does a place saved at another scale that would now cover this window.
    if (!GraphForm->isVisible() && (!AppSettings::WindowGeometryRestored("Graph") ||
                                    (AppSettings::WindowGeometryRescaled("Graph") &&
                                     WindowPlacement::CoversMainWindow(*GraphForm))))
        WindowPlacement::PlaceBeside(*GraphForm, *this);
    GraphForm->show();
    UpdateChannelLabelColors();
}

void TMainForm::FollowSerialPort() {
    setWindowTitle(QString("Orvex QDC7316 on %1").arg(SerialForm->cbxHwPort->currentText()));
    statusBar()->clearMessage();
    // Reading that the lost device interrupted goes on, as after the first connection.
    if (std::exchange(FResumeReading, false)) {
        // The exchange above reads and clears the flag in one step, so one loss resumes reading
        // once. On a first connection the flag is false and FormShow starts the reading itself.
        AUTOREADcheckbox->setChecked(true);
        Timer1->start();
    }
}

void TMainForm::DeviceLost(const QString& line) {
    setWindowTitle(NotConnectedCaption);
    statusBar()->showMessage(line + ". Connect again with View, COM Port Debug, then Ok.");
    // Only ever raises the flag. If a second loss is reported after the box has been cleared, the
    // first one's wish to resume still stands until FollowSerialPort uses it up.
    FResumeReading = FResumeReading || AUTOREADcheckbox->isChecked();
}

// Ends the serial work by the same path as the dialog's own Stop button.
void TMainForm::FormClose(QObject* sender) {
    if (SerialForm)
        SerialForm->btnStopClick(sender);
}

// Asks in one pass and hides in another: if the second of three graphs refuses, the first is still
// on screen and the program carries on. Graphs that are not visible are not asked.
bool TMainForm::GraphWindowsAgreeToQuit() {
    // The live graph first, then every other graph window shown.
    std::vector<TGraphForm*> graphs;
    if (GraphForm && GraphForm->isVisible())
        graphs.push_back(GraphForm);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* graph = qobject_cast<TGraphForm*>(window);
            graph && graph != GraphForm && graph->isVisible())
            graphs.push_back(graph);
    for (TGraphForm* graph : graphs) {
        // Starts as consent; the graph's query has to clear it to stop the quit.
        bool canClose = true;
        graph->FormCloseQuery(this, canClose);
        if (!canClose)
            return false;
    }
    // Answered: the quit's own closing must not ask them again.
    for (TGraphForm* graph : graphs)
        graph->hide();
    return true;
}

// Grows the window back when it is given less room than its contents need. With a minimum of 442
// by 400, a change to 500 by 300 ends at 500 by 400, since expandedTo keeps the larger of each
// measure.
void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const QSize least = minimumSizeHint();
    if (event->size().width() >= least.width() && event->size().height() >= least.height())
        return;
    // Once the window system has finished this change, not inside it.
    QTimer::singleShot(0, this, [this] {
        // Measured afresh, because the size may have changed again before this runs. The native
        // window is tested too, as a widget can exist without one.
        const QSize smallest = minimumSizeHint();
        if (windowHandle() && (width() < smallest.width() || height() < smallest.height()))
            windowHandle()->resize(size().expandedTo(smallest));
    });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Nothing closes before every unsaved graph has had its say.
    if (!FClosed && !GraphWindowsAgreeToQuit()) {
        // A refusal leaves everything running: the serial timer and the port are touched only
        // below.
        event->ignore();
        return;
    }
    // The program ends: no later step of the connection may open a port again.
    if (SerialForm)
        SerialForm->Timer1->stop();
    // The timer is stopped before this and the port tested after it, so a port opened by a late
    // step is still closed.
    FormClose(this);
    if (Link && Link->PortOpen())
        Link->DoClosePort(); // the stop's own step had gone on to a port
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, whatever else is still shown.
    if (event->isAccepted()) {
        // Set before the quit, so that FormShow, if still waiting in its dialog, returns at once,
        // and a second close does not ask the graphs again.
        FClosed = true;
        QCoreApplication::quit();
    }
}
