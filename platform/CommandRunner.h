// WinExec: starts a command line without waiting for it. "start X" and
// "explorer X" open X with the desktop's opener. WinExecArguments starts an
// argument vector as it stands. Tests install recorders.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1 };
enum : uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_BAD_FORMAT = 11,
};

// Above 31 when the command started; otherwise an error code, 2 when the file
// is not found. The error is also left for GetLastError().
int WinExec(const std::string& commandLine, int showCommand = SW_SHOWNORMAL);

// The last error of a system call made through the platform layer.
uint32_t GetLastError();
void SetLastError(uint32_t code);
// The system's text for an error code.
std::string SystemErrorText(uint32_t code);

// Starts exactly the program named by the first word with the other words as
// its arguments: no word is split, joined or cut short, so a path with blanks
// names only itself. "start" or "explorer" as the first word opens the second
// with the desktop's opener, as in WinExec. Results as WinExec.
int WinExecArguments(const std::vector<std::string>& words, int showCommand = SW_SHOWNORMAL);

// A command line split into its program and arguments. Double quotes group.
// An unquoted program name with blanks is the whole line when that names a
// file; otherwise the longest beginning of the line that names a file, so
// that a shorter namesake beside the real program never runs in its place.
// What follows an unquoted program is one argument when it is the full path
// of a file, as the program would take it whole; otherwise it splits at blanks.
struct ParsedCommand {
    std::string program;
    std::vector<std::string> arguments;
};
ParsedCommand ParseCommandLine(const std::string& commandLine);

// Test seams: replace what WinExec and WinExecArguments do. Each returns the
// previous runner.
using CommandRunner = std::function<int(const std::string& commandLine, int showCommand)>;
CommandRunner SetCommandRunner(CommandRunner runner);
using ArgumentRunner = std::function<int(const std::vector<std::string>& words, int showCommand)>;
ArgumentRunner SetArgumentRunner(ArgumentRunner runner);

} // namespace platform
