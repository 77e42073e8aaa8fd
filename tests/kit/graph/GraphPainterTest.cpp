/*
 * Exercises a graph painter that is not shown on screen: tests set scales, edges, channels and
 * views, then read the result back through getters or from pixels of the plot and mask images.
 * Painter builds one of a chosen size, and SetValues writes straight into a channel's ring, so a
 * test that needs the store's count of used records sets it itself. Fits and mouse events are
 * observed through callbacks. The last two tests set the platform's terminated flag and run on a
 * virtual clock, and their fixture puts the flag back.
 */
#include "Application.h"
#include "Exception.h"
#include "TickCounter.h"
#include "ChannelPalette.h"
#include "GraphPainter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>

#include "ExpectMessage.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<OvGraphPainter> Painter(int width = 150, int height = 150) {
    auto painter = std::make_unique<OvGraphPainter>(nullptr, 1, 64);
    painter->resize(width, height);
    return painter;
}

// Channel 0 holds the values at records 0.. and is shown.
void SetValues(OvGraphPainter& p, int channel, const std::vector<int32_t>& values) {
    GraphChannel& c = p.Channel(channel);
    for (size_t r = 0; r < values.size(); ++r)
        c.Data[int(r)] = values[r];
    // Writing Data directly does not go through DataPointCh, so the channel is shown here. A test
    // that wants it hidden must clear Enabled after this call.
    c.Enabled = true;
}

} // namespace

