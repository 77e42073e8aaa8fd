// qdc7316 --analyze: its options, the figures it prints for saved files, the
// files it refuses, and the program itself run without a display.
#include "AnalyzeCommand.h"
#include "MeasurementFile.h"
#include "ProgramOptions.h"
#include "RecordStore.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <numbers>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// SavedFilePrintsEveryFigure and ProgramRunsWithoutADisplay compare this whole list with the names
// Parse() collects, so it fixes the print order as well as the set. A figure added to, removed
// from or moved in the output has to change here too. The names stand without the "<" of an upper
// limit, which Parse() strips.
const std::vector<std::string> FigureNames{"fundamental_hz",
                                           "fundamental_dbfs",
                                           "snr_db",
                                           "sinad_db",
                                           "enob_bits",
                                           "enob_fs_bits",
                                           "thd_db",
                                           "sfdr_dbc",
                                           "noise_floor_dbfs",
                                           "dnl_min_lsb",
                                           "dnl_max_lsb",
                                           "inl_min_lsb",
                                           "inl_max_lsb",
                                           "missing_codes",
                                           "fit_amplitude_codes",
                                           "fit_offset_codes",
                                           "fit_frequency_hz",
                                           "fit_phase_deg",
                                           "fit_residual_rms_lsb",
                                           "fit_sinad_db",
                                           "fit_enob_bits",
                                           "samples",
                                           "tone_span_bins",
                                           "histogram_samples",
                                           "dnl_uncertainty_lsb",
                                           "inl_uncertainty_lsb"};

// A 441 Hz sine of 1500 codes with noise of 1 LSB, 4096 samples at 6 ksps.
std::vector<long> NoisySine() {
    // The fixed seed makes every call return the same record. Tests rely on that when they save
    // NoisySine() under several names and compare the printed text for equality.
    std::mt19937_64 random(17);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<long> values;
    // The peaks lie near 548 and 3548, far enough inside 0 to 4095 that the noise cannot make the
    // sine clip. The histogram test therefore has no figures for this record.
    for (int n = 0; n < 4096; ++n)
        values.push_back(std::lround(
            2048 + 1500 * std::sin(2 * std::numbers::pi * 441.0 * n / 6000) + noise(random)));
    return values;
}
// Signal power is 1500²/2 = 1,125,000 and noise power is 1 for the added noise plus 1/12 for
// rounding to whole codes, which gives 10·log10(1,125,000 / 1.0833), about 60.16 dB.
const double NoisySineSnr = 10 * std::log10(1500.0 * 1500 / 2 / (1 + 1.0 / 12));

// The figures of one output, kept three ways: names holds the print order and would show a
// duplicate, values gives access by name, and upperLimits holds the names printed with "<=". A
// name in upperLimits is in the other two as well, without its "<".
struct Printed {
    std::vector<std::string> names;
    std::map<std::string, double> values;
    std::set<std::string> upperLimits;
};

// Reads the figures back from the text on stdout. std::stod accepts "nan", so a figure without a
// value arrives as NaN and has to be checked with std::isnan; text that is no number throws and
// fails the test.
Printed Parse(const std::string& out) {
    Printed printed;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // "name=value", or "name<=value" for an upper limit.
        const auto equals = line.find('=');
        // The first "=" splits the line, and a "<" just before it belongs to the mark and not to
        // the name. For "thd_db<=-80.5" the "=" is at index 7 and nameEnd becomes 6, so the name
        // is "thd_db" and the value -80.5.
        const auto nameEnd = equals > 0 && line[equals - 1] == '<' ? equals - 1 : equals;
        printed.names.push_back(line.substr(0, nameEnd));
        printed.values[line.substr(0, nameEnd)] = std::stod(line.substr(equals + 1));
        if (nameEnd != equals)
            printed.upperLimits.insert(line.substr(0, nameEnd));
    }
    return printed;
}

// GoogleTest builds a new fixture for each test, so each has a temporary folder of its own that is
// deleted with the fixture. Equal file names in different tests do not meet.
class AnalyzeCommandTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Only joins the folder and the name; nothing is created. Tests use it for files they write
    // themselves and for files that must not exist.
    std::string Path(const std::string& name) const {
        return (fs::path(folder.path().toStdString()) / name).string();
    }
    // Saves the values as channel `channel` of a graph, as the graph window does.
    std::string Save(const std::string& name, const std::vector<long>& values,
                     const QString& title = "(Sample Run 1) 6.000000 ksps",
                     bool headerAndLineNumbers = false, unsigned channel = 0) {
        TOrvTape store(nullptr, 1, unsigned(values.size()));
        for (long v : values)
            store.DataPointCh(channel, v);
        MeasurementHeader header;
        header.Title = title;
        // This goes into the saved file as the upper end of its code range, so values passed to
        // Save() should stay within 0 to 4095 unless a refusal is wanted.
        header.MaxPossibleCode = 4095;
        header.IncludeHeaderLine = headerAndLineNumbers;
        header.IncludeLineNumbers = headerAndLineNumbers;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string. A failed save is reported, and the path is still
        // returned.
        EXPECT_FALSE(SaveMeasurements(Path(name), store, header).Failed());
        return Path(name);
    }
    // Runs the command inside the test process, with everything but files, channel and input shape
    // left at the defaults of AnalyzeRequest. Tests that need a rate, a run, a window or bipolar
    // coding fill in a request themselves.
    static AnalyzeOutcome Run(std::vector<std::string> files,
                              std::optional<int> channel = std::nullopt,
                              analysis::InputShape input = analysis::InputShape::Sine) {
        AnalyzeRequest request;
        request.Files = std::move(files);
        request.Channel = channel;
        request.Input = input;
        return RunAnalyzeCommand(request);
    }
};

