// Paints small painters offscreen and looks at pixels: traces lie over the grid in
// their own colours, hidden channels stay off, and a new value redraws its strip.
#include "GraphPainter.h"

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QRgb Blue = qRgb(0, 0, 255);
const QRgb Red = qRgb(255, 0, 0);
const QRgb Fore = qRgb(40, 40, 40);
const QRgb Back = qRgb(200, 200, 200);

// 100 x 60 pixels, 10 pixels per record, 5 per code: value v lies at y = 60 - 5 v.
struct RenderingTest : ::testing::Test {
    std::unique_ptr<OvGraphPainter> p = std::make_unique<OvGraphPainter>(nullptr, 1, 8);

    void SetUp() override {
        p->resize(100, 60);
        p->SetForeColor(QColor(Fore));
        p->SetBackColor(QColor(Back));
        p->SetShowMinMax(false);
        p->SetXScale(1);
        p->SetPenWidth(1);
        p->SetNumChannels(2);
        p->Channel(0).PlotColor = QColor(Blue);
        p->Channel(1).PlotColor = QColor(Red);
        p->RenderGrid();
        p->UpdatePlot();
    }

    QImage Screen() {
        QImage image(p->size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        p->render(&image);
        return image;
    }

    static QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffff; }
};

} // namespace

TEST_F(RenderingTest, TraceLiesOverTheGridInItsOwnColour) {
    for (int r = 0; r < 5; ++r)
        p->DataPointCh(0, 5); // y = 35, records 0 .. 4: x = 0 .. 40
    p->UpdatePlot();
    const QImage screen = Screen();
    EXPECT_EQ(At(screen, 15, 35), Blue & 0xffffff);
    EXPECT_EQ(At(screen, 20, 35), Blue & 0xffffff); // where a grid line crosses it
    EXPECT_EQ(At(screen, 15, 25), Back & 0xffffff); // background between grid lines
    EXPECT_EQ(At(screen, 20, 25), Fore & 0xffffff); // vertical grid line
    EXPECT_EQ(At(screen, 65, 35), Back & 0xffffff); // no records there yet
}

TEST_F(RenderingTest, HiddenChannelIsNotDrawn) {
    for (int r = 0; r < 5; ++r) {
        p->DataPointCh(0, 5);
        p->DataPointCh(1, 7); // y = 25
    }
    p->Channel(1).Enabled = false;
    p->UpdatePlot();
    const QImage screen = Screen();
    EXPECT_EQ(At(screen, 15, 35), Blue & 0xffffff);
    EXPECT_EQ(At(screen, 15, 25), Back & 0xffffff);
    p->Channel(1).Enabled = true;
    p->UpdatePlot();
    EXPECT_EQ(At(Screen(), 15, 25), Red & 0xffffff);
}

// Each channel's value for the record redraws the strip with the segments of
// every channel that has its value there, not only its own.
TEST_F(RenderingTest, StripRedrawKeepsTheChannelsAlreadyWritten) {
    for (int r = 0; r < 5; ++r) {
        p->DataPointCh(0, 5); // y = 35
        p->DataPointCh(1, 7); // y = 25
    }
    for (int x : {5, 15, 25, 35}) {
        EXPECT_EQ(At(p->PlotBitmap(), x, 35), Blue & 0xffffff) << x;
        EXPECT_EQ(At(p->PlotBitmap(), x, 25), Red & 0xffffff) << x;
    }
}

