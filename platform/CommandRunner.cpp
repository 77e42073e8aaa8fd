#include "CommandRunner.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <filesystem>

#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

CommandRunner runner;
uint32_t lastError = ERROR_SUCCESS;

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::string Trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

int Fail(uint32_t code) {
    lastError = code;
    return int(code);
}

int Started() {
    lastError = ERROR_SUCCESS;
    return 33;
}

// A bare program name is looked for in the current folder, then on the PATH.
std::string Locate(const std::string& program) {
    if (program.find('/') != std::string::npos || Exists(program))
        return program;
    QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
    return found.isEmpty() ? program : found.toStdString();
}

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

// "start [/w] X" and "explorer X": the desktop opens X as a double click would.
int OpenWithDesktop(std::string target) {
    target = Trim(target);
    if (target.size() >= 2 && target.front() == '"' && target.back() == '"')
        target = target.substr(1, target.size() - 2);
    bool isUrl = target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
    if (target.empty() || (!isUrl && !Exists(target)))
        return Fail(ERROR_FILE_NOT_FOUND);
    std::string opener = QStandardPaths::findExecutable("xdg-open").toStdString();
    if (opener.empty() || !StartDetached(opener, {target}))
        return Fail(ERROR_FILE_NOT_FOUND);
    return Started();
}

int RunCommandLine(const std::string& commandLine) {
    std::vector<std::string> words = SplitWords(commandLine);
    if (words.empty())
        return Fail(ERROR_FILE_NOT_FOUND);
    std::string verb = Lower(words.front());
    std::string rest =
        Trim(commandLine).substr(std::min(Trim(commandLine).size(), words.front().size()));
    if (verb == "explorer")
        return OpenWithDesktop(rest);
    if (verb == "start") {
        // Window switches of "start"; a path such as /tmp/x is no switch.
        for (std::string switches = Trim(rest); !switches.empty(); switches = Trim(rest)) {
            std::string first = Lower(switches.substr(0, switches.find_first_of(" \t")));
            if (first != "/w" && first != "/wait" && first != "/min" && first != "/max" &&
                first != "/b")
                break;
            rest = switches.substr(first.size());
        }
        return OpenWithDesktop(rest);
    }
    ParsedCommand command = ParseCommandLine(commandLine);
    std::string program = Locate(command.program);
    std::error_code error;
    if (!fs::exists(program, error)) {
        fs::path parent = fs::path(program).parent_path();
        return Fail(parent.empty() || fs::is_directory(parent, error) ? ERROR_FILE_NOT_FOUND
                                                                      : ERROR_PATH_NOT_FOUND);
    }
    if (fs::is_directory(program, error) || access(program.c_str(), X_OK) != 0)
        return Fail(ERROR_BAD_FORMAT);
    if (!StartDetached(program, command.arguments))
        return Fail(ERROR_ACCESS_DENIED);
    return Started();
}

} // namespace

ParsedCommand ParseCommandLine(const std::string& commandLine) {
    ParsedCommand parsed;
    std::string line = Trim(commandLine);
    if (!line.empty() && line.front() != '"') {
        // Windows tries the shortest beginning that names a file first.
        for (std::size_t space = line.find(' ');; space = line.find(' ', space + 1)) {
            std::string candidate = line.substr(0, space);
            std::error_code error;
            if (Exists(candidate) && !fs::is_directory(candidate, error)) {
                parsed.program = candidate;
                if (space != std::string::npos)
                    parsed.arguments = SplitWords(line.substr(space + 1));
                return parsed;
            }
            if (space == std::string::npos)
                break;
        }
    }
    std::vector<std::string> words = SplitWords(line);
    if (!words.empty()) {
        parsed.program = words.front();
        parsed.arguments.assign(words.begin() + 1, words.end());
    }
    return parsed;
}

int WinExec(const std::string& commandLine, int showCommand) {
    if (runner)
        return runner(commandLine, showCommand);
    return RunCommandLine(commandLine);
}

uint32_t GetLastError() {
    return lastError;
}
void SetLastError(uint32_t code) {
    lastError = code;
}

std::string SystemErrorText(uint32_t code) {
    switch (code) {
    case ERROR_SUCCESS:
        return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
        return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_BAD_FORMAT:
        return "An attempt was made to load a program with an incorrect format.";
    default:
        return "Unknown error " + std::to_string(code) + ".";
    }
}

CommandRunner SetCommandRunner(CommandRunner newRunner) {
    return std::exchange(runner, std::move(newRunner));
}

} // namespace platform