// Checks every group of figures against values worked out from the known sine and noise, not
// against stored output. The title's 6 ksps is what turns cycles per sample into 441 Hz.
TEST_F(AnalyzeCommandTest, SavedFilePrintsEveryFigure) {
    const AnalyzeOutcome outcome = Run({Save("run.txt", NoisySine())});
    EXPECT_EQ(outcome.Status, 0);
    const Printed printed = Parse(outcome.Out);
    EXPECT_EQ(printed.names, FigureNames);
    EXPECT_NEAR(printed.values.at("fundamental_hz"), 441.0, 0.01); // 6 ksps from the title
    // Full scale is an amplitude of half the 4096 codes, so 1500 codes are 20·log10(1500/2048),
    // about -2.71 dBFS.
    EXPECT_NEAR(printed.values.at("fundamental_dbfs"), 20 * std::log10(1500.0 / 2048), 0.01);
    EXPECT_NEAR(printed.values.at("snr_db"), NoisySineSnr, 0.5);
    // Ties two printed figures to each other, so it holds whatever the noise of this record
    // happens to be.
    EXPECT_NEAR(printed.values.at("enob_bits"), (printed.values.at("sinad_db") - 1.76) / 6.02,
                0.001);
    // The sine does not clip: no histogram test, and the reason on stderr.
    EXPECT_TRUE(std::isnan(printed.values.at("dnl_max_lsb")));
    EXPECT_TRUE(std::isnan(printed.values.at("missing_codes")));
    EXPECT_NE(outcome.Err.find("raise its amplitude"), std::string::npos) << outcome.Err;
    // A sine without harmonics: THD only as a bound, marked so.
    EXPECT_EQ(printed.upperLimits, std::set<std::string>{"thd_db"});
    EXPECT_NE(outcome.Err.find("THD is below"), std::string::npos) << outcome.Err;
    // The sine fit of the same record: sin is cos 90 degrees late.
    EXPECT_NEAR(printed.values.at("fit_amplitude_codes"), 1500, 0.2);
    EXPECT_NEAR(printed.values.at("fit_offset_codes"), 2048, 0.1);
    EXPECT_NEAR(printed.values.at("fit_frequency_hz"), 441.0, 0.001);
    EXPECT_NEAR(printed.values.at("fit_phase_deg"), -90.0, 0.1);
    // Added noise of variance 1 and rounding error of variance 1/12 are independent, so their
    // variances add: the residual is sqrt(1.0833), about 1.04 LSB.
    const double rms = std::sqrt(1 + 1.0 / 12);
    EXPECT_NEAR(printed.values.at("fit_residual_rms_lsb"), rms, 0.05 * rms);
    // The fit takes its signal level from the amplitude and its noise from the residual:
    // 1500/sqrt(2)/1.04 is about 1019, or 60.16 dB, the same as the SNR computed from powers.
    EXPECT_NEAR(printed.values.at("fit_sinad_db"), 20 * std::log10(1500 / std::sqrt(2) / rms), 0.5);
    // An ideal converter leaves a residual of 1/sqrt(12) LSB, for which this expression gives
    // exactly 12 bits. With 1.04 LSB it gives log2(4096/3.606), about 10.15 bits.
    EXPECT_NEAR(printed.values.at("fit_enob_bits"), std::log2(4096 / (rms * std::sqrt(12))), 0.05);
    // A fit that succeeds must not write a message about itself.
    EXPECT_EQ(outcome.Err.find("sine fit"), std::string::npos) << outcome.Err;
}

// A record longer than the part copied for the fit's start: the fit still
// finds the sine of every sample.
TEST_F(AnalyzeCommandTest, LongRecordIsFittedWhole) {
    // The tone lies between the spectrum's bins, which are 6000/300,000 = 0.02 Hz apart. The
    // frequency tolerance below is far narrower than that, so picking the nearest bin would not
    // pass.
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<long> values;
    for (int n = 0; n < 300'000; ++n)
        values.push_back(
            std::lround(2048 + 1800 * std::cos(2 * std::numbers::pi * 1234.5678 * n / 6000 + 1.0) +
                        noise(random)));
    const AnalyzeOutcome outcome = Run({Save("long.txt", values)});
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    const Printed printed = Parse(outcome.Out);
    EXPECT_EQ(printed.values.at("samples"), 300'000);
    EXPECT_NEAR(printed.values.at("fit_frequency_hz"), 1234.568, 0.0015);
    EXPECT_NEAR(printed.values.at("fit_amplitude_codes"), 1800, 0.05);
    // The record is made with cos and a phase of 1 radian at sample 0, so the expected phase is
    // simply 1 radian in degrees, about 57.3. NoisySine() uses sin and so expects -90.
    EXPECT_NEAR(printed.values.at("fit_phase_deg"), 180 / std::numbers::pi, 0.05);
    const double rms = std::sqrt(1 + 1.0 / 12);
    EXPECT_NEAR(printed.values.at("fit_residual_rms_lsb"), rms, 0.02 * rms);
}

// A file of joined sampling runs: the spectrum and the fit take the run
// asked for, as if it were a file of its own; the histogram test all runs.
TEST_F(AnalyzeCommandTest, JoinedRunsGiveTheSpectrumOfOneRun) {
    // Each run has a tone of its own, so a spectrum or fit taken from the wrong run, or from
    // several runs at once, shows in the frequency.
    const double runHz[] = {300.0, 441.0, 612.5, 905.0};
    std::vector<long> joined;
    std::vector<std::vector<long>> runs;
    std::mt19937_64 random(23);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (const double hz : runHz) {
        runs.emplace_back();
        for (int n = 0; n < 2048; ++n)
            runs.back().push_back(std::lround(
                2048 + 1500 * std::sin(2 * std::numbers::pi * hz * n / 6000) + noise(random)));
        // runs keeps each run separately and joined holds the same samples end to end, so the
        // joined file can be compared with files of the single runs.
        joined.insert(joined.end(), runs.back().begin(), runs.back().end());
    }
    // The "1-4" in the title declares four runs; the 8192 records then divide into 2048 each.
    const std::string file = Save("runs.txt", joined, "(Sample Runs 1-4) 6.000000 ksps");
    // Up to the histogram test's figures, and the fit's and the samples'.
    auto spectrumPart = [](const std::string& out) {
        // The histogram figures have to be left out of the comparison: the joined file counts 8192
        // samples there and a single run only 2048. Everything before dnl_min belongs to the
        // spectrum, and the loop below adds the chosen lines that are printed later.
        std::string part = out.substr(0, out.find("dnl_min"));
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("fit_") || line.starts_with("samples=") ||
                line.starts_with("tone_span"))
                part += line + "\n";
        return part;
    };
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE(run);
        AnalyzeRequest request;
        request.Files = {file};
        // The first pass leaves Run unset, which proves that run 1 is the default and that the
        // note on stderr names it all the same.
        if (run > 1)
            request.Run = run;
        const AnalyzeOutcome outcome = RunAnalyzeCommand(request);
        // ASSERT ends the test here, since figures of a failed run could not be parsed in the
        // lines that follow.
        ASSERT_EQ(outcome.Status, 0) << outcome.Err;
        const AnalyzeOutcome alone =
            Run({Save("run" + std::to_string(run) + ".txt", runs[std::size_t(run - 1)])});
        // Equal text, not nearly equal numbers: the other runs must have no influence at all on
        // these figures.
        EXPECT_EQ(spectrumPart(outcome.Out), spectrumPart(alone.Out));
        const Printed printed = Parse(outcome.Out);
        EXPECT_NEAR(printed.values.at("fit_frequency_hz"), runHz[run - 1], 0.01);
        EXPECT_EQ(printed.values.at("samples"), 2048);
        EXPECT_EQ(printed.values.at("histogram_samples"), 8192);
        EXPECT_NE(outcome.Err.find("qdc7316: spectrum: the spectrum is of run " +
                                   std::to_string(run) +
                                   " of 4 (2048 samples): the runs are not contiguous in time, "
                                   "so a spectrum takes one run (see --run); the histogram test "
                                   "takes all runs\n"),
                  std::string::npos)
            << outcome.Err;
    }
    // A file of one run has no note.
    EXPECT_EQ(Run({Save("one.txt", NoisySine())}).Err.find("the spectrum is of run"),
              std::string::npos);
}

