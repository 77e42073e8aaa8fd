// Entry point of the installer; any argument means removal of that database.
#include "Application.h"
#include "WidgetApplication.h"
#include "MessageBox.h"
#include "ProgramState.h"
#include "InstallForm.h"

#include <QStringList>

// Passes the arguments to SetCommandLine, which reports whether they can be used, and then runs
// the main form until its event loop ends. Terminated is asked once the form is built, so a
// program already ended by then shows no window. A refused command line and a caught exception
// also return 0.
int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool oneArgument = SetCommandLine(arguments);

    // Qt needs its application object before any widget, the message box below included.
    platform::WidgetApplication application(argc, argv);
    platform::SetApplicationTitle("Install a Orvex Evaluation Kit");
    if (!oneArgument) {
        platform::MessageBox("Error: give the path of the installed UNINST.INI file as one "
                             "argument, in quotes when it holds blanks.",
                             QString(), platform::MB_OK | platform::MB_ICONSTOP);
        return 0;
    }
    SetProgramFile(QCoreApplication::applicationFilePath());
    try {
        TMainForm MainForm;
        if (!platform::Terminated()) {
            MainForm.show();
            application.exec();
        }
    } catch (const std::exception& error) {
        platform::WidgetApplication::ShowException(error);
    }
    return 0;
}
