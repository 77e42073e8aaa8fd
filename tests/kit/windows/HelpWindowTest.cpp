// The help window: the page shown inside the program, its links and history
// working through real key presses, and F1 reaching it from every window.
#include "HelpWindow.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "PanelFixture.h"
#include "SampleForm.h"
#include "SerialForm.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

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

// Closed from the keyboard as the program's other windows are.
TEST(HelpWindow, EscapeAndCtrlWCloseIt) {
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        SCOPED_TRACE(key.toString().toStdString());
        THelpWindow help;
        ASSERT_TRUE(help.ShowPage(std::filesystem::path(FIRMWARE_DIR) / "HELPFILE.HTM"));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&help));
        help.TextBrowser->setFocus(); // where a reader's keys go
        QTest::keySequence(help.TextBrowser, key);
        EXPECT_FALSE(help.isVisible());
    }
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

// F1 opens the help window where the program's windows open: not on top of
// the main window's corner, clear of its menu bar, wholly on the screen.
TEST_F(PanelFixture, HelpOpensBesideTheMainWindow) {
    QTemporaryDir folder;
    Write(folder.filePath("HELPFILE.HTM"), "<html><body><h1>Index</h1></body></html>");
    MainForm->HelpPage = folder.filePath("HELPFILE.HTM").toStdString();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    MainForm->move(screen.topLeft());
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    QTest::keyClick(MainForm->windowHandle(), Qt::Key_F1);
    THelpWindow* help = MainForm->HelpWindow;
    ASSERT_TRUE(help && help->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    const QRect frame = help->frameGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_NE(help->geometry().topLeft(), MainForm->geometry().topLeft());
    const QRect menuBar(MainForm->menuBar()->mapToGlobal(QPoint(0, 0)),
                        MainForm->menuBar()->size());
    EXPECT_FALSE(frame.intersects(menuBar));
}

// The sampling and serial windows are shown modally, which blocks the main
// window's shortcut and every other window: F1 there must still bring up a
// help window that takes the mouse while the modal window is up.
TEST_F(PanelFixture, F1ReachesTheModallyShownWindows) {
    QTemporaryDir folder;
    Write(folder.filePath("HELPFILE.HTM"),
          "<html><body><h1>Index</h1><a href=\"second.htm\">Second page</a></body></html>");
    Write(folder.filePath("second.htm"), "<html><body><h1>Second</h1></body></html>");
    MainForm->HelpPage = folder.filePath("HELPFILE.HTM").toStdString();
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));

    struct Case {
        const char* name;
        QDialog* window;
        std::function<void()> showModally;
    } cases[] = {
        {"sampling", SampleForm, [] { MainForm->menuSample1->trigger(); }},
        {"serial", SerialForm, [] { SerialForm->ShowModal(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool helpShown = false, helpTookTheClick = false;
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(QApplication::activeModalWidget(), c.window);
            if (QTest::qWaitForWindowExposed(c.window)) {
                // Through the window system, as a key from the keyboard comes.
                QTest::keyClick(c.window->windowHandle(), Qt::Key_F1);
                THelpWindow* help = MainForm->HelpWindow;
                helpShown =
                    help && help->isVisible() && help->TextBrowser->toPlainText().contains("Index");
                if (helpShown && QTest::qWaitForWindowExposed(help)) {
                    help->TextBrowser->setSource(
                        QUrl::fromLocalFile(folder.filePath("second.htm")));
                    // A window blocked by the modal one drops this click.
                    const QPoint back =
                        help->ButtonBack->mapTo(help, help->ButtonBack->rect().center());
                    QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, back);
                    helpTookTheClick = help->TextBrowser->toPlainText().contains("Index");
                    help->close();
                }
            }
            c.window->reject();
        });
        c.showModally();
        EXPECT_TRUE(helpShown);
        EXPECT_TRUE(helpTookTheClick);
        EXPECT_TRUE(platform::ShownMessageBoxes().empty());
    }

    // Back with the main window in front, the help window is the main window's again.
    MainForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
    QTest::keyClick(MainForm->windowHandle(), Qt::Key_F1);
    ASSERT_TRUE(MainForm->HelpWindow);
    EXPECT_TRUE(MainForm->HelpWindow->isVisible());
    EXPECT_EQ(MainForm->HelpWindow->parentWidget(), MainForm);
}
