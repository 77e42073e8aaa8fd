/*
 * Builds report models from fixed numbers and formulas, so that tests can compare a page with
 * known values. EightRunChannel fills all three figure groups and five plots; OneRunChannel leaves
 * out the fit and the DNL and INL curves and carries refusals, a bound and text full of markup
 * characters. Both use the same helpers for figures, spectra and time records. Noise comes from
 * seeded sequences, so the same channel number gives the same model; adding or reordering draws
 * changes the later values of a sequence.
 */
#include "ReportFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace fixture {

using report::ChannelReport;
using report::Figure;

namespace {

constexpr double Pi = std::numbers::pi;
// Midpoint of the codes 0 to 4095.
constexpr double Centre = 2047.5;

// Noise that is the same on every platform: a linear congruential sequence in
// [-0.5, 0.5).
class Noise {
public:
    explicit Noise(uint32_t seed) : FState(seed) {}
    double operator()() {
        FState = FState * 1664525u + 1013904223u;
        // The top 24 bits give 0 to 2^24 - 1, so the result runs from -0.5 to just under 0.5. The
        // low bits of such a sequence repeat after short periods and are dropped.
        return double(FState >> 8) / double(1u << 24) - 0.5;
    }

private:
    uint32_t FState;
};

Figure Make(std::string name, std::string caption, std::string unit, int decimals, double value,
            double spread, std::string kind, std::vector<double> perRun = {}) {
    Figure f;
    f.Name = std::move(name);
    f.Caption = std::move(caption);
    f.Unit = std::move(unit);
    f.Decimals = decimals;
    f.Value = value;
    f.Spread = spread;
    f.SpreadKind = std::move(kind);
    f.PerRun = std::move(perRun);
    // Keeps one flag per run, so both lists share an index; no run is a bound until a caller says
    // so.
    f.PerRunLimit.assign(f.PerRun.size(), false);
    return f;
}

// Eight runs scattered about the value.
std::vector<double> Runs(double value, double scatter) {
    // The offsets sum to 0, so the mean of the runs is the value itself. Their standard deviation
    // is about 0.68, which EightRuns takes as 0.7 for the spread.
    static const double offsets[8] = {0.31, -0.72, 0.05, 1.12, -0.44, -0.93, 0.58, 0.03};
    std::vector<double> runs;
    for (const double o : offsets)
        runs.push_back(value + o * scatter);
    return runs;
}

Figure EightRuns(std::string name, std::string caption, std::string unit, int decimals,
                 double value, double scatter) {
    return Make(std::move(name), std::move(caption), std::move(unit), decimals, value,
                0.7 * scatter, "sd of 8 runs", Runs(value, scatter));
}

// A windowed spectrum: a noise floor, the fundamental's main lobe and the
// harmonics, each at its (aliased) bin.
report::SpectrumPlot Spectrum(int bins, double binHz, int fundamentalBin, double floorDbfs,
                              uint32_t seed) {
    report::SpectrumPlot s;
    s.BinHz = binHz;
    s.LevelDbfs.resize(bins);
    Noise noise(seed);
    for (double& level : s.LevelDbfs)
        level = floorDbfs + 14 * noise();
    // Bins above the last one fold back: with 2049 bins fold is 4096, and bin 2500 lands on 4096 -
    // 2500 = 1596.
    const int fold = 2 * (bins - 1);
    auto peak = [&](int bin, double dbfs, const std::string& label) {
        bin %= fold;
        if (bin >= bins)
            bin = fold - bin;
        const double lobe[] = {0.0, -6.0, -28.0, -70.0};
        // Taking the larger level lets a peak rise out of the noise without lowering a stronger
        // neighbour.
        for (int d = -3; d <= 3; ++d)
            if (bin + d >= 0 && bin + d < bins)
                s.LevelDbfs[bin + d] = std::max(s.LevelDbfs[bin + d], dbfs + lobe[std::abs(d)]);
        s.Markers.push_back({bin * binHz, dbfs, label});
    };
    peak(fundamentalBin, -0.52, "F");
    const double harmonics[] = {-86.2, -91.5, -97.8, -101.3, -104.9};
    for (int h = 2; h <= 6; ++h)
        peak(h * fundamentalBin, harmonics[h - 2], std::to_string(h));
    // With 2049 bins this is bin 768, also the third harmonic of bin 256: the harmonic's -91.5
    // stays as the level, and both markers are listed.
    peak(bins * 3 / 8, -99.4, "spur");
    return s;
}

// Share of a sine's samples that fall on one code, from the arcsine of the code's two edges. The
// end codes take all that lies beyond them, so the shares of codes 0 to 4095 add up to 1 even
// where the sine is wider than the range.
double SineDensity(int code, double amplitude) {
    auto edge = [&](double level) {
        return std::asin(std::clamp((level - Centre) / amplitude, -1.0, 1.0));
    };
    const double lo = code == 0 ? -1e9 : code - 0.5;
    const double hi = code == 4095 ? 1e9 : code + 0.5;
    return (edge(hi) - edge(lo)) / Pi;
}

// Fitted holds the sine before noise and rounding, one value per code, or stays empty. The
// amplitude of 2020 keeps the codes between 27 and 4068.
report::TimePlot Record(int samples, double cyclesPerSample, double sampleRate, bool fitted,
                        uint32_t seed) {
    report::TimePlot t;
    t.SampleRate = sampleRate;
    Noise noise(seed);
    for (int n = 0; n < samples; ++n) {
        const double x = Centre + 2020.0 * std::sin(2 * Pi * cyclesPerSample * n + 0.3);
        t.Codes.push_back(std::round(x + 1.6 * noise()));
        if (fitted)
            t.Fitted.push_back(x);
    }
    return t;
}

} // namespace

