// Program-wide state of the installer.
#pragma once
#include <QString>
#include <QStringList>

// Everything after the program name on the command line, stored first thing.
extern QString CommandLine;
// Stores the arguments as the command line: the installed database's path
// comes as one argument and is taken whole, blanks and tabs as they are.
// False, with nothing stored, for more than one argument: joining them again
// could name another installation's database.
bool SetCommandLine(const QStringList& arguments);
// The Windows folder, read when the action starts.
extern QString WindowsFolder;

// The running program's own file: copied as the uninstaller, and its folder
// is where the install database lies.
QString ProgramFile();
void SetProgramFile(const QString& fileName);
