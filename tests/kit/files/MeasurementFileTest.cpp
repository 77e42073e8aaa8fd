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

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF as it stands on disk, which the exact comparisons need. A file that
// cannot be opened gives an empty string, so a test then fails on the text.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A store whose channel c holds 100 * c + r - 3 at record r, for `records`
// readings into a ring of `ringSlots` records (more readings than slots wrap).
std::unique_ptr<TOrvTape> ThreeChannelStore(unsigned ringSlots, unsigned records) {
    // Record r goes to slot r modulo the ring. With 6 slots and 9 records, slots 0 to 2 end up
    // with records 6 to 8 and slots 3 to 5 keep records 3 to 5, so channel 0 reads 3, 4, 5, 0, 1,
    // 2 in slot order.
    auto store = std::make_unique<TOrvTape>(nullptr, 1, ringSlots);
    // Channels are written in turn within a record, so the next value for channel 0 starts the
    // next record. The sum becomes a long before 3 is taken off: in unsigned arithmetic the first
    // value, 0 - 3, would wrap to a huge number instead of -3. The negative start also sends signs
    // through the file.
    for (unsigned r = 0; r < records; ++r)
        for (unsigned c = 0; c < 3; ++c)
            store->DataPointCh(c, long(100 * c + r) - 3);
    return store;
}

// Copies the rows into plain vectors, so that one EXPECT_EQ compares a whole file and prints both
// sides when they differ.
std::vector<std::vector<int32_t>> Rows(const Measurements& data) {
    std::vector<std::vector<int32_t>> rows;
    // begin() and end() come from two separate calls of Row(i). They form one range just as long
    // as both calls refer to the same storage; a Row that built a new container on every call
    // would break this.
    for (std::size_t i = 0; i < data.RowCount(); ++i)
        rows.emplace_back(data.Row(i).begin(), data.Row(i).end());
    return rows;
}

// GoogleTest makes a new fixture object for every test, and QTemporaryDir deletes its folder when
// destroyed. Tests can therefore reuse a name such as "round.TXT" without seeing each other's
// files.
class MeasurementFileTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Builds the path only; nothing is created, so a test can also ask for a file that is absent.
    fs::path Path(const char* name) const { return fs::path(folder.path().toStdString()) / name; }
};

} // namespace

// fs::file_size asks the file system, so bytes still waiting in the writer's buffer are not
// counted. That is how the test sees when the buffer goes out.
TEST_F(MeasurementFileTest, WriterGoesOutInPiecesOfAtLeast512AndAtEveryLine) {
    const fs::path file = Path("pieces.txt");
    OutputFile out;
    ASSERT_TRUE(out.Open(file));
    // Seven characters and CR LF make the 9 bytes expected next.
    out.WriteLine("; title");
    EXPECT_EQ(fs::file_size(file), 9u); // a completed line goes out at once, CR LF included
    // 510 is two short of the limit, so the file has to stay at 9 bytes.
    out.Write(std::string(510, 'x'));
    EXPECT_EQ(fs::file_size(file), 9u);
    out.Write("yy"); // the buffer reaches 512
    EXPECT_EQ(fs::file_size(file), 9u + 512u);
    // One byte is far below the limit and ends no line, so Close has to write it: 9 + 512 + 1
    // bytes in the end.
    out.Write("z");
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(fs::file_size(file), 9u + 513u);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_TRUE(out.FileName().empty());
}

// The expected text is the system's English wording for ENOENT.
TEST_F(MeasurementFileTest, OpenReportsTheSystemsReason) {
    OutputFile out;
    EXPECT_FALSE(out.Open(Path("missing-folder") / "x.txt"));
    EXPECT_EQ(out.Error().Code, ENOENT);
    EXPECT_EQ(out.Error().Text, "No such file or directory");
    // Writing after a failed Open has to be harmless, and Close then returns false. A caller that
    // checks nothing but Close still learns that no file was written.
    out.Write("nothing goes anywhere");
    EXPECT_FALSE(out.Close());
}

TEST_F(MeasurementFileTest, SavedFileHasExactlyTheseBytes) {
    // Channels 0 and 2 enabled, channel 1 created but never written.
    TOrvTape store(nullptr, 1, 2);
    // Four writes make two records: the second value for channel 0 starts record 1. Channel 1
    // exists because channel 2 was written, but it gets neither a place in "Channels=0,2" nor a
    // column.
    store.DataPointCh(0, 2047);
    store.DataPointCh(2, 1023);
    store.DataPointCh(0, 2050);
    store.DataPointCh(2, 1020);
    // SubLsbCount and Separator keep their defaults for the first save: the settings line then has
    // no SubLsbs entry, and fields are parted by tabs.
    MeasurementHeader header;
    header.Title = "Real Time Data";
    header.MaxPossibleCode = 4095;
    header.MinPossibleCode = 0;
    header.IncludeLineNumbers = true;
    const fs::path file = Path("exact.TXT");
    ASSERT_FALSE(SaveMeasurements(file, store, header).Failed());
    EXPECT_EQ(ReadBytes(file), "; Real Time Data\r\n"
                               ";~ MaxPossibleCode=4095 MinPossibleCode=0 Channels=0,2 "
                               "LineNumbers=1\r\n"
                               "0\t2047\t1023\r\n"
                               "1\t2050\t1020\r\n");

    // The second save goes to the same path, so the exact comparison also shows that the old
    // contents are replaced and not added to. The chosen separator stands in the header line as
    // well, after "Line".
    header.IncludeHeaderLine = true;
    header.SubLsbCount = 3;
    header.Separator = ',';
    header.MinPossibleCode = -2048;
    ASSERT_FALSE(SaveMeasurements(file, store, header).Failed());
    EXPECT_EQ(ReadBytes(file), "; Real Time Data\r\n"
                               ";~ SubLsbs=3 MaxPossibleCode=4095 MinPossibleCode=-2048 "
                               "Channels=0,2 LineNumbers=1\r\n"
                               "Line,Measurements from Orvex Evaluation Kit\r\n"
                               "0,2047,1023\r\n"
                               "1,2050,1020\r\n");
}

