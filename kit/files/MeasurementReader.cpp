#include "MeasurementReader.h"

#include "GraphChannel.h"
#include "MeasurementWriter.h"
#include "PrintableText.h"

#include <QFileDevice>
#include <QIODevice>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// ---- Reading --------------------------------------------------------------

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Removes leading and trailing blanks and control characters.
std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::optional<int32_t> ParseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// Lines end at CR LF, LF or CR. The next CR and the next LF are each looked
// for once and remembered until the reader has passed them, so a file with
// only one kind of line end is still read in one pass.
class LineReader {
public:
    explicit LineReader(std::string_view text) : FText(text) {}
    bool Next(std::string_view& line) {
        if (FAt >= FText.size())
            return false;
        const std::size_t end = std::min(NextOf('\r', FNextCr), NextOf('\n', FNextLf));
        line = FText.substr(FAt, end - FAt);
        FAt = end;
        if (FAt < FText.size()) {
            const bool crlf =
                FText[FAt] == '\r' && FAt + 1 < FText.size() && FText[FAt + 1] == '\n';
            FAt += crlf ? 2 : 1;
        }
        ++FNumber;
        return true;
    }
    // The line last returned, counted from 1.
    std::size_t Number() const { return FNumber; }

private:
    std::size_t NextOf(char c, std::size_t& cached) {
        if (cached < FAt || cached == Unknown) {
            cached = FText.find(c, FAt);
            if (cached == std::string_view::npos)
                cached = FText.size();
        }
        return cached;
    }
    static constexpr std::size_t Unknown = std::string_view::npos;
    std::string_view FText;
    std::size_t FAt = 0;
    std::size_t FNextCr = Unknown;
    std::size_t FNextLf = Unknown;
    std::size_t FNumber = 0;
};

// The title line without its first character, trimmed.
QString TitleOf(std::string_view line) {
    std::size_t first = line.empty() ? 0 : 1;
    // The first character may take several bytes.
    while (first < line.size() && (static_cast<unsigned char>(line[first]) & 0xC0) == 0x80)
        ++first;
    const std::string_view rest = Trim(line.substr(first));
    return QString::fromUtf8(rest.data(), qsizetype(rest.size()));
}

// %XX back to its byte; a '%' without two hex digits stays as it is.
std::string PercentDecoded(std::string_view value) {
    std::string decoded;
    for (std::size_t i = 0; i < value.size(); ++i) {
        int byte = 0;
        if (value[i] == '%' && i + 2 < value.size() &&
            std::from_chars(value.data() + i + 1, value.data() + i + 3, byte, 16).ptr ==
                value.data() + i + 3) {
            decoded += static_cast<char>(byte);
            i += 2;
        } else {
            decoded += value[i];
        }
    }
    return decoded;
}

// Long fields are cut short in a message; bytes that are no text show as
// {0x..}, so the message stays one readable line.
std::string ShownText(std::string_view field) {
    constexpr std::size_t longest = 40;
    return PrintableText(field.substr(0, longest)) + (field.size() > longest ? "..." : "");
}

