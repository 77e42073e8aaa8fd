/*
 * Draws a line, step or point plot with bands and peak markers as SVG text. Data is collected
 * through the Add overloads, and Svg then turns it into one element without changing the plot. Px
 * and Py map data to view box coordinates for the grid, series, bands and markers, so these share
 * one scale. Values that are not finite split a series or band into separate pieces, and long
 * pieces of a series are thinned to what the pixel columns can show, which bounds the size of the
 * text. Pieces are painted in the order they are written, so axes lie at the back and the legend
 * in front.
 */
#include "SvgPlot.h"
#include "HtmlEscape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace report {

namespace {

// The plot area inside the view box; the margins hold the tick labels, the
// axis captions and, on top, the legend.
constexpr double Left = 66.0;
// Measured from the far edge, so the plot area follows the view box when its size changes while
// the margins stay the same.
constexpr double Right = SvgPlot::Width - 14.0;
constexpr double Top = 30.0;
// SVG counts y downwards, so Bottom is the larger number and Py subtracts from it.
constexpr double Bottom = SvgPlot::Height - 44.0;
constexpr double FontSize = 11.0;
// A generous average glyph width of the sans-serif fonts at FontSize, to keep
// text off the edges without measuring it.
constexpr double CharWidth = 6.6;

double TextWidth(const std::string& text) {
    // Count characters, not the bytes of their UTF-8 form.
    double chars = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped. The plus-minus sign
    // is two bytes but counts once, so "±1" measures 2 * 6.6 = 13.2.
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            chars += 1;
    return chars * CharWidth;
}

std::string TickText(double value, double step) {
    // Takes just enough decimals to tell neighbouring ticks apart, at most two. A step of 0.5
    // gives ceil(0.301) = 1, 0.05 gives 2, and 10 gives 0. The small 1e-9 stops rounding in the
    // logarithm from adding a decimal at exact powers of ten.
    const int decimals = std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 2);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    // Text made only of minus, zeros and points is a zero, so "-0.0" and "0.00" both become a
    // plain "0".
    if (out.find_first_not_of("-0.") == std::string::npos)
        out = "0";
    return out;
}

// Text at (x, y) moved inward so that it stays in the view box.
std::string Text(double x, double y, const std::string& text, const char* anchor,
                 const std::string& extra = "") {
    // The room needed depends on the anchor: half the width on both sides for middle, all of it to
    // the left for end and to the right for start. Two units are kept free at the edges.
    const double width = TextWidth(text);
    std::string a = anchor;
    if (a == "middle") {
        x = std::clamp(x, 2 + width / 2, SvgPlot::Width - 2 - width / 2);
    } else if (a == "end") {
        x = std::clamp(x, 2 + width, SvgPlot::Width - 2);
    } else {
        x = std::clamp(x, 2.0, SvgPlot::Width - 2 - width);
    }
    // Y is the baseline, so it is held at least one font size below the top, or the glyphs would
    // be cut off.
    y = std::clamp(y, FontSize, SvgPlot::Height - 3);
    return "<text x=\"" + SvgNumber(x) + "\" y=\"" + SvgNumber(y) + "\" text-anchor=\"" + a + "\"" +
           extra + ">" + HtmlEscape(text) + "</text>";
}

// Index ranges of a series between NaNs.
template <typename Finite>
std::vector<std::pair<std::size_t, std::size_t>> FiniteRanges(std::size_t n, Finite finite) {
    // The ranges are half open. With values finite at 0, 1 and 3 out of four the result is 0 to 2
    // and 3 to 4.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t i = 0;
    while (i < n) {
        while (i < n && !finite(i))
            ++i;
        const std::size_t begin = i;
        while (i < n && finite(i))
            ++i;
        // After trailing gaps begin equals n, and this test keeps an empty range from being added.
        // Callers can therefore read the first element of each range unchecked.
        if (i > begin)
            ranges.emplace_back(begin, i);
    }
    return ranges;
}

} // namespace

