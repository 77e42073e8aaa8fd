// KIT7316.ALD: what the committed file holds, and what the monitor does with
// a damaged copy of it.
#include "BenchFixture.h"
#include "KitFirmwareImage.h"
#include "KitImage.h"
#include "KitSession.h"
#include "SRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace simtest {
namespace {

// Checks the committed firmware file against its generator and its record structure, then sends
// damaged copies to the simulated monitor and reads its answer to the jump. Each damage edits the
// lines in memory; KitSession loads them, and the monitor must either start the program or refuse
// with the reason that fits. The reasons come from separate checks: record checksums, the record
// count, the end record and the check of the finished image. The last tests try the record parser
// and formatter alone, as the others rely on them.
TEST(KitFirmwareFile, CommittedFileIsWhatTheGeneratorWrites) {
    EXPECT_EQ(KitFirmwareFileLines(), kitfirmware::SRecordLines())
        << "run the regenerate_kit_firmware target and commit the file";
}

TEST(KitFirmwareFile, HeaderDataCountAndEndRecords) {
    std::vector<std::string> lines = KitFirmwareFileLines();
    ASSERT_GT(lines.size(), 3u);
    // Keyed by address, so a byte sent twice counts once and a gap stays visible as a missing key.
    std::map<uint32_t, uint8_t> memory;
    size_t dataRecords = 0;
    for (const std::string& line : lines) {
        std::optional<platform::SRecord> record = platform::ParseSRecord(line);
        // Also covers the unchecked dereferences further down: once the loop is through, each line
        // is known to parse.
        ASSERT_TRUE(record && record->checksumOk) << line;
        if (record->IsData()) {
            EXPECT_EQ(record->type, '1');
            ++dataRecords;
            for (size_t i = 0; i < record->data.size(); ++i)
                memory[record->address + static_cast<uint32_t>(i)] = record->data[i];
        }
    }
    auto header = platform::ParseSRecord(lines.front());
    EXPECT_EQ(header->type, '0');
    std::string title(header->data.begin(), header->data.end());
    EXPECT_NE(title.find("KIT7316 V1.02"), std::string::npos) << title;
    // The count record stands next to last and carries the number of data records in its address
    // field. Of the file's 99 lines, 96 are data; header, count and end make up the rest.
    auto count = platform::ParseSRecord(lines[lines.size() - 2]);
    EXPECT_EQ(count->type, '5');
    EXPECT_EQ(count->address, dataRecords);
    auto end = platform::ParseSRecord(lines.back());
    EXPECT_EQ(end->type, '9');
    EXPECT_EQ(end->address, sim::kitimage::LoadAddress);

    // About 1.5 KiB of program, checked by its trailing CRC.
    EXPECT_GE(memory.size(), 1400u);
    EXPECT_LE(memory.size(), 1700u);
    // An address that no record filled gives nullopt rather than zero, so the image check can tell
    // a hole from a zero byte.
    auto peek = [&](uint32_t a) -> std::optional<uint8_t> {
        auto found = memory.find(a);
        return found == memory.end() ? std::nullopt : std::optional<uint8_t>(found->second);
    };
    sim::kitimage::Check check = sim::kitimage::Verify(peek, end->address);
    EXPECT_TRUE(check.ok) << check.problem;
    EXPECT_EQ(check.version, "KIT7316 V1.02");
}

// A data line with its payload changed and the record checksum made right
// again: every record passes, only the image check can notice.
std::string rewrittenRecord(const std::string& line) {
    // The line must be a valid record with at least four data bytes; neither is checked here.
    platform::SRecord record = *platform::ParseSRecord(line);
    // Inverting all bits changes the byte whatever its value, and FormatSRecord then works out the
    // checksum for the new data.
    record.data[3] ^= 0xFF;
    return platform::FormatSRecord(record.type, record.address, record.data);
}

struct Corruption {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::function<void(std::vector<std::string>&)> apply;
    const char* refusal; // "" when the firmware must start
};

// Found by GoogleTest through the argument's namespace; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const Corruption& c, std::ostream* os) {
    *os << c.name;
}

class CorruptedFirmware : public testing::TestWithParam<Corruption> {};

TEST_P(CorruptedFirmware, MonitorRefusesToStartIt) {
    BenchFixture f;
    auto t = f.OpenTerminal();
    KitSession session(*t, sim::ModuleKind::Alder);
    ASSERT_NE(session.Announce().find("ORVEX"), std::string::npos);
    std::vector<std::string> lines = KitFirmwareFileLines();
    GetParam().apply(lines);
    // The sender cannot notice the damage, because the echoes match what it sent. That leaves the
    // refusal to the monitor, at the jump.
    EXPECT_EQ(session.Load(lines), 0) << "every byte is echoed, damaged or not";

    std::string answer = session.Jump();
    std::string refusal = GetParam().refusal;
    if (refusal.empty()) {
        EXPECT_NE(answer.find("READY"), std::string::npos) << Printable(answer);
        EXPECT_EQ(f.Bench().module().Running(), sim::Module::Program::KitFirmware);
        // The firmware runs now, so the checks below, which need the monitor, do not apply.
        return;
    }
    EXPECT_NE(answer.find("JUMP REFUSED: " + refusal), std::string::npos) << Printable(answer);
    EXPECT_EQ(f.Bench().module().Running(), sim::Module::Program::Monitor);
    // Still the monitor: echoes, and a load of the good file then starts.
    EXPECT_TRUE(t->SendWaitEcho(">"));
    // There is no reset in between: the bad or missing records of the first load must not count
    // against the second.
    EXPECT_EQ(session.Load(KitFirmwareFileLines()), 0);
    EXPECT_NE(session.Jump().find("READY"), std::string::npos);
}

