/*
 * Walks the enabled channels of a store and counts in each one's Histogram how often its codes
 * occur. A channel's bins from minimum to maximum are zeroed first, then its records are counted,
 * and last its code range is merged into the returned extent. Both inner loops poll the progress
 * clock, whose callback may change the store, so no channel reference is used after a report.
 */
#include "HistogramView.h"

#include "TickCounter.h"

#include <cmath>

namespace {

// Reports progress when more than 50 ms have passed since the last report.
class ProgressClock {
public:
    explicit ProgressClock(const HistogramProgress& progress)
        : FProgress(progress), FT0(GetTickCount()) {}

    // False when the run must stop; the text is only formatted when it is shown.
    template <class MakeText> bool Check(MakeText makeText) {
        if (GetTickCount() - FT0 <= 50)
            return true;
        // An empty callback counts as consent, so a run without one goes on to the end.
        if (FProgress && !FProgress(makeText()))
            return false;
        FT0 = GetTickCount();
        return true;
    }

private:
    const HistogramProgress& FProgress;
    uint32_t FT0;
};

// The product is formed in 64 bits: 30,000,000 records times 100 is 3,000,000,000, more than a
// 32-bit int holds.
int Percent(int64_t part, int64_t whole) {
    return whole == 0 ? 0 : int(part * 100 / whole);
}

} // namespace

HistogramExtent BuildHistograms(TOrvTape& store, int subLsbs, double subLsbScale,
                                const HistogramProgress& progress) {
    HistogramExtent extent;
    bool first = true;
    ProgressClock clock(progress);
    auto& channels = store.Channels();
    // An empty array still gives 0 for both Low and High, so without this return the loop would
    // run once and its indexing would create channel 0.
    if (channels.Count() == 0)
        return extent;
    for (int ch = channels.Low(); ch <= channels.High(); ++ch) {
        {
            const GraphChannel& c = channels[ch];
            if (!c.Enabled || c.Data.Count() == 0)
                continue;
        }
        channels[ch].Histogram.Clear();
        if (!ComputeMinMax(channels[ch]))
            continue; // shown, but not read in any record

        const double min = channels[ch].Min;
        const double max = channels[ch].Max;
        if (!extent.Found) {
            extent.FirstMin = min;
            extent.FirstMax = max;
            extent.Found = true;
        }
        for (int64_t code = int64_t(std::trunc(min)); code <= max; ++code) {
            channels[ch].Histogram[int32_t(code)] = 0;
            const bool goOn = clock.Check([&] {
                const double span = max - min;
                return QString::asprintf("Histogram (init channel %d: %d/%d %d%%)...", ch,
                                         int(code - min), int(span),
                                         span == 0 ? 0 : int((code - min) * 100 / span));
            });
            if (!goOn) {
                extent.Completed = false;
                return extent;
            }
        }
        for (int32_t r = channels[ch].Data.Low();; ++r) {
            GraphChannel& c = channels[ch];
            // Data cleared or replaced while messages were handled ends the count.
            if (c.Data.Count() == 0 || r < c.Data.Low() || r > c.Data.High())
                break;
            int32_t v = c.Data.At(r);
            if (v == NoValue)
                continue;
            // Truncation goes toward zero: with a scale of 4, a stored 7 counts under code 1 and
            // -7 under code -1.
            if (subLsbs != 0)
                v = int32_t(std::trunc(v / subLsbScale));
            // The count is taken before the increment: three records of one code give 0, 1 and 2,
            // so LargestCount becomes 2.
            const int32_t before = c.Histogram[v]++;
            if (before > extent.LargestCount)
                extent.LargestCount = before;
            const bool goOn = clock.Check([&] {
                const GraphChannel& now = channels[ch];
                return QString::asprintf("Histogram (counting channel %d: %d/%d %d%%)...", ch,
                                         r - now.Data.Low(), now.Data.Count(),
                                         Percent(int64_t(r) - now.Data.Low(), now.Data.Count()));
            });
            if (!goOn) {
                extent.Completed = false;
                return extent;
            }
        }
        const OffsetArray<int32_t>& histogram = channels[ch].Histogram;
        if (first || histogram.Low() < extent.CodeLow)
            extent.CodeLow = histogram.Low();
        if (first || histogram.High() > extent.CodeHigh)
            extent.CodeHigh = histogram.High();
        // Stays true past skipped channels, so the first one counted sets the range outright;
        // codes 100 to 200 would otherwise be compared with the initial 0.
        first = false;
    }
    return extent;
}
