/*
 * Builds the graph window and takes readings into it. Graph_Data_Point chooses the live or the
 * upload window, stores the value in that window's painter, widens the ranges and refreshes the
 * fields. The constructor makes the widgets first, then the layouts, and sets the scales once the
 * plot has its size. Scales and data live in the painter; ScaleChange copies them to the labels
 * and must run after a change of scale or size. Closing merely hides a window, so its data remain.
 */
#include "GraphForm.h"

#include "AxisBand.h"
#include "CaptionRate.h"
#include "ChannelIcon.h"
#include "ConverterSettings.h"
#include "Exception.h"
#include "GraphPainter.h"
#include "MessageBox.h"
#include "TickCounter.h"
#include "TimerPause.h"
#include "WindowPlacement.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Windows made by Load and by sampling runs live until the program ends, like
// every other window. They are placed when shown, at their final size and after
// any window shown meanwhile.
void KeepUntilQuit(TGraphForm* form) {
    // The form is also the context of the connection: one deleted earlier takes the connection
    // with it and is not deleted a second time.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, form, [form] { delete form; });
    form->PlaceWhenShown();
}

TGraphForm* GraphForm = nullptr;
TGraphForm* UploadGraphForm = nullptr;
bool RouteToUploadGraph = false;
bool IncludeHeaderLine = false;
bool IncludeLineNumbers = false;

// The tool bar pictures live in a resource of this static library, which the
// linker keeps only when something refers to it.
static void InitIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace {

// Hidden windows do not lay out their children until shown; the plot needs
// its real size before the scales are set from it.
void ActivateLayouts(QWidget* widget) {
    // The parent goes first because its layout gives the children the sizes that their own layouts
    // divide up. Child windows such as dialogs are left out, as they are not part of this layout.
    if (widget->layout())
        widget->layout()->activate();
    for (QObject* child : widget->children())
        if (auto* childWidget = qobject_cast<QWidget*>(child);
            childWidget && !childWidget->isWindow())
            ActivateLayouts(childWidget);
}

} // namespace

void Graph_Data_Point(unsigned channel, long value) {
    // The flag must be set for the whole of an upload and cleared afterwards, since each value is
    // routed by its state at that moment. A missing target throws instead of dropping the value.
    TGraphForm* target = RouteToUploadGraph ? UploadGraphForm : GraphForm;
    if (!target)
        throw Exception("null Target graph in Graph_Data_Point");
    OvGraphPainter* painter = target->Painter;
    // Has to come first: the time stamp and the range update below read the painter with this
    // value already in it.
    painter->DataPointCh(channel, value);
    // A sampling run's values arrive long after they were taken: only live
    // readings carry their time.
    if (!RouteToUploadGraph)
        target->ReadTimes.Stamp(channel, painter->ThisRecord(), painter->NumRecords(),
                                GetTickCount());
    // A channel beyond the buttons is still stored and counted in the ranges; it just has no
    // button to press.
    if (channel < unsigned(TGraphForm::ChannelButtonCount))
        target->PressChannelButton(int(channel));
    // The overall range is only widened here (set by the first reading after a
    // clear); the statistics commands recompute it.
    GraphChannel& c = painter->Channel(int(channel));
    // The known flag is set only after both tests, because both read it. Set in between, it would
    // let a first reading of 100 be compared with an unset maximum. With the flag in place, a
    // following 90 lowers the minimum and leaves the maximum at 100.
    if (UpdateMinMax(c)) {
        if (!painter->OverallMinMaxKnown || painter->OverallMin > c.Min)
            painter->OverallMin = c.Min;
        if (!painter->OverallMinMaxKnown || painter->OverallMax < c.Max)
            painter->OverallMax = c.Max;
        painter->OverallMinMaxKnown = true;
    }
    // While this is set, values and ranges are taken in but the fields and the scroll bar stay as
    // they are, which spares the work per value. Whoever sets it has to refresh them at the end.
    if (target->StatisticsFieldsDeferred)
        return;
    target->ShowMinMaxFields();
    target->btnMeanCodeClick();
    target->UpdateColumnScrollBar(); // a new channel is a new column
}

