/*
 * Plays the PC's side of a connection to the simulated module: wait for the beacon, ask for the
 * banner, switch both ends to another rate if wanted, load the firmware as S-records and jump to
 * it. Connect runs these steps in that order and gives up at the first failure, since each needs
 * the state the one before leaves behind. They share one Terminal, owned by the caller, so its
 * baud rate carries over from step to step.
 */
#include "KitSession.h"

#include <fstream>

namespace simtest {

namespace {
const std::string Esc = "\x1B";
}

std::vector<std::string> KitFirmwareFileLines() {
    std::vector<std::string> lines;
    std::ifstream file(KIT_FIRMWARE_FILE);
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    return lines;
}

std::string KitSession::RateCommand(sim::ModuleKind kind, uint32_t baud) {
    if (kind == sim::ModuleKind::Birch) {
        switch (baud) {
        case 1200:
            return Esc + "Q\xE8";
        case 2400:
            return Esc + "Q\xF4";
        case 4800:
            return Esc + "Q\xFA";
        case 9600:
            return Esc + "Q\xFD";
        }
        return "";
    }
    // The kind decides what the same bytes mean: ESC "B2" selects 2400 on Alder but 19200 on the
    // Cedar kinds. Neither has the other's rate.
    bool cedar = kind != sim::ModuleKind::Alder;
    switch (baud) {
    case 1200:
        return Esc + "B1";
    case 2400:
        return cedar ? "" : Esc + "B2";
    case 4800:
        return Esc + "B4";
    case 9600:
        return Esc + "B9";
    case 19200:
        return cedar ? Esc + "B2" : "";
    }
    return "";
}

std::string KitSession::Announce() {
    if (!FTerminal.AwaitBeacon())
        return "";
    return FTerminal.Banner();
}

bool KitSession::MonitorCommand(const std::string& command) {
    if (FKind == sim::ModuleKind::Birch && command.starts_with(Esc))
        return FTerminal.Send(command);
    return FTerminal.SendWaitEcho(command);
}

bool KitSession::ChangeRate(uint32_t baud) {
    bool cedar = FKind == sim::ModuleKind::Cedar || FKind == sim::ModuleKind::CedarWide;
    // RateCommand has no entry for 115200. Here a short S-record program is loaded and started in
    // place of a rate command.
    if (cedar && baud == 115200) {
        MonitorCommand(Esc + "L");
        FTerminal.SendWaitEcho("S2160100007577177AFA0437350004377AFC087A000204C8\r");
        FTerminal.SendWaitEcho("S9030000FC\r");
        MonitorCommand(Esc + "J");
    } else {
        std::string command = RateCommand(FKind, baud);
        if (command.empty())
            return false;
        MonitorCommand(command);
    }
    // Still at the old rate: takes in whatever arrives during the 2 s, before the PC side changes
    // over.
    FTerminal.ReadFor(2000);
    if (!FTerminal.SetBaud(baud))
        return false;
    uint32_t start = GetTickCount();
    FTerminal.SendWaitEcho("   ");
    // The results of the commands above are not looked at; an echoed > at the new rate is what
    // proves the change. The limit is tested between attempts, so the last one may run past 10 s.
    while (GetTickCount() - start < 10000)
        if (FTerminal.SendWaitEcho(">"))
            return true;
    return false;
}

int KitSession::Load(const std::vector<std::string>& lines) {
    MonitorCommand(Esc + "L");
    int failed = 0;
    // A line counts as failed at its first character without an echo, and the rest of that line is
    // not sent. Loading goes on with the next line.
    for (const std::string& line : lines)
        if (!FTerminal.SendWaitEcho(line + "\r"))
            ++failed;
    return failed;
}

std::string KitSession::Jump() {
    MonitorCommand(Esc + "J");
    return FTerminal.ReadFor(1000);
}

bool KitSession::Connect(uint32_t baud, const std::vector<std::string>& lines) {
    if (Announce().find("ORVEX") == std::string::npos)
        return false;
    // The monitor starts at 1200, so that rate needs no command.
    if (baud != 1200 && !ChangeRate(baud))
        return false;
    // One failed line is enough to prevent the jump into an incomplete program.
    if (Load(lines) != 0)
        return false;
    return Jump().find("READY") != std::string::npos;
}

} // namespace simtest
