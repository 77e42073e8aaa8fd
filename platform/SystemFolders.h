// Where the Windows folders live on this system.
#pragma once
#include <filesystem>

namespace platform {

// $XDG_DATA_HOME, or ~/.local/share.
std::filesystem::path UserDataFolder();
// $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path UserConfigFolder();

// The Windows folder stand-in: $ORVEX_WINDOWS_DIR, or <user data>/orvex/Windows.
// Made on first use together with its ShellNew folder, as Windows always has them.
std::filesystem::path GetWindowsDirectory();

} // namespace platform
