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
    // The file's column; by default each file's first column, other than line
    // numbers, that holds anything but zeros (a channel that was not shown
    // saves as an empty column).
    std::optional<int> Channel;
    std::optional<double> Rate; // samples per second; else from the first file's title
    analysis::WindowKind Window = analysis::WindowKind::BlackmanHarris4;
    analysis::InputShape Input = analysis::InputShape::Sine;
};

struct AnalyzeOutcome {
    int Status = 0; // 0, or 2 when a file cannot be read or holds too few records
    std::string Out;
    std::string Err;
};

// The spectrum comes from the first file; the histogram test takes the
// records of all files one after the other.
AnalyzeOutcome RunAnalyzeCommand(const AnalyzeRequest& request);
