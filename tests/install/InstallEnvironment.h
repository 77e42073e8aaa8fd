// A machine of its own for each test: registry roots, menus, the Windows
// folder and the user's data in a temporary folder; message boxes answered
// and command lines recorded instead of run.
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
    std::vector<std::string> commands;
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
};

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

void WriteFile(const fs::path& path, const std::string& text);
std::string ReadFile(const fs::path& path);