TEST(Painter, ConstructionState) {
    OvGraphPainter p(nullptr, 1, 64);
    EXPECT_EQ(p.size(), QSize(150, 150));
    EXPECT_EQ(p.ViewMode, OvGraphPainter::TimePlotView);
    EXPECT_EQ(p.GridSize(), 10);
    EXPECT_EQ(p.XScale(), 2);
    EXPECT_EQ(p.YScale(), 2);
    EXPECT_EQ(p.XPixelsPerUnit(), 5.0);
    EXPECT_EQ(p.YPixelsPerUnit(), 5.0);
    EXPECT_EQ(p.XRight(), 30);
    EXPECT_EQ(p.YTop(), 30);
    EXPECT_EQ(p.PenWidth(), 2);
    EXPECT_TRUE(p.ShowMinMax());
    EXPECT_EQ(p.MinMaxColor(), QColor(255, 255, 255));
    EXPECT_EQ(p.BackColor(), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(p.NumChannels(), 1);
    EXPECT_EQ(p.NumRecords(), 64u);
    EXPECT_EQ(p.ThisPlotColor(), QColor(0, 0, 0));
    EXPECT_EQ(p.GridBitmap().size(), QSize(150, 150));
    EXPECT_EQ(p.PlotBitmap().format(), QImage::Format_RGB32);
    EXPECT_EQ(p.MaskBitmap().size(), QSize(150, 150));
    const std::vector<bool> rows = {p.ShowRowMin,  p.ShowRowMax,        p.ShowRowSpan,
                                    p.ShowRowSum,  p.ShowRowSumSquares, p.ShowRowN,
                                    p.ShowRowMean, p.ShowRowStdDev,     p.ShowRowRms};
    EXPECT_EQ(rows, (std::vector<bool>{false, false, true, false, false, true, true, true, false}));
}

// With AutoScale on, a request goes up to the next 1, 2 or 5 times a power of ten: 11 becomes 20
// and 50 stays. 5000001 lies past the end of the series and is taken unchanged. Zero or less is
// ignored, so the expected value is the earlier scale: 1 after the empty fit, 2 from construction.
TEST(Painter, YScaleRoundsUpTheOneTwoFiveSeriesOnlyWithAutoScale) {
    struct Case {
        bool autoScale;
        int requested, expected;
    };
    const std::vector<Case> cases = {
        {true, 3, 5},
        {true, 7, 10},
        {true, 11, 20},
        {true, 50, 50},
        {true, 51, 100},
        {true, 4000000, 5000000},
        {true, 5000001, 5000001},
        {false, 3, 3},
        {false, 7, 7},
        {true, 0, 1},
        {false, 0, 2},
        {false, -4, 2},
    };
    for (const Case& tc : cases) {
        auto p = Painter();
        p->SetAutoScale(tc.autoScale); // an empty fit leaves YScale 1
        p->SetYScale(tc.requested);
        EXPECT_EQ(p->YScale(), tc.expected) << tc.requested << " auto " << tc.autoScale;
        EXPECT_DOUBLE_EQ(p->YPixelsPerUnit(), 10.0 / p->YScale());
    }
}

TEST(Painter, RejectedWritersChangeNothing) {
    auto p = Painter();
    p->SetGridSize(4);
    p->SetXScale(0);
    EXPECT_EQ(p->GridSize(), 10);
    EXPECT_EQ(p->XScale(), 2);
    p->SetGridSize(20);
    EXPECT_EQ(p->XPixelsPerUnit(), 10.0);
    EXPECT_EQ(p->YPixelsPerUnit(), 10.0);
}

// The span from the origin to the far edge gives the scale, so the origin must be set first. In
// the second case 145 * 10 / 528 + 1 = 3.7 gives 3, and 4257 * 10 / 173 + 1 = 247.07 gives 247.
// Adding 1 before truncating makes the scale larger than the exact fit, so the edge read back lies
// at or past the requested one.
TEST(Painter, RightAndTopEdgesChooseTheScale) {
    struct Case {
        int width, height, xLeft, xRight, yBottom, yTop, xScale, yScale;
    };
    const std::vector<Case> cases = {
        {528, 173, 0, 64, 0, 100, 2, 6},        // trunc(64*10/528+1), trunc(100*10/173+1)
        {528, 173, -81, 64, -81, 4176, 3, 247}, // home scales of a graph window
        {150, 150, 5, 5, 0, 0, 1, 1},           // an edge on the origin gives scale 1
    };
    for (const Case& tc : cases) {
        auto p = Painter(tc.width, tc.height);
        p->SetXLeft(tc.xLeft);
        p->SetYBottom(tc.yBottom);
        p->SetXRight(tc.xRight);
        p->SetYTop(tc.yTop);
        EXPECT_EQ(p->XScale(), tc.xScale);
        EXPECT_EQ(p->YScale(), tc.yScale);
        EXPECT_GE(p->XRight(), tc.xRight);
        EXPECT_GE(p->YTop(), tc.yTop);
    }
}

// The Y scale of 20 is already in the 1-2-5 series, so both AutoScale modes expect the same
// number. The X scale of 7 surviving with AutoScale on shows that X is not rounded to the series.
TEST(Painter, EdgesBeforeTheOriginAreRejectedKeepingTheScale) {
    for (bool autoScale : {false, true}) {
        auto p = Painter(528, 173);
        p->SetAutoScale(autoScale);
        p->SetXScale(7);
        p->SetYScale(20);
        p->SetXLeft(100);
        p->SetYBottom(100);
        p->SetXRight(40);
        p->SetYTop(99);
        EXPECT_EQ(p->XScale(), 7);
        EXPECT_EQ(p->YScale(), 20);
        EXPECT_DOUBLE_EQ(p->XPixelsPerUnit(), 10.0 / 7);
    }
}

TEST(Painter, AutoScaleNowFitsTheUsedRingAndCentresTheData) {
    struct Case {
        bool autoScale;
        int low; // the values run from low to low + 101
        int yScale, yBottom, yTop;
    };
    // Below zero the bottom moves toward zero onto the grid: -1137 becomes -1130.
    for (const Case& tc : {Case{true, 1000, 10, 960, 1133}, Case{false, 1000, 8, 976, 1114},
                           Case{true, -1101, 10, -1130, -957}}) {
        auto p = Painter(528, 173);
        std::vector<int32_t> values(64);
        for (int r = 0; r < 64; ++r)
            values[r] = tc.low + (r * 101) / 63;
        SetValues(*p, 0, values);
        p->DisplayOrvTape()->SetRecordsUsed(64);
        int notified = 0;
        QObject* sender = nullptr;
        p->SetOnScaleChange([&](QObject* s) {
            ++notified;
            sender = s;
        });
        p->SetAutoScale(tc.autoScale);
        p->AutoScaleNow();
        EXPECT_EQ(p->XLeft(), 0);
        EXPECT_EQ(p->XScale(), 2);
        EXPECT_EQ(p->YScale(), tc.yScale);
        EXPECT_EQ(p->YBottom(), tc.yBottom);
        EXPECT_EQ(p->YTop(), tc.yTop);
        EXPECT_EQ(p->RescaleThresholdYBottom(), tc.yBottom);
        EXPECT_EQ(p->RescaleThresholdYTop(), tc.yTop);
        EXPECT_EQ(p->OverallMin, tc.low);
        EXPECT_EQ(p->OverallMax, tc.low + 101);
        EXPECT_TRUE(p->AutoScaled());
        EXPECT_EQ(notified, tc.autoScale ? 2 : 1); // turning AutoScale on fits as well
        EXPECT_EQ(sender, p.get());
    }
}

TEST(Painter, ResizeRefitsWhileAutoScaleIsOn) {
    for (bool autoScale : {true, false}) {
        SCOPED_TRACE(autoScale);
        auto p = Painter(528, 173);
        std::vector<int32_t> values(64);
        for (int r = 0; r < 64; ++r)
            values[r] = 1000 + (r * 101) / 63;
        SetValues(*p, 0, values);
        p->DisplayOrvTape()->SetRecordsUsed(64);
        p->AutoScaleNow();
        p->SetAutoScale(autoScale);
        const int yScaleBefore = p->YScale();

        p->resize(264, 90);
        QImage screen(p->size(), QImage::Format_RGB32);
        p->render(&screen); // the paint notices the new size

        // What a fit at the new size gives.
        auto fresh = Painter(264, 90);
        SetValues(*fresh, 0, values);
        fresh->DisplayOrvTape()->SetRecordsUsed(64);
        fresh->SetAutoScale(true);
        if (autoScale) {
            EXPECT_EQ(p->YScale(), fresh->YScale());
            EXPECT_EQ(p->YBottom(), fresh->YBottom());
            EXPECT_EQ(p->XScale(), fresh->XScale());
            // Without this check the test would also pass if the small size happened to need the
            // old scale.
            EXPECT_NE(p->YScale(), yScaleBefore);
        } else {
            EXPECT_EQ(p->YScale(), yScaleBefore);
        }
    }
}

// Even a fit of an empty store sets AutoScaled, and moving the origin by hand clears it. The
// callback is installed after both steps, so the count covers UpdatePlot alone.
TEST(Painter, ScaleChangesByHandClearAutoScaled) {
    auto p = Painter();
    p->AutoScaleNow();
    ASSERT_TRUE(p->AutoScaled());
    p->SetXLeft(3);
    EXPECT_FALSE(p->AutoScaled());
    int notified = 0;
    p->SetOnScaleChange([&](QObject*) { ++notified; });
    p->UpdatePlot();
    EXPECT_EQ(notified, 0);
}

// The edges of the band belong to the trigger: extremes of 961 and 1132 cause no fit within 960 to
// 1133, a maximum of 1133 does. The callback is installed after SetAutoScale so that the fit made
// by that call is not counted.
TEST(Painter, ValueReachingTheBandEdgeRefitsAtTheNextValue) {
    auto p = Painter(528, 173);
    p->SetAutoScale(true); // fits once here (empty), then the band is set by hand
    p->SetRescaleThresholdYBottom(960);
    p->SetRescaleThresholdYTop(1133);
    int fits = 0;
    p->SetOnScaleChange([&](QObject*) { ++fits; });

    p->OverallMin = 961;
    p->OverallMax = 1132;
    p->DataPointCh(0, 1100);
    EXPECT_EQ(fits, 0);
    p->OverallMax = 1133; // the window widens it after each value
    p->DataPointCh(0, 1133);
    EXPECT_EQ(fits, 1);
}

TEST(Painter, NumChannelsReservesColoursAndRingsOnce) {
    auto p = Painter();
    p->SetNumChannels(2);
    p->DataPointCh(1, 7);
    p->Channel(1).PlotColor = QColor(1, 2, 3);
    p->SetNumChannels(8);
    EXPECT_EQ(p->NumChannels(), 8);
    EXPECT_EQ(p->DisplayOrvTape()->Channels().Allocated(), 8);
    EXPECT_EQ(p->Channel(1).PlotColor, QColor(1, 2, 3)); // holds values: keeps its colour
    for (int ch : {0, 2, 7}) {
        EXPECT_EQ(p->Channel(ch).PlotColor, ChannelPaletteColor(ch)) << ch;
        EXPECT_EQ(p->Channel(ch).Data.Allocated(), 64) << ch;
    }
    // Channel 3 holds no values, so a repeated reservation would give it the palette colour again.
    // Its own colour surviving shows that asking for the same or a smaller count leaves the
    // channels alone.
    p->Channel(3).PlotColor = QColor(9, 9, 9);
    p->SetNumChannels(8);
    p->SetNumChannels(4);
    EXPECT_EQ(p->Channel(3).PlotColor, QColor(9, 9, 9));
    EXPECT_EQ(p->NumChannels(), 8);
}

TEST(Painter, ClearDataKeepsShowStateColourAndSubLsbs) {
    auto p = Painter();
    p->SetNumChannels(3);
    for (int v = 0; v < 5; ++v)
        for (unsigned ch = 0; ch < 3; ++ch)
            p->DataPointCh(ch, 10 * ch + v);
    p->SetSubLsbs(2);
    p->Channel(1).Enabled = false; // hidden by its button
    p->Channel(2).Histogram[4] = 1;
    p->ClearData();
    EXPECT_EQ(p->ThisRecord(), 0u);
    EXPECT_EQ(p->ThisChannel(), 0u);
    EXPECT_EQ(p->DisplayOrvTape()->RecordsUsed(), 0u);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(p->Channel(ch).Data.Count(), 0);
        EXPECT_EQ(p->Channel(ch).Histogram.Count(), 0);
        EXPECT_EQ(p->Channel(ch).SubLsbs, 2);
        EXPECT_EQ(p->Channel(ch).PlotColor, ChannelPaletteColor(ch));
        EXPECT_FALSE(p->Channel(ch).WrittenThisRecord);
    }
    // A hidden channel stays hidden through the clear, and the next value stored in it shows it
    // again.
    EXPECT_FALSE(p->Channel(1).Enabled);
    p->DataPointCh(1, 5);
    EXPECT_TRUE(p->Channel(1).Enabled);
    EXPECT_EQ(p->Channel(1).Data.Count(), 1);
}

