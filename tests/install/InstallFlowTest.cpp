/*
 * Runs installations and removals through the real window and checks what they leave behind:
 * files, menu items, registry values, recorded commands and messages. Tests of a whole run call
 * Install from the fixture, and those about removal follow it with RunRegisteredUninstaller, which
 * uses the command line the installation registered. Tests that need a special database, or must
 * not install at all, write UNINST.INI and create the window themselves. Each test gets its own
 * environment, so none depends on another.
 */
#include "FileChecksum.h"
#include "IniFile.h"
#include "InstallFlowFixture.h"
#include "ProgMan.h"
#include "InstallForm.h"

#include <gtest/gtest.h>

using platform::Registry;
using platform::RootKey;

namespace {

const QString UninstallKey = UninstallKeyOf("Kit Software");

class InstallFlowTest : public InstallFlowFixture {};

TEST_F(InstallFlowTest, InstallsEverythingTheDatabaseLists) {
    Install(chosen);

    for (const char* name : {"A.EXE", "B.DLL", "MANUAL.HLP", "readme.txt"})
        EXPECT_EQ(ReadFile(chosen / name), ReadFile(dist / name)) << name;
    // The source is read-only, so the copy must not simply take over its mode.
    EXPECT_TRUE((fs::status(chosen / "B.DLL").permissions() & fs::perms::owner_write) !=
                fs::perms::none);
    EXPECT_TRUE(fs::exists(env.windows / "ShellNew" / "TEMPLATE.ABC"));
    // The uninstaller is the installer's own program file, copied under another name.
    EXPECT_EQ(ReadFile(env.windows / "UnOrvex.exe"), "the installer program");

    // The database path follows unquoted although its folder holds a blank, so everything after
    // the program counts as one path.
    const QString commandLine =
        Text(env.windows / "UnOrvex.exe") + " " + Text(chosen / "UNINST.INI");
    platform::IniFile installed(chosen / "UNINST.INI");
    EXPECT_EQ(installed.ReadString("Main", "Path"), Text(chosen));
    EXPECT_EQ(installed.ReadString("Main", "Group"), "Kit Software");
    EXPECT_EQ(installed.ReadString("Main", "FILE1"), "A.EXE,Alpha,ICON");

    platform::ProgramManager progman;
    ASSERT_TRUE(progman.GroupExists("Kit Software"));
    auto items = progman.Items("Kit Software");
    // Only FILE1 and FILE4 carry ICON; the third item is the uninstaller's own.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "Alpha");
    EXPECT_EQ(items[0].commandLine, Text(chosen / "A.EXE"));
    EXPECT_EQ(items[0].exec, "\"" + Text(chosen / "A.EXE") + "\"");
    EXPECT_EQ(items[1].name, "Read me");
    // The program is run by its quoted path, while a document is handed to xdg-open.
    EXPECT_EQ(items[1].exec, "xdg-open \"" + Text(chosen / "readme.txt") + "\"");
    EXPECT_EQ(items[2].name, "UnInstall");
    EXPECT_EQ(items[2].commandLine, commandLine);
    EXPECT_EQ(items[2].workingFolder, Text(env.windows));

    EXPECT_EQ(ReadValue(RootKey::HKEY_LOCAL_MACHINE, UninstallKey, "DisplayName"), "Kit Software");
    EXPECT_EQ(ReadValue(RootKey::HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString"), commandLine);
    // An empty name reads the key's default value, written as "@" in the database. R1 names no
    // root and lands under the current user, whereas R3, also without one, lands under the classes
    // root because it starts with \.abc. The database said defaultFolder, so this also shows the
    // path being rewritten.
    EXPECT_EQ(ReadValue(RootKey::HKEY_CURRENT_USER, "\\Software\\Orvex\\Kit", ""),
              Text(chosen / "A.EXE"));
    Registry classes(RootKey::HKEY_CLASSES_ROOT);
    ASSERT_TRUE(classes.OpenKeyReadOnly("\\.abc\\ShellNew"));
    // NullFile holds an empty string, so the list of names is what shows that it was written.
    EXPECT_EQ(classes.GetValueNames(), QStringList{"NullFile"});
    EXPECT_EQ(classes.ReadString("NullFile"), "");
    EXPECT_EQ(ReadValue(RootKey::HKEY_CLASSES_ROOT, "\\.abc", ""), "Orvex.Document");
    EXPECT_EQ(ReadValue(RootKey::HKEY_LOCAL_MACHINE, "\\Software\\Orvex\\Kit", "Command"),
              "run " + Text(chosen / "A.EXE"));

    // The direct attempt on readme.txt is answered with 11, so the same file is tried again
    // through "start". The WAIT1 line goes out once, with /w added.
    EXPECT_EQ(env.commands, (std::vector<std::string>{(chosen / "readme.txt").string(),
                                                      "start " + (chosen / "readme.txt").string(),
                                                      "start /w setup --quiet"}));
    ASSERT_EQ(env.Messages().size(), 2u);
    // The message shows the file name in capitals, while the commands above use its spelling on
    // disk.
    EXPECT_EQ(env.Messages()[0].text, "Post-Launching " + Text(chosen / "README.TXT"));
    EXPECT_EQ(env.Messages()[0].caption, "Installer");
    EXPECT_EQ(env.Messages()[1].text, "Installation is complete.");
    EXPECT_EQ(env.Messages()[1].caption, "Install a Orvex Evaluation Kit");
}

TEST_F(InstallFlowTest, TheRegisteredUninstallerTakesEverythingAway) {
    Install(chosen);
    // This file is not listed in the database, yet the folder can only vanish if removal takes it
    // too.
    WriteFile(chosen / "manual.gid", "index the help system made");
    // A neighbouring key, written straight into the registry's folder, which removal has to leave
    // alone.
    WriteFile(env.registry / "HKCU" / "Software" / "Other" / "%values", "x=1\n");

    RunRegisteredUninstaller();

    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_FALSE(fs::exists(env.windows / "ShellNew" / "TEMPLATE.ABC"));
    EXPECT_FALSE(platform::ProgramManager().GroupExists("Kit Software"));
    EXPECT_FALSE(fs::exists(env.data / "applications" / "orvex-kit-software"));
    EXPECT_FALSE(Registry(RootKey::HKEY_LOCAL_MACHINE).KeyExists(UninstallKey));
    // Only the group's own subkey may go, not the parent it shares with other programs.
    EXPECT_TRUE(Registry(RootKey::HKEY_LOCAL_MACHINE)
                    .KeyExists("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    EXPECT_FALSE(Registry(RootKey::HKEY_LOCAL_MACHINE).KeyExists("\\Software\\Orvex"));
    EXPECT_FALSE(Registry(RootKey::HKEY_CURRENT_USER).KeyExists("\\Software\\Orvex"));
    EXPECT_TRUE(Registry(RootKey::HKEY_CURRENT_USER).KeyExists("\\Software\\Other"));
    EXPECT_FALSE(Registry(RootKey::HKEY_CLASSES_ROOT).KeyExists("\\.abc"));
    // The uninstaller stays, and so does the distribution.
    EXPECT_TRUE(fs::exists(env.windows / "UnOrvex.exe"));
    EXPECT_TRUE(fs::exists(dist / "A.EXE"));
    EXPECT_EQ(env.MessageTexts(), QStringList{"Removal is complete."});
}

TEST_F(InstallFlowTest, AUserFileKeepsTheFolderWithoutAWord) {
    Install(chosen);
    WriteFile(chosen / "my measurements.txt", "1 2 3");
    RunRegisteredUninstaller();
    EXPECT_TRUE(fs::exists(chosen / "my measurements.txt"));
    EXPECT_FALSE(fs::exists(chosen / "A.EXE"));
    // The database is deleted even though the folder has to stay.
    EXPECT_FALSE(fs::exists(chosen / "UNINST.INI"));
    EXPECT_EQ(env.MessageTexts(), QStringList{"Removal is complete."});
}

TEST_F(InstallFlowTest, WithoutRightsOnTheLocalMachineTheInstallationStillCompletes) {
    // Not even the administrator can make folders below a plain file.
    WriteFile(env.root / "locked", "");
    env.Set("ORVEX_REGISTRY_HKLM", env.root / "locked" / "HKLM");
    Install(chosen);

    EXPECT_TRUE(fs::exists(chosen / "A.EXE"));
    const QString noRights =
        "Without administrator priviledges,\nthe registry will not accept new entries.";
    // Two writes go to the local machine, the Uninstall entry and R4, and each gives its own
    // message. Neither counts as an error, so the last message still reports completion.
    EXPECT_EQ(env.MessageTexts(),
              (QStringList{
                  noRights + "\nAdd/Remove Programs cannot be informed about this "
                             "newly added software.",
                  noRights + " \n\\Software\\Orvex\\Kit\nCommand=run " + Text(chosen / "A.EXE"),
                  "Post-Launching " + Text(chosen / "README.TXT"), "Installation is complete."}));
    // The lines under the other roots went in all the same.
    EXPECT_EQ(ReadValue(RootKey::HKEY_CLASSES_ROOT, "\\.abc", ""), "Orvex.Document");
}

TEST_F(InstallFlowTest, AFailedVerificationMakesTheInstallationReportFailure) {
    // Install would write the database again without the Checksum section, so this test does the
    // steps itself. The sum listed for B.DLL is deliberately wrong.
    WriteFile(dist / "UNINST.INI", Database() + "[Checksum]\nB.DLL=1\n");
    TMainForm form;
    form.btnVerifyFilesClick();
    EXPECT_EQ(form.LabelVerifyStatus->text(), "Verification Failed! corrupt file B.DLL");
    form.ActionButton->click();
    const platform::MessageBoxCall last = env.Messages().back();
    // The message shows the sum as a signed 32-bit number; 0xFFFFFFFF, for example, would read -1.
    EXPECT_EQ(last.text, QString("Installation failed.\nError: file B.DLL is corrupt; checksum %1")
                             .arg(static_cast<int32_t>(FileChecksum(dist / "B.DLL"))));
    EXPECT_EQ(last.flags & platform::MB_ICONSTOP, platform::MB_ICONSTOP);
    // The files are copied all the same; the failed check changes only the final report. The
    // folder field was left alone, so they go to the default folder.
    EXPECT_TRUE(fs::exists(defaultFolder / "A.EXE"));
}

TEST_F(InstallFlowTest, NamesReachingOutsideTheFoldersAreRefusedEverywhere) {
    extraFiles = "FILE5=../outside.txt,Outside,ICON\n";
    extraTemplates = "SHELLNEW0=../evil.abc\n";
    WriteFile(env.root / "outside.txt", "belongs to someone else");
    WriteFile(env.root / "evil.abc", "not a template");
    // One level deeper than usual, so that source and target of ../outside.txt differ. From dist
    // the name leads to the existing root/outside.txt, from here to root/deep/outside.txt.
    // Directly below root both would be the same file, and the check for a copy would prove
    // nothing.
    chosen = env.root / "deep" / "Chosen Folder";

    Install(chosen);
    EXPECT_FALSE(fs::exists(env.root / "deep" / "outside.txt"));
    EXPECT_FALSE(fs::exists(env.windows / "evil.abc"));
    EXPECT_TRUE(fs::exists(chosen / "A.EXE"));
    // Alpha, Read me and UnInstall; the entry outside the folder gets no item despite its ICON.
    EXPECT_EQ(platform::ProgramManager().Items("Kit Software").size(), 3u);
    EXPECT_EQ(env.MessageTexts().last(),
              "Installation failed.\nError: unsafe file name ../evil.abc");

    // Removal leaves what lies outside alone.
    WriteFile(env.root / "deep" / "outside.txt", "someone's file");
    WriteFile(env.windows / "evil.abc", "someone's file");
    RunRegisteredUninstaller();
    EXPECT_TRUE(fs::exists(env.root / "deep" / "outside.txt"));
    EXPECT_TRUE(fs::exists(env.windows / "evil.abc"));
    EXPECT_FALSE(fs::exists(chosen / "A.EXE"));
}

TEST_F(InstallFlowTest, ExitChangesNothing) {
    WriteFile(dist / "UNINST.INI", Database());
    TMainForm form;
    form.show();
    form.ExitButton->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(fs::exists(defaultFolder));
    // Not even the registry's folder exists, so opening the window must not write there.
    EXPECT_FALSE(fs::exists(env.registry));
    EXPECT_FALSE(fs::exists(env.data / "applications"));
    EXPECT_TRUE(env.Messages().empty());
}

} // namespace
