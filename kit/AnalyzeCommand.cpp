/*
 * Turns saved measurement files into converter figures as text. ReadChannel reduces each file to
 * one channel's values; the first file's values feed the spectrum, while the rounded values of all
 * files are joined for the histogram test. The first file's title and settings also supply the
 * sample rate and the code range. A file that cannot be used ends the run with status 2 before any
 * figure is worked out.
 */
#include "AnalyzeCommand.h"

#include "CaptionRate.h"
#include "ConverterSettings.h"
#include "FigureTable.h"
#include "GraphChannel.h"
#include "MainForm.h"
#include "MeasurementFile.h"
#include "ToneAnalysis.h"

#include <cmath>
#include <fstream>

namespace {

// Values counts only while Error is empty: a failure part way leaves the rows read so far in it.
struct ChannelValues {
    std::vector<double> Values;
    std::string Error;
};

// A file saved with its header line reads that line as a row of zeros: it is
// one of the first lines after the title and settings.
bool HasHeaderLine(const std::string& file) {
    // Lines that start with a semicolon count towards the three but cannot match, so a title
    // quoting the header text is not taken for it. A file that does not open gives false.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    for (int i = 0; i < 3 && std::getline(in, line); ++i)
        if (!line.starts_with(";") && line.find(MeasurementHeaderText) != std::string::npos)
            return true;
    return false;
}

// The first column that holds a value other than 0 and is not the line
// numbers (0, 1, 2, ... row after row).
int FirstColumnInUse(const Measurements& data, std::size_t firstRow) {
    // The first data row sets how many columns are searched; without data rows there are none and
    // the result is 0.
    const std::size_t columns = data.RowCount() > firstRow ? data.Row(firstRow).size() : 0;
    for (std::size_t column = 0; column < columns; ++column) {
        bool values = false;
        bool lineNumbers = true;
        for (std::size_t row = firstRow; row < data.RowCount(); ++row) {
            const auto fields = data.Row(row);
            // A field missing from a shorter row counts as 0.
            const int32_t value = column < fields.size() ? fields[column] : 0;
            values = values || value != 0;
            // Counted from firstRow, so a header row does not upset the test: 0, 1, 2, 3 is passed
            // over as line numbers, 0, 1, 2, 2 is taken as a channel.
            lineNumbers = lineNumbers && value == int64_t(row - firstRow);
        }
        if (values && !lineNumbers)
            return int(column);
    }
    // Nothing but zeros or line numbers: column 0 stands in.
    return 0;
}

ChannelValues ReadChannel(const std::string& file, std::optional<int> chosen, Measurements& data) {
    ChannelValues result;
    MeasurementRead read = ReadMeasurementsFile(file);
    if (!read.Error.isEmpty()) {
        result.Error = file + ": " + read.Error.toStdString();
        return result;
    }
    data = std::move(read.Data);
    // Stored values are divided by this to give LSBs with their fractions; a file without the
    // setting counts as having 0 sub-LSBs.
    const double scale = SubLsbScaleFor(data.Settings.SubLsbs.value_or(0));
    // The header's row of zeros would otherwise be analysed as a sample.
    const std::size_t first = HasHeaderLine(file) ? 1 : 0;
    const int channel = chosen ? *chosen : FirstColumnInUse(data, first);
    for (std::size_t row = first; row < data.RowCount(); ++row) {
        const auto fields = data.Row(row);
        // Checked for each row, since rows may differ in length. A negative channel turns into a
        // huge unsigned number and is refused here too.
        if (std::size_t(channel) >= fields.size()) {
            result.Error = file + ": line " + std::to_string(row + 1) +
                           " of the data has no channel " + std::to_string(channel);
            return result;
        }
        result.Values.push_back(fields[std::size_t(channel)] / scale);
    }
    // The minimum holds for each file by itself; short files are not added up to reach it.
    if (result.Values.size() < analysis::MinimumSpectrumSamples)
        result.Error = file + ": holds " + std::to_string(result.Values.size()) +
                       " records; the analysis needs at least " +
                       std::to_string(analysis::MinimumSpectrumSamples);
    return result;
}

} // namespace