// Covers a run number beyond the file's runs, a record count that does not divide into the
// declared runs, and a second run asked of a file that holds one.
TEST_F(AnalyzeCommandTest, RunsThatTheFileDoesNotHoldAreRefused) {
    const std::string joined = Save("runs.txt", NoisySine(), "(Sample Runs 1-4) 6.000000 ksps");
    // Runs 3 to 5 are three runs, and 4096 = 3·1365 + 1 leaves a record over. The case below asks
    // for run 1, which would exist, so the refusal comes from the division and not from the run
    // number.
    const std::string uneven = Save("uneven.txt", NoisySine(), "(Sample Runs 3-5) 6.000000 ksps");
    const std::string single = Save("single.txt", NoisySine());
    struct Case {
        std::string file;
        int run;
        std::string says;
    };
    const Case cases[] = {
        {joined, 5, "--run 5: " + joined + " holds 4 sampling runs"},
        {uneven, 1,
         uneven + ": holds 4096 records of channel 0, which do not divide into the 3 runs"},
        {single, 2, "--run 2: " + single + " holds one sampling run"},
    };
    for (const Case& c : cases) {
        AnalyzeRequest request;
        request.Files = {c.file};
        request.Run = c.run;
        const AnalyzeOutcome outcome = RunAnalyzeCommand(request);
        EXPECT_EQ(outcome.Status, 2) << c.says;
        EXPECT_TRUE(outcome.Out.empty());
        EXPECT_TRUE(outcome.Err.starts_with("qdc7316: " + c.says)) << outcome.Err;
        // One line end means that the refusal is the only message, with no notes of a started
        // analysis around it.
        EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
    }
    // Run 1 is accepted for a file with a single run, so --run does not require joined runs.
    AnalyzeRequest request;
    request.Files = {single};
    request.Run = 1;
    EXPECT_EQ(RunAnalyzeCommand(request).Status, 0);
}

TEST_F(AnalyzeCommandTest, HeaderLineLineNumbersAndEmptyColumnsAreNotData) {
    // The plain file's output is the reference. Each other file holds the same samples, so a
    // header, a line number or an empty field taken as data would change the text.
    const std::string plain = Run({Save("plain.txt", NoisySine())}).Out;
    const std::string title = "(Sample Run 1) 6.000000 ksps";
    // A sampling run of channel 2 leaves column 0 empty: its settings line
    // names channel 2 as column 1's.
    const std::string files[] = {Save("header.txt", NoisySine(), title.c_str(), true),
                                 Save("channel2.txt", NoisySine(), title.c_str(), false, 2),
                                 Save("both.txt", NoisySine(), title.c_str(), true, 2)};
    for (const std::string& file : files) {
        const AnalyzeOutcome outcome = Run({file});
        EXPECT_EQ(outcome.Status, 0) << outcome.Err;
        EXPECT_EQ(outcome.Out, plain) << file;
    }
    // Naming channel 2 gives the same result as naming none, so the default had found the column
    // with data.
    EXPECT_EQ(Run({files[1]}, 2).Out, plain);
    // The empty field holds no channel, and the file holds no other.
    for (const int other : {0, 1})
        EXPECT_NE(
            Run({files[1]}, other).Err.find("the data has no channel " + std::to_string(other)),
            std::string::npos)
            << other;
}

// A title without a rate falls back to 6 ksps, with a note on stderr; a rate given in the request
// replaces the fallback and silences the note.
TEST_F(AnalyzeCommandTest, RateFromTheTitleOrTheOption) {
    const std::string file = Save("realtime.txt", NoisySine(), "Real Time Data");
    AnalyzeOutcome outcome = Run({file});
    EXPECT_NEAR(Parse(outcome.Out).values.at("fundamental_hz"), 441.0, 0.01);
    EXPECT_NE(outcome.Err.find("names no sample rate"), std::string::npos) << outcome.Err;
    AnalyzeRequest request;
    request.Files = {file};
    request.Rate = 10; // a reading every 100 ms
    outcome = RunAnalyzeCommand(request);
    // The tone has 441/6000 cycles per sample whatever the rate, so at 10 samples per second it is
    // 441/600 = 0.735 Hz.
    EXPECT_NEAR(Parse(outcome.Out).values.at("fundamental_hz"), 441.0 / 600, 1e-4);
    EXPECT_EQ(outcome.Err.find("names no sample rate"), std::string::npos);
}