// Stored values carry SubLsbs fractional bits: they are drawn in codes.
// Records in which a channel was not read hold no value for it: no line is drawn
// into, through or out of them, neither by the strip of a new value nor by a redraw.
TEST_F(RenderingTest, NoLineThroughRecordsAChannelWasNotReadIn) {
    for (int r = 0; r < 3; ++r) {
        p->DataPointCh(0, 5);
        p->DataPointCh(1, 7); // y = 25
    }
    for (int r = 3; r < 7; ++r)
        p->DataPointCh(0, 5); // channel 1 not read
    p->DataPointCh(0, 5);
    p->DataPointCh(1, 9); // record 7, y = 15
    auto noRed = [this](const QImage& screen, int xFrom, int xTo) {
        for (int x = xFrom; x <= xTo; ++x)
            for (int y = 0; y < p->height(); ++y)
                if (At(screen, x, y) == (Red & 0xffffff))
                    return false;
        return true;
    };
    EXPECT_TRUE(noRed(Screen(), 22, 68)); // the live strips
    p->UpdatePlot();
    const QImage screen = Screen();
    EXPECT_EQ(At(screen, 15, 25), Red & 0xffffff);
    EXPECT_TRUE(noRed(screen, 22, 68)); // the full redraw
    EXPECT_EQ(At(screen, 15, 35), Blue & 0xffffff);
    EXPECT_EQ(At(screen, 45, 35), Blue & 0xffffff);
}

TEST_F(RenderingTest, SubLsbValuesAreDrawnInCodes) {
    p->SetSubLsbs(2);
    for (int r = 0; r < 5; ++r)
        p->DataPointCh(0, 20); // 5 codes: y = 35
    EXPECT_EQ(At(p->PlotBitmap(), 15, 35), Blue & 0xffffff);
    p->UpdatePlot();
    EXPECT_EQ(At(p->PlotBitmap(), 15, 35), Blue & 0xffffff);
    EXPECT_EQ(At(Screen(), 15, 35), Blue & 0xffffff);
}

TEST_F(RenderingTest, NewValueRedrawsOnlyTheStripOfItsRecord) {
    for (int r = 0; r < 8; ++r)
        p->DataPointCh(0, 5); // the whole ring at y = 35
    p->UpdatePlot();
    ASSERT_EQ(p->ThisRecord(), 7u);

    p->DataPointCh(0, 9); // wraps to record 0: nothing drawn
    EXPECT_EQ(At(p->PlotBitmap(), 5, 35), Blue & 0xffffff);
    EXPECT_EQ(At(p->PlotBitmap(), 5, 15), 0u);

    p->DataPointCh(0, 9); // record 1: the strip of record 0 is wiped and redrawn at y = 15
    EXPECT_EQ(At(p->PlotBitmap(), 5, 15), Blue & 0xffffff);
    EXPECT_EQ(At(p->PlotBitmap(), 5, 35), 0u);
    EXPECT_EQ(At(p->MaskBitmap(), 5, 35), 0xffffffu);
    EXPECT_EQ(At(p->MaskBitmap(), 5, 15), 0u);
    EXPECT_EQ(At(p->PlotBitmap(), 45, 35), Blue & 0xffffff); // the old pass beyond the strip

    const QImage screen = Screen();
    EXPECT_EQ(At(screen, 5, 15), Blue & 0xffffff);
    EXPECT_EQ(At(screen, 5, 35), Back & 0xffffff);
    EXPECT_EQ(At(screen, 45, 35), Blue & 0xffffff);
}

// Like a sweeping recorder, each new strip wipes what earlier passes drew there:
// after a pass at 2 codes (drawn afresh at its end), a pass at 6 and part of a
// pass at 10, nothing of the first pass is left anywhere, whatever the pen and
// the pixels per record.
TEST_F(RenderingTest, SweepLeavesNothingOfEarlierPasses) {
    for (int penWidth : {1, 2, 3, 5}) {
        for (int xScale : {1, 3}) {
            SCOPED_TRACE(testing::Message() << "pen " << penWidth << " xScale " << xScale);
            p = std::make_unique<OvGraphPainter>(nullptr, 1, 8);
            SetUp();
            p->SetPenWidth(penWidth);
            p->SetXScale(xScale);
            for (int v : {2, 6, 10}) { // y = 50, 30, 10
                for (int r = 0; r < (v == 10 ? 4 : 8); ++r)
                    p->DataPointCh(0, v);
                if (v == 2)
                    p->UpdatePlot(); // a full render, as after a view change
            }
            const QImage& plot = p->PlotBitmap();
            int left = 0;
            for (int y = 50 - penWidth; y <= 50 + penWidth; ++y)
                for (int x = 0; x < plot.width(); ++x)
                    if ((plot.pixel(x, y) & 0xffffff) != 0) {
                        ++left;
                        ADD_FAILURE() << "first pass left at " << x << "," << y;
                    }
            EXPECT_EQ(left, 0);
        }
    }
}

