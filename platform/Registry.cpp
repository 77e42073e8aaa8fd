/*
 * Stores registry keys as nested folders and each key's string values in one text file inside its
 * folder. Resolve turns a key name into a folder path, IsKey checks that path for links, and the
 * open calls then remember it as the current folder. The value methods work on that folder and
 * read the file anew on each call, so nothing is cached between them. Writing loads all the
 * values, changes one and replaces the file through ReplaceFile. Paths are always judged relative
 * to the folder of the current root key.
 */
#include "Registry.h"

#include "Exception.h"
#include "ReplaceFile.h"
#include "SystemFolders.h"

#include <QFile>

#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// "%" never stands in an encoded key name, so no key can be called this.
constexpr const char* ValuesFileName = "%values";

struct RootNames {
    const char* name;     // its own folder's name under ORVEX_REGISTRY
    const char* variable; // the variable that moves it alone
};

// The current user leaves the switch and shares the final return, so the function has a result for
// every path.
RootNames NamesOf(RootKey root) {
    switch (root) {
    case RootKey::HKEY_CLASSES_ROOT:
        return {"HKEY_CLASSES_ROOT", "ORVEX_REGISTRY_HKCR"};
    case RootKey::HKEY_LOCAL_MACHINE:
        return {"HKEY_LOCAL_MACHINE", "ORVEX_REGISTRY_HKLM"};
    case RootKey::HKEY_CURRENT_USER:
        break;
    }
    return {"HKEY_CURRENT_USER", "ORVEX_REGISTRY_HKCU"};
}

// A key name as a folder name: "/" cannot stand in a file name.
QString EncodeKeyName(const QString& name) {
    QString encoded = name;
    // "%" must go first, or the "%" of a fresh "%2F" would be encoded again. "a/b%" becomes
    // "a%2Fb%25".
    encoded.replace(u'%', QStringLiteral("%25")).replace(u'/', QStringLiteral("%2F"));
    return encoded;
}

QString DecodeKeyName(const QString& encoded) {
    QString name = encoded;
    // The reverse order of encoding: a key really called "%2F" is stored as "%252F", and decoding
    // "%25" first would turn it into "/".
    name.replace(QStringLiteral("%2F"), QStringLiteral("/"))
        .replace(QStringLiteral("%25"), QStringLiteral("%"));
    return name;
}

// Values are kept one a line as name=data; "\", "=" and line breaks are escaped.
QString Escape(const QString& text) {
    QString escaped;
    for (QChar c : text) {
        if (c == u'\\' || c == u'=')
            escaped += u'\\', escaped += c;
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

// Unescapes up to the first unescaped "=" (or the end); returns where it stopped.
qsizetype Unescape(const QString& text, qsizetype from, QString& out, bool stopAtEquals) {
    qsizetype i = from;
    for (; i < text.size(); ++i) {
        QChar c = text[i];
        if (stopAtEquals && c == u'=')
            return i;
        if (c == u'\\' && i + 1 < text.size()) {
            QChar next = text[++i];
            out += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
        } else {
            out += c;
        }
    }
    return i;
}

// A link inside the registry is no key: keys are only ever real folders.
bool IsKeyFolder(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(folder, error));
}

} // namespace

RegistryValues ParseRegistryValues(const QByteArray& bytes) {
    RegistryValues values;
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
        RegistryValue value;
        qsizetype equals = Unescape(line, 0, value.name, true);
        // A line without a separator holds no value and is skipped. "name=" is valid and gives
        // empty data.
        if (equals >= line.size())
            continue;
        Unescape(line, equals + 1, value.data, false);
        // The upper-case name is the map's key, so names that differ only in case are one value
        // and the last line wins.
        values[value.name.toUpper()] = value;
    }
    return values;
}

// Lines come out in the order of the upper-case names, each with the spelling the value was stored
// under.
QByteArray FormatRegistryValues(const RegistryValues& values) {
    QString text;
    for (const auto& [upper, stored] : values)
        text += Escape(stored.name) + u'=' + Escape(stored.data) + u'\n';
    return text.toUtf8();
}

// The variables are read on each call. A root's own variable names its folder directly, while
// ORVEX_REGISTRY gets the root's name added: "/tmp/reg" gives "/tmp/reg/HKEY_CURRENT_USER".
fs::path RegistryRootFolder(RootKey root) {
    const RootNames names = NamesOf(root);
    fs::path folder(qEnvironmentVariable(names.variable).toStdString());
    if (!folder.empty())
        return folder;
    fs::path all(qEnvironmentVariable("ORVEX_REGISTRY").toStdString());
    if (!all.empty())
        return all / names.name;
    if (root == RootKey::HKEY_CURRENT_USER)
        return UserDataFolder() / "orvex" / "registry" / names.name;
    return fs::path("/var/lib/orvex/registry") / names.name;
}

void Registry::SetRootKey(RootKey root) {
    // The open folder belongs to the old root, and BelowRoot would measure it against the new one.
    CloseKey();
    FRootKey = root;
}

