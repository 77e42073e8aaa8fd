/*
 * Holds the state that the window and the procedures share, set at start-up or on first use.
 */
#include "ProgramState.h"

#include <filesystem>

QString CommandLine;
QString WindowsFolder;

namespace {
QString programFile;
}

bool SetCommandLine(const QStringList& arguments) {
    if (arguments.size() > 1)
        return false;
    // value(0) gives an empty string when there are no arguments, which selects install mode.
    CommandLine = arguments.value(0);
    return true;
}

QString ProgramFile() {
    // Asks Linux for the program's path on first use and keeps it; a failed lookup leaves it
    // empty, so the next call tries again.
    if (programFile.isEmpty()) {
        std::error_code error;
        programFile =
            QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe", error).string());
    }
    return programFile;
}

void SetProgramFile(const QString& fileName) {
    programFile = fileName;
}
