/*
 * Turns a report request into an HTML page, running a capture first when the request names no
 * measurement files. RunReportCommand checks the output paths, captures if it must, and hands the
 * file paths to MakeReportModel, which reads each channel through ReadRuns, fills the setup table
 * and has the figures worked out. Capture and analysis meet only in the saved files: channel, unit
 * and applied sine are read back from their settings. A reading failure travels up as text in an
 * Error field and ends the work, while notes are passed on without stopping it. The page is saved
 * last.
 */
#include "ReportCommand.h"

#include "AppliedSignal.h"
#include "Application.h"
#include "BenchOptions.h"
#include "CommandFiles.h"
#include "ConsoleRun.h"
#include "CaptionRate.h"
#include "ChannelSamples.h"
#include "ConverterSettings.h"
#include "MeasurementReader.h"
#include "PrintableText.h"
#include "ProgramVersion.h"
#include "ReportFigures.h"
#include "ReportPage.h"
#include "RunTexts.h"
#include "SaveTarget.h"
#include "StopSignals.h"
#include "UnitComparison.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Given to every channel read, whatever its file's settings say.
constexpr double KitVref = 4.096;

// The date a title names after its rate: when the runs were taken.
std::string CaptureDate(const QString& title) {
    // The 5 skips "ksps " itself. A title without that text gives an empty string, which the setup
    // table shows as "not recorded".
    const qsizetype at = title.indexOf("ksps ");
    return at < 0 ? std::string() : title.mid(at + 5).trimmed().toStdString();
}

// An argument as a shell would take it back.
std::string ShellWord(const std::string& word) {
    // An empty word counts as not plain: left bare it would vanish from the command line, so it
    // becomes ''. The unsigned char parameter matters too, since isalnum is undefined for negative
    // values.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || std::strchr("-_=.,:/+%@", c) != nullptr;
    });
    if (plain)
        return word;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds
    // an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The program's own path is cut to its file name. PrintableText comes last, over the joined line,
// so the quoting works on the arguments as they were given.
std::string CommandLineText(const std::vector<std::string>& arguments) {
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        text += (i ? " " : "") +
                ShellWord(i == 0 ? fs::path(arguments[i]).filename().string() : arguments[i]);
    return PrintableText(text);
}

std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? between : "") + parts[i];
    return text;
}

// One file's channel read and made ready for the figures.
struct ReadChannel {
    int Unit = 0; // as the capture recorded it among several kits; 0: none recorded
    report::ChannelRuns Runs;
    MeasurementSettings Settings;
    QString Title;
    // When this is not empty the other fields may be only partly filled, so callers must look here
    // first.
    std::string Error;
    // Does not stop the report: MakeReportModel sends it to the notes for stderr and also puts it
    // at the head of the channel's section.
    std::string Note;
};

