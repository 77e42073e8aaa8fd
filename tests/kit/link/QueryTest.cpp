// Replies to queries: collected until the line is quiet, the final prompt removed.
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
        EXPECT_STREQ(form->AppQuery("R"), c.reply) << c.answer;
        EXPECT_EQ(p->written, "R");
        form->DoClosePort();
        port = new FakePort;
        provider->ports["\\\\.\\COM1"] = port;
    }
}

TEST_F(QueryFixture, LongStreamIsCutAt511) {
    FakePort* p = Running();
    p->echo = true;
    std::string stream(600, 'x');
    // One byte every millisecond: never a 50 ms gap.
    for (size_t i = 0; i < stream.size(); ++i)
        p->Receive("x", 2000 + i * 1000);
    std::string reply = form->AppQuery("A");
    EXPECT_EQ(reply.size(), 511u);
}

TEST_F(QueryFixture, LateReplyIsEmpty) {
    FakePort* p = Running();
    p->Receive("0ABC>", 100'000); // 100 ms after the query, long after its echo
    EXPECT_STREQ(form->AppQuery("R"), "");
}

TEST_F(QueryFixture, QuietTimeFollowsTheMenu) {
    FakePort* p = Running();
    form->AppQueryTimeout = 10000;
    p->Receive("0ABC>", 5'000'000);
    uint32_t start = GetTickCount();
    EXPECT_STREQ(form->AppQuery("R"), "0ABC");
    EXPECT_GE(GetTickCount() - start, 15000u);
}

TEST_F(QueryFixture, NotStartedIsFailureAndSendsNothing) {
    FakePort* p = OpenPort();
    EXPECT_STREQ(form->AppQuery("R"), "FAILURE");
    EXPECT_TRUE(p->written.empty());
}

TEST_F(QueryFixture, ClosedPortGivesEmptyReply) {
    form->cbAppEnabled->setChecked(true);
    EXPECT_STREQ(form->AppQuery("R"), "");
}

TEST_F(QueryFixture, GuardAsksAndFails) {
    SerialForm = nullptr;
    boxAnswer = platform::IDNO;
    EXPECT_STREQ(form->AppQuery("R"), "FAILURE");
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
