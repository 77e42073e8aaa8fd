// A serial port of the simulated bench as the serial layer sees it. What is
// at its far end (the module's cable, or nothing) is a PortEnd.
#pragma once
#include "ComPort.h"
#include "SerialLine.h"

#include <memory>

namespace sim {

// The far end of a simulated port. Every call first brings the model up to
// the present time of the clock.
class PortEnd {
public:
    virtual ~PortEnd() = default;
    virtual int Failure() = 0; // 0, or the errno that every port call now fails with
    virtual void SetFormat(const LineFormat& format) = 0;
    virtual void SetRts(bool on) = 0;
    virtual uint32_t ModemStatus() = 0;
    virtual bool HasModemLines() = 0; // false: the line calls fail as on a network bridge
    virtual uint32_t Read(uint8_t* buffer, uint32_t size) = 0;
    virtual uint32_t Write(const uint8_t* data, uint32_t size) = 0;
    virtual void PurgeReceived() = 0;
    // ComPort::WaitForInput for a usable port.
    virtual bool WaitForInput(uint32_t timeoutMs) = 0;
    virtual void Closed() = 0;
};

class SimulatedPort : public platform::ComPort {
public:
    SimulatedPort(std::shared_ptr<PortEnd> end, int number);
    ~SimulatedPort() override;

    bool SetTimeouts(const platform::CommTimeouts& timeouts) override;
    bool SetupQueues(uint32_t inQueue, uint32_t outQueue) override;
    bool Purge(uint32_t flags) override;
    bool GetState(platform::Dcb& dcb) override;
    bool SetState(const platform::Dcb& dcb) override;
    bool Escape(platform::EscapeFunction function) override;
    bool GetModemStatus(uint32_t& status) override;
    bool Read(uint8_t* buffer, uint32_t size, uint32_t& bytesRead) override;
    bool Write(const uint8_t* data, uint32_t size, uint32_t& bytesWritten) override;
    // Lets the clock pass to the model's next event, again and again, so a
    // virtual clock jumps straight to the byte or the deadline.
    bool WaitForInput(uint32_t timeoutMs) override;
    bool Close() override;
    intptr_t NativeHandle() const override { return FOpen ? 100 + FNumber : -1; }

private:
    bool usable(); // false with the error set when closed or unplugged

    std::shared_ptr<PortEnd> FEnd;
    int FNumber;
    bool FOpen = true;
    platform::Dcb FDcb;
    platform::CommTimeouts FTimeouts;
};

} // namespace sim
