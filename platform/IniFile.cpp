#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace platform {

namespace {

bool IsHeader(const QString& trimmed) {
    return trimmed.startsWith(u'[') && trimmed.contains(u']');
}

QString HeaderName(const QString& trimmed) {
    return trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
}

// An entry line splits at its first "="; comments and text without "=" are no entries.
bool SplitEntry(const QString& line, IniEntry& entry) {
    QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || IsHeader(trimmed))
        return false;
    int equals = trimmed.indexOf(u'=');
    if (equals <= 0)
        return false;
    entry.name = trimmed.left(equals).trimmed();
    entry.value = trimmed.mid(equals + 1).trimmed();
    return !entry.name.isEmpty();
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(std::filesystem::path fileName) : FFileName(std::move(fileName)) {
    QFile file(QString::fromStdString(FFileName.string()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    if (!bytes.contains("\r\n") && bytes.contains('\n'))
        FLineEnd = QStringLiteral("\n");
    QString text = QString::fromLocal8Bit(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(u'\n');
    FLines.assign(lines.begin(), lines.end());
    if (!FLines.empty() && FLines.back().isEmpty())
        FLines.pop_back();
}

IniFile::Range IniFile::FindSection(const QString& section) const {
    Range range;
    for (int i = 0; i < int(FLines.size()); ++i) {
        QString trimmed = FLines[i].trimmed();
        if (!IsHeader(trimmed))
            continue;
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (SameName(HeaderName(trimmed), section))
            range.header = i;
    }
    range.end = int(FLines.size());
    return range;
}

int IniFile::FindEntry(const Range& range, const QString& name) const {
    if (range.header < 0)
        return -1;
    IniEntry entry;
    for (int i = range.header + 1; i < range.end; ++i)
        if (SplitEntry(FLines[i], entry) && SameName(entry.name, name))
            return i;
    return -1;
}

QString IniFile::ReadString(const QString& section, const QString& name,
                            const QString& defaultValue) const {
    int line = FindEntry(FindSection(section), name);
    IniEntry entry;
    if (line < 0 || !SplitEntry(FLines[line], entry))
        return defaultValue;
    return entry.value;
}

bool IniFile::SectionExists(const QString& section) const {
    return FindSection(section).header >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& name) const {
    return FindEntry(FindSection(section), name) >= 0;
}

std::vector<IniEntry> IniFile::SectionLines(const QString& section) const {
    std::vector<IniEntry> entries;
    Range range = FindSection(section);
    if (range.header < 0)
        return entries;
    IniEntry entry;
    for (int i = range.header + 1; i < range.end; ++i)
        if (SplitEntry(FLines[i], entry))
            entries.push_back(entry);
    return entries;
}

QStringList IniFile::ReadSection(const QString& section) const {
    QStringList names;
    for (const IniEntry& entry : SectionLines(section))
        names << entry.name;
    return names;
}

QStringList IniFile::ReadSectionValues(const QString& section) const {
    QStringList lines;
    for (const IniEntry& entry : SectionLines(section))
        lines << entry.name + u'=' + entry.value;
    return lines;
}

bool IniFile::WriteString(const QString& section, const QString& name, const QString& value) {
    Range range = FindSection(section);
    int line = FindEntry(range, name);
    if (line >= 0) {
        IniEntry entry;
        SplitEntry(FLines[line], entry);
        FLines[line] = entry.name + u'=' + value; // keeps the name as the file spells it
    } else if (range.header >= 0) {
        int after = range.end;
        while (after > range.header + 1 && FLines[after - 1].trimmed().isEmpty())
            --after;
        FLines.insert(FLines.begin() + after, name + u'=' + value);
    } else {
        if (!FLines.empty() && !FLines.back().trimmed().isEmpty())
            FLines.emplace_back();
        FLines.push_back(u'[' + section + u']');
        FLines.push_back(name + u'=' + value);
    }
    return Save();
}

bool IniFile::Save() const {
    QSaveFile file(QString::fromStdString(FFileName.string()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString text;
    for (const QString& line : FLines)
        text += line + FLineEnd;
    file.write(text.toLocal8Bit());
    return file.commit();
}

} // namespace platform
