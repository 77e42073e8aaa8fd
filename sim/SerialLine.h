// The RS-232 cable between the PC's port and the module: each side keeps its
// own baud rate, a byte occupies its sender for 10 bit times, and a byte sent
// at a rate or format the receiver does not use arrives garbled, the way a
// UART sampling at the wrong rate sees it. RTS is looped back to CTS.
#pragma once
#include "Scheduler.h"

#include <cstdint>
#include <deque>
#include <functional>

namespace sim {

struct LineFormat {
    uint32_t baud = 1200;
    uint8_t dataBits = 8;
    uint8_t parity = 0;   // Dcb::NOPARITY
    uint8_t stopBits = 0; // Dcb::ONESTOPBIT
    bool operator==(const LineFormat&) const = default;
};

class SerialLine {
public:
    explicit SerialLine(Scheduler& scheduler) : FScheduler(scheduler) {}

    static uint64_t ByteMicros(uint32_t baud); // 10 bit times, rounded up
    // What a receiver at receiverBaud makes of a byte sent at senderBaud.
    static uint8_t Resample(uint8_t byte, uint32_t senderBaud, uint32_t receiverBaud);

    // PC side.
    void SetPcFormat(const LineFormat& format) { FPcFormat = format; }
    const LineFormat& PcFormat() const { return FPcFormat; }
    void SendFromPc(uint8_t byte);
    // What the program can read now; bytes held by the adapter are not yet here.
    std::deque<uint8_t>& PcReceived() { return FPcReceived; }
    // Drops the PC's input, readable or held (a purge, a port open).
    void ClearPcReceived();
    // A USB adapter's latency timer (0: none): bytes from the module become
    // readable together once it has run since the first of them arrived, or
    // as soon as they fill a USB packet.
    void SetPcLatency(uint64_t micros);
    static constexpr size_t PacketBytes = 62;
    void SetRts(bool on) { FRts = on; }
    bool Rts() const { return FRts; }
    bool Cts() const { return FLoopback && FRts && FConnected; }
    bool Dsr() const { return FConnected; }

    // Module side (always 8 data bits, no parity, one stop bit).
    void SetModuleBaud(uint32_t baud) { FModuleBaud = baud; }
    uint32_t ModuleBaud() const { return FModuleBaud; }
    void SendFromModule(uint8_t byte);
    void SetModuleReceiver(std::function<void(uint8_t)> receiver) {
        FModuleReceiver = std::move(receiver);
    }
    uint64_t ModuleIdleAt() const; // when the module's transmitter has sent all it holds
    // The transmitter sends nothing more for micros after what it holds now.
    void PauseModuleTransmitter(uint64_t micros);

    void SetLoopback(bool on) { FLoopback = on; }
    // A pulled cable: bytes in flight and new ones are lost, the modem lines drop.
    void SetConnected(bool on) { FConnected = on; }
    bool Connected() const { return FConnected; }
    void SetGarbleEvery(uint32_t n) { FGarbleEvery = n; }
    size_t PcQueueLimit() const { return FPcQueueLimit; }
    void SetPcQueueLimit(size_t limit) { FPcQueueLimit = limit; }

private:
    struct Direction {
        uint64_t busyUntil = 0;
        uint64_t count = 0;
    };
    uint64_t startFrame(Direction& direction, uint32_t baud);
    uint8_t lineNoise(Direction& direction, uint8_t byte) const;
    void arriveAtPc(uint8_t byte);
    void releaseHeld();

    Scheduler& FScheduler;
    LineFormat FPcFormat;
    uint32_t FModuleBaud = 1200;
    Direction FToModule, FToPc;
    std::deque<uint8_t> FPcReceived;
    std::deque<uint8_t> FPcHeld; // arrived, waiting for the adapter to hand them on
    uint64_t FPcLatency = 0;
    uint64_t FPacket = 0; // bumped on each release, so that an older timer does nothing
    std::function<void(uint8_t)> FModuleReceiver;
    bool FRts = false;
    bool FLoopback = true;
    bool FConnected = true;
    uint32_t FGarbleEvery = 0;
    size_t FPcQueueLimit = 4096;
};

} // namespace sim
