/*
 * Checks an array that takes any int32_t index, negative ones included. Indexing with [] creates
 * missing slots and widens the touched range Low to High, even for a read, whereas At reads a slot
 * and leaves the range alone. After an access the cases compare the five numbers of a Shape, where
 * a wrong growth shows at once. The failure cases provoke allocation errors with a static flag or
 * extreme indices and check what is left of the array.
 */
#include "OffsetArray.h"

#include "ExpectMessage.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <vector>

namespace {

// Count is High - Low + 1 once an index was touched, so it includes slots inside the range that
// nobody wrote; an empty array has all five at 0.
struct Shape {
    int32_t base, allocated, low, high, count;
};

void ExpectShape(const OffsetArray<int32_t>& a, const Shape& s) {
    EXPECT_EQ(a.Base(), s.base);
    EXPECT_EQ(a.Allocated(), s.allocated);
    EXPECT_EQ(a.Low(), s.low);
    EXPECT_EQ(a.High(), s.high);
    EXPECT_EQ(a.Count(), s.count);
}

// A spare of 31 makes the first access allocate 32 slots: the accessed one and 31 to its right.
OffsetArray<int32_t> ValuesArray() {
    OffsetArray<int32_t> a;
    a.SetSpare(31);
    return a;
}

} // namespace

TEST(OffsetArray, FreshArrayIsEmpty) {
    OffsetArray<int32_t> a;
    ExpectShape(a, {0, 0, 0, 0, 0});
    EXPECT_FALSE(a.InUse());
    EXPECT_EQ(a.Spare(), 0);
}

// One array grown step by step: first access, left growth, right growth, reads.
TEST(OffsetArray, GrowsLeftAndRightKeepingEveryIndex) {
    auto a = ValuesArray();
    a[100] = 42;
    ExpectShape(a, {100, 32, 100, 100, 1});

    // Left growth adds the distance plus Spare + 1 slots: 5 + 32 = 37, so Base drops from 100 to
    // 63 and 32 slots become 69.
    a[95] = 7;
    ExpectShape(a, {63, 69, 95, 100, 6});
    EXPECT_EQ(a[100], 42);
    for (int i = 63; i <= 99; ++i) {
        if (i == 95)
            continue;
        EXPECT_EQ(a.At(i), 0) << i;
    }

    // Right growth takes the slots up to the index plus Spare: 63 to 140 is 78, and 78 + 31 = 109.
    a[140] = 9;
    ExpectShape(a, {63, 109, 95, 140, 46});
    for (int i = 132; i <= 171; ++i) {
        if (i == 140)
            continue;
        EXPECT_EQ(a.At(i), 0) << i;
    }
    EXPECT_EQ(a.At(95), 7);
    EXPECT_EQ(a.At(100), 42);

    (void)a[120];
    EXPECT_EQ(a.Count(), 46);
    (void)a[200];
    // Unlike 120, index 200 lies outside 95 to 140, so even this read widens the range, to 200 -
    // 95 + 1 = 106.
    EXPECT_EQ(a.Count(), 106);
}

// Without spare slots (the channel array) each growth at least doubles the
// array, so a thousand indices added one by one move the records 11 times.
TEST(OffsetArray, AnArrayWithoutSpareSlotsGrowsByDoubling) {
    OffsetArray<int32_t> a;
    std::vector<int32_t> sizes;
    for (int32_t i = 0; i < 1000; ++i) {
        a[i] = i + 1;
        if (sizes.empty() || sizes.back() != a.Allocated())
            sizes.push_back(a.Allocated());
    }
    EXPECT_EQ(sizes, (std::vector<int32_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}));
    ExpectShape(a, {0, 1024, 0, 999, 1000});
    a[-1] = -1; // to the left as well: the indices keep their values
    ExpectShape(a, {-1024, 2048, -1, 999, 1001});
    for (int32_t i = -1; i < 1000; ++i)
        ASSERT_EQ(a.At(i), i + 1 == 0 ? -1 : i + 1) << i;
    a.Reserve(3000); // a reservation still takes exactly what it asks for
    EXPECT_EQ(a.Allocated(), 3000);
}

