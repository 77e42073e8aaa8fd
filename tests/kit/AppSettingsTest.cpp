// Settings remembered between runs: each group comes back as it was saved,
// and what cannot be read or is out of range leaves the start-up value.
#include "AnalysisForm.h"
#include "ProgramSettings.h"
#include "ChannelPalette.h"
#include "ConverterSettings.h"
#include "DialogFolders.h"
#include "GraphAnalysisSource.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "ProgramWindows.h"
#include "SerialForm.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        CreateProgramWindows();
    }
    void TearDown() override {
        DestroyProgramWindows();
        QSettings().clear();
        ResetChannelStartColors();
        ResetConverterSettings();
        IncludeHeaderLine = IncludeLineNumbers = false;
    }
    // A fresh run: new windows that read what the last one saved.
    void Restart() {
        AppSettings::SaveProgramSettings();
        DestroyProgramWindows();
        ResetChannelStartColors();
        IncludeHeaderLine = IncludeLineNumbers = false;
        CreateProgramWindows();
        AppSettings::LoadProgramSettings();
    }
};

TEST_F(Settings, KeptUnderTheProgramsOwnNames) {
    EXPECT_EQ(QSettings().organizationName(), "Orvex");
    EXPECT_EQ(QSettings().applicationName(), "QDC7316");
}

TEST_F(Settings, ChannelColoursComeBack) {
    OvGraphPainter* painter = GraphForm->Painter;
    painter->SetThisChannel(0);
    painter->SetThisPlotColor(QColor(10, 20, 30));
    painter->SetThisChannel(3);
    painter->SetThisPlotColor(QColor(40, 50, 60));
    Restart();
    EXPECT_EQ(GraphForm->Painter->Channel(0).PlotColor, QColor(10, 20, 30));
    GraphForm->Painter->DataPointCh(3, 100); // a new channel 3 starts in the chosen colour
    EXPECT_EQ(GraphForm->Painter->Channel(3).PlotColor, QColor(40, 50, 60));
    EXPECT_EQ(GraphForm->Painter->Channel(2).PlotColor, ChannelPalette[2]);
}

TEST_F(Settings, GraphLengthGridAndSubLsbsComeBack) {
    GraphForm->MenuLengthRecordsClick(1024);
    GraphForm->MenuOptionsLargerGridClick();
    const int grid = GraphForm->Painter->GridSize();
    GraphForm->MenuSubLsbsCountClick(3);
    Restart();
    EXPECT_EQ(GraphForm->Painter->NumRecords(), 1024u);
    EXPECT_EQ(GraphForm->Painter->GridSize(), grid);
    EXPECT_EQ(GraphForm->SubLsbCount, 3);
}

TEST_F(Settings, SaveOptionsComeBack) {
    GraphForm->ToolButtonHeaderLine->click();
    ASSERT_TRUE(IncludeHeaderLine);
    Restart();
    EXPECT_TRUE(IncludeHeaderLine);
    EXPECT_FALSE(IncludeLineNumbers);
    EXPECT_TRUE(GraphForm->ToolButtonHeaderLine->isChecked());
}

TEST_F(Settings, VrefAndReadIntervalComeBack) {
    MainForm->VrefEdit->setText("2.5");
    MainForm->SetVrefButtonClick();
    MainForm->UpdateRateComboBox->setCurrentText("2000");
    MainForm->UpdateRateComboBoxChange();
    Restart();
    EXPECT_DOUBLE_EQ(Vref, 2.5);
    EXPECT_EQ(AppSettings::ReadIntervalText("100"), "2000");
}

TEST_F(Settings, LastConnectedPortIsChosenNextTime) {
    SerialForm->cbxHwPort->setCurrentText("\\\\.\\COM3");
    AppSettings::SaveLastPort(*SerialForm);
    Restart();
    EXPECT_EQ(SerialForm->cbxFriendlyPort->currentText(), "\\\\.\\COM3");
}

TEST_F(Settings, WindowGeometryComesBackWhenOnAScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed(screen.left() + 50, screen.top() + 60, 620, 380);
    GraphForm->setGeometry(placed);
    Restart();
    EXPECT_EQ(GraphForm->geometry(), placed);

    // A screen that has gone: the window keeps its start-up place.
    const QRect before = MainForm->geometry();
    QSettings().setValue("Windows/Main", QRect(screen.right() + 5000, 0, 300, 200));
    AppSettings::LoadWindowGeometry(*MainForm, "Main");
    EXPECT_EQ(MainForm->geometry(), before);
}

// A place that lies on the screen but past its edge comes back wholly on it,
// at its size.
TEST_F(Settings, APlacePastTheScreensEdgeComesBackWhollyOnIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = MainForm->size();
    for (const QPoint corner : {QPoint(screen.right() - size.width() * 2 / 3, screen.top() + 40),
                                QPoint(screen.left() + 20, screen.bottom() - size.height() / 2)}) {
        MainForm->setGeometry(QRect(corner, size));
        Restart();
        const QRect frame = MainForm->geometry().marginsAdded(QMargins(4, 28, 4, 4));
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y();
        EXPECT_EQ(MainForm->size(), size);
    }
}

