/*
 * Pins down how text turns into numbers and bytes and back, in hex, binary and the mixed notations
 * that StringToByte takes. A bad hex digit counts as 0 without an error, while a null string or a
 * wrong digit in a binary string throws Exception.
 */
#include "Exception.h"
#include "TextHelpers.h"

#include <gtest/gtest.h>

TEST(TextHelpers, HexDigits) {
    EXPECT_EQ(HexCharToNibble('7'), 7);
    EXPECT_EQ(HexCharToNibble('c'), 12);
    EXPECT_EQ(HexCharToNibble('F'), 15);
    EXPECT_EQ(HexCharToNibble('g'), 0);
    EXPECT_EQ(NibbleToHexChar(9), '9');
    EXPECT_EQ(NibbleToHexChar(11), 'B');
    EXPECT_EQ(HexPairToByte('F', 'f'), 255);
    EXPECT_EQ(HexPairToByte('0', 'A'), 10);
}

TEST(TextHelpers, HexStringToIntWrapsAndIgnoresJunk) {
    EXPECT_EQ(HexStringToInt(""), 0);
    EXPECT_EQ(HexStringToInt("1f"), 31);
    EXPECT_EQ(HexStringToInt("1z"), 16); // z counts as 0
    EXPECT_EQ(HexStringToInt("FFFFFFFF"), -1);
    EXPECT_EQ(HexStringToInt("100000001"), 1); // wraps in 32 bits
}

TEST(TextHelpers, BinaryStrings) {
    EXPECT_EQ(BinaryStringToByte("00010011"), 19);
    EXPECT_EQ(BinaryStringToByte(""), 0);
    // Nine digits are worth 481, of which the byte keeps 481 - 256 = 225.
    EXPECT_EQ(BinaryStringToByte("111100001"), 225);
    char buffer[9];
    ByteToBinaryString(buffer, 5);
    EXPECT_STREQ(buffer, "00000101");
    ByteToBinaryString(buffer, 0x80);
    EXPECT_STREQ(buffer, "10000000");
}

TEST(TextHelpers, BinaryStringErrors) {
    try {
        BinaryStringToByte(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "null string in call to BinaryStringToByte");
    }
    try {
        BinaryStringToByte("10201");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Expected only 1's and 0's in this string");
    }
}

TEST(TextHelpers, StringToByteNotations) {
    // Results are cut to one byte: -1 gives 255, 300 gives 300 - 256 = 44, and 0x123 keeps 0x23 =
    // 35.
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"12", 12},   {"-1", 255},     {"00010011", 19}, {"0x1F", 31}, {"$1f", 31},
                 {"0X1f", 31}, {"-0x10", 240},  {"0x123", 35},    {"abc", 0},   {"300", 44},
                 {"  7", 7},   {"12x0x0A", 10}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(StringToByte(c.text), c.value) << c.text;
}

TEST(TextHelpers, StringToByteEightCharactersMustBeBinary) {
    // The text is eight characters long, so it is held to binary digits and throws instead of
    // giving 31.
    EXPECT_THROW(StringToByte("0x00001F"), Exception);
}

TEST(TextHelpers, ByteToStringUsesSharedPrefix) {
    QString out;
    HexPrefix = "0x";
    ByteToString(out, 13);
    EXPECT_EQ(out, "0x0D");
    HexPrefix = "";
    ByteToString(out, 0xC8);
    EXPECT_EQ(out, "C8");
    // HexPrefix outlives the test, so it is set back for whatever runs next.
    HexPrefix = "0x";
}
