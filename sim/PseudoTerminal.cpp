/*
 * Creates a pseudo-terminal pair and lets the master's owner observe and undo what a program sets
 * on the other side. Open keeps the master descriptor, the path and a copy of the untouched
 * settings; the destructor closes the descriptor. Presence and line settings are asked through the
 * master, while the exclusive-mode calls must briefly open the path themselves.
 */
#include "PseudoTerminal.h"

#include "ComPort.h"
#include "TerminalPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace sim {

std::unique_ptr<PseudoTerminal> PseudoTerminal::Open(std::string& error) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0) {
        error = "cannot open a pseudo-terminal: " + platform::OsErrorText(errno);
        return nullptr;
    }
    auto fail = [&](const char* what) {
        // The error text is taken before close, which may overwrite errno.
        error = std::string(what) + ": " + platform::OsErrorText(errno);
        ::close(master);
        return nullptr;
    };
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return fail("cannot unlock the pseudo-terminal");
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0)
        return fail("cannot name the pseudo-terminal");
    // Read before any program can change them; RestoreSettings puts this copy back.
    termios fresh{};
    if (::tcgetattr(master, &fresh) != 0)
        return fail("cannot read the terminal settings");
    // Opened and closed once, the terminal side reads as closed (a hang-up on
    // the master) until a program opens it.
    const int terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
        return fail("cannot open the terminal side");
    ::close(terminal);
    return std::unique_ptr<PseudoTerminal>(new PseudoTerminal(master, name, fresh));
}

PseudoTerminal::~PseudoTerminal() {
    ::close(FMaster);
}

bool PseudoTerminal::ProgramSideOpen() const {
    pollfd master{FMaster, POLLIN, 0};
    // The zero timeout makes this return at once; poll reports POLLHUP even though only POLLIN is
    // asked for.
    return ::poll(&master, 1, 0) >= 0 && !(master.revents & POLLHUP);
}

bool PseudoTerminal::Settings(LineFormat& format, bool& raw) const {
    termios settings{};
    // Linux answers for the terminal side when asked on the master.
    if (::tcgetattr(FMaster, &settings) != 0)
        return false;
    raw = !(settings.c_lflag & ICANON);
    platform::Dcb dcb;
    platform::TerminalPort::DecodeLineFormat(::cfgetospeed(&settings), settings.c_cflag, dcb);
    // By now raw is already set, even though false is returned; format stays untouched.
    if (dcb.BaudRate == 0)
        return false;
    format.baud = dcb.BaudRate;
    format.dataBits = dcb.ByteSize;
    format.parity = dcb.Parity;
    format.stopBits = dcb.StopBits;
    return true;
}

void PseudoTerminal::RestoreSettings() {
    ::tcsetattr(FMaster, TCSANOW, &FFresh);
}

bool PseudoTerminal::Exclusive() const {
    const int terminal = ::open(FPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // EBUSY is how exclusive mode refuses an ordinary user; root still gets in, so the flag itself
    // is queried below.
    if (terminal < 0)
        return errno == EBUSY;
    int on = 0;
    const bool exclusive = ::ioctl(terminal, TIOCGEXCL, &on) == 0 && on != 0;
    ::close(terminal);
    return exclusive;
}

bool PseudoTerminal::ClearExclusive() {
    const int terminal = ::open(FPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Only EBUSY gives false; other open failures count as nothing to clear.
    if (terminal < 0)
        return errno != EBUSY;
    ::ioctl(terminal, TIOCNXCL);
    ::close(terminal);
    return true;
}

} // namespace sim