// A sign and digits: a number, if it fits in 32 bits.
bool LooksLikeInteger(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "0,2": channel numbers in rising order, each below MostChannels.
std::optional<std::vector<int>> ChannelList(std::string_view value) {
    std::vector<int> channels;
    while (true) {
        const std::size_t comma = value.find(',');
        const std::optional<int32_t> channel = ParseInteger(value.substr(0, comma));
        if (!channel || *channel < 0 || *channel >= MostChannels ||
            (!channels.empty() && *channel <= channels.back()))
            return std::nullopt;
        channels.push_back(*channel);
        if (comma == std::string_view::npos)
            return channels;
        value.remove_prefix(comma + 1);
    }
}

// The keys of a settings line. A value that no save writes and no graph can
// show (a number beyond 32 bits, an impossible range, sub-LSB count or channel
// list) leaves why it is impossible in `why`; a value that is no number at
// all falls back as it always did.
MeasurementSettings SettingsOf(std::string_view line, std::string& why) {
    MeasurementSettings settings;
    const auto impossible = [&why](std::string text) {
        if (why.empty())
            why = std::move(text);
    };
    std::string_view rest = Trim(line.substr(std::min<std::size_t>(3, line.size())));
    while (true) {
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos)
            break;
        const std::string_view key = rest.substr(0, equals);
        std::string_view value;
        const std::size_t space = rest.find(' ');
        if (space != std::string_view::npos) {
            if (space > equals)
                value = rest.substr(equals + 1, space - equals - 1);
            rest = rest.substr(space + 1);
        } else {
            value = rest.substr(equals + 1);
            rest = {};
        }
        const std::optional<int32_t> number = ParseInteger(value);
        const std::string keyValue = ShownText(key) + "=" + ShownText(value);
        if (key == "SubLsbs") {
            settings.SubLsbs = number.value_or(0);
            if ((number && (*number < 0 || *number > MostSubLsbs)) ||
                (!number && LooksLikeInteger(value)))
                impossible("an impossible sub-LSB count, " + keyValue + " (a value carries 0 to " +
                           std::to_string(MostSubLsbs) + " fractional bits)");
        } else if (key == "MaxPossibleCode" || key == "MinPossibleCode") {
            if (number)
                (key == "MaxPossibleCode" ? settings.MaxPossibleCode : settings.MinPossibleCode) =
                    *number;
            else if (LooksLikeInteger(value))
                impossible("an impossible code range: " + keyValue +
                           " lies beyond the 32 bits of a code");
        } else if (key == "Channels") {
            settings.Channels = ChannelList(value);
            if (!settings.Channels)
                impossible("impossible channels, " + keyValue + " (channel numbers 0 to " +
                           std::to_string(MostChannels - 1) + ", each once, in rising order)");
        } else if (key == "LineNumbers") {
            settings.LineNumbers = value == "1";
            if (value != "1" && value != "0")
                impossible("impossible line numbers, " + keyValue + " (1 or 0)");
        } else {
            settings.Extra.emplace_back(std::string(key), PercentDecoded(value));
        }
    }
    if (settings.MinPossibleCode && settings.MaxPossibleCode)
        impossible(ImpossibleCodeRange(*settings.MinPossibleCode, *settings.MaxPossibleCode));
    // A capture of one channel names it: its columns are laid out as a save
    // of that channel alone lays them out.
    if (!settings.Channels && settings.HasExtra("Channel")) {
        const std::optional<int32_t> channel = ParseInteger(settings.ExtraValue("Channel"));
        if (channel && *channel >= 0 && *channel < MostChannels)
            settings.Channels = std::vector<int>{*channel};
    }
    return settings;
}

// The header line exactly as a save writes it: whether it is one, and whether
// it names a column of line numbers.
struct HeaderKind {
    bool IsHeader = false;
    bool NamesLineColumn = false;
};

HeaderKind HeaderOf(std::string_view line) {
    line = Trim(line);
    if (line == MeasurementHeaderText)
        return {true, false};
    constexpr std::string_view lineColumn = "Line";
    if (line.size() == lineColumn.size() + 1 + MeasurementHeaderText.size() &&
        line.starts_with(lineColumn) && line.ends_with(MeasurementHeaderText) &&
        (line[lineColumn.size()] == '\t' || line[lineColumn.size()] == ','))
        return {true, true};
    return {};
}

QString FieldForMessage(std::string_view field) {
    return QString::fromStdString(ShownText(field));
}

