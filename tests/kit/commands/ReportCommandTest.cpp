// qdc7316 --report: its options, the page made from a capture and made again
// from the capture's files, figures that equal --analyze's for the same files,
// and what a failure leaves behind.
#include "CaptureFixture.h"
#include "AnalyzeCommand.h"
#include "ProgramChild.h"
#include "ProgramOptions.h"
#include "ReportCommand.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte as written, so two pages compare exactly. A file that can't be
// opened gives an empty string rather than an error, which is why a caller that compares contents
// first checks that it got some.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The words are the arguments alone; the program's name is not among them, unlike the argv that
// AnalyzeFigures builds.
ProgramOptions Parse(std::vector<std::string> words) {
    return ParseWords(std::move(words));
}

// One command line that must be refused, and a fragment that its error must contain. The match is
// by substring, so a message may say more around it.
struct RefusedArguments {
    std::vector<std::string> Words;
    std::string Says;
};

class ReportArgumentsRefused : public ::testing::TestWithParam<RefusedArguments> {};

// A refusal has two halves: no report request comes out, and the error explains why. The error
// must also stay on one line, whatever the words held.
TEST_P(ReportArgumentsRefused, WithOneLineNamingTheArgument) {
    const ProgramOptions options = Parse(GetParam().Words);
    EXPECT_FALSE(options.report.has_value());
    EXPECT_NE(options.error.toStdString().find(GetParam().Says), std::string::npos)
        << options.error.toStdString();
    EXPECT_FALSE(options.error.contains('\n'));
}

// No name generator is given, so the cases are named by their position: a case put in the middle
// renumbers those after it. Several sit just past a limit: channel 8 where 7 is the last, or two
// signals for three channels, which is neither one for all nor one for each.
INSTANTIATE_TEST_SUITE_P(
    Report, ReportArgumentsRefused,
    ::testing::Values(
        RefusedArguments{{"--report", "r.html"}, "needs --simulate, --port DEVICE or"},
        RefusedArguments{{"--report", "--simulate"}, "--report needs a value"},
        RefusedArguments{{"--report", "r.html", "--simulate", "a.txt"}, "takes one of"},
        RefusedArguments{{"--report", "r.html", "a.txt", "--runs", "3"},
                         "--runs applies to a capture"},
        RefusedArguments{{"--report", "r.html", "--simulate", "--channel", "1,8"},
                         "--channel takes channels 0 ... 7"},
        RefusedArguments{{"--report", "r.html", "--simulate", "--channel", "2,2"},
                         "names channel 2 twice"},
        RefusedArguments{{"--report", "r.html", "--simulate", "--signal", "0"},
                         "--signal takes the applied sine's"},
        RefusedArguments{{"--report", "r.html", "--simulate", "--signal", "1.9:2.048,x"},
                         "--signal takes the applied sine's"},
        RefusedArguments{{"--report", "r.html", "--simulate", "--channel", "1,2,3", "--signal",
                          "1.9:2.048,2.06:2.048"},
                         "--signal gives 2 signals for 3 channels"},
        RefusedArguments{{"--report", "r.html", "-"}, "not standard input"},
        RefusedArguments{{"--report", "r.html", "--simulate", "--window", "hann"},
                         "--report does not take \"--window\""}));