// Creates nothing and succeeds for keys that do not exist; callers test the resulting folder with
// IsKey. False means the name itself is unacceptable.
bool Registry::Resolve(const QString& key, fs::path& folder) const {
    bool absolute = key.startsWith(u'\\') || FCurrentFolder.empty();
    folder = absolute ? RegistryRootFolder(FRootKey) : FCurrentFolder;
    for (const QString& part : key.split(u'\\', Qt::SkipEmptyParts)) {
        // "." and ".." would move through the folders instead of naming a key, and a null
        // character would cut the path short in system calls.
        if (part == u"." || part == u".." || part.contains(QChar(0)))
            return false;
        QString encoded = EncodeKeyName(part);
        fs::path next = folder / encoded.toStdString();
        std::error_code error;
        // The exact spelling is tried first, which saves the scan. With "Software" on disk,
        // "software\Orvex" resolves to "Software/Orvex"; if no spelling matches, the requested one
        // stays, for OpenKey to create.
        if (!IsKeyFolder(next)) {
            // Key names ignore case: look for another spelling of the same name.
            for (fs::directory_iterator it(folder, error), end; !error && it != end;
                 it.increment(error)) {
                QString existing = QString::fromStdString(it->path().filename().string());
                if (IsKeyFolder(it->path()) &&
                    DecodeKeyName(existing).compare(part, Qt::CaseInsensitive) == 0) {
                    next = it->path();
                    break;
                }
            }
        }
        folder = next;
    }
    return true;
}

// Purely textual, so links on disk are not resolved here. The root itself gives ".", which
// OpenFolder skips.
fs::path Registry::BelowRoot(const fs::path& folder) const {
    return folder.lexically_relative(RegistryRootFolder(FRootKey));
}

bool Registry::IsKey(const fs::path& folder) const {
    return NoLinkBelow(RegistryRootFolder(FRootKey), BelowRoot(folder)) && IsKeyFolder(folder);
}

bool Registry::OpenKey(const QString& key, bool canCreate) {
    fs::path folder;
    if (!Resolve(key, folder))
        return false;
    if (canCreate) {
        // Made folder by folder: a link planted on the way is replaced, not followed.
        std::error_code error;
        fs::create_directories(RegistryRootFolder(FRootKey), error);
        MakeFolderBelow(RegistryRootFolder(FRootKey), BelowRoot(folder));
    }
    // The folder must be writable, not just the values file, because ReplaceFile creates a new
    // file in it and renames that. On failure the previously open key stays open.
    if (!IsKey(folder) || access(folder.c_str(), W_OK) != 0)
        return false;
    FCurrentFolder = folder;
    return true;
}

// Neither creates the key nor asks for write permission; the open key is unchanged on failure.
bool Registry::OpenKeyReadOnly(const QString& key) {
    fs::path folder;
    if (!Resolve(key, folder) || !IsKey(folder))
        return false;
    FCurrentFolder = folder;
    return true;
}

void Registry::CloseKey() {
    FCurrentFolder.clear();
}

// A key without a values file simply has no values.
RegistryValues Registry::LoadValues() const {
    if (FCurrentFolder.empty())
        return {};
    QFile file(QString::fromStdString((FCurrentFolder / ValuesFileName).string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseRegistryValues(file.readAll());
}

void Registry::WriteString(const QString& name, const QString& value) {
    if (FCurrentFolder.empty())
        throw Exception("Failed to set data for '" + name.toStdString() + "'");
    RegistryValues values = LoadValues();
    // An existing value keeps its first spelling: writing "PATH" over "Path" changes the data and
    // leaves the name "Path".
    auto it = values.find(name.toUpper());
    if (it != values.end())
        it->second.data = value;
    else
        values[name.toUpper()] = RegistryValue{name, value};
    if (!ReplaceFile(RegistryRootFolder(FRootKey), BelowRoot(FCurrentFolder) / ValuesFileName,
                     FormatRegistryValues(values)))
        throw Exception("Failed to set data for '" + name.toStdString() + "'");
}

// A missing value gives a null string; ValueExists tells it apart from one stored empty.
QString Registry::ReadString(const QString& name) const {
    RegistryValues values = LoadValues();
    auto it = values.find(name.toUpper());
    return it == values.end() ? QString() : it->second.data;
}

bool Registry::ValueExists(const QString& name) const {
    return LoadValues().count(name.toUpper()) != 0;
}

QStringList Registry::GetValueNames() const {
    QStringList names;
    for (const auto& [upper, value] : LoadValues())
        names << value.name;
    return names;
}

bool Registry::KeyExists(const QString& key) const {
    fs::path folder;
    return Resolve(key, folder) && IsKey(folder);
}

bool Registry::DeleteKey(const QString& key) {
    fs::path folder;
    std::error_code error;
    // A name with no parts, such as "" or "\", would resolve to the open key or the root, so it is
    // refused before Resolve.
    if (key.split(u'\\', Qt::SkipEmptyParts).isEmpty() || !Resolve(key, folder) || !IsKey(folder))
        return false;
    if (FCurrentFolder == folder)
        CloseKey();
    // remove_all returns the largest uintmax_t value when it fails, otherwise the number of
    // entries removed.
    return fs::remove_all(folder, error) != static_cast<std::uintmax_t>(-1) && !error;
}

} // namespace platform
