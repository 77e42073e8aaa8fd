// Measurement files without a window: the writer's buffer, the exact text of a
// saved store, round trips, loads of hand-written files, and read failures.
#include "MeasurementFile.h"
#include "RecordStore.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that CR LF pairs reach the comparison unchanged. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A store whose channel c holds 100 * c + r - 3 at record r, for `records`
// readings into a ring of `ringSlots` records (more readings than slots wrap).
std::unique_ptr<TOrvTape> ThreeChannelStore(unsigned ringSlots, unsigned records) {
    auto store = std::make_unique<TOrvTape>(nullptr, 1, ringSlots);
    // The sum is unsigned, so it is cast to long before 3 is taken off; otherwise channel 0 at
    // record 0 would wrap to a huge number instead of giving -3.
    for (unsigned r = 0; r < records; ++r)
        for (unsigned c = 0; c < 3; ++c)
            store->DataPointCh(c, long(100 * c + r) - 3);
    return store;
}

std::vector<std::vector<int32_t>> Rows(const Measurements& data) {
    std::vector<std::vector<int32_t>> rows;
    for (std::size_t i = 0; i < data.RowCount(); ++i)
        rows.emplace_back(data.Row(i).begin(), data.Row(i).end());
    return rows;
}

class MeasurementFileTest : public ::testing::Test {
protected:
    // Created anew for each test and deleted with its files afterwards, so tests may reuse a file
    // name.
    QTemporaryDir folder;
    fs::path Path(const char* name) const { return fs::path(folder.path().toStdString()) / name; }
};

} // namespace

TEST_F(MeasurementFileTest, WriterGoesOutInPiecesOfAtLeast512AndAtEveryLine) {
    const fs::path file = Path("pieces.txt");
    OutputFile out;
    ASSERT_TRUE(out.Open(file));
    out.WriteLine("; title");
    EXPECT_EQ(fs::file_size(file), 9u); // a completed line goes out at once, CR LF included
    out.Write(std::string(510, 'x'));
    EXPECT_EQ(fs::file_size(file), 9u);
    out.Write("yy"); // the buffer reaches 512
    EXPECT_EQ(fs::file_size(file), 9u + 512u);
    // One leftover character waits in the buffer until Close writes it, which makes 9 + 513 bytes.
    out.Write("z");
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(fs::file_size(file), 9u + 513u);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_TRUE(out.FileName().empty());
}

TEST_F(MeasurementFileTest, OpenReportsTheSystemsReason) {
    OutputFile out;
    EXPECT_FALSE(out.Open(Path("missing-folder") / "x.txt"));
    EXPECT_EQ(out.Error().Code, ENOENT);
    EXPECT_EQ(out.Error().Text, "No such file or directory");
    // Writing after a failed open is allowed and does nothing; Close then reports failure, so a
    // caller that checks just Close still notices.
    out.Write("nothing goes anywhere");
    EXPECT_FALSE(out.Close());
}

TEST_F(MeasurementFileTest, SavedFileHasExactlyTheseBytes) {
    // Channels 0 and 2 enabled, channel 1 created but never written.
    TOrvTape store(nullptr, 1, 2);
    // The second write to channel 0 starts the next record, so record 0 is 2047 and 1023, and
    // record 1 is 2050 and 1020. Channel 1 gets no column in the file, not even an empty one.
    store.DataPointCh(0, 2047);
    store.DataPointCh(2, 1023);
    store.DataPointCh(0, 2050);
    store.DataPointCh(2, 1020);
    MeasurementHeader header;
    header.Title = "Real Time Data";
    header.MaxPossibleCode = 4095;
    header.MinPossibleCode = 0;
    header.IncludeLineNumbers = true;
    const fs::path file = Path("exact.TXT");
    ASSERT_FALSE(SaveMeasurements(file, store, header).Failed());
    EXPECT_EQ(ReadBytes(file), "; Real Time Data\r\n"
                               ";~ MaxPossibleCode=4095 MinPossibleCode=0\r\n"
                               "0\t2047\t1023\r\n"
                               "1\t2050\t1020\r\n");

    // The header line uses the same separator as the data, so its Line heading stands over the
    // record numbers. Saving to the same path replaces the earlier text.
    header.IncludeHeaderLine = true;
    header.SubLsbCount = 3;
    header.Separator = ',';
    header.MinPossibleCode = -2048;
    ASSERT_FALSE(SaveMeasurements(file, store, header).Failed());
    EXPECT_EQ(ReadBytes(file), "; Real Time Data\r\n"
                               ";~ SubLsbs=3 MaxPossibleCode=4095 MinPossibleCode=-2048\r\n"
                               "Line,Measurements from Orvex Evaluation Kit\r\n"
                               "0,2047,1023\r\n"
                               "1,2050,1020\r\n");
}

