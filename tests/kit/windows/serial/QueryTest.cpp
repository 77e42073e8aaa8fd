// The window's part in queries: the reply limit menu, the query console and
// the guard against queries before the window exists.
#include "SerialFixture.h"

namespace {
// Checks how the window passes queries on to the link: the reply limit picked in a menu, the
// characters the console adds, and the refusal when no window is registered. Running opens the
// scripted port and ticks the boxes that enable queries and skip nulls, which set the link's
// flags.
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

TEST_F(QueryFixture, ReplyLimitFollowsTheMenuAndIsRemembered) {
    FakePort* p = Running();
    p->echo = true;
    // The signal is emitted by hand because the menu is never opened on screen.
    form->menuAppReplyLimit->aboutToShow();
    ASSERT_EQ(form->menuAppReplyLimitItems.size(), 6);
    form->menuAppReplyLimitItems[4]->trigger(); // 5000 msec
    EXPECT_EQ(form->Link->AppReplyLimit, 5000u);
    EXPECT_TRUE(form->menuAppReplyLimitItems[4]->isChecked());
    p->Receive("0ABC>", 4'000'000);
    // The port echoes the R and ends with a prompt; the reply must hold neither.
    EXPECT_STREQ(form->Link->AppQuery("R"), "0ABC");
    TSerialForm second;
    // A new window starts with the limit chosen in the first, so the choice must be stored outside
    // the window.
    EXPECT_EQ(second.Link->AppReplyLimit, 5000u);
    form->menuAppReplyLimitItems[3]->trigger(); // back to the default for the other tests
    EXPECT_EQ(form->Link->AppReplyLimit, TSerialLink::DefaultAppReplyLimit);
}

TEST_F(QueryFixture, GuardAsksAndFails) {
    // Only the global pointer is cleared; the window and its link live on, so the link can still
    // be passed in.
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
