/*
 * Builds firmware images that carry their own length and CRC, and checks such an image in
 * simulated memory. Verify reads back exactly the layout that Build writes, so the two must change
 * together.
 */
#include "KitImage.h"

#include <algorithm>
#include <array>

namespace sim::kitimage {

namespace {
constexpr std::array<uint8_t, 4> Magic = {'O', 'K', 'I', 'T'};
constexpr uint32_t MaxVersion = 40;
} // namespace

// Bitwise CRC-32, low bit first. The subtraction turns the low bit into a mask of all ones or all
// zeros, so the polynomial is applied only when that bit was set.
uint32_t Crc32(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<uint8_t> Build(const std::string& version, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> image;
    // The code follows the version's terminator: 13 characters give 0x2000 + 9 + 13 + 1 = 0x2017.
    uint32_t codeStart = LoadAddress + HeaderSize + static_cast<uint32_t>(version.size()) + 1;
    image.push_back(0x7E);
    image.push_back(static_cast<uint8_t>(codeStart >> 8));
    image.push_back(static_cast<uint8_t>(codeStart));
    image.insert(image.end(), Magic.begin(), Magic.end());
    // Counts everything before the CRC, header included, and must fit the 16-bit field.
    size_t length = HeaderSize + version.size() + 1 + body.size();
    image.push_back(static_cast<uint8_t>(length >> 8));
    image.push_back(static_cast<uint8_t>(length));
    image.insert(image.end(), version.begin(), version.end());
    image.push_back(0);
    image.insert(image.end(), body.begin(), body.end());
    uint32_t crc = Crc32(image);
    for (int shift = 24; shift >= 0; shift -= 8)
        image.push_back(static_cast<uint8_t>(crc >> shift));
    return image;
}

Check Verify(const std::function<std::optional<uint8_t>(uint32_t)>& peek, uint32_t entry) {
    std::vector<uint8_t> header;
    for (uint32_t i = 0; i < HeaderSize; ++i) {
        std::optional<uint8_t> b = peek(entry + i);
        if (!b)
            return {false, "", "NO PROGRAM AT START ADDRESS"};
        header.push_back(*b);
    }
    if (header[0] != 0x7E || !std::equal(Magic.begin(), Magic.end(), header.begin() + 3))
        return {false, "", "NOT A KIT PROGRAM"};

    uint32_t length = (header[7] << 8) | header[8];
    std::vector<uint8_t> image;
    // Starts again at the entry because the CRC covers the header too; the four extra bytes are
    // the stored CRC.
    for (uint32_t i = 0; i < length + 4; ++i) {
        std::optional<uint8_t> b = peek(entry + i);
        if (!b)
            return {false, "", "PROGRAM INCOMPLETE"};
        image.push_back(*b);
    }
    uint32_t stored = 0;
    for (uint32_t i = length; i < length + 4; ++i)
        stored = (stored << 8) | image[i];
    // The stored CRC has to be read out before this cuts it off.
    image.resize(length);
    if (Crc32(image) != stored)
        return {false, "", "PROGRAM CHECK FAILED"};

    std::string version;
    // Stops at the terminator, the end of the checked part or 40 characters, whichever comes
    // first.
    for (uint32_t i = HeaderSize; i < length && image[i] != 0 && version.size() < MaxVersion; ++i)
        version += static_cast<char>(image[i]);
    return {true, version, ""};
}

} // namespace sim::kitimage