// Covers both spellings of an option, "--report=r.html" in one word and "--port" followed by its
// value.
TEST(ReportArgumentsTaken, AllChannelsAndTheSignal) {
    const ProgramOptions options = Parse({"--report=r.html", "--port", "/dev/ttyUSB0", "--channel",
                                          "all", "--signal", "1.9:2.0", "--runs", "2", "--fast"});
    ASSERT_TRUE(options.report.has_value()) << options.error.toStdString();
    EXPECT_EQ(options.report->Channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // A single signal stays a single entry although eight channels were asked for; it is not
    // copied out per channel.
    EXPECT_EQ(options.report->Signals, (std::vector<std::pair<double, double>>{{1.9, 2.0}}));
    EXPECT_EQ(options.report->Runs, 2);
    // One signal for each channel; a missing offset is mid-range.
    const ProgramOptions each =
        Parse({"--report=r.html", "--simulate", "--channel", "1,2", "--signal", "1.9:2.0, 2.06"});
    ASSERT_TRUE(each.report.has_value()) << each.error.toStdString();
    // The text "1.9:2.0, 2.06" also shows that a space after the comma is allowed. Its second
    // signal has no colon, so its offset becomes 2.048.
    EXPECT_EQ(each.report->Signals,
              (std::vector<std::pair<double, double>>{{1.9, 2.0}, {2.06, 2.048}}));
    // The raw file goes beside the page. An .html ending is replaced, so out/r.html gives
    // out/r-ch3.txt, while another ending is kept as part of the name, so r.report gives
    // r.report-ch0.txt.
    EXPECT_EQ(RawFileName("out/r.html", 3), fs::path("out/r-ch3.txt"));
    EXPECT_EQ(RawFileName("r.report", 0), fs::path("r.report-ch0.txt"));
}

// Runs the report command inside the test process, with the page and raw files in dir and every
// progress line gathered in said. The messages can then be checked without starting the program.
class ReportRun : public ::testing::Test {
protected:
    // Builds a request directly, without parsing a command line, so Arguments has to be filled in
    // by hand. Tests that read existing files don't use this; they set Files on an empty request
    // instead.
    ReportRequest Request(const std::string& simulate, std::vector<int> channels, int runs,
                          int samples) {
        ReportRequest request;
        request.Simulate = simulate;
        request.Channels = std::move(channels);
        request.Runs = runs;
        request.Samples = samples;
        request.Fast = true;
        request.Out = Path("page.html");
        request.Arguments = {"qdc7316", "--report", request.Out, "--simulate=" + simulate};
        return request;
    }
    // Clears said first, so a test that runs the command twice sees only the lines of the latest
    // run. The listener's second argument is ignored.
    ReportOutcome Run(const ReportRequest& request) {
        said.clear();
        return RunReportCommand(request,
                                [this](const std::string& line, bool) { said += line + "\n"; });
    }
    std::string Path(const std::string& name) const {
        return (fs::path(dir.path().toStdString()) / name).string();
    }
    // Has a folder of its own, apart from dir. The firmware copy therefore never shows up in dir,
    // which one test expects to find empty.
    FirmwareFolder firmware;
    QTemporaryDir dir;
    std::string said;
};

// Puts signals on channels 0 and 3, the channels these tests capture. A test can append a further
// setting after a comma, as the unplugged cable does.
const std::string TwoSines =
    "ch0=sine:2.06:437.3:2.048,ch3=sine:1.2:1001:2.1,noise=1,hd2=-72,dnl=1500:0.5,seed=4";

// Every line but the made line.
std::string WithoutMadeLine(const std::string& page) {
    // The pattern can't cross a line end, so it removes nothing beyond the line that holds the
    // paragraph. A page without that paragraph comes back unchanged.
    return std::regex_replace(page, std::regex(R"re(<p class="made">[^\n]*</p>)re"), "");
}

TEST_F(ReportRun, PageMadeAgainFromTheFilesIsTheSameButForItsMadeLine) {
    ReportRequest request = Request(TwoSines, {0, 3}, 2, 1024);
    const ReportOutcome outcome = Run(request);
    ASSERT_EQ(outcome.Status, 0) << said;
    ASSERT_EQ(outcome.RawFiles.size(), 2u);
    EXPECT_EQ(outcome.RawFiles[0], fs::path(Path("page-ch0.txt")));
    EXPECT_EQ(outcome.RawFiles[1], fs::path(Path("page-ch3.txt")));
    // stdout: each raw file with its summary, then the page.
    EXPECT_NE(outcome.Out.find(Path("page-ch3.txt") + "\n2 runs x 1024 samples of channel 3"),
              std::string::npos)
        << outcome.Out;
    EXPECT_TRUE(outcome.Out.ends_with(Path("page.html") + "\n")) << outcome.Out;
    const std::string fromModule = ReadAll(request.Out);
    ASSERT_FALSE(fromModule.empty());

    // Names only the files and a new page. Simulate, Channels, Runs and Samples are left as they
    // are by default, so what the second page shows of the set-up has to come from the files.
    ReportRequest again;
    again.Out = Path("again.html");
    again.Files = {Path("page-ch0.txt"), Path("page-ch3.txt")};
    again.Arguments = {"qdc7316", "--report", again.Out, again.Files[0], again.Files[1]};
    ASSERT_EQ(Run(again).Status, 0) << said;
    const std::string fromFiles = ReadAll(again.Out);
    // Together with the next check this confines the difference: the pages are not equal, yet
    // become equal once that one paragraph is cut from both.
    EXPECT_NE(fromModule, fromFiles); // the made line names its own command
    EXPECT_EQ(WithoutMadeLine(fromModule), WithoutMadeLine(fromFiles));
    // The set-up the files recorded: the module, the port, the simulated inputs.
    for (const std::string& shown :
         {std::string("Alder (simulated) on \\\\.\\COM2"),
          std::string("page-ch0.txt, page-ch3.txt"), std::string("2 runs x 1024 samples")})
        EXPECT_NE(fromFiles.find(shown), std::string::npos) << shown;
}

// "name=value" lines of --analyze.
std::map<std::string, std::string> AnalyzeFigures(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"qdc7316", "--analyze"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of words, so words must not grow or change once they
    // are taken.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    const ProgramOptions options = ParseProgramOptions(int(argv.size()), argv.data());
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. The
    // early return below then hands back an empty map.
    EXPECT_TRUE(options.analyze.has_value()) << options.error.toStdString();
    std::map<std::string, std::string> figures;
    if (!options.analyze)
        return figures;
    std::istringstream lines(RunAnalyzeCommand(*options.analyze).Out);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first equals sign. A limit is printed as name<=value, so the part before
        // the sign still ends in '<', which is dropped: "x<=0.120" is stored as x with "0.120".
        // Lines without an equals sign are passed over.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::string name = line.substr(0, equals);
        if (name.ends_with('<'))
            name.pop_back();
        figures[name] = line.substr(equals + 1);
    }
    return figures;
}

