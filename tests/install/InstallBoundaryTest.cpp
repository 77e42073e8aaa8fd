// The installer writes only inside its folders and removes only what it
// installed: a tree of someone else's files beside those folders is listed
// before and after, with links planted into it from every place the installer
// writes, namesake folders, odd folder and group names and an 8-bit database.
#include "IniFile.h"
#include "InstallFlowFixture.h"
#include "InstallForm.h"
#include "ProgMan.h"
#include "ProgramState.h"

#include <gtest/gtest.h>

using platform::Registry;
using platform::RootKey;

namespace {

// Holds a tree of files with varied modes and bytes beside the installer's folders. A test puts
// its destination folders into folders before it calls Outside(), because a destination left out
// of that list counts as a change while it exists.
class InstallBoundaryTest : public InstallFlowFixture {
protected:
    void SetUp() override {
        InstallFlowFixture::SetUp();
        outside = env.root / "outside";
        WriteFile(outside / "notes.txt", "someone's notes");
        WriteFile(outside / "secret", "private");
        // TreeListing records mode bits as well as contents, so a permission change made through a
        // planted link shows up too.
        fs::permissions(outside / "secret", fs::perms::owner_read | fs::perms::owner_write);
        WriteFile(outside / "readonly", "read only");
        fs::permissions(outside / "readonly", fs::perms::owner_read | fs::perms::group_read);
        WriteFile(outside / "sub" / "deeper.txt", "deeper");
        WriteFile(outside / "latin1.txt", "Gr\xF6\xDF"
                                          "e\r\n");
    }

    // Everything on the machine but the installer's own folders.
    std::string Outside() const {
        // These roots are neither listed nor entered, so what the installer does inside them
        // cannot disturb the comparison.
        std::vector<fs::path> roots = {dist, env.windows, env.data, env.config, env.registry};
        roots.insert(roots.end(), folders.begin(), folders.end());
        return TreeListing(env.root, roots);
    }

    platform::ProgManItem UninstallItem() const {
        for (const platform::ProgManItem& item : platform::ProgramManager().Items(group))
            if (item.name == "UnInstall")
                return item;
        // Without the item an empty one is returned, and RemoveThroughTheMenu stops because its
        // Exec line has no words.
        return {};
    }

    // What the desktop does with the "UnInstall" item: runs its Exec line.
    void RemoveThroughTheMenu() {
        std::vector<std::string> words = ExecWords(UninstallItem().exec);
        // A failed ASSERT leaves just this helper; the calling test goes on to its own checks.
        ASSERT_FALSE(words.empty());
        QStringList arguments;
        for (std::size_t i = 1; i < words.size(); ++i)
            arguments << QString::fromStdString(words[i]);
        // The command line and the program file are set before the form is built, since its button
        // must already say "Remove".
        ASSERT_TRUE(SetCommandLine(arguments));
        SetProgramFile(QString::fromStdString(words[0]));
        TMainForm form;
        ASSERT_EQ(form.ActionButton->text(), "Remove");
        form.ActionButton->click();
    }

