/*
 * Exercises a ring of doubles that starts as ten zeros and keeps a sum and a sum of squares beside
 * its slots. Adds write at PhysicalIndex and move it on, wrapping at the end, so the tests read
 * the ring both by slot and by age. Each test builds its own queue, and several first add values
 * to shift the write position, since resizing must work from any starting slot.
 */
#include "Exception.h"
#include "ValueQueue.h"

#include "ExpectMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<double> Physical(const TOvQueue& q) {
    std::vector<double> values;
    for (int i = 0; i < q.Length(); ++i)
        values.push_back(q.Physical(i));
    return values;
}

// A length-10 queue holding 0 (oldest) ... 9 (newest), with PhysicalIndex moved by extra adds.
void FillCounting(TOvQueue& q, int first, int count) {
    // Adds count consecutive whole numbers starting at first: (q, 100, 3) adds 100, 101 and 102.
    for (int v = first; v < first + count; ++v)
        q.Add(v);
}

} // namespace

TEST(OvQueue, NewQueueIsTenZeros) {
    TOvQueue q(nullptr);
    EXPECT_EQ(q.Length(), 10);
    EXPECT_EQ(q.PhysicalIndex(), 0);
    EXPECT_EQ(Physical(q), std::vector<double>(10, 0.0));
    EXPECT_EQ(q.Mean(), 0.0);
    EXPECT_EQ(q.Rms(), 0.0);
    EXPECT_EQ(q.Min(), 0.0);
    EXPECT_EQ(q.Max(), 0.0);
}

TEST(OvQueue, AddCountsUntouchedSlotsAsZeros) {
    TOvQueue q(nullptr);
    q.Add(1.0);
    EXPECT_DOUBLE_EQ(q.Sum(), 1.0);
    EXPECT_DOUBLE_EQ(q.Mean(), 0.1);
    // The squares sum to 1 over ten slots, nine of them still zero, hence the root of 1/10.
    EXPECT_DOUBLE_EQ(q.Rms(), std::sqrt(0.1));
    EXPECT_EQ(q.PhysicalIndex(), 1);
}

TEST(OvQueue, EleventhAddDisplacesTheFirst) {
    TOvQueue q(nullptr);
    FillCounting(q, 1, 9);
    EXPECT_EQ(q.PhysicalIndex(), 9);
    q.Add(10);
    EXPECT_EQ(q.PhysicalIndex(), 0);
    q.Add(11);
    EXPECT_EQ(q.Physical(0), 11.0);
    EXPECT_DOUBLE_EQ(q.Sum(), 65.0); // 2 .. 11
    EXPECT_DOUBLE_EQ(q.Mean(), 6.5);
    EXPECT_EQ(q.Min(), 2.0);
    EXPECT_EQ(q.Max(), 11.0);
    EXPECT_EQ(q.Oldest(0), 2.0);
    // Only index 0 is the oldest value; from 1 up the index counts back from the newest. With
    // PhysicalIndex at 1, index 2 wraps to slot 9, which holds 10.
    EXPECT_EQ(q.Oldest(1), 11.0);
    EXPECT_EQ(q.Oldest(2), 10.0);
    EXPECT_EQ(q.Oldest(9), 3.0);
}

TEST(OvQueue, ClearFillsEverySlot) {
    struct Case {
        double fill, sum, sumSquares, rms;
    };
    for (const Case& tc : {Case{2.5, 25.0, 62.5, 2.5}, Case{-1.0, -10.0, 10.0, -1.0}}) {
        TOvQueue q(nullptr);
        // Moves PhysicalIndex to 1, so the check for 0 below shows that Clear rewinds it.
        q.Add(7);
        q.Clear(tc.fill);
        EXPECT_DOUBLE_EQ(q.Sum(), tc.sum);
        EXPECT_DOUBLE_EQ(q.SumSquares(), tc.sumSquares);
        EXPECT_EQ(q.Mean(), tc.fill);
        EXPECT_EQ(q.Rms(), tc.rms); // a negative fill gives a negative rms
        EXPECT_EQ(q.Min(), tc.fill);
        EXPECT_EQ(q.Max(), tc.fill);
        EXPECT_EQ(q.PhysicalIndex(), 0);
    }
}