TEST_F(AnalyzeCommandTest, SeveralFilesJoinForTheHistogramTest) {
    // A ramp over the even codes and one over the odd codes: each alone
    // misses half the codes (so many samples that their absence is
    // significant), together none.
    std::vector<long> even, odd;
    // Each file gets 2048 codes with 30 samples each, 61,440 in all. Joined, every code from 0 to
    // 4095 has exactly 30 samples, which makes the expected DNL zero.
    for (int code = 0; code < 4096; code += 2)
        for (int repeat = 0; repeat < 30; ++repeat) {
            even.push_back(code);
            odd.push_back(code + 1);
        }
    const std::string a = Save("even.txt", even), b = Save("odd.txt", odd);
    // The ramp shape tells the histogram test to expect equal counts for the codes. Channel 0 is
    // given only because the shape is the third argument of Run().
    const std::string aloneOut = Run({a}, 0, analysis::InputShape::Ramp).Out;
    // The expected count is (4093 - 1)/2 + 1 = 2047. Code 4095 is not in it, although the even
    // ramp has no sample there either.
    EXPECT_EQ(Parse(aloneOut).values.at("missing_codes"), 2047); // 1, 3, ... 4093
    const std::string bothOut = Run({a, b}, 0, analysis::InputShape::Ramp).Out;
    const Printed both = Parse(bothOut);
    EXPECT_EQ(both.values.at("missing_codes"), 0);
    EXPECT_NEAR(both.values.at("dnl_max_lsb"), 0.0, 1e-9);
    // The spectrum is the first file's.
    EXPECT_EQ(bothOut.substr(0, bothOut.find("dnl_min")),
              aloneOut.substr(0, aloneOut.find("dnl_min")));
}

// In each case the last file of the list is the one at fault, and the message must begin with its
// path. The case of a good file followed by a short one shows that one bad file refuses the whole
// request, with nothing printed for the good one.
TEST_F(AnalyzeCommandTest, BadFilesGiveStatusTwoAndOneLine) {
    const std::string good = Save("good.txt", NoisySine());
    const std::string shortFile = Save("short.txt", std::vector<long>(31, 2000));
    // Opening the stream creates the file, and nothing is written to it, so it exists with a size
    // of zero.
    std::ofstream(Path("empty.txt")).flush();
    // The explicit length of 6 keeps the zero byte, at which a plain C string would end. The
    // literal is split because "\034" in one piece would be read as a single octal escape instead
    // of a zero byte followed by "34".
    std::ofstream(Path("binary.txt"), std::ios::binary) << std::string("12\0"
                                                                       "34\n",
                                                                       6);
    fs::create_directory(Path("folder"));
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{Path("missing.txt")}, 0},
        {{Path("folder")}, 0},
        {{Path("empty.txt")}, 0},
        {{Path("binary.txt")}, 0},
        {{shortFile}, 0},
        {{good, shortFile}, 0},
        {{good}, 3}, // a channel the file does not have
    };
    for (const auto& [files, channel] : cases) {
        const AnalyzeOutcome outcome = Run(files, channel);
        EXPECT_EQ(outcome.Status, 2) << files.back();
        EXPECT_TRUE(outcome.Out.empty()) << files.back();
        EXPECT_TRUE(outcome.Err.starts_with("qdc7316: " + files.back())) << outcome.Err;
        EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
    }
}

// Every record of the file is analysed, whatever its length, and the count printed.
TEST_F(AnalyzeCommandTest, EveryRecordIsAnalysedAndCounted) {
    // 8191 is prime, so cutting the record to a power of two or to another handy length would show
    // in the counts. It holds exactly 1001 cycles, so the sine ends where it began.
    std::vector<long> values;
    for (int n = 0; n < 8191; ++n)
        values.push_back(
            std::lround(2047.5 + 2047 * std::sin(2 * std::numbers::pi * 1001 * n / 8191.0)));
    AnalyzeRequest request;
    request.Files = {Save("prime.txt", values)};
    // With a whole number of cycles the rectangular window leaks nothing into neighbouring bins,
    // which is why the tone is expected to span a single bin.
    request.Window = analysis::WindowKind::Rectangular;
    const AnalyzeOutcome outcome = RunAnalyzeCommand(request);
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    const Printed printed = Parse(outcome.Out);
    EXPECT_EQ(printed.values.at("samples"), 8191);
    EXPECT_EQ(printed.values.at("histogram_samples"), 8191);
    EXPECT_EQ(printed.values.at("tone_span_bins"), 1);
    // This is the SNR of an ideal 12-bit converter at full scale, 72.24 + 1.76 = 74.0 dB; the only
    // noise in the record is the rounding to codes.
    EXPECT_NEAR(printed.values.at("snr_db"), 6.02 * 12 + 1.76, 0.3);
}

// An ideal converter measured with one burst: the histogram figures come with
// their uncertainty and a word that they mean little; the codes no sample
// hit are not seen, not missing.
TEST_F(AnalyzeCommandTest, ShortRecordsHistogramFiguresComeWithTheirUncertainty) {
    std::vector<long> values;
    // About 0.618 cycles per sample. A step tied to the golden ratio spreads the phases evenly and
    // does not settle into a short repeating pattern, so the codes are hit as evenly as so few
    // samples allow.
    const double step = 2 * std::numbers::pi * (std::numbers::phi - 1);
    // An amplitude of 2070 around 2047.5 reaches past both ends of the range, so the clamped sine
    // clips and the histogram test runs. Near mid-range a code gets about 8192/(π·2070) = 1.26
    // samples, too few for an empty code to prove anything.
    for (int n = 0; n < 8192; ++n)
        values.push_back(
            std::clamp(std::lround(2047.5 + 2070 * std::sin(step * n)), long(0), long(4095)));
    const AnalyzeOutcome outcome = Run({Save("burst.txt", values)});
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    const Printed printed = Parse(outcome.Out);
    EXPECT_EQ(printed.values.at("missing_codes"), 0);
    EXPECT_NE(outcome.Err.find("codes not seen, not significant with 8,192 samples: "),
              std::string::npos)
        << outcome.Err;
    EXPECT_NEAR(printed.values.at("dnl_uncertainty_lsb"), 2.28, 0.01);
    EXPECT_NE(outcome.Err.find("qdc7316: histogram test: 8,192 samples leave the DNL uncertain"),
              std::string::npos)
        << outcome.Err;
    EXPECT_NE(outcome.Err.find("mean little"), std::string::npos);
}

