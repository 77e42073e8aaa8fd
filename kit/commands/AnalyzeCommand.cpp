#include "AnalyzeCommand.h"

#include "CaptionRate.h"
#include "ConverterSettings.h"
#include "FigureTable.h"
#include "GraphChannel.h"
#include "MeasurementFile.h"
#include "ToneAnalysis.h"

#include <cmath>

namespace {

struct ChannelValues {
    std::vector<double> Values;
    std::string Error;
    std::string Note; // records of the column that held no value
};

// The first column of values, not the "Line" column the header names, that
// holds a value other than 0.
std::size_t FirstColumnInUse(const Measurements& data) {
    const std::size_t first = data.HasLineColumn ? 1 : 0;
    for (std::size_t column = first; column < data.Columns; ++column)
        for (std::size_t row = 0; row < data.RowCount(); ++row) {
            const auto fields = data.Row(row);
            if (column < fields.size() && fields[column] != NoValue && fields[column] != 0)
                return column;
        }
    return first;
}

ChannelValues ReadChannel(const std::string& file, std::optional<int> chosen, Measurements& data) {
    ChannelValues result;
    // The reader refuses a field that is not a number, naming the file as given.
    MeasurementRead read = ReadMeasurementsFile(file, QString::fromStdString(file));
    if (read.BadField) {
        result.Error = read.Error.toStdString();
        return result;
    }
    if (!read.Error.isEmpty()) {
        result.Error = file + ": " + read.Error.toStdString();
        return result;
    }
    data = std::move(read.Data);
    const double scale = SubLsbScaleFor(data.Settings.SubLsbs.value_or(0));
    // --channel counts the columns of values: a "Line" column is none of them.
    const std::size_t column =
        chosen ? std::size_t(*chosen) + (data.HasLineColumn ? 1 : 0) : FirstColumnInUse(data);
    const int channel = data.ChannelOfColumn(column);
    const int minCode = data.Settings.MinPossibleCode.value_or(0);
    const int maxCode = data.Settings.MaxPossibleCode.value_or(0);
    const bool ranged =
        data.Settings.MinPossibleCode && data.Settings.MaxPossibleCode && maxCode > minCode;
    std::size_t empty = 0;
    for (std::size_t row = 0; row < data.RowCount(); ++row) {
        const auto fields = data.Row(row);
        if (column >= fields.size() || fields[column] == NoValue) {
            if (column >= data.Columns) {
                result.Error = file + ": the data has no channel " + std::to_string(channel);
                return result;
            }
            ++empty; // not read in that record: no sample
            continue;
        }
        const double code = fields[column] / scale;
        if (ranged && (code < minCode || code > maxCode)) {
            result.Error = "Line " + std::to_string(data.LineOfRow(row)) + ", column " +
                           std::to_string(column + 1) + " of " + file + " holds " +
                           std::to_string(fields[column]) + ", outside the file's code range " +
                           std::to_string(minCode) + " to " + std::to_string(maxCode) + ".";
            return result;
        }
        result.Values.push_back(code);
    }
    if (empty > 0 && !result.Values.empty())
        result.Note = file + ": " + std::to_string(empty) + " records of channel " +
                      std::to_string(channel) +
                      " hold no value (not read); they are left out and the rest taken as "
                      "evenly spaced";
    if (result.Values.size() < analysis::MinimumSpectrumSamples)
        result.Error = file + ": holds " + std::to_string(result.Values.size()) +
                       " records of channel " + std::to_string(channel) +
                       "; the analysis needs at least " +
                       std::to_string(analysis::MinimumSpectrumSamples);
    return result;
}

} // namespace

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
        if (!read.Note.empty())
            outcome.Err += "qdc7316: " + read.Note + "\n";
        if (spectrumRecord.empty()) {
            spectrumRecord = read.Values;
            firstFile = std::move(data);
        }
        for (double value : read.Values)
            codes.push_back(int(std::lround(value)));
    }

    analysis::SpectrumOptions spectrumOptions;
    spectrumOptions.Window = request.Window;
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
    const auto densityOptions = analysis::CodeDensityOptions::For(
        request.Input, firstFile.Settings.MinPossibleCode.value_or(0),
        firstFile.Settings.MaxPossibleCode.value_or(NumCodes - 1));
    spectrumOptions.FullScale = densityOptions.FullScale();

    const analysis::Spectrum spectrum = analysis::AnalyzeSpectrum(spectrumRecord, spectrumOptions);
    const analysis::CodeDensity density = analysis::AnalyzeCodeDensity(codes, densityOptions);
    auto print = [&outcome](const analysis::NamedFigure& figure) {
        outcome.Out +=
            figure.Name + (figure.UpperLimit ? "<=" : "=") + analysis::FigureText(figure) + "\n";
    };
    for (const analysis::NamedFigure& figure : analysis::FigureTable(spectrum, density))
        print(figure);
    // What the figures came from: the samples of the spectrum, the span its
    // tones were summed over, and how far the histogram test can be trusted.
    print({"samples", double(spectrum.Samples), true});
    print({"tone_span_bins", double(spectrum.ToneSpanBins), true});
    print({"histogram_samples", double(density.Samples), true});
    print({"dnl_uncertainty_lsb", density.DnlUncertaintyLsb});
    print(
        {"inl_uncertainty_lsb", density.Error.empty() ? density.InlUncertaintyLsb : std::nan("")});
    if (!spectrum.Error.empty())
        outcome.Err += "qdc7316: spectrum: " + spectrum.Error + "\n";
    for (const std::string& note : spectrum.Notes)
        outcome.Err += "qdc7316: spectrum: " + note + "\n";
    if (!density.Error.empty())
        outcome.Err += "qdc7316: histogram test: " + density.Error + "\n";
    if (!density.InputNote.empty())
        outcome.Err += "qdc7316: histogram test: " + density.InputNote + "\n";
    if (density.Error.empty() && density.TooFewSamples())
        outcome.Err +=
            "qdc7316: histogram test: " + DnlUncertaintyNote(density, densityOptions) + "\n";
    return outcome;
}
