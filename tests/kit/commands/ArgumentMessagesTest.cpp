// A bad argument of --analyze, --capture or --report is one line on stderr,
// whatever bytes it held (shown as {0x0A}), pointing to the help: the program
// itself as a child process, and the parser for bytes a child's argument list
// cannot carry.
#include "CaptureFixture.h"
#include "ProgramChild.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Two routes reach the same error texts. Each table row starts the built program as a child, waits
// for it to end, then checks its exit status, stderr and stdout against that row. The last test
// skips the child and hands raw argument bytes to ParseWords, looking only at the error the parser
// returns. The rows share no state, since each has its own temporary folder and child.
constexpr int Patience = 300000;

struct MessageCase {
    const char* Name;
    QStringList Arguments;
    // Matched as a substring of stderr, so a row may give only the part that shows the escaped
    // bytes.
    std::string Says;
    // False demands that the pointer to the help is absent; it does not merely skip the check.
    bool PointsToHelp = true; // a fault of the command line, not of what it names
};

class ArgumentMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ArgumentMessage, IsOneLineWithItsBytesShown) {
    QTemporaryDir dir;
    ProgramChild program(GetParam().Arguments, dir.path());
    ASSERT_TRUE(program.Start());
    // An assertion that stops the test, because status and output mean nothing until the child has
    // ended.
    ASSERT_TRUE(program.WaitForExit(Patience));
    EXPECT_EQ(program.Status(), 2);
    const std::string err = program.Err();
    // The one newline is the message's own: had "a\nb" been echoed raw, the count would be 2.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.starts_with("qdc7316: ")) << err;
    EXPECT_NE(err.find(GetParam().Says), std::string::npos) << err;
    EXPECT_EQ(err.ends_with(" (see qdc7316 --help)\n"), GetParam().PointsToHelp) << err;
    // An escape byte adds no line, so the newline count would miss it; "\x1b[2J" must come out as
    // the text {0x1B}[2J.
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_TRUE(program.Out().empty()) << program.Out();
}

// The lambda makes Name part of the test's name, so each must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, ArgumentMessage,
    ::testing::Values(MessageCase{"CaptureUnknownArgument",
                                  {"--capture", "a\nb"},
                                  "--capture does not take \"a{0x0A}b\""},
                      MessageCase{"CaptureChannel",
                                  {"--capture", "--simulate", "--out", "f", "--channel", "1\n2"},
                                  "--channel takes a whole number from 0 to 7, not \"1{0x0A}2\""},
                      MessageCase{"CaptureCoding",
                                  {"--capture", "--simulate", "--out", "f", "--coding", "\x1b[2J"},
                                  "--coding is unipolar or bipolar, not \"{0x1B}[2J\""},
                      MessageCase{"CapturePortTwice",
                                  {"--capture", "--port", "a\nb", "--port", "a\nb", "--out", "f"},
                                  "--port a{0x0A}b is given twice"},
                      MessageCase{"CapturePortThatIsNoDevice",
                                  {"--capture", "--port", "a\nb", "--out", "f"},
                                  "--port a{0x0A}b: no such device",
                                  false},
                      MessageCase{"ReportChannel",
                                  {"--report", "r.html", "--simulate", "--channel", "1\n2"},
                                  "or all, not \"1{0x0A}2\""},
                      MessageCase{"ReportUnknownOption",
                                  {"--report", "r.html", "--simulate", "--bogus\x1b[2J"},
                                  "--report does not take \"--bogus{0x1B}[2J\""},
                      MessageCase{"AnalyzeWindow",
                                  {"--analyze", "f.txt", "--window", "a\nb"},
                                  "not \"a{0x0A}b\""},
                      MessageCase{"AnalyzeUnknownOption",
                                  {"--analyze", "f.txt", "--bogus\n"},
                                  "unknown option: \"--bogus{0x0A}\""}),
    [](const auto& info) { return std::string(info.param.Name); });

// Bytes that are no UTF-8 are shown as they are, not as a replacement character.
TEST(ArgumentMessages, BytesThatAreNoTextAreShownAsBytes) {
    // The byte 0xFF occurs nowhere in valid UTF-8, and a QStringList holds UTF-16 text, so these
    // words stay std::string up to argv.
    const std::vector<std::vector<std::string>> cases = {
        {"--capture", "--simulate", "--out", "f", "--coding", "\xff"},
        {"--capture", "--simulate", "--out", "f", "--runs", "\xff"},
        {"--report", "r.html", "--simulate", "--channel", "\xff"},
        {"--analyze", "f.txt", "--rate", "\xff"},
    };
    for (const auto& words : cases) {
        const ProgramOptions options = ParseWords(words);
        // The quotes belong to the match: the shown value must be {0xFF} and nothing else.
        EXPECT_TRUE(options.error.contains("\"{0xFF}\"")) << options.error.toStdString();
    }
}

} // namespace
