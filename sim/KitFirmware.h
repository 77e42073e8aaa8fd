// The kit firmware as the monitor starts it: echoes the query bytes, answers
// the converter queries, runs sampling bursts into module memory and hands
// the samples out one record at a time. Every reply ends with the prompt ">".
// A reply leaves right behind the echo of its command: the firmware converts
// and formats it while the echo is on the wire. One frame is 1 ms at 9600 baud,
// ample for an 8-bit micro; at 115200 it is 87 us, about what one at a 2 MHz
// bus needs to clock a result out of the converter and format it as hex.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class Module;

class KitFirmware {
public:
    static constexpr uint32_t SamplesPerSecond = 6000;
    static constexpr uint32_t MemoryRecords = 8192;
    static constexpr uint32_t RecordBytes = 2;
    static constexpr uint32_t BufferAddress = 0x4000;

    explicit KitFirmware(Module& module) : FModule(module) {}
    KitFirmware(const KitFirmware&) = delete;
    KitFirmware& operator=(const KitFirmware&) = delete;

    void Start(const std::string& version);
    void Stop();
    void Receive(uint8_t byte);

    static std::string HelpText(const std::string& version);

    const std::string& Version() const { return FVersion; }
    uint32_t SampleCount() const { return FSampleCount; }
    bool Sampling() const { return FSampling; }
    const std::vector<uint16_t>& Samples() const { return FSamples; }
    uint32_t NextRecord() const { return FNext; }

private:
    void command(char c);
    void escape(uint8_t byte);
    void startBurst();
    void finishBurst(uint32_t taken, bool aborted);
    void upload();
    void stepBack();
    std::string settings() const;
    void fail();

    Module& FModule;
    std::string FVersion;
    std::string FPending; // a command still waiting for its digits
    bool FEscape = false;
    uint32_t FSampleCount = 1024;
    bool FSampling = false;
    uint64_t FBurstStart = 0;
    uint64_t FBurst = 0; // identifies the running burst for its completion timer
    std::vector<uint16_t> FSamples;
    uint32_t FNext = 0;
};

} // namespace sim
