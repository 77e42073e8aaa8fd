// Motorola S-records: parsing one line and building one, without any widget.
// The simulated monitor checks what it is sent with this; the firmware
// generator writes KIT7316.ALD with it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SRecord {
    char type = '0';      // '0'..'9'
    uint32_t address = 0; // load address, or start address of S7/S8/S9
    std::vector<uint8_t> data;
    bool checksumOk = false;

    bool IsData() const { return type == '1' || type == '2' || type == '3'; }
    bool IsEnd() const { return type == '7' || type == '8' || type == '9'; }
};

// Number of address bytes of a record type, 0 for an unknown type.
int SRecordAddressBytes(char type);

// Parses one line (trailing CR/LF and blanks ignored). Returns nothing when the
// line is not shaped like an S-record (bad start, odd length, non-hex digits,
// count not matching); a record whose checksum is wrong is returned with
// checksumOk false so that callers can tell the two apart.
std::optional<SRecord> ParseSRecord(std::string_view line);

// The record's line text (upper-case hex, no line end) with a correct checksum.
std::string FormatSRecord(char type, uint32_t address, const std::vector<uint8_t>& data);

} // namespace platform
