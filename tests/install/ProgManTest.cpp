/*
 * Feeds macros in Program Manager's DDE syntax to ProgramManager and checks the freedesktop menu
 * files that result. Macro text is first parsed into commands, which then act on groups and items;
 * the tests read the outcome back through Items and GroupExists or from the files themselves.
 * ExecuteMacro tells only whether a macro could be started, and LastMacroSucceeded whether its
 * commands worked, so a failing command shows only in the latter. The two parsers, for macros and
 * for desktop entries, are also tested without any files.
 */
#include "InstallEnvironment.h"
#include "ProgMan.h"

#include <gtest/gtest.h>

using platform::ProgramManager;

namespace {

TEST(DdeMacroTest, ReadsCommandsAndRefusesMalformedText) {
    auto commands =
        platform::ParseDdeMacro("[CreateGroup(\"Kit Software\")][ShowGroup(\"Kit Software\",1)]");
    ASSERT_TRUE(commands);
    ASSERT_EQ(commands->size(), 2u);
    EXPECT_EQ((*commands)[1].name, "ShowGroup");
    // Quoted and bare arguments both arrive as strings, so the number 1 becomes "1".
    EXPECT_EQ((*commands)[1].arguments, (QStringList{"Kit Software", "1"}));

    // The command name is matched regardless of case and comes back as AddItem. The bare first
    // argument keeps its blank and ends only at the comma.
    commands = platform::ParseDdeMacro(
        "[additem(/w/UnOrvex.exe /k/UNINST.INI,\"UnInstall\",\"/w/UnOrvex.exe\",\"0\",\"0\",\"0\","
        "\"/w\")]");
    ASSERT_TRUE(commands);
    EXPECT_EQ((*commands)[0].name, "AddItem");
    EXPECT_EQ((*commands)[0].arguments.value(0), "/w/UnOrvex.exe /k/UNINST.INI");
    EXPECT_EQ((*commands)[0].arguments.value(6), "/w");

    // In order: no text, no brackets, an open quote, an open bracket, an unknown command, a
    // missing argument, text after the last bracket, two quoted strings in a row, and a quote
    // inside a bare argument.
    for (const char* bad :
         {"", "CreateGroup(\"G\")", "[CreateGroup(\"G)]", "[CreateGroup(\"G\")", "[Format(\"C:\")]",
          "[ShowGroup(\"G\")]", "[ReplaceItem()]x", "[DeleteGroup(\"A\"\"B\")]", "[AddItem(a\"b)]"})
        EXPECT_FALSE(platform::ParseDdeMacro(bad)) << bad;
}

class ProgramManagerTest : public ::testing::Test {
protected:
    // Must stay the first member: it sets up the machine before progman is created, and
    // `applications` is built from its data folder.
    InstallEnvironment env;
    ProgramManager progman;
    fs::path applications = env.data / "applications";
};

TEST_F(ProgramManagerTest, KeepsAGroupAsAFreedesktopMenu) {
    fs::path program = env.root / "kit folder" / "qdc7316";
    WriteFile(program, "");
    fs::permissions(program, fs::perms::owner_all);
    fs::path help = env.root / "kit folder" / "HELPFILE.HTM";
    WriteFile(help, "<html>");

    ASSERT_TRUE(progman.ExecuteMacro(
        "[CreateGroup(\"Kit Software\")][ShowGroup(\"Kit Software\",1)]", false));
    EXPECT_FALSE(progman.WaitStat());
    // No such item exists yet, but the macro is well formed and so counts as started.
    ASSERT_TRUE(progman.ExecuteMacro("[ReplaceItem(\"QDC7316\")]", false));
    ASSERT_TRUE(progman.ExecuteMacro(
        QString("[AddItem(\"%1\",\"QDC7316\")]").arg(QString::fromStdString(program.string())),
        false));
    ASSERT_TRUE(progman.ExecuteMacro(
        QString("[AddItem(\"%1\",\"Help 100%\")]").arg(QString::fromStdString(help.string())),
        false));
    EXPECT_TRUE(progman.LastMacroSucceeded());

    EXPECT_TRUE(progman.GroupExists("kit software"));
    auto items = progman.Items("Kit Software");
    ASSERT_EQ(items.size(), 2u);
    // Added second but listed first, so the order is not that of adding.
    EXPECT_EQ(items[0].name, "Help 100%");
    EXPECT_EQ(items[0].exec, QString("xdg-open \"%1\"").arg(QString::fromStdString(help.string())));
    EXPECT_EQ(items[1].name, "QDC7316");
    EXPECT_EQ(items[1].exec, QString("\"%1\"").arg(QString::fromStdString(program.string())));
    // AddItem named no working folder, so the program's own folder is used.
    EXPECT_EQ(items[1].workingFolder, QString::fromStdString(program.parent_path().string()));

    // The group's name in lower case, with a dash for the blank, ties its files together. The
    // .directory file holds the name to show, the .menu file points to it and selects a category,
    // and each item joins the group by carrying that category.
    std::string directory =
        ReadFile(env.data / "desktop-directories" / "orvex-kit-software.directory");
    EXPECT_NE(directory.find("Name=Kit Software"), std::string::npos);
    std::string menu =
        ReadFile(env.config / "menus" / "applications-merged" / "orvex-kit-software.menu");
    EXPECT_NE(menu.find("<Directory>orvex-kit-software.directory</Directory>"), std::string::npos);
    EXPECT_NE(menu.find("<Category>X-Orvex-kit-software</Category>"), std::string::npos);
    std::string desktop = ReadFile(applications / "orvex-kit-software" / "qdc7316.desktop");
    EXPECT_NE(desktop.find("Categories=X-Orvex-kit-software;"), std::string::npos);
    // A percent sign in an Exec line is doubled, a backslash escaped.
    EXPECT_NE(ReadFile(applications / "orvex-kit-software" / "help-100_25.desktop")
                  .find("Name=Help 100%"),
              std::string::npos);
}

TEST_F(ProgramManagerTest, ReplaceItemTakesTheOldItemAwayAndDeleteGroupEverything) {
    ASSERT_TRUE(
        progman.ExecuteMacro("[CreateGroup(\"G\")][AddItem(\"/bin/true\",\"One\")]", false));
    // Item names ignore case, so "one" removes "One".
    ASSERT_TRUE(progman.ExecuteMacro("[ReplaceItem(\"one\")]", false));
    EXPECT_TRUE(progman.Items("G").empty());
    // This macro names no group; the one created by the earlier macro is still current.
    ASSERT_TRUE(progman.ExecuteMacro("[AddItem(\"/bin/true\",\"Two\")]", false));
    ASSERT_EQ(progman.Items("G").size(), 1u);

    ASSERT_TRUE(progman.ExecuteMacro("[DeleteGroup(\"G\")]", false));
    EXPECT_FALSE(progman.GroupExists("G"));
    EXPECT_FALSE(fs::exists(applications / "orvex-g"));
    EXPECT_FALSE(fs::exists(env.config / "menus" / "applications-merged" / "orvex-g.menu"));
    // Commands that fail still were started; only the result says so.
    EXPECT_TRUE(progman.ExecuteMacro("[DeleteGroup(\"G\")]", false));
    EXPECT_FALSE(progman.LastMacroSucceeded());
    // The group is gone, so there is nowhere to look for the item.
    EXPECT_TRUE(progman.ExecuteMacro("[ReplaceItem(\"x\")]", false));
    EXPECT_FALSE(progman.LastMacroSucceeded());
}

TEST_F(ProgramManagerTest, NamesDifferingInMoreThanCaseKeepFilesOfTheirOwn) {
    const QString longName(150, QChar(0xC4));
    // Turning every special character into a dash would merge several of these. "Kit_2d" guards
    // the escaping itself: 2d is the hex code of "-", so "Kit-" must not end up with the same file
    // name.
    const QStringList names = {"Kit 1.0",      "Kit-1-0",      "Kit+",        "Kit-",
                               "Kit_2d",       "A+B",          "A B",         "Hilfe \u00C4",
                               "Hilfe \u00D6", longName + "1", longName + "2"};
    for (const QString& name : names) {
        ASSERT_TRUE(progman.ExecuteMacro(
            QString("[CreateGroup(\"%1\")][AddItem(\"/bin/true\",\"%1\")]").arg(name), false));
        EXPECT_TRUE(progman.LastMacroSucceeded()) << name.toStdString();
    }
    // Checked only after all groups exist, so that a later one overwriting an earlier one is
    // noticed.
    for (const QString& name : names) {
        ASSERT_TRUE(progman.GroupExists(name)) << name.toStdString();
        auto items = progman.Items(name);
        ASSERT_EQ(items.size(), 1u) << name.toStdString();
        EXPECT_EQ(items[0].name, name);
    }
    // Program Manager's names ignore case.
    EXPECT_EQ(progman.Items("KIT 1.0").size(), 1u);
    // Every file is visible and fits a file name.
    for (const fs::path& root : {env.data, env.config})
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            EXPECT_LE(entry.path().filename().string().size(), 255u) << entry.path();
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        }
    // Deleting one group leaves its look-alikes.
    ASSERT_TRUE(progman.ExecuteMacro("[DeleteGroup(\"Kit-1-0\")]", false));
    EXPECT_FALSE(progman.GroupExists("Kit-1-0"));
    EXPECT_EQ(progman.Items("Kit 1.0").size(), 1u);
}