// Fields are separated by commas; in a line without commas by tabs; in a line
// with neither by runs of blanks. Blanks around a field do not count; an empty
// field between separators holds no value. Returns false at the first field
// that is not a number, with its column counted from 1, and at a field past
// the `most`th (badField then empty). One pass over the line.
bool ParseRow(std::string_view line, std::size_t most, std::vector<int32_t>& values,
              std::size_t& badColumn, std::string_view& badField) {
    char separator = ',';
    if (line.find(',') == std::string_view::npos)
        separator = line.find('\t') == std::string_view::npos ? ' ' : '\t';
    const bool blanksSeparate = separator == ' ';
    const char* at = line.data();
    const char* const end = at + line.size();
    // Blanks that are not the separator.
    auto skipBlanks = [&] {
        while (at < end && IsBlank(*at) && *at != separator)
            ++at;
    };
    for (std::size_t column = 1;; ++column) {
        if (blanksSeparate) {
            while (at < end && IsBlank(*at))
                ++at;
            if (at == end)
                return true;
        } else {
            skipBlanks();
        }
        if (column > most) {
            badColumn = column;
            badField = {};
            return false;
        }
        const char* const fieldBegin = at;
        bool number = false;
        if (at == end || *at == separator) {
            values.push_back(NoValue);
            number = true;
        } else {
            const char* digits = at;
            if (*digits == '+' && digits + 1 < end && digits[1] != '-')
                ++digits;
            int32_t value = 0;
            const auto [ptr, ec] = std::from_chars(digits, end, value);
            if (ec == std::errc() && value != NoValue) {
                at = ptr;
                if (!blanksSeparate)
                    skipBlanks();
                if (at == end || *at == separator || (blanksSeparate && IsBlank(*at))) {
                    values.push_back(value);
                    number = true;
                }
            }
        }
        if (!number) {
            const char* fieldEnd = fieldBegin;
            while (fieldEnd < end && *fieldEnd != separator &&
                   !(blanksSeparate && IsBlank(*fieldEnd)))
                ++fieldEnd;
            badColumn = column;
            badField = Trim(std::string_view(fieldBegin, std::size_t(fieldEnd - fieldBegin)));
            return false;
        }
        if (at == end)
            return true;
        if (!blanksSeparate)
            ++at; // past the separator
    }
}

// A line with nothing but blanks; a comma or a tab makes it a row of empty fields.
bool IsBlankLine(std::string_view line) {
    for (const char c : line)
        if (!IsBlank(c) || c == '\t')
            return false;
    return true;
}

} // namespace

std::optional<int32_t> FieldValue(std::string_view field) {
    const std::optional<int32_t> value = ParseInteger(field);
    if (value == NoValue)
        return std::nullopt;
    return value;
}

QString NotANumberMessage(const FieldError& field, const QString& shownName) {
    return QString("Line %1, column %2 of %3 is not a number: '%4'.")
        .arg(field.Line)
        .arg(field.Column)
        .arg(shownName, field.Text);
}

std::string ImpossibleCodeRange(long long min, long long max) {
    if (max > min && max - min < MostCodes)
        return {};
    return "an impossible code range, " + std::to_string(min) + " to " + std::to_string(max) +
           " (the top must lie above the bottom, at most " + std::to_string(MostCodes) +
           " codes apart)";
}

QString SettingsLineMessage(std::size_t line, const QString& shownName, const std::string& why) {
    return QString("Line %1 of %2 declares %3.")
        .arg(line)
        .arg(shownName, QString::fromStdString(why));
}

namespace {
// A file saved without channel 0 starts every row with an empty field.
bool SavedWithoutChannelZero(const MeasurementSettings& settings) {
    return settings.Channels && settings.Channels->front() != 0;
}
} // namespace

int Measurements::ChannelOfColumn(std::size_t column) const {
    if (HasLineColumn) {
        if (column == 0)
            return -1;
        --column;
    }
    if (!Settings.Channels)
        return int(std::min<std::size_t>(column, INT32_MAX));
    if (SavedWithoutChannelZero(Settings)) {
        if (column == 0)
            return -1;
        --column;
    }
    return column < Settings.Channels->size() ? (*Settings.Channels)[column] : -1;
}

std::optional<std::size_t> Measurements::ColumnOfChannel(int channel) const {
    std::size_t column = HasLineColumn ? 1 : 0;
    if (!Settings.Channels)
        return channel >= 0 ? std::optional(column + std::size_t(channel)) : std::nullopt;
    if (SavedWithoutChannelZero(Settings))
        ++column;
    const auto& held = *Settings.Channels;
    const auto at = std::find(held.begin(), held.end(), channel);
    if (at == held.end())
        return std::nullopt;
    return column + std::size_t(at - held.begin());
}