TEST_F(MeasurementFileTest, EverySlotOfTheRingIsARowAndSavingLeavesTheStoreAsItWas) {
    // 64 slots, 10 filled: the others hold no reading.
    TOrvTape store(nullptr, 1, 64);
    store.SetNumRecords(64);
    // Readings 50 to 59 fill slots 0 to 9, so row 9 holds 59 and row 10 is the first without a
    // reading.
    for (int r = 0; r < 10; ++r)
        store.DataPointCh(0, 50 + r);
    const fs::path file = Path("ring.txt");
    ASSERT_FALSE(SaveMeasurements(file, store, {}).Failed());
    const MeasurementRead read = ReadMeasurementsFile(file);
    ASSERT_EQ(read.Data.RowCount(), 64u);
    EXPECT_EQ(read.Data.Row(9)[0], 59);
    EXPECT_EQ(read.Data.Row(10)[0], NoValue);
    EXPECT_EQ(read.Data.Row(63)[0], NoValue);
    // Saving goes through all 64 slots, and that must neither add readings nor move the current
    // record, which is still the tenth, number 9.
    EXPECT_EQ(store.Channels()[0].Data.Count(), 10);
    EXPECT_EQ(store.ThisRecord(), 9u);
}

namespace {
struct RoundTrip {
    const char* name;
    char separator;
    bool header;
    bool lineNumbers;
    bool channel0;
    int subLsbs;
    unsigned readings; // more than the 6 slots: the ring has wrapped
    // The header has no numbers and loads as a row of this many zeros: 5 in the tab cases with a
    // header, 6 in the comma case, 0 where none is written.
    std::size_t headerZeros;
    bool emptyFieldKept; // a tab after a line number is trimmed away with the empty field
};

class RoundTripTest : public MeasurementFileTest,
                      public ::testing::WithParamInterface<RoundTrip> {};
} // namespace

