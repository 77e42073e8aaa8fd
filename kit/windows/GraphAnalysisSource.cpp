/*
 * Answers the Analysis window's questions from a graph window's store, run starts, reading times,
 * caption and file settings. Nothing is copied in advance: it holds just a reference to the graph,
 * which must outlive it, and each call reads the present state. Rate and TakenWith go from the
 * most specific source to the program's current settings, so their answers for live data can
 * change between calls.
 */
#include "GraphAnalysisSource.h"

#include "AppliedSignal.h"
#include "CaptionRate.h"
#include "ChannelRecord.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "RecordStore.h"
#include "SerialForm.h"
#include "SimulatedBench.h"
#include "TimerPause.h"

#include <algorithm>

namespace {

// The graph's run starts (record numbers) as positions among the channel's
// values. A run that brought no value of the channel has no start; a store
// that has wrapped holds no runs of a sampling tool's window.
std::vector<std::size_t> RunStartsInRecord(const std::vector<unsigned>& order,
                                           const std::vector<unsigned>& runStarts) {
    std::vector<std::size_t> starts;
    // The binary search below needs ascending record numbers; otherwise the result stays empty,
    // which counts as a single run.
    if (!std::is_sorted(order.begin(), order.end()))
        return starts;
    // Each run begins at the channel's first value at or after the run's record. With values in
    // records 0, 1, 4, 5, 8 and runs at 0, 4, 6 the starts are 0, 2, 4. A run past the last value,
    // or one that lands on the same value as the run before, is left out.
    for (unsigned record : runStarts) {
        const auto at =
            std::size_t(std::lower_bound(order.begin(), order.end(), record) - order.begin());
        if (at < order.size() && (starts.empty() || at > starts.back()))
            starts.push_back(at);
    }
    if (!starts.empty())
        starts.front() = 0; // values before the first run belong to it
    return starts;
}

// What a file's settings line records of how its records were taken.
AnalysisSource::Setup RecordedSetup(const std::vector<std::pair<std::string, std::string>>& extra,
                                    int channel) {
    // Gives the first entry with this key, or an empty string when there is none, which Setup
    // takes as not known.
    const auto value = [&](const char* key) {
        for (const auto& [k, v] : extra)
            if (k == key)
                return v;
        return std::string();
    };
    AnalysisSource::Setup setup;
    setup.Module = value("Module");
    setup.Port = value("Port");
    setup.Coding = value("Coding");
    setup.Input = value("Input");
    setup.Simulated = value("Simulate");
    // A recorded signal goes before the one derived from the simulated inputs' options. With
    // neither, Sine and its origin stay empty.
    if (const std::string signal = value("Signal"); !signal.empty()) {
        setup.Sine = report::SignalSetting(signal);
        setup.SineOrigin = "as the file records it";
    } else if (!setup.Simulated.empty()) {
        setup.Sine = report::SimulatedSine(setup.Simulated, channel);
        setup.SineOrigin = "the simulated input's, as the file records it";
    }
    return setup;
}

} // namespace

QString GraphAnalysisSource::SourceTitle() const {
    return FGraph.windowTitle();
}

std::vector<AnalysisSource::Channel> GraphAnalysisSource::Channels() const {
    std::vector<Channel> channels;
    for (int c : ChannelsWithValues(*FGraph.Painter->DisplayOrvTape()))
        channels.push_back({c, QString("Channel %1").arg(c)});
    return channels;
}

int GraphAnalysisSource::LatestChannel() const {
    return int(FGraph.Painter->DisplayOrvTape()->ThisChannel());
}

AnalysisSource::Record GraphAnalysisSource::ChannelRecord(int channel) const {
    const TOrvTape& store = *FGraph.Painter->DisplayOrvTape();
    Record record;
    record.Values = TimeOrderedValues(store, channel);
    // The slots serve as the record numbers of the values, so positions found in this list are
    // used as positions in Values.
    const std::vector<unsigned> order = TimeOrderedSlots(store, channel);
    record.RunStarts = RunStartsInRecord(order, FGraph.RunStarts);
    // The time plot needs every value's time; the rate takes the newest
    // stretch of readings whose times are known.
    bool allTimed = true;
    for (unsigned slot : order) {
        // An unknown time discards the times gathered so far, so only the unbroken stretch at the
        // newest end remains: known, unknown, known, known leaves the last two.
        if (const auto tick = FGraph.ReadTimes.At(unsigned(channel), slot)) {
            record.RateTicks.push_back(*tick);
        } else {
            allTimed = false;
            record.RateTicks.clear();
        }
    }
    // Filled only when no time is missing, so that a tick and a value at the same position belong
    // together.
    if (allTimed)
        record.Ticks = record.RateTicks;
    return record;
}

AnalysisSource::NominalRate GraphAnalysisSource::Rate() const {
    if (auto rate = analysis::SampleRateInCaption(FGraph.windowTitle().toStdString()))
        return {*rate, "the rate the caption names"};
    // The timer may be absent, and an interval of 0 would divide by zero. An interval of 500 ms
    // gives 2 samples per second.
    if (const QTimer* reading = AutoReadTimer(); reading && reading->interval() > 0)
        return {1000.0 / reading->interval(),
                QString("the reading interval of %1 ms").arg(reading->interval())};
    return {SampleRateKsps * 1000, "the kit's conversion rate"};
}

QString GraphAnalysisSource::SuggestedFileName() const {
    return FGraph.SuggestedFileName();
}

AnalysisSource::Setup GraphAnalysisSource::TakenWith(int channel) const {
    // Loaded records are described by their file alone, since the link and the settings of the
    // moment say nothing about them.
    if (FGraph.FileSettings)
        return RecordedSetup(*FGraph.FileSettings, channel);
    Setup setup;
    // With no module recognised, module and port stay empty, that is, not known.
    if (SerialForm && SerialForm->Link->ModuleKind != KindUnknown) {
        setup.Module = ModuleKindName(SerialForm->Link->ModuleKind).toStdString();
        setup.Port = SerialForm->Link->OpenedPortName().toStdString();
    }
    setup.Coding = BipolarMode ? "bipolar" : "unipolar";
    // The mode is read from the first character of the chosen text, so the wording of that list
    // matters here: a leading 0 stands for differential.
    const bool differential = MainForm && MainForm->ComboBox4->currentText().startsWith('0');
    if (MainForm)
        setup.Input = differential ? "differential" : "single-ended";
    // The simulated bench knows its inputs; a differential input takes two of them.
    if (const auto bench = sim::InstalledSimulatedBench();
        bench && &platform::Ports() == bench.get()) {
        // Reached only while the installed bench is also the port layer in use; a bench that is
        // merely installed does not mark the data as simulated.
        setup.Simulated = "simulated";
        if (!differential) {
            setup.Sine = report::SimulatedSine(bench->Options(), channel);
            setup.SineOrigin = "the simulated input's";
        }
    }
    return setup;
}
