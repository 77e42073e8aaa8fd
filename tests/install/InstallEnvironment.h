// A machine of its own for each test: registry roots, menus, the Windows
// folder and the user's data in a temporary folder; message boxes answered
// and command lines and argument vectors recorded instead of run.
#pragma once
#include "CommandRunner.h"
#include "MessageBox.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <ostream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

class InstallEnvironment {
public:
    InstallEnvironment();
    ~InstallEnvironment();
    InstallEnvironment(const InstallEnvironment&) = delete;
    InstallEnvironment& operator=(const InstallEnvironment&) = delete;

    fs::path root;
    fs::path windows;
    fs::path data;
    fs::path config;
    fs::path registry;

    // Each command line handed to WinExec, and the answer the recorder gives.
    // An argument vector handed to WinExecArguments is listed here too, its
    // words joined by blanks, and as it came in argumentVectors.
    std::vector<std::string> commands;
    std::vector<std::vector<std::string>> argumentVectors;
    std::function<int(const std::string&)> commandResult = [](const std::string&) { return 33; };

    std::vector<platform::MessageBoxCall> Messages() const { return platform::ShownMessageBoxes(); }
    QStringList MessageTexts() const;

    // Points one environment variable elsewhere for the life of the environment.
    void Set(const char* name, const fs::path& value);

private:
    QTemporaryDir FTemp;
    std::map<std::string, std::pair<bool, QByteArray>> FSaved;
    platform::MessageBoxAnswerer FPreviousAnswerer;
    platform::CommandRunner FPreviousRunner;
    platform::ArgumentRunner FPreviousArgumentRunner;
};

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

void WriteFile(const fs::path& path, const std::string& text);
std::string ReadFile(const fs::path& path);

// Every entry below the folder, one line each: its name, its kind and mode,
// and what it holds (a file's bytes, a link's target); links are not followed.
// Folders named in `except` are left out with everything in them.
std::string TreeListing(const fs::path& folder, const std::vector<fs::path>& except = {});

// Waits for a program started without waiting to leave its file; false when
// none came within a generous time.
bool WaitForFile(const fs::path& path);

// The words of a desktop entry's Exec line, as the desktop hands them over.
std::vector<std::string> ExecWords(const QString& exec);
