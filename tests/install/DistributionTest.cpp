/*
 * Checks the built distribution in DIST_DIR against its own UNINST.INI, first by running the
 * verifier over it and then by driving the installer form through a full install and removal. The
 * tests compile only when DIST_DIR is defined. The form takes its task from two globals, the
 * command line and the program file: with an empty command line it installs, with the path of an
 * installed database it removes. The second test therefore changes both globals between its two
 * forms.
 */
#include "DiskVerifier.h"
#include "InstallFlowFixture.h"
#include "ProgMan.h"
#include "ProgramState.h"
#include "InstallForm.h"

#include <gtest/gtest.h>

#ifdef DIST_DIR

namespace {

class DistributionTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFile(QString::fromStdString((dist / "Install").string()));
        CommandLine.clear();
    }
    // The program file is global state, so it is emptied again for the tests that follow.
    void TearDown() override { SetProgramFile(QString()); }

    InstallEnvironment env;
    fs::path dist = DIST_DIR;
};

TEST_F(DistributionTest, TheBuiltDiskVerifies) {
    InstallDatabase database(dist / "UNINST.INI");
    QStringList texts;
    QString errorText;
    EXPECT_TRUE(
        DiskVerifier(database, dist, [&](const QString& text) { texts << text; }).Verify(errorText))
        << texts.join('\n').toStdString();
    // Every listed file was really measured: size and contents.
    for (const FileEntry& file : database.FilesToVerify()) {
        EXPECT_TRUE(
            texts.contains(QString("Verifying contents of file %1... good").arg(file.fileName)));
        EXPECT_TRUE(database.ExpectedSize(file.fileName)) << file.fileName.toStdString();
    }
    // An empty list would pass the loop above without checking a single file.
    EXPECT_GE(database.FilesToVerify().size(), 2u);
}

TEST_F(DistributionTest, InstallsAndRemovesTheBuiltDisk) {
    InstallDatabase database(dist / "UNINST.INI");
    const fs::path folder = env.root / "ORVEXEV";
    {
        // The block destroys this form before the results are read and before the second form is
        // built.
        TMainForm form;
        form.FolderNameEdit->setText(QString::fromStdString(folder.string()));
        form.ActionButton->click();
    }
    for (const FileEntry& file : database.FilesToInstall())
        EXPECT_EQ(ReadFile(folder / file.fileName.toStdString()),
                  ReadFile(dist / file.fileName.toStdString()))
            << file.fileName.toStdString();
    EXPECT_EQ(env.MessageTexts().last(), "Installation is complete.");
    EXPECT_EQ(DifferencesBesidesPathAndGroup(ReadFile(dist / "UNINST.INI"),
                                             ReadFile(folder / "UNINST.INI")),
              "");
    EXPECT_NE(ReadFile(folder / "UNINST.INI").find("\nPath=" + folder.string() + "\n"),
              std::string::npos);
    platform::ProgramManager progman;
    const QString group = database.Group();
    ASSERT_TRUE(progman.GroupExists(group));
    EXPECT_EQ(progman.Items(group).back().name, "UnInstall");

    // Both globals must be set before the next form is built.
    CommandLine = QString::fromStdString((folder / "UNINST.INI").string());
    SetProgramFile(QString::fromStdString((env.windows / "UnOrvex.exe").string()));
    {
        TMainForm form;
        form.ActionButton->click();
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(progman.GroupExists(group));
    CommandLine.clear();
}

} // namespace

#endif
