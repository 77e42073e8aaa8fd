// The graph window offscreen, driven as a user drives it: scales, views,
// channel buttons, statistics, menus, the close question, saving, loading,
// the ways a save or load can fail, and printing without a printer.
#include "Application.h"
#include "AxisBand.h"
#include "ChannelIcon.h"
#include "ChannelPalette.h"
#include "ConverterSettings.h"
#include "FileFaults.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "MessageBox.h"
#include "PanelFixture.h"
#include "TableView.h"
#include "TickCounter.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPrinterInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using platform::MessageBoxCall;

namespace {

// Returns the file's exact bytes. Binary mode keeps "\r\n" as two characters, which the save tests
// search for. A file that can't be opened gives an empty string rather than an error, so a missing
// file shows up as a failed comparison in the caller.
std::string ReadBytes(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file with exactly these bytes. The stream is a temporary, so it is flushed and
// closed at the end of the statement and the file is complete when the function returns. Bytes
// after an embedded zero are written too, because the length comes from the std::string.
void WriteBytes(const QString& file, const std::string& bytes) {
    std::ofstream(file.toStdString(), std::ios::binary) << bytes;
}

// What a channel button shows, to compare with the picture of a colour.
QImage ButtonPicture(const QToolButton* button) {
    return button->icon().pixmap(20, 20).toImage();
}
// Builds the expected picture through ChannelIcon at the same 20 by 20 size that ButtonPicture
// asks for, so the two images can be compared with ==.
QImage ChannelPicture(int channel, const QColor& color) {
    return ChannelIcon(channel, color).pixmap(20, 20).toImage();
}

// Walks the application's top-level widgets, hidden ones included, and keeps those that are graph
// windows. SetUp uses it for a snapshot and LoadedWindows for the difference from that snapshot.
std::vector<TGraphForm*> GraphWindows() {
    std::vector<TGraphForm*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TGraphForm*>(widget))
            windows.push_back(form);
    return windows;
}

// Each test gets a shown graph window that is also the global GraphForm, so Graph_Data_Point has a
// target. Message boxes and file dialogs are answered from the fields below and recorded there,
// which lets a test set an answer, trigger a command and then look at what was asked.
class GraphFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These are program-wide globals, and loading a file can change the code range, so each
        // test starts from 0..4095 with the options off whatever ran before it.
        MinPossibleCode = 0;
        MaxPossibleCode = 4095;
        IncludeHeaderLine = false;
        IncludeLineNumbers = false;
        RouteToUploadGraph = false;
        previousBoxes = platform::SetMessageBoxAnswerer([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            // Answers are used up in order, one for each box, and once the list is empty a box is
            // answered with OK. A test that expects a question followed by an error box therefore
            // needs to supply only the answer to the question.
            return boxAnswers.empty() ? platform::IDOK : boxAnswers.takeFirst();
        });
        previousSave =
            platform::SetSaveFileTypeAnswerer([this](const platform::FileDialogRequest& request)
                                                  -> std::optional<platform::FileDialogChoice> {
                saveRequests.push_back(request);
                // An empty path stands for the user cancelling the dialog. The request is recorded
                // before this check, so a cancelled dialog can still be examined.
                if (saveAnswer.isEmpty())
                    return std::nullopt;
                // With no saveType set, the choice falls back to the filter the program
                // preselected, as if the user had left the type alone.
                return platform::FileDialogChoice{
                    saveAnswer, saveType.isEmpty() ? request.selectedFilter : saveType};
            });
        previousOpen = platform::SetOpenFileAnswerer(
            [this](const platform::FileDialogRequest& request) -> std::optional<QString> {
                openRequests.push_back(request);
                if (openAnswer.isEmpty())
                    return std::nullopt;
                // Runs while the load command is still waiting for the dialog's result, so a test
                // can look at the program's state at that moment or change the chosen file before
                // it is read.
                if (beforeOpenReturns)
                    beforeOpenReturns();
                return openAnswer;
            });
        // The snapshot must come before the fixture's own window is made. It holds graph windows
        // left by others, and LoadedWindows leaves those out so that TearDown doesn't delete a
        // window this test doesn't own.
        windowsBefore = GraphWindows();
        form = std::make_unique<TGraphForm>();
        // Graph_Data_Point finds its window through this global, while the fixture's unique_ptr
        // keeps the ownership. TearDown clears the global before the window goes.
        GraphForm = form.get();
        form->show();
        // Handles the pending show and layout events, so that tests start with a window that has
        // its real sizes.
        QApplication::processEvents();
    }
    // The globals are cleared first so that none of them points at a window being destroyed. The
    // answerers are handed back because the installed ones capture this fixture and would refer to
    // a dead object after the test.
    void TearDown() override {
        GraphForm = nullptr;
        UploadGraphForm = nullptr;
        RouteToUploadGraph = false;
        // Load leaves its windows without an owner in these tests, so they are deleted here.
        // Windows a test made on its own stack are already gone when TearDown runs and so are not
        // deleted twice.
        for (TGraphForm* window : LoadedWindows())
            delete window;
        form.reset();
        platform::SetMessageBoxAnswerer(previousBoxes);
        platform::SetSaveFileTypeAnswerer(previousSave);
        platform::SetOpenFileAnswerer(previousOpen);
        // Restores the default range for tests of other fixtures, since a loaded file or a
        // parameterised test may have changed it.
        MinPossibleCode = 0;
        MaxPossibleCode = 4095;
    }

    // Windows made by Load during the test.
    std::vector<TGraphForm*> LoadedWindows() const {
        // A window counts as loaded when it is neither the fixture's own nor in the snapshot. A
        // graph window that a test declares locally would also be counted for as long as it lives.
        std::vector<TGraphForm*> made;
        for (TGraphForm* window : GraphWindows())
            if (window != form.get() && std::find(windowsBefore.begin(), windowsBefore.end(),
                                                  window) == windowsBefore.end())
                made.push_back(window);
        return made;
    }

    // A plot of known size, so scales and pixels give round numbers.
    void FixPlot(int width, int height) {
        // A fixed size overrides what the layout would give the painter. With a grid of 10 pixels,
        // 320 by 200 pixels are 32 by 20 squares, so a scale of 2 spans 64 across and 40 upward.
        form->Painter->setFixedSize(width, height);
        QApplication::processEvents();
        // An ASSERT returns from this helper only and the calling test goes on, but the test is
        // still marked as failed.
        ASSERT_EQ(form->Painter->width(), width);
        ASSERT_EQ(form->Painter->height(), height);
    }

    // Gives a path inside the test's temporary folder. The file itself need not exist.
    QString Path(const QString& name) const { return folder.filePath(name); }

    std::unique_ptr<TGraphForm> form;
    std::vector<TGraphForm*> windowsBefore;
    // Removed with its contents when the fixture is destroyed, so tests leave their files where
    // they are. A test that takes away write permission inside it has to give it back for that
    // removal to work.
    QTemporaryDir folder;
    std::vector<MessageBoxCall> boxes;
    // Return values for the coming message boxes, first one first.
    QList<int> boxAnswers;
    std::vector<platform::FileDialogRequest> saveRequests, openRequests;
    // The path and file type the dialogs give back. They stay in force until changed, so a second
    // save in the same test reuses them.
    QString saveAnswer, saveType, openAnswer;
    std::function<void()> beforeOpenReturns;
    // What was installed before SetUp, kept so that TearDown can put it back.
    platform::MessageBoxAnswerer previousBoxes;
    platform::TypedFileAnswerer previousSave;
    platform::FileAnswerer previousOpen;
};

} // namespace

// ---- Scales ---------------------------------------------------------------

struct HomeCase {
    // min and max are the code range; the other two are the expected axis ends with a margin of 81
    // codes on each side. For 0..4095 that gives 0 - 81 = -81 and 4095 + 81 = 4176.
    int min, max, yBottom, yTopAtLeast;
};
class HomeScalesTest : public GraphFormTest, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(HomeScalesTest, ConstructionAndHomeSetTheCodeRangeWithAMargin) {
    const HomeCase& c = GetParam();
    // The fixture's window was built with 0..4095 in force. Changing the globals now checks both
    // routes: fresh reads them in its constructor, and the older window has to read them again
    // when Home is clicked.
    MinPossibleCode = c.min;
    MaxPossibleCode = c.max;
    TGraphForm fresh; // not shown: the plot already has its laid-out size
    OvGraphPainter* p = fresh.Painter;
    EXPECT_EQ(p->width(), fresh.Panel1->width());
    EXPECT_GT(p->width(), 150);
    // Checks one painter against the expected home position. It serves both the newly built window
    // and the one brought back by the Home button, so the two must agree.
    auto expectHome = [&](OvGraphPainter* painter) {
        EXPECT_EQ(painter->YBottom(), c.yBottom);
        // The scale is codes per 10-pixel grid square, raised so that the whole range fits. At a
        // height of 300 pixels the range of 4257 codes gives 141.9 + 1.0, cut to 142, and 30
        // squares of 142 cover 4260.
        EXPECT_EQ(painter->YScale(),
                  int((c.yTopAtLeast - c.yBottom) * 10.0 / painter->height() + 1.0));
        EXPECT_GE(painter->YTop(), c.yTopAtLeast);
        EXPECT_EQ(painter->XLeft(), 0);
        // The same rule across, for 64 records. At a width of 320 pixels it gives 2.0 + 1.0 = 3,
        // so an exact fit is still widened by one step.
        EXPECT_EQ(painter->XScale(), int(64 * 10.0 / painter->width() + 1.0));
    };
    expectHome(p);
    for (int n = 0; n < p->NumChannels(); ++n)
        EXPECT_FALSE(p->Channel(n).Enabled);

