/*
 * Tests the rules by which the installation database is read: file lines, permitted file names,
 * checksums, the choice of lines by name, and registry lines with their roots and folder paths.
 * The line parsers get strings straight from tables of cases, while the checksum and database
 * tests write files into an InstallEnvironment. RootChooser remembers earlier calls, so its steps
 * depend on their order and share one instance.
 */
#include "FileChecksum.h"
#include "InstallDatabase.h"
#include "InstallEnvironment.h"
#include "RegistryValues.h"

#include <gtest/gtest.h>

namespace {

// The first comma ends the file name, and ",ICON" in capitals ends the description: FILE3 keeps
// "Notes, with a comma" and drops "more", while ",icon" in FILE4 stays text. In "FILE,7" the comma
// comes before the "=", so no file name results and what follows that comma becomes the
// description.
TEST(FileLineTest, SplitsNameDescriptionAndIcon) {
    struct Case {
        QString name, value;
        QString file, description;
        bool icon;
    } cases[] = {
        {"FILE1", "A.EXE,The Program,ICON", "A.EXE", "The Program", true},
        {"FILE2", "B.DLL,Library", "B.DLL", "Library", false},
        {"file3", "C.TXT,Notes, with a comma,ICON,more", "C.TXT", "Notes, with a comma", true},
        {"FILE4", "D.HLP,Help,icon", "D.HLP", "Help,icon", false},
        {"FILE5", "E.EXE,ICON", "E.EXE", "", true},
        {"FILE6", "F.EXE", "F.EXE", "", false},
        {"FILE,7", "G.EXE,Gee", "", "7=G.EXE,Gee", false},
    };
    for (const Case& c : cases) {
        FileEntry entry = ParseFileLine(c.name, c.value);
        EXPECT_EQ(entry.fileName, c.file) << c.value.toStdString();
        EXPECT_EQ(entry.description, c.description) << c.value.toStdString();
        EXPECT_EQ(entry.icon, c.icon) << c.value.toStdString();
    }
}

// Separators, a drive colon and ".." are refused anywhere in the name, even in "a..b". A leading
// dot or a blank inside is accepted.
TEST(FileLineTest, OnlyPlainNamesAreSafe) {
    for (const char* good : {"A.EXE", "Uninst.ini", "read me.txt", "qdc7316", ".abc"})
        EXPECT_TRUE(IsSafeFileName(good)) << good;
    for (const char* bad :
         {"", ".", "..", "../x", "a/b", "sub\\A.EXE", "/etc/passwd", "C:\\x", "C:x", "a..b"})
        EXPECT_FALSE(IsSafeFileName(bad)) << bad;
}

TEST(FileChecksumTest, IsTheComplementOfTheByteSum) {
    InstallEnvironment env;
    WriteFile(env.root / "empty", "");
    WriteFile(env.root / "abc", "abc");
    // Across block boundaries and with bytes above 127.
    std::string big(3000, '\xff');
    WriteFile(env.root / "big", big);
    // An empty file sums to 0, whose 32-bit complement is 4294967295. For "abc" the sum is 97 + 98
    // + 99 = 294, which leaves 4294967001.
    EXPECT_EQ(FileChecksum(env.root / "empty"), 4294967295u);
    EXPECT_EQ(FileChecksum(env.root / "abc"), 4294967001u);
    // Bytes count as unsigned: 3000 times 255 is 765000, where signed characters would add -1
    // each.
    EXPECT_EQ(FileChecksum(env.root / "big"), 4294967295u - 3000u * 255u);
    // A missing file and a folder give 0, which differs from the result for an empty file.
    EXPECT_EQ(FileChecksum(env.root / "missing"), 0u);
    EXPECT_EQ(FileChecksum(env.root), 0u);
}

TEST(InstallDatabaseTest, ChoosesLinesByTheirNames) {
    InstallEnvironment env;
    WriteFile(env.root / "UNINST.INI", "[Main]\nPath=/opt/kit\nGroup=Kit\nFILE1=A.EXE,Alpha,ICON\n"
                                       "XFILE=X.DAT,Extra\nfile2=B.DLL,Library\n"
                                       "[Windows]\nShellNew1=T.ABC\nOther=U.ABC\n");
    InstallDatabase database(env.root / "UNINST.INI");
    auto names = [](const std::vector<FileEntry>& files) {
        QStringList list;
        for (const FileEntry& file : files)
            list << file.fileName;
        return list;
    };
    // XFILE is verified but not installed, while "file2" counts for both in spite of its lower
    // case.
    EXPECT_EQ(names(database.FilesToVerify()), (QStringList{"A.EXE", "X.DAT", "B.DLL"}));
    EXPECT_EQ(names(database.FilesToInstall()), (QStringList{"A.EXE", "B.DLL"}));
    EXPECT_EQ(database.ShellNewFiles(), QStringList{"T.ABC"});
}

// Two commas part key, name and data, and later commas stay in the data. With two fields the
// second is data, and a lone field is data too. "@" gives an empty value name. Quotes go just from
// the first quoted stretch: "a "quoted" text" loses the pair around "a " and keeps the other two.
TEST(RegistryLineTest, SplitsKeyNameAndData) {
    struct Case {
        QString value, key, name, data;
    } cases[] = {
        {"HKCR\\.abc\\ShellNew,\"NullFile\",\"\"", "HKCR\\.abc\\ShellNew", "NullFile", ""},
        {"\\Software\\Orvex,@,\"C:\\KIT\\A.EXE\"", "\\Software\\Orvex", "", "C:\\KIT\\A.EXE"},
        {"\\Software\\Orvex,\"@\",x", "\\Software\\Orvex", "", "x"},
        {"K,N,\"a \"quoted\" text\"", "K", "N", "a quoted\" text\""},
        {"K,\"N\"", "K", "", "N"},
        {"only data", "", "", "only data"},
        {"K,N,a,b", "K", "N", "a,b"},
    };
    for (const Case& c : cases) {
        RegistryLine line = ParseRegistryLine(c.value);
        EXPECT_EQ(line.key, c.key) << c.value.toStdString();
        EXPECT_EQ(line.valueName, c.name) << c.value.toStdString();
        EXPECT_EQ(line.data, c.data) << c.value.toStdString();
    }
}

TEST(RegistryLineTest, AKeyWithoutRootStaysUnderThePreviousLinesRoot) {
    using platform::RootKey;
    // The chooser starts under HKEY_CURRENT_USER and then keeps the last root named, so
    // "\Software\C" falls under HKLM from the step before it. "HKCRX" is no root although it
    // begins with "HKCR": it is reported as unknown_root, its key stays whole, and the previous
    // root holds.
    RootChooser chooser;
    struct Step {
        QString key;
        RootKey root;
        QString rootName, rest;
    } steps[] = {
        {"\\Software\\A", RootKey::HKEY_CURRENT_USER, "unknown_root", "\\Software\\A"},
        {"HKLM\\Software\\B", RootKey::HKEY_LOCAL_MACHINE, "HKLM", "\\Software\\B"},
        {"\\Software\\C", RootKey::HKEY_LOCAL_MACHINE, "unknown_root", "\\Software\\C"},
        {"HKEY_CLASSES_ROOT\\.abc", RootKey::HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "\\.abc"},
        {"HKEY_LOCAL_MACHINE\\X", RootKey::HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "\\X"},
        {"HKCR\\", RootKey::HKEY_CLASSES_ROOT, "HKCR", "\\"},
        {"HKCRX\\y", RootKey::HKEY_CLASSES_ROOT, "unknown_root", "HKCRX\\y"},
    };
    for (const Step& step : steps) {
        RootChooser::Choice choice = chooser.Choose(step.key);
        EXPECT_EQ(choice.root, step.root) << step.key.toStdString();
        EXPECT_EQ(choice.rootName, step.rootName) << step.key.toStdString();
        EXPECT_EQ(choice.key, step.rest) << step.key.toStdString();
    }
}

// The default folder is replaced inside longer text as well, and the quotes and "%1" around it
// survive.
TEST(RegistryLineTest, DataFollowsTheChosenFolderWhereverItNamesTheDefault) {
    EXPECT_EQ(FollowChosenFolder("/opt/kit/A.EXE", "/opt/kit", "/home/u/X"), "/home/u/X/A.EXE");
    EXPECT_EQ(FollowChosenFolder("run \"/opt/kit/A.EXE\" %1", "/opt/kit", "/D"),
              "run \"/D/A.EXE\" %1");
    EXPECT_EQ(FollowChosenFolder("unrelated", "/opt/kit", "/D"), "unrelated");
    EXPECT_EQ(FollowChosenFolder("", "/opt/kit", "/D"), "");
}

} // namespace