TEST_P(RoundTripTest, LoadsWhatWasSaved) {
    const RoundTrip& c = GetParam();
    auto store = ThreeChannelStore(6, c.readings);
    if (!c.channel0)
        store->Channels()[0].Enabled = false;
    // Filled by position: title, SubLsbCount, highest and lowest code, separator, header line,
    // line numbers. A change in the order of the struct's fields has to be followed here.
    MeasurementHeader header{"Upload 3",  c.subLsbs, 2047,         -2048,
                             c.separator, c.header,  c.lineNumbers};
    const fs::path file = Path("round.txt");
    ASSERT_FALSE(SaveMeasurements(file, *store, header).Failed());

    const MeasurementRead read = ReadMeasurementsFile(file);
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    EXPECT_EQ(read.Data.Title, "Upload 3");
    // A count of 0 is not written, so it comes back as not set rather than as 0.
    EXPECT_EQ(read.Data.Settings.SubLsbs, c.subLsbs ? std::optional<int>(c.subLsbs) : std::nullopt);
    EXPECT_EQ(read.Data.Settings.MaxPossibleCode, 2047);
    EXPECT_EQ(read.Data.Settings.MinPossibleCode, -2048);

    std::vector<std::vector<int32_t>> expected;
    if (c.header)
        expected.emplace_back(c.headerZeros, 0); // the header's words load as zeros
    // Rows follow the slots, not the age of the readings, so a wrapped ring is expected in slot
    // order too. With line numbers and 6 readings, slot 0 gives 0, -3, 97, 197.
    for (int32_t slot = 0; slot < 6; ++slot) {
        std::vector<int32_t> row;
        if (c.lineNumbers)
            row.push_back(slot);
        // A switched-off channel 0 leaves an empty field that loads as 0. With line numbers and
        // commas, slot 0 gives 0, 0, 97, 197; with line numbers and tabs the empty field is lost
        // and it gives 0, 97, 197.
        if (!c.channel0 && (c.emptyFieldKept || !c.lineNumbers))
            row.push_back(0);
        for (int ch = c.channel0 ? 0 : 1; ch < 3; ++ch)
            row.push_back(store->Channels()[ch].Data[slot]);
        expected.push_back(row);
    }
    EXPECT_EQ(Rows(read.Data), expected);

    // Column k of line i becomes channel k of record i.
    TOrvTape loaded(nullptr, 1, 64);
    // Nothing marks line numbers as such, so where they were saved they load as channel 0 and the
    // readings move up by one channel.
    FillStore(loaded, read.Data);
    EXPECT_EQ(loaded.NumRecords(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        for (std::size_t k = 0; k < expected[i].size(); ++k)
            EXPECT_EQ(loaded.Channels()[int(k)].Data[int(i)], expected[i][k]) << i << "," << k;
}

// Most cases take 6 readings, which just fill the ring; RingWrapped takes 9, so the last 3
// overwrite the oldest. The name becomes part of the test's name and so has to be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, RoundTripTest,
    ::testing::Values(
        RoundTrip{"Tabs", '\t', false, false, true, 0, 6, 0, true},
        RoundTrip{"Commas", ',', false, false, true, 0, 6, 0, true},
        RoundTrip{"TabsHeaderLineNumbers", '\t', true, true, true, 0, 6, 5, true},
        RoundTrip{"CommasHeaderLineNumbers", ',', true, true, true, 0, 6, 6, true},
        RoundTrip{"TabsHeaderOnly", '\t', true, false, true, 0, 6, 5, true},
        RoundTrip{"CommasChannel0Off", ',', false, false, false, 0, 6, 0, true},
        RoundTrip{"TabsChannel0Off", '\t', false, false, false, 0, 6, 0, true},
        RoundTrip{"CommasChannel0OffLineNumbers", ',', false, true, false, 0, 6, 0, true},
        RoundTrip{"TabsChannel0OffLineNumbers", '\t', false, true, false, 0, 6, 0, false},
        RoundTrip{"SubLsbs20", '\t', false, false, true, 20, 6, 0, true},
        RoundTrip{"RingWrapped", ',', false, true, true, 4, 9, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
struct Load {
    const char* name;
    const char* text;
    const char* title;
    std::optional<int> subLsbs, maxCode, minCode;
    std::vector<std::vector<int32_t>> rows;
};
class LoadTest : public ::testing::TestWithParam<Load> {};
} // namespace

TEST_P(LoadTest, ReadsTitleSettingsAndRows) {
    const Load& c = GetParam();
    const MeasurementRead read = ParseMeasurements(QByteArrayView(c.text));
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    EXPECT_EQ(read.Data.Title, QString(c.title));
    EXPECT_EQ(read.Data.Settings.SubLsbs, c.subLsbs);
    EXPECT_EQ(read.Data.Settings.MaxPossibleCode, c.maxCode);
    EXPECT_EQ(read.Data.Settings.MinPossibleCode, c.minCode);
    EXPECT_EQ(Rows(read.Data), c.rows);
}

// A field that is no whole number, or is too large for int32_t as 2147483648 is by one, loads as
// 0, while +7 loads as 7. Where a line mixes comma, space and tab, the comma splits it: all that
// stands before it is one field, which is no number and gives 0. Setting names must match in case,
// and an unreadable SubLsbs gives 0 where an unreadable MaxPossibleCode stays unset.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadTest,
    ::testing::Values(
        Load{"Tabs",
             "; A title \r\n;~ MaxPossibleCode=4095 MinPossibleCode=0\r\n1\t2\r\n3\t-4\r\n",
             "A title",
             {},
             4095,
             0,
             {{1, 2}, {3, -4}}},
        Load{"Commas",
             "; T\n;~ SubLsbs=4 MaxPossibleCode=100 MinPossibleCode=-100\n1,2\n3, 4\n",
             "T",
             4,
             100,
             -100,
             {{1, 2}, {3, 4}}},
        Load{"SingleSpaces", "1 2 3\n4 5 6", "", {}, {}, {}, {{1, 2, 3}, {4, 5, 6}}},
        Load{"NoTitleNoSettings", "7\r\n8\r\n", "", {}, {}, {}, {{7}, {8}}},
        // The settings line is the first line: it holds ";" and so is the title.
        Load{"SettingsLineOnly",
             ";~ SubLsbs=3 MaxPossibleCode=9\n5\n",
             "~ SubLsbs=3 MaxPossibleCode=9",
             {},
             {},
             {},
             {{5}}},
        Load{"CarriageReturnsAndBlankLines", "; T\r\r1\r  \r\n2\r", "T", {}, {}, {}, {{1}, {2}}},
        Load{"NotNumbersLoadAsZero",
             "; T\n;~ \nx,1.5,+7,2147483648\n",
             "T",
             {},
             {},
             {},
             {{0, 0, 7, 0}}},
        Load{"EdgeSeparators", "; T\n;~ \n,5\n5,\n", "T", {}, {}, {}, {{0, 5}, {5, 0}}},
        Load{"CommaBeforeSpaceBeforeTab", "; T\n;~ \n1\t2 3,4\n", "T", {}, {}, {}, {{0, 4}}},
        Load{"SettingsThatAreNotNumbers",
             "; T\n;~ SubLsbs=x MaxPossibleCode=y minpossiblecode=3\n1\n",
             "T",
             0,
             {},
             {},
             {{1}}},
        Load{"SettingsWithAStraySpace", "; T\n;~ A B=1 SubLsbs=2\n1\n", "T", 2, {}, {}, {{1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeasurementParse, RefusesWhatIsNoMeasurementFile) {
    EXPECT_EQ(ParseMeasurements(QByteArrayView("")).Error, "It holds no data lines.");
    EXPECT_EQ(ParseMeasurements(QByteArrayView("; only a title\r\n")).Error,
              "It holds no data lines.");
    EXPECT_EQ(ParseMeasurements(QByteArrayView("; T\n;~ MaxPossibleCode=1\n \t \n")).Error,
              "It holds no data lines.");
    // The size is passed along because the array has no terminator and holds a zero byte at index
    // 5, where a search for the end would stop.
    const char binary[] = {'\x7f', 'E', 'L', 'F', '\x02', '\0', '1', '\n'};
    EXPECT_EQ(ParseMeasurements(QByteArrayView(binary, sizeof binary)).Error,
              "It is not a text file.");
}

TEST(MeasurementParse, ReadsFromAnyDevice) {
    QByteArray text("; From memory\n1,2\n");
    // The buffer is handed over unopened, so ParseMeasurements has to open the device itself.
    QBuffer device(&text);
    const MeasurementRead read = ParseMeasurements(device);
    EXPECT_EQ(read.Data.Title, "From memory");
    EXPECT_EQ(Rows(read.Data), (std::vector<std::vector<int32_t>>{{1, 2}}));
}

TEST_F(MeasurementFileTest, ReadingNamesTheSystemsReason) {
    EXPECT_EQ(ReadMeasurementsFile(Path("absent.txt")).Error, "No such file or directory");
    EXPECT_EQ(ReadMeasurementsFile(folder.path().toStdString()).Error, "Is a directory");
}

TEST_F(MeasurementFileTest, ALoadedChannelGetsAWholeRingOfSlots) {
    // Channel 1 appears on the first line: its slots are reserved for all 40 lines.
    std::string text = "; T\n";
    for (int i = 0; i < 40; ++i)
        text += std::to_string(i) + "," + std::to_string(1000 + i) + "\n";
    const MeasurementRead read =
        ParseMeasurements(QByteArrayView(text.data(), qsizetype(text.size())));
    TOrvTape store(nullptr, 1, 64);
    std::vector<std::size_t> lines;
    // The callback runs once per line with the line's index, counted from 0, so 40 calls end with
    // 39.
    FillStore(store, read.Data, [&](std::size_t line) { lines.push_back(line); });
    // The store takes the number of lines as its record count, although its ring has 64 slots.
    EXPECT_EQ(store.NumRecords(), 40u);
    EXPECT_EQ(store.NumChannels(), 2);
    EXPECT_GE(store.Channels()[1].Data.Allocated(), 40);
    EXPECT_EQ(store.Channels()[1].Data.Count(), 40);
    EXPECT_EQ(store.Channels()[1].Data[39], 1039);
    EXPECT_EQ(store.ThisRecord(), 39u);
    EXPECT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines.back(), 39u);
}

TEST_F(MeasurementFileTest, SavedCsvOpensInPythonsCsvModule) {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    auto store = ThreeChannelStore(4, 4);
    MeasurementHeader header{"Real Time Data", 0, 4095, 0, ',', true, true};
    const fs::path file = Path("Real_Time_Data.CSV");
    ASSERT_FALSE(SaveMeasurements(file, *store, header).Failed());

    QProcess reader;
    reader.start(python,
                 {QString(TESTS_DIR) + "/read_measurements.py", QString::fromStdString(file)});
    // Also false when the script cannot be started; the limit of 30 seconds keeps a hanging one
    // from blocking the tests.
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    // The header line and 4 records make 5 rows. Values are compared as strings because they
    // arrive as text: record 3 holds 100 * c + 3 - 3, that is 0, 100 and 200, after its line
    // number.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"Line", "Measurements from Orvex Evaluation Kit"}));
    EXPECT_EQ(rows[1].toArray(), (QJsonArray{"0", "-3", "97", "197"}));
    EXPECT_EQ(rows[4].toArray(), (QJsonArray{"3", "0", "100", "200"}));
}
