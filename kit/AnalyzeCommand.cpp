#include "AnalyzeCommand.h"

#include "CaptionRate.h"
#include "ConverterSettings.h"
#include "FigureTable.h"
#include "GraphChannel.h"
#include "MainForm.h"
#include "MeasurementFile.h"
#include "ToneAnalysis.h"

#include <cmath>

namespace {

struct ChannelValues {
    std::vector<double> Values;
    std::string Error;
};

// The first column that holds a value other than 0 and is not the line
// numbers (named by the header line, or 0, 1, 2, ... row after row).
int FirstColumnInUse(const Measurements& data, std::size_t firstRow) {
    const std::size_t columns = data.RowCount() > firstRow ? data.Row(firstRow).size() : 0;
    for (std::size_t column = 0; column < columns; ++column) {
        if (data.ChannelOfColumn(column) < 0)
            continue;
        bool values = false;
        bool lineNumbers = true;
        for (std::size_t row = firstRow; row < data.RowCount(); ++row) {
            const auto fields = data.Row(row);
            const int32_t value = column < fields.size() ? fields[column] : NoValue;
            values = values || (value != 0 && value != NoValue);
            lineNumbers = lineNumbers && value == int64_t(row - firstRow);
        }
        if (values && !lineNumbers)
            return int(column);
    }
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
    const double scale = SubLsbScaleFor(data.Settings.SubLsbs.value_or(0));
    const std::size_t first = 0; // the reader leaves the header line out
    const int channel = chosen ? *chosen : FirstColumnInUse(data, first);
    for (std::size_t row = first; row < data.RowCount(); ++row) {
        const auto fields = data.Row(row);
        if (std::size_t(channel) >= fields.size()) {
            result.Error = file + ": line " + std::to_string(row + 1) +
                           " of the data has no channel " + std::to_string(channel);
            return result;
        }
        // A record without a reading in that column adds nothing.
        if (fields[std::size_t(channel)] != NoValue)
            result.Values.push_back(fields[std::size_t(channel)] / scale);
    }
    if (result.Values.size() < analysis::MinimumSpectrumSamples)
        result.Error = file + ": holds " + std::to_string(result.Values.size()) +
                       " records; the analysis needs at least " +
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
    for (const analysis::NamedFigure& figure : analysis::FigureTable(spectrum, density))
        outcome.Out += figure.Name + "=" + analysis::FigureText(figure) + "\n";
    if (!spectrum.Error.empty())
        outcome.Err += "qdc7316: spectrum: " + spectrum.Error + "\n";
    if (!density.Error.empty())
        outcome.Err += "qdc7316: histogram test: " + density.Error + "\n";
    return outcome;
}
