// Where windows open: new graph windows step away from the last one and stay
// on the screen; the analysis window opens wholly on the screen.
#include "AnalysisForm.h"
#include "GraphAnalysisSource.h"
#include "GraphForm.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "ProgramWindows.h"
#include "SampleForm.h"
#include "SamplingFixture.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
QRect ScreenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString Describe(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where a window one step down and right of the frame lies, kept on the screen.
QPoint OneStepFrom(const QRect& last, const QSize& size) {
    const int step = WindowPlacement::CascadeStep;
    return WindowPlacement::Within(QRect(last.topLeft() + QPoint(step, step), size), ScreenArea())
        .topLeft();
}

QRect MenuBarOnScreen(QMainWindow& window) {
    return QRect(window.menuBar()->mapToGlobal(QPoint(0, 0)), window.menuBar()->size());
}

std::vector<TGraphForm*> ShownGraphWindows() {
    std::vector<TGraphForm*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TGraphForm*>(widget); form && form->isVisible())
            shown.push_back(form);
    return shown;
}
} // namespace

TEST(WindowPlacement, TenGraphWindowsStayOnTheScreenEachOffsetFromTheLast) {
    std::vector<std::unique_ptr<TGraphForm>> windows;
    for (int i = 0; i < 10; ++i) {
        windows.emplace_back(new TGraphForm);
        KeepUntilQuit(windows.back().get()); // as Load and each sampling run do
        windows.back()->show();
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const QRect frame = windows[i]->frameGeometry();
        EXPECT_TRUE(ScreenArea().contains(frame)) << i << ": " << frame.x() << "," << frame.y()
                                                  << " " << frame.width() << "x" << frame.height();
        if (i > 0) {
            EXPECT_NE(frame.topLeft(), windows[i - 1]->frameGeometry().topLeft()) << i;
        }
    }
}

