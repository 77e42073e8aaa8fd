/*
 * Drives a terminal device through one non-blocking descriptor that the port object owns. Opening
 * it claims the terminal and switches it to raw mode; after that, settings are read from and
 * written to the driver, while a remembered Dcb supplies what termios cannot hold and the line
 * speed from which write timeouts are worked out. Reads return at once with what is there, and
 * waiting is left to poll. Closing gives up the claim before the descriptor, and may be repeated.
 */
#include "TerminalPort.h"

#include "TerminalClaim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <iterator>

namespace platform {

namespace {

struct Speed {
    uint32_t baud;
    speed_t code;
};
// Searched in both directions: by rate when settings are applied, by code when they are read back.
// A rate without an entry is refused by SetState.
const Speed Speeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Leaves code untouched when the rate is not in the table.
bool codeOf(uint32_t baud, speed_t& code) {
    auto found = std::find_if(std::begin(Speeds), std::end(Speeds),
                              [baud](const Speed& speed) { return speed.baud == baud; });
    if (found == std::end(Speeds))
        return false;
    code = found->code;
    return true;
}

} // namespace

std::unique_ptr<TerminalPort> TerminalPort::Open(const std::string& path, OsError& error) {
    // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads and writes return
    // at once; O_NOCTTY keeps the device from becoming the controlling terminal of this process.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = {errno, OsErrorText(errno)};
        return nullptr;
    }
    // From here the object owns the descriptor, so each early return below closes it through the
    // destructor. FClaimed is still false then, so a failed claim does not lift the exclusive mode
    // that another program has set.
    std::unique_ptr<TerminalPort> port(new TerminalPort(fd));
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        error = {errno, OsErrorText(errno)}; // not a terminal: ENOTTY
        return nullptr;
    }
    // Before the settings: a program that holds the terminal keeps its own.
    if (!ClaimTerminal(fd, error))
        return nullptr;
    port->FClaimed = true;
    // Raw bytes both ways, and no hang-up of the device when the port closes.
    ::cfmakeraw(&settings);
    // CREAD turns the receiver on; CLOCAL ignores the carrier line, which a three-wire cable would
    // leave inactive.
    settings.c_cflag |= CLOCAL | CREAD;
    // With VMIN 1 an empty non-blocking read is EAGAIN, so that an end of file
    // means a hang-up (with VMIN 0 the driver answers 0 for both).
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        error = {errno, OsErrorText(errno)};
        return nullptr;
    }
    return port;
}

TerminalPort::~TerminalPort() {
    if (FFd < 0)
        return;
    if (FClaimed)
        ReleaseTerminal(FFd);
    ::close(FFd);
}

bool TerminalPort::SetTimeouts(const CommTimeouts&) {
    return true; // every read is non-blocking
}

bool TerminalPort::SetupQueues(uint32_t, uint32_t) {
    return true; // the driver sizes its queues
}

bool TerminalPort::Purge(uint32_t flags) {
    // Abort flags only cancel pending overlapped work, of which there is none.
    const bool input = flags & PURGE_RXCLEAR, output = flags & PURGE_TXCLEAR;
    if (!input && !output)
        return true;
    if (::tcflush(FFd, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH) != 0)
        return FailWithErrno(errno);
    return true;
}

bool TerminalPort::GetState(Dcb& dcb) {
    termios settings{};
    if (::tcgetattr(FFd, &settings) != 0)
        return FailWithErrno(errno);
    // Starts from the settings last applied, so that fields without a termios counterpart, such as
    // the DTR control, survive; the ones the driver does know are then overwritten with its
    // present values.
    dcb = FDcb;
    DecodeLineFormat(::cfgetospeed(&settings), settings.c_cflag, dcb);
    dcb.fOutxCtsFlow = (settings.c_cflag & CRTSCTS) != 0;
    dcb.fOutX = (settings.c_iflag & IXON) != 0;
    dcb.fInX = (settings.c_iflag & IXOFF) != 0;
    return true;
}

