// The PC side as the serial layer drives it: non-blocking reads polled on the
// tick counter, one byte written at a time with its echo awaited (3000 ms),
// replies collected until the line is quiet. Runs on whatever clock is installed.
#pragma once
#include "ComPort.h"
#include "SimulatedBench.h"
#include "TickCounter.h"

#include <memory>
#include <string>
#include <vector>

namespace simtest {

struct EchoTiming {
    uint64_t written; // clock time of the write
    uint64_t echoed;  // clock time of the read that returned the echo
};

struct Arrival {
    uint64_t micros; // clock time of the read that returned the byte
    uint8_t byte;
};

class Terminal {
public:
    static constexpr uint32_t EchoWaitMillis = 3000;

    explicit Terminal(platform::PortProvider& ports, const std::string& name = "\\\\.\\COM2");

    bool IsOpen() const { return FPort != nullptr; }
    platform::ComPort& Port() { return *FPort; }
    const platform::OsError& OpenError() const { return FOpenError; }

    bool SetBaud(uint32_t baud);
    bool Loopback(); // RTS low -> CTS low, RTS high -> CTS high
    // Bytes that arrive within the given time (no quiet rule).
    std::string ReadFor(uint32_t millis);
    // Bytes that arrive within the given time, each read as soon as
    // WaitForInput says so: Arrivals() holds the times they became readable.
    std::string ReadWaiting(uint32_t millis);
    // Bytes until the line has been quiet for quietMillis.
    std::string ReadUntilQuiet(uint32_t quietMillis);
    bool Send(const std::string& text); // one write, no echo wait
    bool SendWaitEcho(const std::string& text);
    // AppQuery: echoed query, reply until 50 ms quiet, one trailing ">" removed.
    std::string Query(const std::string& query, uint32_t quietMillis = 50);
    // Banner exchange: wait for 0xAA, send a space, collect until 2 s quiet.
    bool AwaitBeacon(uint32_t millis = 3000);
    std::string Banner();

    const std::vector<Arrival>& Arrivals() const { return FArrivals; }
    void ClearArrivals() { FArrivals.clear(); }
    const std::vector<EchoTiming>& Echoes() const { return FEchoes; }
    void ClearEchoes() { FEchoes.clear(); }
    uint64_t LastWrite() const { return FLastWrite; }
    uint32_t LastReadFailures() const { return FReadFailures; }

private:
    int readByte(); // -1 when nothing arrived

    std::unique_ptr<platform::ComPort> FPort;
    platform::OsError FOpenError;
    std::vector<Arrival> FArrivals;
    std::vector<EchoTiming> FEchoes;
    uint64_t FLastWrite = 0;
    uint32_t FReadFailures = 0;
};

std::string Printable(const std::string& bytes);

} // namespace simtest