TGraphForm::TGraphForm(QWidget* owner) : QMainWindow(owner, Qt::Window) {
    // Must come before BuildToolBars, whose buttons find their pictures by path in this resource.
    InitIcons();
    setObjectName("GraphForm");
    setWindowTitle("Real Time Data");
    SubLsbCount = 0;

    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(client);

    Panel1 = new QFrame(client);
    Panel1->setObjectName("Panel1");
    Painter = new OvGraphPainter(Panel1, 1, 64);
    Painter->setParent(Panel1);
    Painter->SetOnMouseUp([this](QObject* sender, Qt::MouseButton button,
                                 Qt::KeyboardModifiers shift, int x,
                                 int y) { PaintBox1MouseUp(sender, button, shift, x, y); });
    ScrollBar1 = new QScrollBar(Qt::Vertical, Panel1);
    ScrollBar1->setObjectName("ScrollBar1");
    ScrollBar1->hide();
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1Change(ScrollBar1); });
    ScrollBarColumns = new QScrollBar(Qt::Horizontal, Panel1);
    ScrollBarColumns->setObjectName("ScrollBarColumns");
    ScrollBarColumns->hide();
    connect(ScrollBarColumns, &QScrollBar::valueChanged, Painter,
            &OvGraphPainter::SetFirstVisibleTableColumn);
    auto* plotGrid = new QGridLayout(Panel1);
    plotGrid->setContentsMargins(0, 0, 0, 0);
    plotGrid->setSpacing(0);
    plotGrid->addWidget(Painter, 0, 0);
    plotGrid->addWidget(ScrollBar1, 0, 1);
    plotGrid->addWidget(ScrollBarColumns, 1, 0);
    plotGrid->setRowStretch(0, 1);
    plotGrid->setColumnStretch(0, 1);

    // The order matters: the builders need the painter, which the channel icons and connections
    // use, and they set the tool bar and panel pointers that the layouts below take in.
    BuildToolBars();
    BuildStatisticsPanel();
    BuildMenus();
    BuildKeys();
    // A colour chosen elsewhere (the main window's Colors menu) shows on the button at once.
    connect(Painter, &OvGraphPainter::PlotColorsChanged, this, [this] {
        for (int k = 0; k < ChannelButtonCount; ++k)
            RefreshChannelIcon(k);
    });
    // Keeps the painter's record rate in step with the caption; a caption that names no rate
    // passes 0. The first caption was set before this connection existed, so it is not passed on.
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString& caption) {
        Painter->SetRecordRate(analysis::SampleRateInCaption(caption.toStdString()).value_or(0));
    });

    auto* scaleRow = new QHBoxLayout;
    scaleRow->setSpacing(0);
    scaleRow->addWidget(ToolBarTopScale);
    scaleRow->addWidget(ToolBarActions);
    scaleRow->addStretch(1);
    column->addLayout(scaleRow);
    column->addWidget(ToolBarChannels);
    auto* statisticsRow = new QHBoxLayout;
    statisticsRow->addWidget(Panel4);
    statisticsRow->addStretch(1);
    column->addLayout(statisticsRow);

    // Makes a framed strip with one label at either end and returns it. The labels go back through
    // the two pointer references, so the members are valid only after the call.
    auto labelPanel = [client](const char* name, QLabel*& left, const char* leftName,
                               QLabel*& right, const char* rightName) {
        auto* panel = new QFrame(client);
        panel->setObjectName(name);
        panel->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(4, 1, 4, 1);
        left = new QLabel(panel);
        left->setObjectName(leftName);
        right = new QLabel(panel);
        right->setObjectName(rightName);
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(left);
        row->addStretch(1);
        row->addWidget(right);
        return panel;
    };
    Panel3 = labelPanel("Panel3", LabelTopLeft, "LabelTopLeft", LabelTopRight, "LabelTopRight");
    column->addWidget(Panel3);
    // The axes' numbers in bands left of and below the plot, off its traces.
    YAxisBand = new OvAxisBand(*Painter, OvAxisBand::LeftEdge, client);
    YAxisBand->setObjectName("YAxisBand");
    XAxisBand = new OvAxisBand(*Painter, OvAxisBand::BottomEdge, client);
    XAxisBand->setObjectName("XAxisBand");
    // Only the cell of Panel1 stretches. The bands share its row and its column, which keeps their
    // numbers lined up with the plot at any size.
    auto* middle = new QGridLayout;
    middle->setSpacing(0);
    middle->addWidget(ToolBarLeft, 0, 0, Qt::AlignTop);
    middle->addWidget(YAxisBand, 0, 1);
    middle->addWidget(Panel1, 0, 2);
    middle->addWidget(ToolBarEnableStats, 0, 3, Qt::AlignTop);
    middle->addWidget(XAxisBand, 1, 2);
    middle->setColumnStretch(2, 1);
    middle->setRowStretch(0, 1);
    column->addLayout(middle, 1);
    Panel2 = labelPanel("Panel2", LabelBottomLeft, "LabelBottomLeft", LabelBottomRight,
                        "LabelBottomRight");
    column->addWidget(Panel2);

    // The stack of table-row buttons sets the least height of the plot row.
    Panel1->setMinimumHeight(ToolBarEnableStats->sizeHint().height());
    // Its usual size, or more when the captions need it, and the width of the Y
    // axis's numbers besides, so that the plot keeps its width.
    resize(QSize(586, 334).expandedTo(minimumSizeHint()) + QSize(YAxisBand->sizeHint().width(), 0));
    // Only then may the statistics row narrow: on a small screen (or one at a
    // high scale) the window must still fit.
    const int narrowField = fontMetrics().horizontalAdvance("-0000.00") + 12;
    // The fields were built with a fixed width. Lowering just the minimum lets the layout shrink
    // them, while the old maximum still stops them from growing.
    for (QLineEdit* field : {EditMinCode, EditMaxCode, EditMeanCode, EditStdDevCode})
        field->setMinimumWidth(narrowField);
    for (QPushButton* button : {btnMinCode, btnMaxCode, btnMeanCode, btnStdDevCode})
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
    // The layouts still hold the old least sizes: they must ask again.
    statisticsRow->invalidate();
    Panel4->updateGeometry();
    client->updateGeometry();
    FormCreate(this);
    // Gives the plot its real size although the window is still hidden; SetHomeScales must not
    // move above this.
    ActivateLayouts(this);

    SetHomeScales();
    // Channels start switched off, in keeping with a graph that holds no readings yet.
    for (int n = 0; n < Painter->NumChannels(); ++n)
        Painter->Channel(n).Enabled = false;
    // An empty new graph has nothing to lose, so closing it asks no question. It stands after the
    // setup so that nothing done there counts as a change.
    Unsaved = false;
    ToolButtonHeaderLine->setChecked(IncludeHeaderLine);
    ToolButtonLineNumbers->setChecked(IncludeLineNumbers);
    // Installed last: the resizes caused by the layout above would otherwise call ScaleChange on a
    // window that is still being set up.
    Panel1->installEventFilter(this);
    Painter->installEventFilter(this);
}

