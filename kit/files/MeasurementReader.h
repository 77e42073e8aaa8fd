// Measurement files as read back: title, settings, header line and the rows
// of numbers, with where and why a text stops being one.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QIODevice;

// A graph holds at most this many channels from a file: a row of more fields
// is refused, so no row can make the reader or a store keep a channel for
// every character of a line.
inline constexpr int MostChannels = 1024;
// Fractional bits a value can carry: a 12-bit code with 20 fills 32 bits.
inline constexpr int MostSubLsbs = 20;
// A range wider than this is no converter's: its histogram alone would take
// gigabytes.
inline constexpr long long MostCodes = 1LL << 16;

// The keys of a settings line; each only when the line names it.
struct MeasurementSettings {
    std::optional<int> SubLsbs; // 0 when the value is not a number
    std::optional<int> MaxPossibleCode;
    std::optional<int> MinPossibleCode;
    // The channels the columns hold, in rising order, as a save records them
    // ("Channels=0,2"; a capture's "Channel=2" says the same of its one
    // channel). Without it column k holds channel k.
    std::optional<std::vector<int>> Channels;
    // "LineNumbers=1": the first column holds line numbers, header line or not.
    bool LineNumbers = false;
    // Every other key=value, in the line's order, values percent-decoded.
    std::vector<std::pair<std::string, std::string>> Extra;
    bool HasExtra(std::string_view key) const {
        return std::any_of(Extra.begin(), Extra.end(),
                           [&](const auto& kv) { return kv.first == key; });
    }
    // The value of a further key, or empty.
    std::string ExtraValue(std::string_view key) const {
        for (const auto& [k, v] : Extra)
            if (k == key)
                return v;
        return {};
    }
};

// A file as read: title, settings, whether the save's header line was there,
// and the fields of every data line as numbers. An empty field holds NoValue
// (a slot that held no reading, or the column a hidden channel 0 leaves).
struct Measurements {
    QString Title;
    MeasurementSettings Settings;
    bool HasHeaderLine = false;
    // Column 0 holds line numbers: the settings line or the header line says so.
    bool HasLineColumn = false;
    std::size_t SettingsLine = 0;  // the settings line's line, counted from 1; 0: none
    std::size_t Columns = 0;       // fields of the widest row
    std::vector<int32_t> Values;   // every row's fields, row after row
    std::vector<std::size_t> Ends; // one past each row's last field in Values
    // (row, line) wherever rows stop following the file's lines one to one
    // (blank spacing lines skipped); lines counted from 1.
    std::vector<std::pair<std::size_t, std::size_t>> RowLineSteps;

    std::size_t RowCount() const { return Ends.size(); }
    // The file's line that holds a row, for messages.
    std::size_t LineOfRow(std::size_t row) const;
    std::span<const int32_t> Row(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : Ends[i - 1];
        return {Values.data() + begin, Ends[i] - begin};
    }
    // The channel whose values a column holds; -1 for the line numbers and
    // for the empty first field of a file saved without channel 0.
    int ChannelOfColumn(std::size_t column) const;
    // The column that holds a channel, if any.
    std::optional<std::size_t> ColumnOfChannel(int channel) const;
    // Every channel with a column lies below ChannelCount().
    int ChannelCount() const;
    // The most fields a row may have.
    std::size_t MostColumns() const;
};

// Where a file stops being a measurement file: line and column counted from 1
// as a user counts them in the file (every line, every field), and the field.
struct FieldError {
    std::size_t Line = 0;
    std::size_t Column = 0;
    QString Text;
};

struct MeasurementRead {
    Measurements Data;
    QString Error; // why the text is not a measurement file; empty when it is
    // Set when a field is not a number; Error then says where, naming the file.
    std::optional<FieldError> BadField;
    // The line that the file is refused for (impossible settings, a row too
    // wide); Error then names it and the file. 0: none.
    std::size_t RefusedLine = 0;
    // The input went on past the limit it was read with.
    bool OverLimit = false;
};

// Where the rows of a file go as they are read, one at a time, so that a
// reader of one channel need not keep them all.
class MeasurementRows {
public:
    virtual ~MeasurementRows() = default;
    // Once the title, settings and header line are known, before any row.
    virtual void Begin(const Measurements& head) = 0;
    // One row's fields (NoValue where empty) and its line, counted from 1;
    // false stops the reading.
    virtual bool Row(std::span<const int32_t> fields, std::size_t line) = 0;
};

// "Line 14, column 3 of notes.TXT is not a number: 'the'."
QString NotANumberMessage(const FieldError& field, const QString& shownName);
// Why no converter has the code range; empty when one can.
std::string ImpossibleCodeRange(long long min, long long max);
// "Line 2 of run.txt declares ...": a settings line that no save writes.
QString SettingsLineMessage(std::size_t line, const QString& shownName, const std::string& why);

// Parses the whole text of a measurement file held in memory; shownName is
// the file's name in messages.
MeasurementRead ParseMeasurements(QByteArrayView text, const QString& shownName = "the file");
// Reads the device to its end and parses what it holds.
MeasurementRead ParseMeasurements(QIODevice& device, const QString& shownName = "the file");
// Opens, reads and parses a file; Error names the system's reason when it
// cannot be read. Messages name the file by its name without the folder.
MeasurementRead ReadMeasurementsFile(const std::filesystem::path& fileName);
MeasurementRead ReadMeasurementsFile(const std::filesystem::path& fileName,
                                     const QString& shownName);

// Reads a file in pieces and hands its rows over as they come: a long file is
// never held whole. Data of the result holds what comes before the rows and
// the column count; no rows. Only regular files are read: a device or a pipe
// may have no end, or no writer.
MeasurementRead ScanMeasurementsFile(const std::filesystem::path& fileName,
                                     const QString& shownName, MeasurementRows& rows);
// The same for an open descriptor such as standard input, read to its end but
// no further than limit bytes (OverLimit then says so).
MeasurementRead ScanMeasurements(int descriptor, std::uint64_t limit, const QString& shownName,
                                 MeasurementRows& rows);

// One field as a number: optional sign and decimal digits within 32 bits.
// NoValue is the mark of an empty field, so it is no number either.
std::optional<int32_t> FieldValue(std::string_view field);
