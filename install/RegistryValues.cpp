/*
 * Writes and removes the registry entries listed in the database, and the entry that announces the
 * uninstaller. A line to install is split by ParseRegistryLine, has its folder adapted by
 * FollowChosenFolder and gets its root from RootChooser before it is written. Lines to remove hold
 * only a key and go straight to RootChooser. Refused writes end in a message to the user, not in
 * an exception for the caller.
 */
#include "RegistryValues.h"

#include "Exception.h"
#include "InstallDatabase.h"
#include "MessageBox.h"

using platform::Registry;
using platform::RootKey;

const QString UninstallKeyPrefix = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

namespace {

const QString NoRights = "Without administrator priviledges,\nthe registry will not accept new "
                         "entries.";

// Cuts the text before the first comma off the front, when there is a comma.
QString TakeField(QString& rest) {
    // "a,b,c" returns "a" and leaves "b,c". Without a comma the result is empty and the text stays
    // in rest, so it ends up in a later field.
    qsizetype comma = rest.indexOf(u',');
    if (comma < 0)
        return QString();
    QString field = rest.left(comma);
    rest.remove(0, comma + 1);
    return field;
}

// A leading double quote goes, then the first one that remains.
QString Unquote(QString text) {
    if (text.startsWith(u'"'))
        text.remove(0, 1);
    qsizetype quote = text.indexOf(u'"');
    if (quote >= 0)
        text.remove(quote, 1);
    return text;
}

} // namespace

// The value HKLM\Kit,"Dir","C:\KIT,1" gives the key HKLM\Kit, the name Dir and the data C:\KIT,1.
// Only two fields are cut off, so commas in the data survive. With a single comma the name is
// empty and the rest is data.
RegistryLine ParseRegistryLine(const QString& value) {
    RegistryLine line;
    QString rest = value;
    line.key = TakeField(rest);
    line.valueName = Unquote(TakeField(rest));
    // "@" stands for the key's default value, which the registry addresses by an empty name.
    if (line.valueName == u"@")
        line.valueName.clear();
    line.data = Unquote(rest);
    return line;
}

// Keeps the last root found in FRoot, so a key without a known root continues under that of the
// line before. The order of calls therefore matters, and each list needs its own chooser.
RootChooser::Choice RootChooser::Choose(const QString& key) {
    static const struct {
        const char* name;
        RootKey root;
    } roots[] = {{"HKEY_CLASSES_ROOT", RootKey::HKEY_CLASSES_ROOT},
                 {"HKCR", RootKey::HKEY_CLASSES_ROOT},
                 {"HKEY_LOCAL_MACHINE", RootKey::HKEY_LOCAL_MACHINE},
                 {"HKLM", RootKey::HKEY_LOCAL_MACHINE}};
    for (const auto& candidate : roots) {
        QString name = QLatin1String(candidate.name);
        // The backslash must follow, so a longer word that merely begins with HKLM does not match.
        // It stays in the key: "HKLM\Kit" gives "\Kit".
        if (key.startsWith(name + u'\\')) {
            FRoot = candidate.root;
            return {FRoot, name, key.mid(name.size())};
        }
    }
    return {FRoot, "unknown_root", key};
}

QString FollowChosenFolder(const QString& data, const QString& defaultFolder,
                           const QString& folder) {
    // "~" is expanded first because the default folder comes expanded as well, and only then can
    // the two match. With "C:\OLD" as default and "D:\NEW" chosen, "C:\OLD\A.DLL" becomes
    // "D:\NEW\A.DLL". An empty default is skipped, since replacing an empty text would insert the
    // folder between all characters.
    QString result = data == u"~" || data.startsWith(QLatin1String("~/")) ? ExpandHome(data) : data;
    // Wherever the default folder stands in the data, not only at its front.
    if (!defaultFolder.isEmpty())
        result.replace(defaultFolder, folder);
    return result;
}

// A key that cannot be opened costs only its own line and shows a message with the data. An
// exception ends the loop, so the lines after it are not written.
void InstallRegistryValues(const std::vector<platform::IniEntry>& lines,
                           const QString& defaultFolder, const QString& folder,
                           ProgressView& view) {
    RootChooser chooser;
    Registry registry;
    try {
        for (const platform::IniEntry& entry : lines) {
            RegistryLine line = ParseRegistryLine(entry.value);
            line.data = FollowChosenFolder(line.data, defaultFolder, folder);
            view.ShowFileName(line.key);
            view.ShowDescription(QString("%1=%2").arg(
                line.valueName.isEmpty() ? QString("(no name)") : line.valueName,
                line.data.isEmpty() ? QString("(no value)") : line.data));
            RootChooser::Choice choice = chooser.Choose(line.key);
            view.ShowFileName(
                QString("opening %1 %2")
                    .arg(choice.rootName, choice.key.isEmpty() ? QString("(no key)") : choice.key));
            registry.SetRootKey(choice.root);
            if (registry.OpenKey(choice.key, true)) {
                registry.WriteString(line.valueName, line.data);
                registry.CloseKey();
            } else {
                platform::MessageBox(
                    QString(NoRights + " \n%1\n%2=%3").arg(choice.key, line.valueName, line.data));
            }
        }
    } catch (const Exception&) {
        platform::MessageBox(NoRights);
    }
}

// The whole value is the key here; a comma would count as part of it.
void RemoveRegistryKeys(const std::vector<platform::IniEntry>& lines) {
    RootChooser chooser;
    Registry registry;
    for (const platform::IniEntry& entry : lines) {
        RootChooser::Choice choice = chooser.Choose(entry.value);
        registry.SetRootKey(choice.root);
        registry.DeleteKey(choice.key);
    }
}

void RegisterUninstaller(const QString& keyName, const QString& displayName,
                         const QString& commandLine) {
    Registry registry(RootKey::HKEY_LOCAL_MACHINE);
    try {
        if (registry.OpenKey(UninstallKeyPrefix + keyName, true)) {
            registry.WriteString("DisplayName", displayName);
            registry.WriteString("UninstallString", commandLine);
            registry.CloseKey();
            // Success leaves here; a key that did not open and a caught exception both reach the
            // message below.
            return;
        }
    } catch (const Exception&) {
        // Refused while writing: the same answer as refused while opening.
    }
    platform::MessageBox(NoRights + "\nAdd/Remove Programs cannot be informed about this newly "
                                    "added software.");
}

// keyName must be the one given to RegisterUninstaller, or the entry is not found.
void UnregisterUninstaller(const QString& keyName) {
    Registry(RootKey::HKEY_LOCAL_MACHINE).DeleteKey(UninstallKeyPrefix + keyName);
}