TEST_F(MeasurementFileTest, EverySlotOfTheRingIsARowAndSavingLeavesTheStoreAsItWas) {
    // 64 slots, 10 filled: the others hold no reading.
    TOrvTape store(nullptr, 1, 64);
    // The store is set to 64 records while 10 are written, so 54 rows of the file have to come
    // from slots without a reading.
    store.SetNumRecords(64);
    for (int r = 0; r < 10; ++r)
        store.DataPointCh(0, 50 + r);
    const fs::path file = Path("ring.txt");
    // The default header asks for no line numbers and no header line. With one channel, a slot
    // without a reading is then an empty line.
    ASSERT_FALSE(SaveMeasurements(file, store, {}).Failed());
    const MeasurementRead read = ReadMeasurementsFile(file);
    ASSERT_EQ(read.Data.RowCount(), 64u);
    // A row that ends before a column holds no reading for it.
    const auto field = [&](std::size_t row) {
        // An empty line is read as a row of no fields, so fields[0] must not be touched before
        // this check.
        const auto fields = read.Data.Row(row);
        return fields.empty() ? NoValue : fields[0];
    };
    EXPECT_EQ(field(9), 59);
    EXPECT_EQ(field(10), NoValue);
    EXPECT_EQ(field(63), NoValue);
    // Saving looks at 64 slots but must not create the missing 54 in the channel: it still has 10,
    // and the current record is still the last one written, 9.
    EXPECT_EQ(store.Channels()[0].Data.Count(), 10);
    EXPECT_EQ(store.ThisRecord(), 9u);
}

