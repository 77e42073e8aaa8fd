/*
 * Draws a channel's spectrum, code curves, histogram and time record as HTML figures. Each public
 * figure function first turns missing data into a NotAvailable figure; otherwise it copies the
 * values into series while a Range gathers their finite extremes, builds the axes from that range,
 * and wraps the SVG and a caption with PlotFigure. DNL and INL share CodeCurveFigure, and
 * TimeFigure lets TimeSamplesShown choose how much of the record to draw. The functions keep no
 * state between calls.
 */
#include "ChannelPlots.h"
#include "HtmlEscape.h"
#include "SvgPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace report {

namespace {

constexpr const char* DataColour = "#1f5fa8";
constexpr const char* FitColour = "#d35400";
constexpr const char* IdealColour = "#444444";

// The format must hold exactly one conversion, for a double; text beyond 63 characters is cut.
std::string Printf(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Only the caption is escaped here. The body is markup and goes in as it is, and kind must suit an
// attribute value as it stands.
std::string PlotFigure(const char* kind, const std::string& body, const std::string& caption) {
    return std::string("<figure class=\"plot\" data-plot=\"") + kind + "\">\n" + body +
           "\n<figcaption>" + HtmlEscape(caption) + "</figcaption>\n</figure>\n";
}

std::string NotAvailable(const char* kind, const std::string& what) {
    return std::string("<figure class=\"plot\" data-plot=\"") + kind +
           "\">\n<p class=\"na\">Not available: " + HtmlEscape(what) + "</p>\n</figure>\n";
}

PlotSeries Series(SeriesStyle style, const char* colour, std::string label, bool dashed = false) {
    PlotSeries series;
    series.Style = style;
    series.Colour = colour;
    series.Label = std::move(label);
    series.Dashed = dashed;
    return series;
}

// The limits start inverted, so the first finite value sets both and Valid stays false until then.
// NaN and infinities are skipped, which lets callers pass gaps without testing for them.
struct Range {
    double Min = std::numeric_limits<double>::infinity();
    double Max = -std::numeric_limits<double>::infinity();

    void Take(double v) {
        if (std::isfinite(v)) {
            Min = std::min(Min, v);
            Max = std::max(Max, v);
        }
    }
    bool Valid() const { return Min <= Max; }
};

// An axis around the range with a little room either side; a flat range gets
// a span of its own so the line lies in the middle.
PlotAxis Padded(Range r, std::string caption, bool withZero) {
    // With no finite value at all the axis still needs limits, so it is built around -1 to 1.
    if (!r.Valid())
        r = {-1.0, 1.0};
    if (withZero) {
        r.Min = std::min(r.Min, 0.0);
        r.Max = std::max(r.Max, 0.0);
    }
    double span = r.Max - r.Min;
    // A flat range at 5 gets a span of 5 and an axis from 4.7 to 5.3; one at 0 gets a span of 1,
    // so the axis never has zero width.
    if (span <= 0)
        span = std::max(std::abs(r.Max), 1.0);
    return {r.Min - 0.06 * span, r.Max + 0.06 * span, std::move(caption)};
}

// Hz, kHz or MHz, whichever keeps the tick labels short.
struct FrequencyUnit {
    double Scale;
    const char* Name;
};

// A unit takes over at twice its size, not at once: 1.5 MHz is shown as 1500 kHz, 2 MHz as 2 MHz.
FrequencyUnit UnitFor(double maxHz) {
    if (maxHz >= 2e6)
        return {1e6, "MHz"};
    if (maxHz >= 2e3)
        return {1e3, "kHz"};
    return {1.0, "Hz"};
}

std::string RateText(double samplesPerSecond) {
    if (samplesPerSecond >= 1e6)
        return Printf("%g MS/s", samplesPerSecond / 1e6);
    if (samplesPerSecond >= 1e3)
        return Printf("%g kS/s", samplesPerSecond / 1e3);
    return Printf("%g S/s", samplesPerSecond);
}

std::string CodeCurveFigure(const char* kind, const char* name, const CodeCurvePlot& curve) {
    if (curve.Values.empty())
        return NotAvailable(kind, std::string("the report holds no ") + name + ".");
    const std::size_t n = curve.Values.size();
    PlotSeries values = Series(SeriesStyle::Line, DataColour, name);
    PlotBand band;
    band.Colour = DataColour;
    band.Label = "uncertainty";
    Range range;
    std::size_t untested = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = curve.MinCode + double(i);
        const double v = curve.Values[i];
        // The band may be shorter than the curve. A code without an uncertainty gets NaN limits,
        // which the range skips, while its value still counts.
        const double b = i < curve.Band.size() ? curve.Band[i] : std::nan("");
        values.X.push_back(x);
        values.Y.push_back(v);
        band.X.push_back(x);
        band.Lower.push_back(v - b);
        band.Upper.push_back(v + b);
        range.Take(v);
        range.Take(v - b);
        range.Take(v + b);
        // A value that is not finite marks an untested code; it keeps its place in the series, so
        // later codes stay at their own x, and is counted for the caption.
        if (!std::isfinite(v))
            ++untested;
    }
    const int lastCode = curve.MinCode + int(n) - 1;
    // Zero is kept on the LSB axis even when all values lie on one side of it.
    SvgPlot plot({double(curve.MinCode), double(lastCode), "Code"},
                 Padded(range, std::string(name) + " (LSB)", true));
    plot.Add(std::move(band));
    plot.Add(std::move(values));
    std::string caption = std::string(name) + " against code, codes " +
                          std::to_string(curve.MinCode) + " to " + std::to_string(lastCode) +
                          "; shaded: its uncertainty either side.";
    if (untested > 0)
        caption += " Gaps: " + std::to_string(untested) + (untested == 1 ? " code" : " codes") +
                   " not tested.";
    return PlotFigure(kind, plot.Svg(std::string(name) + " against code"), caption);
}

} // namespace