// Returns ticks in rising order that lie within the limits, or none when the limits are not
// finite, are equal or reversed, or no tick is wanted. Callers must cope with fewer ticks than
// they asked for.
std::vector<double> NiceTicks(double min, double max, int wanted) {
    if (!std::isfinite(min) || !std::isfinite(max) || max <= min || wanted < 1)
        return {};
    // Of the steps 1, 2 and 5 times a power of ten, the one whose tick count
    // comes closest to the wanted one; the wider step on a tie.
    const double rough = (max - min) / wanted;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 0;
    double bestMiss = 0;
    // For 0 to 10 with 8 wanted, rough is 1.25 and magnitude 1. The steps 10, 5, 2, 1 and 0.5 give
    // 2, 3, 6, 11 and 21 ticks, so 2 wins with a miss of 2. Going from wide to narrow with a
    // strict comparison is what makes the wider step win a tie.
    for (const double f : {10.0, 5.0, 2.0, 1.0, 0.5}) {
        const double candidate = f * magnitude;
        const double count =
            std::floor(max / candidate + 1e-9) - std::ceil(min / candidate - 1e-9) + 1;
        const double miss = std::abs(count - wanted);
        if (step == 0 || miss < bestMiss) {
            step = candidate;
            bestMiss = miss;
        }
    }
    std::vector<double> ticks;
    // The first multiple of the step at or above min. The 1e-9 allowances here and in the loop
    // keep a tick that lies on a limit from being lost to rounding.
    const double first = std::ceil(min / step - 1e-9) * step;
    // Adding the step repeatedly can leave a tiny remainder where zero should be; it is set to an
    // exact 0.
    for (double t = first; t <= max + step * 1e-9; t += step)
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
    return ticks;
}

std::string SvgNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string out = text;
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0)
        out.resize(out.size() - 2);
    if (out == "-0")
        out = "0";
    return out;
}

SvgPlot::SvgPlot(PlotAxis x, PlotAxis y) : FX(std::move(x)), FY(std::move(y)) {
    // Px and Py divide by the length of the axis, so an empty or reversed one is made one unit
    // long: 5 to 5 becomes 5 to 6. The negated comparison also catches a Max that is NaN.
    if (!(FX.Max > FX.Min))
        FX.Max = FX.Min + 1;
    if (!(FY.Max > FY.Min))
        FY.Max = FY.Min + 1;
}

void SvgPlot::Add(PlotSeries series) {
    FSeries.push_back(std::move(series));
}
void SvgPlot::Add(PlotBand band) {
    FBands.push_back(std::move(band));
}
void SvgPlot::Add(PlotMarker marker) {
    FMarkers.push_back(std::move(marker));
}

double SvgPlot::Px(double x) const {
    // Maps Min to Left and Max to Right. Unlike Py it does not hold the value inside the axis, so
    // code that needs x inside the frame limits it itself.
    return Left + (x - FX.Min) / (FX.Max - FX.Min) * (Right - Left);
}

// Values beyond the axis are drawn at its end, so a clipped axis shows a flat top.
double SvgPlot::Py(double y) const {
    y = std::clamp(y, FY.Min, FY.Max);
    // The subtraction turns the axis over: Min lands on Bottom, Max on Top. Callers filter out NaN
    // before this, as clamping would not remove it.
    return Bottom - (y - FY.Min) / (FY.Max - FY.Min) * (Bottom - Top);
}

// Gathers all grid lines in one path and all labels in one group, so stroke and fill are written
// once. The labels are written after the grid and the frame and so lie over them.
std::string SvgPlot::AxesSvg() const {
    std::string grid, labels;
    const auto xTicks = NiceTicks(FX.Min, FX.Max, 8);
    // The step is read back from the first two ticks to choose the decimals; with fewer than two
    // there is nothing to measure and 1 is used.
    const double xStep = xTicks.size() > 1 ? xTicks[1] - xTicks[0] : 1.0;
    for (const double t : xTicks) {
        const std::string px = SvgNumber(Px(t));
        // Each line runs 4 units past the frame, which makes the tick mark without a path of its
        // own. The y lines do the same at the left.
        grid += "M" + px + " " + SvgNumber(Top) + "V" + SvgNumber(Bottom + 4);
        labels += Text(Px(t), Bottom + 16, TickText(t, xStep), "middle");
    }
    const auto yTicks = NiceTicks(FY.Min, FY.Max, 6);
    const double yStep = yTicks.size() > 1 ? yTicks[1] - yTicks[0] : 1.0;
    for (const double t : yTicks) {
        const std::string py = SvgNumber(Py(t));
        grid += "M" + SvgNumber(Left - 4) + " " + py + "H" + SvgNumber(Right);
        labels += Text(Left - 7, Py(t) + 4, TickText(t, yStep), "end");
    }
    std::string out = "<path d=\"" + grid + "\" stroke=\"#d8d8d8\" stroke-width=\"0.8\"/>";
    out += "<rect x=\"" + SvgNumber(Left) + "\" y=\"" + SvgNumber(Top) + "\" width=\"" +
           SvgNumber(Right - Left) + "\" height=\"" + SvgNumber(Bottom - Top) +
           "\" fill=\"none\" stroke=\"#555\" stroke-width=\"1\"/>";
    out += "<g fill=\"#333\">" + labels;
    out += Text((Left + Right) / 2, Height - 8, FX.Caption, "middle");
    // The y caption runs upwards along the left edge.
    const double mid = (Top + Bottom) / 2;
    // Written directly rather than through Text, which would move the point (0, 0) into the view
    // box before the transform is applied and so shift the caption.
    out += "<text x=\"0\" y=\"0\" text-anchor=\"middle\" transform=\"translate(14 " +
           SvgNumber(mid) + ") rotate(-90)\">" + HtmlEscape(FY.Caption) + "</text>";
    out += "</g>";
    return out;
}