// Lines are addressed by index: 0 is the header, 1 to 96 are data, 97 is the count and 98 the end
// record. Indices such as 40 or 60 thus always hit program data.
INSTANTIATE_TEST_SUITE_P(
    Damage, CorruptedFirmware,
    testing::Values(
        Corruption{"Intact", [](std::vector<std::string>&) {}, ""},
        Corruption{"DigitChanged",
                   [](std::vector<std::string>& l) { l[40][12] = l[40][12] == '0' ? '1' : '0'; },
                   "1 BAD RECORD(S)"},
        Corruption{"DamagedLineSentAgain",
                   [](std::vector<std::string>& l) {
                       std::string damaged = l[40];
                       // Characters 0 to 7 hold type, length and address, so 12 is the first digit
                       // of the third data byte. The record stays well formed and keeps its
                       // address; only its checksum fails.
                       damaged[12] = damaged[12] == '0' ? '1' : '0';
                       // The damaged copy goes first and the good line moves to 41, so the
                       // repetition arrives after the failure and makes up for it.
                       l.insert(l.begin() + 40, damaged);
                   },
                   ""}, // the bad one is ignored, its repetition taken
        Corruption{"LineRepeated",
                   [](std::vector<std::string>& l) { l.insert(l.begin() + 30, l[30]); },
                   ""}, // the same data twice: still one record for the count
        Corruption{"LineTruncated", [](std::vector<std::string>& l) { l[10].resize(20); },
                   "1 BAD RECORD(S)"},
        Corruption{"LineMissing", [](std::vector<std::string>& l) { l.erase(l.begin() + 50); },
                   "RECORDS MISSING"}, // the record count tells
        Corruption{"LineAndCountMissing",
                   [](std::vector<std::string>& l) {
                       // With the count record gone as well, nothing announces how many records to
                       // expect. The hole in the program itself must give the loss away, hence a
                       // different refusal from LineMissing.
                       l.erase(l.end() - 2);
                       l.erase(l.begin() + 50);
                   },
                   "PROGRAM INCOMPLETE"},
        Corruption{"PayloadRewritten",
                   [](std::vector<std::string>& l) { l[60] = rewrittenRecord(l[60]); },
                   "PROGRAM CHECK FAILED"},
        Corruption{"NoEndRecord", [](std::vector<std::string>& l) { l.pop_back(); },
                   "NO COMPLETE LOAD"},
        Corruption{"NothingLoaded", [](std::vector<std::string>& l) { l.clear(); },
                   "NO COMPLETE LOAD"},
        Corruption{"LowerCaseHexAndBlankLines",
                   [](std::vector<std::string>& l) {
                       // The leading S turns to lower case too, so the record type must be
                       // accepted in either case, not just the digits.
                       for (std::string& line : l)
                           for (char& c : line)
                               c = static_cast<char>(std::tolower(c));
                       // An empty line must be passed over and not counted as a bad record.
                       l.insert(l.begin() + 5, "");
                   },
                   ""}),
    [](const testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

TEST(SRecordParser, ParsesChecksAndFormats) {
    // The length 0x13 is 19 bytes: two of address, 16 of data and one checksum. The line ending is
    // accepted here but not written by FormatSRecord.
    auto record = platform::ParseSRecord("S1130000285F245F2212226A000424290008237C2A\r\n");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, '1');
    EXPECT_EQ(record->address, 0u);
    EXPECT_EQ(record->data.size(), 16u);
    EXPECT_TRUE(record->checksumOk);
    EXPECT_EQ(platform::FormatSRecord('1', 0, record->data),
              "S1130000285F245F2212226A000424290008237C2A");

    // One digit off in the checksum still gives a record, only with checksumOk false. Callers can
    // thus tell a damaged record from text that is no record.
    EXPECT_FALSE(platform::ParseSRecord("S1130000285F245F2212226A000424290008237C2B")->checksumOk);
    // The two records of the Cedar's 115200-baud program are well formed.
    auto s2 = platform::ParseSRecord("S2160100007577177AFA0437350004377AFC087A000204C8");
    ASSERT_TRUE(s2 && s2->checksumOk);
    EXPECT_EQ(s2->address, 0x010000u);
    // Type 2 has a three-byte address: 0x16 is 22, less three and the checksum leaves 18.
    EXPECT_EQ(s2->data.size(), 18u);
    auto s9 = platform::ParseSRecord("S9030000FC");
    ASSERT_TRUE(s9 && s9->checksumOk && s9->IsEnd());
}

TEST(SRecordParser, RejectsWhatIsNotARecord) {
    // In order: empty, too short, wrong first letter, a type not accepted, an odd number of
    // digits, a character that is not hex, a length of 5 with only three bytes there, and a length
    // of 2, too small for an address and a checksum.
    for (const char* line :
         {"", "S", "X1130000", "S4030000FC", "S1030000F", "S10300G0FC", "S1050000FC", "S102FFFF"})
        EXPECT_FALSE(platform::ParseSRecord(line)) << line;
}

} // namespace
} // namespace simtest