    // Moves one axis and rescales the other first, so that Home has something to undo on both.
    form->ToolButtonXpanR->click();
    form->ToolButtonYcontract->click();
    form->ToolButtonHome->click();
    expectHome(form->Painter);
    // The button must spring back after the click. It is a command, not a state that stays on.
    EXPECT_FALSE(form->ToolButtonHome->isChecked());
    EXPECT_EQ(form->LabelBottomLeft->text(), QString("YBottom=%1, XLeft=0").arg(c.yBottom));
}

INSTANTIATE_TEST_SUITE_P(Ranges, HomeScalesTest,
                         ::testing::Values(HomeCase{0, 4095, -81, 4176},
                                           HomeCase{-2048, 2047, -2129, 2128}));

TEST_F(GraphFormTest, PanMovesAThirdOfTheSpan) {
    FixPlot(320, 200);
    OvGraphPainter* p = form->Painter;
    p->SetXLeft(0);
    p->SetXScale(2);
    // 32 squares of 2 records make a span of 64. A third of it, cut to a whole number, is 21, and
    // that is the step for the clicks below.
    ASSERT_EQ(p->XRight(), 64);
    form->ToolButtonXpanR->click();
    EXPECT_EQ(p->XLeft(), 21);
    form->ToolButtonXpanL->click();
    EXPECT_EQ(p->XLeft(), 0);
    form->ToolButtonXpanL->click();
    // Panning is not stopped at record 0, so the left edge may become negative.
    EXPECT_EQ(p->XLeft(), -21);

    p->SetYBottom(0);
    p->SetYScale(2);
    // 20 squares of 2 make a span of 40, so a vertical step is 40 / 3 = 13.
    ASSERT_EQ(p->YTop(), 40);
    form->ToolButtonYpanU->click();
    EXPECT_EQ(p->YBottom(), 13);
    form->ToolButtonYpanD->click();
    EXPECT_EQ(p->YBottom(), 0);
    for (QToolButton* b : {form->ToolButtonXpanL, form->ToolButtonXpanR, form->ToolButtonYpanU,
                           form->ToolButtonYpanD})
        EXPECT_FALSE(b->isChecked());
    EXPECT_EQ(form->LabelTopLeft->text(), "YTop=40, YScale=2");
    // XRight is the left edge of -21 plus the span of 64. The labels must already be up to date
    // after the clicks, without a further command.
    EXPECT_EQ(form->LabelBottomRight->text(), "XScale=2, XRight=43");
}

// One scale and direction with the expected results. newLow serves both axes, because the test
// makes the plot square and gives X and Y the same start.
struct ZoomCase {
    int scale;
    bool expand;
    int newScale, newLow;
};
class ZoomTest : public GraphFormTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTest, StepsByFiveAboutTheCentre) {
    const ZoomCase& c = GetParam();
    // The plot is square so that one pair of expected numbers holds for both axes.
    FixPlot(320, 320);
    OvGraphPainter* p = form->Painter;
    p->SetXLeft(0);
    p->SetYBottom(0);
    p->SetXScale(c.scale);
    p->SetYScale(c.scale);
    (c.expand ? form->ToolButtonXexpand : form->ToolButtonXcontract)->click();
    (c.expand ? form->ToolButtonYexpand : form->ToolButtonYcontract)->click();
    // The scale is divided or multiplied by 5 and the middle of the span stays put. From 26 the
    // span is 832 with its centre at 416; the new scale is 26 / 5 = 5 with a span of 160, so the
    // low end is 416 - 80 = 336. A scale of 1 can't be reduced further and leaves the edge at 0.
    // Going out from 1, the centre 16 minus half of 160 gives -64.
    EXPECT_EQ(p->XScale(), c.newScale);
    EXPECT_EQ(p->XLeft(), c.newLow);
    EXPECT_EQ(p->YScale(), c.newScale);
    EXPECT_EQ(p->YBottom(), c.newLow);
}

// 320 pixels are 32 grid squares: the span is 32 x the scale.
INSTANTIATE_TEST_SUITE_P(Scales, ZoomTest,
                         ::testing::Values(ZoomCase{26, true, 5, 336}, ZoomCase{7, true, 1, 96},
                                           ZoomCase{5, true, 1, 64}, ZoomCase{1, true, 1, 0},
                                           ZoomCase{1, false, 5, -64},
                                           ZoomCase{5, false, 25, -320}));

// A starting grid size in pixels, the menu command to use and the size expected afterwards.
struct GridCase {
    int from;
    bool larger;
    int to;
};
class GridTest : public GraphFormTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridTest, GridSquaresGrowAndShrinkWithinTheirBounds) {
    const GridCase& c = GetParam();
    // ScaleChange brings the labels into line with the starting size, so the text saved next is a
    // true "before" picture.
    form->Painter->SetGridSize(c.from);
    form->ScaleChange();
    const QString labels = form->LabelTopLeft->text() + form->LabelBottomRight->text();
    (c.larger ? form->MenuOptionsLargerGrid : form->MenuOptionsSmallerGrid)->trigger();
    EXPECT_EQ(form->Painter->GridSize(), c.to);
    // The labels wait for the next command.
    EXPECT_EQ(form->LabelTopLeft->text() + form->LabelBottomRight->text(), labels);
}

// The step depends on where it starts: 10 and 80 grow fourfold, 100 doubles, and 150 stops at 200.
// Shrinking halves in whole numbers, so 11 gives 5, and 5 is the smallest size reached.
INSTANTIATE_TEST_SUITE_P(Sizes, GridTest,
                         ::testing::Values(GridCase{10, true, 40}, GridCase{80, true, 320},
                                           GridCase{100, true, 200}, GridCase{150, true, 200},
                                           GridCase{6, false, 5}, GridCase{5, false, 5},
                                           GridCase{11, false, 5}, GridCase{200, false, 100}));

TEST_F(GraphFormTest, PointerReadoutNamesRecordAndValue) {
    FixPlot(320, 200);
    OvGraphPainter* p = form->Painter;
    p->SetXLeft(0);
    p->SetXScale(2);
    p->SetYScale(2);
    // With the bottom at 60, the 20 squares of 2 put the top at 100, which makes the Y readings
    // easy to check by hand.
    p->SetYBottom(60);
    ASSERT_EQ(p->YTop(), 100);
    // Sends only the release event straight to the painter, since the readout is expected on
    // release. No press comes before it.
    auto release = [p](Qt::MouseButton button, QPoint at) {
        QMouseEvent event(QEvent::MouseButtonRelease, at, p->mapToGlobal(at), button, {}, {});
        QApplication::sendEvent(p, &event);
    };
    release(Qt::LeftButton, {0, 0});
    // The topmost pixel row reads 99, not the 100 of YTop. Counted from the bottom, row 0 is 199
    // pixels up, 199 / 5 = 39.8 is cut to 39, and 60 + 39 = 99.
    EXPECT_EQ(form->LabelTopRight->text(), "(X=0,Y=99) 5.00000pix/X, 5.00000pix/Y");
    release(Qt::RightButton, {12, 7});
    // Across, 12 / 5 is cut to 2. Upward, row 7 is 192 pixels from the bottom, 192 / 5 is cut to
    // 38, and 60 + 38 = 98. The right button gives a readout as the left one does.
    EXPECT_EQ(form->LabelTopRight->text(), "(X=2,Y=98) 5.00000pix/X, 5.00000pix/Y");
    p->SetXScale(40);
    release(Qt::LeftButton, {100, 0});
    // 40 records in a 10-pixel square are 0.25 pixels for each record, so pixel 100 is record 400.
    EXPECT_EQ(form->LabelTopRight->text(), "(X=400,Y=99) 0.25000pix/X, 5.00000pix/Y");
    form->ScaleChange();
    // A readout belongs to the scales it was taken with, so a scale change must blank it.
    EXPECT_EQ(form->LabelTopRight->text(), "");
}

TEST_F(GraphFormTest, FitScalesToTheData) {
    // The largest value is in the middle, so the fit can't pass by looking only at the first and
    // last reading.
    for (long v : {1000, 1101, 1050})
        Graph_Data_Point(0, v);
    form->ToolButtonXYexpand->click();
    OvGraphPainter* p = form->Painter;
    EXPECT_TRUE(p->AutoScaled());
    EXPECT_LE(p->YBottom(), 1000);
    EXPECT_GE(p->YTop(), 1101);
    EXPECT_EQ(p->XLeft(), 0);
    EXPECT_FALSE(form->ToolButtonXYexpand->isChecked());
}

// ---- Readings, channel buttons and statistics -----------------------------

TEST_F(GraphFormTest, ReadingsPressAndShowTheirChannelButton) {
    // Before the first reading, button 0 is on show but not pressed.
    EXPECT_TRUE(form->ChannelButtonShown(0));
    EXPECT_FALSE(form->ToolButtonChannel[0]->isChecked());
    TGraphForm neverShown;
    // The placeholder text the fields hold in a window that was not shown and has no readings.
    EXPECT_EQ(neverShown.EditMinCode->text(), "channel?");
    EXPECT_EQ(neverShown.EditStdDevCode->text(), "channel?");
    Graph_Data_Point(5, 300);
    EXPECT_TRUE(form->ToolButtonChannel[5]->isChecked());
    EXPECT_TRUE(form->ChannelButtonShown(5));
    // A reading on channel 5 brings up its own button only. The lower channels that now exist
    // without readings stay hidden.
    EXPECT_FALSE(form->ChannelButtonShown(4));
    EXPECT_EQ(form->EditMinCode->text(), "300"); // the first reading sets both
    EXPECT_EQ(form->EditMaxCode->text(), "300");
    EXPECT_EQ(form->EditMeanCode->text(), "300.000000");

    // Channel 25 is stored and drawn, but has no button.
    Graph_Data_Point(25, 7);
    EXPECT_EQ(form->Painter->NumChannels(), 26);
    EXPECT_TRUE(form->Painter->Channel(25).Enabled);
    // Channel 25 lies past the last button, so its reading must not disturb the pressed state of
    // the buttons there are.
    for (int k = 0; k < TGraphForm::ChannelButtonCount; ++k)
        EXPECT_EQ(form->ToolButtonChannel[k]->isChecked(), k == 5) << k;
}