TEST(Painter, ResetPlotColorsRestoresTheStandardTable) {
    auto p = Painter();
    p->SetNumChannels(12);
    for (int ch = 0; ch < 12; ++ch)
        p->Channel(ch).PlotColor = QColor(1, 1, 1);
    p->ResetPlotColors();
    for (int ch = 0; ch < 12; ++ch)
        EXPECT_EQ(p->Channel(ch).PlotColor, StandardPlotColor(ch));
}

// The pool is 1, 2, 3 and 4; the hidden 100 and the NoValue slots are left out. The squared
// deviations add up to 5 and sqrt(5 / 3) = 1.290994, so the deviation divides by N - 1. The RMS
// divides by N: sqrt(30 / 4) = 2.738613.
TEST(Painter, OverallStatisticsPoolTheEnabledChannels) {
    auto p = Painter();
    SetValues(*p, 0, {1, NoValue, 2});
    SetValues(*p, 1, {3, 4});
    SetValues(*p, 2, {100});
    p->Channel(2).Enabled = false;
    p->Channel(3).Enabled = true;         // shown without values
    SetValues(*p, 4, {NoValue, NoValue}); // shown, never read
    p->UpdateOverallStatistics();
    EXPECT_EQ(p->OverallN, 4.0);
    EXPECT_DOUBLE_EQ(p->OverallMean, 2.5);
    EXPECT_NEAR(p->OverallStdDev, 1.290994, 1e-6);
    EXPECT_NEAR(p->OverallRms, 2.738613, 1e-6);
    p->UpdateOverallMinMax();
    EXPECT_TRUE(p->OverallMinMaxKnown);
    EXPECT_EQ(p->OverallMin, 1.0); // empty channels and slots take no part
    EXPECT_EQ(p->OverallMax, 4.0);
}