// Bin k lies at k times BinHz, so the last bin sets the end of the frequency axis. The level axis
// is rounded out to tens: a lowest level of -123.4 dBFS puts the floor at -130.
std::string SpectrumFigure(const SpectrumPlot& s) {
    const std::size_t bins = s.LevelDbfs.size();
    // A single bin would give an axis of no width, as the end is BinHz times bins minus one. The
    // negated comparison also refuses a NaN bin width.
    if (bins < 2 || !(s.BinHz > 0))
        return NotAvailable("spectrum", "the report holds no spectrum.");
    const double nyquist = s.BinHz * double(bins - 1);
    const FrequencyUnit unit = UnitFor(nyquist);
    Range range;
    for (const double level : s.LevelDbfs)
        range.Take(level);
    if (!range.Valid())
        return NotAvailable("spectrum", "the spectrum holds no finite level.");
    // The floor follows the data down to -160 dBFS; room above 0 dBFS keeps
    // the fundamental's label inside the plot.
    const double floor = std::clamp(std::floor(range.Min / 10) * 10, -160.0, -20.0);
    // A peak of -0.5 dBFS puts the top at 10, and one of 3 dBFS at 20.
    const double top = std::max(0.0, std::ceil(range.Max / 10) * 10) + 10;
    SvgPlot plot({0.0, nyquist / unit.Scale, std::string("Frequency (") + unit.Name + ")"},
                 {floor, top, "Level (dBFS)"});
    PlotSeries line = Series(SeriesStyle::Line, DataColour, "");
    line.X.reserve(bins);
    line.Y.reserve(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        line.X.push_back(double(k) * s.BinHz / unit.Scale);
        line.Y.push_back(s.LevelDbfs[k]);
    }
    plot.Add(std::move(line));
    // Markers come in Hz and must be scaled by the same unit as the line, or they would miss their
    // bins.
    for (const Marker& m : s.Markers)
        plot.Add(PlotMarker{m.X / unit.Scale, m.Y, m.Label});
    std::string caption = "Spectrum of run " + std::to_string(s.Run) + ": " + std::to_string(bins) +
                          " bins of " + Printf("%.4g", s.BinHz) + " Hz from 0 to " +
                          Printf("%.6g", nyquist / unit.Scale) + " " + unit.Name +
                          ". F: the fundamental; 2 to 6: its harmonics; spur: the " +
                          "largest other spur.";
    // This happens only when the clamp held the floor at -160, since otherwise the floor is
    // rounded down from the lowest level.
    if (range.Min < floor)
        caption += " Levels below " + Printf("%.0f", floor) + " dBFS are drawn at the floor.";
    return PlotFigure("spectrum", plot.Svg("Spectrum of run " + std::to_string(s.Run)), caption);
}

std::string DnlFigure(const CodeCurvePlot& dnl) {
    return CodeCurveFigure("dnl", "DNL", dnl);
}

std::string InlFigure(const CodeCurvePlot& inl) {
    return CodeCurveFigure("inl", "INL", inl);
}

