// How a window-less command that talks to the module meets the terminal:
// no display, signals that stop the work where it can keep what it has,
// progress and warnings on stderr (a terminal's progress line updated in
// place), then what the command made on stdout.
#pragma once
#include "CaptureCommand.h"

#include <functional>
#include <string>
#include <utility>

// What the work gives back: its status and the text for stdout.
using ConsoleWork =
    std::function<std::pair<int, std::string>(const CaptureReport&, const CaptureSignals&)>;

// Runs the work with an application object; the work's status, or
// CaptureOutputFailed when it was done but stdout could not be written.
int RunOnConsole(int argc, char** argv, const ConsoleWork& work);