// A noise record has no fundamental: nan, and the reason on stderr.
TEST_F(AnalyzeCommandTest, EveryNanFigureHasItsReasonOnStderr) {
    // Noise of 3 codes around 2048 has no tone that could pass for a fundamental. This is not an
    // error: the status stays 0 and the reasons come as notes.
    std::mt19937_64 random(5);
    std::normal_distribution<double> noise(2048.0, 3.0);
    std::vector<long> values;
    for (int n = 0; n < 4096; ++n)
        values.push_back(std::lround(noise(random)));
    const AnalyzeOutcome outcome = Run({Save("noise.txt", values)});
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_TRUE(std::isnan(Parse(outcome.Out).values.at("fundamental_hz")));
    EXPECT_NE(outcome.Err.find("qdc7316: spectrum: No tone"), std::string::npos) << outcome.Err;
    // No fundamental, no fit: its figures are nan with the reason.
    EXPECT_TRUE(std::isnan(Parse(outcome.Out).values.at("fit_sinad_db")));
    EXPECT_TRUE(std::isnan(Parse(outcome.Out).values.at("fit_frequency_hz")));
    EXPECT_NE(outcome.Err.find("qdc7316: sine fit: No fundamental"), std::string::npos)
        << outcome.Err;
}

// A file of the noisy sine in column `column` of `columns`, written as text
// with one field replaced at a row; the other columns are empty, as a hidden
// channel saves.
std::string SineFileText(std::size_t columns, std::size_t column, std::size_t badRow = SIZE_MAX,
                         const std::string& badField = "") {
    // Two lines stand before the data, title and settings, so the zero-based row r is line r + 3
    // of the file. Tests that check line numbers depend on this.
    std::string text = "; (Sample Run 1) 6.000000 ksps\r\n;~ MaxPossibleCode=4095 "
                       "MinPossibleCode=0\r\n";
    const std::vector<long> sine = NoisySine();
    // The default badRow of SIZE_MAX matches no row, so without it the file is intact. The bad
    // field takes the place of the sine's value only; other columns stay empty in that row too.
    for (std::size_t row = 0; row < sine.size(); ++row) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (c > 0)
                text += ",";
            text += row == badRow && c == column ? badField
                    : c == column                ? std::to_string(sine[row])
                                                 : std::string();
        }
        text += "\r\n";
    }
    return text;
}

// Values that are no numbers, or codes outside the file's range, refuse the
// file with the line and column that hold them; nothing is analysed.
TEST_F(AnalyzeCommandTest, UnreadableValuesAndCodesOutOfRangeAreRefused) {
    struct Case {
        std::string field;
        std::string says;
    };
    // The values of 99999999999 and 1e308 are refused as no numbers, while 2147483647, the largest
    // 32-bit integer, is still read as a number and then fails the range check. The two messages
    // tell these stages apart.
    const Case cases[] = {
        {"abc", "is not a number: 'abc'."},
        {"2047.5x", "is not a number: '2047.5x'."},
        {"99999999999", "is not a number: '99999999999'."},
        {"1e308", "is not a number: '1e308'."},
        {"2147483647", "holds 2147483647, outside the file's code range 0 to 4095."},
        {"-3", "holds -3, outside the file's code range 0 to 4095."},
    };
    for (const Case& c : cases) {
        const std::string file = Path("bad.txt");
        // The temporary stream is destroyed at the end of the statement, which closes the file
        // before Run() opens it.
        std::ofstream(file, std::ios::binary) << SineFileText(2, 1, 40, c.field);
        const AnalyzeOutcome outcome = Run({file});
        EXPECT_EQ(outcome.Status, 2) << c.field;
        EXPECT_TRUE(outcome.Out.empty()) << c.field;
        // Two lines of title and settings come before row 40.
        EXPECT_EQ(outcome.Err, "qdc7316: Line 43, column 2 of " + file + " " + c.says + "\n");
    }
}

// Only a column the header names "Line" is line numbers: a column of data
// that reads 0, 1, 2, ... is data.
TEST_F(AnalyzeCommandTest, RampColumnIsDataUnlessTheHeaderNamesIt) {
    std::string text = "; (Sample Run 1) 6.000000 ksps\r\n;~ MaxPossibleCode=4095 "
                       "MinPossibleCode=0\r\n";
    const std::vector<long> sine = NoisySine();
    // Column 0 counts from 0 to 4095, so it stays within the declared code range and holds each
    // code once, as a perfect ramp would.
    for (std::size_t row = 0; row < sine.size(); ++row)
        text += std::to_string(row) + "\t" + std::to_string(sine[row]) + "\r\n";
    std::ofstream(Path("ramp.txt"), std::ios::binary) << text;
    const AnalyzeOutcome ramp = Run({Path("ramp.txt")}, std::nullopt, analysis::InputShape::Ramp);
    EXPECT_EQ(ramp.Status, 0) << ramp.Err;
    EXPECT_EQ(ramp.Out, Run({Path("ramp.txt")}, 0, analysis::InputShape::Ramp).Out);
    // Without this check the equality above would prove little, since both channels might have
    // given the same text.
    EXPECT_NE(ramp.Out, Run({Path("ramp.txt")}, 1, analysis::InputShape::Ramp).Out);
}

// Records in which the channel was not read (empty fields) are no samples.
TEST_F(AnalyzeCommandTest, RecordsWithoutAValueAreLeftOutAndSaidSo) {
    std::string text = SineFileText(2, 1);
    // Ten rows lose their channel 1 value: ",1234" becomes ",".
    std::size_t at = text.find("\r\n", text.find("MinPossibleCode")) + 2;
    // Each pass empties one field and moves to the next row. With the comma at 100 and the line
    // end at 105, four characters from 101 on are erased; the line end has then moved, so it is
    // searched for again from the comma.
    for (int i = 0; i < 10; ++i) {
        const std::size_t comma = text.find(',', at);
        const std::size_t end = text.find("\r\n", comma);
        text.erase(comma + 1, end - comma - 1);
        at = text.find("\r\n", comma) + 2;
    }
    std::ofstream(Path("holes.txt"), std::ios::binary) << text;
    const AnalyzeOutcome outcome = Run({Path("holes.txt")});
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    // The ten emptied records are left out and not counted as zeros, so 4086 samples remain.
    EXPECT_EQ(Parse(outcome.Out).values.at("samples"), 4096 - 10);
    EXPECT_NE(outcome.Err.find("10 records of channel 1 hold no value"), std::string::npos)
        << outcome.Err;
}