// The request must name at least one file, because the notice about a missing sample rate quotes
// the first one.
AnalyzeOutcome RunAnalyzeCommand(const AnalyzeRequest& request) {
    AnalyzeOutcome outcome;
    std::vector<double> spectrumRecord;
    std::vector<int> codes;
    Measurements firstFile;
    for (const std::string& file : request.Files) {
        Measurements data;
        const ChannelValues read = ReadChannel(file, request.Channel, data);
        if (!read.Error.empty()) {
            outcome.Status = 2;
            outcome.Err = "qdc7316: " + read.Error + "\n";
            return outcome;
        }
        // Still empty means that no file has been taken yet, so later files add to the histogram
        // only.
        if (spectrumRecord.empty()) {
            spectrumRecord = read.Values;
            firstFile = std::move(data);
        }
        // The histogram counts whole codes, so 2047.5 is counted as 2048; the spectrum keeps the
        // fraction.
        for (double value : read.Values)
            codes.push_back(int(std::lround(value)));
    }

    analysis::SpectrumOptions spectrumOptions;
    spectrumOptions.Window = request.Window;
    // A rate given in the request wins over the one in the title, and the kit's own rate comes
    // last, with a notice.
    if (request.Rate) {
        spectrumOptions.SampleRate = *request.Rate;
    } else if (auto rate = analysis::SampleRateInCaption(firstFile.Title.toStdString())) {
        spectrumOptions.SampleRate = *rate;
    } else {
        spectrumOptions.SampleRate = SampleRateKsps * 1000;
        outcome.Err += "qdc7316: the title of " + request.Files.front() +
                       " names no sample rate; taking the kit's " +
                       std::to_string(int(spectrumOptions.SampleRate)) + " sps (see --rate)\n";
    }
    // The first file's code limits apply to the codes of all files; limits it does not give become
    // 0 and NumCodes - 1.
    const auto densityOptions = analysis::CodeDensityOptions::For(
        request.Input, firstFile.Settings.MinPossibleCode.value_or(0),
        firstFile.Settings.MaxPossibleCode.value_or(NumCodes - 1));
    // Taken from the histogram's options so that both analyses work with one full scale; those
    // options must therefore be made first.
    spectrumOptions.FullScale = densityOptions.FullScale();

    const analysis::Spectrum spectrum = analysis::AnalyzeSpectrum(spectrumRecord, spectrumOptions);
    const analysis::CodeDensity density = analysis::AnalyzeCodeDensity(codes, densityOptions);
    auto print = [&outcome](const analysis::NamedFigure& figure) {
        outcome.Out += figure.Name + "=" + analysis::FigureText(figure) + "\n";
    };
    for (const analysis::NamedFigure& figure : analysis::FigureTable(spectrum, density))
        print(figure);
    // What the figures came from: the samples of the spectrum, the span its
    // tones were summed over, and how far the histogram test can be trusted.
    print({"samples", double(spectrum.Samples), true});
    print({"tone_span_bins", double(spectrum.ToneSpanBins), true});
    print({"histogram_samples", double(density.Samples), true});
    print({"dnl_uncertainty_lsb", density.DnlUncertaintyLsb});
    // Trouble within an analysis is told in Err only: the figures are printed all the same and
    // Status stays 0.
    if (!spectrum.Error.empty())
        outcome.Err += "qdc7316: spectrum: " + spectrum.Error + "\n";
    for (const std::string& note : spectrum.Notes)
        outcome.Err += "qdc7316: spectrum: " + note + "\n";
    if (!density.Error.empty())
        outcome.Err += "qdc7316: histogram test: " + density.Error + "\n";
    else if (density.TooFewSamples())
        outcome.Err +=
            "qdc7316: histogram test: " + DnlUncertaintyNote(density, densityOptions) + "\n";
    return outcome;
}
