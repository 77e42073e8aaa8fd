// A small modal dialog that asks for a few numbers, each with its caption and
// range, behind a seam that tests answer as they answer the other dialogs.
#pragma once
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

struct NumberField {
    QString caption; // "Amplitude"
    QString suffix;  // " V"
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    int decimals = 3;
};

struct NumbersRequest {
    QString title;
    QString text; // what the numbers are for
    std::vector<NumberField> fields;
};

// The numbers in the fields' order, or nothing when the user cancels.
std::optional<std::vector<double>> GetNumbers(const NumbersRequest& request);

// Test seam: replaces the user; returns the previous answerer.
using NumbersAnswerer = std::function<std::optional<std::vector<double>>(const NumbersRequest&)>;
NumbersAnswerer SetNumbersAnswerer(NumbersAnswerer answerer);

} // namespace platform
