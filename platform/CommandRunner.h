// WinExec: starts a command line without waiting for it. "start X" and
// "explorer X" open X with the desktop's opener. Tests install a recorder.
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

// A command line split into its program and arguments. Double quotes group;
// an unquoted program name with spaces is found by trying ever longer
// beginnings of the line, the way Windows does.
struct ParsedCommand {
    std::string program;
    std::vector<std::string> arguments;
};
ParsedCommand ParseCommandLine(const std::string& commandLine);

// Test seam: replaces what WinExec does. Returns the previous runner.
using CommandRunner = std::function<int(const std::string& commandLine, int showCommand)>;
CommandRunner SetCommandRunner(CommandRunner runner);

} // namespace platform
