// Entry point of the installer; any argument means removal of that database.
#include "Application.h"
#include "ProgramState.h"
#include "InstallForm.h"

#include <QStringList>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The whole argument, spaces and all, is the database's path.
    CommandLine = arguments.join(u' ');

    platform::Application application(argc, argv);
    platform::SetApplicationTitle("Install a Orvex Evaluation Kit");
    SetProgramFile(QCoreApplication::applicationFilePath());
    try {
        TMainForm MainForm;
        if (!platform::Terminated()) {
            MainForm.show();
            application.exec();
        }
    } catch (const std::exception& error) {
        platform::Application::ShowException(error);
    }
    return 0;
}
