// The converter's numbers without any window: the control byte composed from the
// drop-down texts, the firmware's reply formats, and codes turned into volts.
#pragma once
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// Each text contributes its leading 0s and 1s, most significant first; bits
// shifted out of the top are lost.
uint8_t ComposeControlByte(const std::array<QString, 5>& fieldTexts);
// "XX" and the byte as two upper-case hexadecimal digits.
QString ControlByteQuery(uint8_t byte);

// What the joined drop-down texts say besides the bits.
struct ControlFields {
    std::optional<int> channel; // the digit after the first "ch", when it is 0 to 7
    bool channelNamed = false;  // the text holds "ch" at all
    bool bipolar = false;
    bool scan = false;
};
ControlFields ReadControlFields(const QString& joinedTexts);

struct RawReading {
    uint8_t high = 0;
    uint8_t low = 0;
    bool operator==(const RawReading&) const = default;
};
constexpr int SingleReplyLength = 4;
constexpr int ScanReplyLength = 40;
// A reply of exactly four hexadecimal characters; any other character (a byte
// damaged on the line) makes it no reading.
std::optional<RawReading> ParseSingleReply(const QByteArray& reply);
// Eight groups of five characters, channel 0 first; the fifth of each is not
// read, the first four of each must be hexadecimal digits.
std::optional<std::array<RawReading, 8>> ParseScanReply(const QByteArray& reply);

// A reply to the sampling tool's "U": the low byte of the record's address as
// two hexadecimal characters, then the raw result as four.
struct SampleReply {
    enum class Kind {
        EndOfData, // a "." anywhere: the firmware has no more samples
        TooShort,  // fewer than six characters
        Sample,
    };
    Kind kind = Kind::TooShort;
    uint8_t address = 0;
    RawReading raw;
    bool wellFormed = false; // six characters, or eight; the first six hexadecimal
    uint8_t step = 2;        // how far the next record's address lies
};
SampleReply ParseSampleReply(const QByteArray& reply);

struct Codes {
    uint16_t code = 0;      // 0 ... 4095
    int16_t signedCode = 0; // the same as two's complement, -2048 ... 2047
};
Codes CodesOf(RawReading raw);

// (code - tare) x vref / 4096 in volts.
double CodeToVolts(int code, int tareOffset, double vref);
// "%7.4fV" with a marker in front: ">" at or above the top code, "<" at or
// below the bottom code, otherwise a space.
QString VoltsText(double volts, int displayCode, int minPossibleCode, int maxPossibleCode);
