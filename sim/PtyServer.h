// The simulated module served on a pseudo-terminal in real time: the program
// at the terminal side talks to it through the real serial device code. The
// model is the one of the in-process bench; this class only carries bytes
// between the master side and the bench's port, at the pace of the line.
#pragma once
#include "BenchOptions.h"
#include "ComPort.h"
#include "PseudoTerminal.h"
#include "SimulatedBench.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace sim {

class PtyServer {
public:
    enum class End { Stopped, Unplugged, Failed };

    PtyServer(const BenchOptions& options, PseudoTerminal& terminal, std::ostream& log);
    ~PtyServer();

    // Serves until stopFd becomes readable (a signal), the module is unplugged
    // or a command says so. Commands arrive as lines on commandFd (-1: none):
    // "reset" presses the module's reset button, "unplug" pulls the cable,
    // "count" tells the session's bytes so far.
    End Run(int stopFd, int commandFd);

    SimulatedBench& Bench() { return *FBench; }

private:
    struct Session {
        int number = 0;
        std::unique_ptr<platform::ComPort> port; // the PC's end of the bench's cable
        LineFormat format;
        uint64_t startMicros = 0;
        uint64_t toModule = 0, fromModule = 0; // bytes
        uint64_t wireMicros = 0;               // their time on the line
        uint64_t overruns = 0;                 // bytes the program left unread too long
    };

    bool startSession();
    void endSession(const char* why);
    void followSettings();
    bool carryToModule();   // false when the program's side has closed
    void carryFromModule(); // what has arrived by now
    int64_t microsUntilNextEvent();
    bool command(const std::string& line);
    bool readCommands(int fd, bool& open);

    std::shared_ptr<SimulatedBench> FBench;
    BenchOptions FOptions;
    PseudoTerminal& FTerminal;
    std::ostream& FLog;
    std::unique_ptr<Session> FSession;
    int FSessions = 0;
    uint64_t FOpenSeenMicros = 0; // when the terminal side was first seen open, 0 if not
    uint64_t FSettledSince = 0;   // when its settings last changed
    LineFormat FSeenFormat;
    bool FSeenRaw = false;
    bool FUnplugRequested = false;
    bool FStopRequested = false;
    std::string FCommandText;
};

} // namespace sim
