/*
 * Turns the command line into options and gives the program's windows their life cycle: creation,
 * first showing and destruction, all through global form pointers. CreateProgramWindows has to run
 * before ShowMainForm, which dereferences MainForm unchecked. DestroyProgramWindows also copes
 * with windows that were never made, since deleting a null pointer does nothing.
 */
#include "Program.h"

#include "Application.h"
#include "SerialForm.h"
#include "MainForm.h"
#include "GraphForm.h"
#include "SampleForm.h"

#include <QTimer>

#include <cstring>

ProgramOptions ParseProgramOptions(int argc, char** argv) {
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // The prefix "--simulate=" is 11 characters long, so arg + 11 is the text after the equals
        // sign. Plain --simulate still sets the optional. Words without a leading dash, such as
        // the value after -platform, are passed over.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            options.help = true;
        else if (std::strcmp(arg, "--simulate") == 0)
            options.simulate = "";
        else if (std::strncmp(arg, "--simulate=", 11) == 0)
            options.simulate = arg + 11;
        else if (arg[0] == '-' && !QString(arg).startsWith("-platform") &&
                 !QString(arg).startsWith("-style"))
            options.error = QString("unknown option: %1").arg(arg);
    }
    return options;
}

QString ProgramUsage() {
    return "Usage: qdc7316 [--simulate[=OPTIONS]] [--help]\n"
           "  --simulate[=OPTIONS]  run on the simulated bench instead of real serial ports\n"
           "  --help                show this text\n"
           "Without --simulate the program uses the real serial devices: \\\\.\\COM1 ... "
           "\\\\.\\COM4\n"
           "are /dev/ttyS0 ... /dev/ttyS3; any other name typed in the port box (such as\n"
           "/dev/ttyUSB0) is used as a device path.\n";
}

void CreateProgramWindows() {
    platform::SetApplicationTitle("QDC7316 Evaluation Kit");
    MainForm = new TMainForm;
    GraphForm = new TGraphForm;
    SampleForm = new TSampleForm;
    SerialForm = new TSerialForm;
}

void ShowMainForm() {
    // If MainForm is destroyed before the event loop runs, Qt drops the queued call.
    MainForm->show();
    // Start-up runs once the window is on screen, as its first event.
    QTimer::singleShot(0, MainForm, [] { MainForm->FormShow(MainForm); });
}

void DestroyProgramWindows() {
    // The serial window goes last of all: the others may still talk through it.
    delete SampleForm;
    SampleForm = nullptr;
    delete GraphForm;
    GraphForm = nullptr;
    delete UploadGraphForm;
    UploadGraphForm = nullptr;
    delete MainForm;
    MainForm = nullptr;
    delete SerialForm;
    SerialForm = nullptr;
}