// A place is kept in the coordinates of the scale it was saved at: at another
// scale the window comes back to the same place on the monitor.
TEST_F(Settings, APlaceFollowsTheScaleItWasSavedAt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(MainForm->devicePixelRatio(), 1.0);
    const QSize size = MainForm->size();
    const QPoint saved = screen.topLeft() + QPoint(60, 50);
    const struct {
        QVariant scale;
        QPoint expected;
    } cases[] = {
        {QVariant(), saved}, // saved before scales were kept
        {1.0, saved},
        {2.0, saved * 2}, // the same pixel of the monitor
        {"wide", saved},  // unreadable: taken as this scale
    };
    for (const auto& c : cases) {
        QSettings settings;
        settings.setValue("Windows/Main", QRect(saved, size));
        if (c.scale.isValid())
            settings.setValue("Windows/MainScale", c.scale);
        else
            settings.remove("Windows/MainScale");
        settings.sync();
        AppSettings::LoadWindowGeometry(*MainForm, "Main");
        EXPECT_EQ(MainForm->geometry().topLeft(), c.expected) << c.scale.toString().toStdString();
        EXPECT_EQ(MainForm->size(), size);
    }
    // What is saved names the scale it is in.
    AppSettings::SaveWindowGeometry(*MainForm, "Main");
    EXPECT_EQ(QSettings().value("Windows/MainScale").toDouble(), 1.0);
}

TEST_F(Settings, AnalysisWindowOpensWhereItWasLast) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TAnalysisForm* analysis = ShowGraphAnalysis(GraphForm);
    analysis->move(screen.left() + 30, screen.top() + 30);
    const QRect shown = analysis->geometry();
    Restart();
    EXPECT_EQ(QSettings().value("Windows/Analysis").toRect(), shown);
    // Back where it was, as far as the screen holds it (the test screen may be
    // narrower than the window, which then starts at its left edge).
    const QRect restored = ShowGraphAnalysis(GraphForm)->geometry();
    EXPECT_EQ(restored.size(), shown.size());
    EXPECT_EQ(restored.top(), shown.top());
    EXPECT_NE(restored.topLeft(), GraphForm->geometry().topLeft() + QPoint(40, 40));
}

TEST_F(Settings, EachFileDialogOpensWhereItLastChose) {
    QTemporaryDir folder;
    platform::RememberDialogFolder("Load data from file", folder.filePath("run.txt"));
    EXPECT_EQ(platform::LastDialogFolder("Load data from file"), folder.path());
    EXPECT_EQ(platform::LastDialogFolder("Save data to file"), ""); // each dialog its own

    platform::FileDialogRequest request;
    request.title = "Load data from file";
    request.initialFile = "Real_Time_Data";
    EXPECT_EQ(platform::WithRememberedFolder(request).initialFile,
              folder.filePath("Real_Time_Data"));
    request.initialFile = "/somewhere/else.txt"; // a folder of its own stays
    EXPECT_EQ(platform::WithRememberedFolder(request).initialFile, "/somewhere/else.txt");

    const QString gone = folder.path();
    folder.remove();
    EXPECT_EQ(platform::LastDialogFolder("Load data from file"), "") << gone.toStdString();
}

// Damaged or out-of-range values leave the start-up values, silently.
TEST_F(Settings, UnreadableValuesAreIgnored) {
    const unsigned records = GraphForm->Painter->NumRecords();
    const int grid = GraphForm->Painter->GridSize();
    QSettings settings;
    settings.setValue("Graph/Records", 1000); // not one of the lengths
    settings.setValue("Graph/GridSize", "wide");
    settings.setValue("Graph/SubLsbs", 40);
    settings.setValue("Graph/IncludeHeaderLine", "perhaps");
    settings.setValue("Main/Vref", "-3");
    settings.setValue("Main/ReadInterval", 5);
    settings.setValue("Colors/Channel1", "not a colour");
    settings.setValue("Windows/Graph", "garbage");
    settings.sync();
    AppSettings::LoadProgramSettings();
    EXPECT_EQ(GraphForm->Painter->NumRecords(), records);
    EXPECT_EQ(GraphForm->Painter->GridSize(), grid);
    EXPECT_EQ(GraphForm->SubLsbCount, 0);
    EXPECT_FALSE(IncludeHeaderLine);
    EXPECT_DOUBLE_EQ(Vref, 4.096);
    EXPECT_EQ(AppSettings::ReadIntervalText("100"), "100");
    EXPECT_EQ(ChannelPaletteColor(1), ChannelPalette[1]);

    // A reference the Set Vref button refuses is refused from the file too.
    settings.setValue("Main/Vref", "50");
    settings.sync();
    AppSettings::LoadProgramSettings();
    EXPECT_DOUBLE_EQ(Vref, 4.096);
}
} // namespace
