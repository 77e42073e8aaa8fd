// Samples asked again: a firmware that steps back with "-" and tells where it
// stands, behind a line that damages chosen exchanges in the ways a noisy line
// does. Every sample must come in its place, or the transfer give up saying why.
#include "SampleTransfer.h"

#include <gtest/gtest.h>

#include <cctype>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the line does to one exchange.
enum class Line {
    Clean,
    ReplyDamaged,   // the firmware acts; its reply arrives with a byte changed
    CommandDamaged, // the firmware takes another byte and refuses it
    ReplyLate,      // the firmware acts; its reply does not come in time
};

class NoisyFirmware {
public:
    explicit NoisyFirmware(std::deque<Line> script) : FScript(std::move(script)) {}

    QByteArray Query(const char* query) {
        const Line line = FScript.empty() ? Line::Clean : FScript.front();
        if (!FScript.empty())
            FScript.pop_front();
        Queries.push_back(query);
        if (line == Line::CommandDamaged) {
            FEnd = ReplyEnd::Whole;
            return "?";
        }
        QByteArray reply;
        if (std::string(query) == "U") {
            reply = FNext >= Records ? QByteArray("END.")
                                     : Hex(FNext * 2) + QByteArray::number(0x1000 + FNext, 16);
            FNext = std::min(FNext + 1, Records);
        } else {
            FNext = FNext > 0 ? FNext - 1 : 0;
            reply = Hex(FNext * 2);
        }
        FEnd = line == Line::ReplyDamaged ? ReplyEnd::Damaged
               : line == Line::ReplyLate  ? ReplyEnd::TooLate
                                          : ReplyEnd::Whole;
        if (line == Line::ReplyDamaged)
            reply[0] = char(reply[0] ^ 0x10);
        if (line == Line::ReplyLate)
            reply.truncate(1);
        return reply;
    }
    ReplyEnd LastEnd() const { return FEnd; }

    static constexpr int Records = 200; // addresses wrap past 255
    std::vector<std::string> Queries;

private:
    static QByteArray Hex(int address) {
        return QByteArray::number(0x100 + (address & 0xFF), 16).right(2).toUpper();
    }
    std::deque<Line> FScript;
    int FNext = 0;
    ReplyEnd FEnd = ReplyEnd::Whole;
};

struct Case {
    const char* name;
    int damagedSample; // the script starts at this sample's first "U"
    std::deque<Line> script;
    uint64_t repeats;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class SampleTransferRecovery : public ::testing::TestWithParam<Case> {};

TEST_P(SampleTransferRecovery, EverySampleComesInItsPlace) {
    const Case& c = GetParam();
    std::deque<Line> script(std::size_t(c.damagedSample), Line::Clean);
    script.insert(script.end(), c.script.begin(), c.script.end());
    NoisyFirmware firmware(script);
    SampleTransfer samples([&](const char* q) { return firmware.Query(q); },
                           [&] { return firmware.LastEnd(); }, 2000);
    uint8_t next = 0;
    for (int i = 0; i < NoisyFirmware::Records; ++i) {
        const SampleTransfer::Fetched fetched = samples.Fetch(next);
        ASSERT_TRUE(fetched.Ok) << "sample " << i << ": " << fetched.Problem;
        EXPECT_EQ(fetched.Sample.address, uint8_t(i * 2)) << i;
        EXPECT_EQ(fetched.Sample.raw.high * 256 + fetched.Sample.raw.low, 0x1000 + i) << i;
        next = uint8_t(next + fetched.Sample.step);
    }
    EXPECT_EQ(samples.Repeats(), c.repeats);
    EXPECT_TRUE(samples.Fetch(next).EndOfData);
}

using L = Line;
INSTANTIATE_TEST_SUITE_P(
    Line, SampleTransferRecovery,
    ::testing::Values(
        Case{"reply damaged", 5, {L::ReplyDamaged}, 1},
        // The "U" never reached the firmware: the step back goes one too far,
        // and the firmware is moved on again, its address checked.
        Case{"command damaged", 7, {L::CommandDamaged}, 1},
        Case{"reply late", 9, {L::ReplyLate}, 1},
        Case{"the first sample damaged", 0, {L::ReplyDamaged}, 1},
        Case{"the step back damaged too", 130, {L::ReplyDamaged, L::ReplyDamaged}, 2},
        Case{"the step back refused", 140, {L::ReplyDamaged, L::CommandDamaged}, 2},
        Case{"the repeat damaged", 150, {L::ReplyDamaged, L::Clean, L::ReplyDamaged}, 2},
        // Two step backs damaged: the firmware stands three records back and
        // is moved on again.
        Case{"three tries fail, the fourth gets through",
             190,
             {L::ReplyDamaged, L::ReplyDamaged, L::ReplyDamaged},
             3}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(SampleTransferGivingUp, SaysWhatWasWrongAndHowOftenItAsked) {
    struct GiveUpCase {
        Line line;
        const char* problem;
    } cases[] = {
        {Line::ReplyDamaged, "the reply was damaged on the line: \""},
        {Line::ReplyLate, "the reply did not come whole within 2000 ms (the App Reply Limit): "},
    };
    for (const GiveUpCase& c : cases) {
        NoisyFirmware firmware(std::deque<Line>(100, c.line));
        SampleTransfer samples([&](const char* q) { return firmware.Query(q); },
                               [&] { return firmware.LastEnd(); }, 2000);
        const SampleTransfer::Fetched fetched = samples.Fetch(0);
        EXPECT_FALSE(fetched.Ok);
        EXPECT_FALSE(fetched.EndOfData);
        EXPECT_NE(fetched.Problem.find(c.problem), std::string::npos) << fetched.Problem;
        EXPECT_NE(fetched.Problem.find("(asked 4 times)"), std::string::npos) << fetched.Problem;
        EXPECT_EQ(samples.Repeats(), 3u);
    }
}

} // namespace
