// A fixed-length window of the most recent values with running sum, sum of
// squares, mean and rms, so that each new value costs the same whatever the length.
#pragma once
#include <QObject>

#include <cstdint>
#include <memory>

class TOvQueue : public QObject {
public:
    explicit TOvQueue(QObject* owner);

    uint16_t Length() const { return FLength; }
    // Changes the number of values, keeping the newest values.
    void SetLength(uint16_t length);
    double Sum() const { return FSum; }
    void SetSum(double sum) { FSum = sum; }
    double SumSquares() const { return FSumSquares; }
    void SetSumSquares(double sumSquares) { FSumSquares = sumSquares; }
    double Mean() const { return FMean; }
    double Rms() const { return FRms; }
    double Min() const;
    double Max() const;
    // Index 0 is the oldest value, 1 the newest, 2 the one before it, and so on.
    double Oldest(int index) const;
    // The value in a slot, counted from the start of the array.
    double Physical(int index) const;
    uint16_t PhysicalIndex() const { return FPhysicalIndex; }
    // The next slot to write; it must lie below Length.
    void SetPhysicalIndex(uint16_t index);

    // Sets every slot to the fill value.
    void Clear(double fill);
    // Puts the value in place of the oldest one.
    void Add(double value);

private:
    const double* Array() const;

    std::unique_ptr<double[]> FData;
    uint16_t FPhysicalIndex = 0;
    uint16_t FLength = 10;
    double FSum = 0.0;
    double FSumSquares = 0.0;
    double FMean = 0.0;
    double FRms = 0.0;
};
