// Where the program's windows open on the screens a user met them on: 1600 x
// 1000 pixels, and 2560 x 1600 at QT_SCALE_FACTOR=2 (the same file builds both
// test programs). New windows open beside the main window where there is room,
// otherwise where they hide the least of it, and always wholly on the screen.
#include "AnalysisForm.h"
#include "AppSettings.h"
#include "GraphForm.h"
#include "HelpWindow.h"
#include "MainForm.h"
#include "ProgramSettings.h"
#include "SessionFixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
QRect ScreenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString Describe(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect OnScreen(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

qint64 Covered(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isValid() ? qint64(both.width()) * both.height() : 0;
}

class ScreenPlacement : public SessionFixture {
protected:
    void SetUp() override {
        QSettings().clear();
        SessionFixture::SetUp();
    }
    void TearDown() override {
        SessionFixture::TearDown();
        QSettings().clear();
    }
    // A run started as the program starts it, the serial window cancelled.
    void StartRun() {
        AppSettings::LoadProgramSettings();
        ShowMainForm();
        // Cancel once the serial window is shown: the start-up that ShowMainForm
        // queued runs first and has ended when the events are processed.
        QTimer::singleShot(0, SerialForm, [] { SerialForm->btnCancel->click(); });
        QApplication::processEvents();
        ASSERT_TRUE(GraphForm->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(GraphForm));
    }
    // The window lies wholly on the screen and leaves the main window's
    // readings and menu bar in view; beside it when the screen has room.
    static void ExpectBeside(const QWidget& window) {
        const QRect frame = window.frameGeometry();
        const QRect main = MainForm->frameGeometry();
        const QRect screen = ScreenArea();
        SCOPED_TRACE((window.objectName() + " at " + Describe(frame) + ", main window at " +
                      Describe(main) + " on " + Describe(screen))
                         .toStdString());
        EXPECT_TRUE(screen.contains(frame));
        EXPECT_FALSE(frame.intersects(OnScreen(*MainForm->MainMenu1))) << "over the menu bar";
        const bool roomRight = main.right() + frame.width() <= screen.right();
        const bool roomBelow = main.bottom() + frame.height() <= screen.bottom();
        if (roomRight || roomBelow) {
            EXPECT_EQ(Covered(frame, main), 0);
            return;
        }
        // No room: it hides no more than it would in the best corner of the
        // screen (give or take a tenth of the main window for a late growth).
        qint64 corner = -1;
        const QSize size = frame.size();
        for (const QPoint at :
             {screen.topLeft(), QPoint(screen.right() + 1 - size.width(), 0),
              QPoint(0, screen.bottom() + 1 - size.height()),
              QPoint(screen.right() + 1 - size.width(), screen.bottom() + 1 - size.height())}) {
            const qint64 covered = Covered(QRect(at, size), main);
            corner = corner < 0 ? covered : std::min(corner, covered);
        }
        EXPECT_LE(Covered(frame, main), corner + qint64(main.width()) * main.height() / 10);
    }
};
} // namespace

TEST_F(ScreenPlacement, FirstRunOpensTheLiveGraphBesideTheMainWindow) {
    StartRun();
    EXPECT_EQ(MainForm->frameGeometry().topLeft(), ScreenArea().topLeft());
    ExpectBeside(*GraphForm);
    EXPECT_FALSE(GraphForm->frameGeometry().intersects(OnScreen(*MainForm->Shape[0])))
        << "over the readings";
}

// The main window left in the middle of the screen (as a window manager may
// place it), the graph's place not yet known: no side has room for the graph.
TEST_F(ScreenPlacement, MainWindowInTheMiddleKeepsItsReadings) {
    const QSize mainSize = MainForm->sizeHint();
    QSettings().setValue(
        "Windows/Main",
        QRect(ScreenArea().center() - QPoint(mainSize.width(), mainSize.height()) / 2, mainSize));
    QSettings().setValue("Windows/MainScale", QGuiApplication::primaryScreen()->devicePixelRatio());
    StartRun();
    ExpectBeside(*GraphForm);
}

// The places of a run at 1x beside each other: at another scale the sizes stay
// and the places move, so the graph would cover the main window; it goes beside it.
TEST_F(ScreenPlacement, PlacesSavedAtOneXKeepTheGraphOffTheMainWindow) {
    const QSize mainSize = MainForm->sizeHint();
    const QRect main(ScreenArea().topLeft() + QPoint(0, 30), mainSize);
    const QRect graph(main.right() + 12, main.top(), GraphForm->width(), GraphForm->height());
    {
        QSettings settings;
        settings.setValue("Windows/Main", main);
        settings.setValue("Windows/MainScale", 1.0);
        settings.setValue("Windows/Graph", graph);
        settings.setValue("Windows/GraphScale", 1.0);
    }
    StartRun();
    if (QGuiApplication::primaryScreen()->devicePixelRatio() == 1.0) {
        EXPECT_EQ(GraphForm->geometry(), graph) << "a place of this scale stays as it was left";
    }
    ExpectBeside(*GraphForm);
}

TEST_F(ScreenPlacement, HelpWindowOpensBesideTheMainWindow) {
    StartRun();
    MainForm->HelpPage = std::filesystem::path(FIRMWARE_DIR) / "HELPFILE.HTM";
    MainForm->menuHelpIndex->trigger();
    ASSERT_TRUE(MainForm->HelpWindow && MainForm->HelpWindow->isVisible());
    QApplication::processEvents();
    ExpectBeside(*MainForm->HelpWindow);
}

// The Analysis window of a sine in the live graph, from its menu: wholly on the
// screen once its figures are in, and its place kept when the program quits.
TEST_F(ScreenPlacement, AnalysisWindowOpensWhollyOnTheScreenAndIsRemembered) {
    StartRun();
    GraphForm->MenuLengthRecordsClick(1024);
    for (int r = 0; r < 1024; ++r)
        Graph_Data_Point(0, 2048 + int(std::lround(1500 * std::sin(2 * M_PI * 37 * r / 1024.0))));
    GraphForm->MenuAnalysis->trigger();
    auto* analysis = GraphForm->findChild<TAnalysisForm*>();
    ASSERT_NE(analysis, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(analysis));
    QApplication::processEvents();
    ExpectBeside(*analysis);

    analysis->move(analysis->pos() - QPoint(10, 10));
    const QRect left = analysis->geometry();
    MainForm->close(); // the quit, with the Analysis window still open
    AppSettings::SaveProgramSettings();
    EXPECT_EQ(QSettings().value("Windows/Analysis").toRect(), left)
        << Describe(QSettings().value("Windows/Analysis").toRect()).toStdString();
}
