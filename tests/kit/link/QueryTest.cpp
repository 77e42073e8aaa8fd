// Replies to queries: collected until they are whole (known forms) or the line
// is quiet (free-form ones), the final prompt removed.
#include "ScriptedLinkFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace {
class LinkQuery : public ScriptedLinkFixture {
protected:
    // The port open and the firmware taken to be running.
    FakePort* Running() {
        FakePort* p = OpenPort();
        link->AppEnabled = true;
        link->SkipNulls = true;
        return p;
    }
    // Closes the port and puts a fresh one behind its name for the next case.
    void NextCase() {
        link->DoClosePort();
        port = new FakePort;
        provider->ports["\\\\.\\COM1"] = port;
    }
};
} // namespace

TEST_F(LinkQuery, ReplyShapes) {
    struct Case {
        const char* answer; // sent after the echo of "R"
        const char* reply;
    } cases[] = {{"0ABC>", "0ABC"},     {">", ""},    {"12>34", "12>34"}, {"", ""},
                 {"1\r\n2>", "1\r\n2"}, {"A>>", "A>"}};
    for (const Case& c : cases) {
        FakePort* p = Running();
        p->answers['R'] = std::string("R") + c.answer;
        EXPECT_STREQ(link->AppQuery("R"), c.reply) << c.answer;
        EXPECT_EQ(p->written, "R");
        NextCase();
    }
}

TEST_F(LinkQuery, LongStreamIsCutAt511) {
    FakePort* p = Running();
    p->echo = true;
    std::string stream(600, 'x');
    // One byte every millisecond: never a 50 ms gap.
    for (size_t i = 0; i < stream.size(); ++i)
        p->Receive("x", 2000 + i * 1000);
    std::string reply = link->AppQuery("?");
    EXPECT_EQ(reply.size(), 511u);
}

