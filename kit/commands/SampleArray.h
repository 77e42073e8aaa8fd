// A record of samples that grows without ever being held twice: its memory is
// mapped on its own and grows in place or moves without a copy, so a record
// of unknown length costs its own size and no more.
#pragma once
#include <cstddef>
#include <span>

class SampleArray {
public:
    SampleArray() = default;
    SampleArray(SampleArray&& other) noexcept;
    SampleArray& operator=(SampleArray&& other) noexcept;
    SampleArray(const SampleArray&) = delete;
    SampleArray& operator=(const SampleArray&) = delete;
    ~SampleArray();

    void PushBack(double value) {
        if (FSize == FCapacity)
            Reserve(FCapacity < 4096 ? 4096 : 2 * FCapacity);
        FData[FSize++] = value;
    }
    // Room for at least this many samples; throws std::bad_alloc when there is none.
    void Reserve(std::size_t capacity);
    // Gives the memory back.
    void Clear();

    std::size_t Size() const { return FSize; }
    std::span<double> Samples() { return {FData, FSize}; }
    std::span<const double> Samples() const { return {FData, FSize}; }

private:
    double* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
    std::size_t FBytes = 0; // mapped
};
