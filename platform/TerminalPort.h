// A serial device reached through the plain terminal interface (termios and
// the modem-line ioctls), for terminals that libserialport does not know: a
// pseudo-terminal, such as the simulated module's or one that a network
// bridge (socat, ser2net's client) provides, and links to them.
#pragma once
#include "ComPort.h"

#include <memory>
#include <string>

namespace platform {

class TerminalPort : public ComPort {
public:
    // Nothing, with error set, when the path does not open, is not a terminal
    // or is in use by another program (EBUSY).
    static std::unique_ptr<TerminalPort> Open(const std::string& path, OsError& error);
    ~TerminalPort() override;
    TerminalPort(const TerminalPort&) = delete;
    TerminalPort& operator=(const TerminalPort&) = delete;

    bool SetTimeouts(const CommTimeouts& timeouts) override;
    bool SetupQueues(uint32_t inQueue, uint32_t outQueue) override;
    bool Purge(uint32_t flags) override;
    bool GetState(Dcb& dcb) override;
    bool SetState(const Dcb& dcb) override;
    bool Escape(EscapeFunction function) override;
    bool GetModemStatus(uint32_t& status) override;
    bool Read(uint8_t* buffer, uint32_t size, uint32_t& bytesRead) override;
    bool WaitForInput(uint32_t timeoutMs) override;
    bool Write(const uint8_t* data, uint32_t size, uint32_t& bytesWritten) override;
    bool Close() override;
    intptr_t NativeHandle() const override { return FFd; }

    // Twice the bytes' time on the line at the given settings and a little for
    // the driver; never 0, which would wait for ever.
    static unsigned WriteTimeoutMillis(const Dcb& dcb, uint32_t size);
    // The baud rate of a termios speed code (B9600 ...); 0 for one not known.
    static uint32_t BaudOfSpeed(unsigned speedCode);
    // Baud rate, data bits, parity and stop bits of a terminal's speed code and
    // control flags (termios c_cflag), written into dcb.
    static void DecodeLineFormat(unsigned speedCode, unsigned controlFlags, Dcb& dcb);

private:
    explicit TerminalPort(int fd) : FFd(fd) {}
    bool setLine(int bits, bool on);

    int FFd;
    bool FClaimed = false; // this program has the terminal to itself
    Dcb FDcb{};            // the fields that termios does not keep
};

} // namespace platform
