// qdc7316 --analyze: the converter figures of saved measurement files, printed
// as name=value lines, without any window.
#pragma once
#include "CodeDensity.h"
#include "Window.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct AnalyzeRequest {
    std::vector<std::string> Files; // "-" is standard input
    // The file's channel: its column of values, not counting a column the
    // header line names "Line"; by default each file's first such column that
    // holds anything but zeros (a channel that was not shown saves as an empty
    // column). Records whose field is empty (not read) are left out.
    std::optional<int> Channel;
    std::optional<double> Rate; // samples per second; else from the first file's title
    analysis::WindowKind Window = analysis::WindowKind::BlackmanHarris4;
    analysis::InputShape Input = analysis::InputShape::Sine;
    // The code range of files that declare none: 0 ... 4095, or -2048 ... 2047.
    bool Bipolar = false;
    // The run, 1 ..., of a first file that joins several sampling runs
    // ("(Sample Runs 1-8)" in its title) whose spectrum and sine fit are
    // taken; by default the first. The runs are not contiguous in time.
    std::optional<int> Run;
    // Standard input ("-") is read up to this many MiB: a stream need not end.
    std::size_t StdinLimitMiB = 256;
};

struct AnalyzeOutcome {
    // 0, or 2 when a file cannot be read, is no regular file, holds a field
    // that is not a number, an impossible range or a code outside its range,
    // or too few records, or a run that the first file does not hold
    int Status = 0;
    std::string Out;
    std::string Err;
};

// The spectrum and the sine fit come from the first file (one run of it when
// it joins several); the histogram test takes the
// records of all files one after the other. Files are read in pieces and only
// the channel's samples kept: the first file's as its record, the others'
// as counts of their codes.
AnalyzeOutcome RunAnalyzeCommand(const AnalyzeRequest& request);

// Writes the figures to out and the messages to err; the status, which is 1
// when the figures could not be written (the reason goes to err).
int PrintAnalyzeOutcome(const AnalyzeOutcome& outcome, std::FILE* out, std::FILE* err);

// Whether the command line asks for --analyze, so that its errors are told
// in its own way.
bool IsAnalyzeCommand(int argc, char** argv);