TGraphForm::~TGraphForm() {
    // As a child of Panel1 the painter would be deleted later anyway. Doing it here happens while
    // the form's own members still exist, and the null pointer tells Panel1Resize that there is no
    // painter left.
    delete Painter;
    Painter = nullptr;
}

// Makes a checkable button and ties its click to a member handler, which receives the button
// itself as the sender. The clicked signal does not follow from setChecked, so code may set a
// button's state without starting its command.
QToolButton* TGraphForm::AddToolButton(QToolBar* bar, const char* name, const char* icon,
                                       const QString& hint, void (TGraphForm::*handler)(QObject*)) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setIcon(QIcon(QString(":/icons/%1.svg").arg(icon)));
    button->setToolTip(hint);
    button->setCheckable(true);
    button->setAutoRaise(true);
    bar->addWidget(button);
    connect(button, &QToolButton::clicked, this,
            [this, button, handler] { (this->*handler)(button); });
    return button;
}

void TGraphForm::BuildToolBars() {
    // The bars are placed in ordinary layouts and not docked in the main window, so their
    // direction is set by hand and moving and floating are turned off.
    auto toolBar = [this](const char* name, Qt::Orientation orientation) {
        auto* bar = new QToolBar(this);
        bar->setObjectName(name);
        bar->setOrientation(orientation);
        bar->setIconSize(QSize(20, 20));
        bar->setMovable(false);
        bar->setFloatable(false);
        return bar;
    };
    ToolBarTopScale = toolBar("ToolBarTopScale", Qt::Horizontal);
    ToolButtonXpanL = AddToolButton(ToolBarTopScale, "ToolButtonXpanL", "pan-left", "Pan Left",
                                    &TGraphForm::ToolButtonXpanLClick);
    ToolButtonXexpand = AddToolButton(ToolBarTopScale, "ToolButtonXexpand", "expand-x", "Expand X",
                                      &TGraphForm::ToolButtonXexpandClick);
    ToolButtonXcontract = AddToolButton(ToolBarTopScale, "ToolButtonXcontract", "contract-x",
                                        "Contract X", &TGraphForm::ToolButtonXcontractClick);
    ToolButtonXpanR = AddToolButton(ToolBarTopScale, "ToolButtonXpanR", "pan-right", "Pan Right",
                                    &TGraphForm::ToolButtonXpanRClick);
    ToolBarTopScale->addSeparator();
    ToolButtonHome =
        AddToolButton(ToolBarTopScale, "ToolButtonHome", "home",
                      "Set X and Y scales to \"home\" position", &TGraphForm::ToolButtonHomeClick);
    ToolButtonXYexpand =
        AddToolButton(ToolBarTopScale, "ToolButtonXYexpand", "fit", "Expand to fill window",
                      &TGraphForm::ToolButtonXYexpandClick);

    ToolBarActions = toolBar("ToolBarActions", Qt::Horizontal);
    ToolBarActions->addSeparator();
    ToolButtonLoad = AddToolButton(ToolBarActions, "ToolButtonLoad", "load", "Load",
                                   &TGraphForm::ToolButtonLoadClick);
    ToolButtonSave = AddToolButton(ToolBarActions, "ToolButtonSave", "save", "Save",
                                   &TGraphForm::ToolButtonSaveClick);
    ToolButtonHeaderLine =
        AddToolButton(ToolBarActions, "ToolButtonHeaderLine", "header-line",
                      "When saving, include a header line", &TGraphForm::ToolButtonHeaderLineClick);
    ToolButtonLineNumbers =
        AddToolButton(ToolBarActions, "ToolButtonLineNumbers", "line-numbers",
                      "When saving, include line numbers", &TGraphForm::ToolButtonLineNumbersClick);
    ToolBarActions->addSeparator();
    ToolButtonTimeDomain =
        AddToolButton(ToolBarActions, "ToolButtonTimeDomain", "time-domain",
                      "View plot of code vs time", &TGraphForm::ToolButtonTimeDomainClick);
    ToolButtonHistogram = AddToolButton(ToolBarActions, "ToolButtonHistogram", "histogram",
                                        "View Histogram plot, cumulative frequency of each code",
                                        &TGraphForm::ToolButtonHistogramClick);
    ToolButtonTable = AddToolButton(ToolBarActions, "ToolButtonTable", "table",
                                    "View data as a table", &TGraphForm::ToolButtonTableClick);

    ToolBarLeft = toolBar("ToolBarLeft", Qt::Vertical);
    ToolButtonYpanU = AddToolButton(ToolBarLeft, "ToolButtonYpanU", "pan-up", "Pan Up",
                                    &TGraphForm::ToolButtonYpanUClick);
    ToolButtonYexpand = AddToolButton(ToolBarLeft, "ToolButtonYexpand", "expand-y", "Expand Y",
                                      &TGraphForm::ToolButtonYexpandClick);
    ToolButtonYcontract = AddToolButton(ToolBarLeft, "ToolButtonYcontract", "contract-y",
                                        "Contract Y", &TGraphForm::ToolButtonYcontractClick);
    ToolButtonYpanD = AddToolButton(ToolBarLeft, "ToolButtonYpanD", "pan-down", "Pan Down",
                                    &TGraphForm::ToolButtonYpanDClick);

    ToolBarChannels = toolBar("ToolBarChannels", Qt::Horizontal);
    for (int k = 0; k < ChannelButtonCount; ++k) {
        auto* button = new QToolButton(ToolBarChannels);
        button->setObjectName(QString("ToolButtonChannel%1").arg(k));
        button->setToolTip(QString("Enable data channel %1").arg(k));
        button->setCheckable(true);
        button->setAutoRaise(true);
        ToolButtonChannel[k] = button;
        // A widget in a tool bar is shown and hidden through the action that addWidget returns,
        // not through the widget, so the actions are kept. At first only channel 0 is visible.
        FChannelActions[k] = ToolBarChannels->addWidget(button);
        FChannelActions[k]->setVisible(k == 0);
        RefreshChannelIcon(k);
        connect(button, &QToolButton::clicked, this, [this, k] { ToolButtonChannelClick(k); });
        // Separators follow channels 3, 7 and so on to group the buttons in fours, except after
        // the last one. They start hidden, as the buttons around them are hidden too.
        if (k % 4 == 3 && k < ChannelButtonCount - 1)
            ToolBarChannels->addSeparator()->setVisible(false);
    }

    ToolBarEnableStats = toolBar("ToolBarEnableStats", Qt::Vertical);
    // The position in this list is the row number used by the click handler, by TableRowShown and
    // by the named pointers assigned below. A change of order has to be made in all of them.
    const std::array<std::pair<const char*, const char*>, TableRowCount> rows{{
        {"ToolButtonMin", "Min"},
        {"ToolButtonMax", "Max"},
        {"ToolButtonSpan", "Span"},
        {"ToolButtonN", "N"},
        {"ToolButtonSx", "Sum(x)"},
        {"ToolButtonSxx", "Sum(x*x)"},
        {"ToolButtonMean", "Mean"},
        {"ToolButtonStdDev", "StdDev"},
        {"ToolButtonRms", "Rms"},
    }};
    int width = 48;
    for (int row = 0; row < TableRowCount; ++row) {
        auto* button = new QToolButton(ToolBarEnableStats);
        button->setObjectName(rows[row].first);
        button->setText(rows[row].second);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Takes the widest caption in the current font, so that the common width set after the
        // loop cuts none of them off.
        width = std::max(width, button->sizeHint().width());
        ToolBarEnableStats->addWidget(button);
        FTableRowButtons[row] = button;
        connect(button, &QToolButton::clicked, this, [this, row] { ToolButtonTableRowClick(row); });
    }
    // One width for the stack, 48 x 21 unless a caption needs more.
    for (QToolButton* button : FTableRowButtons)
        button->setFixedSize(width, std::max(21, button->sizeHint().height()));
    // Second names for the same buttons; the indices must follow the order of the rows list.
    ToolButtonMin = FTableRowButtons[0];
    ToolButtonMax = FTableRowButtons[1];
    ToolButtonSpan = FTableRowButtons[2];
    ToolButtonN = FTableRowButtons[3];
    ToolButtonSx = FTableRowButtons[4];
    ToolButtonSxx = FTableRowButtons[5];
    ToolButtonMean = FTableRowButtons[6];
    ToolButtonStdDev = FTableRowButtons[7];
    ToolButtonRms = FTableRowButtons[8];
}

