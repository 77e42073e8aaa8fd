/*
 * Starts programs and opens files or web addresses, answering with the result values of the Win32
 * WinExec call. WinExec takes a whole command line, which has to be taken apart; WinExecArguments
 * takes finished words, so blanks in them need no quotes. Both give way to an installed runner,
 * and otherwise end in RunProgram or OpenWithDesktop. Those two report through Fail or Started,
 * which also set the shared lastError that GetLastError reads.
 */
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
ArgumentRunner argumentRunner;
uint32_t lastError = ERROR_SUCCESS;

// Splits at blanks and tabs outside quotes and drops the quotes. The text a "b c" "" gives three
// words: a, b c and an empty one, which inWord keeps. An unclosed quote runs to the end.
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
    // Without this return, substr would throw for text that is empty or all blanks.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The error_code form answers false, where the other would throw, for a path that cannot be
// examined.
bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return Exists(path) && !fs::is_directory(path, error);
}

int Fail(uint32_t code) {
    lastError = code;
    return int(code);
}

// WinExec signals success by a value above 31, which sets 33 apart from the error codes Fail
// returns.
int Started() {
    lastError = ERROR_SUCCESS;
    return 33;
}

// A bare program name is looked for in the current folder, then on the PATH.
std::string Locate(const std::string& program) {
    // A name with a slash is taken as it is. One found nowhere also comes back unchanged, and
    // RunProgram then reports it missing.
    if (program.find('/') != std::string::npos || Exists(program))
        return program;
    QString found = QStandardPaths::findExecutable(QString::fromStdString(program));
    return found.isEmpty() ? program : found.toStdString();
}

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    // True means only that the program was started; it runs on by itself and its exit code is not
    // seen.
    return QProcess::startDetached(QString::fromStdString(program), list);
}

// The desktop opens X as a double click would.
int OpenWithDesktop(const std::string& target) {
    // The rfind from position 0 tests whether the text begins with mailto:. Addresses skip the
    // existence test that file paths must pass.
    bool isUrl = target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
    if (target.empty() || (!isUrl && !Exists(target)))
        return Fail(ERROR_FILE_NOT_FOUND);
    std::string opener = QStandardPaths::findExecutable("xdg-open").toStdString();
    if (opener.empty() || !StartDetached(opener, {target}))
        return Fail(ERROR_FILE_NOT_FOUND);
    return Started();
}

// "start [/w] X" and "explorer X" of a command line: X is the rest of the line.
int OpenRestWithDesktop(std::string target) {
    target = Trim(target);
    // Outer quotes are removed here because the target is not split into words. The size test
    // keeps a single quote mark from counting as both ends.
    if (target.size() >= 2 && target.front() == '"' && target.back() == '"')
        target = target.substr(1, target.size() - 2);
    return OpenWithDesktop(target);
}

int RunProgram(const std::string& name, const std::vector<std::string>& arguments) {
    std::string program = Locate(name);
    std::error_code error;
    if (program.empty() || !fs::exists(program, error)) {
        // A missing folder is told apart from a missing file: /no/x gives ERROR_PATH_NOT_FOUND if
        // /no does not exist, while a bare x has no parent and gives ERROR_FILE_NOT_FOUND.
        fs::path parent = fs::path(program).parent_path();
        return Fail(parent.empty() || fs::is_directory(parent, error) ? ERROR_FILE_NOT_FOUND
                                                                      : ERROR_PATH_NOT_FOUND);
    }
    if (fs::is_directory(program, error) || access(program.c_str(), X_OK) != 0)
        return Fail(ERROR_BAD_FORMAT);
    if (!StartDetached(program, arguments))
        return Fail(ERROR_ACCESS_DENIED);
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
        return OpenRestWithDesktop(rest);
    // Each pass removes one switch: "/w /min a.txt" becomes "/min a.txt", then "a.txt". Only the
    // copy used for comparing is in lower case, so the target keeps its spelling.
    if (verb == "start") {
        // Window switches of "start"; a path such as /tmp/x is no switch.
        for (std::string switches = Trim(rest); !switches.empty(); switches = Trim(rest)) {
            std::string first = Lower(switches.substr(0, switches.find_first_of(" \t")));
            if (first != "/w" && first != "/wait" && first != "/min" && first != "/max" &&
                first != "/b")
                break;
            rest = switches.substr(first.size());
        }
        return OpenRestWithDesktop(rest);
    }
    ParsedCommand command = ParseCommandLine(commandLine);
    return RunProgram(command.program, command.arguments);
}

int RunArguments(const std::vector<std::string>& words) {
    if (words.empty())
        return Fail(ERROR_FILE_NOT_FOUND);
    std::string verb = Lower(words.front());
    // Exactly one target is accepted. Any other count passes on an empty string, which
    // OpenWithDesktop answers with ERROR_FILE_NOT_FOUND.
    if (verb == "start" || verb == "explorer")
        return OpenWithDesktop(words.size() == 2 ? words[1] : std::string());
    return RunProgram(words.front(), {words.begin() + 1, words.end()});
}

// What follows an unquoted program: a full path of a file is taken whole.
std::vector<std::string> ArgumentsAfter(const std::string& rest) {
    std::string tail = Trim(rest);
    // Lets an unquoted "/home/a b.txt" stay one argument when that file exists.
    if (fs::path(tail).is_absolute() && IsFile(tail))
        return {tail};
    return SplitWords(tail);
}

} // namespace

// Finds where the program name ends, asking the file system when the line has no opening quote.
// Lines that match no file, such as a bare name found on the PATH later, are split into words. A
// blank line leaves the program empty.
ParsedCommand ParseCommandLine(const std::string& commandLine) {
    ParsedCommand parsed;
    std::string line = Trim(commandLine);
    if (!line.empty() && line.front() != '"') {
        if (IsFile(line)) {
            parsed.program = line;
            return parsed;
        }
        // The longest beginning first: a planted "/x/my" never stands in for "/x/my kit/A".
        for (std::size_t blank = line.find_last_of(" \t"); blank != std::string::npos && blank > 0;
             blank = line.find_last_of(" \t", blank - 1)) {
            // For "/x/my kit/A -v" this tries "/x/my kit/A" and then "/x/my".
            std::string candidate = line.substr(0, blank);
            if (IsFile(candidate)) {
                parsed.program = candidate;
                parsed.arguments = ArgumentsAfter(line.substr(blank + 1));
                return parsed;
            }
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
    // showCommand matters to an installed runner alone; the built-in way does not use it.
    if (runner)
        return runner(commandLine, showCommand);
    return RunCommandLine(commandLine);
}

int WinExecArguments(const std::vector<std::string>& words, int showCommand) {
    if (argumentRunner)
        return argumentRunner(words, showCommand);
    return RunArguments(words);
}

uint32_t GetLastError() {
    return lastError;
}
void SetLastError(uint32_t code) {
    lastError = code;
}

// Has a text for each code that Fail and Started set in this file; others are shown by number.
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
    // The previous runner is returned so that the caller can put it back; an empty one brings back
    // the built-in way.
    return std::exchange(runner, std::move(newRunner));
}

ArgumentRunner SetArgumentRunner(ArgumentRunner newRunner) {
    return std::exchange(argumentRunner, std::move(newRunner));
}

} // namespace platform
