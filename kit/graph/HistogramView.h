// Builds the code histograms of a store's enabled channels, reporting progress
// about every 50 ms so that the window stays alive on long records.
#pragma once
#include "RecordStore.h"

#include <QString>

#include <cstdint>
#include <functional>

struct HistogramExtent {
    bool Completed = true; // false when the progress report asked to stop
    bool Found = false;    // a channel was taken up: FirstMin and FirstMax are set
    double FirstMin = 0.0; // Min and Max of the first channel counted
    double FirstMax = 0.0;
    int32_t CodeLow = 0; // lowest and highest code of all histograms
    int32_t CodeHigh = 0;
    int32_t LargestCount = 0; // largest count a bin held before its last increment
};

// Shows the text and handles pending messages; returns false to stop at once.
using HistogramProgress = std::function<bool(const QString& text)>;

// Values are divided by subLsbScale (and truncated) when subLsbs is not 0.
// Channels are looked up by number after every progress report, since the
// messages handled there may store values and create channels.
HistogramExtent BuildHistograms(TOrvTape& store, int subLsbs, double subLsbScale,
                                const HistogramProgress& progress);
