/*
 * Reads the install database and turns its lines into file entries, template names and expected
 * sizes or checksums. The list methods filter a section by entry name and keep the order in which
 * the section's lines arrive. File lines pass through ParseFileLine, which only splits text, so
 * callers test the resulting name with IsSafeFileName before they use it on disk. RealFileName and
 * ExpandHome then turn names from the database into paths that exist here.
 */
#include "InstallDatabase.h"

#include "FileNames.h"

#include <QDir>

namespace {
bool BeginsWith(const QString& name, const char* prefix) {
    return name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}
} // namespace

// For "FILE1" and "A.EXE,The Program,ICON" the "=" is at 5, the first comma at 11 and ",ICON" at
// 23, which gives "A.EXE", "The Program" and icon = true.
FileEntry ParseFileLine(const QString& name, const QString& value) {
    // The rules work on the whole line, so a "," in the name counts too.
    const QString line = name + u'=' + value;
    const qsizetype equals = line.indexOf(u'=');
    const qsizetype comma = line.indexOf(u',');
    FileEntry entry;
    if (comma < 0) {
        entry.fileName = line.mid(equals + 1);
        return entry;
    }
    // A comma before the "=" leaves the file name empty, and IsSafeFileName refuses an empty name.
    entry.fileName = comma > equals ? line.mid(equals + 1, comma - equals - 1) : QString();
    const qsizetype icon = line.indexOf(QLatin1String(",ICON"));
    // In "A.EXE,ICON" both searches find the same comma, so the length would be -1, which mid()
    // takes as "the whole rest"; qMax makes it 0 and the description empty.
    entry.description =
        icon >= 0 ? line.mid(comma + 1, qMax<qsizetype>(0, icon - comma - 1)) : line.mid(comma + 1);
    entry.icon = icon >= 0;
    return entry;
}

bool IsSafeFileName(const QString& fileName) {
    return !fileName.isEmpty() && fileName != u"." && !fileName.contains(u'/') &&
           !fileName.contains(u'\\') && !fileName.contains(QLatin1String("..")) &&
           !fileName.contains(u':') && !fileName.contains(QChar(0));
}

std::filesystem::path RealFileName(const std::filesystem::path& name) {
    if (name.empty())
        return name;
    return platform::FindFileIgnoringCase(name).value_or(name);
}

// "~/kit" keeps its slash through mid(1); a form such as "~other" comes back unchanged.
QString ExpandHome(const QString& folder) {
    if (folder == u"~")
        return QDir::homePath();
    if (folder.startsWith(QLatin1String("~/")))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

std::vector<FileEntry> InstallDatabase::FilesToVerify() const {
    std::vector<FileEntry> files;
    for (const platform::IniEntry& line : FIni.SectionLines("Main"))
        if (line.name.contains(QLatin1String("FILE"), Qt::CaseInsensitive))
            files.push_back(ParseFileLine(line.name, line.value));
    return files;
}

std::vector<FileEntry> InstallDatabase::FilesToInstall() const {
    std::vector<FileEntry> files;
    for (const platform::IniEntry& line : FIni.SectionLines("Main"))
        if (BeginsWith(line.name, "FILE"))
            files.push_back(ParseFileLine(line.name, line.value));
    return files;
}

QStringList InstallDatabase::ShellNewFiles() const {
    QStringList files;
    for (const platform::IniEntry& line : FIni.SectionLines("Windows"))
        if (BeginsWith(line.name, "SHELLNEW"))
            files << line.value;
    return files;
}

// An entry that is present but empty returns an empty string, so callers can tell it from a
// missing one.
std::optional<QString> InstallDatabase::Lookup(const QString& section, const QString& name) const {
    if (!FIni.ValueExists(section, name))
        return std::nullopt;
    return FIni.ReadString(section, name);
}

std::optional<QString> InstallDatabase::ExpectedSize(const QString& fileName) const {
    return Lookup("Size", fileName);
}

std::optional<QString> InstallDatabase::ExpectedChecksum(const QString& fileName) const {
    return Lookup("Checksum", fileName);
}
