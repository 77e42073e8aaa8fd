/*
 * Turns saved measurement files into name=value figures and a set of messages, both gathered as
 * text and written out only at the end. Files are read one at a time: the first fixes the code
 * range, the number of joined runs and the title, and its samples are kept; later ones only add to
 * the code counts. One run of the kept record then gives the spectrum and the sine fit, while the
 * counts of all files give the histogram test. A file that cannot be used ends the command with
 * status 2 and a single message, before any figure is made.
 */
#include "AnalyzeCommand.h"

#include "CaptionRate.h"
#include "ChannelSamples.h"
#include "ConverterSettings.h"
#include "FigureTable.h"
#include "MeasurementReader.h"
#include "PrintableText.h"
#include "SineFit.h"
#include "ToneAnalysis.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <regex>
#include <unistd.h>

namespace {

// One line of stderr: whatever the file or its name held, it stays one line.
void AddMessage(std::string& err, const std::string& text) {
    err += "qdc7316: " + PrintableText(text) + "\n";
}

// The outcome of reading one file. A non-empty Error means that the channel must not be used, even
// if Note and Title are filled; Note is a message that goes with a successful read.
struct ChannelRead {
    std::string Error;
    std::string Note;
    QString Title;
};

// Fills `channel` from a file or standard input and settles on at most one error. The reader and
// the channel can both object, so the branches below rank their complaints, and the channel is
// finished with the real column count only when neither did.
ChannelRead ReadChannel(const std::string& file, std::size_t stdinLimitMiB,
                        ChannelSamples& channel) {
    ChannelRead result;
    const bool standardInput = file == "-";
    const std::string shown = standardInput ? "standard input" : file;
    const QString shownName = QString::fromStdString(shown);
    // Widened before the shift so that the product is formed in 64 bits: 256 MiB becomes 268435456
    // bytes.
    const std::uint64_t limit = std::uint64_t(stdinLimitMiB) << 20;
    // The reader refuses a field that is not a number, naming the file as given.
    const MeasurementRead read = standardInput
                                     ? ScanMeasurements(STDIN_FILENO, limit, shownName, channel)
                                     : ScanMeasurementsFile(file, shownName, channel);
    // The channel's own refusal outranks whatever the reader reports. Bad fields and refused lines
    // pass on the reader's text unchanged, as it already names the file, while the general branch
    // further down has to put the name in front.
    if (channel.Refused()) {
        result.Error = channel.Finish(shown, 0);
    } else if (read.OverLimit) {
        result.Error = "standard input holds more than " + std::to_string(stdinLimitMiB) +
                       " MiB; raise the limit with --stdin-limit MIB";
    } else if (read.BadField || read.RefusedLine != 0) {
        // This has to come before the general branch, where the same text would get the file's
        // name a second time.
        result.Error = read.Error.toStdString();
    } else if (read.Error == "Not a regular file") {
        // Recognised by the exact wording of the reader's message: if that text changes, the error
        // falls through to the general branch and the advice about "-" is lost.
        result.Error =
            file + ": not a regular file; read a device or a pipe as standard input with \"-\"";
    } else if (!read.Error.isEmpty()) {
        result.Error = shown + ": " + read.Error.toStdString();
    } else {
        result.Error = channel.Finish(shown, read.Data.Columns);
    }
    if (!result.Error.empty())
        return result;
    result.Note = channel.Note(shown);
    result.Title = read.Data.Title;
    // Checked per file, not on the total: a short second file is refused even when the first alone
    // would be enough for the histogram.
    if (channel.Samples().Size() < analysis::MinimumSpectrumSamples)
        result.Error = shown + ": holds " + std::to_string(channel.Samples().Size()) +
                       " records of channel " + std::to_string(channel.Channel()) +
                       "; the analysis needs at least " +
                       std::to_string(analysis::MinimumSpectrumSamples);
    return result;
}

// Each sample counted at its code, or at the end code it lies beyond, in the
// whole and in the part of the record it is dealt to; `counted` samples came
// before these.
void CountCodes(std::span<const double> samples, const CodeRange& range, std::size_t counted,
                std::vector<int64_t>& histogram, std::vector<std::vector<int64_t>>& parts) {
    for (const double value : samples) {
        // With a range of -2048 ... 2047, a value of -3.2 rounds to -3 and is counted at index
        // 2045; 2050 is clamped to 2047 and counted at index 4095. Without the clamp the index
        // could leave the histogram.
        const long code = std::clamp(std::lround(value), long(range.Min), long(range.Max));
        ++histogram[std::size_t(code - range.Min)];
        // The position runs on from `counted`, so the dealing into parts continues across files
        // instead of starting again with each one. Each part must be as long as the histogram,
        // since both use the same index.
        ++parts[std::size_t(analysis::DensityPart(counted++))][std::size_t(code - range.Min)];
    }
}

// Why the run asked for cannot be taken of the first file; empty when it can.
std::string RunError(const std::string& shown, std::size_t rows, int channel, std::size_t runs,
                     int run) {
    // The checks go from the request to the file: a run asked of a file without joined runs, then
    // a run past the last, then a record that does not divide. With 8 runs, 65530 records leave a
    // remainder of 2 and are refused even when the default run is taken, because no run boundary
    // could be placed. `runs` must not be 0.
    const std::string asked = "--run " + std::to_string(run) + ": ";
    if (runs == 1 && run != 1)
        return asked + shown + " holds one sampling run: its title names no joined runs";
    if (std::size_t(run) > runs)
        return asked + shown + " holds " + std::to_string(runs) + " sampling runs";
    if (rows % runs != 0)
        return shown + ": holds " + std::to_string(rows) + " records of channel " +
               std::to_string(channel) + ", which do not divide into the " + std::to_string(runs) +
               " runs of equal length its title names";
    return {};
}

// The two results that share one record; they are made together because the order in which they
// are taken matters.
struct SpectrumAndFit {
    analysis::Spectrum Spectrum;
    analysis::SineFit Fit;
};

// A record of at most this many samples is copied for its spectrum; a longer
// one starts its fit from the spectrum of a copy of its first part.
constexpr std::size_t CopiedForTheSpectrum = std::size_t(1) << 16;

// The fit starts from the spectrum's fundamental, but the spectrum is taken
// in the record's own memory: the fit comes first, so a long record is never
// held twice.
SpectrumAndFit TakeSpectrumAndFit(std::span<double> record,
                                  const analysis::SpectrumOptions& options) {
    SpectrumAndFit result;
    const std::size_t copied = std::min(record.size(), CopiedForTheSpectrum);
    // The analysis works in the memory it is given, so it gets a copy here and the record stays
    // intact for the fit.
    std::vector<double> part(record.begin(), record.begin() + std::ptrdiff_t(copied));
    const analysis::Spectrum start = analysis::AnalyzeSpectrumInPlace(part, options);
    part = {};
    // The fit reads the whole record even when its starting point came from the first part alone.
    result.Fit = analysis::FitSineFromSpectrum(record, start, options.FullScale);
    // Up to 65536 samples the copy was the whole record, so its spectrum is already the final one:
    // 8192 samples are transformed once. A record of 100000 starts from its first 65536 and is
    // transformed again below.
    if (copied == record.size()) {
        result.Spectrum = start;
        return result;
    }
    // This overwrites the record, so nothing may read its samples afterwards; it has to stay
    // behind the fit.
    result.Spectrum = analysis::AnalyzeSpectrumInPlace(record, options);
    return result;
}

} // namespace

