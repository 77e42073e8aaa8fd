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

#include <climits>

namespace {

const char* const FirmwareName = "KIT7316.ALD";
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
    QObject::connect(&link, &TSerialLink::DeviceLost,
                     [this](const QString& line) { FDeviceLost = line.toStdString(); });
}

void ModuleLink::SetStopCheck(std::function<bool()> stop) {
    FLink->StopRequested = std::move(stop);
}

void ModuleLink::SetWarning(std::function<void(const std::string&)> warn) {
    FLink->ConfirmWarning = [warn = std::move(warn)](const QString& warning) {
        warn(warning.toStdString());
        return true;
    };
}

ModuleLink::~ModuleLink() {
    if (FLink->PortOpen())
        FLink->Stop();
}

bool ModuleLink::Connect(std::string& why) {
    TSerialLink& link = *FLink;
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
    link.Begin(!FPort);
    bool ended = false;
    bool bannerSeen = false;
    while (!ended) {
        Tick();
        const uint32_t now = GetTickCount();
        // A recognised banner, or a load that every line of got through: a
        // module is there, and what fails after it is the link's failure.
        bannerSeen = bannerSeen || link.State == 5;
        if ((bannerSeen && link.State >= 6) || link.State >= 8)
            FAnswered = true;
        if (link.State == 9) {
            break;
        } else if (link.Stopping()) {
            why = "stopped while connecting";
            ended = true;
        } else if (link.State == 0) {
            why = link.StatusText.toStdString();
            ended = true;
        } else if (link.State == 4 && now - link.BeaconWaitStart > BeaconLimit) {
            why = "no beacon from a module on " + PortText();
            ended = true;
        } else if (link.State == 6 && link.LoaderError) {
            why = "the kit firmware did not start: " + link.StatusText.toStdString();
            ended = true;
        } else if (now - start > ConnectLimit) {
            why = "no module answered within " + std::to_string(ConnectLimit / 1000) + " s";
            ended = true;
        }
    }
    QDir::setCurrent(previousFolder);
    if (ended && why.empty())
        why = "no module found";
    return !ended;
}

std::string ModuleLink::ModuleKindName() const {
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
    return FLink->ReadUntil(UINT32_MAX, limit,
                            [](const QByteArray& said) { return said.endsWith('>'); });
}

void ModuleLink::TrimHistory() {
    if (FLink->History.Count() > 50)
        FLink->History.Clear();
}

void ModuleLink::Tick() {
    FLink->Timer1Timer();
    if (FClock) {
        FClock->Advance(200);
    } else {
        QEventLoop wait;
        QTimer::singleShot(200, &wait, &QEventLoop::quit);
        wait.exec();
    }
    platform::ProcessMessages();
}
