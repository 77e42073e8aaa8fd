// A growable array whose indices need not start at 0: it grows to the left or
// the right on demand and remembers the lowest and highest index touched, which
// is how the graph knows which records hold data and which codes occur.
// Growth leaves Spare free slots beyond the index asked for; an array without
// spare slots (the channel array) at least doubles instead, so that indices
// added one by one cost amortised constant time.
#pragma once
#include "Exception.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

template <class T> class OffsetArray {
public:
    OffsetArray() = default;
    ~OffsetArray() = default;

    OffsetArray(const OffsetArray& other) { CopyFrom(other); }
    OffsetArray& operator=(const OffsetArray& other) {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    OffsetArray(OffsetArray&& other) noexcept { TakeFrom(other); }
    OffsetArray& operator=(OffsetArray&& other) noexcept {
        if (this != &other)
            TakeFrom(other);
        return *this;
    }

    // Element access: reading and writing both make the index part of the
    // touched range, growing the storage when the index is not addressable.
    T& operator[](int32_t index) {
        if (FAllocated == 0) {
            GrowRight(int64_t{FSpare} + 1, Growth::Initial);
            FBase = index;
            FInUse = true;
            FLow = FHigh = index;
        } else if (index < FBase) {
            GrowLeft(LeftGrowth(int64_t{FBase} - index + FAllocated + FSpare + 1));
        } else if (int64_t{index} - FBase >= FAllocated) {
            GrowRight(RightGrowth(int64_t{index} - FBase + FSpare + 1), Growth::Right);
        }
        if (FInUse) {
            FLow = std::min(FLow, index);
            FHigh = std::max(FHigh, index);
        } else {
            FLow = FHigh = index;
            FInUse = true;
        }
        return FItems[int64_t{index} - FBase];
    }

    // Reads an addressable slot without touching the range (for drawing and
    // statistics loops that stay inside Low..High).
    const T& At(int32_t index) const {
        const int64_t slot = int64_t{index} - FBase;
        if (slot < 0 || slot >= FAllocated)
            throw Exception("OffsetArray index " + std::to_string(index) + " is not allocated");
        return FItems[slot];
    }

    int32_t Count() const { return (FAllocated == 0 || !FInUse) ? 0 : FHigh - FLow + 1; }
    int32_t Low() const { return FLow; }
    int32_t High() const { return FHigh; }
    int32_t Base() const { return FBase; }
    int32_t Allocated() const { return FAllocated; }
    bool InUse() const { return FInUse; }
    int32_t Spare() const { return FSpare; }
    void SetSpare(int32_t spare) { FSpare = spare; }
    // What slots made by later growth hold (a value-initialised T until set):
    // a slot never written must not read as a value that was.
    void SetBlank(const T& blank) { FBlank = blank; }

    // Every allocated slot takes the value; the touched range stays as it is.
    void Fill(const T& value) { std::fill(FItems.get(), FItems.get() + FAllocated, value); }

    // Grows on the right to at least n slots; a failure leaves the array as it was.
    void Reserve(int32_t n) {
        try {
            GrowRight(n, Growth::Right);
        } catch (const Exception&) {
        }
    }

    void Clear() {
        FItems.reset();
        FAllocated = 0;
        FBase = 0;
        FInUse = false;
        FLow = FHigh = 0;
    }

private:
    enum class Growth { Initial, Left, Right };

    static Exception Failure(Growth growth, int64_t from, int64_t to) {
        const std::string sizes = std::to_string(from) + " to " + std::to_string(to);
        switch (growth) {
        case Growth::Initial:
            return Exception("OffsetArray initial allocation (size " + std::to_string(to) +
                             ") failed");
        case Growth::Left:
            return Exception("OffsetArray left index insertion (resize from " + sizes + ") failed");
        case Growth::Right:
            break;
        }
        return Exception("OffsetArray right index expansion (resize from " + sizes + ") failed");
    }

    // The size a growth on element access asks for: what the index needs, or
    // twice the present size when there are no spare slots, as far as 32-bit
    // indices and sizes reach.
    int64_t RightGrowth(int64_t needed) const {
        if (FSpare != 0)
            return needed;
        constexpr int64_t largest = std::numeric_limits<int32_t>::max();
        const int64_t doubled = std::min({2 * int64_t{FAllocated}, largest, largest - FBase + 1});
        return std::max(needed, doubled);
    }
    int64_t LeftGrowth(int64_t needed) const {
        if (FSpare != 0)
            return needed;
        constexpr int64_t largest = std::numeric_limits<int32_t>::max();
        const int64_t below = int64_t{FBase} - std::numeric_limits<int32_t>::min();
        const int64_t doubled =
            std::min({2 * int64_t{FAllocated}, largest, int64_t{FAllocated} + below});
        return std::max(needed, doubled);
    }

    // Slots come value-initialised: integers read 0, records are default-constructed.
    std::unique_ptr<T[]> Obtain(int64_t n, Growth growth) const {
        if (n > std::numeric_limits<int32_t>::max())
            throw Failure(growth, FAllocated, n);
        try {
            std::unique_ptr<T[]> items(new T[n]());
            if (FBlank)
                std::fill(items.get(), items.get() + n, *FBlank);
            return items;
        } catch (const std::bad_alloc&) {
            throw Failure(growth, FAllocated, n);
        }
    }

    void GrowRight(int64_t n, Growth growth) {
        if (n <= FAllocated)
            return;
        auto items = Obtain(n, growth);
        if (FAllocated > 0) {
            std::move(FItems.get(), FItems.get() + FAllocated, items.get());
        } else {
            FBase = 0;
            FInUse = false;
            FLow = FHigh = 0;
        }
        FItems = std::move(items);
        FAllocated = static_cast<int32_t>(n);
    }

    // Existing elements keep their indices: they move to the top end and Base moves down.
    void GrowLeft(int64_t n) {
        if (n <= FAllocated)
            return;
        const int64_t added = n - FAllocated;
        if (int64_t{FBase} - added < std::numeric_limits<int32_t>::min())
            throw Failure(Growth::Left, FAllocated, n);
        auto items = Obtain(n, Growth::Left);
        std::move(FItems.get(), FItems.get() + FAllocated, items.get() + added);
        FItems = std::move(items);
        FAllocated = static_cast<int32_t>(n);
        FBase = static_cast<int32_t>(FBase - added);
    }

    // A failed copy leaves the target empty, as after Clear.
    void CopyFrom(const OffsetArray& other) {
        Clear();
        if (other.FAllocated > 0) {
            try {
                auto items = std::unique_ptr<T[]>(new T[other.FAllocated]);
                std::copy(other.FItems.get(), other.FItems.get() + other.FAllocated, items.get());
                FItems = std::move(items);
            } catch (const std::bad_alloc&) {
                throw Exception("OffsetArray operator= memory allocation failed");
            }
        }
        FAllocated = other.FAllocated;
        FBase = other.FBase;
        FSpare = other.FSpare;
        FBlank = other.FBlank;
        FInUse = other.FInUse;
        FLow = other.FLow;
        FHigh = other.FHigh;
    }

    void TakeFrom(OffsetArray& other) noexcept {
        FItems = std::move(other.FItems);
        FAllocated = std::exchange(other.FAllocated, 0);
        FBase = std::exchange(other.FBase, 0);
        FSpare = other.FSpare;
        FBlank = other.FBlank;
        FInUse = std::exchange(other.FInUse, false);
        FLow = std::exchange(other.FLow, 0);
        FHigh = std::exchange(other.FHigh, 0);
    }

    std::unique_ptr<T[]> FItems;
    int32_t FAllocated = 0;
    int32_t FBase = 0;
    bool FInUse = false;
    int32_t FSpare = 0;
    std::optional<T> FBlank; // none: value-initialised
    int32_t FLow = 0;
    int32_t FHigh = 0;
};
