/*
 * Keeps the last FLength values in a ring buffer, with running sums that give mean and rms without
 * a rescan. FPhysicalIndex is both the slot Add writes next and the slot of the oldest value, so
 * Add overwrites the oldest and steps on, wrapping at the end. SetLength unrolls the ring into a
 * new array and rebuilds the sums from it, while Min and Max scan the whole array on each call.
 */
#include "ValueQueue.h"

#include "Exception.h"

#include <cmath>
#include <new>

TOvQueue::TOvQueue(QObject* owner) : QObject(owner) {
    try {
        // The empty parentheses zero the array, which matches the sums' starting value of zero.
        FData.reset(new double[FLength]());
    } catch (const std::bad_alloc&) {
        throw Exception("TOvQueue cannot allocate its data array");
    }
}

const double* TOvQueue::Array() const {
    if (!FData)
        throw Exception("TOvQueue null data array");
    return FData.get();
}

void TOvQueue::SetLength(uint16_t length) {
    if (length < 1)
        throw Exception("TOvQueue SetLength out of range");
    if (length == FLength)
        return;
    // The new array is complete before any is swapped in, so a failed allocation leaves the old
    // values and length in place.
    std::unique_ptr<double[]> values;
    try {
        values.reset(new double[length]);
    } catch (const std::bad_alloc&) {
        throw Exception("TOvQueue cannot reallocate its data array");
    }
    const double* old = Array();
    const bool shrinking = length < FLength;
    // Shrinking keeps the newest values, oldest first; growing copies all of them
    // oldest first and repeats the oldest in the new values, so those count as older still.
    unsigned from = shrinking ? (FPhysicalIndex + FLength - length) % FLength : FPhysicalIndex;
    FSum = FSumSquares = 0.0;
    for (unsigned i = 0; i < length; ++i) {
        values[i] = old[from];
        FSum += values[i];
        FSumSquares += values[i] * values[i];
        if (i < FLength)
            from = (from + 1) % FLength;
    }
    // The next write must hit the oldest value. Going from 10 to 4 with index 3 copies slots 9, 0,
    // 1, 2, so slot 0 is oldest. Going from 10 to 12 repeats the oldest in slots 10 and 11, so
    // writing resumes at 10.
    FPhysicalIndex = shrinking ? 0 : FLength;
    FData = std::move(values);
    FLength = length;
}

double TOvQueue::Min() const {
    const double* values = Array();
    double result = values[0];
    for (unsigned i = 1; i < FLength; ++i)
        if (values[i] < result)
            result = values[i];
    return result;
}

double TOvQueue::Max() const {
    const double* values = Array();
    double result = values[0];
    for (unsigned i = 1; i < FLength; ++i)
        if (values[i] > result)
            result = values[i];
    return result;
}

double TOvQueue::Oldest(int index) const {
    if (index < 0 || index >= FLength)
        throw Exception("TOvQueue GetOldest[index out of range]");
    // The remainder of a negative number is negative in C++, hence the added length: index 5 from
    // slot 2 of 10 gives -3, then 7.
    const int slot = ((FPhysicalIndex - index) % FLength + FLength) % FLength;
    return FData[slot];
}

double TOvQueue::Physical(int index) const {
    if (index < 0 || index >= FLength)
        throw Exception("TOvQueue GetPhysical[index out of range]");
    return FData[index];
}

void TOvQueue::SetPhysicalIndex(uint16_t index) {
    // Add writes this slot, so an index past the array would write outside it.
    if (index >= FLength)
        throw Exception("TOvQueue PhysicalIndex out of range");
    FPhysicalIndex = index;
}

void TOvQueue::Clear(double fill) {
    Array();
    for (unsigned i = 0; i < FLength; ++i)
        FData[i] = fill;
    FPhysicalIndex = 0;
    FSum = FLength * fill;
    FSumSquares = fill * fill * FLength;
    FMean = fill;
    FRms = fill;
}

void TOvQueue::Add(double value) {
    // Called only for its exception when there is no array.
    Array();
    const double displaced = FData[FPhysicalIndex];
    FData[FPhysicalIndex] = value;
    if (++FPhysicalIndex == FLength)
        FPhysicalIndex = 0;
    FSum = (FSum + value) - displaced;
    FSumSquares = (FSumSquares + value * value) - displaced * displaced;
    FMean = FSum / FLength;
    const double t = FSumSquares / FLength;
    // The running sums can drift below zero; never take the root of that.
    FRms = t > 0.0 ? std::sqrt(t) : 0.0;
}
