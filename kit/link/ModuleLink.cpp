/*
 * Drives a TSerialLink from the command line in place of a window and its timer. Connect selects
 * the firmware, starts the link and then repeats Tick until the link reaches state 9 or a reason
 * to give up appears. Tick runs one step of the link, reports progress and lets 200 ms pass on the
 * virtual or the real clock. Signals from the link also report progress from inside a step, and
 * the query methods hand their work straight to the link.
 */
#include "ModuleLink.h"

#include "Application.h"
#include "ComPort.h"
#include "FileNames.h"
#include "SerialLink.h"
#include "TickCounter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

const char* const FirmwareName = "KIT7316.ALD";
// Both limits are in milliseconds: 30 s for one wait for a beacon, 600 s for the whole connection.
constexpr uint32_t BeaconLimit = 30000;
constexpr uint32_t ConnectLimit = 600000;

} // namespace

ModuleLink::ModuleLink(std::optional<std::string> port, bool fast, platform::VirtualClock* clock,
                       std::shared_ptr<platform::PortProvider> ports)
    : FPort(std::move(port)), FClock(clock),
      FLink(std::make_unique<TSerialLink>(std::move(ports))) {
    TSerialLink& link = *FLink;
    link.PortNames = link.KnownPortNames();
    link.FastLoad = fast;
    link.PromptEndedReplies = fast;
    // Nobody reads the history: a million replies need not be written into it.
    link.CaptureTx = false;
    link.CaptureRx = false;
    // The handlers capture this without a context object. That holds because the object cannot be
    // copied and FLink, declared last, is destroyed before the members they write.
    QObject::connect(&link, &TSerialLink::DeviceLost,
                     [this](const QString& line) { FDeviceLost = line.toStdString(); });
    // The baud change and the fast load each run inside one step: their own
    // signals tell where they are.
    QObject::connect(&link, &TSerialLink::FirmwareBaudChanging, [this](bool busy) {
        // Set before the report, because state 6 is reported only while this flag is true.
        FBaudChanging = busy;
        ReportProgress();
    });
    QObject::connect(&link, &TSerialLink::LoaderLinesChanged, [this] { ReportProgress(); });
}

void ModuleLink::SetProgress(std::function<void(const ConnectProgress&)> progress) {
    FProgress = std::move(progress);
}

// Turns the link's state number into a phase and passes it on if it is news. It is called after
// every step and from the link's signals, so most of the filtering happens here.
void ModuleLink::ReportProgress() {
    if (!FProgress)
        return;
    const TSerialLink& link = *FLink;
    ConnectProgress progress;
    switch (link.State) {
    case 1:
    case 2:
    case 3:
        progress.Phase = "opening the port";
        break;
    case 4:
        progress.Phase = "waiting for the module's beacon";
        break;
    case 5:
        progress.Phase = "reading the module's banner";
        break;
    case 6:
        // The monitor waits for a command: only a baud change is news here.
        if (!FBaudChanging)
            return;
        // The rate is part of the phase text, so a change to another rate counts as a new phase.
        progress.Phase = "changing the baud rate to " +
                         link.FirmwareBauds.value(link.FirmwareBaudIndex).toStdString();
        break;
    case 7:
        progress.Phase = "loading the firmware";
        progress.Line = link.LoaderSent;
        progress.Lines = link.LoaderTotal;
        // Before the first line there is no pace to judge by, so SecondsLeft keeps its -1.
        if (link.LoaderSent > 0)
            progress.SecondsLeft = link.LoaderTimeLeft() / 1000.0;
        break;
    case 8:
        progress.Phase = "starting the firmware";
        break;
    default:
        return;
    }
    const uint32_t now = GetTickCount();
    if (progress.Phase == FPhase) {
        // In the load: its first line, then once a second (a pipe gets every line).
        if (progress.Line == 0 || (progress.Line > 1 && now - FProgressTick < 1000))
            return;
    }
    FPhase = progress.Phase;
    FProgressTick = now;
    FProgress(progress);
}

void ModuleLink::SetStopCheck(std::function<bool()> stop) {
    FLink->StopRequested = std::move(stop);
}

void ModuleLink::SetWarning(std::function<void(const std::string&)> warn) {
    // Answering true lets the link go on after the warning. The function is called untested, so
    // warn must not be empty.
    FLink->ConfirmWarning = [warn = std::move(warn)](const QString& warning) {
        warn(warning.toStdString());
        return true;
    };
}

ModuleLink::~ModuleLink() {
    if (FLink->PortOpen())
        FLink->Stop();
}

// The present folder wins over the program's. When neither has the file, the path beside the
// program is returned all the same, so the result does not prove that the file exists.
std::filesystem::path ModuleLink::FirmwarePath() {
    if (auto here = platform::FindFileIgnoringCase(FirmwareName))
        return std::filesystem::absolute(*here);
    const std::filesystem::path beside =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / FirmwareName;
    return platform::FindFileIgnoringCase(beside).value_or(beside);
}

