// The serial interface window: owner of the module link. It opens the port,
// finds and identifies the module, loads and starts the kit firmware, and
// carries the queries to it; its panels expose every step to the user.
#pragma once
#include "ComPort.h"
#include "HistoryMemo.h"
#include "KestrelLibrary.h"
#include "ReplyForm.h"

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

// Receive buffer shared by the console, the state machine and the queries.
constexpr uint32_t RxBufferSize = 80;
extern char RxBuffer[RxBufferSize];

// Module kinds recognised from the monitor banner.
enum : uint8_t { KindUnknown = 0, KindBirch = 1, KindAlder = 2, KindCedar = 3, KindCedarWide = 4 };

enum : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TSerialForm : public QDialog {
    Q_OBJECT
public:
    explicit TSerialForm(QWidget* owner = nullptr);
    ~TSerialForm() override;

    // Shows the window modally; returns mrOk once the firmware runs, else mrCancel.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result);

    // --- serial port layer
    bool DoOpenPort();
    bool DoClosePort();
    uint32_t DoGetBaud();
    bool SetCommState();
    bool DoHwSetBaud(int32_t baud);
    bool ReadString(char* buffer, uint32_t size);
    // Blocks until a byte is waiting or limit ms have passed since start; no
    // messages are handled meanwhile. Nothing when the port is closed.
    void WaitForInput(uint32_t start, uint32_t limit);
    // Set by a command that a signal may stop: once it answers true every wait
    // ends at once, and a wait on the port lasts at most StopCheckMs so that a
    // signal caught while no wait was interrupted is still seen.
    std::function<bool()> StopRequested;
    static constexpr uint32_t StopCheckMs = 100;
    bool Stopping() const { return StopRequested && StopRequested(); }
    // What arrives until the line has been quiet for quietMs, totalMs have
    // passed, or whole says the text is complete; every wait blocks on the port.
    QByteArray ReadUntil(uint32_t quietMs, uint32_t totalMs,
                         const std::function<bool(const QByteArray&)>& whole = {});
    bool WriteCharNoEcho(char c);
    bool WriteStringNoEcho(const char* text);
    bool WriteStringWaitForEcho(const char* text);
    bool RtsCtsLoopbackPresent();
    // The open port has shown that it has no modem lines to test.
    bool PortHasNoModemLines() const;
    bool PortOpen() const { return PortHandle != nullptr; }
    // The last open found the port held by another program.
    bool PortInUse() const { return FPortInUse; }

    // --- connection state machine
    void SendMonitorCommand(const char* text);
    void Timer1Timer(QObject* sender = nullptr);
    void btnOkClick(QObject* sender = nullptr);
    void btnStopClick(QObject* sender = nullptr);

    // --- firmware loader and baud change
    void SelectFilename(const QString& name);
    void DoDownload();
    bool ChangeFirmwareBaud(uint32_t baud);
    void btnDownloadClick(QObject* sender = nullptr);
    void btnDLfilenameClick(QObject* sender = nullptr);
    void btnFwSetBaudClick(QObject* sender = nullptr);
    void btnFwResetClick(QObject* sender = nullptr);

    // --- application queries
    // The reply's form follows from the query (ReplyFormOf).
    const char* AppQuery(const char* query);
    const char* AppQuery(const QString& query);
    // The port as it was last opened ("\\.\COM2", "/dev/ttyUSB0").
    const QString& OpenedPortName() const { return FPortName; }
    const char* AppQuery(const char* query, ReplyForm form);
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

    // Port state
    std::unique_ptr<platform::ComPort> PortHandle; // null while the port is closed
    uint32_t PortError = 0;
    platform::Dcb PortSettings{};

    // Connection state
    int8_t State = 0;
    uint8_t ModuleKind = 0;
    QString BannerText;
    uint32_t BannerQuietTime = 2000;
    uint32_t BeaconWaitStart = 0;
    uint32_t LastBannerTick = 0;
    uint32_t SetupStartTick = 0;
    uint32_t SetupTime = 0;
    uint32_t AppQueryTimeout = 50;
    // How long a reply of a known form may pause before the module counts as
    // not answering: above a USB adapter's latency timer (16 ms by default, up
    // to 255 ms), a network bridge's round trip and a busy machine's pauses.
    uint32_t AppReplyLimit = DefaultAppReplyLimit;
    static constexpr uint32_t DefaultAppReplyLimit = 2000;

    TKestrelLibrary Debugger;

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
    QTimer* Timer1;

signals:
    // The kit firmware runs (or the user chose to go on without loading it).
    void ApplicationModeEntered();
    // The port's device went away (a pulled cable); the line names it.
    void DeviceLost(const QString& line);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void BuildMenus();
    QFrame* NewPanel(int height);
    void ConnectHandlers();
    void SetPanelVisible(QWidget* panel, QAction* viewItem, bool visible);
    void EnterApplicationMode(); // the kit firmware runs: queries may be sent

    // Port layer helpers
    bool ReportPortError(const char* format);
    bool ReportOpenError(const platform::OsError& error, const QString& portName);
    // An error line; the same error again only counts up on its line.
    void AddErrorLine(const QString& line);
    // The device has gone away (cable or adapter pulled): the link ends here.
    void DeviceRemoved();
    bool WriteBytes(const char* data, uint32_t length); // true when at least one byte went out
    void CaptureTransmitted(const QString& text);
    void CaptureReceived(const QString& display);
    bool ReceiveCaptureOn() const;
    void RefreshHardwarePanel();
    QByteArray ConsoleText() const;
    void DrainConsole();

    // State machine steps
    void StepIdle();
    void StepTryPort();
    void StepPortFailed();
    void StepLoopback();
    void StepBeacon();
    void StepBanner();
    void StepMonitorReady();
    void StepLoading();
    void StepJump();
    void StepRunning();
    bool KitFirmwareAnswers();
    void FirmwareDidNotStart(const QByteArray& moduleSaid);
    bool RecogniseModule(); // false when the user refuses a firmware warning
    void SetLabel(QLabel* label, const QString& text);

    // Loader helpers
    void SendNextLine();
    void FastLoad(); // the whole file in one step, each line re-sent until its echo matches
    bool WriteLineCheckEcho(const QByteArray& line);
    void DrainInput(); // until the line has been quiet a moment
    void FastLoadFailed(int lineNumber);
    bool ReportUnreadableFile(const QString& name);
    int MessageBoxTimerStopped(const QString& text, unsigned flags);
    void AddHistory(const QString& line);

    int FModalResult = mrNone;
    bool FInModal = false;
    QString FPortName;         // the port as it was opened
    bool FPortInUse = false;   // the last open was refused: another program has the port
    QString FLastErrorLine;    // the last error line without its count
    int FErrorRepeats = 0;     // how often it came again on that line
    bool FLinkLost = false;    // the device went away during this step
    int FLinesNotEchoed = 0;   // lines of the present load whose echo failed
    bool FFastLoading = false; // events are pumped during the load: no tick may run inside it
};

// The serial window's operations check that the window exists before they
// touch anything; otherwise they show this stop box and give up.
bool SerialFormCreated(const QString& message);

// Display form of received bytes: printable ASCII as is, others as {0xHH}.
QString CharToDisplay(char c);
QString StringToDisplay(const char* text);
// Merges one received chunk into the history lines: each "{0x0D}" starts a new line.
void MergeReceived(THistoryMemo& history, const QString& display);
