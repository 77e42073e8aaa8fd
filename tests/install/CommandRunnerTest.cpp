/*
 * Tests how a command line is split into program and arguments, and what starting it reports. The
 * fixture switches the recorders off, so the commands reach the real runner; only the last test
 * puts a recorder of its own in place. Each test builds the files it needs under env.root, because
 * both the splitting and the error codes depend on what exists there.
 */
#include "CommandRunner.h"
#include "InstallEnvironment.h"

#include <gtest/gtest.h>

using platform::ERROR_BAD_FORMAT;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_PATH_NOT_FOUND;

namespace {

class CommandRunnerTest : public ::testing::Test {
protected:
    // The env member is constructed before SetUp runs, so these calls undo what it installed.
    void SetUp() override {
        platform::SetCommandRunner(nullptr);
        platform::SetArgumentRunner(nullptr);
    }
    InstallEnvironment env; // its recorders are switched off above, restored after
};

TEST_F(CommandRunnerTest, FindsAnUnquotedProgramWhosePathHasSpaces) {
    fs::path program = env.root / "my kit" / "run me";
    WriteFile(program, "");
    // The path itself contains blanks and has no quotes, so only the file written above shows
    // where the program ends and the arguments begin. The quoted argument must arrive as one,
    // without its quotes.
    std::string line = program.string() + " --simulate \"two words\"";
    platform::ParsedCommand parsed = platform::ParseCommandLine(line);
    EXPECT_EQ(parsed.program, program.string());
    EXPECT_EQ(parsed.arguments, (std::vector<std::string>{"--simulate", "two words"}));

    parsed = platform::ParseCommandLine("\"" + program.string() + "\" x");
    EXPECT_EQ(parsed.program, program.string());
    EXPECT_EQ(parsed.arguments, std::vector<std::string>{"x"});
    EXPECT_EQ(platform::ParseCommandLine(program.string()).program, program.string());
}

TEST_F(CommandRunnerTest, AnUnquotedPathWithBlanksIsNeverCutShort) {
    // A program planted where the blank-split beginning of the real one points.
    WriteFile(env.root / "my", "");
    // With the decoy in place, a parser that took the shortest existing beginning would return
    // "my" instead of this program.
    const fs::path program = env.root / "my kit" / "run me";
    WriteFile(program, "");
    // Two spaces and a tab, so an argument rebuilt by joining words with single spaces would not
    // match.
    const fs::path database = env.root / "a  b\tc" / "UNINST.INI";
    WriteFile(database, "");
    // Never created, so unlike the database's path it is split at its blank into two arguments,
    // ending in "no" and "such".
    const std::string missing = (env.root / "no such").string();
    struct Case {
        std::string line;
        std::vector<std::string> arguments;
    } cases[] = {
        {program.string(), {}},
        {program.string() + " --quiet x", {"--quiet", "x"}},
        // The uninstaller's command line: the database's path is one argument.
        {program.string() + " " + database.string(), {database.string()}},
        {program.string() + "  " + missing, {(env.root / "no").string(), "such"}},
    };
    for (const Case& c : cases) {
        platform::ParsedCommand parsed = platform::ParseCommandLine(c.line);
        EXPECT_EQ(parsed.program, program.string()) << c.line;
        EXPECT_EQ(parsed.arguments, c.arguments) << c.line;
    }
    // An argument vector names its program exactly, found or not.
    EXPECT_EQ(platform::WinExecArguments({(env.root / "my kit" / "missing").string()}),
              int(ERROR_FILE_NOT_FOUND));
    // A leading "start" does not change this: the next element is still taken whole as the name.
    EXPECT_EQ(platform::WinExecArguments({"start", (env.root / "my kit" / "missing").string()}),
              int(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(platform::WinExecArguments({}), int(ERROR_FILE_NOT_FOUND));
}

// A missing file in an existing folder and a missing folder give different codes, while a text
// file and a folder, which both exist, count as a bad format. An empty line is a file not found,
// and for "start /w" and "explorer" it is the missing document that decides the code.
TEST_F(CommandRunnerTest, ReportsWhyACommandDidNotStart) {
    fs::path document = env.root / "readme.txt";
    WriteFile(document, "hello");
    struct Case {
        std::string line;
        uint32_t error;
    } cases[] = {
        {(env.root / "missing.exe").string(), ERROR_FILE_NOT_FOUND},
        {(env.root / "nofolder" / "missing.exe").string(), ERROR_PATH_NOT_FOUND},
        {document.string(), ERROR_BAD_FORMAT},
        {env.root.string(), ERROR_BAD_FORMAT},
        {"", ERROR_FILE_NOT_FOUND},
        {"start /w " + (env.root / "missing.txt").string(), ERROR_FILE_NOT_FOUND},
        {"explorer " + (env.root / "missing.txt").string(), ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a code left by the one before cannot pass for this one's.
        platform::SetLastError(0);
        EXPECT_EQ(platform::WinExec(c.line), int(c.error)) << c.line;
        EXPECT_EQ(platform::GetLastError(), c.error) << c.line;
    }
    EXPECT_EQ(platform::SystemErrorText(ERROR_FILE_NOT_FOUND),
              "The system cannot find the file specified.");
}

TEST_F(CommandRunnerTest, StartsAProgramWithoutWaiting) {
    fs::path script = env.root / "script dir" / "quiet";
    WriteFile(script, "#!/bin/sh\nexit 0\n");
    // The script can only be executed with this permission; the #! line alone is not enough.
    fs::permissions(script, fs::perms::owner_all);
    // WinExec reports a started program by a value above 31; lower values are error codes.
    EXPECT_GT(platform::WinExec(script.string() + " \"an argument\""), 31);
    EXPECT_EQ(platform::GetLastError(), 0u);
}

TEST_F(CommandRunnerTest, TheRecorderTakesTheCommandsOfTests) {
    std::vector<std::string> seen;
    // Holds seen by reference, so this runner must not be called once the test body has ended.
    platform::SetCommandRunner([&](const std::string& line, int show) {
        seen.push_back(line + "/" + std::to_string(show));
        return 42;
    });
    EXPECT_EQ(platform::WinExec("start x", platform::SW_SHOWNORMAL), 42);
    // The recorder gets the line unsplit, "start" included, and its 42 comes back as WinExec's own
    // result; the 1 is SW_SHOWNORMAL.
    EXPECT_EQ(seen, std::vector<std::string>{"start x/1"});
}

} // namespace
