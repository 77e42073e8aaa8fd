// A graph window as the Analysis window sees it.
#pragma once
#include "AnalysisSource.h"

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
    // A loaded file's settings line; else the program's link, control byte
    // and simulated bench as they are now.
    Setup TakenWith(int channel) const override;

private:
    const TGraphForm& FGraph;
};
