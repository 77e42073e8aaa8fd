// Several kits in one --capture or --report: the arguments that name them,
// each unit's runs in files of its own, a unit that fails beside one that
// completes, and the report's sections and comparison, on simulated benches.
#include "CaptureFixture.h"
#include "CaptureCommand.h"
#include "MeasurementFile.h"
#include "ProgramOptions.h"
#include "ReportCommand.h"
#include "SimulatedBench.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

// Follows several kits in one command from the words of the command line to the finished page. The
// first tests only parse, through Parse(), or derive file names; those on UnitsRun run whole
// captures and reports inside the test process, on simulated benches. There Request() describes
// the capture, Listener() feeds the progress and error lines into the fixture's `lines`, and the
// files written are read back to compare with the outcome. Capture files serve as input to reports
// in the later tests, which depend on the unit recorded in each file.
ProgramOptions Parse(std::vector<std::string> words) {
    return ParseWords(std::move(words));
}

// A file that cannot be opened gives an empty string, so a later search for text in a page fails
// rather than this function.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Says is only a part of the expected message, enough to tell which rule refused the words.
struct RefusedUnits {
    std::vector<std::string> Words;
    std::string Says;
};

class UnitArgumentsRefused : public ::testing::TestWithParam<RefusedUnits> {};

TEST_P(UnitArgumentsRefused, WithOneLineNamingTheArguments) {
    const ProgramOptions options = Parse(GetParam().Words);
    // Refused words must leave neither request behind, so a caller cannot start a capture or
    // report by overlooking the error.
    EXPECT_FALSE(options.capture.has_value());
    EXPECT_FALSE(options.report.has_value());
    EXPECT_NE(options.error.toStdString().find(GetParam().Says), std::string::npos)
        << options.error.toStdString();
    EXPECT_FALSE(options.error.contains('\n'));
}

// 0 and 17 lie just outside the range 1 to 16. The repeated port is written once as two words and
// once with an equals sign, so both spellings must be compared as the same port. The words are
// only parsed; no port is opened.
INSTANTIATE_TEST_SUITE_P(
    Units, UnitArgumentsRefused,
    ::testing::Values(
        RefusedUnits{{"--capture", "--simulate", "--port", "/dev/ttyS0", "--port", "/dev/ttyS1",
                      "--out", "f"},
                     "--simulate and --port exclude each other"},
        RefusedUnits{{"--capture", "--units", "2", "--out", "f"}, "--units needs --simulate"},
        RefusedUnits{{"--capture", "--port", "/dev/ttyS0", "--units", "2", "--out", "f"},
                     "with --port, give --port once for each kit"},
        RefusedUnits{{"--capture", "--simulate", "--units", "0", "--out", "f"},
                     "--units takes a whole number from 1 to 16"},
        RefusedUnits{{"--capture", "--simulate", "--units", "17", "--out", "f"}, "--units"},
        RefusedUnits{{"--capture", "--simulate", "--units", "2", "--units", "3", "--out", "f"},
                     "--units is given twice"},
        RefusedUnits{{"--capture", "--port", "/dev/ttyS0", "--port=/dev/ttyS0", "--out", "f"},
                     "--port /dev/ttyS0 is given twice"},
        RefusedUnits{{"--report", "r.html", "--units", "2", "--port", "/dev/ttyS0"},
                     "--units counts simulated kits"},
        RefusedUnits{{"--report", "r.html", "a.txt", "--units", "2"},
                     "--units applies to a capture, not to files"},
        RefusedUnits{{"--report", "r.html", "--simulate", "--port", "/dev/ttyS0"},
                     "takes one of"}));

