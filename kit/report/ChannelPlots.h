// The five plots of a channel as <figure> elements of the report page: an
// inline SVG with its caption, or a short "not available" text where the
// report holds no data for it.
#pragma once
#include "ReportModel.h"

#include <string>

namespace report {

std::string SpectrumFigure(const SpectrumPlot& spectrum);
std::string DnlFigure(const CodeCurvePlot& dnl);
std::string InlFigure(const CodeCurvePlot& inl);
std::string HistogramFigure(const HistogramPlot& histogram);
std::string TimeFigure(const TimePlot& time);

// The samples the time plot shows: four to five periods of the tone from
// the start, at least 64 samples, all of them when the record is shorter.
std::size_t TimeSamplesShown(const TimePlot& time);

} // namespace report