TEST_F(GraphFormTest, ReadingsGoWhereTheRoutingSaysOrFail) {
    // Routing is switched to the upload window while UploadGraphForm is still null, which must
    // raise an exception instead of dropping the reading or sending it to the live graph.
    RouteToUploadGraph = true;
    try {
        Graph_Data_Point(0, 1);
        ADD_FAILURE() << "a reading without its target window";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "null Target graph in Graph_Data_Point");
    }
    // The failed call must not have stored its reading in the live window either.
    EXPECT_EQ(form->Painter->DisplayOrvTape()->Channels()[0].Data.Count(), 0);

    TGraphForm upload;
    // The local window has to outlive the readings routed to it. The global keeps its address
    // until TearDown sets it to null.
    UploadGraphForm = &upload;
    Graph_Data_Point(1, 42);
    EXPECT_TRUE(upload.ToolButtonChannel[1]->isChecked());
    EXPECT_FALSE(form->ToolButtonChannel[1]->isChecked());
    RouteToUploadGraph = false;
    Graph_Data_Point(1, 43);
    EXPECT_TRUE(form->ToolButtonChannel[1]->isChecked());
}

namespace {
// Looks for one pixel of exactly this colour. The mask drops the alpha byte, so images with and
// without an alpha channel compare alike.
bool HasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}
} // namespace

TEST_F(GraphFormTest, ChannelButtonHidesTraceAndStatisticsAndBringsThemBack) {
    FixPlot(320, 200);
    // Two records of three channels: 10 and 20, 30 and 40, 1000 and 2000. Channel 2 lies far above
    // the others, so leaving it out changes both the maximum and the mean clearly.
    for (long r : {0, 1}) {
        Graph_Data_Point(0, 10 + 10 * r);
        Graph_Data_Point(1, 30 + 10 * r);
        Graph_Data_Point(2, 1000 + 1000 * r);
    }
    form->Painter->ResetPlotColors(); // channel 2 alone is red
    form->ScaleChange();
    form->Painter->UpdatePlot();
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_TRUE(HasColour(form->Painter->PlotBitmap(), red));
    EXPECT_EQ(form->EditMaxCode->text(), "2000");
    // The mean runs over the values of all three channels: (10 + 20 + 30 + 40 + 1000 + 2000) / 6.
    EXPECT_EQ(form->EditMeanCode->text(), "516.666667");

    form->ToolButtonChannel[2]->click(); // released
    EXPECT_FALSE(form->Painter->Channel(2).Enabled);
    EXPECT_FALSE(HasColour(form->Painter->PlotBitmap(), red));
    EXPECT_EQ(form->EditMinCode->text(), "10");
    EXPECT_EQ(form->EditMaxCode->text(), "40");
    EXPECT_EQ(form->EditMeanCode->text(), "25.000000");
    // The sample formula, dividing by n - 1. The four values left lie 15, 5, 5 and 15 from their
    // mean of 25, and the square root of 500 / 3 is 12.909944.
    EXPECT_EQ(form->EditStdDevCode->text(), "12.909944");

    form->ToolButtonChannel[2]->click(); // pressed again
    // The values were kept while the channel was hidden, so the trace and the earlier statistics
    // return without new readings.
    EXPECT_TRUE(HasColour(form->Painter->PlotBitmap(), red));
    EXPECT_EQ(form->EditMaxCode->text(), "2000");
    EXPECT_EQ(form->EditMeanCode->text(), "516.666667");
}

// Colors in the main window: the graph's channel button takes the colour at
// once, as the trace and the main window's row do.
TEST_F(PanelFixture, AChannelColourFromTheMainWindowReachesTheGraphsButton) {
    GraphForm->show();
    Graph_Data_Point(3, 100);
    const QColor chosen(0x20, 0xA0, 0x60);
    // The answerer stands in for the colour dialog and captures a local variable, so it is taken
    // out again right after the menu command, before any check can end the test.
    const auto previous = platform::SetColorAnswerer([&](const QColor&) { return chosen; });
    MainForm->menuColorCH[3]->trigger();
    platform::SetColorAnswerer(previous);
    ASSERT_EQ(GraphForm->Painter->Channel(3).PlotColor, chosen);
    EXPECT_EQ(ButtonPicture(GraphForm->ToolButtonChannel[3]), ChannelPicture(3, chosen));

    MainForm->menuColorsStandard1->trigger();
    // Choosing a standard colour set must repaint the button too, not only the colour picked for a
    // single channel.
    EXPECT_EQ(ButtonPicture(GraphForm->ToolButtonChannel[3]),
              ChannelPicture(3, StandardPlotColor(3)));
}

TEST_F(GraphFormTest, StatisticsFieldsTruncateAndShowSixDecimals) {
    // Fractional limits are planted in the painter because the readings used here are whole
    // numbers. They show that the fields cut towards zero: -3.7 becomes -3, not -4, and 4095.9
    // becomes 4095, not 4096.
    form->Painter->OverallMin = -3.7;
    form->Painter->OverallMax = 4095.9;
    form->Painter->OverallMinMaxKnown = true;
    Graph_Data_Point(0, 0); // widens nothing; writes the fields
    EXPECT_EQ(form->EditMinCode->text(), "-3");
    EXPECT_EQ(form->EditMaxCode->text(), "4095");
    Graph_Data_Point(0, 2469);
    EXPECT_EQ(form->EditMeanCode->text(), "1234.500000");
    // With the two values 0 and 2469, the sample standard deviation is 2469 divided by the square
    // root of 2.
    EXPECT_EQ(form->EditStdDevCode->text(), "1745.846643");
    // The button discards the planted limits and works them out again from the stored readings 0
    // and 2469.
    form->btnMaxCode->click(); // recomputed from the data
    EXPECT_EQ(form->EditMinCode->text(), "0");
    EXPECT_EQ(form->EditMaxCode->text(), "2469");
}

// Min, Max, Mean and StdDev of the window leave out a shown channel without
// values and the records in which a channel was not read.
TEST_F(GraphFormTest, StatisticsLeaveOutEmptyChannelsAndRecordsNotRead) {
    Graph_Data_Point(2, 10);
    Graph_Data_Point(2, 10);
    form->MenuFileClearData->trigger(); // channel 2 stays shown, without values
    for (int r = 0; r < 4; ++r) {
        Graph_Data_Point(0, 600 + r);
        Graph_Data_Point(1, 548 + r);
    }
    // Two more records in which only channel 1 is read. Channel 0's places in them hold no reading
    // and must not be counted as values.
    Graph_Data_Point(1, 700); // channel 0 no longer read
    Graph_Data_Point(1, 700);
    // Guards the point of the test: channel 2 has to be still enabled and yet empty, or the checks
    // below would show nothing about empty channels.
    ASSERT_TRUE(form->Painter->Channel(2).Enabled);
    form->btnMinCode->click();
    EXPECT_EQ(form->EditMinCode->text(), "548");
    EXPECT_EQ(form->EditMaxCode->text(), "700");
    form->btnMeanCode->click();
    EXPECT_EQ(form->EditMeanCode->text(), "600.400000"); // (2406 + 2198 + 1400) / 10
}

// A new record length starts Min and Max afresh.
TEST_F(GraphFormTest, LengthChangeResetsMinAndMax) {
    Graph_Data_Point(0, 100);
    Graph_Data_Point(0, 3000);
    ASSERT_EQ(form->EditMinCode->text(), "100");
    // Entry 4 of the menu is 256 records. The old extremes 100 and 3000 must not survive, or the
    // later readings 1500 and 1600 could not show as Min and Max.
    form->MenuLengthRecords[4]->trigger();
    EXPECT_EQ(form->EditMinCode->text(), "");
    EXPECT_EQ(form->EditMaxCode->text(), "");
    EXPECT_EQ(form->EditMeanCode->text(), "");
    Graph_Data_Point(0, 1500);
    Graph_Data_Point(0, 1600);
    EXPECT_EQ(form->EditMinCode->text(), "1500");
    EXPECT_EQ(form->EditMaxCode->text(), "1600");
}

// In the histogram view Fit and Home fit the codes across and the counts upward.
TEST_F(GraphFormTest, FitAndHomeInTheHistogramView) {
    // 20 squares across and 10 upward, small enough that the expected fit can be bounded by hand.
    FixPlot(200, 100);
    for (int i = 0; i < 40; ++i)
        Graph_Data_Point(0, 1000);
    Graph_Data_Point(0, 990);
    Graph_Data_Point(0, 1012);
    form->ToolButtonHistogram->click();
    OvGraphPainter* p = form->Painter;
    ASSERT_EQ(p->ViewMode, OvGraphPainter::HistogramView);
    for (QToolButton* button : {form->ToolButtonXYexpand, form->ToolButtonHome}) {
        const std::string name = button->objectName().toStdString();
        // Deliberately poor scales are set before each button, so a button that does nothing can't
        // pass on the result of the one before it.
        p->SetXLeft(0);
        p->SetXScale(50);
        p->SetYBottom(-500);
        p->SetYScale(1);
        button->click();
        EXPECT_EQ(p->ViewMode, OvGraphPainter::HistogramView) << name;
        EXPECT_EQ(p->XLeft(), 990) << name;
        EXPECT_GE(p->XRight(), 1012) << name;
        // The codes run from 990 to 1012, a span of 22. The right edge may reach at most twice
        // that, 990 + 44 = 1034, so the fit must be reasonably close and not merely include the
        // data.
        EXPECT_LE(p->XRight(), 1034) << name;
        EXPECT_EQ(p->YBottom(), 0) << name;
        EXPECT_GE(p->YTop(), 40) << name;
        // The same idea upward: the tallest bar counts 40, so the top must lie between 40 and 80.
        EXPECT_LE(p->YTop(), 80) << name;
        EXPECT_EQ(p->Channel(0).Histogram.At(1000), 40) << name;
        EXPECT_FALSE(button->isChecked()) << name;
    }
}