// The text of every cell of the page that carries a figure: (name, run) ->
// text, run 0 for the figure over all runs.
std::map<std::pair<std::string, int>, std::string> PageCells(const std::string& page) {
    std::map<std::pair<std::string, int>, std::string> cells;
    // Group 1 is all the attributes, group 2 the name and group 3 the text up to the next tag,
    // which may be empty. Names are lower-case letters and underscores only, so a data-name with a
    // digit in it is not collected.
    static const std::regex cell(R"re(<(?:td|span)([^>]*data-name="([a-z_]+)"[^>]*)>([^<]*)<)re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), cell);
         it != std::sregex_iterator(); ++it) {
        // Kept in a variable because the match in run points into this string. Searching all the
        // attributes finds data-run whether it stands before or after data-name.
        const std::string attributes = (*it)[1];
        std::smatch run;
        const int k = std::regex_search(attributes, run, std::regex(R"re(data-run="(\d+)")re"))
                          ? std::stoi(run[1])
                          : 0;
        cells[{(*it)[2], k}] = (*it)[3];
    }
    return cells;
}

TEST_F(ReportRun, EachRunsFiguresEqualWhatAnalyzePrintsForThatRun) {
    ReportRequest request = Request(TwoSines, {0}, 3, 2048);
    ASSERT_EQ(Run(request).Status, 0) << said;
    const auto cells = PageCells(ReadAll(request.Out));
    const std::string file = Path("page-ch0.txt");
    // The loop skips a figure that has no cell or an empty one, so a page without any figures
    // would pass unnoticed. The count prevents that: at least 45 comparisons, 15 for each of the
    // three runs, must have been made.
    int compared = 0;
    for (int run = 1; run <= 3; ++run) {
        const auto figures = AnalyzeFigures({file, "--run", std::to_string(run)});
        for (const auto& [name, text] : figures) {
            const auto cell = cells.find({name, run});
            if (cell == cells.end() || cell->second.empty()) // a figure of all runs together
                continue;
            SCOPED_TRACE(name + " of run " + std::to_string(run));
            // The page shows the same three decimals; a limit with its sign.
            std::string shown = cell->second;
            if (shown.starts_with("\u2264 "))
                shown = shown.substr(std::string("\u2264 ").size());
            // A figure that could not be worked out is printed as nan by --analyze and shown as a
            // dash on the page.
            EXPECT_EQ(shown, text == "nan" ? "\u2014" : text);
            ++compared;
        }
    }
    // Every spectrum and fit figure of every run was found on the page.
    EXPECT_GE(compared, 3 * 15);
    // The code-density figures take every run, as --analyze of the file does.
    const auto whole = AnalyzeFigures({file});
    for (const char* name :
         {"dnl_min_lsb", "dnl_max_lsb", "inl_min_lsb", "inl_max_lsb", "missing_codes"}) {
        SCOPED_TRACE(name);
        const auto cell = cells.find({name, 0});
        ASSERT_NE(cell, cells.end());
        const double shown = std::stod(cell->second);
        // Compared as numbers, with room for one step in the third decimal: 1.234 against 1.235
        // passes, against 1.236 fails. For missing_codes, a whole number, this means equality.
        EXPECT_NEAR(shown, std::stod(whole.at(name)), 0.0015);
    }
}

TEST_F(ReportRun, UnwritablePageIsRefusedBeforeConnecting) {
    ReportRequest request = Request(TwoSines, {0}, 1, 64);
    request.Out = Path("no/such/folder/page.html");
    const ReportOutcome outcome = Run(request);
    EXPECT_EQ(outcome.Status, CaptureBadArguments);
    EXPECT_NE(said.find("--report"), std::string::npos) << said;
    // An empty folder shows that no raw file was saved and also that the missing folders of the
    // page's path were not created.
    EXPECT_TRUE(fs::is_empty(dir.path().toStdString()));
}

