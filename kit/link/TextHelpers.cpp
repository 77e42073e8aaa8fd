/*
 * Converts between bytes and their hex, binary and decimal text. The hex functions rest on one
 * digit lookup each way, and ByteToString puts the shared HexPrefix, which callers may change,
 * before its two digits. StringToByte picks the notation from the text and hands over to the hex
 * or binary parser.
 */
#include "TextHelpers.h"

#include "Exception.h"
#include "HexDigit.h"

#include <algorithm>

#include <cstdlib>

QString HexPrefix = "0x";

int HexCharToNibble(char c) {
    return std::max(0, platform::HexDigitValue(c));
}

char NibbleToHexChar(int n) {
    return n <= 9 ? char('0' + n) : char('A' + (n - 10));
}

int HexPairToByte(char hi, char lo) {
    return 16 * HexCharToNibble(hi) + HexCharToNibble(lo);
}

// Beyond eight digits only the low 32 bits remain; "FFFFFFFF" gives -1.
int32_t HexStringToInt(const QString& text) {
    uint32_t value = 0; // unsigned so that overflow wraps
    for (QChar c : text)
        value = value * 16 + static_cast<uint32_t>(HexCharToNibble(c.toLatin1()));
    return static_cast<int32_t>(value);
}

uint8_t BinaryStringToByte(const char* text) {
    if (!text)
        throw Exception("null string in call to BinaryStringToByte");
    unsigned value = 0;
    for (const char* p = text; *p; ++p) {
        value <<= 1;
        if (*p == '1')
            value += 1;
        else if (*p != '0')
            throw Exception("Expected only 1's and 0's in this string");
    }
    // Longer text keeps its last eight digits; empty text gives 0.
    return static_cast<uint8_t>(value);
}

// The buffer must hold nine characters: eight digits, highest bit first, and the terminator.
void ByteToBinaryString(char* buffer, uint8_t value) {
    for (int bit = 0; bit < 8; ++bit)
        buffer[bit] = (value & (0x80 >> bit)) ? '1' : '0';
    buffer[8] = '\0';
}

uint8_t StringToByte(const QString& source) {
    QString text = source;
    bool negative = false;
    if (text.startsWith('-')) {
        negative = true;
        text.remove(0, 1);
    }
    QByteArray bytes = text.toLatin1();
    uint8_t value = static_cast<uint8_t>(std::atoi(bytes.constData()));
    if (text.length() == 8)
        value = BinaryStringToByte(bytes.constData());
    // A hex marker overrides the decimal value: atoi reads "0x1F" as 0, then the digits after the
    // marker give 31.
    for (const char* marker : {"0x", "0X", "$"}) {
        int at = text.indexOf(marker);
        if (at >= 0) {
            QString digits = text.mid(at + int(qstrlen(marker)), 99);
            value = static_cast<uint8_t>(HexStringToInt(digits));
            break;
        }
    }
    // The negation wraps modulo 256, so "-5" gives 251.
    if (negative)
        value = static_cast<uint8_t>(-value);
    return value;
}

void ByteToString(QString& output, uint8_t value) {
    output = HexPrefix;
    output += QChar(NibbleToHexChar(value >> 4));
    output += QChar(NibbleToHexChar(value & 0x0F));
}
