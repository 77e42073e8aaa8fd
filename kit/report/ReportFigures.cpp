/*
 * Turns one channel's captured codes into the figures, plots and notes of its report.
 * ChannelFigures splits the codes into runs, takes a spectrum and a sine fit of each, and gathers
 * one value and one sigma per run in step. After the last run Summarise forms the mean and the
 * standard deviation, and SettleSpread then works on that result. The code-density test takes all
 * runs at once, and the offset and gain error come after the fit's means because they read them. A
 * refused analysis leaves NaN in its figures and a reason in the shared NoteList.
 */
#include "ReportFigures.h"

#include "CodeDensity.h"
#include "FigureTable.h"
#include "SineFit.h"
#include "ToneAnalysis.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <span>

namespace report {

namespace {

// NaN stands for no value here. Ordered comparisons with it are false, so tests such as
// !(amplitude > 0) are written to catch it along with zero and below.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// 10 log10(e): the dB that a relative scatter of 1 is worth, near 0.
constexpr double DbPerRelative = 4.342944819032518;

// The fixed part of a table row. For the spectrum's rows Name is also the key by which values and
// sigmas are found, so it has to match the strings used there.
struct FigureKind {
    const char* Name;
    const char* Caption;
    const char* Unit;
    int Decimals;
};

// The spectrum's figures, in the command line's order.
const std::vector<FigureKind>& DynamicKinds() {
    static const std::vector<FigureKind> kinds = {
        {"fundamental_hz", "Fundamental frequency", "Hz", 3},
        {"fundamental_dbfs", "Fundamental level", "dBFS", 2},
        {"snr_db", "SNR", "dB", 2},
        {"sinad_db", "SINAD", "dB", 2},
        {"enob_bits", "ENOB", "bits", 2},
        {"enob_fs_bits", "ENOB referred to full scale", "bits", 2},
        {"thd_db", "THD", "dBc", 2},
        {"sfdr_dbc", "SFDR", "dBc", 2},
        {"noise_floor_dbfs", "Noise floor (per bin)", "dBFS", 2},
    };
    return kinds;
}

// Here the position counts, not the name: FitFigureTable's values and FitSigmas are matched by
// index, and ChannelFigures takes rows 0, 1 and 3 as amplitude, offset and phase. A row added,
// removed or moved has to change in all of these.
const std::vector<FigureKind>& FitKinds() {
    static const std::vector<FigureKind> kinds = {
        {"fit_amplitude_codes", "Amplitude", "codes", 2},
        {"fit_offset_codes", "Offset", "codes", 2},
        {"fit_frequency_hz", "Frequency", "Hz", 3},
        {"fit_phase_deg", "Phase at the first sample", "deg", 1},
        {"fit_residual_rms_lsb", "Residual (rms)", "LSB", 3},
        {"fit_sinad_db", "SINAD from the residual", "dB", 2},
        {"fit_enob_bits", "ENOB from the residual", "bits", 2},
    };
    return kinds;
}

Figure MakeFigure(const FigureKind& kind) {
    Figure figure;
    figure.Name = kind.Name;
    figure.Caption = kind.Caption;
    figure.Unit = kind.Unit;
    figure.Decimals = kind.Decimals;
    return figure;
}

// Mean and sample standard deviation of the runs' values that are numbers.
void Summarise(Figure& figure) {
    // Values 70.0, 70.2 and NaN give the mean 70.1 and, dividing by n - 1 = 1, a spread of about
    // 0.141 with the text "sd of 2 runs". A single value gives a mean but no spread.
    std::vector<double> values;
    for (double v : figure.PerRun)
        if (std::isfinite(v))
            values.push_back(v);
    if (values.empty())
        return;
    double sum = 0;
    for (double v : values)
        sum += v;
    figure.Value = sum / double(values.size());
    if (values.size() >= 2) {
        double squares = 0;
        for (double v : values)
            squares += (v - figure.Value) * (v - figure.Value);
        figure.Spread = std::sqrt(squares / double(values.size() - 1));
        figure.SpreadKind = "sd of " + std::to_string(values.size()) + " runs";
    }
}

// Notes of every run, each once, naming the runs it came from when not all.
class NoteList {
public:
    // Run 0 stands for a note on all runs together. Runs are added in rising order, so comparing
    // with the last entry is enough to keep a run from being listed twice.
    void Add(const std::string& text, int run) {
        auto [at, added] = FRuns.try_emplace(text);
        if (added)
            FOrder.push_back(text);
        if (at->second.empty() || at->second.back() != run)
            at->second.push_back(run);
    }
    std::vector<std::string> Lines(int runs) const {
        std::vector<std::string> lines;
        // FOrder keeps the order in which the notes first came, which the map, sorted by text,
        // would lose.
        for (const std::string& text : FOrder) {
            const std::vector<int>& from = FRuns.at(text);
            std::string line = text;
            // With 3 runs, a note from runs 1 and 3 ends in " (runs 1, 3)"; one from all three, or
            // one first added as run 0, stays bare.
            if (runs > 1 && int(from.size()) < runs && from.front() > 0) {
                line += from.size() == 1 ? " (run " : " (runs ";
                for (std::size_t i = 0; i < from.size(); ++i)
                    line += (i ? ", " : "") + std::to_string(from[i]);
                line += ")";
            }
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::vector<std::string> FOrder;
    std::map<std::string, std::vector<int>> FRuns;
};

// The codes an ideal converter gives a sine of this amplitude and offset
// (codes), out of `samples`: each code's share of the sine's time, the end
// codes taking what lies beyond them.
std::vector<double> IdealSineHistogram(int minCode, int maxCode, double amplitude, double offset,
                                       double samples) {
    std::vector<double> ideal(std::size_t(maxCode - minCode + 1), 0.0);
    // Also catches the NaN amplitude of a failed fit; the empty result then means that there is no
    // ideal curve.
    if (!(amplitude > 0))
        return {};
    // The share of its time a sine spends below a level: a half at its offset, 0 and 1 beyond its
    // peaks, where the clamp keeps asin within its domain.
    const auto below = [&](double level) {
        const double x = std::clamp((level - offset) / amplitude, -1.0, 1.0);
        return 0.5 + std::asin(x) / std::numbers::pi;
    };
    // Code c covers c - 0.5 to c + 0.5, and the shares sum to 1. For codes 0 to 3, amplitude 2,
    // offset 1.5 and 600 samples, the shares below 0.5, 1.5 and 2.5 are 1/3, 1/2 and 2/3, so the
    // counts are 200, 100, 100 and 200.
    for (int code = minCode; code <= maxCode; ++code) {
        const double low = code == minCode ? 0.0 : below(code - 0.5);
        const double high = code == maxCode ? 1.0 : below(code + 0.5);
        ideal[std::size_t(code - minCode)] = samples * (high - low);
    }
    return ideal;
}

// What a spectrum figure of one run may be off by, where the noise bins tell
// it: the mean noise per bin over K noise bandwidths scatters by 1/sqrt(K);
// THD and SFDR by the noise in their tones' bins.
double SpectrumSigma(const std::string& name, const analysis::Spectrum& spectrum,
                     double noiseBandwidth) {
    if (!spectrum.Error.empty())
        return NaN;
    if (name == "thd_db")
        return spectrum.ThdSigmaDb;
    if (name == "sfdr_dbc")
        return spectrum.SfdrSigmaDb;
    // The noise bins divided by the window's noise bandwidth in bins give K, the number of
    // independent noise values, since a window spreads noise over neighbouring bins.
    const auto bins = std::count(spectrum.Use.begin(), spectrum.Use.end(), analysis::BinUse::Noise);
    const double bandwidths = double(bins) / noiseBandwidth;
    if (!(bandwidths > 0))
        return NaN;
    // A mean over K = 100 scatters by a relative 0.1, so this gives about 0.43 dB.
    const double db = DbPerRelative / std::sqrt(bandwidths);
    if (name == "snr_db" || name == "sinad_db" || name == "noise_floor_dbfs")
        return db;
    if (name == "enob_bits" || name == "enob_fs_bits")
        return db / 6.0206;
    return NaN;
}

// The same for the fit's figures, in FitKinds' order: its standard errors,
// and for the residual's rms the scatter of an rms of N samples, 1/sqrt(2N).
std::vector<double> FitSigmas(const analysis::SineFit& fit) {
    // Both paths return seven entries, one for each row of FitKinds, because the caller indexes
    // them by row.
    if (!fit.Error.empty() || fit.Samples == 0)
        return std::vector<double>(7, NaN);
    const double relative = 1.0 / std::sqrt(2.0 * double(fit.Samples));
    // The residual's rms is an amplitude, so its relative scatter counts twice in dB. With N =
    // 5000, relative is 0.01, db about 0.087 and the ENOB's sigma about 0.014 bits.
    const double db = 2 * DbPerRelative * relative;
    return {fit.AmplitudeSigma,
            fit.OffsetSigma,
            fit.FrequencySigma,
            fit.PhaseSigma * 180.0 / std::numbers::pi,
            fit.ResidualRmsCodes * relative,
            db,
            db / 6.0206};
}

// The spread of a figure of several runs is the scatter of one run's figure:
// the runs' standard deviation, unless what the analysis knows of one run's
// scatter is more (a few runs may agree by chance). One run: that scatter.
void SettleSpread(Figure& figure, const std::vector<double>& sigmas) {
    // No figure is known better than its last decimal shown.
    const double shown = 0.5 * std::pow(10.0, -figure.Decimals);
    // The negated test is also true for a NaN spread. With 2 decimals the floor is 0.005, so runs
    // that agree exactly do not show a spread of 0; a single run is left to the sigma below.
    if (std::isfinite(figure.Value) && figure.PerRun.size() > 1 && !(figure.Spread >= shown)) {
        figure.Spread = shown;
        figure.SpreadKind = "the last decimal shown; the sd of " +
                            std::to_string(figure.PerRun.size()) + " runs is less";
    }
    double sum = 0;
    int known = 0;
    for (double sigma : sigmas)
        if (std::isfinite(sigma)) {
            sum += sigma;
            ++known;
        }
    if (known == 0 || !std::isfinite(figure.Value))
        return;
    // For several runs the mean sigma acts as a lower bound: an sd of 0.02 dB against a typical
    // 0.05 gives 0.05, while an sd of 0.08 stays.
    const double typical = sum / known;
    const int runs = int(figure.PerRun.size());
    if (runs == 1) {
        figure.Spread = typical;
        figure.SpreadKind = "1 sigma of the run";
    } else if (!(figure.Spread >= typical)) {
        figure.Spread = typical;
        figure.SpreadKind = "1 sigma of a run; the sd of " + std::to_string(runs) + " runs is less";
    }
}

// How the extremes' spreads were had, for the notes.
std::string ExtremesModelText(const analysis::CodeDensity& density) {
    char number[32];
    std::snprintf(number, sizeof number, "%.2f", density.CountDispersion);
    return "The scatter of each code's count is read from that between " +
           std::to_string(analysis::DensityParts) + " interleaved parts of the samples (here " +
           number + " times that of random samples: evenly spaced phases scatter less); " +
           "the spreads of the DNL and INL extremes are where 68 % of the extremes fall "
           "when that scatter is added, many times over, to the curve with its noise "
           "taken out. An extreme whose spread is wider than itself is not determined.";
}

} // namespace

std::string AnalysisText(const ChannelRuns& runs) {
    return analysis::WindowTitle(runs.Window) + " window, harmonics 2 to " +
           std::to_string(runs.Harmonics + 1) +
           "; spectrum and four-parameter sine fit (IEEE 1057) of each run; code-density test "
           "of a " +
           (runs.Input == analysis::InputShape::Sine ? "sine" : "ramp") +
           " over all runs; a figure over several runs is their mean, \u00b1 the scatter of one "
           "run's figure (the runs' standard deviation, or what the analysis knows of one run "
           "where that is more)";
}

ChannelReport ChannelFigures(const ChannelRuns& in) {
    ChannelReport report;
    report.Channel = in.Channel;
    report.RawFile = in.RawFile;
    // Given starts take precedence over Runs. Otherwise the codes are cut evenly and the last run
    // takes the remainder: 10 codes in 3 runs start at 0, 3 and 6, the last with 4 codes. Runs
    // below 1 count as 1.
    std::vector<std::size_t> starts = in.RunStarts;
    if (starts.empty())
        for (int run = 0; run < std::max(in.Runs, 1); ++run)
            starts.push_back(std::size_t(run) *
                             (in.Codes.size() / std::size_t(std::max(in.Runs, 1))));
    // The end is stored as one more start, so run k, counted from 1, spans starts[k - 1] to
    // starts[k]. The starts must rise and stay within Codes, as the length is an unsigned
    // difference.
    starts.push_back(in.Codes.size());
    report.Runs = int(starts.size()) - 1;
    const int runs = report.Runs;
    const auto runSamples = [&](int run) {
        return std::span<const double>(in.Codes.data() + starts[std::size_t(run - 1)],
                                       starts[std::size_t(run)] - starts[std::size_t(run - 1)]);
    };
    const std::size_t perRun = runSamples(1).size();
    report.SamplesPerRun = int(perRun);
    NoteList notes;

    const auto densityOptions = analysis::CodeDensityOptions::For(in.Input, in.MinCode, in.MaxCode);
    analysis::SpectrumOptions spectrumOptions;
    spectrumOptions.SampleRate = in.SampleRate;
    spectrumOptions.Window = in.Window;
    spectrumOptions.Harmonics = in.Harmonics;
    spectrumOptions.FullScale = densityOptions.FullScale();
    spectrumOptions.MinCode = densityOptions.MinCode;
    spectrumOptions.MaxCode = densityOptions.MaxCode;
    const double noiseBandwidth =
        analysis::MakeWindow(spectrumOptions.Window, std::max<std::size_t>(perRun, 1))
            .NoiseBandwidthBins;

    for (const FigureKind& kind : DynamicKinds())
        report.Dynamic.push_back(MakeFigure(kind));
    for (const FigureKind& kind : FitKinds())
        report.Fit.push_back(MakeFigure(kind));

    std::vector<analysis::SineFit> fits;
    std::size_t clipped = 0, fitted = 0; // over the runs
    std::string clippedCodes;
    analysis::Spectrum firstSpectrum;
    std::vector<std::vector<double>> dynamicSigmas(report.Dynamic.size());
    std::vector<std::vector<double>> fitSigmas(report.Fit.size());
    for (int run = 1; run <= runs; ++run) {
        const std::span<const double> samples = runSamples(run);
        spectrumOptions.Levels = run == 1; // the plot shows the first run
        analysis::Spectrum spectrum = analysis::AnalyzeSpectrum(samples, spectrumOptions);
        if (!spectrum.Error.empty())
            notes.Add("Spectrum: " + spectrum.Error, run);
        for (const std::string& note : spectrum.Notes)
            notes.Add("Spectrum: " + note, run);
        const std::vector<analysis::NamedFigure> table =
            analysis::FigureTable(spectrum, analysis::CodeDensity{});
        for (Figure& figure : report.Dynamic) {
            const auto named = std::find_if(table.begin(), table.end(),
                                            [&](const auto& f) { return f.Name == figure.Name; });
            // A run without a value still adds NaN and false, so that entry k - 1 of PerRun and
            // PerRunLimit belongs to run k.
            const bool has = named != table.end() && spectrum.Error.empty();
            figure.PerRun.push_back(has ? named->Value : NaN);
            figure.PerRunLimit.push_back(has && named->UpperLimit);
        }
        for (std::size_t k = 0; k < report.Dynamic.size(); ++k)
            dynamicSigmas[k].push_back(
                SpectrumSigma(report.Dynamic[k].Name, spectrum, noiseBandwidth));

        // The fit works from this run's spectrum, so it has to come before the spectrum is moved
        // away below.
        analysis::SineFit fit =
            analysis::FitSineFromSpectrum(samples, spectrum, densityOptions.FullScale());
        // After a failed spectrum the fit's error is not noted, as the spectrum's own note already
        // stands for the run.
        if (!fit.Error.empty() && spectrum.Error.empty())
            notes.Add("Sine fit: " + fit.Error, run);
        clipped += fit.ClippedSamples;
        fitted += fit.Samples + fit.ClippedSamples;
        if (fit.ClippedSamples > 0)
            clippedCodes = fit.ClippedCodes;
        // The names and values --analyze prints for the same run.
        const std::vector<analysis::NamedFigure> fitTable = analysis::FitFigureTable(fit);
        for (std::size_t k = 0; k < report.Fit.size(); ++k) {
            report.Fit[k].PerRun.push_back(fitTable.at(k).Value);
            report.Fit[k].PerRunLimit.push_back(false);
        }
        const std::vector<double> sigmas = FitSigmas(fit);
        for (std::size_t k = 0; k < report.Fit.size(); ++k)
            fitSigmas[k].push_back(sigmas[k]);
        fits.push_back(std::move(fit));
        if (run == 1)
            firstSpectrum = std::move(spectrum);
    }

    // Clipping is summed over the runs and told once, as a note of run 0, instead of once per run
    // with differing numbers. The codes it names are those of the last run that clipped.
    if (clipped > 0)
        notes.Add("Sine fit: " + analysis::ClipNote(clipped, fitted, clippedCodes), 0);

    // The figures over the runs: a limit in any run makes the figure a limit,
    // at the largest of the runs' values.
    for (std::size_t k = 0; k < report.Dynamic.size(); ++k) {
        // The order matters: SettleSpread compares against the sd that Summarise sets, and the
        // limit case then overrides both results.
        Figure& figure = report.Dynamic[k];
        Summarise(figure);
        SettleSpread(figure, dynamicSigmas[k]);
        if (std::find(figure.PerRunLimit.begin(), figure.PerRunLimit.end(), true) !=
            figure.PerRunLimit.end()) {
            figure.UpperLimit = true;
            // The comparison puts NaN below every number, so a run without a value cannot win over
            // one that has one. Runs at -90, a limit, and -88 give a limit of -88, and the spread
            // is dropped because a bound has no scatter to show.
            figure.Value = *std::max_element(
                figure.PerRun.begin(), figure.PerRun.end(),
                [](double a, double b) { return std::isnan(a) || (!std::isnan(b) && a < b); });
            figure.Spread = NaN;
            figure.SpreadKind.clear();
        }
        if (std::isnan(figure.Value))
            figure.Why = "not given: see the notes";
    }
    for (std::size_t k = 0; k < report.Fit.size(); ++k) {
        Figure& figure = report.Fit[k];
        Summarise(figure);
        SettleSpread(figure, fitSigmas[k]);
        if (std::isnan(figure.Value))
            figure.Why = "no fit: see the notes";
    }
    Figure& phase = report.Fit[3];
    if (runs > 1) {
        // Each run starts at its own moment of the sine.
        phase.Value = NaN;
        phase.Spread = NaN;
        phase.SpreadKind.clear();
        phase.Why = "differs from run to run: each run starts at its own moment of the sine";
    }
    // The code-density test over every run.
    std::vector<int> codes;
    codes.reserve(in.Codes.size());
    for (double value : in.Codes)
        codes.push_back(int(std::lround(value)));
    const analysis::CodeDensity density = analysis::AnalyzeCodeDensity(codes, densityOptions);
    if (!density.Error.empty())
        notes.Add("Histogram test: " + density.Error, 0);
    if (!density.InputNote.empty())
        notes.Add("Histogram test: " + density.InputNote, 0);
    if (density.Error.empty() && density.TooFewSamples())
        notes.Add("Histogram test: " + analysis::DnlUncertaintyNote(density, densityOptions), 0);
    const bool tested = density.Error.empty();
    if (tested) {
        report.StaticPrecision = analysis::DnlPrecisionText(density, densityOptions);
        report.UnseenCodes = analysis::UnseenCodesText(density);
        notes.Add("Histogram test: " + ExtremesModelText(density), 0);
    }
    // An extreme is the largest of many codes' scatter: what it may be off by
    // comes from a model of that scatter (see ExtremesModelText).
    const auto staticFigure = [&](const char* name, const char* caption, const char* unit,
                                  int decimals, double value, double spread) {
        Figure figure = MakeFigure({name, caption, unit, decimals});
        figure.Value = tested ? value : NaN;
        figure.Spread = tested ? spread : NaN;
        // An extreme of 0.30 LSB with a spread of 0.35 is marked undetermined. A NaN spread, as
        // the missing codes have, skips both lines, so that count gets neither text nor mark.
        if (std::isfinite(figure.Spread)) {
            figure.SpreadKind = "68 %, from the codes' scatter";
            figure.Undetermined = figure.Spread >= std::abs(figure.Value);
        }
        if (!tested)
            figure.Why = "no histogram test: see the notes";
        report.Static.push_back(std::move(figure));
    };
    staticFigure("dnl_min_lsb", "DNL, least", "LSB", 3, density.DnlMin, density.DnlMinSpread);
    staticFigure("dnl_max_lsb", "DNL, largest", "LSB", 3, density.DnlMax, density.DnlMaxSpread);
    staticFigure("inl_min_lsb", "INL, least", "LSB", 3, density.InlMin, density.InlMinSpread);
    staticFigure("inl_max_lsb", "INL, largest", "LSB", 3, density.InlMax, density.InlMaxSpread);
    staticFigure("missing_codes", "Missing codes", "", 0, double(density.MissingCodes.size()), NaN);
    if (tested)
        report.MissingCodes = density.MissingCodes;

    // Offset and gain error: the fitted sine against the sine applied, in
    // codes as the converter's transfer function gives them, and in volts.
    const double lsbVolts = in.Vref / double(in.MaxCode - in.MinCode + 1);
    const double span = double(in.MaxCode - in.MinCode + 1);
    // These references stay valid because Fit is complete; the rows added from here on go to
    // Static.
    const Figure& amplitude = report.Fit[0];
    const Figure& offset = report.Fit[1];
    const double appliedOffset = in.Applied ? in.Applied->OffsetVolts / lsbVolts : NaN;
    const double appliedAmplitude = in.Applied ? in.Applied->AmplitudeVolts / lsbVolts : NaN;
    // Gain error over the whole range: the fitted amplitude's share of the
    // applied one, less 1, times the range.
    const double gainScale = span / appliedAmplitude;
    // An error no converter could have says the sine given is not the one
    // that was captured: a figure of it would read as the converter's.
    const double offsetError = offset.Value - appliedOffset;
    // Over 4096 codes, an applied amplitude of 2000 codes and a fitted one of 1990 give a scale of
    // 2.048 and an error of -10 * 2.048 = -20.48 LSB, the same as (1990 / 2000 - 1) * 4096.
    const double gainError = (amplitude.Value - appliedAmplitude) * gainScale;
    const double largest = MaxSignalError * span;
    // Either error beyond 0.05 * 4096 = 204.8 LSB refuses both figures. After a failed fit the
    // errors are NaN and both comparisons false, so the figures below name the missing fit
    // instead.
    const bool mismatch =
        in.Applied && (std::abs(offsetError) > largest || std::abs(gainError) > largest);
    if (mismatch) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "Offset and gain error: %s: the fitted sine has an amplitude of %.3f V "
                      "about %.3f V, the sine given %.3f V about %.3f V; an offset or gain "
                      "error beyond %.0f %% of full scale (%.1f LSB) is not the converter's.",
                      SignalMismatch, amplitude.Value * lsbVolts, offset.Value * lsbVolts,
                      in.Applied->AmplitudeVolts, in.Applied->OffsetVolts, MaxSignalError * 100,
                      largest);
        notes.Add(text, 0);
    }
    const auto errorFigure = [&](const char* name, const char* voltsName, const char* caption,
                                 double scale, const Figure& from, double applied) {
        Figure figure = MakeFigure({name, caption, "LSB", 3});
        if (!in.Applied) {
            figure.Why = in.UnknownSine;
        } else if (std::isnan(from.Value)) {
            figure.Why = "no fit: see the notes";
        } else if (mismatch) {
            figure.Why = std::string(SignalMismatch) + ": see the notes";
        } else {
            figure.Value = (from.Value - applied) * scale;
            // The spread is scaled but not shifted: the applied value is taken as exact, and
            // subtracting it moves a figure without widening its scatter.
            figure.Spread = from.Spread * scale;
            figure.SpreadKind = from.SpreadKind;
            for (double v : from.PerRun)
                figure.PerRun.push_back((v - applied) * scale);
            figure.PerRunLimit.assign(figure.PerRun.size(), false);
            figure.AlsoInVolts = InVolts{voltsName, lsbVolts};
        }
        report.Static.push_back(std::move(figure));
    };
    errorFigure(OffsetErrorLsb, "offset_error_v", "Offset error", 1.0, offset, appliedOffset);
    errorFigure(GainErrorLsb, "gain_error_v", "Gain error (full scale)", gainScale, amplitude,
                appliedAmplitude);