TEST_F(RenderingTest, HistogramBarsRiseFromZeroInTheChannelColour) {
    for (int v : {3, 3, 3, 4})
        p->DataPointCh(0, v);
    p->ShowHistogram(); // codes 3 .. 4, largest count before the last increment 2
    ASSERT_EQ(p->ViewMode, OvGraphPainter::HistogramView);
    const int yZero = 60 + int(p->YBottom() * p->YPixelsPerUnit());
    const int barTop = int(60 - 3 * p->YPixelsPerUnit());
    const QImage screen = Screen();
    EXPECT_EQ(At(screen, 2, yZero - 2), Blue & 0xffffff);
    EXPECT_EQ(At(screen, 2, barTop + 1), Blue & 0xffffff);
    EXPECT_EQ(At(screen, 2, barTop - 2), Back & 0xffffff);
}

// The min/max lines belong to the time plot only.
TEST_F(RenderingTest, MinMaxLinesOnlyInTheTimePlot) {
    const QRgb Green = qRgb(0, 255, 0);
    for (bool histogram : {false, true}) {
        SCOPED_TRACE(histogram ? "histogram" : "time plot");
        p = std::make_unique<OvGraphPainter>(nullptr, 1, 8);
        SetUp();
        p->SetShowMinMax(true);
        p->SetMinMaxColor(QColor(Green));
        for (int v : {3, 3, 3, 4})
            p->DataPointCh(0, v);
        if (histogram)
            p->ShowHistogram(); // sets OverallMin 3 and OverallMax 4 itself
        p->OverallMin = 3;
        p->OverallMax = 4;
        const QImage screen = Screen();
        for (double value : {3.0, 4.0}) {
            const int y = int(60 - (value - p->YBottom()) * p->YPixelsPerUnit());
            ASSERT_TRUE(y >= 0 && y < screen.height()) << value;
            int green = 0;
            for (int x = 0; x < screen.width(); ++x)
                green += At(screen, x, y) == (Green & 0xffffff);
            EXPECT_EQ(green > 0, !histogram) << value;
        }
    }
}

// A code narrower than a pixel still gets a one-pixel column.
TEST_F(RenderingTest, NarrowHistogramBarsKeepOnePixel) {
    for (int v : {0, 1000})
        p->DataPointCh(0, v);
    p->ShowHistogram();
    ASSERT_LT(p->XPixelsPerUnit(), 1.0);
    const int x1000 = int(1000 * p->XPixelsPerUnit());
    const int yMiddle = int(60 - 0.5 * p->YPixelsPerUnit());
    EXPECT_EQ(At(p->PlotBitmap(), 0, yMiddle), Blue & 0xffffff);
    EXPECT_EQ(At(p->PlotBitmap(), x1000, yMiddle), Blue & 0xffffff);
    EXPECT_EQ(At(Screen(), x1000, yMiddle), Blue & 0xffffff);
}

TEST_F(RenderingTest, TableShowsOnlyItsBackgroundWithoutData) {
    p->ShowTable();
    const QImage screen = Screen();
    const QRgb face = At(screen, 50, 30);
    EXPECT_EQ(face, QApplication::palette().color(QPalette::Button).rgb() & 0xffffff);
}

TEST_F(RenderingTest, TableDrawsItsRulesAcrossTheControl) {
    for (int r = 0; r < 5; ++r)
        p->DataPointCh(0, r);
    p->ShowRowSpan = p->ShowRowN = p->ShowRowMean = p->ShowRowStdDev = false;
    p->ShowTable();
    const QImage screen = Screen();
    int rules = 0;
    for (int y = 0; y < screen.height(); ++y) {
        bool black = true;
        for (int x = 0; x < screen.width() && black; ++x)
            black = At(screen, x, y) == 0;
        rules += black;
    }
    EXPECT_GE(rules, 1);
}
