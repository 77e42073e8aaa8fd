// qdc7316 --report on the simulated module with noise, harmonic distortion
// and planted code widths: every figure the page prints lies within its
// printed uncertainty of what the simulated converter truly does. The truth
// comes from the converter's model itself: the expected code and its
// scatter at each phase of the input sine, worked out exactly from the
// transition levels and the Gaussian noise, never from a record.
#include "FirmwareFolder.h"
#include "ReportArguments.h"
#include "ReportCommand.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int NumCodes = 4096;
constexpr double FullScale = 2048.0; // peak of a full-scale sine, codes

// What the bench is given: one converter, two inputs. As an engineer would,
// the spectrum is read of a sine just below full scale on channel 1, and the
// histogram test of a sine that overdrives the range on channel 2 (its peaks
// clip well beyond the noise, so the noise does not blur the end transitions).
struct Planted {
    double SpectrumAmplitudeV = 1.9;   // channel 1
    double HistogramAmplitudeV = 2.06; // channel 2
    double OffsetV = 2.048;
    double Hz = 437.3;
    double NoiseLsb = 1.0;
    double Hd2Dbc = -70.0; // 0: none
    double Hd3Dbc = -76.0;
    std::map<int, double> Dnl = {{1000, 0.6}, {3000, -1.0}};

    std::string Options(int seed) const {
        std::ostringstream text;
        text << std::setprecision(10) << "ch1=sine:" << SpectrumAmplitudeV << ":" << Hz << ":"
             << OffsetV << ",ch2=sine:" << HistogramAmplitudeV << ":" << Hz << ":" << OffsetV
             << ",noise=" << NoiseLsb;
        if (Hd2Dbc != 0)
            text << ",hd2=" << Hd2Dbc;
        if (Hd3Dbc != 0)
            text << ",hd3=" << Hd3Dbc;
        bool first = true;
        for (const auto& [code, lsb] : Dnl) {
            text << (first ? ",dnl=" : "/") << code << ":" << lsb;
            first = false;
        }
        text << ",seed=" << seed;
        return text.str();
    }
};

// The fitted sine leaves out the samples at and beside the end codes that a
// clipping sine reaches.
constexpr int ClipGuardCodes = 1;

double Db(double ratio) {
    return 10.0 * std::log10(ratio);
}

double NormalBelow(double z) {
    return 0.5 * std::erfc(-z / std::numbers::sqrt2);
}

// The converter's truth for the planted input.
class ConverterTruth {
public:
    ConverterTruth(const Planted& planted, double amplitudeV)
        : FPlanted(planted), FAmplitudeV(amplitudeV) {
        // Transition levels into codes 1 ... 4095, as the converter places
        // them: the planted codes wider or narrower, the others sharing it.
        double extra = 0;
        for (const auto& [code, lsb] : planted.Dnl)
            extra += lsb;
        const double others = 1.0 - extra / double(NumCodes - 2 - int(planted.Dnl.size()));
        double level = 0.5;
        for (int code = 1; code < NumCodes; ++code) {
            FTransition.push_back(level);
            const auto chosen = planted.Dnl.find(code);
            level += chosen != planted.Dnl.end() ? 1.0 + chosen->second : others;
        }
        ExpectedOutput();
    }

