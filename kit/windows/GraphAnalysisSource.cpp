#include "GraphAnalysisSource.h"

#include "CaptionRate.h"
#include "ChannelRecord.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "RecordStore.h"
#include "TimerPause.h"

#include <algorithm>

namespace {

// The graph's run starts (record numbers) as positions among the channel's
// values. A run that brought no value of the channel has no start; a store
// that has wrapped holds no runs of a sampling tool's window.
std::vector<std::size_t> RunStartsInRecord(const std::vector<unsigned>& order,
                                           const std::vector<unsigned>& runStarts) {
    std::vector<std::size_t> starts;
    if (!std::is_sorted(order.begin(), order.end()))
        return starts;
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
    const std::vector<unsigned> order = TimeOrderedSlots(store, channel);
    record.RunStarts = RunStartsInRecord(order, FGraph.RunStarts);
    // The time plot needs every value's time; the rate takes the newest
    // stretch of readings whose times are known.
    bool allTimed = true;
    for (unsigned slot : order) {
        if (const auto tick = FGraph.ReadTimes.At(unsigned(channel), slot)) {
            record.RateTicks.push_back(*tick);
        } else {
            allTimed = false;
            record.RateTicks.clear();
        }
    }
    if (allTimed)
        record.Ticks = record.RateTicks;
    return record;
}

AnalysisSource::NominalRate GraphAnalysisSource::Rate() const {
    if (auto rate = analysis::SampleRateInCaption(FGraph.windowTitle().toStdString()))
        return {*rate, "the rate the caption names"};
    if (const QTimer* reading = AutoReadTimer(); reading && reading->interval() > 0)
        return {1000.0 / reading->interval(),
                QString("the reading interval of %1 ms").arg(reading->interval())};
    return {SampleRateKsps * 1000, "the kit's conversion rate"};
}

QString GraphAnalysisSource::SuggestedFileName() const {
    return FGraph.SuggestedFileName();
}