TEST(OffsetArray, FillCoversReservedSlotsButTouchesNoIndex) {
    auto a = ValuesArray();
    a.Reserve(64);
    a.Fill(7);
    EXPECT_EQ(a.Allocated(), 64);
    EXPECT_EQ(a.Count(), 0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(a.At(i), 7);
    // The first touch of an index: the At reads above left Count at 0, and Base stays at the
    // reserved 0 instead of moving to 10.
    EXPECT_EQ(a[10], 7);
    ExpectShape(a, {0, 64, 10, 10, 1});
}

TEST(OffsetArray, GrowthOnEitherSideMakesBlankSlots) {
    OffsetArray<int32_t> a;
    a.SetSpare(0);
    a.SetBlank(-7);
    a[10] = 1;
    a[12] = 3; // right
    a[5] = -1; // left, past the lowest index
    for (int i : {6, 7, 8, 9, 11})
        EXPECT_EQ(a.At(i), -7) << i;
    EXPECT_EQ(a.At(10), 1);
    EXPECT_EQ(a.At(12), 3);
    EXPECT_EQ(a.At(5), -1);
    const OffsetArray<int32_t> copy = a; // the blank goes with a copy
    OffsetArray<int32_t> grown = copy;
    grown[20] = 0;
    EXPECT_EQ(grown.At(19), -7);
}

TEST(OffsetArray, ReserveNeverShrinks) {
    auto a = ValuesArray();
    a.Reserve(64);
    a.Reserve(10);
    EXPECT_EQ(a.Allocated(), 64);
}

TEST(OffsetArray, ClearKeepsSpareForTheNextFirstAccess) {
    auto a = ValuesArray();
    a[5] = 1;
    a[-40] = 2;
    a.Clear();
    ExpectShape(a, {0, 0, 0, 0, 0});
    EXPECT_EQ(a.Spare(), 31);
    a[-3] = 4;
    ExpectShape(a, {-3, 32, -3, -3, 1});
}

TEST(OffsetArray, CopyIsDeepAndIndependent) {
    auto a = ValuesArray();
    a[10] = 1;
    a[12] = 3;
    OffsetArray<int32_t> b;
    b = a;
    b[10] = 99;
    b[-5] = 1;
    EXPECT_EQ(a[10], 1);
    ExpectShape(a, {10, 32, 10, 12, 3});
    EXPECT_EQ(b.Spare(), 31);
    EXPECT_EQ(b.At(12), 3);
    EXPECT_EQ(b.Low(), -5);

    OffsetArray<int32_t> empty;
    b = empty;
    ExpectShape(b, {0, 0, 0, 0, 0});
}

namespace {
// An element whose construction fails on demand, standing for exhausted memory.
struct Fragile {
    static inline bool failing = false;
    Fragile() {
        if (failing)
            throw std::bad_alloc();
    }
    int value = 0;
};

struct FailingAllocation : ::testing::Test {
    // The flag is static, so left set it would make Fragile throw in later tests as well.
    void TearDown() override { Fragile::failing = false; }
};

} // namespace

TEST_F(FailingAllocation, EachGrowthReportsItsSizesAndLeavesTheArray) {
    OffsetArray<Fragile> a;
    a.SetSpare(3);
    Fragile::failing = true;
    ExpectMessage([&] { a[0]; }, "OffsetArray initial allocation (size 4) failed");
    EXPECT_EQ(a.Allocated(), 0);

    Fragile::failing = false;
    a[0].value = 5;
    Fragile::failing = true;
    // With Spare 3 the left growth adds 2 + 4 slots to the 4 present, and the right one needs 7 +
    // 3. A failed growth must leave the old slots alone, which the checks below read.
    ExpectMessage([&] { a[-2]; }, "OffsetArray left index insertion (resize from 4 to 10) failed");
    ExpectMessage([&] { a[6]; }, "OffsetArray right index expansion (resize from 4 to 10) failed");
    EXPECT_EQ(a.Allocated(), 4);
    EXPECT_EQ(a.Count(), 1);
    EXPECT_EQ(a.At(0).value, 5);

    a.Reserve(100); // reports nothing
    EXPECT_EQ(a.Allocated(), 4);

    OffsetArray<Fragile> target;
    Fragile::failing = false;
    target[7];
    Fragile::failing = true;
    // Unlike a failed growth, a failed assignment costs the target its former contents: index 7 is
    // gone.
    ExpectMessage([&] { target = a; }, "OffsetArray operator= memory allocation failed");
    EXPECT_EQ(target.Allocated(), 0);
    EXPECT_EQ(target.Count(), 0);
}

TEST(OffsetArray, SizesBeyondThirtyTwoBitsFailInsteadOfOverflowing) {
    auto a = ValuesArray();
    a[0] = 1;
    // From Base 0, INT_MAX needs 2147483648 slots plus 31 spare; INT_MIN adds 2147483648 + 32 to
    // the 32 present. Both sums exceed int32_t, so the sizes must be computed in a wider type.
    ExpectMessage([&] { a[INT_MAX]; },
                  "OffsetArray right index expansion (resize from 32 to 2147483679) failed");
    ExpectMessage([&] { a[INT_MIN]; },
                  "OffsetArray left index insertion (resize from 32 to 2147483712) failed");
    EXPECT_EQ(a.Count(), 1);
}
