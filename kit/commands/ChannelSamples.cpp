/*
 * Turns the rows of a measurement file into the samples of one channel. Begin fixes the code
 * range, the scale and, for a chosen channel, the column; Row then takes each record, and Finish
 * settles a channel still open and words any refusal. While no channel was asked for, columns of
 * zeros are remembered aside, so that an earlier column can still replace the one taken. One
 * object takes one file, as Begin leaves the samples and the row count alone.
 */
#include "ChannelSamples.h"

#include "GraphChannel.h"

#include <algorithm>
#include <cstdint>

ChannelSamples::ChannelSamples(std::optional<int> chosen, CodeRange undeclared)
    : FChosen(chosen), FRange(undeclared) {}

void ChannelSamples::Begin(const Measurements& head) {
    const MeasurementSettings& settings = head.Settings;
    // Tests whether a limit is present, not its value, so a declared limit of 0 counts.
    FDeclared = settings.MinPossibleCode || settings.MaxPossibleCode;
    FRange.Min = settings.MinPossibleCode.value_or(FRange.Min);
    FRange.Max = settings.MaxPossibleCode.value_or(FRange.Max);
    // A range the file declares only half of is checked with the other half.
    if (FDeclared)
        FRangeError = ImpossibleCodeRange(FRange.Min, FRange.Max);
    FHead = head;
    FFirstColumn = head.HasLineColumn ? 1 : 0;
    FScale = SubLsbScaleFor(settings.SubLsbs.value_or(0));
    // A channel the file does not hold has no column: Finish says so.
    if (FChosen)
        FColumn = head.ColumnOfChannel(*FChosen).value_or(SIZE_MAX);
    FSettingsLine = head.SettingsLine;
}

bool ChannelSamples::Row(std::span<const int32_t> fields, std::size_t line) {
    if (!FRangeError.empty())
        return false;
    const std::size_t row = FRows++;
    if (!FChosen) {
        // Columns before the one taken have held only zeros: the first that
        // holds anything else is taken instead.
        const std::size_t end = std::min(FColumn.value_or(fields.size()), fields.size());
        // With a line-number column, the rows "1 0 0", "2 0 5" and "3 7 5" take column 2 at the
        // second row and column 1 at the third, whose samples then are 0, 0, 7.
        for (std::size_t column = FFirstColumn; column < end; ++column) {
            if (FHead.ChannelOfColumn(column) < 0)
                continue; // the empty field of a file saved without channel 0
            const int32_t value = fields[column];
            if (value != NoValue && value != 0) {
                TakeZeroColumn(column, row);
                break;
            }
            if (FZeros.size() <= column - FFirstColumn)
                FZeros.resize(column - FFirstColumn + 1);
            ZeroColumn& zeros = FZeros[column - FFirstColumn];
            // Pads with false for earlier rows too short to reach this column, so that the index
            // stays the row number.
            zeros.Rows.resize(row, false);
            zeros.Rows.push_back(value == 0);
            if (value == 0 && zeros.FirstLine == 0)
                zeros.FirstLine = line;
        }
    }
    // Runs in a row that switched columns too: TakeZeroColumn rebuilt only the rows before it.
    if (FColumn)
        Take(*FColumn, fields, line);
    return true;
}

void ChannelSamples::Take(std::size_t column, std::span<const int32_t> fields, std::size_t line) {
    // A short row, or the SIZE_MAX of a channel the file lacks, reads as no value.
    const int32_t value = column < fields.size() ? fields[column] : NoValue;
    if (value == NoValue) {
        ++FEmpty; // not read in that record: no sample
        return;
    }
    const double code = value / FScale;
    if (!FOutside && !InRange(code))
        FOutside = Outside{line, column, value};
    FSamples.PushBack(code);
}

void ChannelSamples::TakeZeroColumn(std::size_t column, std::size_t rows) {
    FSamples.Clear();
    FEmpty = 0;
    FOutside.reset();
    ZeroColumn zeros;
    // A column that no earlier row reached has no entry; all those rows then count as empty.
    if (column - FFirstColumn < FZeros.size())
        zeros = std::move(FZeros[column - FFirstColumn]);
    // Only columns before the new one can still replace it, so the other records are dropped.
    FZeros.resize(std::min(FZeros.size(), column - FFirstColumn));
    zeros.Rows.resize(rows, false);
    for (const bool held : zeros.Rows) {
        if (held)
            FSamples.PushBack(0.0);
        else
            ++FEmpty;
    }
    // A zero can itself lie outside the range, as with a declared 10 to 4000; FirstLine 0 means
    // that no row held one.
    if (zeros.FirstLine != 0 && !InRange(0.0))
        FOutside = Outside{zeros.FirstLine, column, 0};
    FColumn = column;
}

std::string ChannelSamples::Finish(const std::string& shownName, std::size_t columns) {
    if (!FRangeError.empty())
        return SettingsLineMessage(FSettingsLine, QString::fromStdString(shownName), FRangeError)
            .toStdString();
    if (!FColumn) { // no column holds anything but zeros: the first channel's
        std::size_t first = FFirstColumn;
        if (FHead.ChannelOfColumn(first) < 0 && first + 1 < columns)
            ++first;
        TakeZeroColumn(first, FRows);
    }
    if (*FColumn >= columns)
        return shownName + ": the data has no channel " +
               std::to_string(FChosen.value_or(Channel()));
    if (FOutside)
        return "Line " + std::to_string(FOutside->Line) + ", column " +
               std::to_string(FOutside->Column + 1) + " of " + shownName + " holds " +
               std::to_string(FOutside->Value) + ", outside the " +
               (FDeclared ? "file's" : "converter's") + " code range " +
               std::to_string(FRange.Min) + " to " + std::to_string(FRange.Max) + ".";
    return {};
}

std::string ChannelSamples::Note(const std::string& shownName) const {
    if (FEmpty == 0 || FSamples.Size() == 0 || !FColumn)
        return {};
    return shownName + ": " + std::to_string(FEmpty) + " records of channel " +
           std::to_string(Channel()) +
           " hold no value (not read); they are left out and the rest taken as evenly spaced";
}
