// The command line of qdc7316 --capture: what to capture and where to write
// it, checked before anything is connected.
#pragma once
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// One channel's runs and the file they go to.
struct CaptureTarget {
    int Channel = 0;
    std::string Out;
};

struct CaptureRequest {
    std::optional<std::string> Simulate; // --simulate[=OPTIONS]
    std::optional<std::string> Port;     // --port DEVICE
    int Channel = 0;
    bool Bipolar = false;
    bool Differential = false;
    int Samples = 8192; // per run
    int Runs = 1;
    bool Fast = false; // fast firmware load and prompt-ended replies, for this run only
    std::string Out;
    // Further settings each file records of its set-up (key, value).
    std::vector<std::pair<std::string, std::string>> Setup;
    // Several channels on one connection, each into its own file, one after
    // the other; empty: Channel into Out.
    std::vector<CaptureTarget> Targets;
    // The targets to capture: Targets, or Channel into Out.
    std::vector<CaptureTarget> AllTargets() const {
        return Targets.empty() ? std::vector<CaptureTarget>{{Channel, Out}} : Targets;
    }
};

struct CaptureParse {
    std::optional<CaptureRequest> Request;
    QString Error; // one line naming the argument
};

// True when the command line asks for --capture; its arguments are then
// parsed by ParseCaptureArguments alone.
bool IsCaptureCommand(int argc, char** argv);
CaptureParse ParseCaptureArguments(int argc, char** argv);
// One of the options that say how to capture, shared by --capture and
// --report: --fast, --simulate, --port, --samples, --runs, --coding,
// --input. The option's name when argv[i] is one of them (i stepped past a
// separate value), else none.
class OptionChecks;
std::optional<std::string> ParseCaptureOption(int argc, char** argv, int& i, OptionChecks& check,
                                              CaptureRequest& request);
QString CaptureUsage();
