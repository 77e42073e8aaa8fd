/*
 * Tests how ShellActions sends macros to a Program Manager and launches files, with neither really
 * taking place. Macros go to a scripted conversation that records them and answers from lists set
 * by the test, while a recording view gathers the status texts. Launches go through the test
 * environment, which logs the commands and returns result codes chosen by the test. The tests
 * script the answers first, then call shell and compare the records.
 */
#include "InstallEnvironment.h"
#include "ShellActions.h"

#include "TickCounter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// A Program Manager that takes or refuses macros and may stay busy forever.
class ScriptedConversation : public platform::DdeClientConv {
public:
    // Records the macro before deciding, so refused ones also show up in macros.
    bool ExecuteMacro(const QString& macro, bool) override {
        macros << macro;
        return !refuse.contains(macro);
    }
    bool WaitStat() const override { return busy; }
    // Judges the latest recorded macro, so at least one must have been executed before this is
    // called.
    bool LastMacroSucceeded() const override { return !fail.contains(macros.last()); }

    QStringList macros;
    QStringList refuse; // cannot be started
    QStringList fail;   // started, then not carried out
    bool busy = false;
};

class StatusRecorder : public ProgressView {
public:
    void ShowFileName(const QString&) override {}
    void ShowDescription(const QString&) override {}
    void ShowStatus(const QString& text) override { statuses << text; }
    QStringList statuses;
};

class ShellActionsTest : public ::testing::Test {
protected:
    InstallEnvironment env;
    ScriptedConversation progman;
    StatusRecorder view;
    // Declared last because members are built in order: progman and view must exist before shell
    // is given them.
    ShellActions shell{progman, view};
};

TEST_F(ShellActionsTest, ReportsEachCommandAsItGoes) {
    EXPECT_TRUE(shell.DdeExecute("[ShowGroup(\"G\",1)]"));
    progman.refuse << "[Bad]";
    EXPECT_FALSE(shell.DdeExecute("[Bad]"));
    progman.fail << "[AddItem(\"/k/\")]";
    EXPECT_FALSE(shell.DdeExecute("[AddItem(\"/k/\")]"));
    EXPECT_EQ(
        view.statuses,
        (QStringList{"dde: [ShowGroup(\"G\",1)]", "dde done: [ShowGroup(\"G\",1)]", "dde: [Bad]",
                     "failed: [Bad]", "dde: [AddItem(\"/k/\")]", "failed: [AddItem(\"/k/\")]"}));
}

TEST_F(ShellActionsTest, GivesUpOnACommandPendingForMoreThanTenSeconds) {
    platform::VirtualClock clock(0, 1000);
    platform::ScopedTickSource useClock(clock);
    // The conversation stays busy for good, so the time limit has to end the wait; the virtual
    // clock spares the test ten real seconds.
    progman.busy = true;
    EXPECT_FALSE(shell.DdeExecute("[CreateGroup(\"G\")]"));
    EXPECT_EQ(view.statuses.last(), "timeout: [CreateGroup(\"G\")]");
    EXPECT_GT(clock.Tick(), 10000u);
    EXPECT_LT(clock.Tick(), 10100u);
}

TEST_F(ShellActionsTest, AddsAnItemOnlyAfterItsReplaceWentThrough) {
    shell.AddProgramItem("Alpha", "/kit/A.EXE");
    // The refused replace stops Beta's AddItem, so five macros are expected: two for Alpha, one
    // for Beta and two for UnInstall.
    progman.refuse << "[ReplaceItem(\"Beta\")]";
    shell.AddProgramItem("Beta", "/kit/B.EXE");
    // The command line is quoted too: a comma in a folder name stays in it.
    shell.AddUninstallItem("/w/UnOrvex.exe /kit, 2/UNINST.INI", "/w/UnOrvex.exe", "/w");
    EXPECT_THAT(progman.macros,
                ElementsAre("[ReplaceItem(\"Alpha\")]", "[AddItem(\"/kit/A.EXE\",\"Alpha\")]",
                            "[ReplaceItem(\"Beta\")]", "[ReplaceItem(\"UnInstall\")]",
                            "[AddItem(\"/w/UnOrvex.exe /kit, 2/UNINST.INI\",\"UnInstall\","
                            "\"/w/UnOrvex.exe\",\"0\",\"0\",\"0\",\"/w\")]"));
}

TEST_F(ShellActionsTest, AnItemWhoseTextsHoldADoubleQuoteIsNeverSent) {
    // The quote would end the argument and let the rest be read as commands.
    shell.AddProgramItem("x\")][DeleteGroup(\"Other", "/kit/A.EXE");
    shell.AddUninstallItem("/w/UnOrvex.exe /k\"/UNINST.INI", "/w/UnOrvex.exe", "/w");
    // Not even the ReplaceItem that otherwise comes first goes out.
    EXPECT_TRUE(progman.macros.isEmpty());
    ASSERT_EQ(view.statuses.size(), 2);
    EXPECT_TRUE(view.statuses[0].startsWith("failed: [AddItem("));
    EXPECT_TRUE(view.statuses[1].startsWith("failed: [AddItem("));
}

TEST_F(ShellActionsTest, LaunchFileFallsBackToStartAndExplorer) {
    // The codes are returned in turn. A first result of 33 ends with success, 11 moves on to
    // start, and 2 gives up at once. From start, 42 is success and 2 moves on to explorer, where
    // 32 still counts as launched and 2 does not.
    struct Case {
        std::vector<int> results;
        std::vector<std::string> tried;
        bool launched;
    } cases[] = {
        {{33}, {"/k/A.EXE"}, true},
        {{11, 42}, {"/k/A.EXE", "start /k/A.EXE"}, true},
        {{11, 2, 32}, {"/k/A.EXE", "start /k/A.EXE", "explorer /k/A.EXE"}, true},
        {{2}, {"/k/A.EXE"}, false},
        {{11, 2, 2}, {"/k/A.EXE", "start /k/A.EXE", "explorer /k/A.EXE"}, false},
    };
    for (const Case& c : cases) {
        env.commands.clear();
        platform::ShownMessageBoxes().clear();
        // Counts the launches of this case; results must hold one code for each launch tried, as
        // it is indexed without a check.
        std::size_t next = 0;
        env.commandResult = [&](const std::string&) { return c.results[next++]; };
        EXPECT_EQ(shell.LaunchFile("/k/A.EXE"), c.launched);
        EXPECT_EQ(env.commands, c.tried);
        EXPECT_EQ(env.Messages().size(), c.launched ? 0u : 1u);
    }
    // The last case's message names the last command and the system's error.
    EXPECT_EQ(env.Messages().back().text,
              "explorer /k/A.EXE\nError 2: The system cannot find the file specified.");
    EXPECT_EQ(env.Messages().back().caption, "Install a Orvex Evaluation Kit");
}

TEST_F(ShellActionsTest, LaunchFileNamesThePathAsOneWord) {
    env.commandResult = [](const std::string&) { return 11; };
    const std::string path = "/k/my  kit/READ ME.TXT";
    EXPECT_FALSE(shell.LaunchFile(QString::fromStdString(path)));
    // The path has to stay one argument with both spaces kept, which the joined texts in
    // env.commands could not show.
    EXPECT_EQ(env.argumentVectors,
              (std::vector<std::vector<std::string>>{{path}, {"start", path}, {"explorer", path}}));
}

} // namespace