int Measurements::ChannelCount() const {
    if (Settings.Channels)
        return Settings.Channels->back() + 1;
    return int(std::min<std::size_t>(Columns - std::min<std::size_t>(Columns, HasLineColumn),
                                     std::size_t(MostChannels)));
}

std::size_t Measurements::MostColumns() const {
    const std::size_t lineColumn = HasLineColumn ? 1 : 0;
    if (Settings.Channels)
        return lineColumn + (SavedWithoutChannelZero(Settings) ? 1 : 0) + Settings.Channels->size();
    return lineColumn + std::size_t(MostChannels);
}

std::size_t Measurements::LineOfRow(std::size_t row) const {
    // The last step at or before the row: lines run on one to one from there.
    auto step = std::upper_bound(RowLineSteps.begin(), RowLineSteps.end(), row,
                                 [](std::size_t r, const auto& s) { return r < s.first; });
    if (step == RowLineSteps.begin())
        return 0;
    --step;
    return step->second + (row - step->first);
}

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Lines of a descriptor, read in pieces into one buffer that grows only for a
// line longer than itself. A line stays valid until the next call.
class DescriptorLines {
public:
    DescriptorLines(int descriptor, std::uint64_t limit) : FHandle(descriptor), FLimit(limit) {}
    bool Next(std::string_view& line) {
        while (true) {
            const char* const begin = FBuffer.data() + FBegin;
            const char* const end = FBuffer.data() + FEnd;
            const char* at = begin;
            while (at < end && *at != '\n' && *at != '\r')
                ++at;
            // A CR at the end of the piece may be the first half of a CR LF.
            const bool whole = at < end && (*at == '\n' || at + 1 < end || FEnded);
            if (whole || (FEnded && at > begin)) {
                line = std::string_view(begin, std::size_t(at - begin));
                std::size_t next = std::size_t(at - FBuffer.data());
                if (at < end)
                    next += *at == '\r' && at + 1 < end && at[1] == '\n' ? 2 : 1;
                FBegin = next;
                ++FNumber;
                return true;
            }
            if (FEnded || !Fill())
                return false;
        }
    }
    std::size_t Number() const { return FNumber; }
    // Why the reading stopped before the end; empty when it did not.
    const QString& Error() const { return FError; }
    bool OverLimit() const { return FOverLimit; }

private:
    // Moves the unread rest to the front and reads what fits after it.
    bool Fill() {
        constexpr std::size_t Piece = std::size_t{1} << 20;
        const std::size_t rest = FEnd - FBegin;
        std::copy(FBuffer.begin() + std::ptrdiff_t(FBegin), FBuffer.begin() + std::ptrdiff_t(FEnd),
                  FBuffer.begin());
        FBegin = 0;
        FEnd = rest;
        if (FBuffer.size() < std::max(Piece, 2 * rest))
            FBuffer.resize(std::max(Piece, 2 * rest));
        while (true) {
            const ssize_t got = ::read(FHandle, FBuffer.data() + FEnd, FBuffer.size() - FEnd);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                FError = FileError::FromErrno(errno).Text;
                return false;
            }
            if (got == 0) {
                FEnded = true;
                return true;
            }
            const std::string_view piece(FBuffer.data() + FEnd, std::size_t(got));
            FRead += std::uint64_t(got);
            FEnd += std::size_t(got);
            if (FRead > FLimit) {
                FOverLimit = true;
                FError = "It is longer than the limit.";
                return false;
            }
            if (piece.find('\0') != std::string_view::npos) {
                FError = "It is not a text file.";
                return false;
            }
            return true;
        }
    }
    int FHandle;
    std::uint64_t FLimit;
    std::uint64_t FRead = 0;
    std::vector<char> FBuffer;
    std::size_t FBegin = 0;
    std::size_t FEnd = 0;
    bool FEnded = false;
    bool FOverLimit = false;
    QString FError;
    std::size_t FNumber = 0;
};