std::string SvgPlot::SeriesSvg(const PlotSeries& s) const {
    // X and Y should be equally long; where they differ, the surplus of the longer one is ignored.
    const std::size_t n = std::min(s.X.size(), s.Y.size());
    const auto ranges = FiniteRanges(
        n, [&](std::size_t i) { return std::isfinite(s.X[i]) && std::isfinite(s.Y[i]); });
    const double columns = Right - Left;
    std::string d;
    for (const auto& [begin, end] : ranges) {
        const std::size_t count = end - begin;
        std::vector<std::pair<double, double>> points; // in pixels
        // A column yields at most two points, so a thinned piece stays bounded by the width
        // however many samples it has. This test comes before the style, so a dense step series is
        // drawn through its extremes and not as steps.
        if (double(count) > columns / 2) {
            // More points than the columns can show: keep each pixel column's
            // lowest and highest value, in the order they come.
            std::size_t i = begin;
            while (i < end) {
                const double column = std::floor(Px(s.X[i]));
                std::size_t lo = i, hi = i, j = i;
                // Gathers the run of neighbours in the same pixel column, which relies on X being
                // in order. For values 3, 9, 1, 4 the highest is at 1 and the lowest at 2, so 9 is
                // written and then 1. If all are equal, lo and hi stay the same and one point is
                // enough.
                for (; j < end && std::floor(Px(s.X[j])) == column; ++j) {
                    if (s.Y[j] < s.Y[lo])
                        lo = j;
                    if (s.Y[j] > s.Y[hi])
                        hi = j;
                }
                // The centre of the pixel column; at the right end of the axis it could lie half a
                // unit outside the frame, so it is limited.
                const double x = std::clamp(column + 0.5, Left, Right);
                points.emplace_back(x, Py(s.Y[std::min(lo, hi)]));
                if (lo != hi)
                    points.emplace_back(x, Py(s.Y[std::max(lo, hi)]));
                i = j;
            }
        } else if (s.Style == SeriesStyle::Step) {
            // Each value holds from its x to the next one's; the last for one step more.
            for (std::size_t i = begin; i < end; ++i) {
                const double x0 = s.X[i];
                // With X of 3 and 4 the last step runs to 2 * 4 - 3 = 5, the same width as the one
                // before it. A lone value gets a width of 1. The end is then held at Right so that
                // the last step does not leave the frame.
                const double x1 = i + 1 < end ? s.X[i + 1]
                                  : i > begin ? 2 * s.X[i] - s.X[i - 1]
                                              : s.X[i] + 1;
                points.emplace_back(Px(x0), Py(s.Y[i]));
                points.emplace_back(std::min(Px(x1), Right), Py(s.Y[i]));
            }
        } else {
            for (std::size_t i = begin; i < end; ++i)
                points.emplace_back(Px(s.X[i]), Py(s.Y[i]));
        }
        if (s.Style == SeriesStyle::Points) {
            for (const auto& [x, y] : points)
                d += "M" + SvgNumber(x) + " " + SvgNumber(y) + "h0";
        } else {
            // Three points give "M1 2L3 4 5 6": after the L further pairs continue the line
            // without a letter. Each range starts with its own M, which leaves the gap open where
            // values were not finite.
            for (std::size_t k = 0; k < points.size(); ++k)
                d += (k == 0   ? "M"
                      : k == 1 ? "L"
                               : " ") +
                     SvgNumber(points[k].first) + " " + SvgNumber(points[k].second);
        }
    }
    // A series with nothing finite adds no element, rather than a path without data.
    if (d.empty())
        return "";
    // Points are zero-length strokes with round caps: one path, small file.
    if (s.Style == SeriesStyle::Points)
        return "<path d=\"" + d + "\" stroke=\"" + s.Colour + "\" stroke-width=\"" +
               (double(n) > columns / 4 ? "2.2" : "3.2") +
               "\" stroke-linecap=\"round\" fill=\"none\"/>";
    return "<path d=\"" + d + "\" stroke=\"" + s.Colour +
           "\" stroke-width=\"1.2\" stroke-linejoin=\"round\" fill=\"none\"" +
           (s.Dashed ? " stroke-dasharray=\"5 3\"" : "") + "/>";
}

