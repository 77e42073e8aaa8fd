// The module link for the window-less commands: connects to the kit on a port
// (or the simulated bench), loads the firmware and runs queries, with the
// link's own state machine, loader and queries; no window, no display.
#pragma once
#include "ReplyForm.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TSerialLink;
namespace platform {
class PortProvider;
class VirtualClock;
} // namespace platform

// Where a connection is, for a progress line: the phase, and during the
// firmware load the line and what is left.
struct ConnectProgress {
    std::string Phase;       // "loading the firmware"
    int Line = 0, Lines = 0; // the line sent last, of how many; 0 outside the load
    double SecondsLeft = -1; // of the load, from its pace so far; -1 when not known
};

class ModuleLink {
public:
    // port: a device, or none for the automatic search; fast: both fast link
    // modes for this link only, not remembered; clock: the virtual clock that
    // the link's waits advance, or none for the wall clock; ports: where the
    // port is opened, or none for the process's provider. The link belongs to
    // the thread that makes it, and reads that thread's clock.
    ModuleLink(std::optional<std::string> port, bool fast, platform::VirtualClock* clock,
               std::shared_ptr<platform::PortProvider> ports = {});
    ~ModuleLink();
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;

    // The kit firmware file Connect loads: in the present folder, else beside the program.
    static std::filesystem::path FirmwarePath();
    // Runs the connection state machine until the kit firmware runs; false
    // with the reason when no module answers, or when one answered and then
    // failed (ModuleAnswered() tells which).
    bool Connect(std::string& why);
    // True once a module's monitor has answered on the port.
    bool ModuleAnswered() const { return FAnswered; }
    // Every wait of the link ends at once when `stop` answers true, and the
    // connection gives up.
    void SetStopCheck(std::function<bool()> stop);
    // "Device removed: ..." once the port has gone away, else empty.
    const std::string& DeviceLost() const { return FDeviceLost; }
    // The module's kind as its monitor's banner names it ("Alder"), once connected.
    std::string ModuleKindName() const;
    // The port the module was found on, as it was opened.
    std::string OpenedPort() const;
    // The port as a message names it.
    std::string PortText() const;

    bool PortOpen() const;
    // Connect found the port held by another program.
    bool PortInUse() const;
    uint32_t Baud();
    // How late a reply of a known form may come, in ms.
    uint32_t ReplyLimit() const;
    // One query and its reply; "FAILURE" when the link is closed.
    QByteArray Query(const QString& query);
    // How the last query's reply of a known form ended.
    ReplyEnd LastReplyEnd() const;
    // Sends the text and waits for its echo; false when it did not come back.
    bool WriteWaitForEcho(const char* text);
    // What arrives until the prompt ends it, for at most limit ms.
    QByteArray ReadUntilPrompt(uint32_t limit);
    // Keeps the unread history short: nobody reads it here.
    void TrimHistory();
    // Told of a warning the link would otherwise have asked a user about;
    // the link goes on.
    void SetWarning(std::function<void(const std::string&)> warn);
    // Told where Connect is: at each new phase, and during the load at its
    // first line and then at most once a second.
    void SetProgress(std::function<void(const ConnectProgress&)> progress);

private:
    // One step of the state machine, 200 ms after the last, as the window's timer does.
    void Tick();
    // Tells the progress when the phase has changed or, in the load, a second has passed.
    void ReportProgress();

    std::function<void(const ConnectProgress&)> FProgress;
    std::string FPhase;         // the phase last told
    uint32_t FProgressTick = 0; // when the load's progress was last told
    bool FBaudChanging = false;

    std::optional<std::string> FPort;
    bool FAnswered = false;
    std::string FDeviceLost;
    platform::VirtualClock* FClock;
    std::unique_ptr<TSerialLink> FLink;
};