// "Line 3 of run.txt holds more than 1024 channels."
QString TooWideMessage(std::size_t line, const QString& shownName, const Measurements& head) {
    QString text = QString("Line %1 of %2 holds more ").arg(line).arg(shownName);
    if (!head.Settings.Channels)
        return text + QString("than %1 channels.").arg(MostChannels);
    QStringList channels;
    for (const int channel : *head.Settings.Channels)
        channels << QString::number(channel);
    return text + QString("fields than the channels its settings line names (%1).")
                      .arg(channels.join(','));
}

// Title, settings line and header line, then every row handed to rows. Data
// of the result holds what came before the rows, and the column count.
template <typename Lines>
MeasurementRead Scan(Lines& lines, const QString& shownName, MeasurementRows& rows) {
    MeasurementRead result;
    Measurements& data = result.Data;
    std::string_view line;
    bool more = lines.Next(line);
    if (more && line.starts_with(ByteOrderMark))
        line.remove_prefix(ByteOrderMark.size());
    if (more && line.find(';') != std::string_view::npos) {
        data.Title = TitleOf(line);
        more = lines.Next(line);
    }
    bool saved = false;
    if (more && line.find(";~ ") != std::string_view::npos) {
        std::string why;
        data.Settings = SettingsOf(line, why);
        data.SettingsLine = lines.Number();
        if (!why.empty()) {
            result.Error = SettingsLineMessage(lines.Number(), shownName, why);
            result.RefusedLine = lines.Number();
            return result;
        }
        saved = true;
        more = lines.Next(line);
    }
    data.HasLineColumn = data.Settings.LineNumbers;
    if (more) {
        const HeaderKind header = HeaderOf(line);
        if (header.IsHeader) {
            data.HasHeaderLine = true;
            data.HasLineColumn = data.HasLineColumn || header.NamesLineColumn;
            more = lines.Next(line);
        }
    }
    rows.Begin(data);
    // After the settings line that every save writes, every line is a record,
    // a blank one too: the row of a record whose only column held no reading.
    // Elsewhere blank lines are only spacing.
    bool anyValue = false;
    const std::size_t firstChannelColumn = data.HasLineColumn ? 1 : 0;
    std::vector<int32_t> fields;
    const std::size_t mostColumns = data.MostColumns();
    for (; more; more = lines.Next(line)) {
        if (!saved && IsBlankLine(line))
            continue;
        fields.clear();
        if (!IsBlankLine(line)) {
            std::size_t badColumn = 0;
            std::string_view badField;
            if (!ParseRow(line, mostColumns, fields, badColumn, badField)) {
                if (badColumn > mostColumns) {
                    result.Error = TooWideMessage(lines.Number(), shownName, data);
                    result.RefusedLine = lines.Number();
                    return result;
                }
                FieldError field{lines.Number(), badColumn, FieldForMessage(badField)};
                result.Error = NotANumberMessage(field, shownName);
                result.BadField = std::move(field);
                return result;
            }
        }
        for (std::size_t k = firstChannelColumn; !anyValue && k < fields.size(); ++k)
            anyValue = fields[k] != NoValue;
        data.Columns = std::max(data.Columns, fields.size());
        if (!rows.Row(fields, lines.Number()))
            return result;
    }
    if constexpr (requires { lines.Error(); }) {
        if (!lines.Error().isEmpty()) {
            result.Error = lines.Error();
            result.OverLimit = lines.OverLimit();
            return result;
        }
    }
    // Rows of empty fields alone are no measurements either.
    if (!anyValue)
        result.Error = "It holds no data lines.";
    return result;
}

