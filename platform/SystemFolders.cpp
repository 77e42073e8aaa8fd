/*
 * Derives per-user folders from environment variables, falling back to places below the home
 * folder. The Windows folder builds on the user data folder unless its own variable is set.
 */
#include "SystemFolders.h"

#include <QString>
#include <QtGlobal>

namespace platform {

namespace fs = std::filesystem;

namespace {

fs::path FromEnvironment(const char* name) {
    return fs::path(qEnvironmentVariable(name).toStdString());
}

fs::path HomeFolder() {
    fs::path home = FromEnvironment("HOME");
    return home.empty() ? fs::path("/tmp") : home;
}

} // namespace

fs::path UserDataFolder() {
    fs::path folder = FromEnvironment("XDG_DATA_HOME");
    // An unset variable gives an empty path, which is not absolute, so it falls back just as a
    // relative one does.
    return folder.is_absolute() ? folder : HomeFolder() / ".local" / "share";
}

fs::path UserConfigFolder() {
    fs::path folder = FromEnvironment("XDG_CONFIG_HOME");
    return folder.is_absolute() ? folder : HomeFolder() / ".config";
}

fs::path GetWindowsDirectory() {
    fs::path folder = FromEnvironment("ORVEX_WINDOWS_DIR");
    if (folder.empty())
        folder = UserDataFolder() / "orvex" / "Windows";
    std::error_code ignored;
    // A failure is swallowed: the path is returned even if the folders could not be made.
    fs::create_directories(folder / "ShellNew", ignored);
    return folder;
}

} // namespace platform
