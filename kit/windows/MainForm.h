// The main window: the converter control panel. It composes the control byte,
// reads one channel or all eight, and shows codes, voltages and statistics.
#pragma once
#include "ConverterSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

class TMainForm;
class TOvQueue;
class TSerialLink;
class THelpWindow;
extern TMainForm* MainForm;

// The last reading, one at a time; the sampling tool fills the two bytes and
// CurrentChannel and runs ProcessReading for every sample it transfers.
extern uint8_t ReadingHigh;
extern uint8_t ReadingLow;
extern uint16_t ReadingCode;
extern int16_t ReadingSignedCode;
extern int DisplayCode;
extern QString CodeText;

extern std::array<QLabel*, 8> ChannelLabels;
extern std::array<QLabel*, 8> VoltLabels;
extern std::array<QLabel*, 8> CodeLabels;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The link to the kit: the readings and the control byte go through it.
    TSerialLink* Link = nullptr;

    // The read interval the timer may take, in ms.
    static constexpr int ShortestReadInterval = ::ShortestReadInterval;
    static constexpr int LongestReadInterval = ::LongestReadInterval;

    explicit TMainForm(QWidget* owner = nullptr);
    ~TMainForm() override;

    void FormCreate(QObject* sender = nullptr);
    void QSPIcomboboxChange(QObject* sender = nullptr);
    void FormShow(QObject* sender = nullptr);
    void FormClose(QObject* sender = nullptr);

    // --- control byte, reads and conversion
    void CtrlWordComboBoxChange(QObject* sender = nullptr);
    void SetControlByte(uint8_t byte);
    void SetVrefButtonClick(QObject* sender = nullptr);
    void UpdateButtonClick(QObject* sender = nullptr);
    bool ReadOneConversion(uint8_t& high, uint8_t& low);
    // Converts and shows the last reading as one of CurrentChannel's.
    void ProcessReading();
    // The same for the channel it was read from.
    void ProcessReading(int channel);
    // A stream of readings (a sampling run) counts every one but shows its
    // labels only when its owner calls ShowDeferredReading, a few times a second.
    bool ReadingLabelsDeferred = false;
    void ShowDeferredReading();
    double CodeToVolts() const;
    QString VoltsText() const;

    // --- continuous reading, statistics and tare
    void Timer1Timer(QObject* sender = nullptr);
    void AUTOREADcheckboxClick(QObject* sender = nullptr);
    void UpdateRateComboBoxChange(QObject* sender = nullptr);
    // Typed text is taken when the field is left (Enter or focus), or refused.
    void UpdateRateComboBoxExit(QObject* sender = nullptr);
    void StopAutoRead();
    void ClearStatisticsButtonClick(QObject* sender = nullptr);
    void TareCheckBoxClick(QObject* sender = nullptr);

    // --- menus
    void menuInputCHClick(int channel);
    void menuInputScanAll1Click(QObject* sender = nullptr);
    void menuView1Click(QObject* sender = nullptr);
    void menuViewRealtimeGraph1Click(QObject* sender = nullptr);
    void menuViewCOMPortDebug1Click(QObject* sender = nullptr);
    void UpdateChannelLabelColors();
    void menuColorsStandard1Click(QObject* sender = nullptr);
    void menuColorCHClick(int channel);
    void menuSample1Click(QObject* sender = nullptr);
    void menuHelpIndexClick(QObject* sender = nullptr);
    void OpenHelpInBrowser(); // the help page handed to the desktop, from the help window
    THelpWindow* HelpWindowOver(QWidget* modal);
    void menuHelpAboutClick(QObject* sender = nullptr);
    // The two lines of the About box.
    static QString AboutText();

    // Statistics and tare of one channel at a time: the channel chosen last
    // (in scan mode too). Another channel's readings start them afresh.
    TOvQueue& Queue() { return *FQueue; }
    int StatisticsChannel() const { return FStatisticsChannel; }
    int MinCodeSeen = 4095;
    int MaxCodeSeen = 0;
    int AverageCode = 0;
    double AverageWeight = 0.95;

    QCheckBox* AUTOREADcheckbox;
    QTimer* Timer1;
    QPushButton* UpdateButton;
    QComboBox* UpdateRateComboBox;
    std::array<QLabel*, 8> LabelCH{};
    std::array<QLabel*, 8> Vin{};
    std::array<QLabel*, 8> Code{};
    QLabel* StatusLabel;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2;
    QComboBox* ComboBox3;
    QComboBox* ComboBox4;
    QComboBox* ComboBox5;
    QLineEdit* VrefEdit;
    QPushButton* SetVrefButton;
    QCheckBox* TareCheckBox;
    QLabel* VAvg;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QPushButton* ClearStatisticsButton;
    QLabel* VMin;
    QLabel* VMax;
    QLabel* CodeAvg;
    QLabel* CodeMin;
    QLabel* CodeMax;
    QLabel* LabelSampleRate;
    QLabel* Label3;
    QLabel* CodeRms;
    QLabel* LabelStatistics;        // names the channel that the statistics cover
    std::array<QFrame*, 5> Shape{}; // Shape1 ... Shape5 frame the groups

    QMenuBar* MainMenu1;
    QMenu* menuInput1;
    std::array<QAction*, 8> menuInputCH{};
    QAction* menuInputScanAll1;
    QAction* menuInputRead; // F5: the Read button's read
    QMenu* menuView1;
    QAction* menuViewRealtimeGraph1;
    QAction* menuViewCOMPortDebug1;
    QMenu* menuColors1;
    QAction* menuColorsStandard1;
    std::array<QAction*, 8> menuColorCH{};
    QAction* menuSample1;
    QMenu* menuHelp;
    QAction* menuHelpIndex;
    QAction* menuHelpAbout;
    // Goes with the window in front when that one is modal (see HelpWindowOver).
    QPointer<THelpWindow> HelpWindow;
    std::filesystem::path HelpPage; // HELPFILE.HTM beside the program

