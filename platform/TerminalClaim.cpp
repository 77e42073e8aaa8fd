#include "TerminalClaim.h"

#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace platform {

bool ClaimTerminal(int fd, OsError& error) {
    // The lock first: a second copy that got in past exclusive mode must
    // not touch the mode of the one that holds the terminal.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno == EWOULDBLOCK ? EBUSY : errno;
        error = {code, OsErrorText(code)};
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        error = {errno, OsErrorText(errno)};
        ::flock(fd, LOCK_UN);
        return false;
    }
    return true;
}

void ReleaseTerminal(int fd) {
    if (fd >= 0)
        ::ioctl(fd, TIOCNXCL);
}

bool MeansPortInUse(int code) {
    return code == EBUSY;
}

} // namespace platform