TEST(WindowPlacement, WithinMovesAndShrinksIntoTheArea) {
    const QRect area(0, 0, 800, 600);
    struct Case {
        QRect rect;
        QRect expected;
    } cases[] = {
        {{10, 10, 100, 100}, {10, 10, 100, 100}},     // already inside
        {{750, 550, 100, 100}, {700, 500, 100, 100}}, // past the bottom right
        {{-50, -20, 100, 100}, {0, 0, 100, 100}},     // past the top left
        {{100, 100, 1000, 900}, {0, 0, 800, 600}},    // larger than the screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowPlacement::Within(c.rect, area), c.expected);
}

TEST(WindowPlacement, OnAScreenNeedsHalfTheWindowOnIt) {
    const QRect screen = ScreenArea();
    EXPECT_TRUE(WindowPlacement::OnAScreen(QRect(screen.topLeft(), QSize(200, 100))));
    EXPECT_FALSE(WindowPlacement::OnAScreen(QRect(screen.right() - 10, 0, 200, 100)));
    EXPECT_FALSE(WindowPlacement::OnAScreen(QRect()));
}

// A graph window at the bottom right: its analysis window still opens wholly on screen.
TEST(WindowPlacement, AnalysisWindowOpensWhollyOnTheScreen) {
    CreateProgramWindows();
    const QRect screen = ScreenArea();
    GraphForm->show();
    GraphForm->move(screen.right() - 100, screen.bottom() - 100);
    TAnalysisForm* analysis = ShowGraphAnalysis(GraphForm);
    const QRect frame = analysis->frameGeometry();
    // Wholly on the screen; a window larger than the screen starts at its edge.
    EXPECT_GE(frame.left(), screen.left());
    EXPECT_GE(frame.top(), screen.top());
    if (frame.width() <= screen.width()) {
        EXPECT_LE(frame.right(), screen.right());
    }
    if (frame.height() <= screen.height()) {
        EXPECT_LE(frame.bottom(), screen.bottom());
    }
    EXPECT_LT(frame.left(), GraphForm->frameGeometry().left()) << "moved back onto the screen";
    DestroyProgramWindows();
}

// The live graph's first showing: beside the main window where there is room,
// otherwise where it hides the least of it, never off the screen.
TEST(WindowPlacement, BesideGoesRightThenBelowThenWhereItHidesTheLeast) {
    const QRect screen = ScreenArea();
    const QMargins frame(4, 28, 4, 4); // assumed before a window is first shown
    struct Case {
        const char* name;
        QSize anchorSize;
        QSize windowSize;
        QPoint expectedFrameTopLeft; // from the screen's top left
    } cases[] = {
        {"right", {200, 100}, {150, 100}, {200, 0}},
        {"below", {screen.width() - 108, 100}, {300, 100}, {0, 100}},
        // No room anywhere: the corner that covers the least of the anchor.
        {"least",
         {screen.width() - 8, screen.height() - 32},
         {300, 200},
         {screen.width() - 300, screen.height() - 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget anchor, window;
        anchor.setGeometry(QRect(screen.topLeft(), c.anchorSize).marginsRemoved(frame));
        window.resize(c.windowSize - QSize(8, 32));
        WindowPlacement::PlaceBeside(window, anchor);
        const QRect placed = window.geometry().marginsAdded(frame);
        EXPECT_EQ(placed.topLeft() - screen.topLeft(), c.expectedFrameTopLeft);
        EXPECT_EQ(placed.size(), c.windowSize);
        EXPECT_TRUE(screen.contains(placed));
    }
}

// A main window whose frame reaches past the screen's top edge (as with no
// window manager) still gets the graph beside it, not over it.
TEST(WindowPlacement, BesideAnAnchorPartlyOffTheScreen) {
    const QRect screen = ScreenArea();
    QWidget anchor, window;
    anchor.setGeometry(screen.left(), screen.top(), 200, 100); // its frame starts above the screen
    window.resize(150, 100);
    WindowPlacement::PlaceBeside(window, anchor);
    const QRect placed = window.geometry().marginsAdded(QMargins(4, 28, 4, 4));
    EXPECT_TRUE(screen.contains(placed));
    EXPECT_FALSE(placed.intersects(anchor.geometry().marginsAdded(QMargins(4, 28, 4, 4))));
}

// Ctrl+O three times in the live graph: each file's window a step down and
// right of the window shown before it, not all three in one place.
TEST(WindowPlacement, FilesLoadedOneAfterAnotherCascade) {
    QTemporaryDir folder;
    const QString file = folder.filePath("run.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("5\t6\r\n7\t8\r\n");
    }
    const auto previousOpen = platform::SetOpenFileAnswerer(
        [&](const platform::FileDialogRequest&) -> std::optional<QString> { return file; });
    TGraphForm live;
    live.show();
    live.move(ScreenArea().topLeft() + QPoint(10, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&live));
    std::vector<TGraphForm*> loaded;
    for (int i = 0; i < 3; ++i) {
        live.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&live));
        const std::vector<TGraphForm*> before = ShownGraphWindows();
        QTest::keySequence(&live, QKeySequence::Open);
        for (TGraphForm* form : ShownGraphWindows())
            if (std::find(before.begin(), before.end(), form) == before.end())
                loaded.push_back(form);
        ASSERT_EQ(loaded.size(), std::size_t(i + 1));
    }
    platform::SetOpenFileAnswerer(previousOpen);
    QRect last = live.frameGeometry();
    for (TGraphForm* form : loaded) {
        const QRect frame = form->frameGeometry();
        EXPECT_EQ(frame.topLeft(), OneStepFrom(last, frame.size()))
            << Describe(frame).toStdString() << " after " << Describe(last).toStdString();
        EXPECT_GT(frame.top(), last.top());
        last = frame;
    }
    for (TGraphForm* form : loaded)
        delete form;
}

// With no graph window shown, new ones start at the screen's top left, below
// the main window's menu bar, and step down and right from there; when the
// next step would leave the screen they start again at the top.
TEST(WindowPlacement, GraphWindowsKeepClearOfTheMainWindowsMenuBar) {
    CreateProgramWindows();
    MainForm->move(ScreenArea().topLeft());
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    for (TGraphForm* form : ShownGraphWindows())
        form->hide();
    const QRect menuBar = MenuBarOnScreen(*MainForm);
    std::vector<std::unique_ptr<TGraphForm>> windows;
    bool startedAgain = false;
    for (int i = 0; i < 16; ++i) {
        windows.emplace_back(new TGraphForm);
        KeepUntilQuit(windows.back().get());
        windows.back()->show();
        const QRect frame = windows.back()->frameGeometry();
        SCOPED_TRACE(i);
        EXPECT_TRUE(ScreenArea().contains(frame)) << Describe(frame).toStdString();
        EXPECT_FALSE(frame.intersects(menuBar))
            << Describe(frame).toStdString() << " over " << Describe(menuBar).toStdString();
        const bool atStart =
            frame.left() == ScreenArea().left() && frame.top() == menuBar.bottom() + 1;
        if (i == 0) {
            EXPECT_TRUE(atStart) << Describe(frame).toStdString();
            continue;
        }
        const QRect last = windows[std::size_t(i) - 1]->frameGeometry();
        if (frame.top() < last.top()) {
            startedAgain = true;
            EXPECT_TRUE(atStart) << Describe(frame).toStdString();
            EXPECT_GT(last.bottom() + WindowPlacement::CascadeStep, ScreenArea().bottom());
        } else {
            EXPECT_EQ(frame.topLeft(), OneStepFrom(last, frame.size()));
        }
    }
    EXPECT_TRUE(startedAgain) << "sixteen steps of a title bar fit on no test screen";
    windows.clear();
    DestroyProgramWindows();
}

// The first sampling run's window opens a step down and right of the live
// graph, the second one of the first: never over the main window's menu bar,
// nor at one height.
TEST_F(SamplingFixture, EachRunsWindowStepsFromTheLastShown) {
    MainForm->move(ScreenArea().topLeft());
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    ASSERT_TRUE(GraphForm->isVisible());
    GraphForm->move(ScreenArea().topLeft() + QPoint(0, 60));
    ChooseSize("8");
    SampleForm->cbTimeStamp->setChecked(false);
    QRect last = GraphForm->frameGeometry();
    for (int run = 1; run <= 2; ++run) {
        SampleForm->SampleButtonClick();
        ASSERT_NE(UploadGraphForm, nullptr);
        const QRect frame = UploadGraphForm->frameGeometry();
        EXPECT_EQ(frame.topLeft(), OneStepFrom(last, frame.size()))
            << run << ": " << Describe(frame).toStdString() << " after "
            << Describe(last).toStdString();
        EXPECT_FALSE(frame.intersects(MenuBarOnScreen(*MainForm))) << run;
        last = frame;
    }
}
