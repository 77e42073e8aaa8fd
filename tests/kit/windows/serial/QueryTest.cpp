// Replies to queries: collected until they are whole (known forms) or the line
// is quiet (free-form ones), the final prompt removed.
#include "SerialFixture.h"

namespace {
class QueryFixture : public SerialFixture {
protected:
    FakePort* Running() {
        FakePort* p = OpenPort();
        form->cbAppEnabled->setChecked(true);
        form->cbSkipNulls->setChecked(true);
        return p;
    }
    // Closes the port and puts a fresh one behind its name for the next case.
    void NextCase() {
        form->Link->DoClosePort();
        port = new FakePort;
        provider->ports["\\\\.\\COM1"] = port;
    }
};
} // namespace

TEST_F(QueryFixture, ReplyShapes) {
    struct Case {
        const char* answer; // sent after the echo of "R"
        const char* reply;
    } cases[] = {{"0ABC>", "0ABC"},     {">", ""},    {"12>34", "12>34"}, {"", ""},
                 {"1\r\n2>", "1\r\n2"}, {"A>>", "A>"}};
    for (const Case& c : cases) {
        FakePort* p = Running();
        p->answers['R'] = std::string("R") + c.answer;
        EXPECT_STREQ(form->Link->AppQuery("R"), c.reply) << c.answer;
        EXPECT_EQ(p->written, "R");
        NextCase();
    }
}

TEST_F(QueryFixture, LongStreamIsCutAt511) {
    FakePort* p = Running();
    p->echo = true;
    std::string stream(600, 'x');
    // One byte every millisecond: never a 50 ms gap.
    for (size_t i = 0; i < stream.size(); ++i)
        p->Receive("x", 2000 + i * 1000);
    std::string reply = form->Link->AppQuery("?");
    EXPECT_EQ(reply.size(), 511u);
}

TEST_F(QueryFixture, LateFreeFormReplyIsEmpty) {
    FakePort* p = Running();
    p->Receive("0ABC>", 100'000); // 100 ms after the query, long after its echo
    EXPECT_STREQ(form->Link->AppQuery("?"), "");
}

TEST_F(QueryFixture, QuietTimeFollowsTheMenu) {
    FakePort* p = Running();
    form->Link->AppQueryTimeout = 10000;
    p->Receive("0ABC>", 5'000'000);
    uint32_t start = GetTickCount();
    EXPECT_STREQ(form->Link->AppQuery("?"), "0ABC");
    EXPECT_GE(GetTickCount() - start, 15000u);
}

// A reply of a known form is taken whole however its bytes are spaced, up to
// the reply limit between two bytes; then the module counts as not answering.
TEST_F(QueryFixture, KnownFormsEndWhenWholeNotWhenQuiet) {
    struct Case {
        const char* query;
        std::vector<std::pair<const char*, uint64_t>> pieces; // text, micros after the query
        const char* reply;
        uint32_t atMostMillis; // how long the query may take
    } cases[] = {
        {"R", {{"0A", 20000}, {"BC>", 400'000}}, "0ABC", 401},         // a pause of 400 ms
        {"R", {{"0ABC>", 1'900'000}}, "0ABC", 1901},                   // late, within the limit
        {"R", {{"0ABC>", 2'100'000}}, "", 2001},                       // past the limit
        {"R", {{"0A", 20000}}, "0A", 2021},                            // stops halfway
        {"R", {{"0A>BC", 20000}}, "0A>BC", 21},                        // malformed: no wait
        {"R", {{"?>", 20000}}, "?", 21},                               // refused
        {"U", {{"02", 20000}, {"0ABC>", 800'000}}, "020ABC", 801},     // a sample
        {"U", {{"END.>", 20000}}, "END.", 21},                         // no more samples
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
        EXPECT_STREQ(form->Link->AppQuery(c.query), c.reply);
        EXPECT_LE((platform::Clock().NowMicros() - start) / 1000, c.atMostMillis);
        NextCase();
    }
}

TEST_F(QueryFixture, ReplyLimitFollowsTheMenuAndIsRemembered) {
    FakePort* p = Running();
    p->echo = true;
    form->menuAppReplyLimit->aboutToShow();
    ASSERT_EQ(form->menuAppReplyLimitItems.size(), 6);
    form->menuAppReplyLimitItems[4]->trigger(); // 5000 msec
    EXPECT_EQ(form->Link->AppReplyLimit, 5000u);
    EXPECT_TRUE(form->menuAppReplyLimitItems[4]->isChecked());
    p->Receive("0ABC>", 4'000'000);
    EXPECT_STREQ(form->Link->AppQuery("R"), "0ABC");
    TSerialForm second;
    EXPECT_EQ(second.Link->AppReplyLimit, 5000u);
    form->menuAppReplyLimitItems[3]->trigger(); // back to the default for the other tests
    EXPECT_EQ(form->Link->AppReplyLimit, TSerialLink::DefaultAppReplyLimit);
}

TEST_F(QueryFixture, NotStartedIsFailureAndSendsNothing) {
    FakePort* p = OpenPort();
    EXPECT_STREQ(form->Link->AppQuery("R"), "FAILURE");
    EXPECT_TRUE(p->written.empty());
}

TEST_F(QueryFixture, ClosedPortGivesEmptyReply) {
    form->cbAppEnabled->setChecked(true);
    EXPECT_STREQ(form->Link->AppQuery("R"), "");
}

TEST_F(QueryFixture, GuardAsksAndFails) {
    SerialForm = nullptr;
    boxAnswer = platform::IDNO;
    EXPECT_STREQ(ModuleQuery(form->Link, "R"), "FAILURE");
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::ShownMessageBoxes()[0].text,
              "Software Developer Warning: TSerialForm::AppQuery(\"R\") was called before "
              "SerialForm was created. Ignore?");
    EXPECT_EQ(platform::ShownMessageBoxes()[0].flags, platform::MB_YESNO | platform::MB_ICONSTOP);
}

TEST_F(QueryFixture, ConsoleWrapsQueryInEscAndCr) {
    FakePort* p = Running();
    form->cbxAppQuery->setEditText("?");
    form->cbPreESC->setChecked(true);
    form->cbPostCR->setChecked(true);
    form->btnAppQueryClick();
    EXPECT_EQ(p->written, "\x1B?\r");
}