// A settings line that no converter or graph can have refuses the file with
// its line: ranges reversed, too wide or beyond 32 bits, sub-LSB counts
// beyond what a value carries.
TEST_F(AnalyzeCommandTest, ImpossibleSettingsAreRefusedWithTheirLine) {
    struct Case {
        const char* settings;
        const char* says;
    };
    // The cases with only one of the two keys show that the missing end has a default that is
    // checked as well: a minimum of 5000 is reported against 4095. Limits of 2147483647 and
    // -2147483648 each fit 32 bits, but the span between them does not.
    const Case cases[] = {
        {"MaxPossibleCode=-5 MinPossibleCode=2147483647", "declares an impossible code range"},
        {"MaxPossibleCode=100 MinPossibleCode=100", "declares an impossible code range"},
        {"MaxPossibleCode=2147483647 MinPossibleCode=-2147483648",
         "declares an impossible code range"},
        {"MaxPossibleCode=99999999999999999999 MinPossibleCode=-99999999999999999999",
         "declares an impossible code range"},
        {"MaxPossibleCode=-99999999999999999999", "declares an impossible code range"},
        {"MinPossibleCode=5000", "declares an impossible code range, 5000 to 4095"},
        {"SubLsbs=40 MaxPossibleCode=4095 MinPossibleCode=0",
         "declares an impossible sub-LSB count, SubLsbs=40"},
        {"SubLsbs=-3 MaxPossibleCode=4095 MinPossibleCode=0",
         "declares an impossible sub-LSB count, SubLsbs=-3"},
    };
    for (const Case& c : cases) {
        std::string text = SineFileText(1, 0);
        const std::size_t at = text.find(";~ ") + 3;
        // Replaces everything after the ";~ " mark up to the line end, so only the settings under
        // test remain and the mark stays to identify the line.
        text.replace(at, text.find("\r\n", at) - at, c.settings);
        const std::string file = Path("range.txt");
        std::ofstream(file, std::ios::binary) << text;
        const AnalyzeOutcome outcome = Run({file});
        EXPECT_EQ(outcome.Status, 2) << c.settings;
        EXPECT_TRUE(outcome.Out.empty()) << c.settings;
        EXPECT_TRUE(outcome.Err.starts_with("qdc7316: Line 2 of " + file + " " + c.says))
            << outcome.Err;
        EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
    }
}

// A file that names its channels: --channel is the channel, and by default
// the first channel with data is taken, whatever column holds it.
TEST_F(AnalyzeCommandTest, TheChannelIsTheOneTheFileNames) {
    // The sine is in the third field of each row, and the first two are empty.
    std::string text = SineFileText(3, 2);
    const std::size_t end = text.find("\r\n", text.find(";~ "));
    text.insert(end, " Channels=1,3");
    std::ofstream(Path("named.txt"), std::ios::binary) << text;
    const AnalyzeOutcome taken = Run({Path("named.txt")});
    EXPECT_EQ(taken.Status, 0) << taken.Err;
    // Channels 2 and 1 fail in different ways below: 2 is not among the channels named, while 1 is
    // named but has no value in any row, so its message counts 0 records.
    EXPECT_EQ(Run({Path("named.txt")}, 3).Out, taken.Out);
    EXPECT_NE(Run({Path("named.txt")}, 2).Err.find("the data has no channel 2"), std::string::npos);
    EXPECT_NE(Run({Path("named.txt")}, 1).Err.find("holds 0 records of channel 1"),
              std::string::npos);
    // A row beyond the channels named is refused with its line.
    const std::size_t firstRow = text.find("\r\n", text.find(";~ ")) + 2;
    text.insert(text.find("\r\n", firstRow), ",7");
    std::ofstream(Path("named.txt"), std::ios::binary) << text;
    EXPECT_EQ(Run({Path("named.txt")}).Err,
              "qdc7316: Line 3 of " + Path("named.txt") +
                  " holds more fields than the channels its settings line names (1,3).\n");
}

// A file without a settings line holds codes of the converter's range all the
// same: unipolar unless --coding says bipolar.
TEST_F(AnalyzeCommandTest, CodesOutsideTheConvertersRangeAreRefusedWithoutASettingsLine) {
    // The file's value is code · gain + offset; low and high are the range the command must apply
    // for the chosen coding.
    struct Case {
        long gain, offset;
        bool bipolar;
        long low, high; // the range the values must keep to
    };
    const Case cases[] = {
        {20, 0, false, 0, 4095},       // codes scaled by 20
        {1, -2048, false, 0, 4095},    // bipolar codes read as unipolar
        {1, -2048, true, -2048, 2047}, // and read as bipolar
        {1, 0, true, -2048, 2047},     // unipolar codes read as bipolar
        {1, 0, false, 0, 4095},        // unipolar codes
    };
    for (const Case& c : cases) {
        // A clipping sine from the top code, no title rate needed.
        std::string text = "; (Sample Run 1) 6.000000 ksps\r\n";
        // The test works out for itself which value is the first outside the range, since the
        // message must name that one and no later one.
        std::optional<std::pair<int, long>> outside; // line, value
        for (int n = 0; n < 4096; ++n) {
            const long code =
                std::clamp(std::lround(2047.5 + 2100 * std::cos(0.37 * n)), 0L, 4095L);
            const long value = code * c.gain + c.offset;
            if (!outside && (value < c.low || value > c.high))
                outside = {n + 2, value};
            text += std::to_string(value) + "\r\n";
        }
        const std::string file = Path("bare.txt");
        std::ofstream(file, std::ios::binary) << text;
        AnalyzeRequest request;
        request.Files = {file};
        request.Bipolar = c.bipolar;
        const AnalyzeOutcome outcome = RunAnalyzeCommand(request);
        // Cases whose values all fit must be analysed whole; the refusal checks below do not apply
        // to them.
        if (!outside) {
            EXPECT_EQ(outcome.Status, 0) << outcome.Err;
            EXPECT_EQ(Parse(outcome.Out).values.at("histogram_samples"), 4096);
            continue;
        }
        EXPECT_EQ(outcome.Status, 2) << c.gain << " " << c.offset;
        EXPECT_TRUE(outcome.Out.empty());
        EXPECT_EQ(outcome.Err, "qdc7316: Line " + std::to_string(outside->first) +
                                   ", column 1 of " + file + " holds " +
                                   std::to_string(outside->second) +
                                   ", outside the converter's code range " + std::to_string(c.low) +
                                   " to " + std::to_string(c.high) + ".\n");
    }
}

