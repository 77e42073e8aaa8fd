// The registry side of the installer: the uninstall entry of Add/Remove
// Programs and the database's own RegKeysToInstall and RegKeysToRemove lines.
#pragma once
#include "IniFile.h"
#include "ProgressView.h"
#include "Registry.h"

#include <QString>

#include <vector>

struct RegistryLine {
    QString key;
    QString valueName;
    QString data;
};

// A RegKeysToInstall value: key, value name and data separated by commas.
RegistryLine ParseRegistryLine(const QString& value);

// A key naming no root of its own stays under the root of the line before.
class RootChooser {
public:
    struct Choice {
        platform::RootKey root;
        QString rootName; // as written, or "unknown_root"
        QString key;      // with the root name taken off
    };
    Choice Choose(const QString& key);

private:
    platform::RootKey FRoot = platform::RootKey::HKEY_CURRENT_USER;
};

// Data that names the default folder follows the folder the user chose.
QString FollowChosenFolder(const QString& data, const QString& defaultFolder,
                           const QString& folder);

void InstallRegistryValues(const std::vector<platform::IniEntry>& lines,
                           const QString& defaultFolder, const QString& folder, ProgressView& view);
void RemoveRegistryKeys(const std::vector<platform::IniEntry>& lines);

extern const QString UninstallKeyPrefix;
void RegisterUninstaller(const QString& keyName, const QString& displayName,
                         const QString& commandLine);
void UnregisterUninstaller(const QString& keyName);