bool TerminalPort::SetState(const Dcb& dcb) {
    termios settings{};
    if (::tcgetattr(FFd, &settings) != 0)
        return FailWithErrno(errno);
    speed_t speed = B0;
    // Checked before anything is changed, so a refused request leaves the terminal as it was. The
    // range 5 to 8 also bounds the index into sizes below.
    if (!codeOf(dcb.BaudRate, speed) || dcb.ByteSize < 5 || dcb.ByteSize > 8)
        return FailWithErrno(EINVAL);
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The old format bits have to go first, since CSIZE is a field of several bits and OR-ing a
    // new size onto an old one would mix them. A ByteSize of 8 picks sizes[3], CS8.
    settings.c_cflag = (settings.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)) |
                       sizes[dcb.ByteSize - 5];
    if (dcb.Parity == Dcb::ODDPARITY)
        settings.c_cflag |= PARENB | PARODD;
    else if (dcb.Parity == Dcb::EVENPARITY)
        settings.c_cflag |= PARENB;
    if (dcb.StopBits == Dcb::TWOSTOPBITS)
        settings.c_cflag |= CSTOPB;
    // termios has a single flag for RTS/CTS flow control, so asking for either direction turns on
    // both.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == Dcb::RTS_CONTROL_HANDSHAKE)
        settings.c_cflag |= CRTSCTS;
    // IXON makes the driver stop sending when the far end sends XOFF; IXOFF makes it send XOFF
    // itself when its input queue fills.
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (dcb.fOutX)
        settings.c_iflag |= IXON;
    if (dcb.fInX)
        settings.c_iflag |= IXOFF;
    if (::tcsetattr(FFd, TCSANOW, &settings) != 0)
        return FailWithErrno(errno);
    // Stored only once the driver has accepted the settings, because GetState and the write
    // timeout rely on it.
    FDcb = dcb;
    // The lines as the settings ask; a device without them has nothing to set.
    const bool rts = dcb.fRtsControl == Dcb::RTS_CONTROL_ENABLE;
    const bool dtr = dcb.fDtrControl == Dcb::DTR_CONTROL_ENABLE;
    // Under handshake the driver moves RTS itself, so the line is left alone. A failed line call
    // counts as an error only if NoModemLines() does not excuse it; the same goes for DTR below.
    if (dcb.fRtsControl != Dcb::RTS_CONTROL_HANDSHAKE && !setLine(TIOCM_RTS, rts) &&
        !NoModemLines())
        return false;
    if (dcb.fDtrControl != Dcb::DTR_CONTROL_HANDSHAKE && !setLine(TIOCM_DTR, dtr) &&
        !NoModemLines())
        return false;
    return true;
}

// TIOCMBIS and TIOCMBIC change only the bits passed in, so setting RTS leaves DTR as it is, and
// the other way round.
bool TerminalPort::setLine(int bits, bool on) {
    if (::ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0)
        return FailLineCall(errno, OsErrorText(errno));
    return true;
}

bool TerminalPort::Escape(EscapeFunction function) {
    switch (function) {
    case EscapeFunction::SETRTS:
        return setLine(TIOCM_RTS, true);
    case EscapeFunction::CLRRTS:
        return setLine(TIOCM_RTS, false);
    case EscapeFunction::SETDTR:
        return setLine(TIOCM_DTR, true);
    case EscapeFunction::CLRDTR:
        return setLine(TIOCM_DTR, false);
    }
    return FailWithErrno(EINVAL);
}

bool TerminalPort::GetModemStatus(uint32_t& status) {
    int bits = 0;
    if (::ioctl(FFd, TIOCMGET, &bits) != 0)
        return FailLineCall(errno, OsErrorText(errno));
    status = ((bits & TIOCM_CTS) ? MS_CTS_ON : 0) | ((bits & TIOCM_DSR) ? MS_DSR_ON : 0);
    return true;
}

bool TerminalPort::Read(uint8_t* buffer, uint32_t size, uint32_t& bytesRead) {
    bytesRead = 0;
    if (size == 0)
        return true;
    const ssize_t result = ::read(FFd, buffer, size);
    // No data yet, or a read cut short by a signal, is success with bytesRead 0; callers must look
    // at the count, not just at the result.
    if (result < 0)
        return errno == EAGAIN || errno == EINTR ? true : FailWithErrno(errno);
    // Nothing to read is EAGAIN here: an end of file is a hang-up, the far
    // end gone (a closed pseudo-terminal, a pulled adapter).
    if (result == 0)
        return FailWithErrno(EIO);
    bytesRead = static_cast<uint32_t>(result);
    return true;
}

bool TerminalPort::WaitForInput(uint32_t timeoutMs) {
    pollfd wanted{FFd, POLLIN, 0};
    // poll takes a signed int and waits for ever on a negative one. Without the limit a timeout of
    // 0xFFFFFFFF would turn into -1; with it the wait ends after about 24.8 days.
    const int result = ::poll(&wanted, 1, int(std::min<uint32_t>(timeoutMs, INT32_MAX)));
    // A hang-up or an error is for the read to report; a signal ends the wait early.
    if (result < 0)
        return errno != EINTR;
    return result > 0;
}

