/*
 * Wraps one serial port for the tests: it reads and writes text and records when bytes were sent
 * and received. The timed reads all go through readByte, which logs each byte with its clock time.
 * SendWaitEcho builds on it to pair each write with its echo, and Query follows such a send with a
 * read until the line is quiet. After the constructor the methods use the port without checking
 * it, so IsOpen has to be tested first wherever opening may fail.
 */
#include "Terminal.h"

#include <cstdio>

namespace simtest {

Terminal::Terminal(platform::PortProvider& ports, const std::string& name) {
    FPort = ports.Open(name, FOpenError);
    if (!FPort)
        return;
    // As DoOpenPort leaves the port: 1200 8N1, no flow control, RTS and DTR low.
    platform::Dcb dcb;
    // Starts from the port's present state, so that settings not assigned below keep their values.
    FPort->GetState(dcb);
    dcb.BaudRate = 1200;
    dcb.ByteSize = 8;
    dcb.Parity = platform::Dcb::NOPARITY;
    dcb.StopBits = platform::Dcb::ONESTOPBIT;
    dcb.fDtrControl = platform::Dcb::DTR_CONTROL_DISABLE;
    dcb.fRtsControl = platform::Dcb::RTS_CONTROL_DISABLE;
    FPort->SetState(dcb);
}

bool Terminal::SetBaud(uint32_t baud) {
    platform::Dcb dcb;
    if (!FPort->GetState(dcb))
        return false;
    dcb.BaudRate = baud;
    return FPort->SetState(dcb);
}

// CTS must follow RTS both ways: off when RTS is cleared, on when it is set. Testing only the
// second would accept a CTS that is permanently on. On success RTS stays set.
bool Terminal::Loopback() {
    uint32_t status = 0;
    if (!FPort->Escape(platform::EscapeFunction::CLRRTS) || !FPort->GetModemStatus(status) ||
        (status & platform::MS_CTS_ON))
        return false;
    return FPort->Escape(platform::EscapeFunction::SETRTS) && FPort->GetModemStatus(status) &&
           (status & platform::MS_CTS_ON);
}

// Returns -1 both when nothing is waiting and when the read fails; only FReadFailures tells the
// two apart.
int Terminal::readByte() {
    uint8_t byte = 0;
    uint32_t count = 0;
    if (!FPort->Read(&byte, 1, count)) {
        ++FReadFailures;
        return -1;
    }
    if (count == 0)
        return -1;
    FArrivals.push_back({platform::Clock().NowMicros(), byte});
    return byte;
}

std::string Terminal::ReadFor(uint32_t millis) {
    std::string bytes;
    uint32_t start = GetTickCount();
    // Runs for the whole time even after bytes have arrived. The unsigned difference stays right
    // when the tick count wraps.
    while (GetTickCount() - start < millis) {
        int byte = readByte();
        if (byte >= 0)
            bytes += static_cast<char>(byte);
    }
    return bytes;
}

std::string Terminal::ReadWaiting(uint32_t millis) {
    std::string bytes;
    const uint64_t end = platform::Clock().NowMicros() + uint64_t{millis} * 1000;
    for (uint64_t now = platform::Clock().NowMicros(); now < end;
         now = platform::Clock().NowMicros()) {
        // Rounds up to whole milliseconds: with 1 us left the wait is 1 ms, where plain division
        // would give 0.
        if (!FPort->WaitForInput(static_cast<uint32_t>((end - now + 999) / 1000)))
            break;
        const int byte = readByte();
        if (byte < 0)
            break; // the port has failed
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

std::string Terminal::ReadUntilQuiet(uint32_t quietMillis) {
    std::string bytes;
    uint32_t last = GetTickCount();
    while (GetTickCount() - last < quietMillis) {
        int byte = readByte();
        if (byte >= 0) {
            bytes += static_cast<char>(byte);
            // Each byte starts the quiet time anew, so the total time has no upper limit while
            // bytes keep coming.
            last = GetTickCount();
        }
    }
    return bytes;
}

bool Terminal::Send(const std::string& text) {
    uint32_t written = 0;
    // Taken before the write, whereas SendWaitEcho takes it after writing each character.
    FLastWrite = platform::Clock().NowMicros();
    return FPort->Write(reinterpret_cast<const uint8_t*>(text.data()),
                        static_cast<uint32_t>(text.size()), written) &&
           written == text.size();
}

bool Terminal::SendWaitEcho(const std::string& text) {
    for (char c : text) {
        uint32_t written = 0;
        if (!FPort->Write(reinterpret_cast<const uint8_t*>(&c), 1, written) || written != 1)
            return false;
        FLastWrite = platform::Clock().NowMicros();
        uint32_t start = GetTickCount();
        int byte = -1;
        // Other bytes arriving before the echo are skipped here, though they stay in FArrivals.
        while (GetTickCount() - start < EchoWaitMillis) {
            byte = readByte();
            // The cast matters for bytes from 0x80 up: where char is signed, 0xE8 would be -24 and
            // never equal the 232 from readByte.
            if (byte == static_cast<uint8_t>(c))
                break;
        }
        if (byte != static_cast<uint8_t>(c))
            return false;
        // The last arrival is the echo just matched, because the loop stops right after reading
        // it.
        FEchoes.push_back({FLastWrite, FArrivals.back().micros});
    }
    return true;
}

std::string Terminal::Query(const std::string& query, uint32_t quietMillis) {
    // The result is not checked: if an echo is missing, the rest of the query is not sent and the
    // reply is whatever still arrives.
    SendWaitEcho(query);
    std::string reply = ReadUntilQuiet(quietMillis);
    // Removes just one prompt from the end. An empty result can therefore mean a prompt alone or
    // no answer at all.
    if (!reply.empty() && reply.back() == '>')
        reply.pop_back();
    return reply;
}

bool Terminal::AwaitBeacon(uint32_t millis) {
    uint32_t start = GetTickCount();
    // Bytes other than 0xAA are passed over, so noise ahead of the beacon does no harm.
    while (GetTickCount() - start < millis)
        if (readByte() == 0xAA)
            return true;
    return false;
}

std::string Terminal::Banner() {
    // Sent without waiting for an echo, because the monitor answers this space with the banner and
    // not with a copy of it.
    Send(" ");
    return ReadUntilQuiet(2000);
}

std::string Printable(const std::string& bytes) {
    std::string text;
    // Unsigned, so that 0xAA is printed as {AA}; a negative char would be widened to {FFFFFFAA}
    // and cut off by the buffer.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "{%02X}", c);
            text += hex;
        }
    }
    return text;
}

} // namespace simtest
