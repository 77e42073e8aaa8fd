// Byte and text conversions shared by the serial display, the converter panel
// and the sampling tool. Unknown characters map to 0; only the binary parser throws.
#pragma once
#include <QString>

#include <cstdint>

extern QString HexPrefix; // put in front of ByteToString's digits; callers set it

int HexCharToNibble(char c);
char NibbleToHexChar(int n);
int HexPairToByte(char hi, char lo);
int32_t HexStringToInt(const QString& text);
uint8_t BinaryStringToByte(const char* text);
void ByteToBinaryString(char* buffer, uint8_t value);
uint8_t StringToByte(const QString& text);
void ByteToString(QString& output, uint8_t value);
