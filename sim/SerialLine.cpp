#include "SerialLine.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// A format other than 8N1 on the PC side: the module reads the parity or stop
// bit as the top data bit, the PC reads only its own data bits.
uint8_t formatMismatch(uint8_t byte, const LineFormat& pc) {
    uint8_t mask = static_cast<uint8_t>((1u << std::clamp<int>(pc.dataBits, 5, 8)) - 1);
    return static_cast<uint8_t>((byte ^ 0x80) & mask);
}

bool isPlain(const LineFormat& format) {
    return format.dataBits == 8 && format.parity == 0 && format.stopBits == 0;
}

} // namespace

uint64_t SerialLine::ByteMicros(uint32_t baud) {
    return (10'000'000ull + baud - 1) / std::max<uint32_t>(baud, 1);
}

uint8_t SerialLine::Resample(uint8_t byte, uint32_t senderBaud, uint32_t receiverBaud) {
    if (senderBaud == receiverBaud)
        return byte;
    // The receiver syncs on the start bit's edge and samples each data bit in
    // the middle of its own bit time; the sender's frame is start, 8 data, stop.
    double ratio = static_cast<double>(senderBaud) / receiverBaud;
    uint8_t result = 0;
    for (int k = 0; k < 8; ++k) {
        int senderBit = static_cast<int>(std::floor((1.5 + k) * ratio));
        bool level = senderBit == 0 ? false : senderBit <= 8 ? (byte >> (senderBit - 1)) & 1 : true;
        if (level)
            result |= static_cast<uint8_t>(1u << k);
    }
    return result;
}

uint64_t SerialLine::startFrame(Direction& direction, uint32_t baud) {
    uint64_t start = std::max(FScheduler.Now(), direction.busyUntil);
    direction.busyUntil = start + ByteMicros(baud);
    return start;
}

uint8_t SerialLine::lineNoise(Direction& direction, uint8_t byte) const {
    ++direction.count;
    if (FGarbleEvery != 0 && direction.count % FGarbleEvery == 0)
        return byte ^ 0x10;
    return byte;
}

void SerialLine::SendFromPc(uint8_t byte) {
    LineFormat sent = FPcFormat;
    startFrame(FToModule, sent.baud);
    uint8_t onWire = lineNoise(FToModule, byte);
    FScheduler.At(FToModule.busyUntil, [this, sent, onWire] {
        if (!FConnected || !FModuleReceiver)
            return;
        uint8_t received = Resample(onWire, sent.baud, FModuleBaud);
        if (!isPlain(sent))
            received = static_cast<uint8_t>(received ^ 0x80);
        FModuleReceiver(received);
    });
}

void SerialLine::SendFromModule(uint8_t byte) {
    uint32_t baud = FModuleBaud;
    startFrame(FToPc, baud);
    uint8_t onWire = lineNoise(FToPc, byte);
    FScheduler.At(FToPc.busyUntil, [this, baud, onWire] {
        if (!FConnected)
            return;
        uint8_t received = Resample(onWire, baud, FPcFormat.baud);
        if (!isPlain(FPcFormat))
            received = formatMismatch(received, FPcFormat);
        arriveAtPc(received);
    });
}

void SerialLine::arriveAtPc(uint8_t byte) {
    if (FPcReceived.size() + FPcHeld.size() >= FPcQueueLimit)
        return; // an overrun: the byte is lost
    if (FPcLatency == 0) {
        FPcReceived.push_back(byte);
        return;
    }
    FPcHeld.push_back(byte);
    if (FPcHeld.size() >= PacketBytes) {
        releaseHeld();
    } else if (FPcHeld.size() == 1) {
        FScheduler.After(FPcLatency, [this, packet = FPacket] {
            if (packet == FPacket)
                releaseHeld();
        });
    }
}

void SerialLine::releaseHeld() {
    FPcReceived.insert(FPcReceived.end(), FPcHeld.begin(), FPcHeld.end());
    FPcHeld.clear();
    ++FPacket;
}

void SerialLine::ClearPcReceived() {
    FPcReceived.clear();
    FPcHeld.clear();
    ++FPacket;
}

void SerialLine::SetPcLatency(uint64_t micros) {
    FPcLatency = micros;
    if (micros == 0)
        releaseHeld(); // nothing holds them any more
}

uint64_t SerialLine::ModuleIdleAt() const {
    return std::max(FScheduler.Now(), FToPc.busyUntil);
}

void SerialLine::PauseModuleTransmitter(uint64_t micros) {
    FToPc.busyUntil = ModuleIdleAt() + micros;
}

} // namespace sim
