// Keyboard shortcuts, each pressed as a real key event in its window.
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MessageBox.h"
#include "PanelFixture.h"

#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Searches all descendants of the window, not just its direct children, and returns the first
// action whose text equals the caption exactly. An "&" or other extra character in the action's
// text would prevent a match, and no match gives nullptr, so callers check before use.
QAction* FindAction(QWidget& window, const QString& caption) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == caption)
            return action;
    return nullptr;
}

class GraphKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // Print on a machine without a printer asks about a PDF file: declined.
        previousAnswerer = platform::SetMessageBoxAnswerer(
            [](const platform::MessageBoxCall&) { return platform::IDNO; });
        // Each file request is counted and answered with no path, so a test can tell that the key
        // arrived without a file being chosen.
        previousOpen = platform::SetOpenFileAnswerer([this](const platform::FileDialogRequest&) {
            ++openDialogs;
            return std::nullopt;
        });
        previousSave = platform::SetSaveFileAnswerer([this](const platform::FileDialogRequest&) {
            ++saveDialogs;
            return std::nullopt;
        });
        form = std::make_unique<TGraphForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Qt matches window shortcuts only in the active window, so being exposed is not enough
        // for the keys to work.
        form->activateWindow();
    }
    void TearDown() override {
        // The form goes first, while the test's answerers are still in place. They are then
        // replaced because two of them capture this fixture.
        form.reset();
        platform::SetOpenFileAnswerer(previousOpen);
        platform::SetSaveFileAnswerer(previousSave);
        platform::SetMessageBoxAnswerer(previousAnswerer);
    }
    void Press(const QKeySequence& key) { QTest::keySequence(form.get(), key); }

    std::unique_ptr<TGraphForm> form;
    int openDialogs = 0;
    int saveDialogs = 0;
    platform::FileAnswerer previousOpen;
    platform::FileAnswerer previousSave;
    platform::MessageBoxAnswerer previousAnswerer;
};

TEST_F(GraphKeys, EveryItemWithAKeyAnswersItsKey) {
    struct Case {
        const char* caption;
        QKeySequence key;
    } cases[] = {
        {"Zoom In", QKeySequence::ZoomIn},
        {"Zoom Out", QKeySequence::ZoomOut},
        {"Pan Left", Qt::Key_Left},
        {"Pan Right", Qt::Key_Right},
        {"Pan Up", Qt::Key_Up},
        {"Pan Down", Qt::Key_Down},
        {"Fit to Data", Qt::CTRL | Qt::Key_0},
        {"Home Scales", Qt::Key_Home},
        {"Print", QKeySequence::Print},
    };
    // All cases share one form, so zooming and panning carry over from one to the next; only the
    // trigger is checked, not its effect.
    for (const Case& c : cases) {
        QAction* action = FindAction(*form, c.caption);
        ASSERT_NE(action, nullptr) << c.caption;
        EXPECT_EQ(action->shortcut(), c.key) << c.caption; // shown beside the menu item
        // A new spy for each case starts at 0. A shortcut held by two enabled actions is ambiguous
        // to Qt and triggers neither, so the count would stay 0.
        QSignalSpy triggered(action, &QAction::triggered);
        Press(c.key);
        EXPECT_EQ(triggered.count(), 1) << c.caption;
    }
}

TEST_F(GraphKeys, OpenAndSaveKeysOpenTheirDialogs) {
    Press(QKeySequence::Open);
    EXPECT_EQ(openDialogs, 1);
    Press(QKeySequence::Save);
    EXPECT_EQ(saveDialogs, 1);
}

TEST_F(GraphKeys, PanAndHomeKeysMoveTheScale) {
    // Taken before any key, so the last check also requires a new form to start at its home
    // position.
    const int left = form->Painter->XLeft();
    Press(Qt::Key_Right);
    EXPECT_NE(form->Painter->XLeft(), left);
    Press(Qt::Key_Home);
    EXPECT_EQ(form->Painter->XLeft(), left);
}

TEST_F(GraphKeys, CloseKeyClosesTheWindow) {
    Press(QKeySequence::Close);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(PanelFixture, F5ReadsOnce) {
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    MainForm->activateWindow();
    EXPECT_EQ(MainForm->menuInputRead->shortcut(), QKeySequence(Qt::Key_F5));
    Answer(ReplyOf(1234));
    // A marker that differs from the expected reading, so that text left from before cannot pass
    // for the result of F5.
    MainForm->Code[0]->setText("???");
    QTest::keyClick(MainForm, Qt::Key_F5);
    EXPECT_EQ(MainForm->Code[0]->text().trimmed(), "1234");
}
} // namespace
