/*
 * Reads an INI file into a list of lines and answers lookups by searching that list. Each line
 * keeps its raw bytes and line end beside the decoded text: searches use the text, saving uses the
 * bytes, so untouched lines go back exactly as they came. Lookups first find the section's range
 * and then the entry within it. A write edits or inserts one line, with a new header if needed,
 * and then replaces the whole file.
 */
#include "IniFile.h"

#include "ReplaceFile.h"

#include <QFile>

namespace platform {

namespace {

bool IsHeader(const QString& trimmed) {
    return trimmed.startsWith(u'[') && trimmed.contains(u']');
}

// Text after the bracket is ignored: "[ Port ] x" gives "Port". Call it only on a line that
// IsHeader accepts.
QString HeaderName(const QString& trimmed) {
    return trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
}

// An entry line splits at its first "="; comments and text without "=" are no entries.
bool SplitEntry(const QString& line, IniEntry& entry) {
    QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || IsHeader(trimmed))
        return false;
    int equals = trimmed.indexOf(u'=');
    // Catches both no "=" at all (-1) and a line that starts with one (0), which has no name.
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

// A file that cannot be opened leaves the list empty, so reads return their defaults.
IniFile::IniFile(std::filesystem::path fileName) : FFileName(std::move(fileName)) {
    QFile file(QString::fromStdString(FFileName.string()));
    if (file.open(QIODevice::ReadOnly))
        Load(file.readAll());
}

IniFile::IniFile(std::filesystem::path fileName, const QByteArray& bytes)
    : FFileName(std::move(fileName)) {
    Load(bytes);
}

void IniFile::Load(const QByteArray& bytes) {
    // Decides the line end for lines added later. One CRLF anywhere keeps the default; a file
    // without line breaks keeps it too.
    if (!bytes.contains("\r\n") && bytes.contains('\n'))
        FLineEnd = "\n";
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype newline = bytes.indexOf('\n', start);
        Line line;
        if (newline < 0) {
            SetLine(line, bytes.mid(start));
            start = bytes.size();
        } else {
            // For "a=1\r\n" newline is 4 and end is 3, so the text is "a=1" and both end bytes are
            // kept apart. The test against start keeps an empty line from looking at the byte
            // before it.
            qsizetype end = newline > start && bytes[newline - 1] == '\r' ? newline - 1 : newline;
            SetLine(line, bytes.mid(start, end - start));
            line.end = bytes.mid(end, newline + 1 - end);
            start = newline + 1;
        }
        FLines.push_back(line);
    }
}

void IniFile::SetLine(Line& line, const QByteArray& bytes) {
    line.bytes = bytes;
    line.text = QString::fromLocal8Bit(bytes);
}

// The first section of that name counts; a later duplicate is not searched. With "[A]", "x=1",
// "[B]" section A gets header 0 and end 2, and B gets header 2 and end 3.
IniFile::Range IniFile::FindSection(const QString& section) const {
    Range range;
    for (int i = 0; i < int(FLines.size()); ++i) {
        QString trimmed = FLines[i].text.trimmed();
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

// Returns the line index of the first match, or -1 when the section or the name is absent.
int IniFile::FindEntry(const Range& range, const QString& name) const {
    if (range.header < 0)
        return -1;
    IniEntry entry;
    for (int i = range.header + 1; i < range.end; ++i)
        if (SplitEntry(FLines[i].text, entry) && SameName(entry.name, name))
            return i;
    return -1;
}

QString IniFile::ReadString(const QString& section, const QString& name,
                            const QString& defaultValue) const {
    int line = FindEntry(FindSection(section), name);
    IniEntry entry;
    if (line < 0 || !SplitEntry(FLines[line].text, entry))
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
        if (SplitEntry(FLines[i].text, entry))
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
    // A line break would make lines of its own.
    if (value.contains(u'\n') || value.contains(u'\r'))
        return false;
    const QByteArray valueBytes = value.toLocal8Bit();
    Range range = FindSection(section);
    int found = FindEntry(range, name);
    if (found >= 0) {
        IniEntry entry;
        SplitEntry(FLines[found].text, entry);
        // The same value leaves its bytes alone, even those the character set cannot show.
        if (entry.value != value) {
            // Everything up to the value stays as the file spells it.
            Line& line = FLines[found];
            // For "Name = old" the "=" is at 5 and the value starts at 7, so "Name = " stays and
            // only what follows is replaced.
            qsizetype start = line.bytes.indexOf('=') + 1;
            while (start < line.bytes.size() &&
                   (line.bytes[start] == ' ' || line.bytes[start] == '\t'))
                ++start;
            SetLine(line, line.bytes.left(start) + valueBytes);
        }
    } else {
        Line line;
        line.end = FLineEnd;
        SetLine(line, name.toLocal8Bit() + '=' + valueBytes);
        if (range.header >= 0) {
            // Steps back over blank lines at the section's end, so the new entry joins the others
            // and the gap before the next header stays. It stops right after the header.
            int after = range.end;
            while (after > range.header + 1 && FLines[after - 1].text.trimmed().isEmpty())
                --after;
            FLines.insert(FLines.begin() + after, line);
        } else {
            Line header = line;
            SetLine(header, '[' + section.toLocal8Bit() + ']');
            // A blank line sets the new section off, unless the file is empty or already ends with
            // one.
            if (!FLines.empty() && !FLines.back().text.trimmed().isEmpty()) {
                Line blank;
                blank.end = FLineEnd;
                FLines.push_back(blank);
            }
            FLines.push_back(header);
            FLines.push_back(line);
        }
    }
    return Save();
}

bool IniFile::Save() const {
    QByteArray bytes;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        bytes += FLines[i].bytes;
        // A last line without its end gets one only when another follows it.
        bytes += FLines[i].end.isEmpty() && i + 1 < FLines.size() ? FLineEnd : FLines[i].end;
    }
    // Whatever stands at the name is replaced, never written through.
    std::filesystem::path folder = FFileName.parent_path();
    // A bare file name has no parent path, so the current folder is given instead.
    return ReplaceFile(folder.empty() ? "." : folder, FFileName.filename(), bytes);
}

} // namespace platform