// Bytes that are no text reach the terminal as the serial window shows them,
// and a line end in a name does not split the message.
TEST_F(AnalyzeCommandTest, GarbledBytesInMessagesAreShownAsHex) {
    std::ofstream(Path("garbled.txt"), std::ios::binary)
        << SineFileText(2, 1, 7, "1\x01\xff\x1b[31m\xc3\xa4x");
    // The control bytes and the lone 0xFF must appear as hex, so that an escape sequence in a file
    // cannot act on the terminal. 0xC3 0xA4 is a valid UTF-8 pair and passes unchanged.
    AnalyzeOutcome outcome = Run({Path("garbled.txt")});
    EXPECT_EQ(outcome.Status, 2);
    // Text in UTF-8 stays readable.
    EXPECT_NE(outcome.Err.find("is not a number: '1{0x01}{0xFF}{0x1B}[31m\xc3\xa4x'."),
              std::string::npos)
        << outcome.Err;
    // This file is never created. The refusal names it, and the line end in the name must be
    // escaped for the message to remain one line.
    const std::string split = Path("two\nlines.txt");
    outcome = Run({split});
    EXPECT_EQ(outcome.Status, 2);
    EXPECT_NE(outcome.Err.find("two{0x0A}lines.txt"), std::string::npos) << outcome.Err;
    EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
}

// ---- Options --------------------------------------------------------------

ProgramOptions ParseArgs(std::vector<std::string> args) {
    // Puts the program name in front, as argv[0], so that the parser sees the arguments as main()
    // would. args is a copy, and argv points into its strings, which stay in place until the
    // parser has returned.
    args.insert(args.begin(), "qdc7316");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    return ParseProgramOptions(int(argv.size()), argv.data());
}

