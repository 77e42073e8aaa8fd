// The program's command line: the options of the windows, --analyze,
// --capture and --report, and the usage text.
#pragma once
#include "AnalyzeCommand.h"
#include "CaptureArguments.h"
#include "ReportArguments.h"

#include <QString>

#include <optional>
#include <string>

struct ProgramOptions {
    std::optional<std::string> simulate; // set: run on the simulated bench with these options
    bool help = false;
    std::optional<AnalyzeRequest> analyze; // set: --analyze, no windows
    std::optional<CaptureRequest> capture; // set: --capture, no windows
    std::optional<ReportRequest> report;   // set: --report, no windows
    QString error;
};

ProgramOptions ParseProgramOptions(int argc, char** argv);
QString ProgramUsage();
