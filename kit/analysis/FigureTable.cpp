/*
 * Turns the results of the spectrum, the code-density test and the sine fit into named values, and
 * those into text. Two builders pick the figures out of the result structs and put NaN in place of
 * those that a refused test or fit cannot vouch for. One formatter turns a value into text, and
 * the CSV writer sends its numeric rows through it. The writer then adds rows of plain words, such
 * as the window and the reasons for a refusal, so the value column is not numeric throughout.
 */
#include "FigureTable.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace analysis {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

std::vector<NamedFigure> FigureTable(const Spectrum& spectrum, const CodeDensity& density) {
    // An empty Error means the test ran. Only the code-density figures depend on it; the
    // spectrum's are passed on as they stand, whatever its own Error says.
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

std::vector<NamedFigure> FitFigureTable(const SineFit& fit) {
    const bool fitted = fit.Error.empty();
    auto value = [fitted](double v) { return fitted ? v : NaN; };
    return {
        {"fit_amplitude_codes", value(fit.AmplitudeCodes)},
        {"fit_offset_codes", value(fit.OffsetCodes)},
        {"fit_frequency_hz", value(fit.FrequencyHz)},
        {"fit_phase_deg", value(fit.PhaseRad * 180 / std::numbers::pi)},
        {"fit_residual_rms_lsb", value(fit.ResidualRmsCodes)},
        {"fit_sinad_db", value(fit.SinadDb)},
        {"fit_enob_bits", value(fit.EnobBits)},
    };
}

std::string FigureText(const NamedFigure& figure) {
    // Taken before the formatting because printf's spelling of these values differs between C
    // libraries and may carry a sign, as in "-nan".
    if (!std::isfinite(figure.Value))
        return std::isnan(figure.Value) ? "nan" : (figure.Value > 0 ? "inf" : "-inf");
    char text[64];
    // 11.98765 gives "11.988", and a count of 3 gives "3".
    std::snprintf(text, sizeof text, figure.Whole ? "%.0f" : "%.3f", figure.Value);
    return text;
}

namespace {

// Doubles each inner quote and wraps the whole, so that commas and line breaks in a message stay
// within one field: 5" wide becomes "5"" wide".
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

std::string FiguresCsv(const Spectrum& spectrum, const CodeDensity& density, const SineFit& fit) {
    std::string csv = "name,value\n";
    auto line = [&csv](const NamedFigure& figure) {
        csv += figure.Name + "," + FigureText(figure) + "\n";
    };
    for (const NamedFigure& figure : FigureTable(spectrum, density))
        line(figure);
    for (const NamedFigure& figure : FitFigureTable(fit))
        line(figure);
    line({"sample_rate_sps", spectrum.SampleRate});
    line({"samples", double(spectrum.Samples), true});
    line({"tone_span_bins", double(spectrum.ToneSpanBins), true});
    csv += "window," + WindowName(spectrum.Window) + "\n";
    line({"harmonics", double(spectrum.Harmonics), true});
    // Order 3 gives harmonic_3_hz and harmonic_3_dbc; the row harmonic_3_in_noise is there only
    // when it applies, so its absence means no.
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
    // A figure's row holds just name and value, so the UpperLimit flag of thd_db would be lost
    // without this row.
    if (spectrum.ThdUpperLimit)
        csv += "thd_db_is_upper_limit,yes\n";
    if (!spectrum.Error.empty())
        csv += "spectrum_refused," + Quoted(spectrum.Error) + "\n";
    for (const std::string& note : spectrum.Notes)
        csv += "spectrum_note," + Quoted(note) + "\n";
    // What one record tells of the fit's figures.
    const bool fitted = fit.Error.empty();
    line({"fit_amplitude_sigma_codes", fitted ? fit.AmplitudeSigma : NaN});
    line({"fit_offset_sigma_codes", fitted ? fit.OffsetSigma : NaN});
    line({"fit_frequency_sigma_hz", fitted ? fit.FrequencySigma : NaN});
    line({"fit_phase_sigma_deg", fitted ? fit.PhaseSigma * 180 / std::numbers::pi : NaN});
    if (!fitted)
        csv += "fit_refused," + Quoted(fit.Error) + "\n";
    // Not tied to the fit's success: FitSine counts the clipped samples before its later refusals,
    // so a refused fit can have this note too.
    if (fit.ClippedSamples > 0)
        csv += "fit_note," + Quoted(ClipNote(fit)) + "\n";
    if (!density.Error.empty())
        csv += "histogram_refused," + Quoted(density.Error) + "\n";
    if (!density.InputNote.empty())
        csv += "histogram_note," + Quoted(density.InputNote) + "\n";
    return csv;
}

} // namespace analysis