void TGraphForm::BuildStatisticsPanel() {
    Panel4 = new QFrame(this);
    Panel4->setObjectName("Panel4");
    auto* row = new QHBoxLayout(Panel4);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    // Measured from a sample number in the current font, plus 12 pixels for the frame and margins,
    // so the field grows with the font.
    const int fieldWidth = fontMetrics().horizontalAdvance("-00000.000000") + 12;
    // Makes a button with its field, adds both to the row and hands them back through the
    // references. The field reads "channel?" until a handler writes a value into it.
    auto pair = [&](QPushButton*& button, const char* buttonName, const char* caption,
                    QLineEdit*& field, const char* fieldName,
                    void (TGraphForm::*handler)(QObject*)) {
        button = new QPushButton(caption, Panel4);
        button->setObjectName(buttonName);
        button->setAutoDefault(false);
        field = new QLineEdit("channel?", Panel4);
        field->setObjectName(fieldName);
        // The program never reads these fields back.
        field->setReadOnly(true);
        field->setFixedWidth(fieldWidth);
        row->addWidget(button);
        row->addWidget(field);
        row->addSpacing(6);
        connect(button, &QPushButton::clicked, this,
                [this, button, handler] { (this->*handler)(button); });
    };
    pair(btnMinCode, "btnMinCode", "Min", EditMinCode, "EditMinCode", &TGraphForm::btnMinCodeClick);
    pair(btnMaxCode, "btnMaxCode", "Max", EditMaxCode, "EditMaxCode", &TGraphForm::btnMaxCodeClick);
    pair(btnMeanCode, "btnMeanCode", "Mean", EditMeanCode, "EditMeanCode",
         &TGraphForm::btnMeanCodeClick);
    pair(btnStdDevCode, "btnStdDevCode", "StdDev", EditStdDevCode, "EditStdDevCode",
         &TGraphForm::btnStdDevCodeClick);
}