TEST(OvQueue, RmsNeverTakesTheRootOfADriftedSum) {
    TOvQueue q(nullptr);
    q.Add(1.0);
    q.Add(-1.0);
    EXPECT_GE(q.Rms(), 0.0);
    q.SetSumSquares(-1e-12); // drifted below zero
    // Displaces a zero with a zero, so the negative sum stays as it is and its root would be NaN.
    q.Add(0.0);
    EXPECT_EQ(q.Rms(), 0.0);
}

TEST(OvQueue, SetLengthRejectsZeroAndIgnoresTheSameLength) {
    TOvQueue q(nullptr);
    FillCounting(q, 1, 3);
    q.SetSum(123.0); // the same length must not recompute the sums
    ExpectMessage([&] { q.SetLength(0); }, "TOvQueue SetLength out of range");
    q.SetLength(10);
    EXPECT_EQ(q.Sum(), 123.0);
    EXPECT_EQ(q.Length(), 10);
    EXPECT_EQ(q.PhysicalIndex(), 3);
}

TEST(OvQueue, GrowingRepeatsTheOldestAsOlderStill) {
    TOvQueue q(nullptr);
    FillCounting(q, 100, 3); // moves PhysicalIndex so the copy must start there
    FillCounting(q, 0, 10);  // x0 .. x9 = 0 .. 9, oldest in slot 3
    const double mean = q.Mean();
    q.SetLength(12);
    // The copy starts at the oldest value, and the two new slots repeat it. PhysicalIndex 10 makes
    // the next adds overwrite those repeats before any real value.
    EXPECT_EQ(Physical(q), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}));
    EXPECT_EQ(q.PhysicalIndex(), 10);
    EXPECT_EQ(q.Oldest(0), 0.0);
    EXPECT_EQ(q.Oldest(1), 9.0);
    EXPECT_DOUBLE_EQ(q.Sum(), 45.0);
    EXPECT_DOUBLE_EQ(q.SumSquares(), 285.0);
    // Still 4.5, although 45 over twelve slots would be 3.75.
    EXPECT_EQ(q.Mean(), mean); // not recomputed until the next Add
    q.Add(50);
    EXPECT_EQ(q.Physical(10), 50.0);
    EXPECT_DOUBLE_EQ(q.Mean(), 95.0 / 12);
}

TEST(OvQueue, ShrinkingKeepsTheNewestInOrder) {
    // These offsets put the newest four values in slots 6 to 9, 0 to 3 and 5 to 8.
    for (int before : {0, 4, 9}) {
        TOvQueue q(nullptr);
        FillCounting(q, 100, before);
        FillCounting(q, 0, 10);
        q.SetLength(4);
        EXPECT_EQ(Physical(q), (std::vector<double>{6, 7, 8, 9})) << before;
        EXPECT_EQ(q.PhysicalIndex(), 0);
        EXPECT_DOUBLE_EQ(q.Sum(), 30.0);
        EXPECT_EQ(q.Oldest(0), 6.0);
        EXPECT_EQ(q.Oldest(1), 9.0);
    }
}

TEST(OvQueue, IndexChecks) {
    TOvQueue q(nullptr);
    ExpectMessage([&] { q.Physical(10); }, "TOvQueue GetPhysical[index out of range]");
    ExpectMessage([&] { q.Physical(-1); }, "TOvQueue GetPhysical[index out of range]");
    ExpectMessage([&] { q.Oldest(-1); }, "TOvQueue GetOldest[index out of range]");
    ExpectMessage([&] { q.Oldest(10); }, "TOvQueue GetOldest[index out of range]");
    ExpectMessage([&] { q.SetPhysicalIndex(10); }, "TOvQueue PhysicalIndex out of range");
    // Slot 9 is the last valid position, so the add there wraps the index to 0.
    q.SetPhysicalIndex(9);
    q.Add(4);
    EXPECT_EQ(q.Physical(9), 4.0);
    EXPECT_EQ(q.PhysicalIndex(), 0);
}