// Every row kept, for a graph window.
class RowCollector : public MeasurementRows {
public:
    explicit RowCollector(std::size_t bytes) : FBytes(bytes) {}
    void Begin(const Measurements&) override {
        // A value takes at least two characters with its separator: room for
        // all of them is only address space until it is written.
        FData.Values.reserve(FBytes / 2 + 1);
    }
    bool Row(std::span<const int32_t> fields, std::size_t line) override {
        const std::size_t row = FData.Ends.size();
        if (FData.RowLineSteps.empty() ||
            FData.RowLineSteps.back().second + (row - FData.RowLineSteps.back().first) != line)
            FData.RowLineSteps.emplace_back(row, line);
        FData.Values.insert(FData.Values.end(), fields.begin(), fields.end());
        FData.Ends.push_back(FData.Values.size());
        return true;
    }
    // The rows into the head of a read that succeeded; nothing into one that failed.
    MeasurementRead Into(MeasurementRead read) {
        if (read.Error.isEmpty()) {
            read.Data.Values = std::move(FData.Values);
            read.Data.Ends = std::move(FData.Ends);
            read.Data.RowLineSteps = std::move(FData.RowLineSteps);
        } else {
            read.Data = {};
        }
        return read;
    }

private:
    std::size_t FBytes;
    Measurements FData;
};

// A regular file opened for reading, closed when it goes out of scope; or why
// it cannot be read.
class RegularFile {
public:
    explicit RegularFile(const fs::path& fileName) {
        // Without waiting for a pipe's writer: a pipe is refused anyway.
        FHandle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (FHandle < 0) {
            FError = FileError::FromErrno(errno).Text;
            return;
        }
        struct stat info {};
        if (::fstat(FHandle, &info) != 0)
            FError = FileError::FromErrno(errno).Text;
        else if (S_ISDIR(info.st_mode))
            FError = FileError::FromErrno(EISDIR).Text;
        else if (!S_ISREG(info.st_mode))
            FError = "Not a regular file";
        else
            FSize = std::uint64_t(info.st_size);
    }
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    int Handle() const { return FHandle; }
    std::uint64_t Size() const { return FSize; }
    const QString& Error() const { return FError; }

private:
    int FHandle = -1;
    std::uint64_t FSize = 0;
    QString FError;
};

} // namespace

MeasurementRead ParseMeasurements(QByteArrayView bytes, const QString& shownName) {
    const std::string_view text(bytes.data(), std::size_t(bytes.size()));
    if (text.find('\0') != std::string_view::npos)
        return {{}, "It is not a text file.", {}, false};
    LineReader lines(text);
    RowCollector rows(text.size());
    return rows.Into(Scan(lines, shownName, rows));
}

MeasurementRead ScanMeasurements(int descriptor, std::uint64_t limit, const QString& shownName,
                                 MeasurementRows& rows) {
    DescriptorLines lines(descriptor, limit);
    return Scan(lines, shownName, rows);
}

MeasurementRead ScanMeasurementsFile(const fs::path& fileName, const QString& shownName,
                                     MeasurementRows& rows) {
    const RegularFile file(fileName);
    if (!file.Error().isEmpty())
        return {{}, file.Error(), {}, false};
    // A file that grows meanwhile is read to its end.
    return ScanMeasurements(file.Handle(), UINT64_MAX, shownName, rows);
}

MeasurementRead ParseMeasurements(QIODevice& device, const QString& shownName) {
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
        return {{}, device.errorString(), {}, false};
    const QByteArray text = device.readAll();
    if (auto* file = qobject_cast<QFileDevice*>(&device);
        file && file->error() != QFileDevice::NoError)
        return {{}, file->errorString(), {}, false};
    return ParseMeasurements(QByteArrayView(text), shownName);
}

MeasurementRead ReadMeasurementsFile(const fs::path& fileName) {
    return ReadMeasurementsFile(fileName, QString::fromStdString(fileName.filename().string()));
}

MeasurementRead ReadMeasurementsFile(const fs::path& fileName, const QString& shownName) {
    const RegularFile file(fileName);
    if (!file.Error().isEmpty())
        return {{}, file.Error(), {}, false};
    DescriptorLines lines(file.Handle(), UINT64_MAX);
    RowCollector rows(std::size_t(file.Size()));
    return rows.Into(Scan(lines, shownName, rows));
}
