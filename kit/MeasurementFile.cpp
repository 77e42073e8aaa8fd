#include "MeasurementFile.h"

#include "RecordStore.h"

#include <QFileDevice>
#include <QIODevice>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

FileError FileError::FromErrno(int code) {
    return {code, QString::fromStdString(std::generic_category().message(code))};
}

// ---- InOutFile ------------------------------------------------------------

InOutFile::InOutFile(Access desiredAccess, Creation creationMode)
    : FDesiredAccess(desiredAccess), FCreationMode(creationMode) {}

InOutFile::~InOutFile() {
    if (FHandle >= 0)
        ::close(FHandle);
}

bool InOutFile::Open(const fs::path& fileName) {
    if (FHandle >= 0)
        Close();
    FFileName = fileName;
    FError = {};
    // Writes go to the end of the file, wherever the position was left.
    int flags = (FDesiredAccess == Access::Read ? O_RDONLY : O_WRONLY | O_APPEND) | O_CLOEXEC;
    if (FCreationMode == Creation::CreateAlways)
        flags |= O_CREAT | O_TRUNC;
    else if (FCreationMode == Creation::CreateNew)
        flags |= O_CREAT | O_EXCL;
    do
        FHandle = ::open(fileName.c_str(), flags, 0666);
    while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0)
        Fail(errno);
    FOpen = FHandle >= 0;
    return FOpen;
}

bool InOutFile::Close() {
    bool closed = true;
    if (FHandle >= 0) {
        // Linux releases the descriptor even when close reports an error: no retry.
        if (::close(FHandle) != 0) {
            Fail(errno);
            closed = false;
        }
        FHandle = -1;
    }
    FOpen = false;
    FFileName.clear();
    return closed;
}

void InOutFile::Fail(int code) {
    if (!FError.Failed())
        FError = FileError::FromErrno(code);
}

// ---- OutputFile -----------------------------------------------------------

OutputFile::OutputFile(Creation creationMode) : InOutFile(Access::Write, creationMode) {
    FBuffer.reserve(2 * BufferSize);
}

OutputFile::~OutputFile() {
    Close();
}

void OutputFile::WriteLine(std::string_view text) {
    FBuffer.append(text);
    FBuffer.append("\r\n");
    Flush();
}

void OutputFile::Flush() {
    // After a failure nothing more is written: the file is already incomplete.
    if (IsOpen() && !Error().Failed() && !FBuffer.empty()) {
        const char* next = FBuffer.data();
        std::size_t left = FBuffer.size();
        while (left > 0) {
            const ssize_t written = ::write(Handle(), next, left);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                Fail(errno);
                break;
            }
            next += written;
            left -= std::size_t(written);
        }
    }
    FBuffer.clear();
}

bool OutputFile::Close() {
    Flush();
    // One commit at the end: the writer fills a file that nobody relies on
    // until it is complete, so committing each piece would protect nothing.
    if (IsOpen() && !Error().Failed() && ::fdatasync(Handle()) != 0)
        Fail(errno);
    const bool closed = InOutFile::Close();
    return closed && !Error().Failed();
}

// ---- Writing --------------------------------------------------------------

namespace {

void AppendNumber(std::string& rows, long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    rows.append(digits, std::size_t(end - digits));
}

// Rows are formatted in a block this large before they reach the file's buffer,
// so a long save makes few system calls; each piece is far above 512 characters.
constexpr std::size_t RowBlockSize = 64 * 1024;

// A slot's value without touching the array: reading through element access
// would widen the channel's range and so change its statistics.
int32_t SlotValue(const OffsetArray<int32_t>& data, int64_t record) {
    const int64_t slot = record - data.Base();
    if (slot < 0 || slot >= data.Allocated())
        return NoValue; // a slot the channel never had holds no reading
    return data.At(int32_t(record));
}

// A slot without a reading is an empty field, so it reads back as one.
void AppendField(std::string& rows, int32_t value) {
    if (value != NoValue)
        AppendNumber(rows, value);
}

std::string SettingsLine(const MeasurementHeader& header) {
    std::string line = ";~ ";
    if (header.SubLsbCount != 0)
        line += "SubLsbs=" + std::to_string(header.SubLsbCount) + " ";
    line += "MaxPossibleCode=" + std::to_string(header.MaxPossibleCode) +
            " MinPossibleCode=" + std::to_string(header.MinPossibleCode);
    return line;
}

} // namespace