void TGraphForm::BuildMenus() {
    // Adds an entry whose handler receives the action as its sender. For a checkable entry Qt has
    // already switched the check mark when the handler runs.
    auto item = [this](QMenu* menu, const QString& caption, void (TGraphForm::*handler)(QObject*),
                       bool checkable = false) {
        QAction* action = menu->addAction(caption);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this,
                [this, handler, action] { (this->*handler)(action); });
        return action;
    };
    MenuFile = menuBar()->addMenu("File");
    MenuFileClearData = item(MenuFile, "&Clear Data", &TGraphForm::MenuOptionsClearDataClick);
    MenuFileLoad = item(MenuFile, "Load data from file", &TGraphForm::MenuFileLoadClick);
    MenuFileSave = item(MenuFile, "Save data to file", &TGraphForm::MenuFileSaveClick);
    MenuFilePrint = item(MenuFile, "Print", &TGraphForm::MenuFilePrintClick);

    MenuOptions = menuBar()->addMenu("&Options");
    // The handler runs just before the menu opens, which is the moment to bring its entries up to
    // date; the Sub-LSBs and Length menus work the same way.
    connect(MenuOptions, &QMenu::aboutToShow, this, [this] { MenuOptionsClick(MenuOptions); });
    MenuOptionsAutoScale =
        item(MenuOptions, "&Auto Scale", &TGraphForm::MenuOptionsAutoScaleClick, true);
    QMenu* statistics = MenuOptions->addMenu("Statistics");
    MenuOptionsShowMinMax =
        item(statistics, "Show Min/Max", &TGraphForm::MenuOptionsShowMinMaxClick, true);
    MenuOptionsShowMinMax->setChecked(true);
    MenuOptionsResetMinMax =
        item(statistics, "&Reset Min/Max", &TGraphForm::MenuOptionsResetMinMaxClick);
    QMenu* buttons = MenuOptions->addMenu("Channel buttons");
    MenuOptionsShowAllChannelButtons = item(buttons, "Show all channel buttons",
                                            &TGraphForm::MenuOptionsShowAllChannelButtonsClick);
    MenuOptionsHideUnusedChannelButtons =
        item(buttons, "Hide unused channel buttons",
             &TGraphForm::MenuOptionsHideUnusedChannelButtonsClick);
    QMenu* grid = MenuOptions->addMenu("Grid Squares");
    MenuOptionsLargerGrid =
        item(grid, "Larger Grid Squares", &TGraphForm::MenuOptionsLargerGridClick);
    MenuOptionsSmallerGrid =
        item(grid, "Smaller Grid Squares", &TGraphForm::MenuOptionsSmallerGridClick);
    MenuSubLsbs = MenuOptions->addMenu("Sub-LSBs");
    connect(MenuSubLsbs, &QMenu::aboutToShow, this, [this] { MenuSubLsbsClick(MenuSubLsbs); });
    for (int n = 0; n < int(MenuSubLsbsCount.size()); ++n) {
        MenuSubLsbsCount[n] = MenuSubLsbs->addAction(QString::number(n));
        MenuSubLsbsCount[n]->setCheckable(true);
        connect(MenuSubLsbsCount[n], &QAction::triggered, this,
                [this, n] { MenuSubLsbsCountClick(n); });
    }

    MenuLength = menuBar()->addMenu("&Length");
    connect(MenuLength, &QMenu::aboutToShow, this, [this] { MenuLengthClick(MenuLength); });
    for (std::size_t i = 0; i < LengthChoices.size(); ++i) {
        // Copied into the connection, so each entry carries its own length and needs no lookup
        // when chosen.
        const unsigned records = LengthChoices[i];
        MenuLengthRecords[i] = MenuLength->addAction(QString("%1 records").arg(records));
        MenuLengthRecords[i]->setCheckable(true);
        connect(MenuLengthRecords[i], &QAction::triggered, this,
                [this, records] { MenuLengthRecordsClick(records); });
    }

    MenuAnalysis = menuBar()->addAction("&Analysis...");
    connect(MenuAnalysis, &QAction::triggered, this, [this] { MenuAnalysisClick(MenuAnalysis); });
}