ChannelReport EightRunChannel(int channel) {
    ChannelReport c;
    c.Channel = channel;
    c.RawFile = "bench-2026-03-12_ch" + std::to_string(channel) + ".qdc";
    c.Runs = 8;
    c.SamplesPerRun = 8192;
    const double fs = 1e6;
    // 1 MHz over 8192 samples is 122.0703125 Hz a bin, so bin 83 is 10131.8359375 Hz; the time
    // record below holds 83 whole cycles.
    const double binHz = fs / 8192;

    c.Dynamic = {
        EightRuns("fundamental_hz", "Fundamental", "Hz", 2, 83 * binHz, 0.004),
        EightRuns("fundamental_dbfs", "Fundamental level", "dBFS", 2, -0.52, 0.01),
        EightRuns("snr_db", "SNR", "dB", 2, 71.84, 0.09),
        EightRuns("sinad_db", "SINAD", "dB", 2, 71.62, 0.1),
        EightRuns("thd_db", "THD", "dB", 2, -85.71, 0.6),
        EightRuns("sfdr_dbc", "SFDR", "dBc", 2, 85.68, 0.8),
        EightRuns("enob_bits", "ENOB", "bits", 2, 11.60, 0.016),
        EightRuns("noise_floor_dbfs", "Noise floor", "dBFS", 2, -108.93, 0.12),
    };
    // One run gave no THD; two only a bound below the floor.
    c.Dynamic[4].PerRun[2] = std::nan("");
    // Dynamic[4] is THD by its place in the list above, and runs count from 0 here: 5 and 6 are
    // runs 6 and 7, as the notes say. A bound needs both its value and its flag.
    c.Dynamic[4].PerRun[5] = -96.0;
    c.Dynamic[4].PerRunLimit[5] = true;
    c.Dynamic[4].PerRun[6] = -95.5;
    c.Dynamic[4].PerRunLimit[6] = true;

    c.Fit = {
        EightRuns("fit_amplitude_codes", "Amplitude", "codes", 2, 2020.13, 0.05),
        EightRuns("fit_offset_codes", "Offset", "codes", 2, 2047.61, 0.03),
        EightRuns("fit_frequency_hz", "Frequency", "Hz", 4, 83 * binHz + 0.0013, 0.0004),
        EightRuns("fit_phase_rad", "Phase", "rad", 4, 0.3001, 0.0002),
        EightRuns("fit_rms_error_lsb", "RMS error", "LSB", 3, 0.466, 0.002),
    };
    c.Fit[4].SpreadKind = "1 sigma of the fit";

    c.MissingCodes.clear();
    // Gives 64, 237 and so on up to 3870: the size limit stops the loop at 23 codes, the number
    // that the missing_codes figure states.
    for (int code = 64; code < 4096 && c.MissingCodes.size() < 23; code += 173)
        c.MissingCodes.push_back(code);
    c.Static = {
        EightRuns("dnl_min_lsb", "DNL min", "LSB", 2, -1.0, 0.0),
        EightRuns("dnl_max_lsb", "DNL max", "LSB", 2, 0.41, 0.02),
        EightRuns("inl_min_lsb", "INL min", "LSB", 2, -1.37, 0.03),
        EightRuns("inl_max_lsb", "INL max", "LSB", 2, 1.12, 0.03),
        EightRuns("missing_codes", "Missing codes", "", 0, 23, 0.0),
        EightRuns("offset_error_lsb", "Offset error", "LSB", 2, 0.11, 0.03),
        EightRuns("gain_error_percent", "Gain error", "%", 3, -0.042, 0.002),
    };
    c.Static[0].SpreadKind = "99 %, any code";

    c.Spectrum = Spectrum(4097, binHz, 83, -118.0, 7u + channel);
    c.Spectrum.Run = 1;

    Noise noise(100u + channel);
    c.Dnl.MinCode = 0;
    c.Inl.MinCode = 0;
    for (int code = 0; code < 4096; ++code) {
        // The two end codes get NaN in all four curves.
        const bool tested = code > 0 && code < 4095;
        const bool missing =
            std::find(c.MissingCodes.begin(), c.MissingCodes.end(), code) != c.MissingCodes.end();
        // Noise is drawn here only for a tested code that is present, so a change to MissingCodes
        // shifts the noise of all later codes.
        const double dnl = !tested   ? std::nan("")
                           : missing ? -1.0
                                     : 0.12 * std::sin(2 * Pi * code / 512.0) + 0.1 * noise();
        const double band = code < 24 || code > 4071 ? 0.35 : 0.05;
        c.Dnl.Values.push_back(dnl);
        c.Dnl.Band.push_back(tested ? band : std::nan(""));
        // A bow over the range with a ripple every 512 codes.
        const double inl = 1.15 * std::sin(2 * Pi * code / 4095.0) +
                           0.2 * std::cos(2 * Pi * code / 512.0) + 0.04 * noise();
        c.Inl.Values.push_back(tested ? inl : std::nan(""));
        c.Inl.Band.push_back(tested ? 2 * band : std::nan(""));
    }

    c.Histogram.MinCode = 0;
    const double total = 8.0 * 8192;
    for (int code = 0; code < 4096; ++code) {
        const double ideal = total * SineDensity(code, 2052.0);
        // NaN would spoil the count, so untested codes are taken as ideal. A missing code's -1
        // cancels its expected count and leaves the noise alone, which can be negative, hence the
        // floor at 0.
        const double dnl = std::isfinite(c.Dnl.Values[code]) ? c.Dnl.Values[code] : 0.0;
        c.Histogram.Ideal.push_back(ideal);
        c.Histogram.Counts.push_back(std::max<int64_t>(
            0, int64_t(std::llround(ideal * (1 + dnl) + 2 * std::sqrt(ideal) * noise()))));
    }

    c.Time = Record(8192, 83.0 / 8192, fs, true, 300u + channel);
    c.Notes = {"Run 3 gave no THD: a harmonic fell on the spur's bin.",
               "THD of runs 6 and 7 is a bound: the harmonics lie under the noise floor."};
    return c;
}

