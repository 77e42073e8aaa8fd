// A scripted serial port for the serial-layer tests: bytes arrive at set
// virtual times, writes can be echoed (or answered otherwise), and any call
// can be made to fail with a chosen OS error.
#pragma once
#include "ComPort.h"
#include "TickCounter.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FakePort : public platform::ComPort {
public:
    struct Arrival {
        uint64_t atMicros;
        uint8_t byte;
    };

    // Script
    std::deque<Arrival> incoming;
    bool echo = true;
    uint64_t echoDelayMicros = 1000;
    std::map<uint8_t, std::string> answers; // a written byte answered by these bytes instead
    bool ctsFollowsRts = true;
    bool dsr = true;
    std::map<std::string, platform::OsError> failures; // call name -> error
    uint32_t writeLimit = UINT32_MAX;                  // bytes a write accepts

    // What happened
    std::string written;
    int setStateCalls = 0;
    int closeCalls = 0;
    platform::Dcb dcb{};
    bool rts = false;
    bool dtr = false;

    void Receive(const std::string& bytes, uint64_t afterMicros = 0) {
        uint64_t at = platform::Clock().NowMicros() + afterMicros;
        // Kept in time order, so an echo can overtake a reply scripted for later.
        auto place = std::upper_bound(incoming.begin(), incoming.end(), at,
                                      [](uint64_t t, const Arrival& a) { return t < a.atMicros; });
        for (char c : bytes)
            place = std::next(incoming.insert(place, {at, static_cast<uint8_t>(c)}));
    }

    bool SetTimeouts(const platform::CommTimeouts&) override { return Call("SetCommTimeouts"); }
    bool SetupQueues(uint32_t, uint32_t) override { return Call("SetupComm"); }
    bool Purge(uint32_t) override { return Call("PurgeComm"); }
    bool GetState(platform::Dcb& out) override {
        if (!Call("GetCommState"))
            return false;
        out = dcb;
        return true;
    }
    bool SetState(const platform::Dcb& in) override {
        ++setStateCalls;
        if (!Call("SetCommState"))
            return false;
        dcb = in;
        return true;
    }
    bool Escape(platform::EscapeFunction function) override {
        if (!Call("EscapeCommFunction"))
            return false;
        using F = platform::EscapeFunction;
        if (function == F::SETRTS || function == F::CLRRTS)
            rts = function == F::SETRTS;
        else
            dtr = function == F::SETDTR;
        return true;
    }
    bool GetModemStatus(uint32_t& status) override {
        if (!Call("GetCommModemStatus"))
            return false;
        status =
            ((ctsFollowsRts && rts) ? platform::MS_CTS_ON : 0) | (dsr ? platform::MS_DSR_ON : 0);
        return true;
    }
    bool Read(uint8_t* buffer, uint32_t size, uint32_t& count) override {
        count = 0;
        if (!Call("ReadFile"))
            return false;
        uint64_t now = platform::Clock().NowMicros();
        while (count < size && !incoming.empty() && incoming.front().atMicros <= now) {
            buffer[count++] = incoming.front().byte;
            incoming.pop_front();
        }
        return true;
    }
    // The clock moves to the next scripted byte or the deadline, as a blocking wait would.
    bool WaitForInput(uint32_t timeoutMs) override {
        if (failures.count("ReadFile"))
            return true;
        platform::TickSource& clock = platform::Clock();
        const uint64_t deadline = clock.NowMicros() + uint64_t{timeoutMs} * 1000;
        const uint64_t next = incoming.empty() ? deadline : incoming.front().atMicros;
        clock.PassUntilMicros(std::min(deadline, next));
        return !incoming.empty() && incoming.front().atMicros <= clock.NowMicros();
    }
    bool Write(const uint8_t* data, uint32_t size, uint32_t& count) override {
        count = 0;
        if (!Call("WriteFile"))
            return false;
        count = std::min(size, writeLimit);
        for (uint32_t i = 0; i < count; ++i) {
            written += static_cast<char>(data[i]);
            auto answer = answers.find(data[i]);
            if (answer != answers.end())
                Receive(answer->second, echoDelayMicros);
            else if (echo)
                Receive(std::string(1, static_cast<char>(data[i])), echoDelayMicros);
        }
        return true;
    }
    bool Close() override {
        ++closeCalls;
        return Call("CloseHandle");
    }
    intptr_t NativeHandle() const override { return 42; }

private:
    bool Call(const std::string& name) {
        auto failure = failures.find(name);
        if (failure == failures.end())
            return true;
        return Fail(failure->second.code, failure->second.text);
    }
};

// Hands out ports by name; unknown names fail like a missing device.
class FakeProvider : public platform::PortProvider {
public:
    std::map<std::string, FakePort*> ports; // not owned until opened
    std::map<std::string, int> opens;
    std::vector<std::string> tried;                    // every name asked for, in order
    std::map<std::string, platform::OsError> refusals; // names whose open fails so

    std::unique_ptr<platform::ComPort> Open(const std::string& name,
                                            platform::OsError& error) override {
        ++opens[name];
        tried.push_back(name);
        if (auto refusal = refusals.find(name); refusal != refusals.end()) {
            error = refusal->second;
            return nullptr;
        }
        auto port = ports.find(name);
        if (port == ports.end() || !port->second) {
            error = {2, "The system cannot find the file specified."};
            return nullptr;
        }
        FakePort* handed = port->second;
        port->second = nullptr; // the serial layer owns it now
        return std::unique_ptr<platform::ComPort>(handed);
    }
    std::vector<std::string> ExtraPortNames() override { return extraNames; }
    std::string PortIdentity(const std::string& name) override {
        auto identity = identities.find(name);
        return identity == identities.end() ? std::string() : identity->second;
    }

    std::vector<std::string> extraNames;           // the system's own devices
    std::map<std::string, std::string> identities; // what the system says of them
};

// Installs a provider whose \\.\COM1 is a new scripted port at 9600 baud;
// the port is the test's until the serial layer opens it.
inline std::shared_ptr<FakeProvider> InstallScriptedCom1(FakePort*& port) {
    auto provider = std::make_shared<FakeProvider>();
    port = new FakePort;
    port->dcb.BaudRate = 9600;
    provider->ports["\\\\.\\COM1"] = port;
    platform::SetPortProvider(provider);
    return provider;
}
