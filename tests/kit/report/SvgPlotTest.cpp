// The plot helper on its own: ticks, thinning, gaps and text kept in the view box.
#include "PageTree.h"
#include "SvgPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using report::PlotSeries;
using report::SvgPlot;

namespace {

// Checks tick selection by calling NiceTicks directly, and checks drawing by giving series, bands
// and markers to a SvgPlot, turning it into SVG text and parsing that text back. The drawing tests
// work on the parsed elements, so they measure what a viewer would be given rather than the plot's
// internal state. They find a curve by its stroke colour, so a change of the first series' colour
// has to be made here too.
struct TickCase {
    double Min, Max;
    int Wanted;
    std::vector<double> Ticks;
};

TEST(SvgPlotTest, TicksFallOnRoundNumbersInsideTheRange) {
    // The wanted count is a target, not a limit: 0 to 4095 with 8 wanted gives a step of 500 and
    // nine ticks. Ticks are multiples of the step inside the range, so -0.53 starts at -0.4, and
    // an empty range gives none.
    const std::vector<TickCase> cases = {
        {0, 4095, 8, {0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000}},
        {-140, 10, 6, {-140, -120, -100, -80, -60, -40, -20, 0}},
        {-0.53, 0.47, 5, {-0.4, -0.2, 0, 0.2, 0.4}},
        {0, 0, 5, {}},
    };
    for (const TickCase& c : cases) {
        const auto ticks = report::NiceTicks(c.Min, c.Max, c.Wanted);
        // Stops the test on a wrong count, because the loop below indexes both lists by the size
        // of one.
        ASSERT_EQ(ticks.size(), c.Ticks.size()) << c.Min << " " << c.Max;
        for (std::size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.Ticks[i], 1e-9);
    }
}

// The coordinate pairs of every path's data.
std::size_t Points(const std::string& d) {
    // Each match consumes a whole "x y" pair, so "M10 20 L30 40" counts as 2.
    static const std::regex pair("-?[0-9.]+ -?[0-9.]+");
    return std::distance(std::sregex_iterator(d.begin(), d.end(), pair), std::sregex_iterator());
}

std::unique_ptr<pagetree::Element> Parsed(const std::string& svg) {
    std::string error;
    auto tree = pagetree::Parse(svg, error);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed parse is recorded
    // here and callers must check for null themselves.
    EXPECT_TRUE(tree) << error;
    return tree;
}

TEST(SvgPlotTest, LongSeriesAreThinnedToTwoPointsPerPixelColumnAndKeepTheirExtremes) {
    PlotSeries series;
    for (int i = 0; i < 100000; ++i) {
        series.X.push_back(i);
        // One sample of 10 among values within ±1: thinning that took every n-th sample would
        // almost surely lose it.
        series.Y.push_back(i == 51234 ? 10.0 : std::sin(i * 0.01));
    }
    SvgPlot plot({0, 99999, "x"}, {-1, 10, "y"});
    plot.Add(series);
    const auto tree = Parsed(plot.Svg("thinned"));
    ASSERT_TRUE(tree);
    const auto curves = tree->FindAll([](const pagetree::Element& e) {
        return e.Name == "path" && e.Attribute("stroke") == "#1f5fa8";
    });
    ASSERT_EQ(curves.size(), 1u);
    const std::string d = curves[0]->Attribute("d");
    EXPECT_LE(Points(d), 2 * std::size_t(SvgPlot::Width));
    // The lower bound catches thinning that drops far too much.
    EXPECT_GT(Points(d), std::size_t(SvgPlot::Width) / 2);
    // The single spike reaches the top of the plot area (y = 30).
    EXPECT_NE(d.find(" 30 "), std::string::npos);
}

TEST(SvgPlotTest, NanBreaksTheLineInsteadOfReachingTheFile) {
    PlotSeries series;
    for (int i = 0; i < 20; ++i) {
        series.X.push_back(i);
        // Samples 0 to 6 and 9 to 19 remain, so the curve needs two subpaths, each opened by its
        // own M.
        series.Y.push_back(i == 7 || i == 8 ? std::nan("") : i);
    }
    SvgPlot plot({0, 19, "x"}, {0, 19, "y"});
    plot.Add(series);
    report::PlotBand band;
    band.X = series.X;
    // The same gaps go through the band's outline, which is built from two edges.
    band.Lower = series.Y;
    band.Upper = series.Y;
    plot.Add(band);
    const std::string svg = plot.Svg("gaps");
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    const auto tree = Parsed(svg);
    ASSERT_TRUE(tree);
    const auto curve = tree->FindAll([](const pagetree::Element& e) {
        return e.Name == "path" && e.Attribute("stroke") == "#1f5fa8";
    });
    ASSERT_EQ(curve.size(), 1u);
    const std::string d = curve[0]->Attribute("d");
    EXPECT_EQ(std::count(d.begin(), d.end(), 'M'), 2);
}

TEST(SvgPlotTest, TextStaysInsideTheViewBoxEvenForWideLabelsAtTheEdges) {
    SvgPlot plot({-123456, 987654, "A long caption for the x axis (units)"},
                 {-250000, 250000, "Counts per code"});
    PlotSeries series;
    series.X = {-123456, 987654};
    series.Y = {-250000, 250000};
    series.Label = "a series with a long name";
    plot.Add(series);
    plot.Add(report::PlotMarker{987654, 250000, "spur at the corner"});
    plot.Add(report::PlotMarker{-123456, -250000, "F"});
    const auto tree = Parsed(plot.Svg("edges"));
    ASSERT_TRUE(tree);
    const auto texts = tree->FindAll([](const pagetree::Element& e) { return e.Name == "text"; });
    // Keeps the loop below from passing because hardly any text was found.
    ASSERT_GT(texts.size(), 10u);
    for (const pagetree::Element* t : texts) {
        if (t->Has("transform"))
            continue; // the rotated caption, placed by its transform
        const double x = std::stod(t->Attribute("x")), y = std::stod(t->Attribute("y"));
        // A wide glyph is about 0.65 em at 11 px.
        const double width = 7.2 * double(t->Text.size());
        const std::string anchor = t->Attribute("text-anchor");
        // The anchor decides which way text grows from x: ten characters are 72 wide, so centred
        // at 100 they span 64 to 136.
        const double left = anchor == "end" ? x - width : anchor == "middle" ? x - width / 2 : x;
        SCOPED_TRACE(t->Text);
        // The width is an estimate, so the slack grows with the number of characters.
        EXPECT_GE(left, -0.5 * t->Text.size());
        EXPECT_LE(left + width, SvgPlot::Width + 0.6 * t->Text.size());
        // y is the baseline: 11 above it covers the glyphs and 3 below it the descenders.
        EXPECT_GE(y - 11, 0.0);
        EXPECT_LE(y + 3, SvgPlot::Height);
    }
}

} // namespace