// The axis already shows the new length: the scale labels say so at once.
TEST_F(GraphFormTest, LengthMenuRefreshesTheScaleLabels) {
    OvGraphPainter* p = form->Painter;
    for (std::size_t i : {4u, 0u, 9u}) {
        const unsigned records = TGraphForm::LengthChoices[i];
        form->MenuLengthRecords[i]->trigger();
        // The new length must already lie within the axis. The labels are then compared with the
        // painter's own numbers, so the test doesn't depend on the exact scale chosen.
        ASSERT_GE(p->XRight(), int(records));
        EXPECT_EQ(form->LabelBottomRight->text(),
                  QString("XScale=%1, XRight=%2").arg(p->XScale()).arg(p->XRight()))
            << records;
        EXPECT_EQ(form->LabelBottomLeft->text(),
                  QString("YBottom=%1, XLeft=%2").arg(p->YBottom()).arg(p->XLeft()))
            << records;
    }
}

// Counts of a few: the top is fitted to the largest count shown, not to one
// count per grid square, on choosing the view, on Home and on Fit (Ctrl+0).
TEST_F(GraphFormTest, HistogramOfFewCountsFillsThePlot) {
    form->activateWindow();
    // The key presses below need the window to be active for shortcuts to reach it. ASSERT ends
    // the test here if the platform doesn't grant that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    FixPlot(200, 400); // one count per grid square would put the top at 40
    for (long code : {1000, 1000, 1000, 1001, 1002, 1002})
        Graph_Data_Point(0, code);
    OvGraphPainter* p = form->Painter;
    // The three ways to reach a fitted histogram, each with a name for the failure message. The
    // first one switches to the view, and the two key commands then act within it.
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"view", [&] { form->ToolButtonHistogram->click(); }},
        {"Home", [&] { QTest::keyClick(form.get(), Qt::Key_Home); }},
        {"Ctrl+0", [&] { QTest::keyClick(form.get(), Qt::Key_0, Qt::ControlModifier); }},
    };
    for (const auto& c : cases) {
        // Spoils the vertical scale before each command, so each has to fit it again by itself.
        p->SetYBottom(-5);
        p->SetYScale(7);
        c.act();
        ASSERT_EQ(p->ViewMode, OvGraphPainter::HistogramView) << c.name;
        EXPECT_EQ(p->YBottom(), 0) << c.name;
        EXPECT_GE(p->YTop(), 3) << c.name;
        // The largest count is 3, for code 1000. Allowing at most 4 rules out the top of 40 that
        // one count per square would give.
        EXPECT_LE(p->YTop(), 4) << c.name;
        EXPECT_TRUE(form->LabelTopLeft->text().startsWith(QString("YTop=%1,").arg(p->YTop())))
            << c.name << ": " << form->LabelTopLeft->text().toStdString();
        // The tallest bar, code 1000, stands at least three quarters high.
        const QImage& bars = p->MaskBitmap();
        // The pixel column just inside the bar of code 1000. The added 1 steps off the bar's left
        // edge.
        const int x = int((1000 - p->XLeft()) * p->XPixelsPerUnit()) + 1;
        // Starting at the full height means that finding no black pixel counts as a bar of height
        // zero and fails the check below. The scan goes from the top down, so the first black
        // pixel is the bar's upper end.
        int top = bars.height();
        for (int y = 0; y < bars.height(); ++y)
            if (bars.pixel(x, y) == qRgb(0, 0, 0)) {
                top = y;
                break;
            }
        // A bar of 3 under a top of 4 leaves a quarter of the height free, so its upper end may
        // lie no lower than that.
        EXPECT_LE(top, bars.height() / 4) << c.name;
    }
}

TEST_F(GraphFormTest, ShowAndHideChannelButtons) {
    // Button 10 is shown by hand although no channel uses it. With no readings at all, hiding
    // unused buttons must also take away button 0, which is on show from the start.
    form->ShowChannelButton(10, true);
    form->MenuOptionsHideUnusedChannelButtons->trigger();
    for (int k = 0; k < TGraphForm::ChannelButtonCount; ++k)
        EXPECT_FALSE(form->ChannelButtonShown(k)) << k;

    // A single reading on channel 4 makes channels 0 to 4 exist. "Show all" then means those five,
    // and button 10, shown by hand again, must disappear.
    Graph_Data_Point(4, 1); // five channels now
    form->ShowChannelButton(10, true);
    form->MenuOptionsShowAllChannelButtons->trigger();
    for (int k = 0; k < TGraphForm::ChannelButtonCount; ++k)
        EXPECT_EQ(form->ChannelButtonShown(k), k < 5) << k;

    form->MenuOptionsHideUnusedChannelButtons->trigger();
    for (int k = 0; k < TGraphForm::ChannelButtonCount; ++k)
        EXPECT_EQ(form->ChannelButtonShown(k), k == 4) << k;
}

TEST_F(GraphFormTest, ClearDataReleasesEveryButtonAndKeepsTheFields) {
    for (unsigned ch : {0u, 1u, 2u, 3u})
        Graph_Data_Point(ch, 100 + ch);
    // Clearing must leave the statistics text alone, so the earlier text is kept for comparison.
    const QString mean = form->EditMeanCode->text();
    form->MenuFileClearData->trigger();
    for (QToolButton* button : form->ToolButtonChannel)
        EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(form->EditMeanCode->text(), mean);
    EXPECT_EQ(form->Painter->Channel(3).Data.Count(), 0);
    // After clearing, the pressed button and the enabled channel part ways: the button is up while
    // the channel stays enabled. The next reading presses the button again.
    EXPECT_TRUE(form->Painter->Channel(3).Enabled);
    Graph_Data_Point(3, 7);
    EXPECT_TRUE(form->ToolButtonChannel[3]->isChecked());
}

TEST_F(GraphFormTest, LengthMenuSetsTheRingAndClears) {
    Graph_Data_Point(0, 5);
    Graph_Data_Point(0, 6);
    QAction* length64 = form->MenuLengthRecords[2];
    ASSERT_EQ(length64->text(), "64 records");
    // Choosing the length already in use is still a command to clear, so it can't be skipped as
    // "no change".
    length64->trigger(); // the same length still clears
    EXPECT_EQ(form->Painter->DisplayOrvTape()->RecordsUsed(), 0u);
    EXPECT_EQ(form->Painter->Channel(0).Data.Count(), 0);
    EXPECT_FALSE(form->ToolButtonChannel[0]->isChecked());

    QAction* length256 = form->MenuLengthRecords[4];
    ASSERT_EQ(length256->text(), "256 records");
    length256->trigger();
    EXPECT_EQ(form->Painter->NumRecords(), 256u);
    EXPECT_EQ(form->Painter->ThisRecord(), 0u);
    EXPECT_GE(form->Painter->XRight(), 256);
    // Called directly in place of opening the menu. The tick marks are worked out at this point,
    // not when the length changes.
    form->MenuLengthClick();
    for (QAction* item : form->MenuLengthRecords)
        EXPECT_EQ(item->isChecked(), item == length256) << item->text().toStdString();

    // 1000 is not among the menu's choices. No entry may then be ticked, including the one ticked
    // before.
    form->Painter->SetNumRecords(1000);
    form->MenuLengthClick();
    for (QAction* item : form->MenuLengthRecords)
        EXPECT_FALSE(item->isChecked());
    EXPECT_EQ(form->MenuLengthRecords.back()->text(), "8192 records");
}

TEST_F(GraphFormTest, SubLsbsMenuSetsTheCountAndFits) {
    Graph_Data_Point(0, 1600);
    Graph_Data_Point(0, 1700);
    // Entries are indexed by their count, so entry 4 sets four sub-LSBs. The count has to reach
    // the form, the painter and the channel alike.
    form->MenuSubLsbsCount[4]->trigger();
    EXPECT_EQ(form->SubLsbCount, 4);
    EXPECT_EQ(form->Painter->SubLsbs(), 4);
    EXPECT_EQ(form->Painter->Channel(0).SubLsbs, 4);
    EXPECT_TRUE(form->Painter->AutoScaled());
    // Four sub-LSBs divide a stored code by 2 to the power of 4 for display. The lowest reading
    // 1600 is drawn at 100, so the fitted bottom must not be above that.
    EXPECT_LE(form->Painter->YBottom(), 100);           // 1600 / 16
    EXPECT_EQ(form->Painter->Channel(0).Data[1], 1700); // values stay as stored
    form->MenuSubLsbsClick();
    for (int n = 0; n <= 16; ++n)
        EXPECT_EQ(form->MenuSubLsbsCount[n]->isChecked(), n == 4) << n;
    // 20 is accepted as a count but lies beyond the menu's entries of 0 to 16, so no entry is
    // ticked.
    form->SetSubLsbs(20);
    form->MenuSubLsbsClick();
    for (QAction* item : form->MenuSubLsbsCount)
        EXPECT_FALSE(item->isChecked());
}

