// Measurement files: the text in which a graph's records are saved and read
// back (a title line, a settings line, optional header and line numbers, one
// row of values per record slot), and the buffered writer that writes it.
// No widgets here, so tests, the bench and fuzzing use it without a window.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QIODevice;
class TOrvTape;

// Why a file operation failed: the system's error number and its text, taken
// where the failing call was made.
struct FileError {
    int Code = 0;
    QString Text;
    bool Failed() const { return Code != 0 || !Text.isEmpty(); }
    static FileError FromErrno(int code);
};

// A file handle holder: opens with the access and creation mode given at construction.
class InOutFile {
public:
    enum class Access { Read, Write };
    enum class Creation {
        OpenExisting,
        CreateAlways, // created, or emptied when it exists
        CreateNew,    // fails when the name exists
    };

    InOutFile(Access desiredAccess, Creation creationMode);
    virtual ~InOutFile();
    InOutFile(const InOutFile&) = delete;
    InOutFile& operator=(const InOutFile&) = delete;

    // Remembers the name and opens the file; returns whether it is open.
    bool Open(const std::filesystem::path& fileName);
    // Closes the handle; false when the system reported a failure on closing.
    bool Close();
    bool IsOpen() const { return FOpen; }
    const std::filesystem::path& FileName() const { return FFileName; }
    int Handle() const { return FHandle; }
    // The first failure since opening (none when all went well).
    const FileError& Error() const { return FError; }

protected:
    void Fail(int code);

private:
    Access FDesiredAccess;
    Creation FCreationMode;
    int FHandle = -1;
    std::filesystem::path FFileName;
    bool FOpen = false;
    FileError FError;
};

// A text file written through a buffer that goes out in pieces of at least
// 512 characters and at every completed line.
class OutputFile : public InOutFile {
public:
    static constexpr std::size_t BufferSize = 512;

    explicit OutputFile(Creation creationMode = Creation::CreateAlways);
    ~OutputFile() override;

    void Write(std::string_view text) {
        FBuffer.append(text);
        if (FBuffer.size() >= BufferSize)
            Flush();
    }
    void WriteLine(std::string_view text);
    // Writes the buffer at the end of the file; the buffer is emptied, open or not.
    void Flush();
    // Flushes, commits the file to disk and closes it; false when anything failed.
    bool Close();

private:
    std::string FBuffer;
};

// What a save writes in front of the rows.
struct MeasurementHeader {
    QString Title;
    int SubLsbCount = 0;
    int MaxPossibleCode = 0;
    int MinPossibleCode = 0;
    char Separator = '\t';
    bool IncludeHeaderLine = false;
    bool IncludeLineNumbers = false;
};

inline constexpr std::string_view MeasurementHeaderText = "Measurements from Orvex Evaluation Kit";

// Writes the title, settings and optional header lines, then one row per record
// slot with the values of the enabled channels. Reads the store without
// changing it.
void WriteMeasurements(OutputFile& out, const TOrvTape& store, const MeasurementHeader& header);
// The same text in memory.
std::string MeasurementsText(const TOrvTape& store, const MeasurementHeader& header);

// Saves to a temporary file beside the target and renames it over the target
// only when every byte is written and committed, so a failed save leaves the
// previous file as it was.
FileError SaveMeasurements(const std::filesystem::path& target, const TOrvTape& store,
                           const MeasurementHeader& header);

// The keys of a settings line; each only when the line names it.
struct MeasurementSettings {
    std::optional<int> SubLsbs; // 0 when the value is not a number
    std::optional<int> MaxPossibleCode;
    std::optional<int> MinPossibleCode;
};

// A file as read: title, settings, whether the save's header line was there,
// and the fields of every data line as numbers. An empty field holds NoValue
// (a slot that held no reading, or the column a hidden channel 0 leaves).
struct Measurements {
    QString Title;
    MeasurementSettings Settings;
    bool HasHeaderLine = false;
    // The header line named a "Line" column: column 0 holds line numbers.
    bool HasLineColumn = false;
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
    // The channel whose values a column holds; -1 for the line numbers.
    int ChannelOfColumn(std::size_t column) const { return int(column) - (HasLineColumn ? 1 : 0); }
    // Channels 0 .. ChannelCount() - 1 have a column.
    int ChannelCount() const { return std::max(0, int(Columns) - (HasLineColumn ? 1 : 0)); }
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
};

// "Line 14, column 3 of notes.TXT is not a number: 'the'."
QString NotANumberMessage(const FieldError& field, const QString& shownName);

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

// One field as a number: optional sign and decimal digits within 32 bits.
// NoValue is the mark of an empty field, so it is no number either.
std::optional<int32_t> FieldValue(std::string_view field);

// The separator a save writes: ".CSV" names commas and ".TXT" tabs, whatever
// type was chosen; with another or no extension the chosen one.
char SeparatorForName(const std::filesystem::path& fileName, char chosen);

// Fills a store with the rows: line i becomes record i, the column of channel
// k channel k, in bulk. Every channel with a column is enabled except a
// channel 0 without a single value (it was hidden when the file was saved).
// afterLine runs after each line with its index.
void FillStore(TOrvTape& store, const Measurements& data,
               const std::function<void(std::size_t line)>& afterLine = {});
