// One channel of a graph: its values by record number, its code histogram,
// its colour and show state, and the statistics worked out from its values.
#pragma once
#include "OffsetArray.h"
#include "RingExtent.h"

#include <QColor>

#include <array>
#include <cstdint>
#include <limits>

// A slot that holds no reading: the channel was not read in that record, or a
// file left its field empty. It is never drawn, counted or saved as a number.
inline constexpr int32_t NoValue = std::numeric_limits<int32_t>::min();

// Default channel colours in resistor colour-code order (olive stands for brown);
// channel n takes entry n mod 10.
extern const std::array<QColor, 10> StandardPlotColors;
QColor StandardPlotColor(int channel);

struct GraphChannel {
    GraphChannel();

    QColor PlotColor;
    bool Enabled = false; // shown
    bool WrittenThisRecord = false;
    // It has had a reading since the store was made or cleared; hiding the
    // channel does not change this.
    bool HasReadings = false;
    OffsetArray<int32_t> Data;
    OffsetArray<int32_t> Histogram;
    // Kept by the store as it writes Data; read through UpdateMinMax.
    RingExtent Extent;
    double Min = 0.0;
    double Max = 0.0;
    double Sum = 0.0;
    double SumSquares = 0.0;
    double Mean = 0.0;
    double StdDev = 0.0;
    double Rms = 0.0;
    int32_t N = 0; // readings counted by ComputeStatistics (slots with NoValue are not)
    int32_t SubLsbs = 0;
    double SubLsbScale = 1.0;
};

// 2 to the power n for n from 1 to 16, otherwise 1.0.
double SubLsbScaleFor(int n);

// Min and Max of the values, in display units; false (and both 0) when the
// channel holds no reading.
bool ComputeMinMax(GraphChannel& channel);
// The same Min and Max from the extremes kept as values are stored: constant
// amortised time per stored value instead of a scan of the ring.
bool UpdateMinMax(GraphChannel& channel);
// N, Sum, SumSquares, Mean, StdDev (sample) and Rms of the readings, in display units.
void ComputeStatistics(GraphChannel& channel);
void SetSubLsbs(GraphChannel& channel, int n);

// Pools count, sum and sum of squares into mean, sample standard deviation and rms;
// shared by one channel's statistics and the painter's overall ones.
struct PooledStatistics {
    double Mean = 0.0;
    double StdDev = 0.0;
    double Rms = 0.0;
};
PooledStatistics PoolStatistics(double n, double sum, double sumSquares);
