/*
 * Works out a channel's extremes and statistics from its stored integers and supplies the standard
 * colours. Slots with NoValue are left out, and with SubLsbs other than 0 the results are divided
 * by SubLsbScale, while Data keeps the stored integers. ComputeMinMax scans the data and
 * UpdateMinMax asks Extent; both write through SetMinMax.
 */
#include "GraphChannel.h"

#include <cmath>

const std::array<QColor, 10> StandardPlotColors = {
    QColor(0, 0, 0),       QColor(128, 128, 0),  QColor(255, 0, 0), QColor(255, 127, 0),
    QColor(255, 255, 0),   QColor(0, 128, 0),    QColor(0, 0, 255), QColor(128, 0, 128),
    QColor(128, 128, 128), QColor(255, 255, 255)};

QColor StandardPlotColor(int channel) {
    // The remainder of a negative number is negative in C++: channel -3 gives -3, which becomes
    // entry 7.
    const int entry = channel % 10;
    return StandardPlotColors[entry < 0 ? entry + 10 : entry];
}

GraphChannel::GraphChannel() : PlotColor(255, 0, 0) {
    Data.SetSpare(31);
    Histogram.SetSpare(31);
}

double SubLsbScaleFor(int n) {
    return (n >= 1 && n <= 16) ? std::ldexp(1.0, n) : 1.0;
}

namespace {
void SetMinMax(GraphChannel& channel, int32_t low, int32_t high) {
    channel.Min = low;
    channel.Max = high;
    if (channel.SubLsbs != 0) {
        channel.Min /= channel.SubLsbScale;
        channel.Max /= channel.SubLsbScale;
    }
}
} // namespace

bool ComputeMinMax(GraphChannel& channel) {
    const OffsetArray<int32_t>& data = channel.Data;
    int32_t low = std::numeric_limits<int32_t>::max();
    int32_t high = std::numeric_limits<int32_t>::min();
    bool found = false;
    for (int32_t r = data.Low(); data.Count() > 0 && r <= data.High(); ++r) {
        const int32_t v = data.At(r);
        if (v == NoValue)
            continue;
        found = true;
        if (v < low)
            low = v;
        if (v > high)
            high = v;
    }
    // The return value tells a channel without readings from one whose readings are all 0.
    if (!found) {
        channel.Min = channel.Max = 0.0;
        return false;
    }
    SetMinMax(channel, low, high);
    return true;
}

bool UpdateMinMax(GraphChannel& channel) {
    const auto extremes = channel.Extent.Extremes(channel.Data);
    if (!extremes) {
        channel.Min = channel.Max = 0.0;
        return false;
    }
    SetMinMax(channel, extremes->first, extremes->second);
    return true;
}

PooledStatistics PoolStatistics(double n, double sum, double sumSquares) {
    PooledStatistics result;
    if (n <= 0)
        return result;
    // For the readings 1, 2 and 3, n is 3, the sum 6 and the sum of squares 14: mean 2, variance
    // (42 - 36) / 6 = 1.
    result.Mean = sum / n;
    if (n > 1) {
        // n * (n - 1) in double: no integer overflow for long records.
        const double variance = (n * sumSquares - sum * sum) / (n * (n - 1));
        // Rounding can take the variance of equal readings slightly below 0, where sqrt would give
        // NaN; StdDev then stays 0.
        if (variance > 0)
            result.StdDev = std::sqrt(variance);
    }
    if (sumSquares > 0)
        result.Rms = std::sqrt(sumSquares / n);
    return result;
}

void ComputeStatistics(GraphChannel& channel) {
    channel.Sum = channel.SumSquares = channel.Mean = channel.StdDev = channel.Rms = 0.0;
    channel.N = 0;
    const OffsetArray<int32_t>& data = channel.Data;
    if (data.Count() == 0)
        return;
    int32_t count = 0;
    double sum = 0.0;
    double sumSquares = 0.0;
    for (int32_t r = data.Low(); r <= data.High(); ++r) {
        const int32_t v = data.At(r);
        if (v == NoValue)
            continue;
        ++count;
        // Made double before squaring, since the square of an int32_t can overflow it.
        const double x = v;
        sum += x;
        sumSquares += x * x;
    }
    channel.N = count;
    const double n = count;
    if (channel.SubLsbs != 0) {
        sum /= channel.SubLsbScale;
        // Squares scale twice: a stored 32 at scale 16 displays as 2, and 1024 / 256 = 4.
        sumSquares /= channel.SubLsbScale * channel.SubLsbScale;
    }
    channel.Sum = sum;
    channel.SumSquares = sumSquares;
    const PooledStatistics pooled = PoolStatistics(n, sum, sumSquares);
    channel.Mean = pooled.Mean;
    channel.StdDev = pooled.StdDev;
    channel.Rms = pooled.Rms;
}

void SetSubLsbs(GraphChannel& channel, int n) {
    // Count and scale must change together; results already worked out keep the old scale until
    // computed again.
    channel.SubLsbs = n;
    channel.SubLsbScale = SubLsbScaleFor(n);
}