TEST(Painter, ClearDataForgetsTheOverallMinMax) {
    auto p = Painter();
    for (long v : {100, 3000})
        p->DataPointCh(0, v);
    p->UpdateOverallMinMax();
    ASSERT_EQ(p->OverallMin, 100.0);
    p->ClearData();
    // The flag tells a real extreme of 0 from the 0 that ClearData leaves behind.
    EXPECT_FALSE(p->OverallMinMaxKnown);
    EXPECT_EQ(p->OverallMin, 0.0);
    EXPECT_EQ(p->OverallMax, 0.0);
    p->UpdateOverallMinMax(); // still nothing to take them from
    EXPECT_FALSE(p->OverallMinMaxKnown);
}

// Fit in the histogram view: codes across, counts upward, the bars kept.
TEST(Painter, FitHistogramFitsCodesAcrossAndCountsUpward) {
    auto p = Painter(200, 100);
    std::vector<int32_t> values(40, 1000);
    values.push_back(990);
    values.push_back(1012);
    SetValues(*p, 0, values);
    p->ShowHistogram();
    // The view is moved away from the data first, so the checks below hold only if FitHistogram
    // sets both axes again.
    p->SetXLeft(0);
    p->SetXScale(50);
    p->SetYBottom(-500);
    p->SetYScale(1);
    p->FitHistogram();
    EXPECT_EQ(p->ViewMode, OvGraphPainter::HistogramView);
    EXPECT_EQ(p->XLeft(), 990);
    EXPECT_GE(p->XRight(), 1012);
    EXPECT_LE(p->XRight(), 1012 + 22);
    EXPECT_EQ(p->YBottom(), 0);
    EXPECT_GE(p->YTop(), 40);
    EXPECT_LE(p->YTop(), 80);
    EXPECT_EQ(p->Channel(0).Histogram.At(1000), 40);
    bool bars = false;
    for (int x = 0; x < p->width() && !bars; ++x)
        bars = (p->MaskBitmap().pixel(x, p->height() - 2) & 0xffffff) == 0; // painted
    EXPECT_TRUE(bars);
}

