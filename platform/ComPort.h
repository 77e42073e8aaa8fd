// The serial port as the serial layer sees it: the Win32 communications calls,
// each failure keeping the OS error number and message text where it happened.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct OsError {
    int code = 0;
    std::string text;
};

// Line settings, shaped like the Win32 device control block.
struct Dcb {
    enum { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2 };
    enum { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };
    enum { DTR_CONTROL_DISABLE = 0, DTR_CONTROL_ENABLE = 1, DTR_CONTROL_HANDSHAKE = 2 };
    enum { RTS_CONTROL_DISABLE = 0, RTS_CONTROL_ENABLE = 1, RTS_CONTROL_HANDSHAKE = 2 };
    uint32_t BaudRate = 0;
    uint8_t ByteSize = 0;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
    bool fBinary = false;
    bool fParity = false;
    bool fOutxCtsFlow = false;
    bool fOutxDsrFlow = false;
    uint8_t fDtrControl = 0;
    bool fDsrSensitivity = false;
    bool fOutX = false;
    bool fInX = false;
    bool fNull = false;
    uint8_t fRtsControl = 0;
};

struct CommTimeouts {
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

enum class EscapeFunction { SETRTS, CLRRTS, SETDTR, CLRDTR };

constexpr uint32_t PURGE_TXABORT = 0x1;
constexpr uint32_t PURGE_RXABORT = 0x2;
constexpr uint32_t PURGE_TXCLEAR = 0x4;
constexpr uint32_t PURGE_RXCLEAR = 0x8;
constexpr uint32_t MS_CTS_ON = 0x10;
constexpr uint32_t MS_DSR_ON = 0x20;
constexpr uint32_t MAXDWORD = 0xFFFFFFFF;

// An open port. Every call returns false on failure and leaves the OS error
// in LastError(); reads and writes never block.
class ComPort {
public:
    virtual ~ComPort() = default;
    virtual bool SetTimeouts(const CommTimeouts& timeouts) = 0;
    virtual bool SetupQueues(uint32_t inQueue, uint32_t outQueue) = 0;
    virtual bool Purge(uint32_t flags) = 0;
    virtual bool GetState(Dcb& dcb) = 0;
    virtual bool SetState(const Dcb& dcb) = 0;
    virtual bool Escape(EscapeFunction function) = 0;
    virtual bool GetModemStatus(uint32_t& status) = 0;
    virtual bool Read(uint8_t* buffer, uint32_t size, uint32_t& bytesRead) = 0;
    virtual bool Write(const uint8_t* data, uint32_t size, uint32_t& bytesWritten) = 0;
    // Blocks until a byte is waiting to be read or the port has failed (a Read
    // then says so), or until timeoutMs have passed; true when a Read is due.
    // A port that cannot wait answers true at once, and its caller polls.
    virtual bool WaitForInput(uint32_t timeoutMs) {
        (void)timeoutMs;
        return true;
    }
    // Releases the device; on failure the port stays usable.
    virtual bool Close() = 0;
    // What a debugger may be told about the port (a file descriptor or the like).
    virtual intptr_t NativeHandle() const = 0;

    const OsError& LastError() const { return FLastError; }
    // True once a line call (RTS, DTR, modem status) has failed because the
    // device has no modem lines at all (a pseudo-terminal, a network bridge),
    // which is not the same as lines that read low.
    bool NoModemLines() const { return FNoModemLines; }
    // What a line call's failure with this errno means: the device has no lines.
    static bool MeansNoModemLines(int code);

protected:
    bool Fail(int code, std::string text) {
        FLastError = {code, std::move(text)};
        return false;
    }
    bool FailWithErrno(int code);
    // A failed line call: notes a device without modem lines.
    bool FailLineCall(int code, std::string text) {
        if (MeansNoModemLines(code))
            FNoModemLines = true;
        return Fail(code, std::move(text));
    }

private:
    OsError FLastError;
    bool FNoModemLines = false;
};

// Resolves port names to ports: the real devices, or the simulated bench.
class PortProvider {
public:
    virtual ~PortProvider() = default;
    // Returns nullptr and fills error when the port cannot be opened.
    virtual std::unique_ptr<ComPort> Open(const std::string& name, OsError& error) = 0;
    // Names to offer after the four standard ones.
    virtual std::vector<std::string> ExtraPortNames() = 0;
    // What the system says about a port, on one line (its description and USB
    // identity), so that the user can tell adapters apart; empty when nothing.
    virtual std::string PortIdentity(const std::string& name);
};

// Real devices through libserialport: "\\.\COMn" is /dev/ttyS<n-1>,
// any other name is a device path. A terminal that libserialport does not list
// (a pseudo-terminal, or a link to one that a network bridge made) is opened
// as a plain terminal (TerminalPort).
class DevicePortProvider : public PortProvider {
public:
    std::unique_ptr<ComPort> Open(const std::string& name, OsError& error) override;
    std::vector<std::string> ExtraPortNames() override;
    std::string PortIdentity(const std::string& name) override;
    static std::string DevicePath(const std::string& name);
};

PortProvider& Ports();
// Installs a provider for the rest of the run (nullptr restores the device provider).
void SetPortProvider(std::shared_ptr<PortProvider> provider);

std::string OsErrorText(int code);

} // namespace platform
