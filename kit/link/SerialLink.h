// The module link: one serial port and the module behind it. It opens the
// port, finds and identifies the module, loads and starts the kit firmware and
// carries the queries to it. No widget: each link has its own receive buffer,
// settings and history, reads the clock of the thread it runs on, and tells
// what happens through its signals; the serial window is one view of it.
#pragma once
#include "ComPort.h"
#include "HistoryLines.h"
#include "KestrelLibrary.h"
#include "ReplyForm.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

// Module kinds recognised from the monitor banner.
enum : uint8_t { KindUnknown = 0, KindBirch = 1, KindAlder = 2, KindCedar = 3, KindCedarWide = 4 };

// The module kind as the banner names it ("Alder"), "unknown" for none.
QString ModuleKindName(uint8_t kind);

class TSerialLink : public QObject {
    Q_OBJECT
public:
    // ports: where the port is opened; null for the process's provider.
    explicit TSerialLink(std::shared_ptr<platform::PortProvider> ports = {},
                         QObject* parent = nullptr);
    ~TSerialLink() override;

    static constexpr uint32_t RxBufferSize = 80;
    static constexpr uint32_t ReplyBufferSize = 512;

    // --- serial port layer
    bool DoOpenPort();
    bool DoClosePort();
    uint32_t DoGetBaud();
    bool SetCommState();
    bool DoHwSetBaud(int32_t baud);
    bool ReadString(char* buffer, uint32_t size);
    // Blocks until a byte is waiting or limit ms have passed since start.
    // Nothing when the port is closed.
    void WaitForInput(uint32_t start, uint32_t limit);
    // Set by a command that a signal may stop: once it answers true every wait
    // ends at once, and a wait on the port lasts at most StopCheckMs so that a
    // signal caught while no wait was interrupted is still seen.
    std::function<bool()> StopRequested;
    static constexpr uint32_t StopCheckMs = 100;
    bool Stopping() const { return StopRequested && StopRequested(); }
    // Lets ms pass on the clock; false, sooner, when a stop is asked.
    bool Pause(uint32_t ms);
    // How long an echo may keep the link waiting: the reply limit, and on top
    // the delay the echoes have shown (an adapter's latency timer).
    uint32_t EchoLimit() const { return AppReplyLimit + MeasuredLatency(); }
    // The typical time from a write to the first byte of its echo, as the
    // recent echoes measured it (their median, so a pause does not count); 0 before any.
    uint32_t MeasuredLatency() const;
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
    // The port as it was last opened ("\\.\COM2", "/dev/ttyUSB0").
    const QString& OpenedPortName() const { return FOpenedPortName; }
    // The four standard ports, then the system's own serial devices.
    QStringList KnownPortNames() const;
    // What the system says of a port, to tell adapters apart; empty when nothing.
    QString PortIdentity(const QString& name) const;
    // Raises or lowers a modem line of the open port.
    void SetRts(bool on);
    void SetDtr(bool on);
    // Reads CTS and DSR of the open port; a device that went away reads as
    // quiet, but its modem lines tell, and the link ends.
    void RefreshModemLines();
    bool Cts = false;
    bool Dsr = false;

    // --- connection state machine
    void SendMonitorCommand(const char* text);
    // Starts the search at PortName; an automatic one goes on through
    // PortNames after PortIndex. One step at once.
    void Begin(bool automatic);
    // One step of the machine; Timer1 calls it every 200 ms.
    void Timer1Timer();
    // Resets a running firmware, closes the port and takes one step.
    void Stop();
    // Goes on without loading: the firmware is taken to be running already.
    void NoDownload();

    // --- firmware loader and baud change
    void SelectFilename(const QString& name);
    void DoDownload();
    bool ChangeFirmwareBaud(uint32_t baud);
    // The firmware baud rate chosen in FirmwareBauds, set as the button does.
    void SetChosenFirmwareBaud();
    void FirmwareReset();

    // --- application queries
    // The reply's form follows from the query (ReplyFormOf). The reply stays
    // valid until the next query; "FAILURE" when no exchange took place.
    const char* AppQuery(const char* query);
    const char* AppQuery(const QString& query);
    const char* AppQuery(const char* query, ReplyForm form);

    // --- console exchanges: the text goes out, then what comes back until the
    // line has been quiet for the query time-out.
    void ConsoleSend(const QByteArray& text);
    void ConsoleSendWaitEcho(const QByteArray& text);
    void ConsoleReceive();

    // Port state
    std::unique_ptr<platform::ComPort> PortHandle; // null while the port is closed
    uint32_t PortError = 0;
    platform::Dcb PortSettings{};
    char RxBuffer[RxBufferSize] = {};

    // Where to look: the port names of the search, the one tried now, and
    // the name to open.
    QStringList PortNames;
    int PortIndex = 0;
    QString PortName;
    bool AutomaticSearch = true;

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
    // How the last reply of a known form ended, for the caller's message.
    ReplyEnd LastReplyEnd = ReplyEnd::Whole;
    // The kit firmware answers queries.
    bool AppEnabled = false;

    // Modes, as the window's Advanced and Capture menus set them.
    bool ExpectBeacon = true;
    bool AutoDownload = true;
    bool FastestBaud = true;
    bool Allow115200 = true;
    bool FastLoad = false; // whole lines, echo checked per line, no tick waits
    // The line-by-line load stops when its echoes would make it take longer
    // than this: an adapter that holds every echo back for its latency timer.
    uint32_t StandardLoadLimit = 300000;
    bool PromptEndedReplies = false; // a reply ends at its prompt, not after the quiet time
    bool CaptureTx = true;
    bool CaptureRx = true;
    bool SkipNulls = false;
    // Whether each chunk received is shown (Received) at once. A stream of
    // queries, such as a sampling run's transfer, holds them back: showing
    // every chunk cost more than reading it. The last one shows when it ends.
    bool ReceivedShown() const { return FReceivedShown; }
    void SetReceivedShown(bool on);

