// Program start-up shared by main() and the tests: the application title and
// the four windows, created in their fixed order.
#pragma once
#include "AnalyzeCommand.h"
#include "CaptureArguments.h"

#include <QString>

#include <optional>
#include <string>

struct ProgramOptions {
    std::optional<std::string> simulate; // set: run on the simulated bench with these options
    bool help = false;
    std::optional<AnalyzeRequest> analyze; // set: --analyze, no windows
    std::optional<CaptureRequest> capture; // set: --capture, no windows
    QString error;
};

ProgramOptions ParseProgramOptions(int argc, char** argv);
QString ProgramUsage();

void CreateProgramWindows();
void ShowMainForm();
void DestroyProgramWindows();