// Scans one file for one channel and checks it in stages, returning at the first error. An empty
// `asked` leaves the choice of column to ChannelSamples. `signal`, when given, wins over a sine
// recorded in the file.
ReadChannel ReadRuns(const fs::path& file, std::optional<int> asked, const ReportRequest& request,
                     const std::optional<report::AppliedSine>& signal) {
    ReadChannel result;
    const std::string shown = PrintableText(file.string());
    // --bipolar decides only this starting range, which spans NumCodes codes either way. The range
    // the figures use is asked back from `channel` after the scan.
    const CodeRange undeclared =
        request.Bipolar ? CodeRange{-NumCodes / 2, NumCodes / 2 - 1} : CodeRange{0, NumCodes - 1};
    // The channel a capture recorded, unless another is asked for.
    ChannelSamples channel(asked, undeclared);
    const MeasurementRead read = ScanMeasurementsFile(file, QString::fromStdString(shown), channel);
    // The order counts: a refusal by `channel` is asked for first, because it can end the scan and
    // its own text says why. Errors about a bad field or a refused line are taken as they stand,
    // and other read errors get the file name in front. Finish with the real column count runs
    // only after a clean read.
    if (channel.Refused())
        result.Error = channel.Finish(shown, 0);
    else if (read.BadField || read.RefusedLine != 0)
        result.Error = read.Error.toStdString();
    else if (!read.Error.isEmpty())
        result.Error = shown + ": " + read.Error.toStdString();
    else
        result.Error = channel.Finish(shown, read.Data.Columns);
    if (!result.Error.empty())
        return result;
    result.Note = channel.Note(shown);
    result.Title = read.Data.Title;
    result.Settings = read.Data.Settings;
    // toInt gives 0 for text that is not a number and max lifts negatives to 0, so a useless value
    // counts as no unit recorded.
    if (const QString unit = QString::fromStdString(read.Data.Settings.ExtraValue("Unit"));
        !unit.isEmpty())
        result.Unit = std::max(unit.toInt(), 0);
    report::ChannelRuns& runs = result.Runs;
    // The settings line says which channel each column holds.
    runs.Channel = channel.Channel();
    runs.RawFile = PrintableText(file.filename().string());
    runs.Runs = int(analysis::JoinedRunsInCaption(read.Data.Title.toStdString()));
    // All runs lie end to end in one column and only the title tells how many there are. 32768
    // samples titled as 4 runs split into 8192 each; 32770 would leave 2 over and are refused,
    // since the later divisions by the run count assume equal lengths.
    const std::span<const double> samples = channel.Samples().Samples();
    if (samples.size() % std::size_t(runs.Runs) != 0) {
        result.Error = shown + ": " + std::to_string(samples.size()) + " samples do not make " +
                       std::to_string(runs.Runs) + " runs of equal length, as its title says";
        return result;
    }
    // The limit holds for each run, not for the file: 120 samples in 4 runs are 30 each and are
    // refused.
    if (samples.size() / std::size_t(runs.Runs) < 32) {
        result.Error = shown + ": runs of " +
                       std::to_string(samples.size() / std::size_t(runs.Runs)) +
                       " samples; the analysis needs at least 32";
        return result;
    }
    // `samples` only views data held by `channel`, which ends with this function, so the codes are
    // copied out.
    runs.Codes.assign(samples.begin(), samples.end());
    runs.MinCode = channel.Range().Min;
    runs.MaxCode = channel.Range().Max;
    runs.Vref = KitVref;
    // A missing rate is no error. The kit's rate, turned from ksps to samples per second, stands
    // in, and the note says so because every frequency on the page depends on it.
    const auto rate = analysis::SampleRateInCaption(read.Data.Title.toStdString());
    runs.SampleRate = rate ? *rate : SampleRateKsps * 1000;
    if (!rate)
        result.Note = (result.Note.empty() ? "" : result.Note + " ") + "The title of " + shown +
                      " names no sample rate; taking the kit's " +
                      std::to_string(int(runs.SampleRate)) + " sps.";
    // The sine applied: as given, as the capture recorded it, or the
    // simulated input's own.
    if (signal)
        runs.Applied = signal;
    else if (result.Settings.HasExtra("Signal"))
        runs.Applied = report::SignalSetting(result.Settings.ExtraValue("Signal"));
    else if (result.Settings.HasExtra("Simulate"))
        runs.Applied = report::SimulatedSine(result.Settings.ExtraValue("Simulate"), runs.Channel);
    return result;
}

// Gives one text for a setting over all channels. If they agree it is that value, or `unknown`
// when it is empty. If they differ, the distinct values are listed in the order met, with
// `unknown` in place of an empty one: "A" and "" give "A; not recorded in the files".
std::string SetupValue(const std::vector<ReadChannel>& read, const char* key,
                       const std::string& unknown) {
    std::vector<std::string> values;
    for (const ReadChannel& channel : read) {
        const std::string value = channel.Settings.ExtraValue(key);
        if (std::find(values.begin(), values.end(), value) == values.end())
            values.push_back(value);
    }
    if (values.size() == 1)
        return values.front().empty() ? unknown : values.front();
    for (std::string& value : values)
        if (value.empty())
            value = unknown;
    return Joined(values, "; ");
}