void TGraphForm::FormCreate(QObject*) {
    // A first position only: a window marked by PlaceWhenShown is placed again in showEvent.
    move(3, 3);
}

void TGraphForm::FormShow(QObject*) {
    // Copies the state of the table rows to the buttons. Since setChecked sends no clicked signal,
    // this does not switch the rows themselves.
    for (int row = 0; row < TableRowCount; ++row)
        FTableRowButtons[row]->setChecked(TableRowShown(row));
    ScaleChange(this);
}

void TGraphForm::showEvent(QShowEvent* event) {
    // Sent before the window appears: placing it here does not flicker.
    if (!event->spontaneous()) {
        // Spontaneous events come from the window system, as when a minimised window is restored,
        // and must not move the window. The flag is cleared after the first show, so a window that
        // is closed and shown again keeps the place the user gave it.
        if (FPlaceWhenShown)
            WindowPlacement::PlaceNewGraphWindow(*this);
        FPlaceWhenShown = false;
        WindowPlacement::GraphWindowShown(*this);
    }
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow(this);
}

// Only watches: the result of the base class is returned, so the events still reach Panel1 and the
// painter.
bool TGraphForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1 && event->type() == QEvent::Resize)
        Panel1Resize(Panel1);
    // The table's columns in view follow the painter's width and font.
    if (watched == Painter &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        UpdateColumnScrollBar();
    return QMainWindow::eventFilter(watched, event);
}

