// The registry class over files: one folder per root key and per key, the
// string values of a key in one small file inside its folder.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>

namespace platform {

enum class RootKey { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

// The folder of a root key. Each moves with its own variable
// (ORVEX_REGISTRY_HKCR, ORVEX_REGISTRY_HKCU, ORVEX_REGISTRY_HKLM) or all of
// them with ORVEX_REGISTRY; by default the local machine and the classes live
// in /var/lib/orvex/registry, which only the administrator can write, and the
// current user under the user's data folder.
std::filesystem::path RegistryRootFolder(RootKey root);

// A key's values file: one "name=data" line each, "\\", "\\n", "\\r" and "\\=" escaped.
struct RegistryValue {
    QString name;
    QString data;
};
using RegistryValues = std::map<QString, RegistryValue>; // by upper-case name
RegistryValues ParseRegistryValues(const QByteArray& bytes);
QByteArray FormatRegistryValues(const RegistryValues& values);

// Key names ignore case and use "\" between levels; a leading "\" starts at
// the root, otherwise a name is relative to the open key.
class Registry {
public:
    explicit Registry(RootKey root = RootKey::HKEY_CURRENT_USER) : FRootKey(root) {}

    RootKey GetRootKey() const { return FRootKey; }
    void SetRootKey(RootKey root);

    // Opens for reading and writing, as the class library does; fails when the
    // key is missing (and may not be made) or its folder cannot be written.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool HasCurrentKey() const { return !FCurrentFolder.empty(); }

    // Throws Exception when the value cannot be stored.
    void WriteString(const QString& name, const QString& value);
    QString ReadString(const QString& name) const;
    bool ValueExists(const QString& name) const;
    QStringList GetValueNames() const;

    bool KeyExists(const QString& key) const;
    // Deletes the key with all its sub-keys; never the root itself.
    bool DeleteKey(const QString& key);

private:
    bool Resolve(const QString& key, std::filesystem::path& folder) const;
    std::filesystem::path BelowRoot(const std::filesystem::path& folder) const;
    // A real folder below the root, reached without passing a link.
    bool IsKey(const std::filesystem::path& folder) const;
    RegistryValues LoadValues() const;

    RootKey FRootKey;
    std::filesystem::path FCurrentFolder;
};

} // namespace platform
