/*
 * Checks what the installer window shows as soon as it is created, without clicking any button.
 * With an empty CommandLine it reads the UNINST.INI beside the program file and offers to install;
 * otherwise CommandLine is the path of the database to remove. Both are global, so they and the
 * database must be in place before a TMainForm is created. A database the window cannot use shows
 * up as an error message and a set Terminated flag.
 */
#include "InstallEnvironment.h"
#include "ProgramState.h"
#include "InstallForm.h"

#include "Application.h"

#include <gtest/gtest.h>

namespace {

class InstallFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program file itself is never created; its folder is what matters, since Database
        // writes there.
        SetProgramFile(QString::fromStdString((env.root / "disk" / "Install").string()));
        CommandLine.clear();
    }
    void TearDown() override {
        // All of this is global and would otherwise reach the next test.
        CommandLine.clear();
        SetProgramFile(QString());
        platform::SetTerminated(false);
    }
    void Database(const std::string& text) { WriteFile(env.root / "disk" / "UNINST.INI", text); }

    InstallEnvironment env;
};

TEST_F(InstallFormTest, OpensInInstallModeFromTheDatabaseBesideIt) {
    Database("[Main]\nPath=/opt/kit\nGroup=Kit Software\nVersion=1.02\n"
             "[Tested]\nWindows 98=Supported\nLinux=Unsupported\nBeOS=maybe\n");
    TMainForm form;
    EXPECT_EQ(form.windowTitle(), "Install Orvex Evaluation Kit Software");
    EXPECT_EQ(form.ActionButton->text(), "Install");
    EXPECT_EQ(form.ExitButton->text(), "Exit Without Installing");
    EXPECT_EQ(form.Label2->text(), "Files will be copied to a new folder called:");
    EXPECT_EQ(form.StatusLabel->text(), "Click the Install button to begin copying files.");
    EXPECT_EQ(form.FolderNameEdit->text(), "/opt/kit");
    EXPECT_EQ(form.GroupNameEdit->text(), "Kit Software");
    EXPECT_EQ(form.LabelDiskVersion->text(), "Kit Software version 1.02");
    EXPECT_TRUE(form.LabelDiskVersion->font().bold());

    form.show();
    EXPECT_TRUE(form.btnVerifyFiles->isVisible());
    EXPECT_TRUE(form.LabelVerifyStatus->isVisible());
    EXPECT_EQ(form.InstallerVersionLabel->text(),
              "Orvex Install Program -- last compiled Jun 30 2003");
    EXPECT_TRUE(form.GroupBoxTested->isVisible());
    QStringList platforms;
    for (int i = 0; i < form.ListBoxTested->count(); ++i)
        platforms << form.ListBoxTested->item(i)->text();
    // Supported becomes PASS and Unsupported becomes FAIL; a platform with another value, here
    // BeOS=maybe, is left out of the list.
    EXPECT_EQ(platforms, (QStringList{"PASS: Windows 98", "FAIL: Linux"}));
    EXPECT_FALSE(platform::Terminated());
}

TEST_F(InstallFormTest, WithoutPlatformsOrVersionTheBoxStaysHidden) {
    // An empty Tested section hides the box, and without a Version the label is the group name
    // alone.
    Database("[Main]\nPath=~/ORVEXEV\nGroup=Kit Software\n[Tested]\n");
    TMainForm form;
    form.show();
    EXPECT_FALSE(form.GroupBoxTested->isVisible());
    EXPECT_EQ(form.ListBoxTested->count(), 0);
    EXPECT_EQ(form.LabelDiskVersion->text(), "Kit Software");
    // A folder in the user's home folder is shown as the real path.
    EXPECT_EQ(form.FolderNameEdit->text(), QDir::homePath() + "/ORVEXEV");
}

TEST_F(InstallFormTest, AnArgumentMeansRemovalOfThatDatabase) {
    // The file is in lower case but the argument below in capitals, so the database must be found
    // regardless of case.
    WriteFile(env.root / "kit dir" / "uninst.ini", "[Main]\nPath=/kit\nGroup=Kit Software\n");
    CommandLine = QString::fromStdString((env.root / "kit dir" / "UNINST.INI").string());
    TMainForm form;
    // Needed for the isVisible checks: before the window is shown they would be false in either
    // mode.
    form.show();
    EXPECT_EQ(form.windowTitle(), "Remove Orvex Evaluation Kit Software");
    EXPECT_EQ(form.ActionButton->text(), "Remove");
    EXPECT_EQ(form.ExitButton->text(), "Exit Without Removing");
    EXPECT_FALSE(form.btnVerifyFiles->isVisible());
    EXPECT_FALSE(form.LabelVerifyStatus->isVisible());
    EXPECT_EQ(form.Label1->text(),
              "This un-install program deletes files and Start Menu shortcut icons.");
    EXPECT_EQ(form.Label3->text(), "The Start Menu group for this program is called:");
    EXPECT_EQ(form.StatusLabel->text(),
              "Click the Remove button to remove this software from your computer.");
    EXPECT_EQ(form.FolderNameEdit->text(), "/kit");
    EXPECT_EQ(form.GroupNameEdit->text(), "Kit Software");
}

TEST_F(InstallFormTest, TheDatabasePathIsTakenWholeFromItsOneArgument) {
    // Double blanks, a tab, a leading blank and a blank before a slash would be lost if the path
    // were split, trimmed or joined again.
    for (const QString path : {"/my  kit/UNINST.INI", "/my\tkit/UNINST.INI", " /kit /UNINST.INI"}) {
        ASSERT_TRUE(SetCommandLine({path}));
        EXPECT_EQ(CommandLine, path);
    }
    // Joining several again could name another installation's database.
    EXPECT_FALSE(SetCommandLine({"/my", "kit/UNINST.INI"}));
    // A refused call leaves the earlier value, here the last path of the loop.
    EXPECT_EQ(CommandLine, " /kit /UNINST.INI");
    // No argument at all is valid and means installing.
    ASSERT_TRUE(SetCommandLine({}));
    EXPECT_EQ(CommandLine, "");
}

TEST_F(InstallFormTest, ADatabaseWithoutFolderOrGroupEndsTheProgram) {
    // An empty file, one without Group and one without Path; each lacks something the window
    // needs.
    for (const char* text : {"", "[Main]\nPath=/kit\n", "[Main]\nGroup=Kit\n"}) {
        // Messages and the flag outlive a round. Without the reset the second round would count
        // two messages, and the flag would already be set.
        platform::ShownMessageBoxes().clear();
        platform::SetTerminated(false);
        Database(text);
        TMainForm form;
        EXPECT_TRUE(platform::Terminated()) << text;
        ASSERT_EQ(env.Messages().size(), 1u);
        EXPECT_EQ(env.Messages()[0].text, "Error: installer program can't find UNINST.INI file.");
        EXPECT_EQ(env.Messages()[0].flags & platform::MB_ICONSTOP, platform::MB_ICONSTOP);
    }
}

} // namespace
