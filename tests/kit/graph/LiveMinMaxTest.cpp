// The extremes kept as values arrive must always equal a scan of the ring: through
// wraps, channels that skip records or join late, jumps of the record pointer and
// a cleared store.
#include "GraphPainter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// The kept Min and Max of every enabled channel against a scan of a copy.
void ExpectKeptEqualsScan(OvGraphPainter& p, const std::string& where) {
    auto& channels = p.DisplayOrvTape()->Channels();
    for (int ch = channels.Low(); ch <= channels.High(); ++ch) {
        GraphChannel& c = channels[ch];
        if (!c.Enabled)
            continue;
        GraphChannel scanned = c;
        ComputeMinMax(scanned);
        UpdateMinMax(c);
        ASSERT_EQ(c.Min, scanned.Min) << where << " channel " << ch;
        ASSERT_EQ(c.Max, scanned.Max) << where << " channel " << ch;
    }
}

} // namespace

TEST(LiveMinMax, KeptExtremesEqualTheRingScanAfterEveryValue) {
    for (const unsigned ring : {1u, 2u, 3u, 5u, 64u, 333u}) {
        SCOPED_TRACE(ring);
        auto p = std::make_unique<OvGraphPainter>(nullptr, 1, ring);
        p->resize(200, 100);
        p->SetNumRecords(ring);
        p->SetNumChannels(3);
        std::mt19937 random(ring);
        std::uniform_int_distribution<int> step(-40, 40);
        std::uniform_int_distribution<int> spike(0, 30);
        long walk = 2000;
        const unsigned values = 5 * ring + 7; // the ring wraps several times
        for (unsigned n = 0; n < values; ++n) {
            walk += step(random);
            // Short-lived extremes that the ring must forget once overwritten.
            const long value = spike(random) == 0 ? walk + 3000 * (n % 2 ? 1 : -1) : walk;
            p->DataPointCh(0, value);
            if (n > values / 3) // joins late: the records before hold no value
                p->DataPointCh(1, -value);
            if (n % 3 == 0) // leaves records out: they hold no value
                p->DataPointCh(2, value / 2);
            if (n == values / 2) {
                p->SetThisRecord(ring / 2); // the pointer jumps back
                p->SetSubLsbs(2);
            }
            ExpectKeptEqualsScan(*p, "value " + std::to_string(n));
        }
        p->ClearData();
        for (long v : {7L, -3L, 9L}) {
            p->DataPointCh(0, v);
            ExpectKeptEqualsScan(*p, "after clearing");
        }
    }
}
