// The serial window: its panels, menus and construction, and how it shows its link.
#include "SerialForm.h"

#include "Application.h"
#include "MessageBox.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <iterator>
#include <span>

// Builds the serial window's panels and menus in code and wires them so that the user's actions
// reach the link. The private constructor fixes the order: widgets first, then the menus that
// attach to their layout, then the handlers, and the link's step timer last. The ticks of the
// view, timer and millisecond menus are worked out again from the panels, the timer or the link
// when a menu opens, so the menus keep no state of their own to go stale. ShowModal,
// SetModalResult, reject and closeEvent share FInModal and FModalResult, which decide how a
// showing ends and what its caller gets.
TSerialForm* SerialForm = nullptr;

namespace {
// Fills both the firmware and the hardware baud boxes. Both are editable, so these are suggestions
// and not the limit of what can be entered.
const QStringList StandardBauds = {"1200", "4800", "9600", "19200"};
// Menu item i stands for entry i of its table, here and in ReplyLimits. Adding or moving an entry
// is enough to change the menu, since the items are made from the table.
const int QueryTimeouts[] = {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
const int ReplyLimits[] = {250, 500, 1000, 2000, 5000, 10000};
// Read in BuildMenus and written when a limit is chosen; both must use the same key or the choice
// is forgotten at the next start.
const char* const ReplyLimitKey = "SerialForm/ReplyLimit";

// Takes the label's own font and changes only the underline, so the family and size still follow
// the application's style.
QLabel* underlinedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

// The tick is set before any handler can be connected to the new item, so the starting state
// triggers nothing.
QAction* tickItem(QMenu* menu, const QString& text, bool ticked) {
    QAction* item = menu->addAction(text);
    item->setCheckable(true);
    item->setChecked(ticked);
    return item;
}

// One tick item a choice of milliseconds.
QList<QAction*> millisecondItems(QMenu* menu, std::span<const int> choices) {
    // The list keeps the order of the choices, which tickChoice and connectChoices rely on when
    // they pair items and values by index. The items start unticked because the value in use is
    // looked up only when the menu opens.
    QList<QAction*> items;
    for (int ms : choices)
        items.append(tickItem(menu, QString("%1 msec").arg(ms), false));
    return items;
}

// Ticks the item of the choice in use.
void tickChoice(const QList<QAction*>& items, std::span<const int> choices, uint32_t inUse) {
    // Compares each choice with the value in use: with 200 in use, the "200 msec" item gets the
    // tick and the others lose theirs. A value that is not among the choices leaves the whole menu
    // unticked.
    for (int i = 0; i < items.size(); ++i)
        items[i]->setChecked(uint32_t(choices[std::size_t(i)]) == inUse);
}

// A choice's item sets it; the menu ticks the one in use when it opens.
void connectChoices(QMenu* menu, const QList<QAction*>& items, std::span<const int> choices,
                    const std::function<void(uint32_t)>& choose,
                    const std::function<void()>& refresh) {
    QObject::connect(menu, &QMenu::aboutToShow, menu, refresh);
    for (int i = 0; i < items.size(); ++i) {
        // The number is copied into the handler, so the handler does not depend on the span after
        // this function returns.
        const auto ms = uint32_t(choices[std::size_t(i)]);
        QObject::connect(items[i], &QAction::triggered, menu, [choose, refresh, ms] {
            // The value is set first because refresh reads it back. Refresh is needed since a
            // click only flips the clicked item: going from 200 to 500 would leave both ticked,
            // and clicking 500 again would untick the choice still in use.
            choose(ms);
            refresh();
        });
    }
}

// A tick item whose state is kept across runs under the given key; off at first.
QAction* rememberedTickItem(QMenu* menu, const QString& text, const QString& key) {
    // A key that was never stored reads as false. QSettings finds its store by the application's
    // organization and name, so these must be set before the window is built.
    QAction* item = tickItem(menu, text, QSettings().value(key, false).toBool());
    // Connected after the stored state is applied, so reading it back does not write it again. The
    // toggled signal also fires when code changes the tick, so such a change is stored as well.
    QObject::connect(item, &QAction::toggled, item,
                     [key](bool ticked) { QSettings().setValue(key, ticked); });
    return item;
}
} // namespace

// Makes the link here and hands its ownership to the private constructor; the null first argument
// tells that one to use it.
TSerialForm::TSerialForm(QWidget* owner)
    : TSerialForm(nullptr, std::make_unique<TSerialLink>(), owner) {}

// Passes no link to own, so the window's end leaves the caller's link in existence.
TSerialForm::TSerialForm(TSerialLink& link, QWidget* owner) : TSerialForm(&link, nullptr, owner) {}

// One of link and own must be non-null, because Timer1 is read through Link straight away. Members
// are initialized in the order of their declaration: Link takes the raw pointer out of own before
// FOwnLink, declared later, moves it away. Putting FOwnLink ahead of Link in the class would leave
// Link null for a window that makes its own link.
TSerialForm::TSerialForm(TSerialLink* link, std::unique_ptr<TSerialLink> own, QWidget* owner)
    : QDialog(owner), Link(link ? link : own.get()), Timer1(Link->Timer1),
      FOwnLink(std::move(own)) {
    setObjectName("SerialForm");
    BuildWindow();
    BuildMenus();
    ConnectHandlers();

    // Initial values once the window is built; the link starts with its own.
    menuAdvAllow115200baud->setChecked(true);
    menuAdvAllow115200baud->setEnabled(true);
    // Copies the hardware port list with its tool tips, so it must run after BuildWindow has
    // filled that list.
    cbxFriendlyPort->clear();
    for (int i = 0; i < cbxHwPort->count(); ++i) {
        cbxFriendlyPort->addItem(cbxHwPort->itemText(i));
        cbxFriendlyPort->setItemData(i, cbxHwPort->itemData(i, Qt::ToolTipRole), Qt::ToolTipRole);
    }
    // Inserted after the copy, which moves each port down by one together with its tool tip:
    // hardware item 0 is friendly item 1. Code that matches the two lists by index must allow for
    // this shift.
    cbxFriendlyPort->insertItem(0, "Automatic");
    cbxFriendlyPort->setCurrentIndex(0);
    cbxAppQuery->setCurrentIndex(0);
    MainProgressBar->setRange(0, 9);
    MainProgressBar->setValue(0);
    // From here on the link can reach the window, so the controls already exist and have their
    // first values.
    ConnectLink();
    ShowSettings();

    // Needs the menus, since it may enable the debugger item that BuildMenus left disabled.
    FormCreate(this);
    // The timer is the link's and the window only holds a pointer to it. It starts as the last
    // step, once the window is complete.
    Timer1->start();
}

// The body runs while the link still exists, even when the window owns it: FOwnLink is released
// only afterwards, so each step here may still use Link.
TSerialForm::~TSerialForm() {
    FormDestroy(this);
    // Left to Qt, this child would be deleted by the base class, which runs after the members are
    // gone and with them a link the window owns. Hence the explicit delete.
    delete MemoHistory; // it shows the link's lines: gone before them
    MemoHistory = nullptr;
    // Matters for a link that outlives the window: its later signals must not reach a window that
    // is being taken down.
    Link->disconnect(this);
    Link->ConfirmWarning = nullptr; // it asked through this window
}

QFrame* TSerialForm::NewPanel(int height) {
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMinimumHeight(height);
    // The fixed vertical policy keeps a panel from growing, so spare height goes to the history,
    // the one widget with a stretch in the window's layout.
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return panel;
}

// Uses Link for the port names and the history, so Link must be set before this runs. Each widget
// gets a parent, which deletes it; the raw pointers in the class do not own.
void TSerialForm::BuildWindow() {
    setWindowTitle("Orvex Evalution Kit Serial Interface [05/29/2003]");
    resize(410, 411);
    // Centres the window using the size just set, so resize has to come first. On a free area of
    // 1920 by 1040 at the origin, the centre (959, 519) less the window's own (204, 205) puts the
    // corner at (755, 314). With no screen, the position is left to the system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Friendly panel: the one-button connect.
    PanelFriendly = NewPanel(89);
    LabelState = new QLabel("select which port is the Orvex evaluation kit:", PanelFriendly);
    QFont bold = LabelState->font();
    bold.setBold(true);
    LabelState->setFont(bold);
    LabelState->setAlignment(Qt::AlignCenter);
    LabelStatus = new QLabel("click the Ok button to begin ", PanelFriendly);
    LabelStatus->setAlignment(Qt::AlignCenter);
    cbxFriendlyPort = new QComboBox(PanelFriendly);
    cbxFriendlyPort->setEditable(true);
    // A typed name joins both port lists in btnOkClick; the box must not add it
    // to its own list alone when Return is pressed.
    cbxFriendlyPort->setInsertPolicy(QComboBox::NoInsert);
    cbxFriendlyPort->setMinimumContentsLength(12);
    btnOk = new QPushButton("Ok", PanelFriendly);
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    btnStop = new QPushButton("Stop", PanelFriendly);
    btnCancel = new QPushButton("Cancel", PanelFriendly);
    MainProgressBar = new QProgressBar(PanelFriendly);
    MainProgressBar->setTextVisible(false);
    MainProgressBar->setMaximumHeight(12);
    auto* friendly = new QGridLayout(PanelFriendly);
    friendly->setContentsMargins(6, 4, 6, 4);
    friendly->setVerticalSpacing(3);
    friendly->addWidget(LabelState, 0, 0, 1, 4);
    friendly->addWidget(LabelStatus, 1, 0, 1, 4);
    friendly->addWidget(cbxFriendlyPort, 2, 0);
    friendly->addWidget(btnOk, 2, 1);
    friendly->addWidget(btnStop, 2, 2);
    friendly->addWidget(btnCancel, 2, 3);
    friendly->addWidget(MainProgressBar, 3, 0, 1, 4);
    friendly->setColumnStretch(0, 1);

    // Firmware panel: what the monitor said, and its baud rate.
    PanelFirmware = NewPanel(80);
    LabelFirmware1 = underlinedLabel("Firmware", PanelFirmware);
    LabelFirmware = new QLabel("module type and ROM version will be listed here", PanelFirmware);
    LabelFirmware->setWordWrap(true);
    // A single ampersand in a button's text marks a shortcut letter; the doubled one shows as a
    // plain "&".
    btnFwReset = new QPushButton("Reset && Close", PanelFirmware);
    btnFwSetBaud = new QPushButton("Change Baud Rate", PanelFirmware);
    cbxFwBaud = new QComboBox(PanelFirmware);
    cbxFwBaud->setEditable(true);
    cbxFwBaud->addItems(StandardBauds);
    cbxFwBaud->setCurrentIndex(0);
    auto* firmware = new QGridLayout(PanelFirmware);
    firmware->setContentsMargins(6, 4, 6, 4);
    firmware->addWidget(LabelFirmware1, 0, 0);
    firmware->addWidget(LabelFirmware, 0, 1, 1, 3);
    firmware->addWidget(btnFwReset, 1, 0);
    firmware->addWidget(btnFwSetBaud, 1, 2);
    firmware->addWidget(cbxFwBaud, 1, 3);
    firmware->setColumnStretch(1, 1);

    // Hardware panel: the raw port console.
    PanelHardware = NewPanel(120);
    LabelHardware = underlinedLabel("Hardware", PanelHardware);
    cbxHwPort = new QComboBox(PanelHardware);
    cbxHwPort->setEditable(true);
    cbxHwPort->setInsertPolicy(QComboBox::NoInsert); // the two port lists stay in step
    // The standard ports and the system's own devices; with several adapters
    // attached, the tool tip tells which is which.
    Link->PortNames = Link->KnownPortNames();
    for (const QString& name : Link->PortNames) {
        cbxHwPort->addItem(name);
        // A port without an identity gets no tool tip here, and the copy into the friendly list
        // then carries an empty one.
        const QString identity = Link->PortIdentity(name);
        if (!identity.isEmpty())
            cbxHwPort->setItemData(cbxHwPort->count() - 1, identity, Qt::ToolTipRole);
    }
    cbxHwPort->setCurrentIndex(0);
    cbxHwPort->setMinimumContentsLength(10);
    btnHwOpen = new QPushButton("Open", PanelHardware);
    btnHwClose = new QPushButton("Close", PanelHardware);
    btnHwClose->setEnabled(false);
    cbRTS = new QCheckBox("RTS", PanelHardware);
    cbRTS->setChecked(true);
    cbRTS->setEnabled(false);
    cbDTR = new QCheckBox("DTR", PanelHardware);
    cbDTR->setEnabled(false);
    cbCTS = new QCheckBox("CTS", PanelHardware);
    cbCTS->setEnabled(false);
    cbDSR = new QCheckBox("DSR", PanelHardware);
    cbDSR->setEnabled(false);
    cbxHwBaud = new QComboBox(PanelHardware);
    cbxHwBaud->setEditable(true);
    cbxHwBaud->addItems(StandardBauds);
    cbxHwBaud->setCurrentIndex(0);
    cbSkipNulls = new QCheckBox("skip nulls", PanelHardware);
    cbHwESC = new QCheckBox("ESC", PanelHardware);
    EditHwSend = new QLineEdit(PanelHardware);
    cbHwCR = new QCheckBox("CR", PanelHardware);
    btnHwSend = new QPushButton("Send (no echo)", PanelHardware);
    btnHwSendwEcho = new QPushButton("Send (wait echo)", PanelHardware);
    btnHwRecv = new QPushButton("Check Receive", PanelHardware);
    EditHwRecv = new QLineEdit(PanelHardware);
    EditHwRecv->setReadOnly(true);
    EditHwRecv->setEnabled(false);
    auto* hardware = new QVBoxLayout(PanelHardware);
    hardware->setContentsMargins(6, 4, 6, 4);
    hardware->setSpacing(3);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(LabelHardware);
    row1->addWidget(cbxHwPort, 1);
    row1->addWidget(btnHwOpen);
    row1->addWidget(btnHwClose);
    for (QCheckBox* line : {cbRTS, cbDTR, cbCTS, cbDSR})
        row1->addWidget(line);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(cbxHwBaud);
    row2->addWidget(cbSkipNulls);
    row2->addWidget(cbHwESC);
    row2->addWidget(EditHwSend, 1);
    row2->addWidget(cbHwCR);
    auto* row3 = new QHBoxLayout;
    row3->addWidget(btnHwSend);
    row3->addWidget(btnHwSendwEcho);
    row3->addWidget(btnHwRecv);
    row3->addWidget(EditHwRecv, 1);
    hardware->addLayout(row1);
    hardware->addLayout(row2);
    hardware->addLayout(row3);

    // Application panel: the query console to the running kit firmware.
    PanelApplication = NewPanel(55);
    LabelApplication = underlinedLabel("Application", PanelApplication);
    cbAppEnabled = new QCheckBox("Enabled", PanelApplication);
    cbAppEnabled->setEnabled(false);
    cbPreESC = new QCheckBox("ESC", PanelApplication);
    cbPreESC->setEnabled(false);
    cbxAppQuery = new QComboBox(PanelApplication);
    cbxAppQuery->setEditable(true);
    cbxAppQuery->addItems({"?", "R", "XA", "A"});
    cbxAppQuery->setEnabled(false);
    cbPostCR = new QCheckBox("CR", PanelApplication);
    cbPostCR->setEnabled(false);
    btnAppQuery = new QPushButton("Send Query", PanelApplication);
    btnAppQuery->setEnabled(false);
    auto* application = new QGridLayout(PanelApplication);
    application->setContentsMargins(6, 4, 6, 4);
    application->addWidget(LabelApplication, 0, 0);
    application->addWidget(cbAppEnabled, 1, 0);
    application->addWidget(cbPreESC, 1, 1);
    application->addWidget(cbxAppQuery, 1, 2);
    application->addWidget(cbPostCR, 1, 3);
    application->addWidget(btnAppQuery, 1, 4);
    application->setColumnStretch(2, 1);

    // Loader panel: the firmware file and its transfer.
    PanelDownloader = NewPanel(116);
    LabelLoader = underlinedLabel("Loader", PanelDownloader);
    btnDownload = new QPushButton("Load file", PanelDownloader);
    btnDownload->setEnabled(false);
    EditDLfilename = new QLineEdit(".\\KIT5523.ALD", PanelDownloader);
    btnDLfilename = new QPushButton("...", PanelDownloader);
    btnDLfilename->setMaximumWidth(32);
    cbDLrunning = new QCheckBox("running", PanelDownloader);
    cbDLbusy = new QCheckBox("busy", PanelDownloader);
    cbDLerror = new QCheckBox("error", PanelDownloader);
    for (QCheckBox* flag : {cbDLrunning, cbDLbusy, cbDLerror})
        flag->setEnabled(false);
    LoaderProgressBar = new QProgressBar(PanelDownloader);
    LoaderProgressBar->setRange(0, 100);
    LoaderProgressBar->setValue(0);
    LoaderProgressBar->setMaximumHeight(14);
    LoaderProgressBar->setTextVisible(false);
    DownloadMemo = new QListWidget(PanelDownloader);
    DownloadMemo->setEnabled(false);
    DownloadMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DownloadMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* loader = new QGridLayout(PanelDownloader);
    loader->setContentsMargins(6, 4, 6, 4);
    loader->setVerticalSpacing(3);
    loader->addWidget(LabelLoader, 0, 0);
    loader->addWidget(btnDownload, 0, 1);
    loader->addWidget(EditDLfilename, 0, 2);
    loader->addWidget(btnDLfilename, 0, 3);
    loader->addWidget(LoaderProgressBar, 1, 0, 1, 4);
    loader->addWidget(DownloadMemo, 2, 0, 1, 4);
    // The loader flags are for the developer: they sit in a column that only
    // shows when the window is widened.
    auto* flags = new QVBoxLayout;
    flags->addWidget(cbDLrunning);
    flags->addWidget(cbDLbusy);
    flags->addWidget(cbDLerror);
    flags->addStretch();
    loader->addLayout(flags, 0, 4, 3, 1);
    loader->setColumnStretch(2, 1);
    // Overrides the minimum set by NewPanel: the list inside would otherwise ask for more height
    // than this panel is meant to take.
    PanelDownloader->setFixedHeight(116);

    MemoHistory = new THistoryMemo(Link->History, this);

    // Labels show what the module and the files say: tag-like text stays text.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelFriendly);
    layout->addWidget(PanelFirmware);
    layout->addWidget(PanelHardware);
    layout->addWidget(MemoHistory, 1);
    layout->addWidget(PanelApplication);
    layout->addWidget(PanelDownloader);
    // These four match the view items that BuildMenus creates unticked; the friendly panel and the
    // history stay shown and start ticked. Change both places together.
    PanelFirmware->hide();
    PanelHardware->hide();
    PanelApplication->hide();
    PanelDownloader->hide();
}

void TSerialForm::BuildMenus() {
    MainMenu1 = new QMenuBar(this);
    // Relies on the layout that BuildWindow installed; before that, layout() is null.
    layout()->setMenuBar(MainMenu1);

    menuView = MainMenu1->addMenu("View");
    menuViewFriendly = tickItem(menuView, "Friendly", true);
    menuViewHardware = tickItem(menuView, "Hardware", false);
    menuViewFirmware = tickItem(menuView, "Firmware", false);
    menuViewLoader = tickItem(menuView, "Loader", false);
    menuViewApplication = tickItem(menuView, "Application", false);
    menuViewHistory = tickItem(menuView, "History", true);

    menuCapture = MainMenu1->addMenu("Capture");
    menuCaptureTx = tickItem(menuCapture, "Transmitted Data", true);
    menuCaptureRx = tickItem(menuCapture, "Received Data", true);

    menuAdvanced = MainMenu1->addMenu("Advanced");
    menuAdvExpectBeacon = tickItem(menuAdvanced, "Expect 0xAA beacon", true);
    menuAdvAutoDownload = tickItem(menuAdvanced, "Auto Load", true);
    menuAdvNoDownload = menuAdvanced->addAction("No Load");
    menuAdvFastestBaud = tickItem(menuAdvanced, "Load at fastest baud rate", true);
    menuAdvAllow115200baud =
        tickItem(menuAdvanced, "Allow 115200 baud (by slowing system clock 116%)", false);
    menuAdvFastLoad =
        rememberedTickItem(menuAdvanced, "Fast firmware load", "SerialForm/FastFirmwareLoad");
    menuAdvPromptEndedReplies =
        rememberedTickItem(menuAdvanced, "Prompt-ended replies", "SerialForm/PromptEndedReplies");
    menuTimer = menuAdvanced->addMenu("Timer");
    menuTimer200ms = tickItem(menuTimer, "200 msec timer", false);
    menuTimer1000ms = tickItem(menuTimer, "1000 msec timer", false);
    menuTimer5000ms = tickItem(menuTimer, "5000 msec timer", false);
    menuAppQueryTimeout = menuAdvanced->addMenu("App Query Timeout");
    menuAppQueryTimeoutItems = millisecondItems(menuAppQueryTimeout, QueryTimeouts);
    menuAppReplyLimit = menuAdvanced->addMenu("App Reply Limit");
    menuAppReplyLimitItems = millisecondItems(menuAppReplyLimit, ReplyLimits);
    // A missing or unreadable setting becomes 0, which is not in the table, so the link keeps its
    // own limit. A stored 2000 is taken over, while 750 would be ignored because no menu item
    // could show it.
    if (const int remembered = QSettings().value(ReplyLimitKey).toInt();
        std::ranges::find(ReplyLimits, remembered) != std::end(ReplyLimits))
        Link->AppReplyLimit = uint32_t(remembered);
    menuAdvancedDebugger = menuAdvanced->addAction("Debugger");
    menuAdvancedDebugger->setEnabled(false);
}

// Changes panel and tick together. Setting the tick in code does not emit triggered, the signal
// the view items are connected to, so this does not come back as a second change of the panel.
void TSerialForm::SetPanelVisible(QWidget* panel, QAction* viewItem, bool visible) {
    panel->setVisible(visible);
    viewItem->setChecked(visible);
}

void TSerialForm::ConnectHandlers() {
    using Handler = void (TSerialForm::*)(QObject*);
    // Passes the control itself as the sender. The clicked signal comes from the user's action and
    // not from setChecked, so code can show the state of the RTS and DTR boxes without running
    // their handlers.
    auto onClick = [this](QAbstractButton* control, Handler handler) {
        connect(control, &QAbstractButton::clicked, this,
                [this, control, handler] { (this->*handler)(control); });
    };
    onClick(btnOk, &TSerialForm::btnOkClick);
    onClick(btnStop, &TSerialForm::btnStopClick);
    // Goes straight to the modal result, so outside a modal showing this button has no effect.
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    onClick(btnFwReset, &TSerialForm::btnFwResetClick);
    onClick(btnFwSetBaud, &TSerialForm::btnFwSetBaudClick);
    onClick(btnDownload, &TSerialForm::btnDownloadClick);
    onClick(btnDLfilename, &TSerialForm::btnDLfilenameClick);
    onClick(btnHwOpen, &TSerialForm::btnHwOpenClick);
    onClick(btnHwClose, &TSerialForm::btnHwCloseClick);
    onClick(btnHwRecv, &TSerialForm::btnHwRecvClick);
    onClick(btnHwSend, &TSerialForm::btnHwSendClick);
    onClick(btnHwSendwEcho, &TSerialForm::btnHwSendwEchoClick);
    onClick(cbRTS, &TSerialForm::cbRTSClick);
    onClick(cbDTR, &TSerialForm::cbDTRClick);
    onClick(btnAppQuery, &TSerialForm::btnAppQueryClick);
    // Only the user's choice changes the rate; selecting in code stays silent.
    connect(cbxHwBaud, &QComboBox::activated, this, [this] { cbxHwBaudChange(cbxHwBaud); });

    // Panels can also be shown or hidden by code, so the ticks are read from the panels each time
    // the menu opens.
    connect(menuView, &QMenu::aboutToShow, this, [this] { menuViewClick(menuView); });
    const std::pair<QAction*, QWidget*> views[] = {
        {menuViewFriendly, PanelFriendly},       {menuViewHardware, PanelHardware},
        {menuViewFirmware, PanelFirmware},       {menuViewLoader, PanelDownloader},
        {menuViewApplication, PanelApplication}, {menuViewHistory, MemoHistory}};
    for (auto [item, panel] : views)
        connect(item, &QAction::triggered, panel, &QWidget::setVisible);

    connect(menuTimer, &QMenu::aboutToShow, this, [this] { menuTimerClick(menuTimer); });
    const std::pair<QAction*, int> timers[] = {
        {menuTimer200ms, 200}, {menuTimer1000ms, 1000}, {menuTimer5000ms, 5000}};
    // A structured binding cannot be captured before C++20 compilers catch up (clang 14).
    for (const auto& timer : timers)
        connect(timer.first, &QAction::triggered, this, [this, interval = timer.second] {
            // Setting the interval of a running timer restarts it, so the next step comes a full
            // new interval after the choice.
            Timer1->setInterval(interval);
            menuTimerClick(menuTimer);
        });

    // The timeout goes to the link alone and is not stored, unlike the reply limit below, which is
    // also written to the settings.
    connectChoices(
        menuAppQueryTimeout, menuAppQueryTimeoutItems, QueryTimeouts,
        [this](uint32_t ms) { Link->AppQueryTimeout = ms; },
        [this] { menuAppQueryTimeoutClick(menuAppQueryTimeout); });
    connectChoices(
        menuAppReplyLimit, menuAppReplyLimitItems, ReplyLimits,
        [this](uint32_t ms) {
            Link->AppReplyLimit = ms;
            QSettings().setValue(ReplyLimitKey, ms);
        },
        [this] { menuAppReplyLimitClick(menuAppReplyLimit); });
    connect(menuAdvNoDownload, &QAction::triggered, this,
            [this] { menuAdvNoDownloadClick(menuAdvNoDownload); });
    connect(menuAdvancedDebugger, &QAction::triggered, this,
            [this] { menuAdvancedDebuggerClick(menuAdvancedDebugger); });
}

int TSerialForm::ShowModal() {
    FModalResult = mrNone;
    // Set only around exec(): SetModalResult, reject and closeEvent test it to tell a modal
    // showing from an ordinary one.
    FInModal = true;
    // Modal to itself alone: the main window must still take the window
    // system's close, which ends the program in every state of the link.
    setWindowModality(Qt::WindowModal);
    exec();
    FInModal = false;
    // Whatever is not mrOk counts as a cancel, including mrNone, which remains when exec() ends
    // without a result having been set.
    return FModalResult == mrOk ? mrOk : mrCancel;
}

void TSerialForm::SetModalResult(int result) {
    // A result given while the window is not modal changes nothing.
    if (!FInModal)
        return;
    // Stored before the dialog is closed, because exec() returns as a consequence and ShowModal
    // then reads it. mrNone is stored too, but leaves the window open. The base class's reject is
    // called by name: the override would call this method again and never end.
    FModalResult = result;
    if (result == mrOk)
        accept();
    else if (result != mrNone)
        QDialog::reject();
}

void TSerialForm::reject() {
    // Esc and the close button end a modal showing as Cancel, and otherwise hide
    // the window: a window that refuses to close would hold up the program's quit.
    if (FInModal)
        SetModalResult(mrCancel);
    else
        QDialog::reject();
}

void TSerialForm::closeEvent(QCloseEvent* event) {
    // Records the cancel up front. The base class then calls reject() for a visible dialog, which
    // comes to the same result through SetModalResult.
    if (FInModal)
        FModalResult = mrCancel;
    QDialog::closeEvent(event);
}

void TSerialForm::FormCreate(QObject*) {
    // If the library does not load, the menu item stays disabled, so the user has no way to ask
    // for a debugger that is not there.
    if (Link->Debugger.Load("Kestrel.DLL"))
        menuAdvancedDebugger->setEnabled(true);
    // The converted text lives only until the end of this statement, so the pointer is good for
    // the duration of the call and no longer.
    Link->Debugger.SetTitle(platform::ApplicationTitle().toLocal8Bit().constData());
}

// Undoes the load of FormCreate. The debugger belongs to the link, so a link given from outside
// loses it when the window goes.
void TSerialForm::FormDestroy(QObject*) {
    Link->Debugger.Free();
}

void TSerialForm::menuViewClick(QObject*) {
    // isVisibleTo(this) tells whether the panel would show if the window did. Plain isVisible() is
    // false for each panel while the window itself is hidden, which would clear the ticks.
    menuViewFriendly->setChecked(PanelFriendly->isVisibleTo(this));
    menuViewHardware->setChecked(PanelHardware->isVisibleTo(this));
    menuViewFirmware->setChecked(PanelFirmware->isVisibleTo(this));
    menuViewLoader->setChecked(PanelDownloader->isVisibleTo(this));
    menuViewApplication->setChecked(PanelApplication->isVisibleTo(this));
    menuViewHistory->setChecked(MemoHistory->isVisibleTo(this));
}

void TSerialForm::menuTimerClick(QObject*) {
    // An interval other than these three leaves all three items unticked.
    menuTimer200ms->setChecked(Timer1->interval() == 200);
    menuTimer1000ms->setChecked(Timer1->interval() == 1000);
    menuTimer5000ms->setChecked(Timer1->interval() == 5000);
}

void TSerialForm::menuAppQueryTimeoutClick(QObject*) {
    tickChoice(menuAppQueryTimeoutItems, QueryTimeouts, Link->AppQueryTimeout);
}

void TSerialForm::menuAppReplyLimitClick(QObject*) {
    tickChoice(menuAppReplyLimitItems, ReplyLimits, Link->AppReplyLimit);
}

// Switches to the layout for working by hand, with the port console, the queries and the history,
// before the link is told to go on without loading.
void TSerialForm::menuAdvNoDownloadClick(QObject*) {
    SetPanelVisible(PanelFriendly, menuViewFriendly, false);
    SetPanelVisible(PanelHardware, menuViewHardware, true);
    SetPanelVisible(PanelFirmware, menuViewFirmware, false);
    SetPanelVisible(PanelDownloader, menuViewLoader, false);
    SetPanelVisible(PanelApplication, menuViewApplication, true);
    SetPanelVisible(MemoHistory, menuViewHistory, true);
    Link->NoDownload();
}

void TSerialForm::menuAdvancedDebuggerClick(QObject*) {
    Link->Debugger.Show();
}
