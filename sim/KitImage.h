// Layout of a kit firmware image in module memory, shared by the firmware
// generator and the simulated monitor that refuses to start a damaged one:
//   +0  JMP to the code (0x7E, address high, low)
//   +3  "OKIT"
//   +7  length L of the checked part, high byte first
//   +9  name and version, zero-terminated ("KIT7316 V1.02")
//   ... code and texts
//   +L  CRC-32 of bytes +0 .. +L-1, high byte first
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim::kitimage {

constexpr uint32_t LoadAddress = 0x2000;
constexpr uint32_t HeaderSize = 9;

uint32_t Crc32(const std::vector<uint8_t>& bytes);

// A whole image at LoadAddress: header, version, body, trailing check.
std::vector<uint8_t> Build(const std::string& version, const std::vector<uint8_t>& body);

struct Check {
    bool ok = false;
    std::string version; // when ok
    std::string problem; // otherwise, in the monitor's words
};

// Reads memory through peek (nothing = never loaded) starting at entry.
Check Verify(const std::function<std::optional<uint8_t>(uint32_t)>& peek, uint32_t entry);

} // namespace sim::kitimage
