#include "ModuleLink.h"

#include "Application.h"
#include "FileNames.h"
#include "SerialForm.h"
#include "TickCounter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QSignalBlocker>
#include <QTimer>

#include <climits>

namespace {

const char* const FirmwareName = "KIT7316.ALD";
constexpr uint32_t BeaconLimit = 30000;
constexpr uint32_t ConnectLimit = 600000;

} // namespace

ModuleLink::ModuleLink(std::optional<std::string> port, bool fast, platform::VirtualClock* clock)
    : FPort(std::move(port)), FClock(clock) {
    FPrevious = SerialForm;
    FForm = std::make_unique<TSerialForm>();
    FForm->Timer1->stop();
    SerialForm = FForm.get();
    // This link's modes, not remembered for the window.
    for (QAction* mode : {FForm->menuAdvFastLoad, FForm->menuAdvPromptEndedReplies}) {
        const QSignalBlocker quiet(mode);
        mode->setChecked(fast);
    }
    // Nobody reads the history: a million replies need not be written into it.
    FForm->menuCaptureTx->setChecked(false);
    FForm->menuCaptureRx->setChecked(false);
    QObject::connect(FForm.get(), &TSerialForm::DeviceLost,
                     [this](const QString& line) { FDeviceLost = line.toStdString(); });
}

void ModuleLink::SetStopCheck(std::function<bool()> stop) {
    FForm->StopRequested = std::move(stop);
}

ModuleLink::~ModuleLink() {
    if (FForm->PortOpen())
        FForm->btnStopClick();
    SerialForm = FPrevious;
}

bool ModuleLink::Connect(std::string& why) {
    TSerialForm& form = *FForm;
    const QString previousFolder = QDir::currentPath();
    // The firmware file in the present folder, as the window wants it, or beside the program.
    if (!platform::FindFileIgnoringCase(FirmwareName))
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    form.SelectFilename(FirmwareName);
    if (form.cbDLerror->isChecked()) {
        QDir::setCurrent(previousFolder);
        why = std::string("cannot read the kit firmware ") + FirmwareName;
        return false;
    }
    if (FPort) {
        form.cbxFriendlyPort->setEditText(QString::fromStdString(*FPort));
    } else {
        form.cbxFriendlyPort->setCurrentIndex(0); // Automatic
    }
    const uint32_t start = GetTickCount();
    form.btnOkClick();
    bool ended = false;
    bool bannerSeen = false;
    while (!ended) {
        Tick();
        const uint32_t now = GetTickCount();
        // A recognised banner, or a load that every line of got through: a
        // module is there, and what fails after it is the link's failure.
        bannerSeen = bannerSeen || form.State == 5;
        if ((bannerSeen && form.State >= 6) || form.State >= 8)
            FAnswered = true;
        if (form.State == 9) {
            break;
        } else if (form.Stopping()) {
            why = "stopped while connecting";
            ended = true;
        } else if (form.State == 0) {
            why = form.LabelStatus->text().toStdString();
            ended = true;
        } else if (form.State == 4 && now - form.BeaconWaitStart > BeaconLimit) {
            why = "no beacon from a module on " + PortText();
            ended = true;
        } else if (form.State == 6 && form.cbDLerror->isChecked()) {
            why = "the kit firmware did not start: " + form.LabelStatus->text().toStdString();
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
    switch (FForm->ModuleKind) {
    case KindBirch:
        return "Birch";
    case KindAlder:
        return "Alder";
    case KindCedar:
        return "Cedar";
    case KindCedarWide:
        return "Cedar-Wide";
    default:
        return "unknown";
    }
}

std::string ModuleLink::OpenedPort() const {
    return FForm->OpenedPortName().toStdString();
}

std::string ModuleLink::PortText() const {
    return FPort ? *FPort : std::string("the simulated bench");
}

bool ModuleLink::PortOpen() const {
    return FForm->PortOpen();
}

bool ModuleLink::PortInUse() const {
    return FForm->PortInUse();
}

uint32_t ModuleLink::Baud() {
    return FForm->DoGetBaud();
}

uint32_t ModuleLink::ReplyLimit() const {
    return FForm->AppReplyLimit;
}

QByteArray ModuleLink::Query(const QString& query) {
    return QByteArray(FForm->AppQuery(query));
}

bool ModuleLink::WriteWaitForEcho(const char* text) {
    return FForm->WriteStringWaitForEcho(text);
}

QByteArray ModuleLink::ReadUntilPrompt(uint32_t limit) {
    return FForm->ReadUntil(UINT32_MAX, limit,
                            [](const QByteArray& said) { return said.endsWith('>'); });
}

void ModuleLink::TrimHistory() {
    if (FForm->MemoHistory->Count() > 50)
        FForm->MemoHistory->Clear();
}

void ModuleLink::Tick() {
    FForm->Timer1Timer(FForm->Timer1);
    FForm->Timer1->stop(); // a message box in the step restarts it
    if (FClock) {
        FClock->Advance(200);
    } else {
        QEventLoop wait;
        QTimer::singleShot(200, &wait, &QEventLoop::quit);
        wait.exec();
    }
    platform::ProcessMessages();
}