TEST(Painter, OverallMinMaxKeepsItsValuesWithoutShownChannels) {
    auto p = Painter();
    p->OverallMin = -5;
    p->OverallMax = 5;
    p->UpdateOverallMinMax();
    EXPECT_EQ(p->OverallMin, -5.0);
    EXPECT_EQ(p->OverallMax, 5.0);
}

// The scale is two to the power of SubLsbs, so 3 gives 8. For 20 the scale falls back to 1, while
// the number itself is still stored in the channels.
TEST(Painter, SubLsbsReachEveryChannel) {
    auto p = Painter();
    p->SetNumChannels(3);
    p->SetSubLsbs(3);
    EXPECT_EQ(p->SubLsbScale(), 8.0);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(p->Channel(ch).SubLsbScale, 8.0);
    p->SetSubLsbs(20);
    EXPECT_EQ(p->SubLsbScale(), 1.0);
    EXPECT_EQ(p->Channel(2).SubLsbs, 20);
}

// The code axis spans both shown channels, 3 to 21, while OverallMin and OverallMax are those of
// channel 0 alone. The count axis is fitted to 39 although code 7 occurs 40 times, because the
// largest count is taken before its last increment. AutoScale then takes the scale of 3 up to 5.
TEST(Painter, ShowHistogramScalesToCodesAndCounts) {
    struct Case {
        bool autoScale;
        int yScale;
    };
    for (const Case& tc : {Case{false, 3}, Case{true, 5}}) {
        auto p = Painter();
        p->SetAutoScale(tc.autoScale);
        std::vector<int32_t> values(40, 7);
        values.push_back(3);
        values.push_back(12);
        SetValues(*p, 0, values);
        SetValues(*p, 1, {20, 21});
        p->ShowHistogram();
        EXPECT_EQ(p->ViewMode, OvGraphPainter::HistogramView);
        EXPECT_EQ(p->XLeft(), 3);
        EXPECT_EQ(p->XScale(), 2); // trunc((21 - 3) * 10 / 150 + 1)
        EXPECT_EQ(p->YBottom(), 0);
        EXPECT_EQ(p->YScale(), tc.yScale); // m = 39: trunc(39 * 10 / 150 + 1) = 3
        EXPECT_EQ(p->OverallMin, 3.0);
        EXPECT_EQ(p->OverallMax, 12.0);
        EXPECT_EQ(p->Channel(0).Histogram.At(7), 40);
    }
}

