// A small x/y plot drawn as an inline <svg> element for the report page: lines,
// steps or points, a shaded band, labelled markers, axes with ticks and a
// legend. Long series are thinned to what the plot's pixel columns can show,
// and coordinates carry one decimal, so a page with many plots stays small.
#pragma once
#include <string>
#include <vector>

namespace report {

struct PlotAxis {
    double Min = 0.0;
    double Max = 1.0;
    std::string Caption; // "Frequency (kHz)"
};

enum class SeriesStyle { Line, Step, Points };

struct PlotSeries {
    std::vector<double> X;
    std::vector<double> Y; // NaN breaks the line
    SeriesStyle Style = SeriesStyle::Line;
    std::string Colour = "#1f5fa8";
    std::string Label; // in the legend; empty: not listed
    bool Dashed = false;
};

// The area between Lower and Upper; NaN in either leaves a gap.
struct PlotBand {
    std::vector<double> X;
    std::vector<double> Lower;
    std::vector<double> Upper;
    std::string Colour = "#1f5fa8";
    std::string Label;
};

struct PlotMarker {
    double X = 0.0;
    double Y = 0.0;
    std::string Label;
};

// Rounded tick positions covering [min, max], about `wanted` of them.
std::vector<double> NiceTicks(double min, double max, int wanted);

// A coordinate as the SVG carries it: at most one decimal, no "-0".
std::string SvgNumber(double value);

class SvgPlot {
public:
    static constexpr double Width = 640.0;
    static constexpr double Height = 300.0;

    SvgPlot(PlotAxis x, PlotAxis y);

    void Add(PlotSeries series);
    void Add(PlotBand band);
    void Add(PlotMarker marker);

    // The whole <svg> element; `title` names the plot for screen readers.
    std::string Svg(const std::string& title) const;

private:
    double Px(double x) const;
    double Py(double y) const;
    std::string AxesSvg() const;
    std::string SeriesSvg(const PlotSeries& series) const;
    std::string BandSvg(const PlotBand& band) const;
    std::string MarkersSvg() const;
    std::string LegendSvg() const;
    bool HasLegend() const;

    PlotAxis FX;
    PlotAxis FY;
    std::vector<PlotSeries> FSeries;
    std::vector<PlotBand> FBands;
    std::vector<PlotMarker> FMarkers;
};

} // namespace report