    double Harmonic(int order) const { return FHarmonic.at(std::size_t(order)); } // amplitude
    // What the four-parameter fit converges to: the least-squares sine
    // through the samples it keeps, each phase weighted by the chance that its
    // sample is kept; and the rms of what it leaves of them.
    double FitAmplitude() const { return FFitAmplitude; }
    double FitOffset() const { return FFitOffset; }
    double FitResidual() const { return FFitResidual; }
    double Power(int order) const { return Harmonic(order) * Harmonic(order) / 2; }
    double Dc() const { return FDc; }
    double NoiseVariance() const { return FNoise; }
    // Power of every harmonic from `from` up: all the mean's swing (Parseval)
    // less the harmonics below, so the clipped peaks' long tail of
    // harmonics is counted whole.
    double PowerFrom(int from) const {
        double sum = FSwing;
        for (int h = 1; h < from; ++h)
            sum -= Power(h);
        return sum;
    }
    // Noise and the harmonics above the 6th that stand less than 20 times
    // above the noise in a bin of `binShare` of the band (a spur's lobe is
    // left out of the floor).
    double FloorPower(double binShare) const {
        double power = FNoise + PowerFrom(int(FHarmonic.size()));
        for (int h = 7; h < int(FHarmonic.size()); ++h)
            if (Power(h) < 20 * FNoise * binShare)
                power += Power(h);
        return power;
    }
    double LargestHarmonicPower() const {
        double largest = 0;
        for (int h = 2; h < int(FHarmonic.size()); ++h)
            largest = std::max(largest, Power(h));
        return largest;
    }
    // DNL and INL of the codes a clipping sine tests (1 ... 4094), against
    // the line through the end transitions, referred to the input: the bow
    // of the converter's distortion is part of its INL.
    std::pair<double, double> DnlRange() const {
        const std::vector<double> inl = Inl();
        double low = 1e9, high = -1e9;
        for (std::size_t k = 0; k + 1 < inl.size(); ++k) {
            low = std::min(low, inl[k + 1] - inl[k]);
            high = std::max(high, inl[k + 1] - inl[k]);
        }
        return {low, high};
    }
    std::pair<double, double> InlRange() const {
        const std::vector<double> inl = Inl();
        return {*std::min_element(inl.begin(), inl.end()),
                *std::max_element(inl.begin(), inl.end())};
    }
    int MissingCodes() const {
        int missing = 0;
        for (int code = 1; code <= NumCodes - 2; ++code)
            missing += Width(code) <= 0.0;
        return missing;
    }

private:
    // At each transition into codes 1 ... 4095: the input, in codes, at
    // which the distorted level reaches it.
    std::vector<double> Inl() const {
        std::vector<double> input;
        for (double level : FTransition) {
            double low = -100, high = NumCodes + 100;
            for (int i = 0; i < 80; ++i)
                (Distorted((low + high) / 2) < level ? low : high) = (low + high) / 2;
            input.push_back((low + high) / 2);
        }
        const double width = (input.back() - input.front()) / double(input.size() - 1);
        std::vector<double> inl;
        for (std::size_t k = 0; k < input.size(); ++k)
            inl.push_back((input[k] - input.front()) / width - double(k));
        return inl;
    }
    double Width(int code) const {
        return FTransition[std::size_t(code)] - FTransition[std::size_t(code - 1)];
    }

    // The input in codes after the converter's second- and third-order bow.
    double Distorted(double codes) const {
        const double half = NumCodes / 2;
        const double k2 = FPlanted.Hd2Dbc != 0 ? 2 * std::pow(10.0, FPlanted.Hd2Dbc / 20) : 0.0;
        const double k3 = FPlanted.Hd3Dbc != 0 ? 4 * std::pow(10.0, FPlanted.Hd3Dbc / 20) : 0.0;
        const double x = (codes - half + 0.5) / half;
        return codes + half * (k2 * (x * x - 1) + k3 * (x * x * x - x));
    }