// What a unit's files say of its kit: "Alder (simulated, seed 7317) on \\.\COM2".
std::string UnitCaption(const std::vector<ReadChannel>& read, int unit) {
    std::vector<std::string> modules, ports, simulated;
    const auto addOnce = [](std::vector<std::string>& list, const std::string& value) {
        if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end())
            list.push_back(value);
    };
    for (const ReadChannel& channel : read) {
        if (channel.Unit != unit)
            continue;
        addOnce(modules, channel.Settings.ExtraValue("Module"));
        addOnce(ports, channel.Settings.ExtraValue("Port"));
        if (channel.Settings.HasExtra("Simulate")) {
            // The settings hold the bench options of the whole run, so the unit's own seed is
            // worked out from the common one with UnitSeed. Options that do not parse still mark
            // the kit as simulated, just without a seed.
            sim::BenchOptions bench;
            std::string error;
            addOnce(simulated,
                    sim::ParseBenchOptions(channel.Settings.ExtraValue("Simulate"), bench, error)
                        ? "simulated, seed " + std::to_string(UnitSeed(bench.seed, unit))
                        : "simulated");
        }
    }
    std::string caption = modules.empty() ? "module not recorded" : Joined(modules, ", ");
    if (!simulated.empty())
        caption += " (" + Joined(simulated, ", ") + ")";
    if (!ports.empty())
        caption += " on " + Joined(ports, ", ");
    return caption;
}

} // namespace

// Only an HTML extension is dropped, so other dots in the name survive: "run.v2" gives
// "run.v2-ch0.txt", not "run-ch0.txt".
fs::path RawFileName(const fs::path& page, int channel, int unit) {
    fs::path stem = page;
    const std::string extension = page.extension().string();
    if (extension == ".html" || extension == ".htm" || extension == ".HTML" || extension == ".HTM")
        stem.replace_extension();
    return stem.string() + (unit > 0 ? "-unit" + std::to_string(unit) : "") + "-ch" +
           std::to_string(channel) + ".txt";
}

