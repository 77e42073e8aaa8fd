/*
 * Converts between the text of one S-record line and its fields. Both directions rest on the same
 * two helpers: the record type fixes the address width, and one checksum routine serves to verify
 * a parsed line and to finish a built one. Nothing is kept between calls.
 */
#include "SRecord.h"

#include "HexDigit.h"

namespace platform {

namespace {

// The low byte of the sum, inverted. For the bytes 03 00 00 the sum is 3 and the result FC, as in
// the line S9030000FC.
uint8_t checksumOf(const std::vector<uint8_t>& bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return static_cast<uint8_t>(~sum & 0xFF);
}

} // namespace

int SRecordAddressBytes(char type) {
    switch (type) {
    case '0':
    case '1':
    case '5':
    case '9':
        return 2;
    case '2':
    case '6':
    case '8':
        return 3;
    case '3':
    case '7':
        return 4;
    default:
        return 0;
    }
}

std::optional<SRecord> ParseSRecord(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    if (line.size() < 4 || (line[0] != 'S' && line[0] != 's'))
        return std::nullopt;
    SRecord record;
    record.type = line[1];
    int addressBytes = SRecordAddressBytes(record.type);
    // The even length also guarantees that line[i + 1] exists for each pair read below.
    if (addressBytes == 0 || line.size() % 2 != 0)
        return std::nullopt;

    // Count, address, data and checksum bytes as they stand on the line.
    std::vector<uint8_t> bytes;
    for (size_t i = 2; i < line.size(); i += 2) {
        int hi = HexDigitValue(line[i]), lo = HexDigitValue(line[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    size_t count = bytes[0];
    // The count byte covers address, data and checksum but not itself. The lower bound keeps the
    // address loop and the data range below inside the vector.
    if (count != bytes.size() - 1 || count < static_cast<size_t>(addressBytes) + 1)
        return std::nullopt;

    for (int i = 0; i < addressBytes; ++i)
        record.address = (record.address << 8) | bytes[1 + i];
    record.data.assign(bytes.begin() + 1 + addressBytes, bytes.end() - 1);
    std::vector<uint8_t> summed(bytes.begin(), bytes.end() - 1);
    record.checksumOk = checksumOf(summed) == bytes.back();
    return record;
}

std::string FormatSRecord(char type, uint32_t address, const std::vector<uint8_t>& data) {
    int addressBytes = SRecordAddressBytes(type);
    std::vector<uint8_t> bytes;
    // An S1 record with 16 data bytes counts 2 + 16 + 1 = 19, written as 13.
    bytes.push_back(static_cast<uint8_t>(addressBytes + data.size() + 1));
    for (int i = addressBytes - 1; i >= 0; --i)
        bytes.push_back(static_cast<uint8_t>(address >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Must come last: the sum takes in the count and the address as well as the data.
    bytes.push_back(checksumOf(bytes));

    static const char digits[] = "0123456789ABCDEF";
    std::string text = {'S', type};
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

} // namespace platform