    // The plots.
    report.Spectrum.Run = 1;
    if (firstSpectrum.Error.empty()) {
        report.Spectrum.BinHz = firstSpectrum.BinHz;
        report.Spectrum.LevelDbfs = firstSpectrum.LevelDbfs;
        report.Spectrum.Markers.push_back(
            {firstSpectrum.FundamentalHz, firstSpectrum.FundamentalDbfs, "F"});
        // Tones are given relative to the fundamental, so a fundamental at -1 dBFS and a harmonic
        // at -80 dBc put the marker at -81 dBFS.
        for (const analysis::HarmonicTone& tone : firstSpectrum.HarmonicTones)
            report.Spectrum.Markers.push_back(
                {tone.Hz, firstSpectrum.FundamentalDbfs + tone.Dbc, std::to_string(tone.Order)});
        // The spur's level is read from the plotted curve at the nearest bin: 1500 Hz with 1.5 Hz
        // bins is bin 1000. A spur frequency of 0, or a bin past the last level, gives no marker.
        const auto spurBin = std::size_t(std::lround(firstSpectrum.SpurHz / firstSpectrum.BinHz));
        if (firstSpectrum.SpurHz > 0 && spurBin < firstSpectrum.LevelDbfs.size())
            report.Spectrum.Markers.push_back(
                {firstSpectrum.SpurHz, firstSpectrum.LevelDbfs[spurBin], "spur"});
    }
    if (tested) {
        report.Dnl = {density.MinCode, density.Dnl, density.DnlBand};
        std::vector<double> inlBand(density.Inl.size(), NaN);
        for (std::size_t k = 0; k < inlBand.size(); ++k)
            if (std::isfinite(density.Inl[k]))
                inlBand[k] = density.InlUncertaintyLsb; // 99 % at its least certain code
        report.Inl = {density.MinCode, density.Inl, std::move(inlBand)};
        report.Histogram.MinCode = density.MinCode;
        report.Histogram.Counts = density.Histogram;
        report.Histogram.Ideal = IdealSineHistogram(in.MinCode, in.MaxCode, amplitude.Value,
                                                    offset.Value, double(density.Samples));
    }
    report.Time.Run = 1;
    report.Time.SampleRate = in.SampleRate;
    // The front of Codes is run 1 only because the first start is 0; fits.front() below is the
    // same run's fit.
    report.Time.Codes.assign(in.Codes.begin(), in.Codes.begin() + std::ptrdiff_t(perRun));
    if (fits.front().Error.empty()) {
        report.Time.Fitted.reserve(perRun);
        for (std::size_t n = 0; n < perRun; ++n)
            report.Time.Fitted.push_back(
                analysis::FittedValue(fits.front(), in.SampleRate, double(n)));
    }
    // The notes are written out last, once every step above has had its chance to add one.
    report.Notes = notes.Lines(runs);
    return report;
}

} // namespace report
