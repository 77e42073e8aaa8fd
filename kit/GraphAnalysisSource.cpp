/*
 * Lets the analysis window read a graph window through the AnalysisSource interface. Titles,
 * channels, values and rates are fetched from the graph at each call, so RefreshRecords sees
 * records added since. The source holds a reference to the graph, which must outlive it.
 */
#include "GraphAnalysisSource.h"

#include "AnalysisForm.h"
#include "CaptionRate.h"
#include "ChannelRecord.h"
#include "ConverterSettings.h"
#include "GraphForm.h"
#include "GraphPainter.h"
#include "MainForm.h"
#include "RecordStore.h"
#include "WindowPlacement.h"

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
    // The times count only when every value has its own.
    for (unsigned slot : TimeOrderedSlots(store, channel)) {
        const auto tick = FGraph.ReadTimes.At(unsigned(channel), slot);
        if (!tick) {
            record.Ticks.clear();
            break;
        }
        // Tick i belongs to value i, which needs TimeOrderedSlots to list the same slots in the
        // same order as TimeOrderedValues.
        record.Ticks.push_back(*tick);
    }
    return record;
}

AnalysisSource::NominalRate GraphAnalysisSource::Rate() const {
    if (auto rate = analysis::SampleRateInCaption(FGraph.windowTitle().toStdString()))
        return {*rate, "the rate the caption names"};
    // An interval in ms becomes records per second: 250 ms gives 4. The test for more than 0 also
    // prevents a division by zero.
    if (MainForm && MainForm->Timer1->interval() > 0)
        return {1000.0 / MainForm->Timer1->interval(),
                QString("the reading interval of %1 ms").arg(MainForm->Timer1->interval())};
    return {SampleRateKsps * 1000, "the kit's conversion rate"};
}

QString GraphAnalysisSource::SuggestedFileName() const {
    return FGraph.SuggestedFileName();
}

TAnalysisForm* ShowGraphAnalysis(TGraphForm* graph) {
    // Only direct children are searched, so each graph finds its own window and reuses it.
    auto* form = graph->findChild<TAnalysisForm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!form) {
        form = new TAnalysisForm(graph, std::make_unique<GraphAnalysisSource>(*graph));
        form->move(graph->x() + 40, graph->y() + 40);
    }
    // Done for a reused window too, since its records may be out of date.
    form->RefreshRecords();
    form->show();
    WindowPlacement::KeepOnScreen(*form); // at its shown size
    form->raise();
    form->activateWindow();
    return form;
}
