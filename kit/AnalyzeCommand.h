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
    int Channel = 0;            // the file's column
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