namespace {

// The text of a save, into any writer with Write and WriteLine.
template <class Writer>
void WriteText(Writer& out, const TOrvTape& store, const MeasurementHeader& header) {
    const std::string_view separator(&header.Separator, 1);
    out.WriteLine("; " + header.Title.toStdString());
    out.WriteLine(SettingsLine(header));
    if (header.IncludeHeaderLine) {
        if (header.IncludeLineNumbers) {
            out.Write("Line");
            out.Write(separator);
        }
        out.WriteLine(MeasurementHeaderText);
    }

    struct Column {
        int Channel;
        const OffsetArray<int32_t>* Data;
    };
    std::vector<Column> columns;
    const auto& channels = store.Channels();
    if (channels.Count() > 0)
        for (int ch = channels.Low(); ch <= channels.High(); ++ch)
            if (channels.At(ch).Enabled)
                columns.push_back({ch, &channels.At(ch).Data});

    std::string rows;
    rows.reserve(RowBlockSize + 256);
    for (int64_t r = 0; r < int64_t(store.NumRecords()); ++r) {
        if (header.IncludeLineNumbers) {
            AppendNumber(rows, r);
            rows += separator;
        }
        for (const Column& column : columns) {
            if (column.Channel != 0)
                rows += separator;
            AppendField(rows, SlotValue(*column.Data, r));
        }
        rows += "\r\n";
        if (rows.size() >= RowBlockSize) {
            out.Write(rows);
            rows.clear();
        }
    }
    out.Write(rows);
}

struct TextWriter {
    std::string Text;
    void Write(std::string_view text) { Text.append(text); }
    void WriteLine(std::string_view text) {
        Text.append(text);
        Text.append("\r\n");
    }
};

} // namespace

void WriteMeasurements(OutputFile& out, const TOrvTape& store, const MeasurementHeader& header) {
    WriteText(out, store, header);
}

std::string MeasurementsText(const TOrvTape& store, const MeasurementHeader& header) {
    TextWriter writer;
    WriteText(writer, store, header);
    return std::move(writer.Text);
}

namespace {

fs::path TemporaryNameBeside(const fs::path& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    const std::string name = "." + target.filename().string() + "." + std::to_string(::getpid()) +
                             "-" + std::to_string(counter++) + "-" + std::to_string(attempt) +
                             ".tmp";
    return target.parent_path() / name;
}

} // namespace

FileError SaveMeasurements(const fs::path& target, const TOrvTape& store,
                           const MeasurementHeader& header) {
    std::error_code ignored;
    fs::path destination = target;
    // A link is followed, so the file it names is replaced and the link stays.
    if (fs::is_symlink(fs::symlink_status(target, ignored))) {
        std::error_code ec;
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            destination = resolved;
    }
    const fs::file_status status = fs::status(destination, ignored);
    if (fs::is_directory(status))
        return FileError::FromErrno(EISDIR);
    const bool replacing = fs::exists(status);
    // A file that may not be written is not replaced either. Opening it asks
    // the system itself; nothing is changed by it.
    if (replacing) {
        const int probe = ::open(destination.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return FileError::FromErrno(errno);
        ::close(probe);
    }

    OutputFile out(InOutFile::Creation::CreateNew);
    fs::path temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = TemporaryNameBeside(destination, attempt);
        if (out.Open(temporary))
            break;
        if (out.Error().Code != EEXIST || attempt >= 100)
            return out.Error();
    }
    WriteMeasurements(out, store, header);
    if (!out.Close()) {
        const FileError error = out.Error();
        fs::remove(temporary, ignored);
        return error;
    }
    if (replacing)
        fs::permissions(temporary, status.permissions(), ignored);
    // The data are on disk before the name moves: after a crash the folder
    // holds the old file or the new one, never a part of either.
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const FileError error = FileError::FromErrno(errno);
        fs::remove(temporary, ignored);
        return error;
    }
    return {};
}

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