void TGraphForm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(this, canClose);
    // An accepted close only hides the window: it lives until the program ends.
    if (canClose)
        event->accept();
    else
        event->ignore();
}

// Decides whether the window may close. Yes closes it only if the save succeeded, No closes it and
// leaves the changes unsaved, and Cancel, like any other answer, keeps it open.
void TGraphForm::FormCloseQuery(QObject*, bool& CanClose) {
    CanClose = true;
    if (!Unsaved)
        return;
    int answer;
    {
        // The pause lasts as long as the question is on screen; the block ends it before any
        // saving begins.
        TimerPause pause;
        answer = platform::MessageBox("Do you want to save this Graph?", windowTitle(),
                                      platform::MB_YESNOCANCEL);
    }
    if (answer == platform::IDYES) {
        SaveWithDialog();
        // A save that was cancelled or failed leaves Unsaved set, and the window then stays open
        // with its data.
        CanClose = !Unsaved;
    } else {
        CanClose = answer == platform::IDNO;
    }
}

// Shows the full code range with 2 percent to spare at either end, and all records. For codes from
// 0 to 65535 the margin is 1310.7, which gives -1310 to 66845, as trunc cuts toward zero. Callers
// refresh the labels themselves, through ScaleChange.
void TGraphForm::SetHomeScales() {
    const double span = MaxPossibleCode - MinPossibleCode;
    Painter->SetYBottom(int(std::trunc(MinPossibleCode - 0.02 * span)));
    Painter->SetYTop(int(std::trunc(MaxPossibleCode + 0.02 * span)));
    Painter->SetXLeft(0);
    Painter->SetXRight(int(Painter->NumRecords()));
}