namespace {
// Every combination of the save's options, with and without slots that hold
// no reading, in a ring that has wrapped.
struct RoundTrip {
    // AllRoundTrips fills these members by position. Four of them are bools, so a change of order
    // here would compile and silently swap the options.
    char separator;
    bool header;
    bool lineNumbers;
    // False hides channel 0 before the save; its values stay in the store but get no column in the
    // file.
    bool channel0;
    bool noValues;
};

// GoogleTest needs a distinct name of letters, digits and underscores for every case. Each flag
// adds its part in one of its two states, which keeps the 32 names apart: commas, header, no line
// numbers, channel 0 hidden and gaps give "CommasHeaderChannel0HiddenNoValues". The brackets
// matter, because + binds tighter than ?:.
std::string RoundTripName(const ::testing::TestParamInfo<RoundTrip>& info) {
    const RoundTrip& c = info.param;
    return std::string(c.separator == ',' ? "Commas" : "Tabs") + (c.header ? "Header" : "") +
           (c.lineNumbers ? "LineNumbers" : "") + (c.channel0 ? "" : "Channel0Hidden") +
           (c.noValues ? "NoValues" : "");
}

// Two separators and four flags give 2 * 2 * 2 * 2 * 2 = 32 cases.
std::vector<RoundTrip> AllRoundTrips() {
    std::vector<RoundTrip> all;
    for (char separator : {'\t', ','})
        for (bool header : {false, true})
            for (bool lineNumbers : {false, true})
                for (bool channel0 : {true, false})
                    for (bool noValues : {false, true})
                        all.push_back({separator, header, lineNumbers, channel0, noValues});
    return all;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one the fixture already has.
class RoundTripTest : public MeasurementFileTest,
                      public ::testing::WithParamInterface<RoundTrip> {};
} // namespace

TEST_P(RoundTripTest, ASavedFileLoadsAsItWasSaved) {
    const RoundTrip& c = GetParam();
    // The file lists slots, not times: its first row is record 6 and its fourth is record 3. A
    // save or load that sorted the records would fail the comparison by slot below.
    auto store = ThreeChannelStore(6, 9); // wrapped: slot order is not time order
    if (!c.channel0)
        store->Channels()[0].Enabled = false;
    // The gaps are made after the ring has filled, so the store still has 6 slots and the file has
    // to keep 6 rows.
    if (c.noValues) {
        // A record without any reading, a gap in one channel, and the last slot
        // of the last channel (a trailing empty field).
        for (int ch = 0; ch < 3; ++ch)
            store->Channels()[ch].Data[2] = NoValue;
        // This gap lies between two fields, or at the very start of the row when channel 0 is
        // hidden and there are no line numbers.
        store->Channels()[1].Data[0] = NoValue;
        store->Channels()[2].Data[5] = NoValue;
    }
    // Filled by position: title, sub-LSBs, top code, bottom code, separator, header line, line
    // numbers. The three integers in the middle could be swapped without an error from the
    // compiler.
    const MeasurementHeader header{"Upload 3",  2,        2047,         -2048,
                                   c.separator, c.header, c.lineNumbers};
    const fs::path file = Path("round.TXT");
    ASSERT_FALSE(SaveMeasurements(file, *store, header).Failed());
    const std::string saved = ReadBytes(file);

    const MeasurementRead read = ReadMeasurementsFile(file);
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString() << "\n" << saved;
    EXPECT_EQ(read.Data.Title, "Upload 3");
    EXPECT_EQ(read.Data.Settings.SubLsbs, 2);
    EXPECT_EQ(read.Data.Settings.MaxPossibleCode, 2047);
    EXPECT_EQ(read.Data.Settings.MinPossibleCode, -2048);
    EXPECT_EQ(read.Data.HasHeaderLine, c.header);
    // The settings line says that line numbers come first, header line or not.
    EXPECT_EQ(read.Data.HasLineColumn, c.lineNumbers);
    // The row whose channels all lack a reading counts too. Dropping it would move every later
    // slot up by one.
    ASSERT_EQ(read.Data.RowCount(), 6u) << saved;

    // The store starts with 64 slots, so the 6 records found after FillStore come from the file
    // and not from the constructor.
    TOrvTape loaded(nullptr, 1, 64);
    FillStore(loaded, read.Data);
    ASSERT_EQ(loaded.NumRecords(), 6u);
    // Three channels are expected even with channel 0 hidden: the two columns return to channels 1
    // and 2 instead of moving down to 0 and 1.
    ASSERT_EQ(loaded.NumChannels(), 3);
    // With channel 0 hidden the file has no values for it, so the comparison starts at channel 1.
    for (int slot = 0; slot < 6; ++slot)
        for (int ch = c.channel0 ? 0 : 1; ch < 3; ++ch)
            EXPECT_EQ(loaded.Channels()[ch].Data.At(slot), store->Channels()[ch].Data[slot])
                << "channel " << ch << " slot " << slot << "\n"
                << saved;
    // The hidden channel 0 comes back hidden, and saving again writes the same file.
    EXPECT_EQ(loaded.Channels()[0].Enabled, c.channel0);
    // Comparing the bytes of a second save covers what the checks above do not look at, such as
    // how gaps at the end of a row are written.
    const fs::path again = Path("again.TXT");
    ASSERT_FALSE(SaveMeasurements(again, loaded, header).Failed());
    EXPECT_EQ(ReadBytes(again), saved);
}

namespace {
// Which channels a graph shows when it is saved, with or without line numbers.
struct Shown {
    // Must not be empty and must be in rising order: the test takes back() as the highest channel
    // and writes the values of a record in this order.
    std::vector<int> channels;
    bool lineNumbers;
    // Starts with a space and is searched for together with the CR LF after it, so it has to be
    // the end of the settings line. " Channels=2" therefore does not match a line that goes on
    // with " LineNumbers=1".
    const char* settings; // how the settings line names them
};
class ShownChannelsTest : public MeasurementFileTest,
                          public ::testing::WithParamInterface<Shown> {};
} // namespace

// Each column loads back on the channel it was saved from, whichever channels
// were shown; channels the file does not hold stay hidden.
TEST_P(ShownChannelsTest, ColumnsLoadBackOnTheirChannels) {
    const Shown& c = GetParam();
    TOrvTape store(nullptr, 1, 4);
    store.SetNumRecords(4);
    // The value tells both channel and record: 302 is channel 3, record 2. A column that came back
    // on another channel could not pass for the right one.
    for (int r = 0; r < 4; ++r)
        for (const int ch : c.channels)
            store.DataPointCh(unsigned(ch), 100 * ch + r);
    MeasurementHeader header;
    header.IncludeLineNumbers = c.lineNumbers;
    const fs::path file = Path("shown.TXT");
    ASSERT_FALSE(SaveMeasurements(file, store, header).Failed());
    const std::string saved = ReadBytes(file);
    EXPECT_NE(saved.find(std::string(c.settings) + "\r\n"), std::string::npos) << saved;

    const MeasurementRead read = ReadMeasurementsFile(file);
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    TOrvTape loaded(nullptr, 1, 64);
    FillStore(loaded, read.Data);
    // Channels are made up to the highest one in the file: for channels 1 and 3 that is four, with
    // 0 and 2 present but hidden.
    ASSERT_EQ(loaded.NumChannels(), c.channels.back() + 1) << saved;
    for (int ch = 0; ch < loaded.NumChannels(); ++ch) {
        const bool shown = std::find(c.channels.begin(), c.channels.end(), ch) != c.channels.end();
        EXPECT_EQ(loaded.Channels()[ch].Enabled, shown) << ch << "\n" << saved;
        if (!shown) {
            EXPECT_EQ(loaded.Channels()[ch].Data.Count(), 0) << ch; // no reading, no slots
            continue;
        }
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(loaded.Channels()[ch].Data.At(r), 100 * ch + r) << ch << "," << r << "\n"
                                                                      << saved;
    }
    // Reading the file and filling a store from it must leave the file on disk unchanged.
    EXPECT_EQ(ReadBytes(Path("shown.TXT")), saved);
    ASSERT_FALSE(SaveMeasurements(Path("again.TXT"), loaded, header).Failed());
    EXPECT_EQ(ReadBytes(Path("again.TXT")), saved); // and saves as it was
}

// The sets cover one channel above 0, a gap between channels, a start above 0 and an unbroken run
// from 0. With one channel and no line numbers, the settings line alone tells where the column
// belongs.
INSTANTIATE_TEST_SUITE_P(
    Channels, ShownChannelsTest,
    ::testing::Values(Shown{{2}, false, " Channels=2"},
                      Shown{{2}, true, " Channels=2 LineNumbers=1"},
                      Shown{{0, 2}, false, " Channels=0,2"}, Shown{{1, 3}, false, " Channels=1,3"},
                      Shown{{1, 3}, true, " Channels=1,3 LineNumbers=1"},
                      Shown{{0, 1, 2, 3, 4, 5, 6, 7}, false, " Channels=0,1,2,3,4,5,6,7"}),
    [](const auto& info) {
        // Channel numbers are joined without a mark between them: 1 and 3 give "Channels13". Names
        // stay distinct while the channels have one digit; a channel 13 shown alone would clash.
        std::string name = "Channels";
        for (const int ch : info.param.channels)
            name += std::to_string(ch);
        return name + (info.param.lineNumbers ? "WithLineNumbers" : "");
    });

// A capture recorded its one channel as Channel=N before files named their
// channels: its column is that channel too.
TEST_F(MeasurementFileTest, ACapturesChannelSettingPlacesItsColumn) {
    // Both data lines begin with a tab, so column 0 is empty and the readings stand in column 1.
    const char text[] = "; (Sample Run 1) 6.000000 ksps\r\n"
                        ";~ MaxPossibleCode=4095 MinPossibleCode=0 Channel=2 Coding=unipolar\r\n"
                        "\t2047\r\n\t2050\r\n";
    const MeasurementRead read = ParseMeasurements(QByteArrayView(text));
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    // -1 means that the column belongs to no channel. The setting therefore places column 1 on
    // channel 2, and column 0 is not loaded as a reading.
    EXPECT_EQ(read.Data.ChannelOfColumn(0), -1);
    EXPECT_EQ(read.Data.ChannelOfColumn(1), 2);
    // The setting also stays available as text under its own name.
    EXPECT_EQ(read.Data.Settings.ExtraValue("Channel"), "2");
    TOrvTape loaded(nullptr, 1, 64);
    FillStore(loaded, read.Data);
    // Channel 2 needs channels 0 and 1 below it; they exist but stay hidden.
    ASSERT_EQ(loaded.NumChannels(), 3);
    EXPECT_TRUE(loaded.Channels()[2].Enabled);
    EXPECT_FALSE(loaded.Channels()[0].Enabled);
    EXPECT_FALSE(loaded.Channels()[1].Enabled);
    EXPECT_EQ(loaded.Channels()[2].Data.At(1), 2050);
}

namespace {
struct Impossible {
    const char* name;
    const char* settings;
    // The part of the message that follows "declares ", compared to the last character.
    const char* says;
};
class ImpossibleSettingsTest : public ::testing::TestWithParam<Impossible> {};
} // namespace

// A settings line that no save writes and no graph can show refuses the file
// with its line; nothing of it is kept.
TEST_P(ImpossibleSettingsTest, RefusedWithTheirLine) {
    // Two good data rows follow the settings line, so nothing but the settings can be the reason
    // for the refusal.
    const std::string text =
        std::string("; T\r\n;~ ") + GetParam().settings + "\r\n1\t2\r\n3\t4\r\n";
    const MeasurementRead read =
        ParseMeasurements(QByteArrayView(text.data(), qsizetype(text.size())), "run.txt");
    EXPECT_EQ(read.Error.toStdString(),
              std::string("Line 2 of run.txt declares ") + GetParam().says);
    EXPECT_EQ(read.RefusedLine, 2u);
    // BadField is for a data field that is no number. Here the line number alone is set.
    EXPECT_FALSE(read.BadField);
    EXPECT_EQ(read.Data.RowCount(), 0u);
}

// Numbers have to be checked before they are narrowed: 4294967296 is 2 to the power 32 and would
// become 0, a valid sub-LSB count. The range 2147483647 to -5 has a difference that does not fit
// in 32 bits either. The range 0 to 65536 is 65537 codes and is refused, while the next test keeps
// -32768 to 32767, which is 65536.
INSTANTIATE_TEST_SUITE_P(
    Settings, ImpossibleSettingsTest,
    ::testing::Values(
        Impossible{"MaxBeyond32Bits", "MaxPossibleCode=99999999999999999999 MinPossibleCode=0",
                   "an impossible code range: MaxPossibleCode=99999999999999999999 lies beyond "
                   "the 32 bits of a code."},
        Impossible{"MinBeyond32Bits", "MaxPossibleCode=4095 MinPossibleCode=-99999999999999999999",
                   "an impossible code range: MinPossibleCode=-99999999999999999999 lies beyond "
                   "the 32 bits of a code."},
        Impossible{"MinAboveMax", "MaxPossibleCode=-5 MinPossibleCode=2147483647",
                   "an impossible code range, 2147483647 to -5 (the top must lie above the "
                   "bottom, at most 65536 codes apart)."},
        Impossible{"MinEqualsMax", "MaxPossibleCode=100 MinPossibleCode=100",
                   "an impossible code range, 100 to 100 (the top must lie above the bottom, at "
                   "most 65536 codes apart)."},
        Impossible{"TooManyCodes", "MaxPossibleCode=65536 MinPossibleCode=0",
                   "an impossible code range, 0 to 65536 (the top must lie above the bottom, at "
                   "most 65536 codes apart)."},
        Impossible{"SubLsbsAbove20", "SubLsbs=40 MaxPossibleCode=4095 MinPossibleCode=0",
                   "an impossible sub-LSB count, SubLsbs=40 (a value carries 0 to 20 fractional "
                   "bits)."},
        Impossible{"SubLsbsBelow0", "SubLsbs=-3 MaxPossibleCode=4095 MinPossibleCode=0",
                   "an impossible sub-LSB count, SubLsbs=-3 (a value carries 0 to 20 fractional "
                   "bits)."},
        Impossible{"SubLsbsBeyond32Bits", "SubLsbs=4294967296",
                   "an impossible sub-LSB count, SubLsbs=4294967296 (a value carries 0 to 20 "
                   "fractional bits)."},
        Impossible{"ChannelsOutOfOrder", "Channels=2,1",
                   "impossible channels, Channels=2,1 (channel numbers 0 to 1023, each once, in "
                   "rising order)."},
        Impossible{"ChannelBeyondTheLast", "Channels=1024",
                   "impossible channels, Channels=1024 (channel numbers 0 to 1023, each once, in "
                   "rising order)."},
        Impossible{"ChannelsNotNumbers", "Channels=a",
                   "impossible channels, Channels=a (channel numbers 0 to 1023, each once, in "
                   "rising order)."}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest values that can be are kept; a channel named alone costs no
// memory for the channels below it.
TEST_F(MeasurementFileTest, SettingsAtTheirLimitsAreKept) {
    std::string text = "; T\n;~ SubLsbs=20 MaxPossibleCode=32767 MinPossibleCode=-32768 "
                       "Channels=1023\n";
    // Many rows make waste visible: slots for the 1022 channels between 0 and 1023 would come to
    // 1022 * 10000, over ten million, for one column of data.
    for (int r = 0; r < 10000; ++r)
        text += "\t5\n";
    const MeasurementRead read =
        ParseMeasurements(QByteArrayView(text.data(), qsizetype(text.size())));
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    EXPECT_EQ(read.Data.Settings.SubLsbs, 20);
    EXPECT_EQ(read.Data.ChannelOfColumn(1), 1023);
    TOrvTape loaded(nullptr, 1, 64);
    FillStore(loaded, read.Data);
    ASSERT_EQ(loaded.NumChannels(), 1024);
    // The last of the 10000 rows, to show that the one channel named was filled to its end.
    EXPECT_EQ(loaded.Channels()[1023].Data.At(9999), 5);
    // Channel 0 is the store's own from the start; the file made the others.
    for (int ch = 1; ch < 1023; ++ch)
        ASSERT_EQ(loaded.Channels()[ch].Data.Allocated(), 0) << ch;
}

namespace {
struct Wide {
    const char* name;
    // A std::string and not a literal, because the long rows are put together with Tabs at run
    // time.
    std::string text;
    const char* says; // empty: the file loads
};
// Tabs stand between fields, so a value followed by n tabs is a row of n + 1 fields.
std::string Tabs(std::size_t count) {
    return std::string(count, '\t');
}
class WideRowTest : public MeasurementFileTest, public ::testing::WithParamInterface<Wide> {};
} // namespace

// A row of more fields than a graph has channels is refused with its line,
// read from memory or from a file: no row costs more than its text.
TEST_P(WideRowTest, ARowWiderThanTheChannelsIsRefusedWithItsLine) {
    const Wide& c = GetParam();
    const fs::path file = Path("wide.txt");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back below.
    std::ofstream(file, std::ios::binary) << c.text;
    // Both reads are finished before the loop body first runs, and the list lives as long as the
    // loop, so the reference stays valid.
    for (const MeasurementRead& read :
         {ParseMeasurements(QByteArrayView(c.text.data(), qsizetype(c.text.size())), "wide.txt"),
          ReadMeasurementsFile(file)}) {
        EXPECT_EQ(read.Error.toStdString(), c.says);
        // A refused line is given exactly when there is a message; 0 stands for none.
        EXPECT_EQ(read.RefusedLine != 0, *c.says != '\0');
    }
}

// "1" and 1023 tabs are 1024 fields, the most that fit; one more tab is refused. Empty fields
// count like full ones. A column of line numbers is no channel, so with LineNumbers=1 a row of
// 1025 fields still loads: "0\t5" and 1023 tabs.
INSTANTIATE_TEST_SUITE_P(
    Rows, WideRowTest,
    ::testing::Values(
        Wide{"AllChannels", "; T\n;~ \n1" + Tabs(1023) + "\n", ""},
        Wide{"OneTooMany", "; T\n;~ \n1\n1" + Tabs(1024) + "\n",
             "Line 4 of wide.txt holds more than 1024 channels."},
        Wide{"ManyEmptyFields", "; T\n\n1\n" + Tabs(1 << 20) + "\n",
             "Line 4 of wide.txt holds more than 1024 channels."},
        Wide{"LineNumbersAndAllChannels", "; T\n;~ LineNumbers=1\n0\t5" + Tabs(1023) + "\n", ""},
        Wide{"BeyondTheNamedChannels", "; T\n;~ Channels=2\n\t1\n\t1\t2\n",
             "Line 4 of wide.txt holds more fields than the channels its settings line names "
             "(2)."}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Options, RoundTripTest, ::testing::ValuesIn(AllRoundTrips()),
                         RoundTripName);

// A file of one column writes a record without a reading as an empty line: it
// stays a record, at the start, in the middle and at the end of the file.
TEST_F(MeasurementFileTest, EmptyLinesOfASavedFileAreRecordsWithoutAReading) {
    // All five records are written first and three are emptied afterwards, so the gaps lie in
    // slots that exist.
    TOrvTape store(nullptr, 1, 5);
    store.SetNumRecords(5);
    for (int r = 0; r < 5; ++r)
        store.DataPointCh(0, 10 + r);
    for (int slot : {0, 2, 4})
        store.Channels()[0].Data[slot] = NoValue;
    const fs::path file = Path("one.TXT");
    ASSERT_FALSE(SaveMeasurements(file, store, {}).Failed());
    // The last CR LF belongs to record 4, which is empty. The reader has to count that line as a
    // row, yet must not see one more row after it.
    ASSERT_EQ(
        ReadBytes(file),
        "; \r\n;~ MaxPossibleCode=4095 MinPossibleCode=0 Channels=0\r\n\r\n11\r\n\r\n13\r\n\r\n");
    const MeasurementRead read = ReadMeasurementsFile(file);
    // An empty line gives a row of no fields, {}, and not a row with one NoValue. The loaded store
    // has to read NoValue in those slots all the same.
    EXPECT_EQ(Rows(read.Data), (std::vector<std::vector<int32_t>>{{}, {11}, {}, {13}, {}}));
    TOrvTape loaded(nullptr, 1, 64);
    FillStore(loaded, read.Data);
    EXPECT_EQ(loaded.NumRecords(), 5u);
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(loaded.Channels()[0].Data.At(slot), store.Channels()[0].Data[slot]) << slot;
}

namespace {
struct Load {
    const char* name;
    // A hex escape takes in every hex digit that follows it. Where digits come right after "\xBF"
    // the literal has to be split, as in ByteOrderMarkBeforeData; before ";" it need not be.
    const char* text;
    const char* title;
    // Empty means that the read set no value, which differs from a value of 0.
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

// The settings line counts as such when it is the second line. A sub-LSB count that is no number
// reads as 0, whereas a code limit that is no number stays unset; names must match in case, so
// "minpossiblecode=3" sets nothing. A lone CR ends a line just as LF and CR LF do. A separator at
// the end of a row opens one more empty field: "1\t\t3\t" has four.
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
        Load{
            "SignsAndBlanksAroundFields", "; T\n;~ \n+7 , -8\t,9\n", "T", {}, {}, {}, {{7, -8, 9}}},
        Load{"EmptyFieldsHoldNoValue",
             "; T\n;~ \n,5\n5,\n1\t\t3\t\n\t\n",
             "T",
             {},
             {},
             {},
             {{NoValue, 5}, {5, NoValue}, {1, NoValue, 3, NoValue}, {NoValue, NoValue}}},
        // Without the settings line the file was not saved here: blank lines are spacing.
        Load{"BlankLinesOfAHandWrittenFile",
             "; T\n\n1 2\n \n\n3  4\n\n",
             "T",
             {},
             {},
             {},
             {{1, 2}, {3, 4}}},
        Load{"BlankLinesAfterTheSettingsAreRecords",
             "; T\n;~ \n\n1\n\n2\n\n",
             "T",
             {},
             {},
             {},
             {{}, {1}, {}, {2}, {}}},
        Load{"SettingsThatAreNotNumbers",
             "; T\n;~ SubLsbs=x MaxPossibleCode=y minpossiblecode=3\n1\n",
             "T",
             0,
             {},
             {},
             {{1}}},
        Load{"SettingsWithAStraySpace", "; T\n;~ A B=1 SubLsbs=2\n1\n", "T", 2, {}, {}, {{1}}},
        // An editor's byte-order mark before the first line is no part of it.
        Load{"ByteOrderMarkBeforeData",
             "\xEF\xBB\xBF"
             "3958\r\n4000\r\n",
             "",
             {},
             {},
             {},
             {{3958}, {4000}}},
        Load{"ByteOrderMarkBeforeTheTitle",
             "\xEF\xBB\xBF; T\r\n;~ MaxPossibleCode=7\r\n1\r\n",
             "T",
             {},
             7,
             {},
             {{1}}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
struct Header {
    const char* name;
    const char* line;
    bool header, lineColumn;
};
class HeaderTest : public ::testing::TestWithParam<Header> {};
} // namespace

// The header line exactly as a save writes it is skipped; when it names a
// "Line" column, that column holds line numbers and channel 0 is the next one.
TEST_P(HeaderTest, TheSavesHeaderLineIsRecognised) {
    const Header& c = GetParam();
    // The row "0,5" can be read in two ways: as channels 0 and 1, or as line number 0 and channel
    // 0. The header line alone decides which.
    const std::string text =
        std::string("; T\r\n;~ MaxPossibleCode=1\r\n") + c.line + "\r\n0,5\r\n";
    const MeasurementRead read =
        ParseMeasurements(QByteArrayView(text.data(), qsizetype(text.size())));
    ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    EXPECT_EQ(read.Data.HasHeaderLine, c.header);
    EXPECT_EQ(read.Data.HasLineColumn, c.lineColumn);
    // The parsed rows keep the line numbers. What sets them apart is ChannelOfColumn, which gives
    // -1 for that column and moves the channels along by one.
    EXPECT_EQ(Rows(read.Data), (std::vector<std::vector<int32_t>>{{0, 5}}));
    EXPECT_EQ(read.Data.ChannelOfColumn(0), c.lineColumn ? -1 : 0);
    EXPECT_EQ(read.Data.ChannelOfColumn(1), c.lineColumn ? 0 : 1);
    EXPECT_EQ(read.Data.ChannelCount(), c.lineColumn ? 1 : 2);
    TOrvTape store(nullptr, 1, 64);
    FillStore(store, read.Data);
    // The first slot of channel 0 shows the choice in the store: 5 when column 0 was a line
    // number, 0 when it was a reading.
    EXPECT_EQ(store.Channels()[0].Data[0], c.lineColumn ? 5 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HeaderTest,
    ::testing::Values(
        Header{"Plain", "Measurements from Orvex Evaluation Kit", true, false},
        Header{"LineAndTab", "Line\tMeasurements from Orvex Evaluation Kit", true, true},
        Header{"LineAndComma", "Line,Measurements from Orvex Evaluation Kit", true, true},
        Header{"TrailingBlanks", "Measurements from Orvex Evaluation Kit \t", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {
struct Junk {
    const char* name;
    const char* text;
    // Both count from 1. Blank lines are counted, and a column is a field and not a character: in
    // "4 5 the" the word is column 3.
    std::size_t line, column;
    const char* field;
};
class JunkTest : public ::testing::TestWithParam<Junk> {};
} // namespace

// A field that is not a 32-bit integer stops the read at its line and column,
// counted as a user counts them in the file, and nothing of the file is kept.
TEST_P(JunkTest, AFieldThatIsNoNumberIsRefusedWhereItStands) {
    const Junk& c = GetParam();
    const MeasurementRead read = ParseMeasurements(QByteArrayView(c.text), "notes.TXT");
    // Stops the test here when there is no bad field, since the lines below reach into the
    // optional.
    ASSERT_TRUE(read.BadField.has_value());
    EXPECT_EQ(read.BadField->Line, c.line);
    EXPECT_EQ(read.BadField->Column, c.column);
    EXPECT_EQ(read.BadField->Text, QString(c.field));
    // The field goes in last: each arg() replaces the lowest marker left, so a "%" followed by a
    // digit inside the field is not taken for a place to fill.
    EXPECT_EQ(read.Error, QString("Line %1, column %2 of notes.TXT is not a number: '%3'.")
                              .arg(c.line)
                              .arg(c.column)
                              .arg(c.field));
    EXPECT_EQ(read.Data.RowCount(), 0u);
    // The title was read before the bad field was met in many of these files, and it has to be
    // dropped again.
    EXPECT_TRUE(read.Data.Title.isEmpty());
}

// 2147483648 is one above the largest 32-bit integer, while -2147483648 would fit and is still
// refused. A comma in a line makes it the separator, so "1\t2 3,4" has "1\t2 3" as its first
// field. Longer fields are cut to 40 characters and "...", and a byte-order mark is spelt out as
// its code. A header line in other letters is read as data and fails at its first word.
INSTANTIATE_TEST_SUITE_P(
    Files, JunkTest,
    ::testing::Values(Junk{"AReadme", "QDC7316\n\nThis is the kit.\n", 1, 1, "QDC7316"},
                      Junk{"AWordInARow", "; T\n;~ \n1 2 3\n\n4 5 the\n", 5, 3, "the"},
                      Junk{"Fraction", "; T\n;~ \n1,1.5\n", 3, 2, "1.5"},
                      Junk{"BeyondThirtyTwoBits", "; T\n;~ \n1\t2147483648\n", 3, 2, "2147483648"},
                      Junk{"TheMarkOfNoValue", "; T\n;~ \n-2147483648\n", 3, 1, "-2147483648"},
                      Junk{"SignsOnly", "; T\n;~ \n+,-\n", 3, 1, "+"},
                      Junk{"BlanksInsideACommaField", "; T\n;~ \n1, 2 3\n", 3, 2, "2 3"},
                      Junk{"SpaceAndTabMixed", "; T\n;~ \n1\t2 3,4\n", 3, 1, "1\t2 3"},
                      Junk{"AHeaderNotAsSaved",
                           "; T\n;~ \nmeasurements from Orvex Evaluation Kit\n1\n", 3, 1,
                           "measurements"},
                      Junk{"CarriageReturnLines", "; T\r;~ \r1\r\r2x\r", 5, 1, "2x"},
                      // A byte-order mark inside the file would show as nothing at all.
                      Junk{"ByteOrderMarkInARow", "; T\n;~ \n1\n\xEF\xBB\xBF\n", 4, 1, "{0xFEFF}"},
                      Junk{"LongField", "; T\n;~ \n0123456789012345678901234567890123456789abc\n",
                           3, 1, "0123456789012345678901234567890123456789..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeasurementParse, AFilesMessageNamesItWithoutItsFolder) {
    // This test is not part of the fixture, so it needs a folder of its own.
    QTemporaryDir folder;
    const fs::path file = fs::path(folder.path().toStdString()) / "notes.TXT";
    std::ofstream(file, std::ios::binary) << "First line\r\n";
    // The read is given the full path, but the message keeps just the last part of it.
    EXPECT_EQ(ReadMeasurementsFile(file).Error,
              "Line 1, column 1 of notes.TXT is not a number: 'First'.");
}

// The second argument is the separator in use, kept when the extension decides nothing. Letter
// case does not matter, the last extension counts, and "csv" without a dot is a plain name.
TEST(MeasurementParse, SeparatorFollowsTheExtension) {
    EXPECT_EQ(SeparatorForName("a/b.CSV", '\t'), ',');
    EXPECT_EQ(SeparatorForName("b.csv", '\t'), ',');
    EXPECT_EQ(SeparatorForName("b.Txt", ','), '\t');
    EXPECT_EQ(SeparatorForName("b.dat", ','), ',');
    EXPECT_EQ(SeparatorForName("b.dat", '\t'), '\t');
    EXPECT_EQ(SeparatorForName("csv", ','), ',');
    EXPECT_EQ(SeparatorForName("csv", '\t'), '\t');
    EXPECT_EQ(SeparatorForName("b.csv.txt", ','), '\t');
}

TEST(MeasurementParse, RefusesWhatIsNoMeasurementFile) {
    EXPECT_EQ(ParseMeasurements(QByteArrayView("")).Error, "It holds no data lines.");
    EXPECT_EQ(ParseMeasurements(QByteArrayView("; only a title\r\n")).Error,
              "It holds no data lines.");
    // Blank lines after a settings line are records, but here no line holds a number, so there is
    // still nothing to load.
    EXPECT_EQ(ParseMeasurements(QByteArrayView("; T\n;~ MaxPossibleCode=1\n \t \n")).Error,
              "It holds no data lines.");
    // The array holds a zero byte and has no terminator, so its size is passed along; a view made
    // from the text alone would end at the zero byte and hide it from the check.
    const char binary[] = {'\x7f', 'E', 'L', 'F', '\x02', '\0', '1', '\n'};
    EXPECT_EQ(ParseMeasurements(QByteArrayView(binary, sizeof binary)).Error,
              "It is not a text file.");
}

// Messages about a row name the line a user finds it on.
TEST(MeasurementParse, EachRowKnowsItsLine) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::size_t> lines; // of rows 0, 1, ...
    } cases[] = {
        {"rows only", "1\n2\n3\n", {1, 2, 3}},
        {"blank spacing", "; T\n\n1\n\n\n2\r\n3\n", {3, 6, 7}},
        {"header line",
         "; T\n;~ MaxPossibleCode=4095\nLine\tMeasurements from Orvex Evaluation Kit\n0\t5\n1\t6\n",
         {4, 5}},
        {"saved: blank lines are rows", "; T\n;~ MaxPossibleCode=4095\n1\n\n3\n", {3, 4, 5}},
        {"CR lines", "; T\r\r1\r2\r", {3, 4}},
    };
    for (const Case& c : cases) {
        const Measurements data = ParseMeasurements(QByteArrayView(c.text)).Data;
        // An assertion, because LineOfRow is asked below for as many rows as the case lists.
        ASSERT_EQ(data.RowCount(), c.lines.size()) << c.name;
        for (std::size_t row = 0; row < c.lines.size(); ++row)
            EXPECT_EQ(data.LineOfRow(row), c.lines[row]) << c.name << ", row " << row;
    }
}

TEST(MeasurementParse, ReadsFromAnyDevice) {
    QByteArray text("; From memory\n1,2\n");
    // QBuffer works on the array it points to, so the text has to outlive it. It is passed on
    // unopened: the test relies on ParseMeasurements to open it, as a closed device gives no data.
    QBuffer device(&text);
    const MeasurementRead read = ParseMeasurements(device);
    EXPECT_EQ(read.Data.Title, "From memory");
    EXPECT_EQ(Rows(read.Data), (std::vector<std::vector<int32_t>>{{1, 2}}));
}

TEST_F(MeasurementFileTest, ReadingNamesTheSystemsReason) {
    EXPECT_EQ(ReadMeasurementsFile(Path("absent.txt")).Error, "No such file or directory");
    // A folder is no regular file either, but it is reported with the system's own wording and not
    // with "Not a regular file".
    EXPECT_EQ(ReadMeasurementsFile(folder.path().toStdString()).Error, "Is a directory");
}

// A device or a pipe may never end, or never start: only regular files are
// read by name, without waiting for a writer.
TEST_F(MeasurementFileTest, OnlyRegularFilesAreRead) {
    // The link itself lies in a normal folder under a normal name, so the check has to look at
    // what it leads to. Reading /dev/zero would never end.
    fs::create_symlink("/dev/zero", Path("zero.txt"));
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. A read that waited would hang this test, not fail it.
    ASSERT_EQ(::mkfifo(Path("fifo.txt").c_str(), 0600), 0);
    // /dev/null would end at once and look like an empty file. Its message shows that the kind of
    // file is checked before the contents.
    for (const fs::path& file : {Path("zero.txt"), Path("fifo.txt"), fs::path("/dev/null")}) {
        const MeasurementRead read = ReadMeasurementsFile(file);
        EXPECT_EQ(read.Error, "Not a regular file") << file;
        EXPECT_EQ(read.Data.RowCount(), 0u);
    }
}

// A file read in pieces reads as the same bytes in memory, whatever falls
// across the pieces' borders (a CR LF, a field, a long line).
TEST_F(MeasurementFileTest, ReadingInPiecesReadsAsTheWholeText) {
    std::string text = "; Pieces\r\n;~ MaxPossibleCode=4095 MinPossibleCode=0\r\n";
    // The remainders vary the separator, the line end and the length of the lines over more than a
    // million bytes, so that piece borders fall at many different places within a line.
    for (int r = 0; r < 200000; ++r)
        text += std::to_string(r % 4096) + (r % 3 ? "\t" : ",") + std::to_string(r % 7) +
                (r % 5 ? "\r\n" : "\n");
    // One line of 300000 blanks before its value tests a line far longer than the others. The text
    // ends in a lone CR, where the reader cannot wait for an LF to tell it that the line is over.
    text += std::string(300000, ' ') + "5\r\n2,3\r";
    std::ofstream(Path("pieces.txt"), std::ios::binary) << text;
    const MeasurementRead whole =
        ParseMeasurements(QByteArrayView(text.data(), qsizetype(text.size())), "pieces.txt");
    // The reference has to be a good read, or two equal failures with no data would pass as a
    // match.
    ASSERT_TRUE(whole.Error.isEmpty()) << whole.Error.toStdString();
    const MeasurementRead read = ReadMeasurementsFile(Path("pieces.txt"));
    EXPECT_EQ(read.Error, whole.Error);
    // The stored arrays are compared directly: equal values alone would not show that the rows end
    // at the same places and stand on the same lines.
    EXPECT_EQ(read.Data.Values, whole.Data.Values);
    EXPECT_EQ(read.Data.Ends, whole.Data.Ends);
    EXPECT_EQ(read.Data.RowLineSteps, whole.Data.RowLineSteps);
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
    // The callback gets the row's index, counted from 0, once for every row: 40 calls, the last
    // with 39.
    FillStore(store, read.Data, [&](std::size_t line) { lines.push_back(line); });
    EXPECT_EQ(store.NumRecords(), 40u);
    EXPECT_EQ(store.NumChannels(), 2);
    // At least 40, since a container may reserve more than it was asked for; Count is the exact
    // number of slots in use.
    EXPECT_GE(store.Channels()[1].Data.Allocated(), 40);
    EXPECT_EQ(store.Channels()[1].Data.Count(), 40);
    EXPECT_EQ(store.Channels()[1].Data[39], 1039);
    EXPECT_EQ(store.ThisRecord(), 39u);
    EXPECT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines.back(), 39u);
}

TEST_F(MeasurementFileTest, SavedCsvOpensInPythonsCsvModule) {
    // Searches the PATH. Without Python the test is skipped and not failed, since the kit's own
    // code is not at fault.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    // Four records fill four slots without wrapping, so row r of the file is record r.
    auto store = ThreeChannelStore(4, 4);
    MeasurementHeader header{"Real Time Data", 0, 4095, 0, ',', true, true};
    const fs::path file = Path("Real_Time_Data.CSV");
    ASSERT_FALSE(SaveMeasurements(file, *store, header).Failed());

    QProcess reader;
    reader.start(python,
                 {QString(TESTS_DIR) + "/read_measurements.py", QString::fromStdString(file)});
    // Gives up after 30 seconds, and also returns false when the program could not be started.
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(reader.readAllStandardOutput()).array();
    // The header line and four records. The title and settings lines are not among the rows that
    // the script prints.
    ASSERT_EQ(rows.size(), 5);
    // The header has two fields and the data rows have four: one text stands over the columns of
    // all the channels.
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"Line", "Measurements from Orvex Evaluation Kit"}));
    // The fields come back as text, as Python's csv module reads them. Record 0 holds 0 - 3, 100 -
    // 3 and 200 - 3; record 3, in the last row, holds 0, 100 and 200.
    EXPECT_EQ(rows[1].toArray(), (QJsonArray{"0", "-3", "97", "197"}));
    EXPECT_EQ(rows[4].toArray(), (QJsonArray{"3", "0", "100", "200"}));
}
