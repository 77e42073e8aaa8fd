// The command line of qdc7316 --capture: what to capture and where to write
// it, checked before anything is connected.
#pragma once
#include <QString>

#include <cstdint>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// One channel's runs and the file they go to.
struct CaptureTarget {
    int Channel = 0;
    std::string Out;
    // The unit whose file this is (1 ...); 0: every unit's, named for the
    // unit by UnitFileName when there are several.
    int Unit = 0;
    // Further settings this file alone records of its set-up (key, value).
    std::vector<std::pair<std::string, std::string>> Setup = {};
};

// The most simulated kits one command runs.
inline constexpr int MaxUnits = 16;

struct CaptureRequest {
    std::optional<std::string> Simulate; // --simulate[=OPTIONS]
    std::optional<std::string> Port;     // --port DEVICE: the first kit's
    std::vector<std::string> MorePorts;  // --port given again: one kit on each, in order
    int Units = 0;                       // --units N with --simulate; 0: not given (one)
    int Channel = 0;
    bool Bipolar = false;
    bool Differential = false;
    int Samples = 8192; // per run
    int Runs = 1;
    bool Fast = false; // fast firmware load and prompt-ended replies, for this run only
    std::string Out;
    // Further settings each file records of its set-up (key, value).
    std::vector<std::pair<std::string, std::string>> Setup;
    // How messages name a target's file: the option that gave it, or what it is.
    std::string OutRole = "--out";
    // Files the command writes besides the runs (the report's page), which no
    // run may land on: (name, how a message names it).
    std::vector<std::pair<std::string, std::string>> OtherOutputs;
    // Several channels on one connection, each into its own file, one after
    // the other; empty: Channel into Out.
    std::vector<CaptureTarget> Targets;
    // The targets to capture: Targets, or Channel into Out.
    std::vector<CaptureTarget> AllTargets() const {
        return Targets.empty() ? std::vector<CaptureTarget>{{Channel, Out}} : Targets;
    }
    // Every --port in the order given.
    std::vector<std::string> AllPorts() const;
    // The kits this request talks to: the simulated units, or one per port.
    int UnitCount() const;
    // Unit `unit`'s targets, their files named for the unit when there are several.
    std::vector<CaptureTarget> UnitTargets(int unit) const;
};

// The file of unit `unit` among several: "cap.txt" -> "cap-unit2.txt".
std::string UnitFileName(const std::string& out, int unit);
// The seed of unit `unit`'s simulated bench: the options' own for unit 1, one
// more for each unit after it, so every unit's converter has noise of its own
// and unit 1 of several is the bench a single --simulate makes.
uint64_t UnitSeed(uint64_t optionsSeed, int unit);
// What the several-kit options do not allow together, in one line naming the
// arguments; empty when they are fine.
QString UnitsProblem(const CaptureRequest& request);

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
