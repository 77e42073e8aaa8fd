// qdc7316 --analyze: the converter figures of saved measurement files, printed
// as name=value lines, without any window.
#pragma once
#include "CodeDensity.h"
#include "Window.h"

#include <optional>
#include <string>
#include <vector>

struct AnalyzeRequest {
    std::vector<std::string> Files;
    // The file's channel: its column of values, not counting a column the
    // header line names "Line"; by default each file's first such column that
    // holds anything but zeros (a channel that was not shown saves as an empty
    // column). Records whose field is empty (not read) are left out.
    std::optional<int> Channel;
    std::optional<double> Rate; // samples per second; else from the first file's title
    analysis::WindowKind Window = analysis::WindowKind::BlackmanHarris4;
    analysis::InputShape Input = analysis::InputShape::Sine;
};

struct AnalyzeOutcome {
    // 0, or 2 when a file cannot be read, holds a field that is not a number or
    // a code outside its range, or too few records
    int Status = 0;
    std::string Out;
    std::string Err;
};

// The spectrum comes from the first file; the histogram test takes the
// records of all files one after the other.
AnalyzeOutcome RunAnalyzeCommand(const AnalyzeRequest& request);
