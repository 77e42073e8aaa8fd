/*
 * Carries out the serial port calls of the simulated bench against a PortEnd. The port itself
 * keeps only its settings and whether it is open; bytes, modem lines and failures come from the
 * end. The constructor sends the starting format and RTS to the end, and later calls pass usable()
 * first, apart from WaitForInput and Close. The end is told of the closing once, by Close or by
 * the destructor.
 */
#include "SimulatedPort.h"

#include <cerrno>

namespace sim {

SimulatedPort::SimulatedPort(std::shared_ptr<PortEnd> end, int number)
    : FEnd(std::move(end)), FNumber(number) {
    // What a freshly opened Linux tty reports: 9600 8N1, RTS and DTR up.
    FDcb.BaudRate = 9600;
    FDcb.ByteSize = 8;
    FDcb.Parity = platform::Dcb::NOPARITY;
    FDcb.StopBits = platform::Dcb::ONESTOPBIT;
    FDcb.fBinary = true;
    FDcb.fDtrControl = platform::Dcb::DTR_CONTROL_ENABLE;
    FDcb.fRtsControl = platform::Dcb::RTS_CONTROL_ENABLE;
    FEnd->SetFormat({FDcb.BaudRate, FDcb.ByteSize, FDcb.Parity, FDcb.StopBits});
    FEnd->SetRts(true);
}

SimulatedPort::~SimulatedPort() {
    if (FOpen)
        FEnd->Closed();
}

// Tests FOpen first, so that a port already closed reports EBADF whatever state its far end is in.
bool SimulatedPort::usable() {
    if (!FOpen)
        return FailWithErrno(EBADF);
    if (int failure = FEnd->Failure())
        return FailWithErrno(failure);
    return true;
}

bool SimulatedPort::SetTimeouts(const platform::CommTimeouts& timeouts) {
    if (!usable())
        return false;
    FTimeouts = timeouts; // reads never block here whatever they say
    return true;
}

bool SimulatedPort::SetupQueues(uint32_t inQueue, uint32_t outQueue) {
    if (!usable())
        return false;
    if (inQueue == 0 || outQueue == 0)
        return FailWithErrno(EINVAL);
    return true; // like the tty driver, the queues keep their own size
}

bool SimulatedPort::Purge(uint32_t flags) {
    if (!usable())
        return false;
    // Bytes already handed to the line are on the wire; only unread input goes.
    if (flags & platform::PURGE_RXCLEAR)
        FEnd->PurgeReceived();
    return true;
}

bool SimulatedPort::GetState(platform::Dcb& dcb) {
    if (!usable())
        return false;
    dcb = FDcb;
    return true;
}

bool SimulatedPort::SetState(const platform::Dcb& dcb) {
    if (!usable())
        return false;
    // Checked before anything is stored, so a refused setting leaves both FDcb and the line's
    // format as they were: 49 baud fails here, 50 goes through.
    if (dcb.BaudRate < 50 || dcb.BaudRate > 4'000'000 || dcb.ByteSize < 5 || dcb.ByteSize > 8 ||
        dcb.Parity > platform::Dcb::EVENPARITY || dcb.StopBits > platform::Dcb::TWOSTOPBITS)
        return FailWithErrno(EINVAL);
    FDcb = dcb;
    FEnd->SetFormat({dcb.BaudRate, dcb.ByteSize, dcb.Parity, dcb.StopBits});
    // With handshake control the present RTS level is left alone; otherwise ENABLE raises it and
    // any other value drops it.
    if (dcb.fRtsControl != platform::Dcb::RTS_CONTROL_HANDSHAKE)
        FEnd->SetRts(dcb.fRtsControl == platform::Dcb::RTS_CONTROL_ENABLE);
    return true;
}

bool SimulatedPort::Escape(platform::EscapeFunction function) {
    if (!usable())
        return false;
    if (!FEnd->HasModemLines())
        return FailLineCall(ENOTTY, platform::OsErrorText(ENOTTY));
    switch (function) {
    case platform::EscapeFunction::SETRTS:
        FEnd->SetRts(true);
        break;
    case platform::EscapeFunction::CLRRTS:
        FEnd->SetRts(false);
        break;
    case platform::EscapeFunction::SETDTR:
    case platform::EscapeFunction::CLRDTR:
        break; // the module does not look at DTR
    }
    return true;
}

bool SimulatedPort::GetModemStatus(uint32_t& status) {
    if (!usable())
        return false;
    if (!FEnd->HasModemLines())
        return FailLineCall(ENOTTY, platform::OsErrorText(ENOTTY));
    status = FEnd->ModemStatus();
    return true;
}

bool SimulatedPort::Read(uint8_t* buffer, uint32_t size, uint32_t& bytesRead) {
    // Cleared before the check, so a failed call never leaves an old count with the caller.
    bytesRead = 0;
    if (!usable())
        return false;
    // A count of 0 is still a success: the caller learns of an empty input from bytesRead, not
    // from the result.
    bytesRead = FEnd->Read(buffer, size);
    return true;
}

bool SimulatedPort::Write(const uint8_t* data, uint32_t size, uint32_t& bytesWritten) {
    bytesWritten = 0;
    if (!usable())
        return false;
    bytesWritten = FEnd->Write(data, size);
    return true;
}

// True means that the wait is over, not that a byte is there. It does not go through usable(), so
// no error is set here.
bool SimulatedPort::WaitForInput(uint32_t timeoutMs) {
    // A port that fails says so at the next Read.
    if (!FOpen || FEnd->Failure() != 0)
        return true;
    return FEnd->WaitForInput(timeoutMs);
}

bool SimulatedPort::Close() {
    if (!FOpen)
        return true;
    // Cleared so that a second Close, or the destructor, does not report the closing to the end
    // again.
    FOpen = false;
    FEnd->Closed();
    return true;
}

} // namespace sim