TEST_F(ReportRun, LinkFailureKeepsTheChannelsCapturedAndWritesNoPage) {
    // The cable goes in the second channel's runs.
    ReportRequest request = Request(TwoSines + ",unplug=8000", {0, 3}, 2, 1024);
    // The checks below need the break to fall in run 2 of channel 3. Any earlier and that channel
    // would have no completed run to save, so unplug, the runs and the samples have to be changed
    // together.
    const ReportOutcome outcome = Run(request);
    EXPECT_EQ(outcome.Status, CaptureLinkFailure) << said;
    EXPECT_FALSE(fs::exists(request.Out));
    // Channel 0 whole, channel 3 with the run completed before the cable went.
    ASSERT_EQ(outcome.RawFiles.size(), 2u) << said;
    EXPECT_TRUE(fs::exists(Path("page-ch0.txt")));
    EXPECT_NE(said.find("link failure in run 2 of 2 of channel 3"), std::string::npos) << said;
    // The failure message gives the command that makes the page from what was saved, so the
    // captured runs need not be taken again.
    EXPECT_NE(said.find("make it from the files saved with: qdc7316 --report"), std::string::npos)
        << said;
}

TEST_F(ReportRun, FileThatIsNoMeasurementIsRefusedWithItsName) {
    // The first line starts with a semicolon, like the title line of a real measurement file; the
    // second holds a word where the rows should be numbers.
    std::ofstream(Path("notes.txt")) << "; title\nthe\n";
    ReportRequest request;
    request.Out = Path("page.html");
    request.Files = {Path("notes.txt")};
    EXPECT_EQ(Run(request).Status, CaptureBadArguments);
    EXPECT_NE(said.find("notes.txt"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(request.Out));
}

// A settings line that no save writes refuses the file with its line, as
// --analyze and the graph window do; so does a row of more fields than channels.
TEST_F(ReportRun, ImpossibleSettingsAreRefusedWithTheirLine) {
    // The settings text is written after ";~ " on the file's second line. The line number counts
    // from 1, and says is the message that follows the file's name.
    struct Case {
        std::string settings;
        std::size_t line;
        std::string says;
    };
    const Case cases[] = {
        {"MaxPossibleCode=99999999999999999999 MinPossibleCode=-99999999999999999999", 2,
         "declares an impossible code range: MaxPossibleCode=99999999999999999999"},
        {"MaxPossibleCode=0 MinPossibleCode=4095", 2,
         "declares an impossible code range, 4095 to 0"},
        {"SubLsbs=40 MaxPossibleCode=4095 MinPossibleCode=0", 2,
         "declares an impossible sub-LSB count, SubLsbs=40"},
        {"SubLsbs=-3 MaxPossibleCode=4095 MinPossibleCode=0", 2,
         "declares an impossible sub-LSB count, SubLsbs=-3"},
        {"MaxPossibleCode=4095 MinPossibleCode=0 Channels=2", 5,
         "holds more fields than the channels its settings line names (2)"},
    };
    for (const Case& c : cases) {
        std::ofstream file(Path("run.txt"), std::ios::binary);
        file << "; (Sample Run 1) 6.000000 ksps\r\n;~ " << c.settings << "\r\n";
        for (int r = 0; r < 64; ++r)
            file << "\t" << 2048 + (r % 7) * 100 << (r == 2 ? "\t5" : "") << "\r\n";
        // Closing sends the buffered text to the disk before the command reads the file. The next
        // case opens the same name and replaces its contents.
        file.close();
        ReportRequest request;
        request.Out = Path("page.html");
        request.Files = {Path("run.txt")};
        EXPECT_EQ(Run(request).Status, CaptureBadArguments) << c.settings;
        EXPECT_NE(
            said.find("Line " + std::to_string(c.line) + " of " + Path("run.txt") + " " + c.says),
            std::string::npos)
            << said;
        EXPECT_FALSE(fs::exists(request.Out));
    }
}

// The program itself: progress on stderr, the names on stdout, status 0.
TEST(ReportProgram, WritesThePageAndNamesIt) {
    // Declared before the child, so it is destroyed after it: ProgramChild ends a program that is
    // still running before its working folder is removed.
    QTemporaryDir dir;
    const QString page = dir.filePath("bench.html");
    ProgramChild program({"--report", page, "--simulate=ch2=sine:2.06:300:2.048", "--channel", "2",
                          "--runs", "2", "--samples", "512", "--fast"},
                         dir.path());
    ASSERT_TRUE(program.Start());
    // Allows up to five minutes. After it, Status gives the exit code, or -1 if a signal ended the
    // program.
    ASSERT_TRUE(program.WaitForExit(300000));
    EXPECT_EQ(program.Status(), 0) << program.Err();
    EXPECT_TRUE(program.Out().ends_with(page.toStdString() + "\n")) << program.Out();
    EXPECT_NE(program.Err().find("run 2 of 2"), std::string::npos) << program.Err();
    const std::string html = ReadAll(page.toStdString());
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.filePath("bench-ch2.txt").toStdString()));
}

} // namespace