void TGraphForm::ScaleChange(QObject*) {
    // A histogram fitted to a few counts has a fraction of a count per grid square.
    const double yPixels = Painter->YPixelsPerUnit();
    const QString yScale = yPixels > Painter->GridSize()
                               ? QString::number(Painter->GridSize() / yPixels, 'g', 3)
                               : QString::number(Painter->YScale());
    LabelTopLeft->setText(QString("YTop=%1, YScale=%2").arg(Painter->YTop()).arg(yScale));
    // The label holds the point last clicked, with the pixel scale of that time, and would be out
    // of date after a change of scale.
    LabelTopRight->clear();
    LabelBottomLeft->setText(
        QString("YBottom=%1, XLeft=%2").arg(Painter->YBottom()).arg(Painter->XLeft()));
    LabelBottomRight->setText(
        QString("XScale=%1, XRight=%2").arg(Painter->XScale()).arg(Painter->XRight()));
    for (int k = 0; k < ChannelButtonCount; ++k)
        RefreshChannelIcon(k);
    btnMinCodeClick(this);
    btnMeanCodeClick(this);
    UpdateColumnScrollBar();
}

void TGraphForm::SetSubLsbs(int n) {
    // The number is kept both here and in the painter; changing it through this method keeps the
    // two equal.
    SubLsbCount = n;
    Painter->SetSubLsbs(n);
}

// Called by eventFilter when Panel1 changes size. The labels show scales that depend on the
// painter's size, so they are written again; the test covers the time after the destructor has
// deleted the painter.
void TGraphForm::Panel1Resize(QObject*) {
    // The layout has already given the painter the panel's size.
    if (Painter)
        ScaleChange(Panel1);
}

void TGraphForm::UpdateColumnScrollBar() {
    // The bar's maximum is the number of columns that do not fit: 10 columns with 6 in view give
    // 4, so the first visible column runs from 0 to 4. In the other views it is 0.
    const bool table = Painter->ViewMode == OvGraphPainter::TableView;
    const int hidden =
        table ? std::max(0, Painter->TableColumns() - Painter->TableColumnsInView()) : 0;
    // Nothing is set when the maximum is unchanged, as this runs after each reading. A smaller
    // range can pull the value down, and the valueChanged signal then scrolls the painter along.
    if (ScrollBarColumns->maximum() != hidden) {
        ScrollBarColumns->setRange(0, hidden); // keeps its value within, which scrolls
        ScrollBarColumns->setPageStep(std::max(1, Painter->TableColumnsInView()));
    }
    // Said to the painter directly, because a bar whose value is already 0 sends no signal.
    if (hidden == 0)
        Painter->SetFirstVisibleTableColumn(0);
    ScrollBarColumns->setVisible(hidden > 0);
}

void TGraphForm::ScrollBar1Change(QObject*) {
    Painter->SetFirstVisibleTableRow(ScrollBar1->value());
}

void TGraphForm::PaintBox1MouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    // Both scales are divisors below. The negated tests replace zero, negative and NaN scales by 1
    // pixel per unit.
    double px = Painter->XPixelsPerUnit();
    double py = Painter->YPixelsPerUnit();
    if (!(px > 0))
        px = 1.0;
    if (!(py > 0))
        py = 1.0;
    // Half a record's width is added before cutting off, so a click counts for the nearest record:
    // with 10 pixels per record and XLeft 100, a click at 37 gives 104.2 and thus record 104.
    const int record = int(std::trunc((x + 0.5 * px) / px + Painter->XLeft()));
    const int value = int(std::trunc(Painter->YTop() - (y + 0.5 * py) / py));
    LabelTopRight->setText(
        QString::asprintf("(X=%d,Y=%d) %1.5fpix/X, %1.5fpix/Y", record, value, px, py));
}
