// Where windows open: new graph windows step away from the last one and stay
// on the screen; the analysis window opens wholly on the screen.
#include "AnalysisForm.h"
#include "GraphAnalysisSource.h"
#include "GraphForm.h"
#include "ProgramWindows.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
QRect ScreenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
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
// never off the screen.
TEST(WindowPlacement, BesideGoesRightThenBelowThenOffset) {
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
        {"offset", {screen.width() - 8, screen.height() - 32}, {300, 200}, {32, 32}},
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