// Only the exact word counts, at whatever position after the program's name; no other argument is
// checked here.
bool IsAnalyzeCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--analyze") == 0)
            return true;
    return false;
}

// Runs in three stages: read and count the files, settle the options that the spectrum and the
// histogram test share, then analyse and print. Errors of the analyses themselves become messages
// and leave Status at 0; 2 is set only while files are read.
AnalyzeOutcome RunAnalyzeCommand(const AnalyzeRequest& request) {
    AnalyzeOutcome outcome;
    const CodeRange undeclared =
        request.Bipolar ? CodeRange{-NumCodes / 2, NumCodes / 2 - 1} : CodeRange{0, NumCodes - 1};
    // Stays whole until the spectrum is taken, whereas the samples of later files go with their
    // ChannelSamples at the end of each pass.
    SampleArray record; // the first file's: the spectrum's
    QString firstTitle;
    CodeRange densityRange;
    std::vector<int64_t> histogram;
    std::vector<std::vector<int64_t>> parts;
    std::size_t histogramSamples = 0;
    std::size_t runs = 1;
    for (std::size_t i = 0; i < request.Files.size(); ++i) {
        const std::string& file = request.Files[i];
        ChannelSamples channel(request.Channel, undeclared);
        const ChannelRead read = ReadChannel(file, request.StdinLimitMiB, channel);
        if (!read.Error.empty()) {
            outcome.Status = 2;
            // Notes gathered from earlier files are dropped, so that the message shown is the one
            // that explains the status.
            outcome.Err.clear();
            AddMessage(outcome.Err, read.Error);
            return outcome;
        }
        if (!read.Note.empty())
            AddMessage(outcome.Err, read.Note);
        // The first file sets the terms for the rest: its range sizes the histogram, 4096 counts
        // for 0 ... 4095, and codes of later files are clamped into that same range. The run is
        // checked here, before the remaining files are read.
        if (i == 0) {
            const std::string shown = file == "-" ? std::string("standard input") : file;
            runs = analysis::JoinedRunsInCaption(read.Title.toStdString());
            const std::string runError = RunError(shown, channel.Samples().Size(),
                                                  channel.Channel(), runs, request.Run.value_or(1));
            if (!runError.empty()) {
                outcome.Status = 2;
                outcome.Err.clear();
                AddMessage(outcome.Err, runError);
                return outcome;
            }
            firstTitle = read.Title;
            densityRange = channel.Range();
            histogram.assign(std::size_t(densityRange.Max - densityRange.Min + 1), 0);
            // Each part starts as a copy of the histogram, which is still all zeros at this point.
            parts.assign(analysis::DensityParts, histogram);
        }
        // Counted before the samples are moved out below, and with the total of the earlier files;
        // adding this file's size first would shift the dealing into parts.
        CountCodes(channel.Samples().Samples(), densityRange, histogramSamples, histogram, parts);
        histogramSamples += channel.Samples().Size();
        if (i == 0)
            record = std::move(channel.Samples());
    }

    analysis::SpectrumOptions spectrumOptions;
    spectrumOptions.Window = request.Window;
    spectrumOptions.Levels = false; // figures only: no plot
    // A rate given in the request wins over the one in the title. The kit's own rate is the last
    // resort and is announced, since the figures' frequencies would otherwise rest on a silent
    // assumption.
    if (request.Rate) {
        spectrumOptions.SampleRate = *request.Rate;
    } else if (auto rate = analysis::SampleRateInCaption(firstTitle.toStdString())) {
        spectrumOptions.SampleRate = *rate;
    } else {
        spectrumOptions.SampleRate = SampleRateKsps * 1000;
        AddMessage(outcome.Err, "the title of " +
                                    (request.Files.front() == "-" ? std::string("standard input")
                                                                  : request.Files.front()) +
                                    " names no sample rate; taking the kit's " +
                                    std::to_string(int(spectrumOptions.SampleRate)) +
                                    " sps (see --rate)");
    }
    const auto densityOptions =
        analysis::CodeDensityOptions::For(request.Input, densityRange.Min, densityRange.Max);
    // Full scale and code limits are taken from the histogram test's options, so that the
    // spectrum, the fit and the histogram measure against the same range.
    spectrumOptions.FullScale = densityOptions.FullScale();
    spectrumOptions.MinCode = densityOptions.MinCode;
    spectrumOptions.MaxCode = densityOptions.MaxCode;

    // Joined runs are not contiguous in time: the spectrum and the fit take one.
    const std::size_t run = std::size_t(request.Run.value_or(1));
    // Divides without remainder, as RunError has refused other lengths. With 65536 samples in 8
    // runs, a run is 8192 long and run 3 starts at sample 16384; runs count from 1, hence the run
    // - 1 below.
    const std::size_t runLength = record.Size() / runs;
    if (runs > 1)
        AddMessage(outcome.Err, "spectrum: the spectrum is of run " + std::to_string(run) + " of " +
                                    std::to_string(runs) + " (" + std::to_string(runLength) +
                                    " samples): the runs are not contiguous in time, so a "
                                    "spectrum takes one run (see --run); the histogram test "
                                    "takes all runs");
    // The record is transformed where it lies.
    const auto [spectrum, fit] = TakeSpectrumAndFit(
        record.Samples().subspan((run - 1) * runLength, runLength), spectrumOptions);
    // The histogram test needs just the counts, so the samples can go before it starts.
    record.Clear();
    // The histogram is handed over here and must not be used further down; its sample total
    // travels separately.
    const analysis::CodeDensity density =
        analysis::AnalyzeCodeDensity(std::move(histogram), histogramSamples, densityOptions, parts);
    // A figure known only as a bound is printed with "<=", so a reader of the output has to accept
    // both separators.
    auto print = [&outcome](const analysis::NamedFigure& figure) {
        outcome.Out +=
            figure.Name + (figure.UpperLimit ? "<=" : "=") + analysis::FigureText(figure) + "\n";
    };
    for (const analysis::NamedFigure& figure : analysis::FigureTable(spectrum, density))
        print(figure);
    for (const analysis::NamedFigure& figure : analysis::FitFigureTable(fit))
        print(figure);
    // What the figures came from: the samples of the spectrum, the span its
    // tones were summed over, and how far the histogram test can be trusted.
    print({"samples", double(spectrum.Samples), true});
    print({"tone_span_bins", double(spectrum.ToneSpanBins), true});
    print({"histogram_samples", double(density.Samples), true});
    print({"dnl_uncertainty_lsb", density.DnlUncertaintyLsb});
    // After a failed histogram test NaN takes the place of the number, and the name still appears
    // in the output.
    print(
        {"inl_uncertainty_lsb", density.Error.empty() ? density.InlUncertaintyLsb : std::nan("")});
    if (!spectrum.Error.empty())
        AddMessage(outcome.Err, "spectrum: " + spectrum.Error);
    for (const std::string& note : spectrum.Notes)
        AddMessage(outcome.Err, "spectrum: " + note);
    if (!fit.Error.empty())
        AddMessage(outcome.Err, "sine fit: " + fit.Error);
    if (fit.ClippedSamples > 0)
        AddMessage(outcome.Err, "sine fit: " + analysis::ClipNote(fit));
    if (!density.Error.empty())
        AddMessage(outcome.Err, "histogram test: " + density.Error);
    if (!density.InputNote.empty())
        AddMessage(outcome.Err, "histogram test: " + density.InputNote);
    // This note and the one on unseen codes are held back when the test failed, as its error
    // already says why there is nothing to judge.
    if (density.Error.empty() && density.TooFewSamples())
        AddMessage(outcome.Err, "histogram test: " + DnlUncertaintyNote(density, densityOptions));
    if (density.Error.empty() && !density.UnseenCodes.empty())
        AddMessage(outcome.Err, "histogram test: " + analysis::UnseenCodesText(density) +
                                    " They are not counted as missing codes.");
    return outcome;
}

// Writes the figures first and the messages second. A failed write of the figures returns 1 in
// place of the outcome's own status, and the messages are still written.
int PrintAnalyzeOutcome(const AnalyzeOutcome& outcome, std::FILE* out, std::FILE* err) {
    // The reason is taken where the write fails, before anything else can
    // change errno.
    int failure = 0;
    if (std::fwrite(outcome.Out.data(), 1, outcome.Out.size(), out) != outcome.Out.size())
        failure = errno;
    // Buffered output may meet a full disk or a closed pipe only when flushed, so a successful
    // fwrite proves little. The first failure's reason is kept if both calls fail.
    if (std::fflush(out) != 0 && failure == 0)
        failure = errno;
    std::fputs(outcome.Err.c_str(), err);
    if (failure != 0) {
        std::fprintf(err, "qdc7316: cannot write the figures: %s\n", std::strerror(failure));
        std::fflush(err);
        return 1;
    }
    std::fflush(err);
    return outcome.Status;
}
