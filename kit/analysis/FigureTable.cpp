#include "FigureTable.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace analysis {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

std::vector<NamedFigure> FigureTable(const Spectrum& spectrum, const CodeDensity& density) {
    const bool tested = density.Error.empty();
    return {
        {"fundamental_hz", spectrum.FundamentalHz},
        {"fundamental_dbfs", spectrum.FundamentalDbfs},
        {"snr_db", spectrum.SnrDb},
        {"sinad_db", spectrum.SinadDb},
        {"enob_bits", spectrum.EnobBits},
        {"enob_fs_bits", spectrum.EnobFsBits},
        {"thd_db", spectrum.ThdDb, false, spectrum.ThdUpperLimit},
        {"sfdr_dbc", spectrum.SfdrDbc},
        {"noise_floor_dbfs", spectrum.NoiseFloorDbfs},
        {"dnl_min_lsb", tested ? density.DnlMin : NaN},
        {"dnl_max_lsb", tested ? density.DnlMax : NaN},
        {"inl_min_lsb", tested ? density.InlMin : NaN},
        {"inl_max_lsb", tested ? density.InlMax : NaN},
        {"missing_codes", tested ? double(density.MissingCodes.size()) : NaN, true},
    };
}

std::string FigureText(const NamedFigure& figure) {
    if (!std::isfinite(figure.Value))
        return std::isnan(figure.Value) ? "nan" : (figure.Value > 0 ? "inf" : "-inf");
    char text[64];
    std::snprintf(text, sizeof text, figure.Whole ? "%.0f" : "%.3f", figure.Value);
    return text;
}

namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

std::string FiguresCsv(const Spectrum& spectrum, const CodeDensity& density) {
    std::string csv = "name,value\n";
    auto line = [&csv](const NamedFigure& figure) {
        csv += figure.Name + "," + FigureText(figure) + "\n";
    };
    for (const NamedFigure& figure : FigureTable(spectrum, density))
        line(figure);
    line({"sample_rate_sps", spectrum.SampleRate});
    line({"samples", double(spectrum.Samples), true});
    line({"tone_span_bins", double(spectrum.ToneSpanBins), true});
    csv += "window," + WindowName(spectrum.Window) + "\n";
    line({"harmonics", double(spectrum.Harmonics), true});
    for (const HarmonicTone& tone : spectrum.HarmonicTones) {
        const std::string name = "harmonic_" + std::to_string(tone.Order);
        line({name + "_hz", tone.Hz});
        line({name + "_dbc", tone.Dbc});
        if (tone.InNoise)
            csv += name + "_in_noise,yes\n";
    }
    csv += std::string("histogram_input,") + (density.Input == InputShape::Sine ? "sine" : "ramp") +
           "\n";
    line({"histogram_samples", double(density.Samples), true});
    line({"dnl_uncertainty_lsb", density.DnlUncertaintyLsb});
    line({"inl_uncertainty_lsb", density.Error.empty() ? density.InlUncertaintyLsb : NaN});
    if (spectrum.ThdUpperLimit)
        csv += "thd_db_is_upper_limit,yes\n";
    if (!spectrum.Error.empty())
        csv += "spectrum_refused," + Quoted(spectrum.Error) + "\n";
    for (const std::string& note : spectrum.Notes)
        csv += "spectrum_note," + Quoted(note) + "\n";
    if (!density.Error.empty())
        csv += "histogram_refused," + Quoted(density.Error) + "\n";
    if (!density.InputNote.empty())
        csv += "histogram_note," + Quoted(density.InputNote) + "\n";
    return csv;
}

} // namespace analysis
