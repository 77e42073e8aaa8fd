// One channel of a measurement file for --analyze, taken row by row as the
// file is read: its codes as samples, the records that hold no value, and
// where a code lies outside the range. No other column is kept.
#pragma once
#include "MeasurementReader.h"
#include "SampleArray.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct CodeRange {
    int Min = 0;
    int Max = 4095;
};

class ChannelSamples : public MeasurementRows {
public:
    // chosen: the channel asked for (a column of values, not the line numbers);
    // without it the first such column that holds anything but zeros. A file
    // whose settings line declares no range holds codes of `undeclared`.
    ChannelSamples(std::optional<int> chosen, CodeRange undeclared);

    void Begin(const Measurements& head) override;
    bool Row(std::span<const int32_t> fields, std::size_t line) override;

    // After the last row: why the channel cannot be analysed, with the file's
    // name as shown; empty when it can.
    std::string Finish(const std::string& shownName, std::size_t columns);
    // What the user should know: records of the channel that hold no value.
    std::string Note(const std::string& shownName) const;

    SampleArray& Samples() { return FSamples; }
    const CodeRange& Range() const { return FRange; }
    // The channel taken, once Finish has chosen it.
    int Channel() const { return FColumn ? std::max(0, FHead.ChannelOfColumn(*FColumn)) : 0; }
    // The settings line's range cannot be: nothing else counts.
    bool Refused() const { return !FRangeError.empty(); }

private:
    // A column that has held nothing but zeros: which rows held a value, and
    // the line of the first that did.
    struct ZeroColumn {
        std::vector<bool> Rows;
        std::size_t FirstLine = 0;
    };
    struct Outside {
        std::size_t Line = 0;
        std::size_t Column = 0;
        int32_t Value = 0;
    };
    void Take(std::size_t column, std::span<const int32_t> fields, std::size_t line);
    void TakeZeroColumn(std::size_t column, std::size_t rows);
    bool InRange(double code) const { return code >= FRange.Min && code <= FRange.Max; }

    std::optional<int> FChosen;
    Measurements FHead; // title and settings: which channel a column holds
    CodeRange FRange;
    bool FDeclared = false;
    std::size_t FFirstColumn = 0; // after the line numbers
    double FScale = 1.0;          // stored values per code
    std::string FRangeError;
    std::size_t FSettingsLine = 0;

    std::optional<std::size_t> FColumn; // the column taken so far
    std::vector<ZeroColumn> FZeros;     // columns FFirstColumn ... before FColumn
    SampleArray FSamples;
    std::size_t FEmpty = 0;
    std::optional<Outside> FOutside;
    std::size_t FRows = 0;
};