bool TerminalPort::Write(const uint8_t* data, uint32_t size, uint32_t& bytesWritten) {
    bytesWritten = 0;
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole call, not one per chunk, fixed from the settings last applied.
    const auto deadline = Clock::now() + std::chrono::milliseconds(WriteTimeoutMillis(FDcb, size));
    // A full driver queue takes the rest as the line drains it: wait that long.
    while (bytesWritten < size) {
        const ssize_t result = ::write(FFd, data + bytesWritten, size - bytesWritten);
        if (result > 0) {
            bytesWritten += static_cast<uint32_t>(result);
            continue;
        }
        if (result < 0 && errno != EAGAIN && errno != EINTR)
            return FailWithErrno(errno);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Reached only after a write that took nothing, so a call that keeps making progress is
        // not cut off by the deadline.
        if (left <= 0)
            break;
        // The outcome of this poll is not needed: the next write either takes bytes, fails with
        // the real error, or comes back here to check the time.
        pollfd writable{FFd, POLLOUT, 0};
        ::poll(&writable, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    }
    // bytesWritten still holds the part the driver took, so a caller can tell a partial write from
    // none.
    if (bytesWritten < size)
        return Fail(ETIMEDOUT, OsErrorText(ETIMEDOUT) + " (" + std::to_string(bytesWritten) +
                                   " of " + std::to_string(size) + " bytes written)");
    return true;
}

bool TerminalPort::Close() {
    if (FFd < 0)
        return true;
    const int fd = FFd;
    // Lifting exclusive mode needs an open descriptor, so it has to come before close.
    if (FClaimed)
        ReleaseTerminal(fd);
    // Also makes a second Close, and the destructor after it, do nothing, so a number the system
    // may have handed out again is not closed twice.
    FFd = -1; // Linux releases the descriptor even when close reports an error
    if (::close(fd) != 0 && errno != EINTR)
        return FailWithErrno(errno);
    return true;
}

void TerminalPort::DecodeLineFormat(unsigned speedCode, unsigned controlFlags, Dcb& dcb) {
    dcb.BaudRate = BaudOfSpeed(speedCode);
    switch (controlFlags & CSIZE) {
    case CS5:
        dcb.ByteSize = 5;
        break;
    case CS6:
        dcb.ByteSize = 6;
        break;
    case CS7:
        dcb.ByteSize = 7;
        break;
    default:
        dcb.ByteSize = 8;
        break;
    }
    // PARODD means something only together with PARENB, hence the order of the tests.
    dcb.Parity = !(controlFlags & PARENB)  ? Dcb::NOPARITY
                 : (controlFlags & PARODD) ? Dcb::ODDPARITY
                                           : Dcb::EVENPARITY;
    dcb.StopBits = (controlFlags & CSTOPB) ? Dcb::TWOSTOPBITS : Dcb::ONESTOPBIT;
}

uint32_t TerminalPort::BaudOfSpeed(unsigned speedCode) {
    for (const Speed& speed : Speeds)
        if (speed.code == speedCode)
            return speed.baud;
    return 0;
}

unsigned TerminalPort::WriteTimeoutMillis(const Dcb& dcb, uint32_t size) {
    // The floor of 50 keeps a rate of 0 from dividing by zero below.
    const uint64_t baud = std::max<uint32_t>(dcb.BaudRate, 50);
    // One start bit, the data bits (8 if unset), an optional parity bit and the stop bits: 8N1
    // makes 10.
    const uint64_t frameBits = 1 + (dcb.ByteSize ? dcb.ByteSize : 8) +
                               (dcb.Parity != Dcb::NOPARITY ? 1 : 0) +
                               (dcb.StopBits == Dcb::TWOSTOPBITS ? 2 : 1);
    // Rounded up, in 64 bits so that large sizes do not overflow. 100 bytes at 9600 8N1 are
    // 1,000,000 / 9600, so 105 ms, and the timeout becomes 2 * 105 + 100 = 310 ms.
    const uint64_t lineMillis = (uint64_t{size} * frameBits * 1000 + baud - 1) / baud;
    return static_cast<unsigned>(std::min<uint64_t>(2 * lineMillis + 100, UINT_MAX));
}

} // namespace platform