MeasurementSettings SettingsOf(std::string_view line) {
    MeasurementSettings settings;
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
        if (key == "SubLsbs")
            settings.SubLsbs = number.value_or(0);
        else if (key == "MaxPossibleCode" && number)
            settings.MaxPossibleCode = *number;
        else if (key == "MinPossibleCode" && number)
            settings.MinPossibleCode = *number;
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

// Long fields are cut short in a message.
QString FieldForMessage(std::string_view field) {
    constexpr std::size_t longest = 40;
    if (field.size() <= longest)
        return QString::fromUtf8(field.data(), qsizetype(field.size()));
    return QString::fromUtf8(field.data(), qsizetype(longest)) + "...";
}

// Fields are separated by commas; in a line without commas by tabs; in a line
// with neither by runs of blanks. Blanks around a field do not count; an empty
// field between separators holds no value. Returns false at the first field
// that is not a number, with its column counted from 1. One pass over the line.
bool ParseRow(std::string_view line, std::vector<int32_t>& values, std::size_t& badColumn,
              std::string_view& badField) {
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

MeasurementRead ParseMeasurements(QByteArrayView bytes, const QString& shownName) {
    MeasurementRead result;
    Measurements& data = result.Data;
    const std::string_view text(bytes.data(), std::size_t(bytes.size()));
    if (text.find('\0') != std::string_view::npos) {
        result.Error = "It is not a text file.";
        return result;
    }
    LineReader lines(text);
    std::string_view line;
    bool more = lines.Next(line);
    if (more && line.find(';') != std::string_view::npos) {
        data.Title = TitleOf(line);
        more = lines.Next(line);
    }
    bool saved = false;
    if (more && line.find(";~ ") != std::string_view::npos) {
        data.Settings = SettingsOf(line);
        saved = true;
        more = lines.Next(line);
    }
    if (more) {
        const HeaderKind header = HeaderOf(line);
        if (header.IsHeader) {
            data.HasHeaderLine = true;
            data.HasLineColumn = header.NamesLineColumn;
            more = lines.Next(line);
        }
    }
    // A value takes at least two characters with its separator: room for all
    // of them is only address space until it is written.
    data.Values.reserve(text.size() / 2 + 1);
    // After the settings line that every save writes, every line is a record,
    // a blank one too: the row of a record whose only column held no reading.
    // Elsewhere blank lines are only spacing.
    bool anyValue = false;
    const std::size_t firstChannelColumn = data.HasLineColumn ? 1 : 0;
    for (; more; more = lines.Next(line)) {
        if (!saved && IsBlankLine(line))
            continue;
        const std::size_t begin = data.Values.size();
        if (!IsBlankLine(line)) {
            std::size_t badColumn = 0;
            std::string_view badField;
            if (!ParseRow(line, data.Values, badColumn, badField)) {
                FieldError field{lines.Number(), badColumn, FieldForMessage(badField)};
                result.Error = NotANumberMessage(field, shownName);
                result.BadField = std::move(field);
                result.Data = {};
                return result;
            }
        }
        const std::size_t row = data.Ends.size();
        if (data.RowLineSteps.empty() ||
            data.RowLineSteps.back().second + (row - data.RowLineSteps.back().first) !=
                lines.Number())
            data.RowLineSteps.emplace_back(row, lines.Number());
        for (std::size_t k = begin + firstChannelColumn; !anyValue && k < data.Values.size(); ++k)
            anyValue = data.Values[k] != NoValue;
        data.Columns = std::max(data.Columns, data.Values.size() - begin);
        data.Ends.push_back(data.Values.size());
    }
    // Rows of empty fields alone are no measurements either.
    if (!anyValue)
        data = {};
    if (data.Ends.empty())
        result.Error = "It holds no data lines.";
    return result;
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

MeasurementRead ParseMeasurements(QIODevice& device, const QString& shownName) {
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
        return {{}, device.errorString(), {}};
    const QByteArray text = device.readAll();
    if (auto* file = qobject_cast<QFileDevice*>(&device);
        file && file->error() != QFileDevice::NoError)
        return {{}, file->errorString(), {}};
    return ParseMeasurements(QByteArrayView(text), shownName);
}

MeasurementRead ReadMeasurementsFile(const fs::path& fileName) {
    return ReadMeasurementsFile(fileName, QString::fromStdString(fileName.filename().string()));
}

MeasurementRead ReadMeasurementsFile(const fs::path& fileName, const QString& shownName) {
    InOutFile file(InOutFile::Access::Read, InOutFile::Creation::OpenExisting);
    if (!file.Open(fileName))
        return {{}, file.Error().Text, {}};
    struct stat info {};
    if (::fstat(file.Handle(), &info) != 0)
        return {{}, FileError::FromErrno(errno).Text, {}};
    if (S_ISDIR(info.st_mode))
        return {{}, FileError::FromErrno(EISDIR).Text, {}};
    // Read straight into the buffer; a file that grows meanwhile is read to its end.
    QByteArray text;
    qsizetype size = 0;
    text.resize(qsizetype(info.st_size) + 1);
    while (true) {
        if (size == text.size())
            text.resize(2 * text.size());
        const ssize_t got =
            ::read(file.Handle(), text.data() + size, std::size_t(text.size() - size));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return {{}, FileError::FromErrno(errno).Text, {}};
        }
        if (got == 0)
            break;
        size += got;
    }
    text.truncate(size);
    return ParseMeasurements(QByteArrayView(text), shownName);
}

char SeparatorForName(const fs::path& fileName, char chosen) {
    const QString extension = QString::fromStdString(fileName.extension().string());
    if (extension.compare(".csv", Qt::CaseInsensitive) == 0)
        return ',';
    if (extension.compare(".txt", Qt::CaseInsensitive) == 0)
        return '\t';
    return chosen;
}

void FillStore(TOrvTape& store, const Measurements& data,
               const std::function<void(std::size_t line)>& afterLine) {
    const std::size_t lines = data.RowCount();
    const auto records = int32_t(std::min<std::size_t>(lines, INT32_MAX));
    const std::size_t firstColumn = data.HasLineColumn ? 1 : 0;
    const int channels = data.ChannelCount();
    store.SetNumRecords(unsigned(records));
    store.SetThisChannel(0);
    store.SetThisRecord(0);
    if (records == 0) {
        for (std::size_t i = 0; i < lines; ++i)
            if (afterLine)
                afterLine(i);
        return;
    }

    // The rows go straight into the channels' slots: a value stored one at a
    // time would keep the live ring's extremes and advance its record, which
    // nobody looks at until the whole file is in. One growth for all channels.
    store.SetNumChannels(channels);
    auto& array = store.Channels();
    std::vector<int32_t*> firstSlot(static_cast<std::size_t>(channels));
    for (int ch = 0; ch < channels; ++ch) {
        OffsetArray<int32_t>& values = array[ch].Data;
        values.Reserve(records);
        values.Fill(NoValue); // a row without this column held no reading
        (void)values[0];
        (void)values[records - 1];
        firstSlot[std::size_t(ch)] = &values[0];
    }
    std::vector<bool> hasValue(std::size_t(channels), false);
    for (std::size_t i = 0; i < std::size_t(records); ++i) {
        const std::span<const int32_t> row = data.Row(i);
        for (std::size_t k = firstColumn; k < row.size(); ++k) {
            const int32_t value = row[k];
            firstSlot[k - firstColumn][i] = value;
            if (value != NoValue)
                hasValue[k - firstColumn] = true;
        }
        if (afterLine)
            afterLine(i);
    }

    for (int ch = 0; ch < channels; ++ch) {
        GraphChannel& channel = array[ch];
        // A channel 0 without a value was hidden when the file was saved; every
        // other column keeps its channel shown, so a save writes it again.
        channel.Enabled = ch != 0 || hasValue[0];
        channel.WrittenThisRecord = true;
        channel.HasReadings = true;
        channel.Extent.Reset();
    }
    // Where storing the rows one by one would have left the record and channel.
    const std::span<const int32_t> last = data.Row(std::size_t(records) - 1);
    store.SetThisChannel(unsigned(std::max<int>(0, data.ChannelOfColumn(last.size()) - 1)));
    store.SetThisRecord(unsigned(records - 1));
    store.SetRecordsUsed(unsigned(records - 1));
}