    // The rates the monitor offers for the firmware, and the one chosen.
    QStringList FirmwareBauds = {"1200", "4800", "9600", "19200"};
    int FirmwareBaudIndex = 0;

    // Loader: the file, the lines still to send, how many it had, and its flags.
    QString FirmwareFile = ".\\KIT5523.ALD";
    QList<QByteArray> LoaderLines;
    int LoaderTotal = 0;
    int LoaderSent = 0;
    uint32_t LoaderStartTick = 0; // when the first line went out
    // What the load has left to do, in ms, from its pace so far; 0 before a line went out.
    uint32_t LoaderTimeLeft() const;
    bool LoaderRunning = false;
    bool LoaderBusy = false;
    bool LoaderError = false;

    // The texts the link shows of itself: its state, its status and the firmware.
    QString StateText = "select which port is the Orvex evaluation kit:";
    QString StatusText = "click the Ok button to begin ";
    QString FirmwareText = "module type and ROM version will be listed here";

    THistoryLines History;
    TKestrelLibrary Debugger;
    QTimer* Timer1;

    // Asked before a load that the firmware file's name says is for another
    // module; true goes on, false closes the port and says so. Without it the
    // load goes on.
    std::function<bool(const QString& warning)> ConfirmWarning;

signals:
    void StateTextChanged(const QString& text);
    void StatusTextChanged(const QString& text);
    void FirmwareTextChanged(const QString& text);
    // The automatic search moved on to PortNames[index].
    void PortIndexChanged(int index);
    // The open port's rate, as read back.
    void BaudRead(uint32_t baud);
    // What the last read brought, as the display shows it.
    void Received(const QString& display);
    // Flags, modes, the firmware file or the rates changed: a view reads them again.
    void SettingsChanged();
    // The loader took its lines, or sent one.
    void LoaderLinesChanged();
    // A step began (with the state it runs) and ended.
    void StepStarted(int state);
    void StepEnded();
    // The machine is idle: the user may choose a port again.
    void Idle();
    // A port is being tried.
    void Searching();
    // The monitor announced a module it can load.
    void MonitorReady();
    // The firmware baud change began and ended.
    void FirmwareBaudChanging(bool busy);
    // The kit firmware started after the load.
    void FirmwareStarted();
    // The kit firmware runs (or the user chose to go on without loading it).
    void ApplicationModeEntered();
    // The kit firmware is out of reach.
    void ApplicationModeLeft();
    // A problem the user must see before anything goes on.
    void Problem(const QString& text);
    // The port's device went away (a pulled cable); the line names it.
    void DeviceLost(const QString& line);
    // The machine reached its last state: the window's task is done.
    void Running();

private:
    bool FReceivedShown = true;
    QByteArray FHeldReceived; // the last chunk while they are held back

    void SetState(const QString& text);
    void SetStatus(const QString& text);
    void SetFirmware(const QString& text);
    void EnterApplicationMode(); // the kit firmware runs: queries may be sent
    void LeaveApplicationMode();

    // Port layer helpers
    bool ReportPortError(const char* format);
    bool ReportOpenError(const platform::OsError& error, const QString& portName);
    // An error line; the same error again only counts up on its line.
    void AddErrorLine(const QString& line);
    // The device has gone away (cable or adapter pulled): the link ends here.
    void DeviceRemoved();
    bool WriteBytes(const char* data, uint32_t length); // true when at least one byte went out
    void CaptureTransmitted(const QString& text);
    bool ReceiveCaptureOn() const;
    platform::PortProvider& Ports() const;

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

    // Loader helpers
    void SendNextLine();
    void FastLoadLines(); // the whole file in one step, each line re-sent until its echo matches
    bool WriteLineCheckEcho(const QByteArray& line);
    void DrainInput(); // until the line has been quiet a moment
    void FastLoadFailed(int lineNumber);
    void LoadStopped(const QString& report); // said where the user looks; back to idle
    // The line-by-line load would outlast StandardLoadLimit: it stops with advice.
    bool StandardLoadTooSlow();
    void NoteEchoDelay(uint32_t ms);
    bool ReportUnreadableFile(const QString& name);
    void AddHistory(const QString& line);

    std::shared_ptr<platform::PortProvider> FPorts;
    char FSendBuffer[2] = {};                // one character and its terminator
    char FReplyBuffer[ReplyBufferSize] = {}; // the last reply
    QString FOpenedPortName;                 // the port as it was opened
    bool FPortInUse = false;       // the last open was refused: another program has the port
    QString FLastErrorLine;        // the last error line without its count
    int FErrorRepeats = 0;         // how often it came again on that line
    bool FLinkLost = false;        // the device went away during this step
    int FLinesNotEchoed = 0;       // lines of the present load whose echo failed
    qsizetype FLoadCharacters = 0; // of the present load's lines, their line ends too
    bool FFastLoading = false;     // events are pumped during the load: no tick may run inside it
    static constexpr int EchoDelayCount = 15;
    uint32_t FEchoDelays[EchoDelayCount] = {}; // the latest echoes' delays, ms, as a ring
    int FEchoDelaysKept = 0;
    int FEchoDelayNext = 0;
};

// How the window names the fast load, in the advice of a standard load that fails.
inline constexpr const char* FastLoadMenuItem = "Advanced > Fast firmware load";

// Display form of received bytes: printable ASCII as is, others as {0xHH}.
QString CharToDisplay(char c);
QString StringToDisplay(const char* text);
// Merges one received chunk into the history lines: each "{0x0D}" starts a new line.
void MergeReceived(THistoryLines& history, const QString& display);
