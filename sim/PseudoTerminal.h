// A pseudo-terminal pair seen from its master side: the terminal side is the
// serial device that a program opens; the master is the far end of its line.
#pragma once
#include "SerialLine.h"

#include <memory>
#include <string>
#include <termios.h>

namespace sim {

class PseudoTerminal {
public:
    // A new pair, or nothing with error set.
    static std::unique_ptr<PseudoTerminal> Open(std::string& error);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& Path() const { return FPath; } // the terminal side, /dev/pts/N
    int MasterFd() const { return FMaster; }
    // Whether a program holds the terminal side open.
    bool ProgramSideOpen() const;
    // The line settings that the program set on the terminal side, and
    // whether it has made the terminal raw as serial programs do. False when
    // the speed is not one of a serial line (B0, or none known).
    bool Settings(LineFormat& format, bool& raw) const;
    // Back to the settings of a fresh terminal, for the next program.
    void RestoreSettings();
    // Whether the program made the terminal side exclusive (other openers
    // refused), as a brief open of our own finds it.
    bool Exclusive() const;
    // Clears exclusive mode that a program left on (one that was killed):
    // a pseudo-terminal keeps it after the last close. False when only root
    // could: the brief open is refused.
    bool ClearExclusive();

private:
    PseudoTerminal(int master, std::string path, const termios& fresh)
        : FMaster(master), FPath(std::move(path)), FFresh(fresh) {}

    int FMaster;
    std::string FPath;
    termios FFresh;
};

} // namespace sim