std::string HistogramFigure(const HistogramPlot& h) {
    const std::size_t n = h.Counts.size();
    if (n == 0)
        return NotAvailable("histogram", "the report holds no code histogram.");
    PlotSeries counts = Series(SeriesStyle::Step, DataColour, "counts");
    PlotSeries ideal = Series(SeriesStyle::Line, IdealColour, "ideal", true);
    Range range;
    for (std::size_t i = 0; i < n; ++i) {
        counts.X.push_back(h.MinCode + double(i));
        counts.Y.push_back(double(h.Counts[i]));
        range.Take(double(h.Counts[i]));
    }
    // The ideal counts have a length of their own and may be absent, so they are walked separately
    // from the measured ones.
    for (std::size_t i = 0; i < h.Ideal.size(); ++i) {
        ideal.X.push_back(h.MinCode + double(i));
        ideal.Y.push_back(h.Ideal[i]);
        range.Take(h.Ideal[i]);
    }
    // A sine's end codes collect many times the middle's counts: clip the
    // axis so the middle codes stay readable.
    const double middle = h.Ideal.empty() ? std::nan("") : h.Ideal[h.Ideal.size() / 2];
    // Without ideal counts the middle is NaN and nothing is clipped. With a middle of 500, a
    // highest count of 4000 is clipped at 1000, while one of 900 fits and the axis ends at 954.
    const bool clipped = std::isfinite(middle) && middle > 0 && range.Max > 2 * middle;
    const double top = clipped ? 2 * middle : std::max(range.Max, 1.0) * 1.06;
    const int lastCode = h.MinCode + int(n) - 1;
    // The axis runs one past the last code, so codes 1 to 3 span 1 to 4 and the last step has its
    // full width.
    SvgPlot plot({double(h.MinCode), double(lastCode) + 1, "Code"}, {0.0, top, "Counts"});
    plot.Add(std::move(counts));
    if (!h.Ideal.empty())
        plot.Add(std::move(ideal));
    std::string caption =
        "Counts per code, codes " + std::to_string(h.MinCode) + " to " + std::to_string(lastCode);
    caption += h.Ideal.empty() ? "." : ", and the counts an ideal converter would give (dashed).";
    if (clipped)
        caption += " The axis ends at twice the middle code's ideal count (" +
                   Printf("%.0f", 2 * middle) + "); the end codes reach " +
                   Printf("%.0f", range.Max) + ".";
    return PlotFigure("histogram", plot.Svg("Counts per code"), caption);
}

std::size_t TimeSamplesShown(const TimePlot& t) {
    const std::size_t n = t.Codes.size();
    // The fitted sine is preferred for finding periods, but only when it matches the record in
    // length, because the loop below indexes it up to n.
    const std::vector<double>& s = t.Fitted.size() == n ? t.Fitted : t.Codes;
    Range range;
    for (const double v : s)
        range.Take(v);
    // A flat or wholly non-finite signal has no periods to count, so at most the first 256 samples
    // are shown.
    if (!range.Valid() || range.Max == range.Min)
        return std::min<std::size_t>(n, 256);
    // Rising crossings of the middle, with some hysteresis against noise.
    const double mid = (range.Max + range.Min) / 2;
    const double hysteresis = (range.Max - range.Min) * 0.1;
    bool armed = false;
    int crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(s[i]))
            continue;
        // A crossing counts only after the signal has dipped below the lower threshold, so noise
        // around the middle is not counted twice. A sine with a period of 100 samples, starting at
        // its middle and rising, is armed at 54, counts its first crossing at 104 and its fifth at
        // 504, and 505 samples are shown.
        if (s[i] < mid - hysteresis)
            armed = true;
        else if (armed && s[i] > mid + hysteresis) {
            armed = false;
            if (++crossings == 5)
                return std::min(n, std::max<std::size_t>(64, i + 1));
        }
    }
    return n;
}

std::string TimeFigure(const TimePlot& t) {
    const std::size_t n = t.Codes.size();
    if (n == 0)
        return NotAvailable("time", "the report holds no record.");
    const std::size_t shown = TimeSamplesShown(t);
    // This is the same length test as in TimeSamplesShown; it also keeps the reads of Fitted below
    // within bounds.
    const bool fitted = t.Fitted.size() == n;
    // Up to 800 samples are drawn as separate points, more as a joined line.
    PlotSeries codes =
        Series(shown <= 800 ? SeriesStyle::Points : SeriesStyle::Line, DataColour, "samples");
    PlotSeries fit = Series(SeriesStyle::Line, FitColour, "fitted sine");
    Range range;
    for (std::size_t i = 0; i < shown; ++i) {
        codes.X.push_back(double(i));
        codes.Y.push_back(t.Codes[i]);
        range.Take(t.Codes[i]);
        if (fitted) {
            fit.X.push_back(double(i));
            fit.Y.push_back(t.Fitted[i]);
            range.Take(t.Fitted[i]);
        }
    }
    // Taking at least two samples for the axis gives a one-sample record the span 0 to 1 instead
    // of no width.
    SvgPlot plot({0.0, double(std::max<std::size_t>(shown, 2) - 1), "Sample"},
                 Padded(range, "Code", false));
    plot.Add(std::move(codes));
    if (fitted)
        plot.Add(std::move(fit));
    // At least one sample is shown once n is above zero, so shown - 1 cannot wrap.
    std::string caption = "Run " + std::to_string(t.Run) + ", samples 0 to " +
                          std::to_string(shown - 1) + " of " + std::to_string(n);
    if (t.SampleRate > 0)
        caption += " at " + RateText(t.SampleRate);
    caption += fitted ? "; line: the fitted sine." : "; no fitted sine.";
    return PlotFigure("time", plot.Svg("Record of run " + std::to_string(t.Run)), caption);
}

} // namespace report