TEST_F(GraphFormTest, TableRowButtonsFollowAndSetThePaintersRows) {
    // The starting state of the row buttons comes from the painter's rows. Min and Rms are off
    // while Span, N, Mean and StdDev are on.
    EXPECT_FALSE(form->ToolButtonMin->isChecked());
    EXPECT_TRUE(form->ToolButtonSpan->isChecked());
    EXPECT_TRUE(form->ToolButtonN->isChecked());
    EXPECT_TRUE(form->ToolButtonMean->isChecked());
    EXPECT_TRUE(form->ToolButtonStdDev->isChecked());
    EXPECT_FALSE(form->ToolButtonRms->isChecked());
    EXPECT_EQ(form->ToolButtonSxx->text(), "Sum(x*x)");
    EXPECT_GE(form->ToolButtonSxx->width(), 48);
    // One click turns a row on and the other turns one off, so both directions reach the painter.
    form->ToolButtonSxx->click();
    form->ToolButtonSpan->click();
    EXPECT_TRUE(form->Painter->ShowRowSumSquares);
    EXPECT_FALSE(form->Painter->ShowRowSpan);
}

TEST_F(GraphFormTest, ViewsSwitchButtonsScrollBarAndPainter) {
    for (int r = 0; r < 30; ++r)
        Graph_Data_Point(0, 100 + r);
    form->ToolButtonTable->click();
    EXPECT_EQ(form->Painter->ViewMode, OvGraphPainter::TableView);
    EXPECT_TRUE(form->ScrollBar1->isVisible());
    // The scroll range follows the record length of 64, so the last row is 63 although only 30
    // records have been read.
    EXPECT_EQ(form->ScrollBar1->maximum(), 63);
    EXPECT_EQ(form->ScrollBar1->pageStep(), 10);
    // Panning and zooming have no meaning in the table, so those buttons are disabled there, while
    // Home stays available.
    EXPECT_FALSE(form->ToolButtonXpanL->isEnabled());
    EXPECT_FALSE(form->ToolButtonYcontract->isEnabled());
    EXPECT_TRUE(form->ToolButtonHome->isEnabled());
    form->ScrollBar1->setValue(12);
    EXPECT_EQ(form->Painter->FirstVisibleTableRow(), 12);

    form->ToolButtonHistogram->click();
    EXPECT_EQ(form->Painter->ViewMode, OvGraphPainter::HistogramView);
    EXPECT_FALSE(form->ScrollBar1->isVisible());
    EXPECT_TRUE(form->ToolButtonXpanL->isEnabled());
    EXPECT_EQ(form->Painter->XLeft(), 100); // the lowest code
    form->ToolButtonTimeDomain->click();
    EXPECT_EQ(form->Painter->ViewMode, OvGraphPainter::TimePlotView);
    // Returning to the time plot fits it again, because the histogram has left the X axis showing
    // codes instead of records.
    EXPECT_TRUE(form->Painter->AutoScaled());
    for (QToolButton* view :
         {form->ToolButtonTimeDomain, form->ToolButtonHistogram, form->ToolButtonTable})
        EXPECT_FALSE(view->isChecked());
}

// Every channel can be seen in the table: a scan's eight fit the window as it
// opens, with no empty axis band beside them, and twenty (a loaded file) are
// reached with a scroll bar across.
TEST_F(GraphFormTest, TableShowsEveryChannel) {
    // Both sizes run in the same window, so the second round adds twelve channels while the table
    // is already in view.
    for (const int channels : {8, 20}) {
        SCOPED_TRACE(channels);
        for (int r = 0; r < 5; ++r)
            for (int ch = 0; ch < channels; ++ch)
                Graph_Data_Point(unsigned(ch), 100 * ch + r);
        form->ToolButtonTable->click();
        QApplication::processEvents();
        EXPECT_FALSE(form->YAxisBand->isVisible());
        EXPECT_FALSE(form->XAxisBand->isVisible());
        // The geometry gives the first column's position and the column width, from which the
        // expected need for a scroll bar and its end position are worked out independently.
        const TableGeometry g = form->Painter->TableLayout();
        const int width = form->Painter->width();
        QScrollBar* across = form->ScrollBarColumns;
        // The bar across appears exactly when the columns' right edge passes the painter's width.
        EXPECT_EQ(across->isVisible(), g.FirstColumnX + channels * g.ColumnWidth > width);
        if (channels > 8) {
            EXPECT_TRUE(across->isVisible());
        }
        const int last = across->isVisible() ? across->maximum() : 0;
        // End moves the bar to its maximum. With eight channels the bar is hidden and last is 0,
        // so the first visible column has to stay 0.
        QTest::keyClick(across, Qt::Key_End);
        EXPECT_EQ(form->Painter->FirstVisibleTableColumn(), last);
        // Scrolled to the end, the last channel's column lies wholly in view,
        // and not a column further than needed.
        EXPECT_LE(g.FirstColumnX + (channels - last) * g.ColumnWidth, width);
        if (last > 0) {
            // One column less scrolled would push the last channel past the edge, so the maximum
            // is the smallest that works.
            EXPECT_GT(g.FirstColumnX + (channels - last + 1) * g.ColumnWidth, width);
        }
    }
    form->ToolButtonTimeDomain->click();
    QApplication::processEvents();
    EXPECT_TRUE(form->YAxisBand->isVisible());
    EXPECT_FALSE(form->ScrollBarColumns->isVisible());
}

TEST_F(GraphFormTest, OptionsMenuTicksAndToggles) {
    // Stands in for opening the menu, which is when the ticks are set from the painter. It is
    // called again below because triggering an entry changes the painter and the ticks follow at
    // the next opening.
    form->MenuOptionsClick();
    EXPECT_FALSE(form->MenuOptionsAutoScale->isChecked());
    EXPECT_TRUE(form->MenuOptionsShowMinMax->isChecked());
    form->MenuOptionsAutoScale->trigger();
    EXPECT_TRUE(form->Painter->AutoScale());
    form->MenuOptionsShowMinMax->trigger();
    EXPECT_FALSE(form->Painter->ShowMinMax());
    form->MenuOptionsClick();
    EXPECT_TRUE(form->MenuOptionsAutoScale->isChecked());
    EXPECT_FALSE(form->MenuOptionsShowMinMax->isChecked());

    // Reset Min/Max drops values of a channel that was switched off.
    Graph_Data_Point(0, 10);
    Graph_Data_Point(1, 900);
    // Set on the painter directly, past the button, so that the old maximum of 900 stays in place
    // until the reset command recomputes it over the enabled channels.
    form->Painter->Channel(1).Enabled = false;
    EXPECT_EQ(form->Painter->OverallMax, 900.0);
    form->MenuOptionsResetMinMax->trigger();
    EXPECT_EQ(form->Painter->OverallMax, 10.0);
}

TEST_F(GraphFormTest, MenusAndHintsReadAsTheKitsOthers) {
    QStringList bar;
    for (QAction* menu : form->menuBar()->actions())
        bar << menu->text();
    // The usual menus, with the View menu of the keyboard commands and Analysis added.
    EXPECT_EQ(bar, (QStringList{"File", "&Options", "&Length", "&View", "&Analysis..."}));
    QStringList file;
    for (QAction* item : form->MenuFile->actions())
        file << item->text();
    // The empty text is the separator before Close.
    EXPECT_EQ(file, (QStringList{"&Clear Data", "Load data from file", "Save data to file", "Print",
                                 "", "Close"}));
    EXPECT_EQ(form->ToolButtonHome->toolTip(), "Set X and Y scales to \"home\" position");
    EXPECT_EQ(form->ToolButtonHistogram->toolTip(),
              "View Histogram plot, cumulative frequency of each code");
    EXPECT_EQ(form->ToolButtonChannel[19]->toolTip(), "Enable data channel 19");
    EXPECT_FALSE(form->ToolButtonXpanL->icon().isNull());
    EXPECT_FALSE(form->ToolButtonXpanL->icon().pixmap(20, 20).isNull());
}

// ---- Closing --------------------------------------------------------------