// With no codes the extent is all zeros, so the origin moved beforehand goes back to 0 and both
// scales become trunc(0 + 1) = 1.
TEST(Painter, ShowHistogramWithoutDataShowsOnlyTheGrid) {
    auto p = Painter();
    p->SetXLeft(50);
    p->SetYBottom(-20);
    p->ShowHistogram();
    EXPECT_EQ(p->ViewMode, OvGraphPainter::HistogramView);
    EXPECT_EQ(p->XLeft(), 0);
    EXPECT_EQ(p->XScale(), 1);
    EXPECT_EQ(p->YBottom(), 0);
    EXPECT_EQ(p->YScale(), 1);
}

TEST(Painter, ViewSwitches) {
    auto p = Painter();
    p->ShowTable();
    EXPECT_EQ(p->ViewMode, OvGraphPainter::TableView);
    p->ShowTimeDomain();
    EXPECT_EQ(p->ViewMode, OvGraphPainter::TimePlotView);
}

TEST(Painter, WithoutAStoreForwardingFailsWithItsOwnText) {
    auto p = Painter();
    // The test owns the store while the painter has none. It must be handed back with release(),
    // since keeping it here as well would delete it twice.
    std::unique_ptr<TOrvTape> store(p->DisplayOrvTape());
    p->SetDisplayOrvTape(nullptr);
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { p->NumRecords(); }, "OvGraphPainter::GetNumRecords no OrvTape"},
        {[&] { p->SetNumRecords(8); }, "OvGraphPainter::SetNumRecords no OrvTape"},
        {[&] { p->ThisChannel(); }, "OvGraphPainter::GetThisChannel no OrvTape"},
        {[&] { p->SetThisChannel(1); }, "OvGraphPainter::SetThisChannel no OrvTape"},
        {[&] { p->ThisRecord(); }, "OvGraphPainter::GetThisRecord no OrvTape"},
        {[&] { p->SetThisRecord(1); }, "OvGraphPainter::SetThisRecord no OrvTape"},
        {[&] { p->ThisPlotColor(); }, "OvGraphPainter::GetThisPlotColor no OrvTape"},
        {[&] { p->SetThisPlotColor(Qt::red); }, "OvGraphPainter::SetThisPlotColor no OrvTape"},
        {[&] { p->DataPointCh(0, 1); }, "OvGraphPainter::DataPointCh FOrvTape is NULL!"},
    };
    for (const auto& [action, message] : cases)
        ExpectMessage(action, message);

    p->AutoScaleNow(); // does nothing
    EXPECT_FALSE(p->AutoScaled());
    p->RenderData();
    EXPECT_EQ(p->PlotBitmap().pixel(75, 75), qRgb(0, 0, 0));
    EXPECT_EQ(p->MaskBitmap().pixel(75, 75), qRgb(255, 255, 255));

    p->SetDisplayOrvTape(store.release()); // the painter owns it again
    EXPECT_EQ(p->NumRecords(), 64u);
}