// Builds a closed outline for each finite range: along the upper edge from left to right, back
// along the lower edge, then closed. A point counts only if its x and both edges are finite.
std::string SvgPlot::BandSvg(const PlotBand& b) const {
    const std::size_t n = std::min({b.X.size(), b.Lower.size(), b.Upper.size()});
    const auto ranges = FiniteRanges(n, [&](std::size_t i) {
        return std::isfinite(b.X[i]) && std::isfinite(b.Lower[i]) && std::isfinite(b.Upper[i]);
    });
    std::string d;
    for (const auto& [begin, end] : ranges) {
        // Per pixel column the widest extent, so thinning never narrows the band.
        std::vector<double> xs, lows, highs;
        for (std::size_t i = begin; i < end; ++i) {
            const double x = std::clamp(std::floor(Px(b.X[i])) + 0.5, Left, Right);
            // Equal columns give exactly the same x from the same calculation, so comparing with
            // == works. Extents of 1 to 4 and 2 to 6 in one column merge to 1 to 6.
            if (!xs.empty() && xs.back() == x) {
                lows.back() = std::min(lows.back(), b.Lower[i]);
                highs.back() = std::max(highs.back(), b.Upper[i]);
            } else {
                xs.push_back(x);
                lows.push_back(b.Lower[i]);
                highs.push_back(b.Upper[i]);
            }
        }
        if (xs.size() == 1) { // one point: a sliver a pixel wide
            xs.push_back(xs[0] + 1);
            lows.push_back(lows[0]);
            highs.push_back(highs[0]);
        }
        for (std::size_t k = 0; k < xs.size(); ++k)
            d += (k == 0   ? "M"
                  : k == 1 ? "L"
                           : " ") +
                 SvgNumber(xs[k]) + " " + SvgNumber(Py(highs[k]));
        // The index is tested before it is lowered, so the unsigned count runs from size - 1 down
        // to 0 and stops there without wrapping.
        for (std::size_t k = xs.size(); k-- > 0;)
            d += " " + SvgNumber(xs[k]) + " " + SvgNumber(Py(lows[k]));
        d += "Z";
    }
    if (d.empty())
        return "";
    return "<path d=\"" + d + "\" fill=\"" + b.Colour +
           "\" fill-opacity=\"0.22\" stroke=\"none\"/>";
}

// Works in three passes: filter and sort by x, merge markers that nearly coincide, then place each
// label against those already placed. The outcome depends on this order, since merging looks only
// at the previous marker.
std::string SvgPlot::MarkersSvg() const {
    std::string shapes, labels;
    struct Box {
        double X0, X1, Y;
    };
    std::vector<Box> placed;
    std::vector<PlotMarker> sorted;
    // Markers outside the x axis are dropped, as they would point at nothing. One outside the y
    // axis is kept, because Py draws it at the end of the axis.
    for (const PlotMarker& m : FMarkers)
        if (std::isfinite(m.X) && std::isfinite(m.Y) && m.X >= FX.Min && m.X <= FX.Max)
            sorted.push_back(m);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PlotMarker& a, const PlotMarker& b) { return a.X < b.X; });
    // Markers on the same pixel column (an aliased harmonic on the spur) share
    // one label, at the higher of their levels.
    std::vector<PlotMarker> merged;
    for (const PlotMarker& m : sorted) {
        // The distance is taken to the first marker of the group, whose X is kept, so a chain
        // cannot drift. At 10, 11.5 and 12.5 pixels the second joins the first, while the third is
        // 2.5 away and starts a new group.
        if (!merged.empty() && std::abs(Px(merged.back().X) - Px(m.X)) < 2) {
            merged.back().Label += ", " + m.Label;
            merged.back().Y = std::max(merged.back().Y, m.Y);
        } else {
            merged.push_back(m);
        }
    }
    for (const PlotMarker& m : merged) {
        const double x = Px(m.X), y = Py(m.Y);
        // A triangle standing on its tip, 2 units above the point so that the peak itself stays
        // visible. It ends 8 above the point, and the label's baseline starts at 11.
        shapes += "M" + SvgNumber(x) + " " + SvgNumber(y - 2) + "l-3.5 -6h7z";
        // Labels stack upwards where they would touch a neighbour's.
        const double half = TextWidth(m.Label) / 2 + 1.5;
        // Without a legend the top margin is free for the labels of high peaks.
        const double highest = HasLegend() ? Top + FontSize : FontSize + 2;
        // Starts just above the triangle, but not higher than the top limit. HasLegend decides
        // that limit, so giving a series or band a label also moves the marker labels of high
        // peaks.
        double ty = std::max(y - 11, highest);
        constexpr double Line = FontSize + 2;
        // A move may run into another label, so the search is repeated. With a legend the limit is
        // 41: a clash at 49 would go to 36, which is too high, so the label goes down to 62. Six
        // tries bound the loop, and the last position is then taken.
        for (int tries = 0; tries < 6; ++tries) {
            const auto clash = std::find_if(placed.begin(), placed.end(), [&](const Box& b) {
                return x - half < b.X1 && x + half > b.X0 && std::abs(ty - b.Y) < Line;
            });
            if (clash == placed.end())
                break;
            // Above the label in the way, or below it where the top is near.
            ty = clash->Y - Line < highest ? clash->Y + Line : clash->Y - Line;
        }
        // Recorded after the search, so later markers avoid the final position and not the first
        // attempt.
        placed.push_back({x - half, x + half, ty});
        labels += Text(x, ty, m.Label, "middle");
    }
    if (shapes.empty())
        return "";
    return "<path d=\"" + shapes +
           "\" fill=\"#c0392b\"/><g fill=\"#8e1b10\" font-weight=\"bold\">" + labels + "</g>";
}