// The first call mixes files with options, including Qt's own -platform and its value, which must
// not be taken for file names. Values are given both as a separate argument and after "=".
TEST(AnalyzeOptions, ParsedOrRefused) {
    ProgramOptions options =
        ParseArgs({"--analyze", "a.txt", "-platform", "offscreen", "b.txt", "--channel", "2",
                   "--rate=500", "--window", "Hann", "--input", "ramp", "--coding", "bipolar",
                   "--stdin-limit", "4096", "--run", "3"});
    // Both ASSERTs guard the lines below, which dereference the optional request.
    ASSERT_TRUE(options.error.isEmpty()) << options.error.toStdString();
    ASSERT_TRUE(options.analyze);
    EXPECT_EQ(options.analyze->Files, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(options.analyze->Channel, 2);
    EXPECT_EQ(options.analyze->Rate, 500.0);
    EXPECT_EQ(options.analyze->Window, analysis::WindowKind::Hann);
    EXPECT_EQ(options.analyze->Input, analysis::InputShape::Ramp);
    EXPECT_TRUE(options.analyze->Bipolar);
    EXPECT_EQ(options.analyze->StdinLimitMiB, 4096u);
    EXPECT_EQ(options.analyze->Run, 3);

    // With only a file named, this pins the defaults: the four-term Blackman-Harris window, sine
    // input, unipolar coding, 256 MiB of standard input, and neither rate nor run set.
    options = ParseArgs({"--analyze", "a.txt"});
    ASSERT_TRUE(options.analyze);
    EXPECT_EQ(options.analyze->Window, analysis::WindowKind::BlackmanHarris4);
    EXPECT_EQ(options.analyze->Input, analysis::InputShape::Sine);
    EXPECT_FALSE(options.analyze->Rate);
    EXPECT_FALSE(options.analyze->Bipolar);
    EXPECT_EQ(options.analyze->StdinLimitMiB, 256u);
    EXPECT_FALSE(options.analyze->Run);
    EXPECT_FALSE(ParseArgs({"--simulate"}).analyze);

    // Besides missing and invalid values, the last two cases give options of the analysis without
    // --analyze itself.
    for (const auto& bad :
         std::vector<std::vector<std::string>>{{"--analyze"},
                                               {"--analyze", "a.txt", "--channel", "x"},
                                               {"--analyze", "a.txt", "--rate", "0"},
                                               {"--analyze", "a.txt", "--rate"},
                                               {"--analyze", "a.txt", "--window", "kaiser"},
                                               {"--analyze", "a.txt", "--input", "square"},
                                               {"--analyze", "a.txt", "--coding", "gray"},
                                               {"--analyze", "-", "--stdin-limit", "0"},
                                               {"--analyze", "-", "--stdin-limit", "x"},
                                               {"--analyze", "a.txt", "--run", "0"},
                                               {"--analyze", "a.txt", "--run", "x"},
                                               {"--run", "1"},
                                               {"--channel", "1"}}) {
        const ProgramOptions refused = ParseArgs(bad);
        EXPECT_FALSE(refused.error.isEmpty()) << bad.back();
        // A refusal leaves no half-filled request behind, so a caller cannot start an analysis
        // from it.
        EXPECT_FALSE(refused.analyze) << bad.back();
    }
    EXPECT_TRUE(ProgramUsage().contains("--analyze FILE..."));
    EXPECT_TRUE(ProgramUsage().contains("--run K"));
}

// ---- The program ------------------------------------------------------------

// AddressSanitizer maps terabytes of shadow memory: no address-space limit there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature and GCC through the macro tested above. The
// inner #if is separate because a preprocessor without __has_feature could not parse the call,
// even behind a defined() in the same condition.
constexpr bool SanitizedBuild = true;
#else
constexpr bool SanitizedBuild = false;
#endif
#else
constexpr bool SanitizedBuild = false;
#endif

// status is the exit code only after a normal exit and -1 after a crash or a kill, so it cannot be
// taken for one of the program's own codes. finished is false when the time limit was reached.
struct ProgramRun {
    bool finished = false;
    int status = -1;
    std::string out, err;
};

// The program without a display, its memory bounded so that a runaway read
// fails instead of taking the machine; stdin from `input`, stdout to a file
// when one is named.
ProgramRun RunProgram(const QStringList& args, const QByteArray& input = {},
                      const QString& standardOutput = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Everything else is inherited. Removing QT_QPA_PLATFORM as well as the display names means
    // the program has to manage without a platform chosen for it from outside.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    QProcess program;
    program.setProcessEnvironment(environment);
    if (!SanitizedBuild)
        program.setChildProcessModifier([] {
            // 3 GiB as soft and hard limit. The modifier runs in the child between fork and exec,
            // so the test process keeps its own limits; it has to be set before start().
            const rlimit limit{3ul << 30, 3ul << 30};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    if (!standardOutput.isEmpty())
        program.setStandardOutputFile(standardOutput);
    program.start(QDC7316_PROGRAM, args);
    // QProcess buffers the input and sends it while waitForFinished() runs. The channel closes
    // once all of it is written, which gives the program the end of file it needs when it reads
    // "-"; empty input is an end of file at once.
    program.write(input);
    program.closeWriteChannel();
    ProgramRun run;
    run.finished = program.waitForFinished(60000);
    if (!run.finished) {
        // kill() only sends the signal; the second wait collects the process, so that its exit
        // status and remaining output can be read.
        program.kill();
        program.waitForFinished();
    }
    run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    // Empty when stdout was sent to a file, as QProcess then captures none of it.
    run.out = program.readAllStandardOutput().toStdString();
    run.err = program.readAllStandardError().toStdString();
    return run;
}

// Counts line ends, so a last line without one is not counted.
std::size_t Lines(const std::string& text) {
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

// The same checks as in the fixture's direct calls, but through main(), argument parsing and the
// real streams: figures on stdout, messages on stderr, and the outcome's status as exit code.
TEST_F(AnalyzeCommandTest, ProgramRunsWithoutADisplay) {
    const std::string good = Save("good.txt", NoisySine());
    ProgramRun run = RunProgram({"--analyze", QString::fromStdString(good)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Parse(run.out).names, FigureNames);
    run = RunProgram({"--analyze", QString::fromStdString(Path("missing.txt"))});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("missing.txt"), std::string::npos);
}

// An argument error is one line that points to --help, not the whole usage.
TEST(AnalyzeProgram, ArgumentErrorsAreOneLine) {
    const QStringList cases[] = {{"--analyze"},
                                 {"--analyze", "a.txt", "--window", "kaiser"},
                                 {"--analyze", "a.txt", "--bogus"},
                                 {"--analyze", "a.txt", "--coding", "gray"},
                                 {"--analyze", "-", "--stdin-limit", "0"}};
    // The cases need no files: a.txt does not exist, and the arguments must be refused before it
    // is looked for.
    for (const QStringList& args : cases) {
        const ProgramRun run = RunProgram(args);
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_TRUE(run.err.starts_with("qdc7316: ")) << run.err;
        EXPECT_TRUE(run.err.ends_with(" (see qdc7316 --help)\n")) << run.err;
    }
}

// Devices, pipes and sockets have no end or no size: only regular files are
// read by name; standard input is read as "-", up to a limit.
TEST_F(AnalyzeCommandTest, InputsThatAreNotRegularFilesAreRefused) {
    // The links have harmless names, so the check has to follow a link to its target, while the
    // message keeps the name the user gave.
    fs::create_symlink("/dev/zero", Path("zero.txt"));
    fs::create_symlink("/dev/urandom", Path("random.txt"));
    // Nobody writes to this pipe, so merely opening it for reading in the usual way would block.
    ASSERT_EQ(::mkfifo(Path("fifo.txt").c_str(), 0600), 0);
    for (const std::string& name :
         {Path("zero.txt"), Path("random.txt"), Path("fifo.txt"), std::string("/dev/null")}) {
        const ProgramRun run = RunProgram({"--analyze", QString::fromStdString(name)});
        // A program that hangs on one of these inputs shows here after the 60 seconds of
        // RunProgram(), before the other checks.
        ASSERT_TRUE(run.finished) << name;
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(run.err, "qdc7316: " + name +
                               ": not a regular file; read a device or a pipe as standard input "
                               "with \"-\"\n");
    }
}

TEST_F(AnalyzeCommandTest, StandardInputIsReadAsDashUpToItsLimit) {
    const std::string file = Save("good.txt", NoisySine());
    // Standard input gets the file's exact bytes, so both ways of reading must give identical
    // figures.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ProgramRun fromFile = RunProgram({"--analyze", QString::fromStdString(file)});
    ProgramRun run = RunProgram({"--analyze", "-"}, QByteArray::fromStdString(text));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fromFile.out);

    // More than a MiB through a limit of one.
    std::string big = text;
    // Each pass appends all data rows again without title and settings, nearly doubling the text.
    // The loop ends above 1 MiB but below 2 MiB, since it started its last pass with at most 1
    // MiB, so the limit of 1 must refuse the text and the limit of 2 accept it.
    while (big.size() <= (1u << 20))
        big += big.substr(big.find("\r\n", big.find(";~")) + 2);
    run = RunProgram({"--analyze", "-", "--stdin-limit", "1"}, QByteArray::fromStdString(big));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(run.err, "qdc7316: standard input holds more than 1 MiB; raise the limit with "
                       "--stdin-limit MIB\n");
    run = RunProgram({"--analyze", "-", "--stdin-limit=2"}, QByteArray::fromStdString(big));
    EXPECT_EQ(run.status, 0) << run.err;
}

// Figures that could not be written are no figures: status 1 and the reason.
TEST_F(AnalyzeCommandTest, AFailedWriteOfTheFiguresIsStatusOne) {
    const std::string good = Save("good.txt", NoisySine());
    // On Linux every write to /dev/full fails with "no space left on device", so the analysis
    // itself succeeds and only its output is lost.
    const ProgramRun run = RunProgram({"--analyze", QString::fromStdString(good)}, {}, "/dev/full");
    EXPECT_EQ(run.status, 1);
    // The line end at the front of the expected text means that the analysis has already written
    // its notes and that the failure comes last, on a line of its own.
    EXPECT_TRUE(run.err.ends_with("\nqdc7316: cannot write the figures: No space left on device\n"))
        << run.err;
}

} // namespace
