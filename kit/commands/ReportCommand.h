// qdc7316 --report: captures the channels asked for into measurement files
// beside the page (or takes files already saved), analyses every run and
// writes one self-contained HTML page of the converter's figures and plots.
// The page is always made from the files, so a page made again from them
// says the same.
#pragma once
#include "CaptureCommand.h"
#include "ReportArguments.h"
#include "ReportModel.h"

#include <QDateTime>

#include <filesystem>
#include <string>
#include <vector>

struct ReportOutcome {
    int Status = CaptureDone; // as --capture's
    std::string Out;          // the raw files' lines (with a module), then the page's name
    std::vector<std::filesystem::path> RawFiles;
};

// The raw file of a channel beside the page: OUT.html -> OUT-ch3.txt, or
// OUT-unit2-ch3.txt for unit 2 of several (unit 0: the only kit).
std::filesystem::path RawFileName(const std::filesystem::path& page, int channel, int unit = 0);

// Reads the files and makes the page's model: what the page says, before it is
// written. `made` is the moment the made line names. Empty error when done.
struct ReportFromFiles {
    report::ReportModel Model;
    std::string Error;              // a file that cannot be read or analysed: status 2
    std::vector<std::string> Notes; // for stderr: what the user should know
};
ReportFromFiles MakeReportModel(const std::vector<std::filesystem::path>& files,
                                const ReportRequest& request, const QDateTime& made);

// Runs the command; needs an application object when it captures.
ReportOutcome RunReportCommand(const ReportRequest& request, const CaptureReport& report,
                               const CaptureSignals& hooks = {});

// The program's entry for --report, as CaptureMain is for --capture.
int ReportMain(int argc, char** argv, const ReportRequest& request);