struct CloseCase {
    const char* name;
    bool unsaved;
    int answer;
    const char* saveTo; // "" cancels the save dialog; "/" names a folder
    bool closes, unsavedAfter, asked;
};
class CloseTest : public GraphFormTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, AsksToSaveUnsavedGraphs) {
    const CloseCase& c = GetParam();
    form->setWindowTitle("Upload 7");
    form->Unsaved = c.unsaved;
    // Only the question gets a prepared answer. When the save fails, its error box comes second
    // and is answered with OK by the empty list.
    boxAnswers = {c.answer};
    const QString saveTo = QString(c.saveTo);
    // Three outcomes of the save dialog: "/" becomes the temporary folder itself, where writing a
    // file must fail; an empty name cancels the dialog; anything else is a file in that folder.
    saveAnswer = saveTo == "/" ? folder.path() : saveTo.isEmpty() ? QString() : Path(saveTo);
    // close() returns false when the window refuses. It has to stay open after a cancelled dialog
    // and a failed save as well as after Cancel, or the user's data would be lost. "No" closes it
    // with Unsaved still set.
    EXPECT_EQ(form->close(), c.closes);
    EXPECT_EQ(form->isVisible(), !c.closes);
    EXPECT_EQ(form->Unsaved, c.unsavedAfter);
    ASSERT_EQ(!boxes.empty(), c.asked);
    if (c.asked) {
        EXPECT_EQ(boxes[0].text, "Do you want to save this Graph?");
        EXPECT_EQ(boxes[0].caption, "Upload 7");
        EXPECT_EQ(boxes[0].flags, unsigned(platform::MB_YESNOCANCEL));
    }
    // Of the cases below, this holds for "YesAndSaved" alone, the one in which a file must really
    // have been written.
    if (c.answer == platform::IDYES && !c.unsavedAfter) {
        EXPECT_TRUE(QFile::exists(Path(saveTo)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CloseTest,
    ::testing::Values(CloseCase{"Saved", false, 0, "", true, false, false},
                      CloseCase{"YesAndSaved", true, platform::IDYES, "u.TXT", true, false, true},
                      CloseCase{"YesButDialogCancelled", true, platform::IDYES, "", false, true,
                                true},
                      CloseCase{"YesButSaveFailed", true, platform::IDYES, "/", false, true, true},
                      CloseCase{"No", true, platform::IDNO, "", true, true, true},
                      CloseCase{"Cancel", true, platform::IDCANCEL, "", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphFormTest, QuestionAndLoadDialogPauseAutomaticReading) {
    // The main window owns the timer that paces automatic reading. It is made here because the
    // fixture doesn't provide one, and the global is cleared again at the end.
    MainForm = new TMainForm;
    MainForm->Timer1->start(1000);
    form->Unsaved = true;
    // Starts as true so that the check also fails if the question never appears and the answerer
    // isn't called.
    bool activeDuringQuestion = true;
    // Replaces the fixture's answerer for the rest of this test, so these boxes are not recorded
    // in the fixture's list. TearDown puts back the one from before SetUp.
    platform::SetMessageBoxAnswerer([&](const MessageBoxCall&) {
        activeDuringQuestion = MainForm->Timer1->isActive();
        return platform::IDCANCEL;
    });
    form->close();
    EXPECT_FALSE(activeDuringQuestion);
    // Cancel leaves the window open, and reading must go on as before.
    EXPECT_TRUE(MainForm->Timer1->isActive());

    bool activeDuringDialog = true;
    // Looks at the timer while the load command is still inside the open dialog. The timer must
    // run again after the load has finished.
    beforeOpenReturns = [&] { activeDuringDialog = MainForm->Timer1->isActive(); };
    WriteBytes(Path("a.txt"), "1\n");
    openAnswer = Path("a.txt");
    form->ToolButtonLoad->click();
    EXPECT_FALSE(activeDuringDialog);
    EXPECT_TRUE(MainForm->Timer1->isActive());
    delete MainForm;
    MainForm = nullptr;
}

// ---- Saving and loading ---------------------------------------------------

TEST_F(GraphFormTest, SaveAsksForAFileAndWritesTheChosenType) {
    Graph_Data_Point(0, 11);
    Graph_Data_Point(1, 22);
    form->Unsaved = true;
    saveAnswer = Path("graph.CSV");
    saveType = "Comma-Spaced Values (*.CSV *.csv)";
    form->MenuFileSave->trigger();
    ASSERT_EQ(saveRequests.size(), 1u);
    const platform::FileDialogRequest& request = saveRequests[0];
    EXPECT_EQ(request.title, "Save Measurements to File");
    EXPECT_EQ(request.initialFile, "Real_Time_Data");
    EXPECT_EQ(request.defaultExtension, "TXT");
    // The filter string lists the file types separated by ";;". The second one must be exactly the
    // text the test chose as the type.
    EXPECT_EQ(request.filter.split(";;").size(), 3);
    EXPECT_EQ(request.filter.split(";;")[1], saveType);
    EXPECT_FALSE(form->Unsaved);
    EXPECT_FALSE(form->ToolButtonSave->isChecked());
    const std::string text = ReadBytes(saveAnswer);
    // The leading line end shows that the data row is a line of its own after the file's opening
    // lines, and that lines end in "\r\n".
    EXPECT_NE(text.find("\r\n11,22\r\n"), std::string::npos) << text;

    // The first type writes tabs where the name does not say; the header and
    // line-number buttons set the shared options.
    saveAnswer = Path("graph.dat");
    saveType = "Text Files (*.TXT *.txt)";
    form->ToolButtonLineNumbers->click();
    EXPECT_TRUE(IncludeLineNumbers);
    form->ToolButtonSave->click();
    // Line numbers begin at 0 and take the first column.
    EXPECT_NE(ReadBytes(saveAnswer).find("\r\n0\t11\t22\r\n"), std::string::npos);
    form->ToolButtonLineNumbers->click();
    EXPECT_FALSE(IncludeLineNumbers);
}

TEST_F(GraphFormTest, SuggestedNameReplacesCharactersFileNamesAvoid) {
    // Contains a space, backslash, slash, dot, colon, question mark and asterisk. Each of the
    // seven is replaced by one underscore, so the length of the name doesn't change.
    form->setWindowTitle("a b\\c/d.e:f?g*h");
    EXPECT_EQ(form->SuggestedFileName(), "a_b_c_d_e_f_g_h");
}

TEST_F(GraphFormTest, LoadMakesANewWindowWithTheFilesData) {
    // The first line gives the window's title, and the line starting with ";~" carries settings
    // that are applied on loading.
    std::string text =
        "; Bench run 4\r\n;~ SubLsbs=2 MaxPossibleCode=2047 MinPossibleCode=-2048\r\n";
    // 1000 rows are more than the 64 records a window starts with, and no length the menu offers,
    // so the ring has to take the file's own size.
    for (int i = 0; i < 1000; ++i)
        text += std::to_string(i) + "," + std::to_string(-i) + "\r\n";
    WriteBytes(Path("run4.TXT"), text);
    openAnswer = Path("run4.TXT");
    form->move(100, 60);
    form->MenuFileLoad->trigger();
    ASSERT_EQ(openRequests.size(), 1u);
    EXPECT_EQ(openRequests[0].title, "Load Measurements from File");
    EXPECT_EQ(openRequests[0].initialFile, "Real_Time_Data");
    EXPECT_FALSE(form->ToolButtonLoad->isChecked());

    const auto loaded = LoadedWindows();
    ASSERT_EQ(loaded.size(), 1u);
    TGraphForm* w = loaded[0];
    EXPECT_EQ(w->windowTitle(), "Bench run 4");
    // A step down and right of the window shown last, as far as the screen allows.
    const QPoint step(WindowPlacement::CascadeStep, WindowPlacement::CascadeStep);
    // The expected corner goes through the same placement rule. On a small screen the full step
    // might not fit, and a fixed offset would then fail.
    EXPECT_EQ(w->frameGeometry().topLeft(),
              WindowPlacement::Within(
                  QRect(form->frameGeometry().topLeft() + step, w->frameGeometry().size()),
                  w->screen()->availableGeometry())
                  .topLeft());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->Unsaved);
    EXPECT_FALSE(w->ToolButtonLoad->isChecked());
    EXPECT_EQ(w->SubLsbCount, 2);
    // The code range belongs to the whole program, so loading changes the globals and not just the
    // new window. TearDown sets them back.
    EXPECT_EQ(MaxPossibleCode, 2047);
    EXPECT_EQ(MinPossibleCode, -2048);
    OvGraphPainter* p = w->Painter;
    EXPECT_EQ(p->NumRecords(), 1000u);
    EXPECT_EQ(p->Channel(1).Data[999], -999);
    EXPECT_EQ(p->ViewMode, OvGraphPainter::TimePlotView);
    EXPECT_EQ(p->Channel(1).PlotColor, ChannelPaletteColor(1));
    EXPECT_FALSE(p->AutoScale());
    EXPECT_TRUE(w->ToolButtonChannel[0]->isChecked());
    EXPECT_TRUE(w->ToolButtonChannel[1]->isChecked());
    EXPECT_FALSE(w->ToolButtonChannel[2]->isChecked());
    EXPECT_TRUE(w->ChannelButtonShown(1));
    EXPECT_FALSE(w->ChannelButtonShown(2));
    w->MenuLengthClick();
    for (QAction* item : w->MenuLengthRecords)
        EXPECT_FALSE(item->isChecked());
    // Its painter's scale changes refresh its labels.
    p->AutoScaleNow();
    EXPECT_EQ(w->LabelBottomLeft->text(), QString("YBottom=%1, XLeft=0").arg(p->YBottom()));
}

TEST_F(GraphFormTest, LoadWithoutTitleTakesTheFileName) {
    WriteBytes(Path("plain.txt"), "5 6\n7 8\n");
    // Calls the loader directly, without the dialog, and gets the new window back. The window
    // still belongs to TearDown, which finds and deletes it.
    TGraphForm* w = form->LoadFromFile(Path("plain.txt"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "File " + Path("plain.txt"));
    // Here columns are separated by a space and lines end in a bare "\n", which the loader must
    // accept as well.
    EXPECT_EQ(w->Painter->Channel(1).Data[1], 8);
}

TEST_F(GraphFormTest, LongLoadsShowTheirProgressInTheCaption) {
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += std::to_string(i) + "\n";
    WriteBytes(Path("slow.txt"), text);
    // Every reading of the clock takes 0.6 s: the caption changes every second line.
    platform::VirtualClock clock(0, 600000);
    // Puts the slow clock in place for this scope. The progress caption depends on elapsed time,
    // so with the real clock a file of ten lines would be read too fast to show any.
    platform::ScopedTickSource slow(clock);
    QStringList captions;
    // Records the caption at each change. The new window exists only inside LoadFromFile, so its
    // captions can be seen only by a filter on the application.
    struct Watcher : QObject {
        QStringList* captions;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::WindowTitleChange)
                if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                    *captions << w->windowTitle();
            // Lets the event go on to its receiver; the watcher only looks.
            return false;
        }
    } watcher;
    watcher.captions = &captions;
    qApp->installEventFilter(&watcher);
    form->LoadFromFile(Path("slow.txt"));
    qApp->removeEventFilter(&watcher);
    EXPECT_TRUE(captions.contains("Loading file " + Path("slow.txt") + "..."));
    // After the first of ten lines, a tenth is read. With an update on every second line the
    // captions go 10, 30, 50, 70 and 90 percent.
    EXPECT_TRUE(captions.contains("Loading (10%) file " + Path("slow.txt") + "..."));
    EXPECT_TRUE(captions.contains("Loading (90%) file " + Path("slow.txt") + "..."));
    // The progress text must not stay behind. The last caption is the title a file without a title
    // line gets.
    EXPECT_EQ(captions.last(), "File " + Path("slow.txt"));
}

// A name ending in .CSV gets commas and one ending in .TXT tabs, whichever type
// is selected; with another extension the selected type decides.
TEST_F(GraphFormTest, TheSeparatorFollowsTheTypedExtension) {
    Graph_Data_Point(0, 11);
    Graph_Data_Point(1, 22);
    const QString text = "Text Files (*.TXT *.txt)";
    const QString csv = "Comma-Spaced Values (*.CSV *.csv)";
    // Each name is paired with the type that would give the other separator, except where the
    // extension is unknown or absent and the type has to decide. In "h.csv.txt" only the last
    // extension counts, so it gets tabs.
    const struct {
        const char* name;
        QString type;
        const char* row;
    } cases[] = {{"a.CSV", text, "11,22"}, {"b.csv", text, "11,22"},    {"c.TXT", csv, "11\t22"},
                 {"d.Txt", csv, "11\t22"}, {"e.dat", csv, "11,22"},     {"f.dat", text, "11\t22"},
                 {"g", csv, "11,22"},      {"h.csv.txt", csv, "11\t22"}};
    for (const auto& c : cases) {
        saveAnswer = Path(c.name);
        saveType = c.type;
        form->ToolButtonSave->click();
        EXPECT_NE(ReadBytes(saveAnswer).find(std::string("\r\n") + c.row + "\r\n"),
                  std::string::npos)
            << c.name;
    }
}

// Saved through the window with the header line, line numbers and channel 0
// hidden, the file loads into a window holding the same channels.
TEST_F(GraphFormTest, AWindowsOwnFileLoadsBackAsItWas) {
    for (int r = 0; r < 5; ++r)
        for (unsigned ch = 0; ch < 3; ++ch)
            Graph_Data_Point(ch, long(100 * ch + r));
    form->ToolButtonChannel[0]->click(); // hide channel 0
    ASSERT_FALSE(form->Painter->Channel(0).Enabled);
    form->ToolButtonHeaderLine->click();
    form->ToolButtonLineNumbers->click();
    saveAnswer = Path("own.TXT");
    form->ToolButtonSave->click();
    // The header and line-number options are shared by the whole program, so they are switched off
    // again once the file is written.
    form->ToolButtonHeaderLine->click();
    form->ToolButtonLineNumbers->click();
    // The row reads line number 0, an empty field for the hidden channel 0, then 100 and 200. The
    // empty field keeps channels 1 and 2 in their own columns when the file is loaded.
    ASSERT_NE(ReadBytes(saveAnswer)
                  .find("\r\nLine\tMeasurements from Orvex Evaluation Kit\r\n"
                        "0\t\t100\t200\r\n"),
              std::string::npos);

    openAnswer = saveAnswer;
    form->ToolButtonLoad->click();
    const auto loaded = LoadedWindows();
    ASSERT_EQ(loaded.size(), 1u);
    OvGraphPainter* p = loaded[0]->Painter;
    ASSERT_EQ(p->NumRecords(), form->Painter->NumRecords());
    EXPECT_EQ(p->NumChannels(), 3);
    EXPECT_FALSE(p->Channel(0).Enabled);
    for (int ch = 1; ch < 3; ++ch) {
        EXPECT_TRUE(p->Channel(ch).Enabled);
        const OffsetArray<int32_t>& saved = form->Painter->Channel(ch).Data;
        // Goes over the full record length, not just the five records read, because the unused
        // records must come back as NoValue and not as zeros.
        for (int r = 0; r < int(p->NumRecords()); ++r) {
            // Slots the channel never had hold no reading.
            const bool had = r >= saved.Base() && r - saved.Base() < saved.Allocated();
            EXPECT_EQ(p->Channel(ch).Data.At(r), had ? saved.At(r) : NoValue) << ch << "," << r;
        }
    }
}

// The window of a loaded file shows its data, not the range of the live
// window: neither the header line, nor the line numbers, nor the empty column
// of a hidden channel 0 take part in the fit.
TEST_F(GraphFormTest, ALoadedFilesWindowOpensFittedToItsData) {
    // The declared range 0..4095 is far wider than the data, so the file offers the loader the
    // wrong range as well as the right one.
    std::string text = "; Narrow\r\n;~ MaxPossibleCode=4095 MinPossibleCode=0\r\n"
                       "Line\tMeasurements from Orvex Evaluation Kit\r\n";
    // Row numbers 0 to 299, an empty channel 0, then values from 2000 to 2006. If the row numbers
    // were taken as readings, the fitted bottom would have to drop to 0 and the checks below would
    // fail.
    for (int i = 0; i < 300; ++i)
        text += std::to_string(i) + "\t\t" + std::to_string(2000 + i % 7) + "\r\n";
    WriteBytes(Path("narrow.TXT"), text);
    openAnswer = Path("narrow.TXT");
    form->ToolButtonLoad->click();
    const auto loaded = LoadedWindows();
    ASSERT_EQ(loaded.size(), 1u);
    TGraphForm* w = loaded[0];
    QApplication::processEvents(); // the window settles at its size
    OvGraphPainter* p = w->Painter;
    EXPECT_EQ(p->XLeft(), 0);
    EXPECT_GE(p->XRight(), 299);
    // At most twice the 299 records needed, so the file must fill at least about half of the
    // plot's width.
    EXPECT_LE(p->XRight(), 2 * 299);
    EXPECT_LE(p->YBottom(), 2000);
    EXPECT_GE(p->YTop(), 2006);
    // The values span only 6 codes. 4257 is the range 0..4095 with 81 codes added at each end.
    EXPECT_LT(p->YTop() - p->YBottom(), 200) << "fitted, not the home range of 4257 codes";
    EXPECT_EQ(w->LabelBottomRight->text(),
              QString("XScale=%1, XRight=%2").arg(p->XScale()).arg(p->XRight()));
}

// A file carries no colours: its channels start in the colours of new
// channels, the user's choice for a channel included, and their buttons agree.
TEST_F(GraphFormTest, LoadedChannelsStartInTheColoursOfNewChannels) {
    const QColor chosen(0x12, 0x80, 0x40);
    // Changes a setting shared by the program: the colour that new channels with number 3 start
    // in.
    SetChannelStartColor(3, chosen);
    std::string text = "; Eight channels\r\n";
    for (int r = 0; r < 4; ++r)
        text += "1\t2\t3\t4\t5\t6\t7\t8\r\n";
    WriteBytes(Path("eight.TXT"), text);
    TGraphForm* w = form->LoadFromFile(Path("eight.TXT"));
    // Put back before the first ASSERT, since a failed one leaves the test at once and would pass
    // the chosen colour on to later tests. The loaded window must already have taken its own copy.
    ResetChannelStartColors();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Painter->NumChannels(), 8);
    for (int ch = 0; ch < 8; ++ch) {
        const QColor expected = ch == 3 ? chosen : ChannelPalette[std::size_t(ch)];
        EXPECT_EQ(w->Painter->Channel(ch).PlotColor, expected) << ch;
        EXPECT_EQ(ButtonPicture(w->ToolButtonChannel[ch]), ChannelPicture(ch, expected)) << ch;
    }
}

// ---- Failures -------------------------------------------------------------

namespace {
// Every file in the folder, so a test sees that no temporary file stays behind.
QStringList FilesIn(const QString& folder) {
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder.toStdString()))
        names << QString::fromStdString(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before tests compare them
    // with a list.
    names.sort();
    return names;
}
} // namespace

TEST_F(GraphFormTest, SaveIntoAReadOnlyFolderKeepsTheOldFileAndSaysWhy) {
    const QString locked = Path("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString target = locked + "/old.TXT";
    WriteBytes(target, "old contents\r\n");
    // Read and search permission without write: the old file can be read, but no file can be
    // created in the folder or renamed there.
    fs::permissions(locked.toStdString(), fs::perms::owner_read | fs::perms::owner_exec);
    Graph_Data_Point(0, 1);
    form->Unsaved = true;
    {
        // Held just for the save, so that the steps before and after it run as usual.
        PermissionsApply asAUser;
        EXPECT_FALSE(form->SaveToFile(target, '\t'));
    }
    // Permissions go back before the checks, because an ASSERT could end the test early and the
    // temporary folder could then not be removed.
    fs::permissions(locked.toStdString(), fs::perms::owner_all);
    EXPECT_TRUE(form->Unsaved);
    EXPECT_EQ(ReadBytes(target), "old contents\r\n");
    // The old file must be the only one there, so a failed save leaves no partly written
    // companion.
    EXPECT_EQ(FilesIn(locked), QStringList{"old.TXT"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(target));
    EXPECT_TRUE(boxes[0].text.contains("Permission denied"));
    EXPECT_EQ(boxes[0].caption, platform::ApplicationTitle()); // the program's title
}

TEST_F(GraphFormTest, SaveOntoAFolderOrAReadOnlyFileChangesNothing) {
    const QString inTheWay = Path("data.TXT");
    ASSERT_TRUE(QDir().mkdir(inTheWay));
    // A file inside the folder shows that the save neither replaces nor empties the folder
    // standing in its way.
    WriteBytes(inTheWay + "/inside.txt", "keep\n");
    form->Unsaved = true;
    EXPECT_FALSE(form->SaveToFile(inTheWay, '\t'));
    EXPECT_TRUE(form->Unsaved);
    EXPECT_EQ(ReadBytes(inTheWay + "/inside.txt"), "keep\n");
    EXPECT_EQ(FilesIn(folder.path()), QStringList{"data.TXT"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(inTheWay));
    EXPECT_TRUE(boxes[0].text.contains("Is a directory"));

    const QString readOnly = Path("readonly.TXT");
    WriteBytes(readOnly, "mine\r\n");
    fs::permissions(readOnly.toStdString(), fs::perms::owner_read);
    {
        PermissionsApply asAUser;
        EXPECT_FALSE(form->SaveToFile(readOnly, '\t'));
    }
    EXPECT_EQ(ReadBytes(readOnly), "mine\r\n");
    // back() is used because the box from the first failed save is still in the list.
    EXPECT_TRUE(boxes.back().text.contains("Permission denied"));
}

TEST_F(GraphFormTest, SaveThatRunsOutOfRoomKeepsTheOldFile) {
    const QString target = Path("big.TXT");
    WriteBytes(target, "previous measurements\r\n");
    form->MenuLengthRecords[9]->trigger(); // 8192 records
    // The readings go straight to the painter, past Graph_Data_Point. Each has seven digits and a
    // two-byte line end, so 8192 rows need over 73000 bytes and must run into the limit of 4096.
    for (int r = 0; r < 8192; ++r)
        form->Painter->DataPointCh(0, 1000000 + r);
    form->Unsaved = true;
    {
        // The limit applies only inside this block, so the second save below has room and shows
        // that the earlier failure left nothing blocking.
        FileSizeLimit nearlyFull(4096);
        EXPECT_FALSE(form->SaveToFile(target, '\t'));
    }
    EXPECT_TRUE(form->Unsaved);
    EXPECT_EQ(ReadBytes(target), "previous measurements\r\n");
    EXPECT_EQ(FilesIn(folder.path()), QStringList{"big.TXT"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("File too large"));

    EXPECT_TRUE(form->SaveToFile(target, '\t')); // with room, the file is replaced
    EXPECT_FALSE(form->Unsaved);
    // 16 is the length of the expected opening, the title line of a new file.
    EXPECT_EQ(ReadBytes(target).substr(0, 16), "; Real Time Data");
}

// The name selects the file's contents in the test and is also the test's suffix. The reason is a
// part of the message that must appear in the error box.
struct LoadFailure {
    const char* name;
    const char* reason;
};
class LoadFailureTest : public GraphFormTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailureTest, ShowsWhyAndLeavesNoHalfMadeWindow) {
    // Each name in the list below needs its own branch here. A name without one would leave the
    // file unwritten and fail as a missing file.
    const std::string kind = GetParam().name;
    const QString file = Path("measured.TXT");
    if (kind == "Vanished") {
        WriteBytes(file, "1\n");
        // The file goes after it was chosen in the dialog and before it is opened.
        beforeOpenReturns = [file] { QFile::remove(file); };
    } else if (kind == "Binary") {
        // The length is given explicitly because the data holds zero bytes. Without it the string
        // would end after the first eight.
        WriteBytes(file, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    } else if (kind == "NotANumber") {
        WriteBytes(file, "; Notes\r\n;~ MaxPossibleCode=9 MinPossibleCode=1\r\n1 2 3\r\n"
                         "This is the readme.\r\n");
    } else if (kind == "OnlyATitle") {
        WriteBytes(file, "; Real Time Data\r\n;~ MaxPossibleCode=9 MinPossibleCode=1\r\n\r\n");
    } else if (kind == "RangeBeyond32Bits") {
        WriteBytes(file, "; T\r\n;~ MaxPossibleCode=99999999999999999999 "
                         "MinPossibleCode=-99999999999999999999\r\n1\r\n");
    } else if (kind == "RangeReversed") {
        WriteBytes(file, "; T\r\n;~ MaxPossibleCode=0 MinPossibleCode=4095\r\n1\r\n");
    } else if (kind == "HalfARangeBelowTheProgramsBottom") {
        // Only the top is declared, so the bottom comes from the program's current 0. The message
        // therefore names the combined range, 0 to -1.
        WriteBytes(file, "; T\r\n;~ MaxPossibleCode=-1\r\n1\r\n");
    } else if (kind == "SubLsbsAbove20") {
        WriteBytes(file, "; T\r\n;~ SubLsbs=40 MaxPossibleCode=9 MinPossibleCode=1\r\n1\r\n");
    } else if (kind == "SubLsbsBelow0") {
        WriteBytes(file, "; T\r\n;~ SubLsbs=-3 MaxPossibleCode=9 MinPossibleCode=1\r\n1\r\n");
    } else if (kind == "RowOfManyEmptyFields") {
        // 100000 tabs make 100001 fields, all empty. The limit of 1024 channels must count fields
        // and not just those holding values.
        WriteBytes(file, "; T\r\n;~ MaxPossibleCode=9 MinPossibleCode=1\r\n1\r\n" +
                             std::string(100000, '\t') + "\r\n");
    }
    openAnswer = file;
    form->ToolButtonLoad->click();
    EXPECT_TRUE(LoadedWindows().empty());
    EXPECT_FALSE(form->ToolButtonLoad->isChecked());
    // Several of these files declare a top of 9 ahead of the faulty part, so the range may be
    // applied only once the whole file has been accepted.
    EXPECT_EQ(MaxPossibleCode, 4095); // nothing of the file was applied
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(file));
    EXPECT_TRUE(boxes[0].text.contains(GetParam().reason)) << boxes[0].text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadFailureTest,
    ::testing::Values(LoadFailure{"Vanished", "No such file or directory"},
                      LoadFailure{"Binary", "It is not a text file."},
                      LoadFailure{"NotANumber", "\n\nLine 4, column 1 of measured.TXT is "
                                                "not a number: 'This'."},
                      LoadFailure{"OnlyATitle", "It holds no data lines."},
                      LoadFailure{"RangeBeyond32Bits", "\n\nLine 2 of measured.TXT declares an "
                                                       "impossible code range: MaxPossibleCode="},
                      LoadFailure{"RangeReversed", "\n\nLine 2 of measured.TXT declares an "
                                                   "impossible code range, 4095 to 0 ("},
                      LoadFailure{"HalfARangeBelowTheProgramsBottom",
                                  "\n\nLine 2 of measured.TXT declares an "
                                  "impossible code range, 0 to -1 ("},
                      LoadFailure{"SubLsbsAbove20", "\n\nLine 2 of measured.TXT declares an "
                                                    "impossible sub-LSB count, SubLsbs=40"},
                      LoadFailure{"SubLsbsBelow0", "\n\nLine 2 of measured.TXT declares an "
                                                   "impossible sub-LSB count, SubLsbs=-3"},
                      LoadFailure{"RowOfManyEmptyFields", "\n\nLine 4 of measured.TXT holds more "
                                                          "than 1024 channels."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Printing -------------------------------------------------------------

TEST_F(GraphFormTest, PrintWithoutAPrinterOffersAPdfFile) {
    // With a default printer the command would take another path, so the test is skipped on such a
    // machine.
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer";
    const QString pdf = Path("window.pdf");
    // This is a different hook from the typed save dialog the fixture answers, so the test has to
    // install it and also clear it below, before the local path it refers to goes away.
    platform::SetSaveFileAnswerer([&](const platform::FileDialogRequest& request) {
        EXPECT_EQ(request.initialFile, "Real_Time_Data.pdf");
        return std::optional<QString>(pdf);
    });
    boxAnswers = {platform::IDNO};
    form->MenuFilePrint->trigger();
    // "No" to the question must end the command without writing a file.
    EXPECT_FALSE(QFile::exists(pdf));
    boxAnswers = {platform::IDYES};
    form->MenuFilePrint->trigger();
    platform::SetSaveFileAnswerer(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].flags, unsigned(platform::MB_YESNO | platform::MB_ICONQUESTION));
    // The first five bytes of any PDF file, enough to show that a document was written and not an
    // empty file.
    EXPECT_EQ(ReadBytes(pdf).substr(0, 5), "%PDF-");
}

TEST_F(GraphFormTest, CaptionsFitAtTheStartingSize) {
    TGraphForm fresh;
    fresh.show();
    // The longest texts the labels can be asked to show, built from the extremes of a 32-bit
    // integer. If they fit at the starting size, shorter ones do too.
    fresh.LabelTopLeft->setText("YTop=-2147483648, YScale=2147483647");
    fresh.LabelTopRight->setText("(X=-2147483648,Y=-2147483648) 0.00500pix/X, 0.00500pix/Y");
    fresh.EditMeanCode->setText("-65536.000000"); // codes with sub-LSBs stay within 16 bits
    QApplication::processEvents();
    EXPECT_GE(fresh.width(), 586);
    EXPECT_GE(fresh.height(), 334);
    for (QLabel* label : fresh.findChildren<QLabel*>()) {
        if (label->isVisible()) {
            // Compares the room given with the width of the text in the label's own font, so the
            // check holds whichever font the machine uses. Hidden labels are left out, as the
            // layout doesn't give them a settled width.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->objectName().toStdString();
        }
    }
    for (QAbstractButton* button : fresh.findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            EXPECT_GE(button->width(), button->minimumSizeHint().width())
                << button->objectName().toStdString();
        }
    }
    for (QLineEdit* field : fresh.findChildren<QLineEdit*>())
        EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->text()));
    // Every table-row button is in view, none behind the tool bar's extension.
    for (QToolButton* row : {fresh.ToolButtonMin, fresh.ToolButtonRms})
        EXPECT_TRUE(row->isVisible());
}
