// The measurement-file reader: title, settings, header line, separators and
// fields, then the rows filled into a graph's record store as a loaded file is.
// The same bytes also make a store with random options, which is saved and
// must read back as it was: header line, line-number column, each channel on
// its own number, and slots without a reading.
#include "FuzzInput.h"
#include "MeasurementFile.h"
#include "RecordStore.h"

#include <QBuffer>

#include <algorithm>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Takes bytes from the input, 0 when it is used up.
class ByteSource {
public:
    ByteSource(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    uint8_t Next() { return FAt < FSize ? FData[FAt++] : 0; }
    int32_t Value() {
        const uint8_t kind = Next();
        if (kind % 8 == 0)
            return NoValue;
        if (kind % 8 == 1) // the whole 32-bit range but the mark
            return int32_t(uint32_t(Next()) << 24 | uint32_t(Next()) << 16 | uint32_t(Next()) << 8 |
                           Next()) |
                   1;
        return int32_t(Next()) * 16 - 2048;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
};

std::vector<std::vector<int32_t>> Rows(const Measurements& data) {
    std::vector<std::vector<int32_t>> rows;
    for (std::size_t i = 0; i < data.RowCount(); ++i) {
        std::vector<int32_t> row(data.Row(i).begin(), data.Row(i).end());
        // A row's trailing empty fields say nothing: a one-column row without a
        // reading is an empty line.
        while (!row.empty() && row.back() == NoValue)
            row.pop_back();
        rows.push_back(std::move(row));
    }
    return rows;
}

void CheckSavedFilesReadBack(const uint8_t* data, size_t size) {
    ByteSource bytes(data, size);
    const uint8_t options = bytes.Next();
    MeasurementHeader header;
    header.Title = "Fuzz";
    header.Separator = options & 1 ? ',' : '\t';
    header.IncludeHeaderLine = options & 2;
    header.IncludeLineNumbers = options & 4;
    header.SubLsbCount = bytes.Next() % 21;
    header.MaxPossibleCode = 4095;
    const int channels = 1 + bytes.Next() % 5;
    const unsigned records = 1 + bytes.Next() % 24;

    TOrvTape store(nullptr, 1, records);
    store.SetNumRecords(records);
    const uint8_t shown = bytes.Next();
    bool anyValue = false;
    std::vector<std::vector<int32_t>> expected(records);
    for (unsigned r = 0; r < records; ++r) {
        if (header.IncludeLineNumbers)
            expected[r].push_back(int32_t(r));
        if (!(shown & 1)) // a hidden channel 0 leaves an empty first field
            expected[r].push_back(NoValue);
    }
    for (int ch = 0; ch < channels; ++ch) {
        GraphChannel& channel = store.Channels()[ch];
        channel.Enabled = shown & (1 << ch);
        for (unsigned r = 0; r < records; ++r) {
            const int32_t value = bytes.Value();
            channel.Data[int32_t(r)] = value;
            if (channel.Enabled) {
                expected[r].push_back(value);
                anyValue = anyValue || value != NoValue;
            }
        }
    }
    for (auto& row : expected)
        while (!row.empty() && row.back() == NoValue)
            row.pop_back();

    const std::string text = MeasurementsText(store, header);
    const MeasurementRead read =
        ParseMeasurements(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!anyValue) {
        fuzz::Check(read.Error == "It holds no data lines.", "a file without a value is refused");
        return;
    }
    fuzz::Check(read.Error.isEmpty() && !read.BadField, "a saved file reads without error");
    fuzz::Check(read.Data.Title == header.Title, "the title reads back");
    fuzz::Check(read.Data.Settings.MaxPossibleCode == 4095, "the settings read back");
    fuzz::Check(read.Data.HasHeaderLine == header.IncludeHeaderLine,
                "the header line is recognised");
    fuzz::Check(read.Data.HasLineColumn == header.IncludeLineNumbers,
                "the settings line names the line-number column");
    fuzz::Check(Rows(read.Data) == expected, "every row reads back as written");

    // Loaded and saved again, the file is the same: every column came back
    // on its channel, and the channels not saved stayed hidden.
    TOrvTape loaded(nullptr, 1, 64);
    FillStore(loaded, read.Data);
    fuzz::Check(loaded.NumRecords() == records, "one record per row");
    fuzz::Check(MeasurementsText(loaded, header) == text, "a loaded file saves as it was");
}

// Every row as the descriptor reader hands it over.
class RowList : public MeasurementRows {
public:
    void Begin(const Measurements&) override {}
    bool Row(std::span<const int32_t> fields, std::size_t) override {
        Values.insert(Values.end(), fields.begin(), fields.end());
        Ends.push_back(Values.size());
        return true;
    }
    std::vector<int32_t> Values;
    std::vector<std::size_t> Ends;
};

// The bytes read from a descriptor in pieces give what they give in memory.
void CheckDescriptorReadsAsMemory(const uint8_t* data, size_t size, const MeasurementRead& read) {
    const int file = ::memfd_create("measurements", MFD_CLOEXEC);
    if (file < 0)
        return;
    if (::write(file, data, size) == ssize_t(size) && ::lseek(file, 0, SEEK_SET) == 0) {
        RowList rows;
        const MeasurementRead scanned = ScanMeasurements(file, UINT64_MAX, "the file", rows);
        fuzz::Check(scanned.Error == read.Error, "a descriptor fails as memory does");
        if (read.Error.isEmpty())
            fuzz::Check(rows.Values == read.Data.Values && rows.Ends == read.Data.Ends &&
                            scanned.Data.Columns == read.Data.Columns &&
                            scanned.Data.Title == read.Data.Title,
                        "a descriptor reads as the same bytes in memory");
    }
    ::close(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckSavedFilesReadBack(data, size);

    QByteArray bytes = fuzz::Bytes(data, size);
    const MeasurementRead read = ParseMeasurements(QByteArrayView(bytes));
    QBuffer buffer(&bytes);
    const MeasurementRead fromDevice = ParseMeasurements(buffer);
    fuzz::Check(read.Error == fromDevice.Error && read.Data.Values == fromDevice.Data.Values &&
                    read.Data.Ends == fromDevice.Data.Ends,
                "a device reads as the same bytes in memory");
    fuzz::Check(read.Error.isEmpty() || read.Data.RowCount() == 0, "an error leaves no rows");
    CheckDescriptorReadsAsMemory(data, size, read);
    fuzz::Check(read.Data.Columns <= read.Data.MostColumns(), "no row is wider than the channels");
    if (read.BadField) {
        fuzz::Check(read.BadField->Line >= 1 && read.BadField->Column >= 1 &&
                        !read.BadField->Text.isEmpty(),
                    "a refused field has its place and its text");
        fuzz::Check(read.Data.RowCount() == 0, "nothing of a refused file is kept");
    }
    if (!read.Error.isEmpty())
        return 0;
    std::size_t previous = 0;
    for (const std::size_t end : read.Data.Ends) {
        fuzz::Check(previous <= end && end <= read.Data.Values.size(), "rows lie in the values");
        fuzz::Check(end - previous <= read.Data.Columns, "no row is wider than the columns");
        previous = end;
    }
    TOrvTape store(nullptr, 0, 64);
    FillStore(store, read.Data);
    fuzz::Check(store.NumRecords() == read.Data.RowCount(), "one record slot per row");
    for (std::size_t i = 0; i < read.Data.RowCount(); ++i) {
        const auto row = read.Data.Row(i);
        for (std::size_t k = 0; k < row.size(); ++k)
            if (const int channel = read.Data.ChannelOfColumn(k); channel >= 0)
                fuzz::Check(store.Channels()[channel].Data.At(int32_t(i)) == row[k],
                            "the column of a channel on line i is that channel of record i");
    }
    return 0;
}