// Works in passes that depend on each other: read every channel, check the number of signals, sort
// by unit, fill the setup table, then make the figures. Any error returns at once with the model
// unfinished, so the caller must test Error before using it.
ReportFromFiles MakeReportModel(const std::vector<fs::path>& files, const ReportRequest& request,
                                const QDateTime& made) {
    ReportFromFiles result;
    std::vector<ReadChannel> read;
    for (const fs::path& file : files) {
        // A capture's file says its channel; a file of several columns gives
        // each channel asked for.
        std::vector<std::optional<int>> columns;
        // One empty entry means a single read per file with the channel left open. Otherwise each
        // file is read once per channel asked for: two files with channels 0 and 1 make four
        // reads, the first file's two coming first.
        if (request.Channels.empty())
            columns.push_back(std::nullopt);
        for (int channel : request.Channels)
            columns.push_back(channel);
        for (const std::optional<int>& column : columns) {
            // --signal: one for every channel, or one for each in the order read.
            std::optional<report::AppliedSine> signal;
            // read.size() is the index of the channel about to be read, as each is appended after
            // its read. The min holds it at the last signal, so a single one serves every channel.
            // With two signals a third channel would borrow the second, but the count check after
            // the loop then refuses the request.
            if (!request.Signals.empty()) {
                const auto& given =
                    request.Signals[std::min(read.size(), request.Signals.size() - 1)];
                signal = report::AppliedSine{given.first, given.second};
            }
            ReadChannel channel = ReadRuns(file, column, request, signal);
            if (!channel.Error.empty()) {
                result.Error = channel.Error;
                return result;
            }
            if (!channel.Note.empty())
                result.Notes.push_back(channel.Note);
            read.push_back(std::move(channel));
        }
    }

    // This has to wait until the files are read, since only then is the number of channels known.
    // A single signal fits any number.
    if (request.Signals.size() > 1 && request.Signals.size() != read.size()) {
        result.Error = "--signal gives " + std::to_string(request.Signals.size()) +
                       " signals for " + std::to_string(read.size()) +
                       " channels: give one for every channel or one for each channel read";
        return result;
    }

    // Files of several kits: each unit's channels together, units in order.
    const bool units = std::any_of(read.begin(), read.end(),
                                   [](const ReadChannel& channel) { return channel.Unit > 0; });
    // Unit 0 means none recorded. Mixed with numbered units such a channel could not be placed
    // under a kit, so the whole set is refused.
    if (units) {
        for (std::size_t i = 0; i < read.size(); ++i)
            if (read[i].Unit == 0) {
                result.Error = read[i].Runs.RawFile +
                               " records no unit (Unit=), while other files do: give the "
                               "files of one several-kit run";
                return result;
            }
        // A stable sort keeps the order of reading within a unit. It brings equal units side by
        // side, which the unit list further down relies on. The signals are already tied to their
        // channels, so moving these does no harm.
        std::stable_sort(read.begin(), read.end(), [](const ReadChannel& a, const ReadChannel& b) {
            return a.Unit < b.Unit;
        });
    }

    report::ReportModel& model = result.Model;
    model.Title = report::ReportTitle;
    model.MadeLine = "Made " + made.toString("yyyy-MM-dd HH:mm:ss t").toStdString() +
                     " by qdc7316 " + report::ProgramVersion() + ": " +
                     CommandLineText(request.Arguments);
    std::string module = SetupValue(read, "Module", "not recorded in the files");
    const std::string simulate = SetupValue(read, "Simulate", "");
    if (!simulate.empty())
        module += " (simulated)";
    const std::string port = SetupValue(read, "Port", "");
    if (!port.empty())
        module += " on " + port;
    std::vector<std::string> channels, rawFiles, runsText, rates, dates;
    // Unlike its namesake in UnitCaption this keeps empty values. One dated and one undated file
    // therefore give two entries in `dates`, and the table then names the moment channel by
    // channel.
    const auto addOnce = [](std::vector<std::string>& list, const std::string& value) {
        if (std::find(list.begin(), list.end(), value) == list.end())
            list.push_back(value);
    };
    for (const ReadChannel& channel : read) {
        const report::ChannelRuns& runs = channel.Runs;
        addOnce(channels, std::to_string(runs.Channel));
        addOnce(rawFiles, runs.RawFile);
        addOnce(runsText, std::to_string(runs.Runs) + (runs.Runs == 1 ? " run" : " runs") + " x " +
                              std::to_string(runs.Codes.size() / std::size_t(runs.Runs)) +
                              " samples");
        char rate[64];
        std::snprintf(rate, sizeof rate, "%.1f samples per second", runs.SampleRate);
        addOnce(rates, rate);
        addOnce(dates, CaptureDate(channel.Title));
    }
    // Channels captured at different moments each say when.
    std::vector<std::string> captured;
    for (const ReadChannel& channel : read)
        captured.push_back(
            (channel.Unit > 0 ? "unit " + std::to_string(channel.Unit) + " " : "") + "channel " +
            std::to_string(channel.Runs.Channel) + ": " +
            (CaptureDate(channel.Title).empty() ? "not recorded" : CaptureDate(channel.Title)));
    // Used only as the Coding text for files that record none; a negative lowest code in the first
    // channel stands for bipolar.
    const bool bipolar = !read.empty() && read.front().Runs.MinCode < 0;
    // The Captured row has three cases: several distinct dates list every channel with its own, no
    // date or only an empty one gives "not recorded", and a single date stands alone.
    model.Setup = {
        {"Module", module},
        {"Sample rate", Joined(rates, "; ")},
        {"Coding", SetupValue(read, "Coding", bipolar ? "bipolar" : "unipolar")},
        {"Input", SetupValue(read, "Input", "not recorded in the files")},
        {"Reference (Vref)", report::KitReferenceText},
        {"Channels", Joined(channels, ", ")},
        {"Samples x runs", Joined(runsText, "; ") + " per channel"},
        {"Captured", dates.size() > 1            ? Joined(captured, "; ")
                     : Joined(dates, "").empty() ? "not recorded"
                                                 : dates.front()},
        {"Analysis", read.empty() ? std::string() : report::AnalysisText(read.front().Runs)},
        {"Program", "qdc7316 " + report::ProgramVersion()},
        {"Raw files", Joined(rawFiles, ", ")},
    };
    // Goes in right after Module. The Units row is inserted later at the same place, so the final
    // order is Module, Units, Simulated inputs, Sample rate.
    if (!simulate.empty())
        model.Setup.insert(model.Setup.begin() + 1, {"Simulated inputs", simulate});
    for (const ReadChannel& channel : read) {
        report::ChannelReport section = report::ChannelFigures(channel.Runs);
        section.Unit = channel.Unit;
        // rfind from position 0 is a test for a prefix: Why may go on with details after the
        // mismatch text. The missing offset and gain errors are told on stderr as well, so that
        // they are noticed without opening the page.
        for (const report::Figure& figure : section.Static)
            if (figure.Name == report::OffsetErrorLsb &&
                figure.Why.rfind(report::SignalMismatch, 0) == 0)
                result.Notes.push_back(channel.Runs.RawFile + ": channel " +
                                       std::to_string(channel.Runs.Channel) +
                                       ": no offset and gain error: " + report::SignalMismatch +
                                       " (see the page's notes)");
        if (!channel.Note.empty())
            section.Notes.insert(section.Notes.begin(), channel.Note);
        model.Channels.push_back(std::move(section));
    }
    if (units) {
        std::vector<std::string> captions;
        for (const ReadChannel& channel : read) {
            // Comparing with the last entry alone is enough to list each unit once, because the
            // channels are sorted by unit.
            if (!model.Units.empty() && model.Units.back().Unit == channel.Unit)
                continue;
            model.Units.push_back({channel.Unit, UnitCaption(read, channel.Unit)});
            captions.push_back(std::to_string(channel.Unit) + ": " + model.Units.back().Caption);
        }
        model.Setup.insert(model.Setup.begin() + 1, {"Units", Joined(captions, "; ")});
        model.Comparison = report::CompareUnits(model.Channels);
    }
    return result;
}

