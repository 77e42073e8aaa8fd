/*
 * Pins down how INI text is read and written: lookups ignore case, entries keep their file order,
 * and a write alters just the bytes of its own value. The tests give exact bytes to
 * platform::IniFile, then compare the values read or the bytes left on disk. Those in the fixture
 * work on a file in a fresh temporary folder, while the last one parses bytes held in memory.
 */
#include "IniFile.h"
#include "InstallEnvironment.h"

#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    InstallEnvironment env;
    // Built from env.root, so it must stay declared after env: members are initialised in
    // declaration order.
    fs::path file = env.root / "UNINST.INI";
};

TEST_F(IniFileTest, ReadsSectionsAndNamesIgnoringCaseInFileOrder) {
    WriteFile(file, "; distribution database\r\n[main]\r\nPath = C:\\KIT \r\nFILE2=B.DLL,Lib\r\n"
                    "FILE1=A.EXE,Alpha,ICON\r\nnot an entry\r\n\r\n[Size]\r\nA.EXE=12\r\n");
    platform::IniFile ini(file);
    EXPECT_EQ(ini.ReadString("MAIN", "path"), "C:\\KIT");
    EXPECT_EQ(ini.ReadString("Main", "Group", "none"), "none");
    // The line without "=" is dropped, and blanks around the name and the value are trimmed.
    EXPECT_EQ(ini.ReadSectionValues("Main"),
              (QStringList{"Path=C:\\KIT", "FILE2=B.DLL,Lib", "FILE1=A.EXE,Alpha,ICON"}));
    EXPECT_TRUE(ini.ValueExists("size", "a.exe"));
    EXPECT_FALSE(ini.ValueExists("Size", "B.DLL"));
    EXPECT_FALSE(ini.SectionExists("Checksum"));
}

TEST_F(IniFileTest, WritesValuesBackInPlaceAndKeepsEverythingElse) {
    WriteFile(file, "[Main]\r\nPath=C:\\ORVEXEV\r\nGroup=Old\r\nFILE1=A.EXE,Alpha\r\n\r\n"
                    "[Size]\r\nA.EXE=12\r\n");
    platform::IniFile ini(file);
    ASSERT_TRUE(ini.WriteString("main", "PATH", "/opt/kit"));
    // A new name goes to the end of its section, ahead of the blank line before [Size].
    ASSERT_TRUE(ini.WriteString("Main", "Version", "1.02"));
    ASSERT_TRUE(ini.WriteString("Checksum", "A.EXE", "4294967001"));
    EXPECT_EQ(ReadFile(file), "[Main]\r\nPath=/opt/kit\r\nGroup=Old\r\nFILE1=A.EXE,Alpha\r\n"
                              "Version=1.02\r\n\r\n[Size]\r\nA.EXE=12\r\n\r\n[Checksum]\r\n"
                              "A.EXE=4294967001\r\n");
    EXPECT_EQ(platform::IniFile(file).ReadString("Checksum", "a.exe"), "4294967001");
}

// The literals break before "e" because a hex escape swallows each hex digit that follows it.
TEST_F(IniFileTest, AWriteChangesTheBytesOfItsValueAndNothingElse) {
    // 8-bit characters, mixed line ends, spacing, and a last line without its end.
    WriteFile(file, "; f\xFCr das Ger\xE4t\r\n[Main]\r\n  Path = C:\\ORVEXEV\r\nGroup=Kit \xC4\n"
                    "FILE1=A.EXE,\xB5P\r\n[Other]\nName=Gr\xF6\xDF"
                    "e");
    platform::IniFile ini(file);
    ASSERT_TRUE(ini.WriteString("Main", "Path", "/opt/kit \u00C4"));
    // The same value again leaves even the bytes that the character set cannot show.
    ASSERT_TRUE(ini.WriteString("Main", "Group", ini.ReadString("Main", "Group")));
    // The last line has no end, so one is supplied before the new entry.
    ASSERT_TRUE(ini.WriteString("Other", "Added", "1"));
    EXPECT_EQ(ReadFile(file), "; f\xFCr das Ger\xE4t\r\n[Main]\r\n  Path = /opt/kit \xC3\x84\r\n"
                              "Group=Kit \xC4\nFILE1=A.EXE,\xB5P\r\n[Other]\nName=Gr\xF6\xDF"
                              "e\r\nAdded=1\r\n");
    // A value cannot make lines of its own.
    EXPECT_FALSE(ini.WriteString("Main", "Path", "one\n[RegKeysToRemove]"));
    // The refused write left the earlier value on disk.
    EXPECT_EQ(platform::IniFile(file).ReadString("Main", "Path"), "/opt/kit \u00C4");
}

TEST_F(IniFileTest, KeepsWhatItReadWhenTheFileGoesAway) {
    WriteFile(file, "[RegKeysToRemove]\nK1=HKCR\\.abc\n");
    platform::IniFile ini(file);
    // With the file gone, the value can come only from what the constructor read.
    fs::remove(file);
    EXPECT_EQ(ini.ReadString("RegKeysToRemove", "K1"), "HKCR\\.abc");
}

TEST_F(IniFileTest, KeepsUnixLineEndsAndReportsAFileItCannotWrite) {
    WriteFile(file, "[A]\nx=1\n");
    platform::IniFile ini(file);
    ASSERT_TRUE(ini.WriteString("A", "y", "2"));
    EXPECT_EQ(ReadFile(file), "[A]\nx=1\ny=2\n");

    WriteFile(env.root / "plain", "not a folder");
    // The parent is a regular file, so nothing can be created below it.
    platform::IniFile nowhere(env.root / "plain" / "UNINST.INI");
    EXPECT_FALSE(nowhere.WriteString("Main", "Path", "x"));
}

} // namespace

// A comment line holding "=" still makes no entry.
TEST(IniFileBytesTest, BytesInMemoryReadAsTheFileWould) {
    const platform::IniFile ini("UNINST.INI", "[Main]\r\nPath = ~/X \r\n; c=1\r\n[size]\r\nA=1");
    EXPECT_EQ(ini.ReadString("MAIN", "path"), "~/X");
    EXPECT_FALSE(ini.ValueExists("Main", "; c"));
    EXPECT_EQ(ini.ReadString("Size", "a"), "1");
    EXPECT_EQ(ini.FileName(), "UNINST.INI");
}
