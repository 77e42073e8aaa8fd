#include "DestinationNames.h"

#include "InstallDatabase.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A double quote would end a Program Manager argument early; a line break
// would add lines of its own to the install database.
bool HoldsUnusableCharacter(const QString& name) {
    return name.contains(u'"') || name.contains(u'\n') || name.contains(u'\r') ||
           name.contains(QChar(0));
}

QString WithoutTrailingBlanksAndDots(QString name) {
    while (!name.isEmpty() && (name.back().isSpace() || name.back() == u'.'))
        name.chop(1);
    return name;
}

} // namespace

QString UsedFolderName(const QString& typed) {
    const QString expanded = ExpandHome(typed);
    if (expanded.trimmed().isEmpty())
        return QString();
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(expanded.toStdString()), error);
    if (error)
        return QString();
    fs::path used = absolute.root_path();
    for (const fs::path& part : absolute.relative_path()) {
        QString name = QString::fromStdString(part.string());
        if (name != u"." && name != u"..")
            name = WithoutTrailingBlanksAndDots(name);
        if (!name.isEmpty())
            used /= name.toStdString();
    }
    used = used.lexically_normal();
    if (!used.has_filename() && used != used.root_path())
        used = used.parent_path();
    return QString::fromStdString(used.string());
}

QString UsedGroupName(const QString& typed) {
    return typed.trimmed();
}

QString FolderRefusal(const QString& folder) {
    if (folder.trimmed().isEmpty())
        return "Error: no folder was given for the files.";
    if (HoldsUnusableCharacter(folder))
        return QString("Error: a folder name cannot hold double quotes or line breaks: %1")
            .arg(folder);
    return QString();
}

QString GroupRefusal(const QString& group) {
    // The group names the uninstall entry's registry key: with nothing left
    // besides key separators it would name the list of every program's entries.
    if (QString(group).remove(u'\\').trimmed().isEmpty())
        return QString("Error: \"%1\" cannot be a Start Menu group name: it needs more than "
                       "backslashes and blanks.")
            .arg(group);
    if (HoldsUnusableCharacter(group))
        return QString("Error: a group name cannot hold double quotes or line breaks: %1")
            .arg(group);
    return QString();
}
