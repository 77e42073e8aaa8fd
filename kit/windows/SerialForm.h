// The serial interface window: the view of one module link. Its buttons and
// menus drive the link, which opens the port, finds and identifies the module,
// loads and starts the kit firmware and carries the queries; its panels show
// every step of it to the user.
#pragma once
#include "HistoryMemo.h"
#include "SerialLink.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class TSerialForm;
extern TSerialForm* SerialForm;

enum : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TSerialForm : public QDialog {
    Q_OBJECT
public:
    // Shows a link of its own.
    explicit TSerialForm(QWidget* owner = nullptr);
    // Shows the given link, which must outlive the window.
    explicit TSerialForm(TSerialLink& link, QWidget* owner = nullptr);
    ~TSerialForm() override;

    // The link this window shows and drives.
    TSerialLink* const Link;

    // Shows the window modally; returns mrOk once the firmware runs, else mrCancel.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result);

    // --- connection state machine
    // One step of the link's machine, shown.
    void Timer1Timer(QObject* sender = nullptr);
    void btnOkClick(QObject* sender = nullptr);
    void btnStopClick(QObject* sender = nullptr);

    // --- firmware loader and baud change
    // Names the firmware file to the link, shown in the loader panel.
    void SelectFilename(const QString& name);
    void btnDownloadClick(QObject* sender = nullptr);
    void btnDLfilenameClick(QObject* sender = nullptr);
    void btnFwSetBaudClick(QObject* sender = nullptr);
    void btnFwResetClick(QObject* sender = nullptr);

    // --- application queries
    void btnAppQueryClick(QObject* sender = nullptr);

    // --- hardware console
    void btnHwOpenClick(QObject* sender = nullptr);
    void btnHwCloseClick(QObject* sender = nullptr);
    void btnHwRecvClick(QObject* sender = nullptr);
    void btnHwSendClick(QObject* sender = nullptr);
    void btnHwSendwEchoClick(QObject* sender = nullptr);
    void cbRTSClick(QObject* sender = nullptr);
    void cbDTRClick(QObject* sender = nullptr);
    void cbxHwBaudChange(QObject* sender = nullptr);

    // --- window and menus
    void FormCreate(QObject* sender = nullptr);
    void FormDestroy(QObject* sender = nullptr);
    void menuViewClick(QObject* sender = nullptr);
    void menuTimerClick(QObject* sender = nullptr);
    void menuAppQueryTimeoutClick(QObject* sender = nullptr);
    void menuAppReplyLimitClick(QObject* sender = nullptr);
    void menuAdvNoDownloadClick(QObject* sender = nullptr);
    void menuAdvancedDebuggerClick(QObject* sender = nullptr);

    // Menus
    QMenuBar* MainMenu1;
    QMenu* menuView;
    QAction* menuViewFriendly;
    QAction* menuViewHardware;
    QAction* menuViewFirmware;
    QAction* menuViewLoader;
    QAction* menuViewApplication;
    QAction* menuViewHistory;
    QMenu* menuCapture;
    QAction* menuCaptureTx;
    QAction* menuCaptureRx;
    QMenu* menuAdvanced;
    QAction* menuAdvExpectBeacon;
    QAction* menuAdvAutoDownload;
    QAction* menuAdvNoDownload;
    QAction* menuAdvFastestBaud;
    QAction* menuAdvAllow115200baud;
    QAction* menuAdvFastLoad;           // whole lines, echo checked per line, no tick waits
    QAction* menuAdvPromptEndedReplies; // a reply ends at its prompt, not after the quiet time
    QMenu* menuTimer;
    QAction* menuTimer200ms;
    QAction* menuTimer1000ms;
    QAction* menuTimer5000ms;
    QMenu* menuAppQueryTimeout;
    QList<QAction*> menuAppQueryTimeoutItems; // 10 ... 10000 msec
    QMenu* menuAppReplyLimit;
    QList<QAction*> menuAppReplyLimitItems; // 250 ... 10000 msec
    QAction* menuAdvancedDebugger;

    // Friendly panel
    QFrame* PanelFriendly;
    QLabel* LabelState;
    QLabel* LabelStatus;
    QComboBox* cbxFriendlyPort;
    QPushButton* btnOk;
    QPushButton* btnStop;
    QPushButton* btnCancel;
    QProgressBar* MainProgressBar;

    // Firmware panel
    QFrame* PanelFirmware;
    QLabel* LabelFirmware1;
    QLabel* LabelFirmware;
    QPushButton* btnFwReset;
    QPushButton* btnFwSetBaud;
    QComboBox* cbxFwBaud;

    // Hardware panel
    QFrame* PanelHardware;
    QLabel* LabelHardware;
    QComboBox* cbxHwPort;
    QPushButton* btnHwOpen;
    QPushButton* btnHwClose;
    QCheckBox* cbRTS;
    QCheckBox* cbDTR;
    QCheckBox* cbCTS;
    QCheckBox* cbDSR;
    QComboBox* cbxHwBaud;
    QCheckBox* cbSkipNulls;
    QCheckBox* cbHwESC;
    QLineEdit* EditHwSend;
    QCheckBox* cbHwCR;
    QPushButton* btnHwSend;
    QPushButton* btnHwSendwEcho;
    QPushButton* btnHwRecv;
    QLineEdit* EditHwRecv;

    // Application panel
    QFrame* PanelApplication;
    QLabel* LabelApplication;
    QCheckBox* cbAppEnabled;
    QCheckBox* cbPreESC;
    QComboBox* cbxAppQuery;
    QCheckBox* cbPostCR;
    QPushButton* btnAppQuery;

    // Loader panel
    QFrame* PanelDownloader;
    QLabel* LabelLoader;
    QPushButton* btnDownload;
    QLineEdit* EditDLfilename;
    QPushButton* btnDLfilename;
    QCheckBox* cbDLrunning;
    QCheckBox* cbDLbusy;
    QCheckBox* cbDLerror;
    QProgressBar* LoaderProgressBar;
    QListWidget* DownloadMemo;

    THistoryMemo* MemoHistory;
    // The link's step timer: 200 ms, set by the Timer menu.
    QTimer* const Timer1;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildMenus();
    QFrame* NewPanel(int height);
    void ConnectHandlers();
    void ConnectLink();
    void SetPanelVisible(QWidget* panel, QAction* viewItem, bool visible);
    void SetLabel(QLabel* label, const QString& text);
    int MessageBoxTimerStopped(const QString& text, unsigned flags);

    // What the link tells
    void ShowSettings(); // flags, modes, the firmware file and rates as the link has them
    void ShowLoaderLines();
    void ShowBaud(uint32_t baud);
    void RefreshHardwarePanel();
    void LinkIdle();
    void LinkSearching();
    void LinkMonitorReady();
    void LinkFirmwareStarted();
    void LinkApplicationModeEntered();
    QByteArray ConsoleText() const;

    TSerialForm(TSerialLink* link, std::unique_ptr<TSerialLink> own, QWidget* owner);

    std::unique_ptr<TSerialLink> FOwnLink;
    int FModalResult = mrNone;
    bool FInModal = false;
    bool FShowing = false; // the link's state is being copied into the controls
};

// The serial window's operations check that the window exists before they
// touch anything; otherwise they show this stop box and give up.
bool SerialFormCreated(const QString& message);

// A query to the kit firmware through the program's link, the window's
// existence checked first; "FAILURE" when nothing was exchanged.
const char* ModuleQuery(TSerialLink* link, const char* query);
