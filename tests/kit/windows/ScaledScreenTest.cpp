// The windows at QT_SCALE_FACTOR=2 on a screen of 1280 x 1024 pixels, which the
// program sees as 640 x 512: places remembered at 1x and the first placement
// keep every window wholly on the screen.
#include "GraphForm.h"
#include "MainForm.h"
#include "ProgramSettings.h"
#include "ProgramWindows.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QRect ScreenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QString Describe(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class ScaledScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        ASSERT_EQ(ScreenArea().size(), QSize(640, 512));
        QSettings().clear();
    }
    void TearDown() override {
        DestroyProgramWindows();
        QSettings().clear();
    }
    // The start of a run: windows made, settings read, the main window shown.
    void Start() {
        CreateProgramWindows();
        AppSettings::LoadProgramSettings();
        MainForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    }
    // The live graph as the connected main window shows it.
    void ShowGraph() {
        if (!AppSettings::WindowGeometryRestored("Graph"))
            WindowPlacement::PlaceBeside(*GraphForm, *MainForm);
        GraphForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(GraphForm));
    }
};
} // namespace

// What a run at 1x on the same screen left behind, the main window at the top
// left below its title bar.
TEST_F(ScaledScreen, PlacesRememberedAtOneXStayOnTheScreen) {
    const struct {
        const char* name;
        QRect graph; // in the pixels of the 1x run
    } cases[] = {
        {"beside the main window", {590, 0, 782, 356}},
        {"below it", {4, 420, 782, 356}},
        {"at the bottom right", {490, 660, 782, 356}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QSettings settings;
            settings.setValue("Windows/Main", QRect(4, 28, 578, 389));
            settings.setValue("Windows/MainScale", 1.0);
            settings.setValue("Windows/Graph", c.graph);
            settings.setValue("Windows/GraphScale", 1.0);
        }
        Start();
        ShowGraph();
        for (QWidget* window : {static_cast<QWidget*>(MainForm), static_cast<QWidget*>(GraphForm)})
            EXPECT_TRUE(ScreenArea().contains(window->frameGeometry()))
                << window->objectName().toStdString() << " at "
                << Describe(window->frameGeometry()).toStdString();
        DestroyProgramWindows();
    }
}

// A first run at 2x: the live graph opens beside or below the main window, or
// a step from it, but within the screen's 640 x 512.
TEST_F(ScaledScreen, TheFirstPlacementFitsTheScreen) {
    Start();
    ShowGraph();
    EXPECT_TRUE(ScreenArea().contains(GraphForm->frameGeometry()))
        << Describe(GraphForm->frameGeometry()).toStdString();
}