TEST_F(LinkQuery, LateFreeFormReplyIsEmpty) {
    FakePort* p = Running();
    p->Receive("0ABC>", 100'000); // 100 ms after the query, long after its echo
    EXPECT_STREQ(link->AppQuery("?"), "");
}

TEST_F(LinkQuery, QuietTimeIsTheQueryTimeout) {
    FakePort* p = Running();
    link->AppQueryTimeout = 10000;
    p->Receive("0ABC>", 5'000'000);
    uint32_t start = GetTickCount();
    EXPECT_STREQ(link->AppQuery("?"), "0ABC");
    EXPECT_GE(GetTickCount() - start, 15000u);
}

// A reply of a known form is taken whole however its bytes are spaced, up to
// the reply limit between two bytes; then the module counts as not answering.
TEST_F(LinkQuery, KnownFormsEndWhenWholeNotWhenQuiet) {
    struct Case {
        const char* query;
        std::vector<std::pair<const char*, uint64_t>> pieces; // text, micros after the query
        const char* reply;
        uint32_t atMostMillis; // how long the query may take
    } cases[] = {
        {"R", {{"0A", 20000}, {"BC>", 400'000}}, "0ABC", 401}, // a pause of 400 ms
        {"R", {{"0ABC>", 1'900'000}}, "0ABC", 1901},           // late, within the limit
        {"R", {{"0ABC>", 2'100'000}}, "", 2001},               // past the limit
        {"R", {{"0A", 20000}}, "0A", 2021},                    // stops halfway
        {"R", {{"0A>BC", 20000}}, "0A>BC", 71}, // malformed: read until the line is quiet
        {"R", {{"?>", 20000}}, "?", 21},        // refused
        {"U", {{"02", 20000}, {"0ABC>", 800'000}}, "020ABC", 801},     // a sample
        {"U", {{"END.>", 20000}}, "END.", 21},                         // no more samples
        {"U", {{"003E8011>", 20000}}, "003E8011", 21},                 // a 3-byte record
        {"Z0004", {{"N=00", 20000}, {"04>", 300'000}}, "N=0004", 301}, // the count
        {"XX80", {{">", 250'000}}, "", 251},                           // the control byte
        {"-", {{"0", 20000}, {"2>", 90'000}}, "02", 91},               // a step back
        {"XA", {{"CTRL=80 CH0", 20000}, {" N=0004>", 600'000}}, "CTRL=80 CH0 N=0004", 601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " -> " + c.reply);
        FakePort* p = Running();
        p->echo = true;
        const uint64_t start = platform::Clock().NowMicros();
        for (const auto& [text, after] : c.pieces)
            p->Receive(text, after);
        EXPECT_STREQ(link->AppQuery(c.query), c.reply);
        EXPECT_LE((platform::Clock().NowMicros() - start) / 1000, c.atMostMillis);
        NextCase();
    }
}

// A damaged reply is read to its end, so that its rest is not taken for the
// next reply; the link says how each reply ended.
TEST_F(LinkQuery, DamagedReplyIsReadToItsEndAndTheNextReplyIsItsOwn) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, uint64_t>> pieces; // micros after the query
        const char* answered; // instead of the echo of "R", when set
        const char* reply;
        ReplyEnd end;
        uint32_t atMostMillis;
    } cases[] = {
        {"a byte too many",
         {{"0ABCx", 20000}, {"rstuv>", 22000}},
         nullptr,
         "0ABCxrstuv",
         ReplyEnd::Damaged,
         73},
        // The module took another command and refused it: no echo is coming.
        {"the query damaged", {}, "E?>", "E?", ReplyEnd::Damaged, 52},
        // The echo damaged, the reply whole: not taken, since it cannot be told
        // from the answer to another command.
        {"the echo damaged", {}, "x0ABC>", "x0ABC", ReplyEnd::Damaged, 52},
        {"whole", {{"0ABC>", 20000}}, nullptr, "0ABC", ReplyEnd::Whole, 21},
        {"stopped halfway", {{"0A", 20000}}, nullptr, "0A", ReplyEnd::TooLate, 2021},
        {"none", {}, nullptr, "", ReplyEnd::TooLate, 2001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort* p = Running();
        if (c.answered)
            p->answers['R'] = c.answered;
        const uint64_t start = platform::Clock().NowMicros();
        for (const auto& [text, after] : c.pieces)
            p->Receive(text, after);
        EXPECT_STREQ(link->AppQuery("R"), c.reply);
        EXPECT_EQ(link->LastReplyEnd, c.end);
        EXPECT_LE((platform::Clock().NowMicros() - start) / 1000, c.atMostMillis);
        // The next query reads its own reply, not what was left of this one.
        p->answers.clear();
        p->Receive("0123>", 5000);
        EXPECT_STREQ(link->AppQuery("R"), "0123");
        EXPECT_EQ(link->LastReplyEnd, ReplyEnd::Whole);
        NextCase();
    }
}

// The limit is the link's own: a longer one waits for a later reply, a shorter
// one gives up on a pause that the default would wait out.
TEST_F(LinkQuery, ReplyLimitIsHowLongAKnownReplyMayPause) {
    struct Case {
        uint32_t limit;
        std::vector<std::pair<const char*, uint64_t>> pieces;
        const char* reply;
    } cases[] = {
        {5000, {{"0ABC>", 4'000'000}}, "0ABC"},
        {250, {{"0A", 20000}, {"BC>", 400'000}}, "0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        FakePort* p = Running();
        link->AppReplyLimit = c.limit;
        for (const auto& [text, after] : c.pieces)
            p->Receive(text, after);
        EXPECT_STREQ(link->AppQuery("R"), c.reply);
        NextCase();
    }
}

TEST_F(LinkQuery, NotStartedIsFailureAndSendsNothing) {
    FakePort* p = OpenPort();
    EXPECT_STREQ(link->AppQuery("R"), "FAILURE");
    EXPECT_TRUE(p->written.empty());
}

TEST_F(LinkQuery, ClosedPortGivesEmptyReply) {
    link->AppEnabled = true;
    EXPECT_STREQ(link->AppQuery("R"), "");
}

// The console's exchanges: the text goes out as given, then what comes back
// until the line has been quiet for the query time-out.
TEST_F(LinkQuery, ConsoleExchanges) {
    struct Case {
        const char* name;
        bool waitEcho;
        bool echo;
        char answered; // the byte answered instead of echoed
        std::string answer;
        QByteArray text;
        std::string written;
        QString lastReceived;
        uint32_t atLeastMillis;
    } cases[] = {
        {"no echo", false, false, '\r', "ok>", "\x1BL\r", "\x1BL\r", "ok>", 50},
        {"echo waited for", true, true, 'B', "B!>", "AB", "AB", "!>", 50},
        // The first character's echo never comes: the rest is not sent.
        {"echo missing", true, false, 0, "", "AB", "A", "", 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePort* p = OpenPort();
        p->echo = c.echo;
        if (c.answered)
            p->answers[uint8_t(c.answered)] = c.answer;
        events.received.clear();
        const uint32_t start = GetTickCount();
        if (c.waitEcho)
            link->ConsoleSendWaitEcho(c.text);
        else
            link->ConsoleSend(c.text);
        EXPECT_EQ(p->written, c.written);
        EXPECT_EQ(events.received.value(events.received.size() - 1), c.lastReceived);
        EXPECT_GE(GetTickCount() - start, c.atLeastMillis);
        EXPECT_LT(GetTickCount() - start, c.atLeastMillis + 100);
        NextCase();
    }
    FakePort* p = OpenPort();
    p->Receive("hi");
    link->ConsoleReceive();
    EXPECT_EQ(events.received.last(), "hi");
}