ChannelReport OneRunChannel(int channel) {
    ChannelReport c;
    c.Channel = channel;
    // The name holds all five characters that XML gives an escape for; the page test looks for it
    // in escaped form.
    c.RawFile = "bench <&> \"ch" + std::to_string(channel) + "\" 'raw'.qdc";
    c.Runs = 1;
    c.SamplesPerRun = 4096;
    const double fs = 6000;

    // A refused figure is NaN in its value, its spread and its one run, with the reason in Why.
    Figure snr = Make("snr_db", "SNR", "dB", 2, std::nan(""), std::nan(""), "", {std::nan("")});
    snr.Why = "refused: the record clips at code 4095 in 312 samples";
    Figure thd = Make("thd_db", "THD", "dB", 2, -95.0, std::nan(""), "", {-95.0});
    thd.UpperLimit = true;
    thd.PerRunLimit = {true};
    c.Dynamic = {
        Make("fundamental_hz", "Fundamental", "Hz", 2, 375.0, 0.01, "bin width / 10", {375.0}),
        snr,
        thd,
        Make("noise_floor_dbfs", "Noise floor", "dBFS", 2, -101.4, std::nan(""), "", {-101.4}),
    };
    // No fit and no code-density test for a clipping record.
    Figure dnl =
        Make("dnl_max_lsb", "DNL max", "LSB", 2, std::nan(""), std::nan(""), "", {std::nan("")});
    dnl.Why = "refused: <clipping> & too few samples per code";
    c.Static = {dnl};

    // 256 cycles in 4096 samples is 16 samples a cycle and 256 * 6000 / 4096 = 375 Hz, the
    // fundamental above.
    c.Spectrum = Spectrum(2049, fs / 4096, 256, -112.0, 11u + channel);
    c.Time = Record(4096, 256.0 / 4096, fs, false, 400u + channel);
    c.Histogram.MinCode = 0;
    c.Histogram.Counts.assign(4096, 0);
    for (const double code : c.Time.Codes)
        ++c.Histogram.Counts[std::clamp(int(code), 0, 4095)];
    c.Notes = {"Record 1 clips: codes <0 & >4095 seen; \"fit\" refused 'as asked'",
               "<script>alert(1)</script>"};
    return c;
}

// The page tests reach into these lists by position and expect texts worked out from these
// numbers, so a change here needs one there.
report::ReportModel TwoChannelReport() {
    report::ReportModel model;
    model.Title = "QDC7316 characterisation \u2014 board #0042";
    model.MadeLine = "Made 2026-03-12 14:07 by qdc7316 --report out.html --runs 8";
    model.Setup = {
        {"Module", "QDC7316 evaluation kit, serial 0042, firmware 1.4.2"},
        {"Sample rate", "1 MS/s (channel 2: 6 kS/s)"},
        {"Input", "10.13 kHz sine, \u22120.5 dBFS, from a band-pass filter"},
        {"Runs", "8 \u00d7 8192 samples (channel 2: 1 \u00d7 4096)"},
        {"Window", "Blackman-Harris, 4 terms"},
        {"Operator", "A. O'Brien & co <lab 3>"},
    };
    model.Channels = {EightRunChannel(1), OneRunChannel(2)};
    return model;
}

} // namespace fixture