// An entry without a label has no place in the legend, so a plot whose bands and series are all
// unlabelled has none. This has to agree with the test in LegendSvg.
bool SvgPlot::HasLegend() const {
    return std::any_of(FBands.begin(), FBands.end(),
                       [](const PlotBand& b) { return !b.Label.empty(); }) ||
           std::any_of(FSeries.begin(), FSeries.end(),
                       [](const PlotSeries& s) { return !s.Label.empty(); });
}

std::string SvgPlot::LegendSvg() const {
    std::string out;
    double x = Left;
    const double y = Top - 11;
    // Captures x by reference and moves it on past each entry: 24 for the sample, the text width
    // and a gap of 16. A label of three characters advances it by 24 + 19.8 + 16 = 59.8. An empty
    // label takes no room.
    auto item = [&](const std::string& label, const std::string& sample) {
        if (label.empty())
            return;
        out += sample;
        out += Text(x + 24, y + 4, label, "start");
        x += 24 + TextWidth(label) + 16;
    };
    for (const PlotBand& b : FBands)
        item(b.Label, "<rect x=\"" + SvgNumber(x) + "\" y=\"" + SvgNumber(y - 5) +
                          "\" width=\"18\" height=\"10\" fill=\"" + b.Colour +
                          "\" fill-opacity=\"0.22\"/>");
    for (const PlotSeries& s : FSeries) {
        // The sample is built from the current x before item moves it on. It repeats the series'
        // colour, dashes and point style, so a change in SeriesSvg should be carried over here.
        const std::string xs = SvgNumber(x), ys = SvgNumber(y);
        const std::string sample = s.Style == SeriesStyle::Points
                                       ? "<path d=\"M" + SvgNumber(x + 9) + " " + ys +
                                             "h0\" stroke=\"" + s.Colour +
                                             "\" stroke-width=\"3.2\" stroke-linecap=\"round\"/>"
                                       : "<path d=\"M" + xs + " " + ys + "h18\" stroke=\"" +
                                             s.Colour + "\" stroke-width=\"1.6\"" +
                                             (s.Dashed ? " stroke-dasharray=\"5 3\"" : "") + "/>";
        item(s.Label, sample);
    }
    return out.empty() ? "" : "<g fill=\"#333\">" + out + "</g>";
}

// Axes come first, then bands, so that curves stay visible over them, and markers after the curves
// they point at. Within a kind, the order of the Add calls decides which one lies on top. The
// title names the image for assistive programs.
std::string SvgPlot::Svg(const std::string& title) const {
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      SvgNumber(Width) + " " + SvgNumber(Height) +
                      "\" role=\"img\" font-family=\"system-ui, sans-serif\" font-size=\"" +
                      SvgNumber(FontSize) + "\"><title>" + HtmlEscape(title) + "</title>";
    out += AxesSvg();
    for (const PlotBand& b : FBands)
        out += BandSvg(b);
    for (const PlotSeries& s : FSeries)
        out += SeriesSvg(s);
    out += MarkersSvg();
    out += LegendSvg();
    out += "</svg>";
    return out;
}

} // namespace report
