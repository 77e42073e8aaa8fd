// The connect flow of the program, step by step, on a Terminal: banner,
// firmware rate change, S-record load with per-byte echo, jump. Each step
// returns what the program would see, so tests can check every exchange.
#pragma once
#include "BenchOptions.h"
#include "Terminal.h"

#include <string>
#include <vector>

namespace simtest {

// The lines of the committed KIT7316.ALD.
std::vector<std::string> KitFirmwareFileLines();

class KitSession {
public:
    KitSession(Terminal& terminal, sim::ModuleKind kind) : FTerminal(terminal), FKind(kind) {}

    // Beacon and banner; the banner text as received.
    std::string Announce();
    // ESC commands as SendMonitorCommand writes them (Birch: one piece, no echo).
    bool MonitorCommand(const std::string& command);
    // ChangeFirmwareBaud: command, 2 s, PC rate, three spaces, ">" until echoed (10 s).
    bool ChangeRate(uint32_t baud);
    // ESC "L", every line with CR and per-byte echo; the number of lines whose echo failed.
    int Load(const std::vector<std::string>& lines);
    // ESC "J" and the 1000 ms read afterwards; what arrived.
    std::string Jump();
    // All of it: announce, rate, load, jump. True when the firmware greeted.
    bool Connect(uint32_t baud, const std::vector<std::string>& lines = KitFirmwareFileLines());

    // The rate command bytes for this kind, or "" when the rate is not legal.
    static std::string RateCommand(sim::ModuleKind kind, uint32_t baud);

private:
    Terminal& FTerminal;
    sim::ModuleKind FKind;
};

} // namespace simtest