bool ModuleLink::Connect(std::string& why) {
    TSerialLink& link = *FLink;
    // The current folder belongs to the whole process, so each way out of this method puts it
    // back.
    const QString previousFolder = QDir::currentPath();
    // The firmware file in the present folder, as the window wants it, or beside the program.
    if (!platform::FindFileIgnoringCase(FirmwareName))
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    link.SelectFilename(FirmwareName);
    if (link.LoaderError) {
        QDir::setCurrent(previousFolder);
        why = std::string("cannot read the kit firmware ") + FirmwareName;
        return false;
    }
    if (FPort) {
        link.PortName = QString::fromStdString(*FPort);
    } else {
        link.PortIndex = 0; // the automatic search from the first port
        link.PortName = link.PortNames.value(0);
    }
    const uint32_t start = GetTickCount();
    // True asks for the automatic search, false keeps to the port named by the caller.
    link.Begin(!FPort);
    bool ended = false;
    bool bannerSeen = false;
    // The link's status, its advice in the terms of the command line.
    const auto status = [&link] {
        return QString(link.StatusText).replace(FastLoadMenuItem, "--fast").toStdString();
    };
    while (!ended) {
        Tick();
        // Read after the step, so that a beacon wait begun within it does not lie after now; the
        // unsigned difference below would then wrap to a huge value.
        const uint32_t now = GetTickCount();
        // A recognised banner, or a load that every line of got through: a
        // module is there, and what fails after it is the link's failure.
        bannerSeen = bannerSeen || link.State == 5;
        if ((bannerSeen && link.State >= 6) || link.State >= 8)
            FAnswered = true;
        // State 9 is success and leaves ended false, which the return value relies on. It is
        // tested first, so a stop asked for in the same step does not undo a finished connection.
        if (link.State == 9) {
            break;
        } else if (link.Stopping()) {
            why = "stopped while connecting";
            ended = true;
        } else if (link.State == 0) {
            why = status();
            ended = true;
        } else if (link.State == 4 && now - link.BeaconWaitStart > BeaconLimit) {
            why = "no beacon from a module on " + PortText();
            ended = true;
        } else if (link.State == 6 && link.LoaderError) {
            why = "the kit firmware did not start: " + status();
            ended = true;
        } else if (now - start > ConnectLimit) {
            why = (FAnswered ? std::string("the module answered, but the connection did not "
                                           "complete within ")
                             : std::string("no module answered within ")) +
                  std::to_string(ConnectLimit / 1000) + " s";
            ended = true;
        }
    }
    QDir::setCurrent(previousFolder);
    // Covers a link that went back to state 0 with an empty status text.
    if (ended && why.empty())
        why = "no module found";
    return !ended;
}

std::string ModuleLink::ModuleKindName() const {
    // The leading colons pick the free function; without them the name would find this method.
    return ::ModuleKindName(FLink->ModuleKind).toStdString();
}

std::string ModuleLink::OpenedPort() const {
    return FLink->OpenedPortName().toStdString();
}

std::string ModuleLink::PortText() const {
    return FPort ? *FPort : std::string("the simulated bench");
}

bool ModuleLink::PortOpen() const {
    return FLink->PortOpen();
}

bool ModuleLink::PortInUse() const {
    return FLink->PortInUse();
}

uint32_t ModuleLink::Baud() {
    return FLink->DoGetBaud();
}

uint32_t ModuleLink::ReplyLimit() const {
    return FLink->AppReplyLimit;
}

QByteArray ModuleLink::Query(const QString& query) {
    return QByteArray(FLink->AppQuery(query));
}

ReplyEnd ModuleLink::LastReplyEnd() const {
    return FLink->LastReplyEnd;
}

bool ModuleLink::WriteWaitForEcho(const char* text) {
    return FLink->WriteStringWaitForEcho(text);
}

QByteArray ModuleLink::ReadUntilPrompt(uint32_t limit) {
    // The prompt counts only as the last character received; a '>' with text after it does not end
    // the reading.
    return FLink->ReadUntil(UINT32_MAX, limit,
                            [](const QByteArray& said) { return said.endsWith('>'); });
}

void ModuleLink::TrimHistory() {
    // Fifty lines may stay; the next call that finds 51 or more drops them all.
    if (FLink->History.Count() > 50)
        FLink->History.Clear();
}

void ModuleLink::Tick() {
    FLink->Timer1Timer();
    ReportProgress();
    if (FClock) {
        // The virtual clock is moved on by the step's 200 ms instead of waiting for them.
        FClock->Advance(200);
    } else {
        // In pieces: a stop asked meanwhile ends the wait within one.
        for (int waited = 0; waited < 200 && !FLink->Stopping();
             waited += int(TSerialLink::StopCheckMs)) {
            // A local event loop rather than a sleep, so that Qt events are still delivered during
            // the wait. The last piece is cut to what remains of the 200 ms.
            QEventLoop wait;
            QTimer::singleShot(std::min(200 - waited, int(TSerialLink::StopCheckMs)), &wait,
                               &QEventLoop::quit);
            wait.exec();
        }
    }
    // Runs on both paths, since the virtual clock's path has no event loop of its own here.
    platform::ProcessMessages();
}