    fs::path outside;
    std::vector<fs::path> folders; // destination folders, besides the usual roots
};

// Links wait at places where the install writes: at single files, at whole folders and inside the
// registry tree. Writing through one would change a file in outside, while replacing the link
// leaves that file as it was.
TEST_F(InstallBoundaryTest, PlantedLinksAreReplacedNeverWrittenThrough) {
    folders = {chosen};
    fs::create_directories(chosen);
    fs::create_symlink(outside / "notes.txt", chosen / "A.EXE");
    fs::create_symlink(outside / "readonly", chosen / "UNINST.INI");
    // A hard link cannot be told from a normal file by its type. Writing into it in place would
    // change outside/secret as well, because both names share one inode.
    fs::create_hard_link(outside / "secret", chosen / "B.DLL");
    fs::create_directories(env.windows / "ShellNew");
    fs::create_symlink(outside / "sub" / "deeper.txt", env.windows / "ShellNew" / "TEMPLATE.ABC");
    fs::create_symlink(outside / "readonly", env.windows / "UnOrvex.exe");
    fs::create_directories(env.data / "applications");
    // This link stands for a folder, so a file created below its name would land in outside/sub.
    fs::create_symlink(outside / "sub", env.data / "applications" / "orvex-kit-software");
    fs::create_directories(env.data / "desktop-directories");
    fs::create_symlink(outside / "notes.txt",
                       env.data / "desktop-directories" / "orvex-kit-software.directory");
    fs::create_directories(env.config / "menus" / "applications-merged");
    fs::create_symlink(outside / "secret",
                       env.config / "menus" / "applications-merged" / "orvex-kit-software.menu");
    fs::create_directories(env.registry / "HKLM");
    // The registry is kept as folders below env.registry, with the values of a key in a file named
    // %values. A linked key folder could thus lead registry writes out of the tree.
    fs::create_symlink(outside / "sub", env.registry / "HKLM" / "Software");
    fs::create_directories(env.registry / "HKCU" / "Software" / "Orvex" / "Kit");
    fs::create_symlink(outside / "latin1.txt",
                       env.registry / "HKCU" / "Software" / "Orvex" / "Kit" / "%values");
    const std::string before = Outside();

    Install(chosen);

    EXPECT_EQ(Outside(), before);
    for (const fs::path& file :
         {chosen / "A.EXE", chosen / "B.DLL", chosen / "UNINST.INI",
          env.windows / "ShellNew" / "TEMPLATE.ABC", env.windows / "UnOrvex.exe"}) {
        // symlink_status looks at the entry itself, where status would follow a link and report
        // its target as a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
        // A count of 1 proves that B.DLL no longer shares its inode with outside/secret.
        EXPECT_EQ(fs::hard_link_count(file), 1u) << file;
        // The planted target "readonly" lacks the owner's write bit, so a replacement that took
        // over its mode would fail here.
        EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    }
    EXPECT_EQ(ReadFile(chosen / "A.EXE"), ReadFile(dist / "A.EXE"));
    EXPECT_EQ(ReadFile(chosen / "B.DLL"), "library");
    EXPECT_EQ(ReadFile(env.windows / "UnOrvex.exe"), "the installer program");
    EXPECT_EQ(platform::IniFile(chosen / "UNINST.INI").ReadString("Main", "Path"), Text(chosen));
    EXPECT_EQ(ReadValue(RootKey::HKEY_LOCAL_MACHINE, UninstallKeyOf(group), "DisplayName"), group);
    EXPECT_EQ(ReadValue(RootKey::HKEY_CURRENT_USER, "\\Software\\Orvex\\Kit", ""),
              Text(chosen / "A.EXE"));
    EXPECT_EQ(platform::ProgramManager().Items(group).size(), 3u);
    EXPECT_EQ(env.MessageTexts().last(), "Installation is complete.");

    RunRegisteredUninstaller();
    EXPECT_EQ(Outside(), before);
    EXPECT_FALSE(fs::exists(chosen));
}

TEST_F(InstallBoundaryTest, RemovalDeletesNothingBehindALink) {
    folders = {chosen};
    Install(chosen);
    // Links put where the removal deletes: the templates' folder, a registry key.
    WriteFile(outside / "shellnew" / "TEMPLATE.ABC", "someone's template");
    // The real folder is swapped for a link after the install, so the path of the installed
    // template now leads to someone else's file of the same name.
    fs::remove_all(env.windows / "ShellNew");
    fs::create_symlink(outside / "shellnew", env.windows / "ShellNew");
    // With HKCU/Software linked, a key path such as Software/Orvex resolves into outside/software,
    // and deleting by path would take these values.
    WriteFile(outside / "software" / "Orvex" / "%values", "x=1\n");
    fs::remove_all(env.registry / "HKCU" / "Software");
    fs::create_symlink(outside / "software", env.registry / "HKCU" / "Software");
    // Taken once the new outside files exist, as they would otherwise count as differences.
    const std::string before = Outside();

    RunRegisteredUninstaller();

    EXPECT_EQ(Outside(), before);
    EXPECT_FALSE(fs::exists(chosen));
    // Links that are left alone raise no message of their own: the closing text is the single one
    // recorded.
    EXPECT_EQ(env.MessageTexts(), QStringList{"Removal is complete."});
}

// Split at its blank, the path "<root>/my kit/TOOL" would start "<root>/my" with "kit/TOOL" as
// argument. A program of that name is planted, and running it would leave "my-ran" in the root,
// where the listing of the outside shows it.
TEST_F(InstallBoundaryTest, APostLaunchPathWithBlanksRunsNothingButItself) {
    chosen = env.root / "my kit";
    folders = {chosen};
    // Each program leaves a mark beside itself when it runs.
    const std::string leavesAMark = "#!/bin/sh\ntouch \"$0-ran\"\n";
    WriteFile(dist / "TOOL", leavesAMark);
    fs::permissions(dist / "TOOL", fs::perms::owner_all);
    extraFiles = "FILE5=TOOL,Tool\n";
    // The line says "tool" while the file is "TOOL"; the message expected below carries the
    // spelling of the file.
    postLaunch = "RUN1=tool\n";
    // The program that the blank-split beginning of the folder would name.
    WriteFile(env.root / "my", leavesAMark);
    fs::permissions(env.root / "my", fs::perms::owner_all);
    const std::string before = Outside();
    // Really run, not recorded.
    platform::SetArgumentRunner(nullptr);
    // The destructor of InstallEnvironment puts back the runners it found at its start, so these
    // null settings end with the test.
    platform::SetCommandRunner(nullptr);

    Install(chosen);

    // The tool is a separate process that may still be starting when Install returns, so its mark
    // has to be waited for.
    ASSERT_TRUE(WaitForFile(chosen / "TOOL-ran"));
    EXPECT_EQ(Outside(), before);
    EXPECT_EQ(env.MessageTexts(), (QStringList{"Post-Launching " + Text(chosen / "TOOL"),
                                               "Installation is complete."}));
}

TEST_F(InstallBoundaryTest, TrailingBlanksAndDotsAreNoPartOfTheFolderName) {
    chosen = env.root / "kit";
    folders = {chosen};
    const std::string before = Outside();
    for (const char* ending : {" ", ".", "\t", " . .", ".  "}) {
        SCOPED_TRACE(testing::Message() << '"' << ending << '"');
        Install(Text(chosen) + ending);
        // The name shown, the folder written and the Path in the database must agree, because the
        // removal later works from what was stored.
        EXPECT_EQ(shownFolder, Text(chosen));
        EXPECT_TRUE(fs::is_regular_file(chosen / "A.EXE"));
        EXPECT_EQ(platform::IniFile(chosen / "UNINST.INI").ReadString("Main", "Path"),
                  Text(chosen));
        RunRegisteredUninstaller();
        EXPECT_FALSE(fs::exists(chosen));
        // A stray folder such as "kit." or "kit " would lie beside "kit" without being in folders,
        // and so would appear in this listing.
        EXPECT_EQ(Outside(), before);
    }
}

TEST_F(InstallBoundaryTest, TheUnInstallItemOpensItsOwnDatabaseWhateverTheBlanks) {
    // Another installation whose folder is what word splitting would make of ours.
    const fs::path namesake = outside / "my kit";
    // The namesake is complete, with a Path of its own, so a removal that opened its database by
    // mistake would have something to delete.
    WriteFile(namesake / "A.EXE", "someone's program");
    WriteFile(namesake / "UNINST.INI",
              "[Main]\nPath=" + namesake.string() + "\nGroup=Other Kit\nFILE1=A.EXE,Alpha\n");
    const std::string before = Outside();
    // Splitting "my  kit" or "my<tab>kit" into words and joining them with one blank gives "my
    // kit", the namesake. The third name adds a comma, parentheses and brackets, which an Exec
    // line must carry unchanged.
    for (const char* name : {"my  kit", "my\tkit", "my kit, (1) [2]"}) {
        SCOPED_TRACE(name);
        // This folder lies within outside and is not put into folders, so the comparison at the
        // end of the round also proves that nothing of it is left.
        chosen = outside / name;
        Install(chosen);
        platform::ProgManItem item = UninstallItem();
        // Exactly two words are expected, the program and the database, with the blanks inside the
        // path intact.
        EXPECT_EQ(ExecWords(item.exec),
                  (std::vector<std::string>{(env.windows / "UnOrvex.exe").string(),
                                            (chosen / "UNINST.INI").string()}));
        RemoveThroughTheMenu();
        EXPECT_FALSE(fs::exists(chosen));
        EXPECT_EQ(env.MessageTexts().last(), "Removal is complete.");
        EXPECT_EQ(Outside(), before);
    }
}

TEST_F(InstallBoundaryTest, AGroupWithoutANameOfItsOwnIsRefusedBeforeAnythingIsWritten) {
    Registry other(RootKey::HKEY_LOCAL_MACHINE);
    // Another program's uninstall key stands beside the installer's own, and its name must still
    // be readable after the refused removal.
    ASSERT_TRUE(other.OpenKey(UninstallKeyOf("Other Program"), true));
    other.WriteString("DisplayName", "Other Program");
    // Written ahead of the snapshot, which here covers the whole root without exceptions, so a
    // refusal may not change a single file.
    WriteFile(dist / "UNINST.INI", Database());
    const std::string before = TreeListing(env.root);
    // These names hold nothing but backslashes, blanks and tabs, so no text remains that could
    // name a group.
    for (const char* typed : {"\\", "\\\\\\", " \\ \\ ", "\t"}) {
        SCOPED_TRACE(typed);
        // Cleared in each round, so that the count of one message below belongs to this name
        // alone.
        platform::ShownMessageBoxes().clear();
        Install(chosen, typed);
        EXPECT_EQ(TreeListing(env.root), before);
        ASSERT_EQ(env.Messages().size(), 1u);
        EXPECT_TRUE(env.Messages()[0].text.contains("cannot be a Start Menu group name"));
        // The mask tests for the stop icon whatever other flags the box carries.
        EXPECT_EQ(env.Messages()[0].flags & platform::MB_ICONSTOP, platform::MB_ICONSTOP);
    }

    // A removal told so by a tampered database refuses it as well.
    Install(chosen);
    folders = {chosen};
    platform::IniFile(chosen / "UNINST.INI").WriteString("Main", "Group", "\\");
    // Taken after Group was changed, so the altered database itself belongs to what the refused
    // removal must leave in place.
    const std::string installed = TreeListing(env.root);
    CommandLine = Text(chosen / "UNINST.INI");
    SetProgramFile(Text(env.windows / "UnOrvex.exe"));
    platform::ShownMessageBoxes().clear();
    TMainForm form;
    form.ActionButton->click();
    EXPECT_EQ(TreeListing(env.root), installed);
    EXPECT_EQ(
        ReadValue(RootKey::HKEY_LOCAL_MACHINE, UninstallKeyOf("Other Program"), "DisplayName"),
        "Other Program");
    ASSERT_EQ(env.Messages().size(), 1u);
    EXPECT_TRUE(env.Messages()[0].text.contains("cannot be a Start Menu group name"));
}

// The names in a pair differ in characters that are easily flattened when a file name is made from
// them: "Kit 1.0" and "Kit-1-0" could both end as "kit-1-0". With one shared menu name, removing
// the second group would take the menu of the first.
TEST_F(InstallBoundaryTest, GroupsDifferingInPunctuationKeepTheirOwnMenus) {
    const std::pair<QString, QString> pairs[] = {
        {"Kit 1.0", "Kit-1-0"}, {"Kit+", "Kit-"}, {"A+B", "A B"}, {"Hilfe Ä", "Hilfe Ö"}};
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first.toStdString() + " / " + second.toStdString());
        const fs::path firstFolder = env.root / "first", secondFolder = env.root / "second";
        folders = {firstFolder, secondFolder};
        group = first;
        chosen = firstFolder;
        Install(firstFolder, first);
        // Taken while just the first kit is installed; installing and removing the second must
        // lead back to this state.
        const std::string before = Outside();
        const std::vector<platform::ProgManItem> firstItems =
            platform::ProgramManager().Items(first);
        ASSERT_EQ(firstItems.size(), 3u);

