// qdc7316-sim --link: the name is the simulator's for its life, held by a lock
// file beside it, so that a second simulator cannot take it over and a name
// left behind by a killed one is taken back.
#include "SimProcess.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(PtySimLink, LiveLinkIsRefusedAndAKilledSimulatorsLinkIsTakenBack) {
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyKIT");
    const fs::path linkPath = link.toStdString();
    SimProcess first({"--link", link});
    ASSERT_FALSE(first.Path().isEmpty()) << first.Errors().toStdString();
    ASSERT_EQ(fs::read_symlink(linkPath), first.Path().toStdString());

    // A second simulator on the same name is refused and leaves it alone.
    SimProcess second({"--link", link});
    ASSERT_TRUE(second.WaitForExit(10000));
    EXPECT_EQ(second.ExitCode(), 2);
    EXPECT_TRUE(second.Path().isEmpty());
    EXPECT_NE(second.Errors().toStdString().find(linkPath.string() +
                                                 " is the link of a running simulator"),
              std::string::npos);
    EXPECT_EQ(fs::read_symlink(linkPath), first.Path().toStdString());

    // Killed, the first leaves its link and lock file; the next simulator takes both.
    first.Kill();
    ASSERT_TRUE(fs::is_symlink(linkPath));
    SimProcess third({"--link", link});
    ASSERT_FALSE(third.Path().isEmpty()) << third.Errors().toStdString();
    EXPECT_EQ(fs::read_symlink(linkPath), third.Path().toStdString());
    EXPECT_EQ(third.Terminate(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(linkPath)));
    EXPECT_FALSE(fs::exists(linkPath.string() + ".lock"));
}

// A name that cannot be the link is a bad option: status 2, one message, and
// nothing in its place is touched.
TEST(PtySimLink, NameThatCannotBeTheLinkIsABadOption) {
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.txt");
    std::ofstream(file.toStdString()) << "mine\n";
    struct Case {
        QStringList arguments;
        const char* says;
    };
    for (const Case& c :
         {Case{{"--link", ""}, "--link needs a file name"},
          Case{{"--link="}, "--link needs a file name"},
          Case{{"--link", dir.filePath("no-folder/ttyKIT")}, "cannot make the lock"},
          Case{{"--link", file}, "cannot link"}}) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        SimProcess sim(c.arguments);
        ASSERT_TRUE(sim.WaitForExit(10000));
        EXPECT_EQ(sim.ExitCode(), 2);
        EXPECT_TRUE(sim.Path().isEmpty()) << "no terminal";
        EXPECT_NE(sim.Errors().toStdString().find(c.says), std::string::npos)
            << sim.Errors().toStdString();
    }
    std::ifstream kept(file.toStdString());
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path().toStdString()), {}), 1)
        << "no lock file left";
}

} // namespace