TEST(Painter, ForwardingReachesTheStore) {
    auto p = Painter();
    p->SetNumRecords(128);
    // The channel is chosen before the colour because SetThisPlotColor writes to the current
    // channel. Record 130 wraps in a ring of 128 records to 130 - 128 = 2.
    p->SetThisChannel(2);
    p->SetThisPlotColor(QColor(4, 5, 6));
    p->SetThisRecord(130);
    TOrvTape* store = p->DisplayOrvTape();
    EXPECT_EQ(store->NumRecords(), 128u);
    EXPECT_EQ(store->Channels()[2].PlotColor, QColor(4, 5, 6));
    EXPECT_EQ(store->ThisRecord(), 2u);
}

TEST(Painter, OnMouseUpAndClickReportThePainter) {
    auto p = Painter();
    QObject* upSender = nullptr;
    QPoint at;
    int clicks = 0;
    p->SetOnMouseUp([&](QObject* s, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
        upSender = s;
        at = QPoint(x, y);
    });
    p->SetOnClick([&](QObject*) { ++clicks; });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 4), QPointF(3, 4), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(p.get(), &press);
    QApplication::sendEvent(p.get(), &release);
    EXPECT_EQ(upSender, p.get());
    EXPECT_EQ(at, QPoint(3, 4));
    EXPECT_EQ(clicks, 1);
}

TEST(Painter, NewValuesLeaveTheHistogramViewAlone) {
    auto p = Painter();
    for (int v : {3, 4, 4})
        p->DataPointCh(0, v);
    p->ShowHistogram();
    // QImage shares its pixels until one copy is painted on, so this copy keeps the picture as it
    // was. The values 9 and 1 lie outside the codes 3 to 4, so a histogram that followed them
    // would have a new low end.
    const QImage plot = p->PlotBitmap();
    const int low = p->Channel(0).Histogram.Low();
    p->DataPointCh(0, 9);
    p->DataPointCh(0, 1);
    EXPECT_EQ(p->PlotBitmap(), plot);
    EXPECT_EQ(p->Channel(0).Histogram.Low(), low);
    EXPECT_EQ(p->Channel(0).Data.Count(), 5);
}

namespace {
// Each tick read moves the virtual clock past every pump interval.
struct TerminatingApplication : ::testing::Test {
    // The second number is the step in microseconds, so each read moves on two seconds. The clock
    // is declared before the scoped source that refers to it and is therefore destroyed after it.
    platform::VirtualClock clock{0, 2'000'000};
    platform::ScopedTickSource scoped{clock};
    // The flag outlives the test, and left set it would stop rendering and counting in later
    // tests.
    void TearDown() override { platform::SetTerminated(false); }
};
} // namespace

TEST_F(TerminatingApplication, StopsTheHistogramWithoutSwitchingTheView) {
    auto p = Painter();
    SetValues(*p, 0, {1, 2, 3});
    platform::SetTerminated(true);
    p->ShowHistogram();
    EXPECT_EQ(p->ViewMode, OvGraphPainter::TimePlotView);
    EXPECT_EQ(p->OverallMin, 1.0); // taken before the first progress report
    // The pass stops at its first report, when one of the three bins for codes 1 to 3 exists.
    EXPECT_EQ(p->Channel(0).Histogram.Count(), 1);
}

TEST_F(TerminatingApplication, StopsRenderDataAfterTheFirstPump) {
    auto p = Painter();
    p->SetXScale(1);                      // 10 pixels per record
    SetValues(*p, 0, {5, 5, 5, 5, 5, 5}); // y = 125
    p->Channel(0).PlotColor = QColor(0, 0, 255);
    platform::SetTerminated(true);
    p->RenderData();
    // At YScale 2 the value 5 lies 25 pixels above the bottom, hence 150 - 25 = 125. The column x
    // = 5 lies between records 0 and 1 and x = 35 between records 3 and 4, so the stopped pass has
    // drawn the start of the line but not the later part.
    EXPECT_EQ(p->PlotBitmap().pixel(5, 125), qRgb(0, 0, 255));
    EXPECT_EQ(p->PlotBitmap().pixel(35, 125), qRgb(0, 0, 0));
    platform::SetTerminated(false);
    p->RenderData();
    EXPECT_EQ(p->PlotBitmap().pixel(35, 125), qRgb(0, 0, 255));
}