TEST(UnitArgumentsTaken, EveryPortInOrderOrTheSimulatedUnits) {
    // Both spellings of --port are mixed to show that the order on the command line is kept,
    // whichever is used; that order numbers the units from 1.
    const ProgramOptions ports =
        Parse({"--capture", "--port", "/dev/ttyUSB0", "--port=/dev/ttyUSB1", "--port", "/dev/pts/5",
               "--out", "cap.txt"});
    ASSERT_TRUE(ports.capture) << ports.error.toStdString();
    EXPECT_EQ(ports.capture->AllPorts(),
              (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/pts/5"}));
    EXPECT_EQ(ports.capture->UnitCount(), 3);
    // Unit numbers start at 1, so 3 is the last of the three ports, and its number goes into the
    // name given with --out.
    const std::vector<CaptureTarget> third = ports.capture->UnitTargets(3);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].Out, "cap-unit3.txt");

    const ProgramOptions simulated =
        Parse({"--report", "r.html", "--simulate=noise=2", "--units", "3", "--channel", "0,2"});
    ASSERT_TRUE(simulated.report) << simulated.error.toStdString();
    EXPECT_EQ(simulated.report->Units, 3);

    // One unit keeps every name as it was.
    const ProgramOptions one = Parse({"--capture", "--simulate", "--out", "cap.txt"});
    ASSERT_TRUE(one.capture);
    // With a single unit the name carries no "-unit1", so a script written for one kit finds its
    // file.
    EXPECT_EQ(one.capture->UnitTargets(1).front().Out, "cap.txt");
}

TEST(UnitFileNames, NameTheUnitBeforeTheExtension) {
    // The unit goes before the last dot only: run.1.csv becomes run.1-unit2.csv. The leading dot
    // of .hidden starts no extension, so the unit goes at the end there.
    const std::pair<std::string, std::string> cases[] = {
        {"cap.txt", "cap-unit2.txt"},
        {"out/run.1.csv", "out/run.1-unit2.csv"},
        {"cap", "cap-unit2"},
        {"/tmp/.hidden", "/tmp/.hidden-unit2"},
    };
    for (const auto& [asked, named] : cases)
        EXPECT_EQ(UnitFileName(asked, 2), named) << asked;
    // The channel comes before the unit in the arguments but after it in the name: channel 3 of
    // unit 2 gives r-unit2-ch3.txt. Without a unit that part is left out. The page's .html gives
    // way to .txt.
    EXPECT_EQ(RawFileName("out/r.html", 3, 2), fs::path("out/r-unit2-ch3.txt"));
    EXPECT_EQ(RawFileName("out/r.html", 3), fs::path("out/r-ch3.txt"));
}

class UnitsRun : public CaptureFixture {
protected:
    // The noise in the simulated signal is what lets tests tell units apart: all of them get the
    // same sine. Out is the name before a unit is added, so with several units nothing is written
    // to cap.txt itself.
    CaptureRequest Request(int units, int samples, int runs) {
        CaptureRequest request;
        request.Simulate = "ch2=sine:1.5:50,noise=2";
        request.Units = units;
        request.Channel = 2;
        request.Samples = samples;
        request.Runs = runs;
        request.Fast = true;
        request.Out = Path("cap.txt");
        return request;
    }
};

