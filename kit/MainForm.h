// The main window: the converter control panel. It composes the control byte,
// reads one channel or all eight, and shows codes, voltages and statistics.
#pragma once
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <array>

// Declares the control panel as one class that keeps pointers to its controls and menus, with
// globals through which other code reaches the window and its per-channel labels. Private build
// methods are kept apart from the public handlers. The control pointers are public, so outside
// code can change widgets directly, which Qt allows on the GUI thread only.
class TMainForm;
extern TMainForm* MainForm;

// These tables hold plain pointers and own no labels; valid indexes are 0 to 7, and an entry is
// usable only while its label exists.
extern std::array<QLabel*, 8> ChannelLabels;
extern std::array<QLabel*, 8> VoltLabels;
extern std::array<QLabel*, 8> CodeLabels;
extern double SampleRateKsps; // the kit's fixed conversion rate

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* owner = nullptr);

    // These handlers are not declared as slots, so string-based SLOT connections cannot find them.
    // A signal carrying an int needs a lambda, because an int does not convert to the QObject
    // pointer; the default argument allows direct calls.
    void FormCreate(QObject* sender = nullptr);
    void QSPIcomboboxChange(QObject* sender = nullptr);
    void FormShow(QObject* sender = nullptr);
    void FormClose(QObject* sender = nullptr);

    // Pointers without an initializer are indeterminate until assigned, so a null test proves
    // nothing before then; the arrays with braces start out all null.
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
    std::array<QFrame*, 5> Shape{}; // Shape1 ... Shape5 frame the groups

    QMenuBar* MainMenu1;
    QMenu* menuInput1;
    std::array<QAction*, 8> menuInputCH{};
    QAction* menuInputScanAll1;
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

protected:
    // Qt calls this when the window is asked to close; ignoring the event keeps the window open.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildMenus();
    QFrame* BuildControlByteRow();
    QFrame* BuildChannelColumn();
    QFrame* BuildReadGroup();
    QFrame* BuildVrefGroup();
    QFrame* BuildStatisticsGroup();
    QFrame* NewShape(int index);
};
