// What a characterisation report says, ready to be written as a page: the
// set-up, each channel's figures with their spread, the data of its plots and
// the analysis's notes. Made from captured runs by ReportFigures, written by
// ReportPage; nothing here knows of files, links or windows.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace report {

// A figure shown in a second unit in its own row, "0.120 LSB (0.120 mV)":
// its name and value for machines in volts, shown in millivolts.
struct InVolts {
    std::string Name;          // "offset_error_v"
    double VoltsPerUnit = 0.0; // volts per one of the figure's unit
};

// One figure as the page shows it: the value over all runs and how far it
// may be off.
struct Figure {
    std::string Name;    // as --analyze prints it: "snr_db", "fit_amplitude_codes"
    std::string Caption; // "SNR"
    std::string Unit;    // "dB", "LSB", "V", "Hz", "" for a count
    int Decimals = 2;
    double Value = std::nan("");  // the mean of the runs' values; NaN: none
    double Spread = std::nan(""); // +- this; NaN: none known
    // What Spread is: "sd of 8 runs", "99 %, any code", "1 sigma of the fit"
    std::string SpreadKind;
    bool UpperLimit = false; // the figure lies below Value
    // The spread is wider than the figure itself: the samples cannot tell it.
    bool Undetermined = false;
    std::string Why; // why there is no value
    // Each run's value, NaN where the run gave none, as --analyze --run k prints it.
    std::vector<double> PerRun;
    std::vector<bool> PerRunLimit;
    std::optional<InVolts> AlsoInVolts;
};

struct Marker {
    double X = 0.0;
    double Y = 0.0;
    std::string Label; // "F", "2", "3", "spur"
};

// The spectrum of one run: level per bin in dBFS, bin 0 ... N/2.
struct SpectrumPlot {
    int Run = 1; // counted from 1
    double BinHz = 0.0;
    std::vector<double> LevelDbfs;
    std::vector<Marker> Markers; // fundamental, harmonics, worst spur
};

// DNL or INL against code, with the uncertainty band either side (NaN where
// a code was not tested).
struct CodeCurvePlot {
    int MinCode = 0; // code of the first value
    std::vector<double> Values;
    std::vector<double> Band;
};

// Counts per code against the counts an ideal converter would give.
struct HistogramPlot {
    int MinCode = 0;
    std::vector<int64_t> Counts;
    std::vector<double> Ideal;
};

// One run's samples in codes, with the fitted sine over them.
struct TimePlot {
    int Run = 1;
    double SampleRate = 0.0;
    std::vector<double> Codes;
    std::vector<double> Fitted; // empty when there is no fit
};

struct ChannelReport {
    int Channel = 0;
    int Unit = 0;        // the kit among several (1 ...); 0 in a report of one kit
    std::string RawFile; // the measurement file's name as the page names it
    int Runs = 0;
    int SamplesPerRun = 0;
    std::vector<Figure> Dynamic; // spectrum: fundamental ... noise floor
    std::vector<Figure> Fit;     // the four-parameter sine fit
    std::vector<Figure> Static;  // code density and the errors from the fit
    std::vector<int> MissingCodes;
    // What the static figures' samples allow: the DNL's resolution and the
    // samples a finer one needs; the codes not seen but not missing.
    std::string StaticPrecision;
    std::string UnseenCodes;
    SpectrumPlot Spectrum;
    CodeCurvePlot Dnl;
    CodeCurvePlot Inl;
    HistogramPlot Histogram;
    TimePlot Time;
    std::vector<std::string> Notes; // every note and refusal of the analysis
};

struct SetupRow {
    std::string Caption;
    std::string Value;
};

// What every report says the same way, from the command line or the window.
inline constexpr const char* ReportTitle = "QDC7316 characterisation report";
inline constexpr const char* KitReferenceText = "4.096 V, the kit's; 1 LSB = 1.000 mV";

// One kit among several: its number and what its section says of it
// ("Alder (simulated, seed 7317) on \\.\COM2").
struct UnitReport {
    int Unit = 1;
    std::string Caption;
};

// One figure of a channel across the kits: each unit's value and its spread
// within that unit (as the unit's own table gives them), and the spread
// between the units.
struct ComparedFigure {
    std::string Name;
    std::string Caption;
    std::string Unit; // of measure: "dB", "LSB"
    int Decimals = 2;
    std::vector<double> Values; // per unit, in the comparison's order; NaN: none
    std::vector<double> Within;
    std::vector<bool> Limit;       // the unit's value is an upper limit
    double Between = std::nan(""); // sd of the units' values; NaN where it cannot be had
    std::string Why;               // why there is no spread between the units
};

struct ChannelComparison {
    int Channel = 0;
    std::vector<int> Units; // the units that have the channel, in order
    std::vector<ComparedFigure> Figures;
};

struct ReportModel {
    std::string Title;
    // The one line that differs between a report made from a module and one
    // made again from its files: when, and by which command line, the page was made.
    std::string MadeLine;
    std::vector<SetupRow> Setup;
    std::vector<ChannelReport> Channels;
    // Several kits: a section each, the channels of each in it, and the
    // figures compared; empty for one kit.
    std::vector<UnitReport> Units;
    std::vector<ChannelComparison> Comparison;
};

} // namespace report