        group = second;
        chosen = secondFolder;
        Install(secondFolder, second);
        EXPECT_EQ(platform::ProgramManager().Items(second).size(), 3u);
        RunRegisteredUninstaller();

        // This object is asked again after the last removal below, so its answers must follow the
        // present state and not that of its creation.
        platform::ProgramManager progman;
        EXPECT_FALSE(progman.GroupExists(second));
        ASSERT_TRUE(progman.GroupExists(first));
        const std::vector<platform::ProgManItem> kept = progman.Items(first);
        ASSERT_EQ(kept.size(), 3u);
        // Compared by position, so the order of the items has to survive as well as their
        // commands.
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i].commandLine, firstItems[i].commandLine);
        EXPECT_EQ(Outside(), before);

        // The next removal must be aimed at the first installation, as the second is already gone.
        group = first;
        chosen = firstFolder;
        RunRegisteredUninstaller();
        EXPECT_FALSE(progman.GroupExists(first));
        // With both groups removed no entry may remain, and the next pair starts from an empty
        // folder.
        EXPECT_TRUE(fs::is_empty(env.data / "applications"));
    }
}

TEST_F(InstallBoundaryTest, TheInstalledDatabaseDiffersOnlyInPathAndGroup) {
    folders = {chosen};
    // 8-bit characters of the distribution's own character set, mixed line ends,
    // spacing around "=", and a last line without its end.
    const std::string database = "; Datenbank f\xFCr das Ger\xE4t\r\n" + Database() +
                                 "[Tested]\r\nWindows 98 \xAB"
                                 "deutsch\xBB=Supported\n"
                                 "[Extra]\nName = Gr\xF6\xDF"
                                 "e \xB5V";
    WriteFile(dist / "UNINST.INI", database);
    // The form is driven directly, so the database it reads is the one just written, byte for
    // byte.
    TMainForm form;
    form.FolderNameEdit->setText(Text(chosen));
    form.ActionButton->click();

    const std::string installed = ReadFile(chosen / "UNINST.INI");
    EXPECT_EQ(DifferencesBesidesPathAndGroup(database, installed), "");
    // The line feeds on both sides make the pattern match a whole line, so a value with extra
    // characters or another line end would fail.
    EXPECT_NE(installed.find("\nPath=" + chosen.string() + "\n"), std::string::npos);
    EXPECT_NE(installed.find("\nGroup=Kit Software\n"), std::string::npos);
}

} // namespace