TEST_F(UnitsRun, EachUnitCapturesIntoItsOwnFileWithItsOwnNoise) {
    for (int count : {2, 3}) {
        SCOPED_TRACE(std::to_string(count) + " units");
        // Without this the lines of the pass with two units could satisfy the checks of the pass
        // with three.
        lines.clear();
        const CaptureOutcome outcome = RunCaptureCommand(Request(count, 128, 2), Listener());
        ASSERT_EQ(outcome.Status, CaptureDone) << Said();
        ASSERT_EQ(outcome.Files.size(), std::size_t(count));
        // Equal sets of codes collapse into one entry, so the size at the end shows whether two
        // units delivered the same samples.
        std::set<std::vector<int>> distinct;
        for (int unit = 1; unit <= count; ++unit) {
            const std::string file = Path("cap-unit" + std::to_string(unit) + ".txt");
            // Files come in the order of the units: unit 1 at index 0.
            EXPECT_EQ(outcome.Files[std::size_t(unit - 1)].Path, fs::path(file));
            EXPECT_EQ(outcome.Files[std::size_t(unit - 1)].Unit, unit);
            // stdout names the file and its summary, as for one kit.
            EXPECT_NE(outcome.Out.find(file + "\n2 runs x 128 samples of channel 2 of unit " +
                                       std::to_string(unit) + " (256 samples)"),
                      std::string::npos)
                << outcome.Out;
            const MeasurementRead read = ReadMeasurementsFile(file);
            ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
            // The unit is recorded inside the file as well as in its name; a report made from
            // files can then tell the units apart.
            EXPECT_EQ(read.Data.Settings.ExtraValue("Unit"), std::to_string(unit));
            EXPECT_EQ(read.Data.Settings.ExtraValue("Channel"), "2");
            const std::vector<int> codes = Codes(read.Data);
            // 2 runs x 128 samples, one after the other in the same file.
            ASSERT_EQ(codes.size(), 256u);
            distinct.insert(codes);
            // Progress names the unit and its bench's seed.
            const std::string progress = "unit " + std::to_string(unit) + " (simulated, seed " +
                                         std::to_string(7316 + unit - 1) + "): run 2 of 2";
            // The lines of all units share one list, so the line is looked for anywhere in it.
            // Seeds count up from 7316: unit 2 has 7317 and unit 3 has 7318.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.starts_with(progress);
            })) << Said();
        }
        EXPECT_EQ(distinct.size(), std::size_t(count)); // every unit's noise its own
        EXPECT_FALSE(fs::exists(Path("cap.txt")));
    }
    // Unit 1 of several is the bench a single --simulate makes.
    const std::vector<int> unitOne = Codes(ReadMeasurementsFile(Path("cap-unit1.txt")).Data);
    // `unitOne` was read from the pass with three units, the last to write cap-unit1.txt. A single
    // kit starts from the same seed, 7316, so all 256 codes must agree, noise included.
    ASSERT_EQ(RunCaptureCommand(Request(1, 128, 2), Listener()).Status, CaptureDone) << Said();
    const MeasurementRead single = ReadMeasurementsFile(Path("cap.txt"));
    // A lone kit's file records no unit at all, rather than unit 1; reports treat the two
    // differently.
    EXPECT_FALSE(single.Data.Settings.HasExtra("Unit"));
    EXPECT_EQ(Codes(single.Data), unitOne);
}

struct PulledCase {
    std::set<int> Pulled; // the units whose cable goes after their second run
    int Status;
};

