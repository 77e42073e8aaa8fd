/*
 * Builds a kit firmware image that is the same on every build and turns it into S-record text
 * lines. The body is a run of pseudo-random instructions followed by zero-terminated message
 * texts, sized so that header and body together fill a fixed length. The finished image is cut
 * into data records, framed by a title record, a record count and an entry record.
 */
#include "KitFirmwareImage.h"

#include "KitImage.h"
#include "SRecord.h"

#include <cstdint>
#include <string>

namespace kitfirmware {

namespace {

constexpr size_t ImageSize = 1536;
constexpr size_t RecordBytes = 16;

// Opcodes of the module's 8-bit CPU with their operand lengths, so that the
// code part of the image reads like a program in a memory dump.
struct Opcode {
    uint8_t code;
    int operands;
};
constexpr Opcode Opcodes[] = {
    {0x86, 1}, {0xC6, 1}, {0xB6, 2}, {0xB7, 2}, {0xF6, 2}, {0xF7, 2}, {0xCE, 2}, {0xBD, 2},
    {0x7E, 2}, {0x81, 1}, {0x27, 1}, {0x26, 1}, {0x20, 1}, {0x08, 0}, {0x09, 0}, {0x4F, 0},
    {0x5F, 0}, {0x36, 0}, {0x32, 0}, {0x1B, 0}, {0x44, 0}, {0x48, 0}, {0x84, 1}, {0x8A, 1},
    {0xA6, 1}, {0xA7, 1}, {0xFC, 2}, {0xFD, 2}, {0x39, 0}, {0x3B, 0},
};

const char* const Texts[] = {
    " READY\r\n>",
    "\r\n XXhh  set control byte\r\n XA    show settings\r\n R     read one conversion",
    "\r\n A     read all 8 channels\r\n Zhhhh samples per burst",
    "\r\n C     take a burst (> stops it)\r\n U     upload next sample",
    "\r\n -     back one sample\r\n ESC R return to monitor\r\n>",
    "CTRL=",
    " CH",
    " UNIPOLAR",
    " BIPOLAR",
    " SINGLE-ENDED ",
    " DIFFERENTIAL ",
    "FULL POWER-DOWN",
    "FAST POWER-DOWN",
    "RESERVED",
    "NORMAL",
    " N=",
    "STOPPED>",
    "END.>",
    "?>",
    "0123456789ABCDEF",
};

// A fixed linear-congruential sequence: the same image on every build.
uint32_t nextRandom(uint32_t& state) {
    // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on.
    state = state * 1664525u + 1013904223u;
    // The low bits of such a sequence repeat after a short period. They are dropped because
    // callers take small remainders of the result.
    return state >> 8;
}

// Returns exactly size bytes, provided that size is at least the total length of the texts with
// their terminators; below that the subtraction further down would wrap.
std::vector<uint8_t> body(size_t size) {
    std::vector<uint8_t> texts;
    for (const char* text : Texts) {
        texts.insert(texts.end(), text, text + std::char_traits<char>::length(text));
        texts.push_back(0);
    }
    std::vector<uint8_t> code;
    uint32_t state = 7316;
    // The longest instruction takes 3 bytes, so one more always fits. With 4 bytes left, a 3-byte
    // instruction leaves 1; with 3 left the loop stops. The padding is therefore 1 to 3 bytes.
    while (code.size() + texts.size() + 3 < size) {
        const Opcode& op = Opcodes[nextRandom(state) % std::size(Opcodes)];
        code.push_back(op.code);
        // Of two operand bytes the first is held to 0x20 to 0x27, while the second and any single
        // operand take any value.
        for (int i = 0; i < op.operands; ++i)
            code.push_back(static_cast<uint8_t>(
                i == 0 && op.operands == 2 ? 0x20 + nextRandom(state) % 8 : nextRandom(state)));
    }
    code.resize(size - texts.size(), 0x01); // NOP padding up to the texts
    code.insert(code.end(), texts.begin(), texts.end());
    return code;
}

} // namespace

std::vector<std::string> SRecordLines() {
    std::string version = Version;
    // The version text counts with one extra byte, so a longer version shortens the body and the
    // image keeps its size. For the 13 characters of the present version the body gets 1536 -
    // HeaderSize - 18 bytes.
    size_t header = sim::kitimage::HeaderSize + version.size() + 1;
    std::vector<uint8_t> image = sim::kitimage::Build(version, body(ImageSize - header - 4));

    std::vector<std::string> lines;
    std::string title = std::string(Version) + " QDC7316 kit firmware";
    lines.push_back(platform::FormatSRecord('0', 0, {title.begin(), title.end()}));
    size_t records = 0;
    for (size_t offset = 0; offset < image.size(); offset += RecordBytes, ++records) {
        // Only the last record can be shorter, when the image is no multiple of 16.
        size_t end = std::min(offset + RecordBytes, image.size());
        std::vector<uint8_t> data(image.begin() + offset, image.begin() + end);
        lines.push_back(platform::FormatSRecord(
            '1', sim::kitimage::LoadAddress + static_cast<uint32_t>(offset), data));
    }
    // The count travels in the address field and covers the data records alone, not the title. An
    // image of 1536 bytes gives 96.
    lines.push_back(platform::FormatSRecord('5', static_cast<uint32_t>(records), {}));
    lines.push_back(platform::FormatSRecord('9', sim::kitimage::LoadAddress, {}));
    return lines;
}

} // namespace kitfirmware
