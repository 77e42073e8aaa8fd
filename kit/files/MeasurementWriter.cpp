#include "MeasurementWriter.h"

#include "RecordStore.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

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

// A value that stays one word of the settings line.
std::string PercentEncoded(std::string_view value) {
    std::string encoded;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == '%' || byte == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encoded += hex;
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// The shown channels are written, and no others: the line names them, so a
// column is read back as its channel, and says whether line numbers come first.
std::string SettingsLine(const MeasurementHeader& header, const std::vector<int>& channels) {
    std::string line = ";~ ";
    if (header.SubLsbCount != 0)
        line += "SubLsbs=" + std::to_string(header.SubLsbCount) + " ";
    line += "MaxPossibleCode=" + std::to_string(header.MaxPossibleCode) +
            " MinPossibleCode=" + std::to_string(header.MinPossibleCode);
    for (std::size_t i = 0; i < channels.size(); ++i)
        line += (i == 0 ? " Channels=" : ",") + std::to_string(channels[i]);
    // Said here too, since the header line that names them is optional.
    if (header.IncludeLineNumbers)
        line += " LineNumbers=1";
    for (const auto& [key, value] : header.Extra)
        line += " " + key + "=" + PercentEncoded(value);
    return line;
}

} // namespace

namespace {

// The text of a save, into any writer with Write and WriteLine.
template <class Writer>
void WriteText(Writer& out, const TOrvTape& store, const MeasurementHeader& header) {
    struct Column {
        int Channel;
        const OffsetArray<int32_t>* Data;
    };
    std::vector<Column> columns;
    std::vector<int> shown;
    const auto& channels = store.Channels();
    if (channels.Count() > 0)
        for (int ch = channels.Low(); ch <= channels.High(); ++ch)
            if (channels.At(ch).Enabled) {
                columns.push_back({ch, &channels.At(ch).Data});
                shown.push_back(ch);
            }

    const std::string_view separator(&header.Separator, 1);
    out.WriteLine("; " + header.Title.toStdString());
    out.WriteLine(SettingsLine(header, shown));
    if (header.IncludeHeaderLine) {
        if (header.IncludeLineNumbers) {
            out.Write("Line");
            out.Write(separator);
        }
        out.WriteLine(MeasurementHeaderText);
    }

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

char SeparatorForName(const fs::path& fileName, char chosen) {
    const QString extension = QString::fromStdString(fileName.extension().string());
    if (extension.compare(".csv", Qt::CaseInsensitive) == 0)
        return ',';
    if (extension.compare(".txt", Qt::CaseInsensitive) == 0)
        return '\t';
    return chosen;
}