protected:
    void closeEvent(QCloseEvent* event) override;
    // Without a window manager nothing holds the window to its minimum size.
    void resizeEvent(QResizeEvent* event) override;
    // Asks each graph window with unsaved data; false when one of them cancels.
    bool GraphWindowsAgreeToQuit();

private:
    void ConnectHandlers();
    void ShowStatus(const QString& status);
    void ReadOnce();
    void UpdateStatistics(int channel);
    void SetStatisticsChannel(int channel);
    void ResetStatistics(); // forgets the extremes and blanks the block
    void ShowReadingLabels(int channel);
    void ShowRunningStatistics();
    void FollowSerialPort();
    // The serial window lost its device: say so here, where the user looks.
    void DeviceLost(const QString& line);
    std::array<QComboBox*, 5> ControlFields() const;

    std::unique_ptr<TOvQueue> FQueue;
    bool FReading = false;              // a read is in progress (its values pump messages)
    bool FControlChangePending = false; // a control field changed during that read
    bool FResumeReading = false;        // automatic reading was on when the device went away
    bool FClosed = false;               // the window was closed: the program is ending
    int FReadingChannel = 0;            // the channel of the reading being processed
    int FStatisticsChannel = 0;
    bool FStatisticsFresh = false; // no reading of that channel since it was chosen
    int FLastStatisticsCode = 0;   // its last DisplayCode
    std::array<bool, 8> FTared{};  // each channel's own tare
    std::array<int, 8> FTareOffsets{};
    int FDeferredChannel = -1; // whose reading waits to be shown

    void BuildWindow();
    void BuildMenus();
    QFrame* BuildControlByteRow();
    QFrame* BuildChannelColumn();
    QFrame* BuildReadGroup();
    QFrame* BuildVrefGroup();
    QFrame* BuildStatisticsGroup();
    QFrame* NewShape(int index);
};