TEST_F(UnitsRun, AUnitPulledMidRunKeepsItsCompleteRunsAndTheOthersGoOn) {
    // One unit of two lost is a partial failure; with both lost no unit completed, and the whole
    // command takes the status of the link failure.
    const PulledCase cases[] = {{{1}, CapturePartlyFailed}, {{1, 2}, CaptureLinkFailure}};
    for (const PulledCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Pulled.size()) + " pulled");
        // The files of the case before would otherwise pass for this one's. Removing a name that
        // does not exist, as in the first case, is no error.
        for (const char* name : {"cap-unit1.txt", "cap-unit2.txt"})
            fs::remove(Path(name));
        lines.clear();
        const CaptureRequest request = Request(2, 64, 4);
        std::string error;
        // The units are made here, not by RunCaptureCommand, because the test needs hold of their
        // benches to pull a cable during the capture.
        std::vector<CaptureUnit> units = MakeCaptureUnits(request, error);
        ASSERT_EQ(units.size(), 2u) << error;
        // The shared pointers keep the benches within reach of the callback after the units
        // themselves are moved into RunCaptureUnits.
        std::map<int, std::shared_ptr<sim::SimulatedBench>> benches;
        for (const CaptureUnit& unit : units)
            benches[unit.Number] = unit.Bench;
        // Called for each line while the capture is under way, so the unplugging is tied to the
        // progress of that very unit and not to time: after its line for run 2 the link is gone,
        // and run 3 is the one that fails. The bracket after the number keeps unit 1 from matching
        // a unit 10.
        onLine = [&](const std::string& line) {
            for (int unit : c.Pulled)
                if (line.starts_with("unit " + std::to_string(unit) + " (") &&
                    line.find("): run 2 of 4") != std::string::npos)
                    benches.at(unit)->Unplug();
        };
        const CaptureOutcome outcome = RunCaptureUnits(request, std::move(units), Listener());
        // The fixture's member outlives this pass, while the callback refers to `c` and `benches`,
        // which do not.
        onLine = nullptr;
        EXPECT_EQ(outcome.Status, c.Status) << Said();
        ASSERT_EQ(outcome.Units.size(), 2u);
        for (int unit : {1, 2}) {
            const bool pulled = c.Pulled.count(unit) > 0;
            SCOPED_TRACE("unit " + std::to_string(unit));
            EXPECT_EQ(outcome.Units[std::size_t(unit - 1)].Status,
                      pulled ? CaptureLinkFailure : CaptureDone);
            const MeasurementRead read =
                ReadMeasurementsFile(Path("cap-unit" + std::to_string(unit) + ".txt"));
            ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
            // 2 complete runs x 64 samples are 128 rows for a pulled unit; the other has all 4
            // runs, 256 rows. Nothing of the broken third run may be in the file.
            EXPECT_EQ(read.Data.RowCount(), pulled ? 128u : 256u);
            EXPECT_TRUE(
                read.Data.Title.startsWith(pulled ? "(Sample Runs 1-2)" : "(Sample Runs 1-4)"));
            const std::string failure = "qdc7316: unit " + std::to_string(unit) +
                                        " (simulated, seed " + std::to_string(7315 + unit) +
                                        "): link failure in run 3 of 4: ";
            // Compared with `pulled`, the search works both ways: the line must be there for a
            // pulled unit and must be absent for the other.
            EXPECT_EQ(Said().find(failure) != std::string::npos, pulled) << Said();
        }
        EXPECT_NE(Said().find("2 complete runs are saved"), std::string::npos) << Said();
        // This line names who failed and who completed, so it is expected only when there are
        // both; with the two units pulled it must not appear.
        EXPECT_EQ(Said().find("1 of 2 units failed (unit 1 (simulated, seed 7316)); unit 2 "
                              "(simulated, seed 7317) completed") != std::string::npos,
                  c.Status == CapturePartlyFailed)
            << Said();
    }
}

// The figure cells of a page: (section id, figure name) -> value, for the
// value over the runs of each unit's channel.
std::map<std::pair<std::string, std::string>, double> UnitValues(const std::string& page) {
    // The page is searched from top to bottom for two kinds of match: a section heading sets `id`,
    // and each value cell after it is filed under that id until the next heading. A name that
    // comes twice in one section keeps its last value.
    std::map<std::pair<std::string, std::string>, double> values;
    // A channel section's id, or a value cell of the section last opened.
    static const std::regex token(
        R"re(<section class="channel" id="([a-z0-9-]+)">|<td class="value[^"]*" data-name="([a-z_]+)" data-value="([^"]+)")re");
    std::string id;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), token);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[1].matched)
            id = (*it)[1].str();
        else
            values[{id, (*it)[2].str()}] = std::stod((*it)[3].str());
    }
    return values;
}

// Every line but the made line.
std::string WithoutMadeLine(const std::string& page) {
    // The made line is the only place where a page from a capture and a page from its files may
    // differ; it is cut out up to its closing tag.
    return std::regex_replace(page, std::regex(R"re(<p class="made">[^\n]*</p>)re"), "");
}

