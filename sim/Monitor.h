// The module's resident monitor: beacon after reset, banner on request, echo,
// S-record loading with a checksum test per record (a bad record is ignored,
// a repeated one taken as the same data), the jump that starts only
// a complete and intact kit firmware, reset and the baud-rate commands.
#pragma once
#include "BenchOptions.h"
#include "SRecord.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Module;

class Monitor {
public:
    static constexpr uint64_t RateChangeMicros = 1'000'000;
    static constexpr size_t MaxLine = 600;

    explicit Monitor(Module& module) : FModule(module) {}
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void Reset();
    void Receive(uint8_t byte);

    static std::string BannerOf(ModuleKind kind);
    // The rate a command code selects on this kind, or nothing when not legal.
    static std::optional<uint32_t> RateOfCode(ModuleKind kind, uint8_t code);

    // Since the last reset.
    uint32_t RecordsLoaded() const { return FRecordsLoaded; }
    uint32_t RecordsRejected() const { return FRecordsRejected; }
    bool Loading() const { return FInput == Input::Loading; }
    const std::string& LastMessage() const { return FLastMessage; }
    std::optional<uint8_t> Peek(uint32_t address) const;

private:
    enum class Input { Command, Escape, RateCode, Loading };
    struct Load {
        uint32_t bad = 0;                    // lines ignored for a wrong checksum or form
        std::optional<uint32_t> count;       // what the S5 record says
        std::vector<platform::SRecord> data; // each record once, however often it came
        std::optional<uint32_t> entry;
    };

    void echo(uint8_t byte, bool escCommand);
    void command(uint8_t letter);
    void rateCode(uint8_t code);
    void loadByte(uint8_t byte);
    void record(const std::string& line);
    void jump();
    bool isBaudProgram() const;
    void say(const std::string& text);

    Module& FModule;
    Input FInput = Input::Command;
    bool FAwaitingSpace = true;
    std::string FLine;
    std::map<uint32_t, uint8_t> FMemory;
    Load FLoad;
    uint32_t FRecordsLoaded = 0;
    uint32_t FRecordsRejected = 0;
    std::string FLastMessage;
};

} // namespace sim
