// The checksum that the install database keeps for each distribution file.
#pragma once
#include <cstdint>
#include <filesystem>

// The complement of the 32-bit sum of the file's bytes; 0 when the file
// cannot be read, which is why a checksum of 0 means "cannot read".
uint32_t FileChecksum(const std::filesystem::path& fileName);