    // Mean and variance of the code at each phase, then the mean's Fourier
    // series over one period.
    void ExpectedOutput() {
        constexpr int Phases = 8192;
        constexpr int Orders = 40;
        std::vector<double> mean(Phases);
        double variance = 0;
        // Both ends clip: the fit keeps the codes between the guard codes.
        const bool clips = FPlanted.OffsetV + FAmplitudeV > 4.096 && FPlanted.OffsetV < FAmplitudeV;
        const int lowestKept = clips ? ClipGuardCodes + 1 : 0;
        const int highestKept = clips ? NumCodes - 2 - ClipGuardCodes : NumCodes - 1;
        double g[3][3] = {}, by[3] = {}, yy = 0, kept = 0;
        for (int p = 0; p < Phases; ++p) {
            const double theta = 2 * std::numbers::pi * p / Phases;
            const double volts = FPlanted.OffsetV + FAmplitudeV * std::cos(theta);
            const double level = Distorted(volts * NumCodes / 4.096);
            const double sigma = FPlanted.NoiseLsb;
            const int centre = int(std::clamp(std::floor(level), 0.0, double(NumCodes - 1)));
            double m1 = 0, m2 = 0, k0 = 0, k1 = 0, k2 = 0;
            for (int code = std::max(0, centre - 12); code <= std::min(NumCodes - 1, centre + 12);
                 ++code) {
                const double lower = code == 0 ? -1e300 : FTransition[std::size_t(code - 1)];
                const double upper = code == NumCodes - 1 ? 1e300 : FTransition[std::size_t(code)];
                const double share =
                    NormalBelow((upper - level) / sigma) - NormalBelow((lower - level) / sigma);
                m1 += code * share;
                m2 += double(code) * code * share;
                if (code >= lowestKept && code <= highestKept) {
                    k0 += share;
                    k1 += code * share;
                    k2 += double(code) * code * share;
                }
            }
            mean[std::size_t(p)] = m1;
            variance += m2 - m1 * m1;
            const double u[3] = {std::cos(theta), std::sin(theta), 1.0};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    g[i][j] += k0 * u[i] * u[j];
                by[i] += k1 * u[i];
            }
            yy += k2;
            kept += k0;
        }
        // The normal equations, by Cramer's rule.
        const auto det = [](const double m[3][3]) {
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        double x[3];
        for (int c = 0; c < 3; ++c) {
            double m[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[i][j] = j == c ? by[i] : g[i][j];
            x[c] = det(m) / det(g);
        }
        FFitAmplitude = std::hypot(x[0], x[1]);
        FFitOffset = x[2];
        double fitted = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                fitted += x[i] * g[i][j] * x[j];
        FFitResidual =
            std::sqrt((yy - 2 * (x[0] * by[0] + x[1] * by[1] + x[2] * by[2]) + fitted) / kept);
        FNoise = variance / Phases;
        FHarmonic.assign(Orders + 1, 0.0);
        double dc = 0;
        for (double m : mean)
            dc += m;
        FDc = dc / Phases;
        FSwing = 0;
        for (double m : mean)
            FSwing += (m - FDc) * (m - FDc) / Phases;
        for (int h = 1; h <= Orders; ++h) {
            double a = 0, b = 0;
            for (int p = 0; p < Phases; ++p) {
                const double theta = 2 * std::numbers::pi * h * p / Phases;
                a += mean[std::size_t(p)] * std::cos(theta);
                b += mean[std::size_t(p)] * std::sin(theta);
            }
            FHarmonic[std::size_t(h)] = 2 * std::hypot(a, b) / Phases;
        }
    }

    Planted FPlanted;
    double FAmplitudeV;
    std::vector<double> FTransition;
    std::vector<double> FHarmonic;
    double FDc = 0;
    double FFitAmplitude = 0, FFitOffset = 0, FFitResidual = 0;
    double FSwing = 0; // mean square of the mean about its DC
    double FNoise = 0;
};

// The figures of a page, by name: the value over the runs and its spread.
struct PrintedFigure {
    double Value = std::nan("");
    double Spread = std::nan("");
    bool UpperLimit = false;
};

std::map<std::string, PrintedFigure> PrintedFigures(const std::string& page) {
    std::map<std::string, PrintedFigure> figures;
    static const std::regex cell(R"re(<[^>]*data-name="([a-z_]+)"[^>]*>)re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), cell);
         it != std::sregex_iterator(); ++it) {
        const std::string tag = (*it)[0];
        if (tag.find("data-run=") != std::string::npos)
            continue;
        PrintedFigure& figure = figures[(*it)[1]];
        std::smatch value;
        if (std::regex_search(tag, value, std::regex(R"re(data-value="([^"]+)")re")))
            figure.Value = std::stod(value[1]);
        if (std::regex_search(tag, value, std::regex(R"re(data-spread="([^"]+)")re")))
            figure.Spread = std::stod(value[1]);
        figure.UpperLimit = tag.find("data-limit") != std::string::npos;
    }
    return figures;
}

// The page of a report on the simulated module.
std::string ReportPage(const QTemporaryDir& dir, const std::string& simulate,
                       std::vector<int> channels, int runs) {
    ReportRequest request;
    request.Simulate = simulate;
    request.Channels = std::move(channels);
    request.Runs = runs;
    request.Samples = 8192;
    request.Fast = true;
    request.Out = dir.filePath("truth.html").toStdString();
    std::string said;
    const ReportOutcome outcome =
        RunReportCommand(request, [&](const std::string& line, bool) { said += line + "\n"; });
    EXPECT_EQ(outcome.Status, 0) << said;
    std::ifstream in(request.Out, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The notes of a page, as it lists them.
std::vector<std::string> Notes(const std::string& page) {
    std::vector<std::string> notes;
    static const std::regex item("<li>([^<]*)</li>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), item);
         it != std::sregex_iterator(); ++it)
        notes.push_back((*it)[1]);
    return notes;
}

bool HasNote(const std::string& page, const std::string& part) {
    const auto notes = Notes(page);
    return std::any_of(notes.begin(), notes.end(), [&](const std::string& note) {
        return note.find(part) != std::string::npos;
    });
}

class ReportTruth : public ::testing::TestWithParam<int> {
protected:
    FirmwareFolder firmware;
    QTemporaryDir dir;
};

// Every figure printed of the channel against its truth. A spread is one
// sigma of the figure's scatter, so one record's figure lies outside it about
// a third of the time: one record is held to three spreads, and the rate at
// which the truth lies within one is checked over many seeds
// (ReportTruthOfFewRuns).
void ExpectWithinPrintedUncertainty(const std::map<std::string, PrintedFigure>& printed,
                                    const std::map<std::string, double>& expected) {
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        const auto found = printed.find(name);
        ASSERT_NE(found, printed.end()) << "the page does not print " << name;
        const PrintedFigure& figure = found->second;
        ASSERT_TRUE(std::isfinite(figure.Value)) << "no value; truth " << value;
        // A count has no spread: it must be the truth itself.
        const double spread = std::isnan(figure.Spread) ? 0.0 : figure.Spread;
        if (figure.UpperLimit)
            EXPECT_LE(value, figure.Value) << "printed below " << figure.Value;
        else
            EXPECT_LE(std::abs(figure.Value - value), 3 * spread)
                << "printed " << figure.Value << " +- " << spread << ", truth " << value;
    }
}

// What the fitted sine must show of a channel, its offset and gain error
// against the sine given as applied (by default the planted one).
std::map<std::string, double> FitTruth(const ConverterTruth& truth, const Planted& planted,
                                       double amplitudeV, std::optional<double> givenOffsetV = {}) {
    const double residual = truth.FitResidual();
    const double lsbVolts = 4.096 / NumCodes;
    const double gain = (truth.FitAmplitude() / (amplitudeV / lsbVolts) - 1) * NumCodes;
    const double offset = truth.FitOffset() - givenOffsetV.value_or(planted.OffsetV) / lsbVolts;
    return {
        {"fit_amplitude_codes", truth.FitAmplitude()},
        {"fit_offset_codes", truth.FitOffset()},
        {"fit_frequency_hz", planted.Hz},
        {"fit_residual_rms_lsb", residual},
        {"fit_sinad_db",
         Db(truth.FitAmplitude() * truth.FitAmplitude() / 2 / (residual * residual))},
        {"fit_enob_bits", std::log2(NumCodes / (residual * std::sqrt(12.0)))},
        {"offset_error_lsb", offset},
        {"offset_error_v", offset * lsbVolts},
        {"gain_error_lsb", gain},
        {"gain_error_v", gain * lsbVolts},
    };
}

TEST_P(ReportTruth, EveryFigureLiesWithinItsUncertaintyOfThePlantedTruth) {
    const Planted planted;
    // The figures over several runs print the scatter of one run's figure,
    // so their mean lies well within it.
    const std::string page = ReportPage(dir, planted.Options(GetParam()), {1, 2}, 16);
    const std::size_t second = page.find("id=\"channel-2\"");
    ASSERT_NE(second, std::string::npos);
    const auto spectrumChannel = PrintedFigures(page.substr(0, second));
    const auto histogramChannel = PrintedFigures(page.substr(second));

    SCOPED_TRACE("channel 1, the spectrum's");
    const ConverterTruth truth(planted, planted.SpectrumAmplitudeV);
    const double p1 = truth.Power(1);
    const double fullScalePower = FullScale * FullScale / 2;
    const double sinad = Db(p1 / (truth.NoiseVariance() + truth.PowerFrom(2)));
    std::map<std::string, double> expected = {
        {"fundamental_hz", planted.Hz},
        {"fundamental_dbfs", Db(p1 / fullScalePower)},
        {"snr_db", Db(p1 / (truth.NoiseVariance() + truth.PowerFrom(7)))},
        {"sinad_db", sinad},
        {"enob_bits", (sinad - 1.76) / 6.02},
        {"enob_fs_bits", (sinad + 20 * std::log10(FullScale / truth.Harmonic(1)) - 1.76) / 6.02},
        {"thd_db", Db((truth.PowerFrom(2) - truth.PowerFrom(7)) / p1)},
        {"sfdr_dbc", -Db(truth.LargestHarmonicPower() / p1)},
        // The mean noise per bin within the window's noise bandwidth
        // (Blackman-Harris: 2.0044 bins), with the harmonics above the 6th
        // that are too weak to count as spurs.
        {"noise_floor_dbfs",
         Db(truth.FloorPower(2.0044 / (8192 / 2.0)) * 2.0044 / (8192 / 2.0) / fullScalePower)},
    };
    expected.merge(FitTruth(truth, planted, planted.SpectrumAmplitudeV));
    ExpectWithinPrintedUncertainty(spectrumChannel, expected);
    // The phase of a run is its own: given per run only.
    EXPECT_TRUE(std::isnan(spectrumChannel.at("fit_phase_deg").Value));
    // A sine that does not reach the ends gives no histogram test.
    EXPECT_TRUE(std::isnan(spectrumChannel.at("dnl_max_lsb").Value));

    SCOPED_TRACE("channel 2, the histogram test's");
    const ConverterTruth overdriven(planted, planted.HistogramAmplitudeV);
    const auto [dnlMin, dnlMax] = overdriven.DnlRange();
    const auto [inlMin, inlMax] = overdriven.InlRange();
    expected = {
        {"dnl_min_lsb", dnlMin},
        {"dnl_max_lsb", dnlMax},
        {"inl_min_lsb", inlMin},
        {"inl_max_lsb", inlMax},
        {"missing_codes", double(overdriven.MissingCodes())},
    };
    expected.merge(FitTruth(overdriven, planted, planted.HistogramAmplitudeV));
    ExpectWithinPrintedUncertainty(histogramChannel, expected);
    // The clipped peaks are left out of the fit, and the page says so.
    const std::string clipNote = "The sine clips: ";
    EXPECT_TRUE(HasNote(page.substr(second), clipNote));
    EXPECT_FALSE(HasNote(page.substr(0, second), clipNote));
    EXPECT_TRUE(HasNote(page.substr(second), "the clipping, not the converter, sets THD and SFDR"));
}

// With two runs that may agree by chance, THD and SFDR still print the
// scatter of one run (1 sigma), so the truth lies within it in at least
// about two of three seeds (the mean of two runs: five in six).
TEST(ReportTruthOfFewRuns, ThdAndSfdrOfTwoRunsCoverTheTruth) {
    FirmwareFolder firmware;
    QTemporaryDir dir;
    const Planted planted;
    const ConverterTruth truth(planted, planted.SpectrumAmplitudeV);
    const double p1 = truth.Power(1);
    const std::map<std::string, double> expected = {
        {"thd_db", Db((truth.PowerFrom(2) - truth.PowerFrom(7)) / p1)},
        {"sfdr_dbc", -Db(truth.LargestHarmonicPower() / p1)},
    };
    constexpr int Seeds = 30;
    std::map<std::string, int> within;
    for (int seed = 1; seed <= Seeds; ++seed) {
        const auto printed = PrintedFigures(ReportPage(dir, planted.Options(seed), {1}, 2));
        for (const auto& [name, value] : expected) {
            const PrintedFigure& figure = printed.at(name);
            ASSERT_FALSE(figure.UpperLimit) << name;
            within[name] += std::abs(figure.Value - value) <= figure.Spread;
        }
    }
    for (const auto& [name, count] : within)
        EXPECT_GE(count, int(std::ceil(0.68 * Seeds)))
            << name << " within its spread in " << count << " of " << Seeds << " seeds";
}

// The DNL and INL extremes of eight runs over 30 seeds: the truth lies within
// the printed spread at the rate the page states (68 %), and the spread is
// no more than about twice what the extremes are truly off by (rms, here up
// to 2.5 times). A figure read exactly, such as the -1 of a code no sample
// hit, keeps the spread of a code that eight runs cannot yet call missing:
// the error is taken as at least 0.15 LSB.
TEST(ReportTruthOfFewRuns, StaticExtremesSpreadsFitTheirErrors) {
    FirmwareFolder firmware;
    QTemporaryDir dir;
    const Planted planted;
    const ConverterTruth overdriven(planted, planted.HistogramAmplitudeV);
    const auto [dnlMin, dnlMax] = overdriven.DnlRange();
    const auto [inlMin, inlMax] = overdriven.InlRange();
    const std::map<std::string, double> expected = {
        {"dnl_min_lsb", dnlMin},
        {"dnl_max_lsb", dnlMax},
        {"inl_min_lsb", inlMin},
        {"inl_max_lsb", inlMax},
    };
    constexpr int Seeds = 30;
    struct Tally {
        int Within = 0;
        double SquaredError = 0;
        double Spread = 0;
    };
    std::map<std::string, Tally> tally;
    for (int seed = 1; seed <= Seeds; ++seed) {
        const std::string page = ReportPage(dir, planted.Options(seed), {2}, 8);
        const auto printed = PrintedFigures(page);
        for (const auto& [name, value] : expected) {
            const PrintedFigure& figure = printed.at(name);
            ASSERT_TRUE(std::isfinite(figure.Spread)) << name;
            Tally& t = tally[name];
            t.Within += std::abs(figure.Value - value) <= figure.Spread;
            t.SquaredError += std::pow(figure.Value - value, 2);
            t.Spread += figure.Spread / Seeds;
        }
    }
    for (const auto& [name, t] : tally) {
        SCOPED_TRACE(name);
        const double rmsError = std::sqrt(t.SquaredError / Seeds);
        EXPECT_GE(t.Within, int(std::ceil(0.68 * Seeds))) << "within in " << t.Within;
        EXPECT_LE(t.Spread, 2.6 * std::max(rmsError, 0.15)) << "rms error " << rmsError;
    }
}

// Records whose spectrum cannot be read whole: what can be read is given,
// what cannot is said.
class ReportTruthOfEdges : public ::testing::Test {
protected:
    FirmwareFolder firmware;
    QTemporaryDir dir;
};

// At fs/4 the 2nd harmonic lies at fs/2, where its level depends on its
// phase: it is no part of THD or SFDR, and the notes say why.
TEST_F(ReportTruthOfEdges, HarmonicAtHalfTheSampleRateIsLeftOut) {
    Planted planted;
    planted.Hz = 1500;
    planted.Hd3Dbc = 0;
    planted.Dnl.clear();
    const std::string page = ReportPage(dir, planted.Options(1), {1}, 2);
    const auto printed = PrintedFigures(page);
    EXPECT_TRUE(std::isnan(printed.at("thd_db").Value)) << printed.at("thd_db").Value;
    EXPECT_TRUE(std::isnan(printed.at("sfdr_dbc").Value)) << printed.at("sfdr_dbc").Value;
    EXPECT_TRUE(HasNote(page, "2nd harmonic falls at or beside DC or half the sample rate"));
    EXPECT_TRUE(std::isfinite(printed.at("snr_db").Value));
}

// A tone so near DC or half the sample rate that the spectrum refuses it
// still has its sine fit, within its spread of the truth.
TEST_F(ReportTruthOfEdges, ToneNearTheEdgesOfTheBandIsFitted) {
    for (double bins : {7.4, 4096 - 3.4}) {
        SCOPED_TRACE(bins);
        Planted planted;
        planted.Hz = bins * 6000.0 / 8192;
        planted.Hd2Dbc = planted.Hd3Dbc = 0;
        planted.Dnl.clear();
        const std::string page = ReportPage(dir, planted.Options(1), {1}, 2);
        const auto printed = PrintedFigures(page);
        EXPECT_TRUE(std::isnan(printed.at("snr_db").Value));
        EXPECT_TRUE(HasNote(page, "Spectrum: The strongest tone"));
        const ConverterTruth truth(planted, planted.SpectrumAmplitudeV);
        ExpectWithinPrintedUncertainty(printed,
                                       FitTruth(truth, planted, planted.SpectrumAmplitudeV));
    }
}

// An ideal converter read with the default four bursts: the static figures
// say first how precise they are, claim no missing code, and show as not
// determined what the samples cannot tell.
TEST_F(ReportTruthOfEdges, DefaultRunsOfAnIdealConverterClaimNoMissingCode) {
    Planted planted;
    planted.SpectrumAmplitudeV = 2.07;
    planted.Hd2Dbc = planted.Hd3Dbc = 0;
    planted.Dnl.clear();
    const std::string page = ReportPage(dir, planted.Options(1), {1}, 4);
    const auto printed = PrintedFigures(page);
    EXPECT_EQ(printed.at("missing_codes").Value, 0);
    EXPECT_EQ(page.find("Missing codes:"), std::string::npos);
    EXPECT_NE(page.find("not seen, not significant with 32,768 samples"), std::string::npos);
    const std::size_t precision = page.find("The DNL of a code is known to");
    ASSERT_NE(precision, std::string::npos);
    EXPECT_LT(precision, page.find("data-name=\"dnl_min_lsb\""));
    EXPECT_NE(page.find("needs about 1,067,000 samples"), std::string::npos);
    for (const char* name : {"dnl_min_lsb", "dnl_max_lsb"}) {
        SCOPED_TRACE(name);
        const std::regex cell(std::string(R"re(<td class="value undetermined" data-name=")re") +
                              name + "\"");
        EXPECT_TRUE(std::regex_search(page, cell));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ReportTruth, ::testing::Range(1, 4));

// The report's command line as a user types it.
std::optional<ReportRequest> Parsed(std::vector<std::string> words) {
    words.insert(words.begin(), "qdc7316");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    const ReportParse parse = ParseReportArguments(int(argv.size()), argv.data());
    EXPECT_TRUE(parse.Request) << parse.Error.toStdString();
    return parse.Request;
}

std::string ReadPage(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ReportTruthSignals : public ::testing::Test {
protected:
    FirmwareFolder firmware;
    QTemporaryDir dir;
};

// Two inputs with different sines: each channel's offset and gain error are
// against its own --signal; one signal given for both is refused where it
// cannot be the sine captured.
TEST_F(ReportTruthSignals, EachChannelTakesItsOwnSignalAndAMismatchIsRefused) {
    const Planted planted;
    // Given a little off the planted sines, within what a converter's
    // errors could be, so the figures show whose signal each channel took.
    const double given1 = 1.88, offset1 = 2.04, given2 = 2.07, offset2 = 2.05;
    const std::string out = dir.filePath("signals.html").toStdString();
    char sines[80];
    std::snprintf(sines, sizeof sines, "%g:%g,%g:%g", given1, offset1, given2, offset2);
    const auto request = Parsed({"--report", out, "--simulate=" + planted.Options(5), "--channel",
                                 "1,2", "--runs", "4", "--fast", "--signal", sines});
    ASSERT_TRUE(request);
    std::string said;
    const auto say = [&](const std::string& line, bool) { said += line + "\n"; };
    const ReportOutcome outcome = RunReportCommand(*request, say);
    ASSERT_EQ(outcome.Status, 0) << said;
    ASSERT_EQ(outcome.RawFiles.size(), 2u);
    const std::string page = ReadPage(out);
    const std::size_t second = page.find("id=\"channel-2\"");
    ASSERT_NE(second, std::string::npos);
    const std::vector<std::string> errors = {"offset_error_lsb", "offset_error_v", "gain_error_lsb",
                                             "gain_error_v"};
    const auto only = [&](std::map<std::string, double> all) {
        std::map<std::string, double> chosen;
        for (const std::string& name : errors)
            chosen[name] = all.at(name);
        return chosen;
    };
    {
        SCOPED_TRACE("channel 1 against its own signal");
        const ConverterTruth truth(planted, planted.SpectrumAmplitudeV);
        ExpectWithinPrintedUncertainty(PrintedFigures(page.substr(0, second)),
                                       only(FitTruth(truth, planted, given1, offset1)));
    }
    {
        SCOPED_TRACE("channel 2 against its own signal");
        const ConverterTruth truth(planted, planted.HistogramAmplitudeV);
        ExpectWithinPrintedUncertainty(PrintedFigures(page.substr(second)),
                                       only(FitTruth(truth, planted, given2, offset2)));
    }

    // The page made again from the files with one signal for both: channel
    // 2's sine is 8 % larger than that, an error no converter has.
    const std::string again = dir.filePath("again.html").toStdString();
    const auto mismatched = Parsed({"--report", again, outcome.RawFiles[0].string(),
                                    outcome.RawFiles[1].string(), "--signal", "1.9:2.048"});
    ASSERT_TRUE(mismatched);
    said.clear();
    ASSERT_EQ(RunReportCommand(*mismatched, say).Status, 0) << said;
    const std::string refused = ReadPage(again);
    const std::size_t at = refused.find("id=\"channel-2\"");
    ASSERT_NE(at, std::string::npos);
    const auto first = PrintedFigures(refused.substr(0, at));
    const auto overdriven = PrintedFigures(refused.substr(at));
    EXPECT_TRUE(std::isfinite(first.at("gain_error_lsb").Value));
    for (const char* name : {"offset_error_lsb", "gain_error_lsb"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(overdriven.count(name));
        EXPECT_TRUE(std::isnan(overdriven.at(name).Value));
    }
    EXPECT_EQ(overdriven.count("gain_error_v"), 0u);
    const std::string channel2 = refused.substr(at);
    EXPECT_NE(channel2.find("the applied signal does not match what was captured: see the notes"),
              std::string::npos);
    EXPECT_NE(channel2.find("Offset and gain error: the applied signal does not match what was "
                            "captured: the fitted sine has an amplitude of 2.0"),
              std::string::npos);
    EXPECT_NE(said.find("channel 2: no offset and gain error: the applied signal does not match"),
              std::string::npos)
        << said;
}

} // namespace