// Everything that can be refused beforehand, such as a clash of paths or a page that cannot be
// written, is tested before the capture starts, so that a long run is not spent on a page with
// nowhere to go. Once captured, the raw files take the same path through the analysis as files
// named by the user.
ReportOutcome RunReportCommand(const ReportRequest& request, const CaptureReport& report,
                               const CaptureSignals& hooks) {
    ReportOutcome outcome;
    // Returns a copy of `outcome` as it stands, so raw files and output lines recorded before the
    // failure still reach the caller.
    const auto fail = [&](int status, const std::string& line) {
        outcome.Status = status;
        report("qdc7316: " + line, false);
        return outcome;
    };
    std::error_code ec;
    const fs::path page = fs::absolute(fs::path(request.Out), ec);
    const std::string pageShown = "--report " + PrintableText(request.Out);
    if (ec)
        return fail(CaptureBadArguments, pageShown + ": " + ec.message());

    std::vector<fs::path> files(request.Files.begin(), request.Files.end());
    // A copy, because the channels and signals are cleared after a capture while `request` stays
    // as given.
    ReportRequest analysis = request;
    CaptureRequest capture;
    if (files.empty()) {
        capture.Simulate = request.Simulate;
        capture.Port = request.Port;
        capture.MorePorts = request.MorePorts;
        capture.Units = request.Units;
        capture.Bipolar = request.Bipolar;
        capture.Differential = request.Differential;
        capture.Samples = request.Samples;
        capture.Runs = request.Runs;
        capture.Fast = request.Fast;
        capture.OutRole = "the raw file";
        // In this branch the page reaches the clash check only through this entry: `own` is built
        // from the capture request by CaptureFiles.
        capture.OtherOutputs.emplace_back(page.string(), pageShown);
        const std::vector<int> channels =
            request.Channels.empty() ? std::vector<int>{0} : request.Channels;
        // Several kits: each unit's channels, named for the unit.
        const int units = capture.UnitCount();
        for (int unit = 1; unit <= units; ++unit)
            for (std::size_t c = 0; c < channels.size(); ++c) {
                // A lone kit is recorded as unit 0, which keeps "-unit1" out of its file names and
                // the unit comparison out of the report.
                const int named = units > 1 ? unit : 0;
                CaptureTarget target{channels[c],
                                     RawFileName(request.Out, channels[c], named).string(), named};
                // Each file records the sine on its own input.
                if (!request.Signals.empty()) {
                    // Indexed by the channel's place within the unit, so every kit gets the same
                    // list of sines. With files named on the command line the signals count on
                    // across all channels read.
                    const auto& given = request.Signals[std::min(c, request.Signals.size() - 1)];
                    target.Setup.emplace_back("Signal",
                                              report::SignalText({given.first, given.second}));
                }
                capture.Targets.push_back(std::move(target));
            }
    }
    // The page never lands on a file the command reads or writes besides.
    CommandFiles own;
    if (files.empty()) {
        own = CaptureFiles(capture);
    } else {
        own.Writes(page, pageShown);
        for (const fs::path& file : files)
            own.Reads(file, "the measurement file " + PrintableText(file.string()));
    }
    if (const std::string clash = own.Clash(); !clash.empty())
        return fail(CaptureBadArguments, clash);
    const SaveTarget target(page);
    if (const std::string problem = target.Problem(); !problem.empty())
        return fail(CaptureBadArguments, pageShown + ": cannot be written: " + problem);

    if (files.empty()) {
        const CaptureOutcome captured = RunCaptureCommand(capture, report, hooks);
        outcome.Out = captured.Out;
        for (const CapturedFile& file : captured.Files)
            outcome.RawFiles.push_back(file.Path);
        // CaptureNotSaved does not end the command: the page is still made from the files that
        // were saved, and the status is kept for the end. Any other failure stops here, and if
        // some files exist the user is told the command that makes a report from them.
        if (captured.Status != CaptureDone && captured.Status != CaptureNotSaved) {
            outcome.Status = captured.Status;
            if (!outcome.RawFiles.empty()) {
                std::vector<std::string> names;
                for (const fs::path& file : outcome.RawFiles)
                    names.push_back(ShellWord(file.string()));
                report("qdc7316: no report written; make it from the files saved with: qdc7316 "
                       "--report " +
                           ShellWord(request.Out) + " " + Joined(names, " "),
                       false);
            }
            return outcome;
        }
        outcome.Status = captured.Status;
        // The captured files now stand in for files given by the user. Were the channels kept,
        // each one would be looked for in every file: two channels would mean four reads of two
        // files.
        files = outcome.RawFiles;
        // The files say which channel each holds, and the sine on it.
        analysis.Channels.clear();
        analysis.Signals.clear();
    }

    report("analysing " + std::to_string(files.size()) + (files.size() == 1 ? " file" : " files"),
           true);
    ReportFromFiles made = MakeReportModel(files, analysis, QDateTime::currentDateTime());
    if (!made.Error.empty())
        return fail(CaptureBadArguments, PrintableText(made.Error));
    for (const std::string& note : made.Notes)
        report("qdc7316: " + PrintableText(note), false);
    const std::string html = report::ReportHtml(made.Model);
    SaveTarget output(page);
    output.OnTemporary = hooks.TemporaryFile;
    // Gives the number of the signal that asked for a stop, or 0 when there is none or no hook was
    // set; calling an empty std::function would throw.
    const auto stopSignal = [&] { return hooks.StopRequested ? hooks.StopRequested() : 0; };
    output.StopDescriptor = StopSignals::WakeDescriptor();
    output.StopRequested = [&] { return stopSignal() != 0; };
    output.Tell = [&](const std::string& line) {
        report("qdc7316: " + pageShown + ": " + line, false);
    };
    own.Guard(output, page);
    const FileError saved = output.Save([&](OutputFile& out) { out.Write(html); });
    // A stop by signal decides the status first, by the shell's convention: SIGINT, number 2,
    // gives 130. Otherwise a good capture turns into CaptureNotSaved, while an earlier failure
    // keeps its own status.
    if (saved.Failed())
        return fail(stopSignal()                    ? 128 + stopSignal()
                    : outcome.Status == CaptureDone ? CaptureNotSaved
                                                    : outcome.Status,
                    pageShown + ": the page could not be written: " + saved.Text.toStdString() +
                        (outcome.RawFiles.empty() ? "" : "; the raw files are saved"));
    // Added only after a successful save, so the output never names a page that was not written.
    outcome.Out += PrintableText(page.string()) + "\n";
    return outcome;
}

int ReportMain(int argc, char** argv, const ReportRequest& request) {
    return RunOnConsole(argc, argv, [&](const CaptureReport& report, const CaptureSignals& hooks) {
        const ReportOutcome outcome = RunReportCommand(request, report, hooks);
        return std::make_pair(outcome.Status, outcome.Out);
    });
}
