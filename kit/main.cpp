// QDC7316: the evaluation program of the QDC7316 kit.
#include "WidgetApplication.h"
#include "CaptureCommand.h"
#include "PrintableText.h"
#include "ProgramOptions.h"
#include "ProgramSettings.h"
#include "ProgramWindows.h"
#include "ReportCommand.h"
#include "SimulatedBench.h"

#include <cstdio>

int main(int argc, char** argv) {
    ProgramOptions options = ParseProgramOptions(argc, argv);
    if (options.help) {
        std::printf("%s\n%s", qPrintable(ProgramUsage()), sim::SimulateOptionsHelp().c_str());
        return 0;
    }
    if (!options.error.isEmpty()) {
        // One line, whatever bytes the arguments held; the window-less commands
        // point to the help, the program's own options show the usage.
        const std::string line = PrintableText(options.error.toStdString());
        if (IsAnalyzeCommand(argc, argv) || IsCaptureCommand(argc, argv) ||
            IsReportCommand(argc, argv))
            std::fprintf(stderr, "qdc7316: %s (see qdc7316 --help)\n", line.c_str());
        else
            std::fprintf(stderr, "qdc7316: %s\n%s", line.c_str(), qPrintable(ProgramUsage()));
        return 2;
    }
    if (options.analyze) {
        // Before any application object: no display is needed.
        return PrintAnalyzeOutcome(RunAnalyzeCommand(*options.analyze), stdout, stderr);
    }
    if (options.capture)
        return CaptureMain(argc, argv, *options.capture);
    if (options.report)
        return ReportMain(argc, argv, *options.report);
    if (options.simulate) {
        std::string error;
        if (!sim::InstallSimulatedBench(*options.simulate, error)) {
            std::fprintf(stderr, "qdc7316: %s\n", error.c_str()); // the message names the option
            return 2;
        }
    }
    try {
        platform::WidgetApplication application(argc, argv);
        CreateProgramWindows();
        AppSettings::LoadProgramSettings();
        ShowMainForm();
        application.exec();
        AppSettings::SaveProgramSettings();
        DestroyProgramWindows();
    } catch (const std::exception& error) {
        platform::WidgetApplication::ShowException(error);
    }
    return 0;
}