TEST_F(ProgramManagerTest, AnItemThatCannotBeWrittenFails) {
    ASSERT_TRUE(progman.ExecuteMacro("[CreateGroup(\"G\")]", false));
    // No name given, and the program's file name has no stem to name it by.
    fs::create_directories(env.root / "folder");
    ASSERT_TRUE(progman.ExecuteMacro(
        QString("[AddItem(\"%1/\")]").arg(QString::fromStdString((env.root / "folder").string())),
        false));
    EXPECT_FALSE(progman.LastMacroSucceeded());
    // A folder standing where the item's file belongs.
    fs::create_directories(applications / "orvex-g" / "blocked.desktop");
    ASSERT_TRUE(progman.ExecuteMacro("[AddItem(\"/bin/true\",\"Blocked\")]", false));
    EXPECT_FALSE(progman.LastMacroSucceeded());
    // The blocking folder has an item's file name but must not be listed as an item.
    EXPECT_TRUE(progman.Items("G").empty());
    // The one entry left is the blocking folder, so the failed attempts leave no partial file
    // behind.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(applications / "orvex-g"), fs::directory_iterator()),
        1);
}

TEST_F(ProgramManagerTest, AMalformedCommandCannotBeStartedAndChangesNothing) {
    // The first command is valid by itself; no group appears because the whole macro is refused
    // before any of it runs.
    EXPECT_FALSE(progman.ExecuteMacro("[CreateGroup(\"A\")][Bogus]", false));
    EXPECT_FALSE(progman.GroupExists("A"));
}

} // namespace

TEST(DesktopItemTest, ReadsTheItemsKeysWithTheirEscapes) {
    const platform::ProgManItem item = platform::ParseDesktopItem(
        "[Desktop Entry]\n# Name=comment\nName = Kit\\sone\\\\\nExec=\"/opt/a b/kit\"\n"
        "Path=/opt\nX-Orvex-CommandLine=/opt/kit\\n\n=no key\nBroken line\n");
    EXPECT_EQ(item.name, "Kit one\\");
    EXPECT_EQ(item.exec, "\"/opt/a b/kit\"");
    EXPECT_EQ(item.workingFolder, "/opt");
    EXPECT_EQ(item.commandLine, "/opt/kit\n");
}
