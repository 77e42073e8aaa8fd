// Program-wide state of the installer.
#pragma once
#include <QString>

// Everything after the program name on the command line, stored first thing.
extern QString CommandLine;
// The Windows folder, read when the action starts.
extern QString WindowsFolder;

// The running program's own file: copied as the uninstaller, and its folder
// is where the install database lies.
QString ProgramFile();
void SetProgramFile(const QString& fileName);