TEST_F(UnitsRun, ReportOfTwoUnitsHasASectionEachAndComparesThem) {
    ReportRequest request;
    request.Simulate = "ch0=sine:2.06:437.3:2.048,noise=1.5,hd2=-72";
    request.Units = 2;
    request.Channels = {0};
    request.Runs = 2;
    request.Samples = 1024;
    request.Fast = true;
    request.Out = Path("page.html");
    request.Arguments = {"qdc7316", "--report", request.Out, "--simulate=" + *request.Simulate,
                         "--units", "2"};
    const ReportOutcome outcome = RunReportCommand(request, Listener());
    ASSERT_EQ(outcome.Status, CaptureDone) << Said();
    // Raw files are named after the page, unit by unit, with the unit before the channel.
    EXPECT_EQ(outcome.RawFiles,
              (std::vector<fs::path>{Path("page-unit1-ch0.txt"), Path("page-unit2-ch0.txt")}));
    const std::string page = ReadAll(request.Out);
    for (const char* id : {"id=\"unit-1\"", "id=\"unit-2\"", "id=\"unit-1-channel-0\"",
                           "id=\"unit-2-channel-0\"", "id=\"comparison\""})
        EXPECT_NE(page.find(id), std::string::npos) << id;
    // Seed 7317 is 7316 + 1, so this is unit 2. With the escapes of the C++ string undone, the
    // page has to show \\.\COM2.
    EXPECT_NE(page.find("Alder (simulated, seed 7317) on \\\\.\\COM2"), std::string::npos);

    // The spread between units is the sd of the figures each unit's section shows.
    const auto values = UnitValues(page);
    static const std::regex between(
        R"re(<td class="between" data-figure="([a-z_]+)" data-between="([^"]+)")re");
    int compared = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), between);
         it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1].str();
        SCOPED_TRACE(name);
        // at() throws when a unit's section lacks a figure that the comparison shows, which fails
        // the test.
        const double a = values.at({"unit-1-channel-0", name});
        const double b = values.at({"unit-2-channel-0", name});
        // For two values the sample standard deviation is |a - b| / sqrt(2): 10 and 12 have the
        // mean 11, squared deviations 1 + 1 = 2, divided by n - 1 = 1, and the root is 1.414, as
        // is 2 / 1.414. The tolerance grows with the figure but never falls below 1e-9.
        EXPECT_NEAR(std::stod((*it)[2].str()), std::abs(a - b) / std::sqrt(2.0),
                    1e-9 * (1 + std::abs(a)));
        ++compared;
    }
    // Without a lower limit the loop would also pass on a page where the pattern finds no cell.
    EXPECT_GE(compared, 10);

    // The same page from the files, but for its made line.
    ReportRequest again;
    again.Out = Path("again.html");
    // Given in reverse, unit 2 first: the page must still come out the same, so the sections
    // follow the units recorded in the files and not the order of the arguments.
    again.Files = {Path("page-unit2-ch0.txt"), Path("page-unit1-ch0.txt")};
    again.Arguments = {"qdc7316", "--report", again.Out, again.Files[0], again.Files[1]};
    ASSERT_EQ(RunReportCommand(again, Listener()).Status, CaptureDone) << Said();
    const std::string fromFiles = ReadAll(again.Out);
    // Shows that the two pages do differ as a whole, so the next comparison depends on leaving out
    // the made line.
    EXPECT_NE(page, fromFiles);
    EXPECT_EQ(WithoutMadeLine(page), WithoutMadeLine(fromFiles));
}

TEST_F(UnitsRun, ReportRefusesFilesOfUnitsMixedWithAFileOfNone) {
    ASSERT_EQ(RunCaptureCommand(Request(2, 64, 1), Listener()).Status, CaptureDone) << Said();
    // The second capture writes cap.txt beside the unit files, and being of one kit it records no
    // unit.
    CaptureRequest single = Request(1, 64, 1);
    ASSERT_EQ(RunCaptureCommand(single, Listener()).Status, CaptureDone) << Said();
    // Drops what the two captures said, so the message looked for below can only come from the
    // report.
    lines.clear();
    ReportRequest request;
    request.Out = Path("page.html");
    request.Files = {Path("cap-unit1.txt"), Path("cap.txt")};
    EXPECT_EQ(RunReportCommand(request, Listener()).Status, CaptureBadArguments);
    EXPECT_NE(Said().find("cap.txt records no unit"), std::string::npos) << Said();
    // The refusal has to come before any page is written.
    EXPECT_FALSE(fs::exists(request.Out));
}

} // namespace
