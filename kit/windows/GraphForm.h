// The graph window: hosts one graph painter with its view commands, channel
// buttons, statistics panel and measurement files. Several exist at once: the
// real-time graph, one per loaded file and one per sampling run.
#pragma once
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include "RecordTimes.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class OvAxisBand;
class OvGraphPainter;
class TAnalysisForm;
class TGraphForm;

extern TGraphForm* GraphForm;       // the real-time graph
extern TGraphForm* UploadGraphForm; // the most recent sampling run's window
// While set, readings go to UploadGraphForm instead of GraphForm.
extern bool RouteToUploadGraph;
// Save options shared by every graph window.
extern bool IncludeHeaderLine;
extern bool IncludeLineNumbers;

// A graph window made while the program runs: placed when first shown, a step
// from the graph window shown last, and deleted when the program quits.
void KeepUntilQuit(TGraphForm* form);

// The one entry through which a reading reaches a graph.
void Graph_Data_Point(unsigned channel, long value);

// Brings up the graph window's Analysis window, made the first time, with the
// window's present records.
TAnalysisForm* ShowGraphAnalysis(TGraphForm* graph);

class TGraphForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int ChannelButtonCount = 20;
    static constexpr int TableRowCount = 9;
    // The record lengths the Length menu offers.
    static constexpr std::array<unsigned, 10> LengthChoices{16,  32,   64,   128,  256,
                                                            512, 1024, 2048, 4096, 8192};

    explicit TGraphForm(QWidget* owner = nullptr);
    ~TGraphForm() override;

    void FormCreate(QObject* sender = nullptr);
    void FormShow(QObject* sender = nullptr);
    // Asks "Do you want to save this Graph?" while the window holds unsaved data.
    void FormCloseQuery(QObject* sender, bool& CanClose);

    // Refreshes the four scale labels and the statistics fields.
    void ScaleChange(QObject* sender = nullptr);
    void SetSubLsbs(int n);
    // The code range's home scales (with a 2 % margin), XLeft 0 and XRight the ring.
    void SetHomeScales();
    void Panel1Resize(QObject* sender = nullptr);
    void ScrollBar1Change(QObject* sender = nullptr);
    // The scroll bar across the table: shown while some columns do not fit.
    void UpdateColumnScrollBar();
    // The pointer read-out: record and value under the mouse.
    void PaintBox1MouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                          int x, int y);

    // Scale commands.
    void ToolButtonXpanLClick(QObject* sender = nullptr);
    void ToolButtonXexpandClick(QObject* sender = nullptr);
    void ToolButtonXcontractClick(QObject* sender = nullptr);
    void ToolButtonXpanRClick(QObject* sender = nullptr);
    void ToolButtonHomeClick(QObject* sender = nullptr);
    void ToolButtonXYexpandClick(QObject* sender = nullptr);
    void ToolButtonYpanUClick(QObject* sender = nullptr);
    void ToolButtonYexpandClick(QObject* sender = nullptr);
    void ToolButtonYcontractClick(QObject* sender = nullptr);
    void ToolButtonYpanDClick(QObject* sender = nullptr);

    // File and view commands.
    void ToolButtonLoadClick(QObject* sender = nullptr);
    void ToolButtonSaveClick(QObject* sender = nullptr);
    void ToolButtonHeaderLineClick(QObject* sender = nullptr);
    void ToolButtonLineNumbersClick(QObject* sender = nullptr);
    void ToolButtonTimeDomainClick(QObject* sender = nullptr);
    void ToolButtonHistogramClick(QObject* sender = nullptr);
    void ToolButtonTableClick(QObject* sender = nullptr);

    // Menu commands.
    void MenuFileLoadClick(QObject* sender = nullptr);
    void MenuFileSaveClick(QObject* sender = nullptr);
    void MenuFilePrintClick(QObject* sender = nullptr);
    void MenuOptionsClearDataClick(QObject* sender = nullptr);
    void MenuOptionsClick(QObject* sender = nullptr);
    void MenuOptionsAutoScaleClick(QObject* sender = nullptr);
    void MenuOptionsShowMinMaxClick(QObject* sender = nullptr);
    void MenuOptionsResetMinMaxClick(QObject* sender = nullptr);
    void MenuOptionsShowAllChannelButtonsClick(QObject* sender = nullptr);
    void MenuOptionsHideUnusedChannelButtonsClick(QObject* sender = nullptr);
    void MenuOptionsLargerGridClick(QObject* sender = nullptr);
    void MenuOptionsSmallerGridClick(QObject* sender = nullptr);
    void MenuLengthClick(QObject* sender = nullptr); // the Length menu opens
    void MenuLengthRecordsClick(unsigned records);
    void MenuSubLsbsClick(QObject* sender = nullptr); // the Sub-LSBs menu opens
    void MenuSubLsbsCountClick(int count);
    void MenuAnalysisClick(QObject* sender = nullptr);

    // Channel buttons, statistics panel and table-row buttons.
    void ToolButtonChannelClick(int channel);
    void btnMinCodeClick(QObject* sender = nullptr);
    void btnMaxCodeClick(QObject* sender = nullptr);
    void btnMeanCodeClick(QObject* sender = nullptr);
    void btnStdDevCodeClick(QObject* sender = nullptr);
    // The overall Min and Max as they stand, without recomputing them.
    void ShowMinMaxFields();
    void ToolButtonTableRowClick(int row);

    // The caption with " \/.:?*" turned into underscores.
    QString SuggestedFileName() const;
    // The save without its dialog: writes the file and clears Unsaved, or
    // shows why it could not and keeps Unsaved. Returns whether it saved.
    bool SaveToFile(const QString& fileName, char separator);
    // The load without its dialog: a new window holding the file, or none when
    // the file could not be read (after a message box naming the reason).
    TGraphForm* LoadFromFile(const QString& fileName);
    // Prints the window's picture; without a printer, offers a PDF file instead.
    void Print();

    // Places the window as a new one when it is next shown.
    void PlaceWhenShown() { FPlaceWhenShown = true; }

    // Channel buttons: pressed and shown as a reading for the channel does.
    void PressChannelButton(int channel);
    void ShowChannelButton(int channel, bool shown);
    bool ChannelButtonShown(int channel) const;

    OvGraphPainter* Painter = nullptr;
    // When each value was read: kept for readings made on the real-time graph.
    RecordTimes ReadTimes;
    bool Unsaved = false;
    // A stream of readings (a sampling run) leaves the statistics fields as
    // they are; its owner shows them at its own turns of the messages.
    bool StatisticsFieldsDeferred = false;
    // Where each sampling run of this window begins (record numbers, ascending);
    // empty for a window that is not a sampling run's. The runs are not
    // contiguous in time: a spectrum belongs to one of them.
    std::vector<unsigned> RunStarts;
    // A loaded file's settings line beyond the code range (Module=, Coding=,
    // Signal= ...): how its records were taken. None for records taken here.
    std::optional<std::vector<std::pair<std::string, std::string>>> FileSettings;
    int SubLsbCount = 0;

    QToolBar* ToolBarTopScale;
    QToolBar* ToolBarActions;
    QToolBar* ToolBarChannels;
    QToolBar* ToolBarLeft;
    QToolBar* ToolBarEnableStats;
    QFrame* Panel1; // the plot panel: the painter fills it
    QFrame* Panel2;
    QFrame* Panel3;
    QFrame* Panel4;
    QScrollBar* ScrollBar1;
    QScrollBar* ScrollBarColumns; // the table's columns, when they do not all fit
    OvAxisBand* YAxisBand;        // the Y axis's numbers, left of the plot
    OvAxisBand* XAxisBand;        // the X axis's numbers, below it
    QLabel* LabelTopLeft;
    QLabel* LabelTopRight;
    QLabel* LabelBottomLeft;
    QLabel* LabelBottomRight;

    QToolButton* ToolButtonXpanL;
    QToolButton* ToolButtonXexpand;
    QToolButton* ToolButtonXcontract;
    QToolButton* ToolButtonXpanR;
    QToolButton* ToolButtonHome;
    QToolButton* ToolButtonXYexpand;
    QToolButton* ToolButtonYpanU;
    QToolButton* ToolButtonYexpand;
    QToolButton* ToolButtonYcontract;
    QToolButton* ToolButtonYpanD;
    QToolButton* ToolButtonLoad;
    QToolButton* ToolButtonSave;
    QToolButton* ToolButtonHeaderLine;
    QToolButton* ToolButtonLineNumbers;
    QToolButton* ToolButtonTimeDomain;
    QToolButton* ToolButtonHistogram;
    QToolButton* ToolButtonTable;
    std::array<QToolButton*, ChannelButtonCount> ToolButtonChannel{};

    QPushButton* btnMinCode;
    QPushButton* btnMaxCode;
    QPushButton* btnMeanCode;
    QPushButton* btnStdDevCode;
    QLineEdit* EditMinCode;
    QLineEdit* EditMaxCode;
    QLineEdit* EditMeanCode;
    QLineEdit* EditStdDevCode;

    // In the order Min, Max, Span, N, Sum(x), Sum(x*x), Mean, StdDev, Rms.
    QToolButton* ToolButtonMin;
    QToolButton* ToolButtonMax;
    QToolButton* ToolButtonSpan;
    QToolButton* ToolButtonN;
    QToolButton* ToolButtonSx;
    QToolButton* ToolButtonSxx;
    QToolButton* ToolButtonMean;
    QToolButton* ToolButtonStdDev;
    QToolButton* ToolButtonRms;

    QMenu* MenuFile;
    QMenu* MenuOptions;
    QMenu* MenuLength;
    QMenu* MenuSubLsbs;
    QAction* MenuFileClearData;
    QAction* MenuFileLoad;
    QAction* MenuFileSave;
    QAction* MenuFilePrint;
    QAction* MenuOptionsAutoScale;
    QAction* MenuOptionsShowMinMax;
    QAction* MenuOptionsResetMinMax;
    QAction* MenuOptionsShowAllChannelButtons;
    QAction* MenuOptionsHideUnusedChannelButtons;
    QAction* MenuOptionsLargerGrid;
    QAction* MenuOptionsSmallerGrid;
    std::array<QAction*, 10> MenuLengthRecords{}; // 16 ... 8192 records
    std::array<QAction*, 17> MenuSubLsbsCount{};  // 0 ... 16
    QAction* MenuAnalysis;                        // on the menu bar, beside the menus

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBars();
    void BuildStatisticsPanel();
    void BuildMenus();
    // The platform's standard keys and the View menu.
    void BuildKeys();
    QToolButton* AddToolButton(QToolBar* bar, const char* name, const char* icon,
                               const QString& hint, void (TGraphForm::*handler)(QObject*));
    // Ends a scale command: redraw, labels, and the button released.
    void FinishScaleCommand(QToolButton* button);
    void RefreshChannelIcon(int channel);
    bool SaveWithDialog();
    // Switches the view with the main timer paused around it.
    void SwitchView(QToolButton* own, bool panZoom, bool scrollBar, void (TGraphForm::*show)());
    void ShowTimeDomainView();
    void ShowHistogramView();
    void ShowTableView();
    // The painter's flag of the table row that the row's button shows.
    bool& TableRowShown(int row);

    std::array<QAction*, ChannelButtonCount> FChannelActions{};
    std::array<QColor, ChannelButtonCount> FChannelIconColors{};
    std::array<QToolButton*, TableRowCount> FTableRowButtons{};
    bool FPlaceWhenShown = false;
};
