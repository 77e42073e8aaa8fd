// The help window: the page shown inside the program, its links and history
// working through real key presses, and F1 reaching it from the main window.
#include "HelpWindow.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "PanelFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
void Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

TEST(HelpWindow, FollowsLinksAndGoesBackAndForward) {
    QTemporaryDir folder;
    Write(folder.filePath("HELPFILE.HTM"),
          "<html><body><h1>Index</h1><a href=\"second.htm\">Second page</a></body></html>");
    Write(folder.filePath("second.htm"), "<html><body><h1>Second</h1></body></html>");
    THelpWindow help;
    ASSERT_TRUE(help.ShowPage(folder.filePath("HELPFILE.HTM").toStdString()));
    EXPECT_TRUE(help.isVisible());
    EXPECT_TRUE(help.TextBrowser->toPlainText().contains("Index"));
    EXPECT_FALSE(help.ButtonBack->isEnabled());

    // The keyboard way a reader follows a link: Tab to it, Enter.
    help.TextBrowser->setFocus();
    QTest::keyClick(help.TextBrowser, Qt::Key_Tab);
    QTest::keyClick(help.TextBrowser, Qt::Key_Return);
    EXPECT_TRUE(help.TextBrowser->toPlainText().contains("Second"))
        << help.TextBrowser->toPlainText().toStdString();
    ASSERT_TRUE(help.ButtonBack->isEnabled());

    QTest::mouseClick(help.ButtonBack, Qt::LeftButton);
    EXPECT_TRUE(help.TextBrowser->toPlainText().contains("Index"));
    ASSERT_TRUE(help.ButtonForward->isEnabled());
    QTest::mouseClick(help.ButtonForward, Qt::LeftButton);
    EXPECT_TRUE(help.TextBrowser->toPlainText().contains("Second"));
}

TEST(HelpWindow, AMissingPageShowsNothing) {
    QTemporaryDir folder;
    THelpWindow help;
    EXPECT_FALSE(help.ShowPage(folder.filePath("HELPFILE.HTM").toStdString()));
    EXPECT_FALSE(help.isVisible());
}

// The help page of the repository opens in the window with its contents links.
TEST(HelpWindow, ShowsTheKitHelpPage) {
    THelpWindow help;
    ASSERT_TRUE(help.ShowPage(std::filesystem::path(FIRMWARE_DIR) / "HELPFILE.HTM"));
    EXPECT_TRUE(help.TextBrowser->toPlainText().contains("Connecting a module"));
}

// F1 in the main window asks for the help page (missing beside the test program).
TEST_F(PanelFixture, F1AsksForTheHelpPage) {
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    MainForm->activateWindow();
    QTest::keyClick(MainForm, Qt::Key_F1);
    ASSERT_EQ(platform::ShownMessageBoxes().size(), 1u);
    EXPECT_TRUE(platform::ShownMessageBoxes()[0].text.contains("HELPFILE.HTM\nError 2"));
    EXPECT_EQ(MainForm->menuHelpIndex->shortcut(), QKeySequence(QKeySequence::HelpContents));
}
