// The real device ports, counted: bytes each way and their time on the wire at
// the rate set when they passed, so a test can set wall-clock time against it.
#pragma once
#include "ComPort.h"

#include <cstdint>
#include <memory>

// Both directions add to one time: 960 bytes out and 960 in at 9600 baud make 2 seconds, even if
// they overlapped.
struct WireCount {
    uint64_t written = 0, read = 0;
    double wireSeconds = 0;
};

// Wraps a port and forwards the calls to it. Callers ask the wrapper for the last error, so pass
// and passLine copy a failure's code and text over from the inner port.
class CountingPort : public platform::ComPort {
public:
    CountingPort(std::unique_ptr<platform::ComPort> port, WireCount& count)
        : FPort(std::move(port)), FCount(count) {}

    bool SetTimeouts(const platform::CommTimeouts& t) override {
        return pass(FPort->SetTimeouts(t));
    }
    bool SetupQueues(uint32_t in, uint32_t out) override {
        return pass(FPort->SetupQueues(in, out));
    }
    bool Purge(uint32_t flags) override { return pass(FPort->Purge(flags)); }
    bool GetState(platform::Dcb& dcb) override { return pass(FPort->GetState(dcb)); }
    bool SetState(const platform::Dcb& dcb) override {
        if (!FPort->SetState(dcb))
            return pass(false);
        // Taken only once the port accepts the settings; bytes already counted keep the time of
        // their old rate.
        FBaud = dcb.BaudRate;
        return true;
    }
    bool Escape(platform::EscapeFunction f) override { return passLine(FPort->Escape(f)); }
    bool GetModemStatus(uint32_t& status) override {
        return passLine(FPort->GetModemStatus(status));
    }
    bool Read(uint8_t* buffer, uint32_t size, uint32_t& bytesRead) override {
        const bool ok = FPort->Read(buffer, size, bytesRead);
        // Counted before the result is checked, so bytes reported by a failed call still enter the
        // totals.
        count(FCount.read, bytesRead);
        return pass(ok);
    }
    bool Write(const uint8_t* data, uint32_t size, uint32_t& bytesWritten) override {
        const bool ok = FPort->Write(data, size, bytesWritten);
        count(FCount.written, bytesWritten);
        return pass(ok);
    }
    bool WaitForInput(uint32_t timeoutMs) override { return FPort->WaitForInput(timeoutMs); }
    bool Close() override { return pass(FPort->Close()); }
    intptr_t NativeHandle() const override { return FPort->NativeHandle(); }

private:
    bool pass(bool ok) {
        return ok ? true : Fail(FPort->LastError().code, FPort->LastError().text);
    }
    bool passLine(bool ok) {
        if (ok)
            return true;
        // Keeps a port that has no modem lines distinct from one whose line call failed for
        // another reason.
        if (FPort->NoModemLines())
            return FailLineCall(FPort->LastError().code, FPort->LastError().text);
        return pass(false);
    }
    void count(uint64_t& bytes, uint32_t n) {
        bytes += n;
        // Ten bits are charged per byte, so 1152 bytes at 115200 add 0.1 s. Until a SetState
        // succeeds FBaud is 0 and 9600 stands in, which also avoids dividing by zero.
        FCount.wireSeconds += n * 10.0 / (FBaud ? FBaud : 9600);
    }

    std::unique_ptr<platform::ComPort> FPort;
    WireCount& FCount;
    uint32_t FBaud = 0;
};

class CountingPorts : public platform::DevicePortProvider {
public:
    std::unique_ptr<platform::ComPort> Open(const std::string& name,
                                            platform::OsError& error) override {
        auto port = DevicePortProvider::Open(name, error);
        if (!port)
            return nullptr;
        // The port keeps a reference to Count, so this provider must outlive the ports it opens,
        // and their traffic adds up in one total.
        return std::make_unique<CountingPort>(std::move(port), Count);
    }
    WireCount Count;
};
