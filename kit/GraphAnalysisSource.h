// A graph window as the Analysis window sees it, and the graph window's
// command that opens its Analysis window.
#pragma once
#include "AnalysisSource.h"

class TAnalysisForm;
class TGraphForm;

class GraphAnalysisSource : public AnalysisSource {
public:
    explicit GraphAnalysisSource(const TGraphForm& graph) : FGraph(graph) {}

    QString SourceTitle() const override;
    std::vector<Channel> Channels() const override;
    int LatestChannel() const override;
    Record ChannelRecord(int channel) const override;
    // The rate the caption names (a sampling run), else the main window's
    // reading interval.
    NominalRate Rate() const override;
    QString SuggestedFileName() const override;

private:
    const TGraphForm& FGraph;
};

// Brings up the graph window's Analysis window, made the first time, with the
// window's present records.
TAnalysisForm* ShowGraphAnalysis(TGraphForm* graph);
