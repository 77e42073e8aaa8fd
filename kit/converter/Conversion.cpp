/*
 * Translates between the texts exchanged with the firmware and the numbers the program works with,
 * keeping no state between calls. On the way out, the drop-down texts become a control byte and
 * then a query. On the way in, a reply's digits become a RawReading, which CodesOf turns into
 * codes that CodeToVolts can scale. A damaged single or scan reply yields nothing, while a damaged
 * sample is returned with a flag.
 */
#include "Conversion.h"

#include "ConverterSettings.h"
#include "TextHelpers.h"

#include <cctype>

uint8_t ComposeControlByte(const std::array<QString, 5>& fieldTexts) {
    // One accumulator runs across the texts, so their order sets the bit positions: "1 x" followed
    // by "010 ch2" gives binary 1010, which is 10.
    uint8_t accumulator = 0;
    for (const QString& text : fieldTexts)
        for (QChar c : text) {
            if (c == '0')
                accumulator = uint8_t(accumulator << 1);
            else if (c == '1')
                accumulator = uint8_t((accumulator << 1) + 1);
            else
                break;
        }
    return accumulator;
}

QString ControlByteQuery(uint8_t byte) {
    return QString("XX%1").arg(byte, 2, 16, QChar('0')).toUpper();
}

ControlFields ReadControlFields(const QString& joinedTexts) {
    ControlFields fields;
    const int at = joinedTexts.indexOf("ch");
    if (at >= 0) {
        // Kept apart from the digit: "ch9" names a channel yet leaves the number empty.
        fields.channelNamed = true;
        if (at + 2 < joinedTexts.size()) {
            const int digit = joinedTexts[at + 2].unicode() - '0';
            if (digit >= 0 && digit <= 7)
                fields.channel = digit;
        }
    }
    fields.bipolar = joinedTexts.contains("bip");
    fields.scan = joinedTexts.contains("scan");
    return fields;
}

namespace {
// Indexes four characters with no bounds check, so each caller settles the length first.
RawReading PairAt(const QByteArray& reply, int at) {
    return {uint8_t(HexPairToByte(reply[at], reply[at + 1])),
            uint8_t(HexPairToByte(reply[at + 2], reply[at + 3]))};
}

// The firmware sends only hexadecimal digits here; anything else is a byte
// damaged on the line, and a reading made from it would be made up.
bool HexDigitsAt(const QByteArray& reply, int at, int count) {
    for (int i = at; i < at + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(reply[i])))
            return false;
    return true;
}
} // namespace

std::optional<RawReading> ParseSingleReply(const QByteArray& reply) {
    if (reply.size() != SingleReplyLength || !HexDigitsAt(reply, 0, 4))
        return std::nullopt;
    return PairAt(reply, 0);
}

std::optional<std::array<RawReading, 8>> ParseScanReply(const QByteArray& reply) {
    if (reply.size() != ScanReplyLength)
        return std::nullopt;
    std::array<RawReading, 8> readings;
    for (int k = 0; k < 8; ++k) {
        if (!HexDigitsAt(reply, 5 * k, 4))
            return std::nullopt;
        readings[k] = PairAt(reply, 5 * k);
    }
    return readings;
}

SampleReply ParseSampleReply(const QByteArray& reply) {
    SampleReply parsed;
    // Looked for before the length, since "END." has four characters and would otherwise count as
    // TooShort.
    if (reply.contains('.')) {
        parsed.kind = SampleReply::Kind::EndOfData;
        return parsed;
    }
    if (reply.size() < 6)
        return parsed;
    parsed.kind = SampleReply::Kind::Sample;
    parsed.address = StringToByte("0x" + QString::fromLatin1(reply.left(2)));
    // Filled in even from damaged digits; wellFormed tells whether the values mean anything.
    parsed.raw = PairAt(reply, 2);
    parsed.wellFormed = (reply.size() == 6 || reply.size() == 8) && HexDigitsAt(reply, 0, 6);
    parsed.step = reply.size() == 8 ? 3 : 2;
    return parsed;
}

Codes CodesOf(RawReading raw) {
    Codes codes;
    // Dropping the low four bits keeps the result within 4095: bytes 0x80 and 0x10 make 32784, so
    // code 2049, and signed 2049 - 4096 = -2047.
    codes.code = uint16_t((raw.high * 256 + raw.low) / CodeDivisor);
    int signedCode = codes.code;
    if (signedCode >= NumCodes / 2)
        signedCode -= NumCodes;
    codes.signedCode = int16_t(signedCode);
    return codes;
}

double CodeToVolts(int code, int tareOffset, double vref) {
    return double(code - tareOffset) * vref / NumCodes;
}

QString VoltsText(double volts, int displayCode, int minPossibleCode, int maxPossibleCode) {
    const char marker = displayCode >= maxPossibleCode   ? '>'
                        : displayCode <= minPossibleCode ? '<'
                                                         : ' ';
    return QString(marker) + QString::asprintf("%7.4fV", volts);
}
