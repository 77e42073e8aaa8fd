// The INI-file class: sections and names ignore case, a section's lines keep
// their file order, and a written value goes back into its own line. The file
// is kept as the bytes it holds, in the system's 8-bit character set: a write
// changes the bytes of its own value and nothing else.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <vector>

namespace platform {

struct IniEntry {
    QString name;
    QString value;
};

// The file is read once when opened; every write goes straight to disk, so
// readers see the database as it stood when it was opened plus our own writes.
class IniFile {
public:
    explicit IniFile(std::filesystem::path fileName);
    // The same file's bytes already in memory; writes still go to fileName.
    IniFile(std::filesystem::path fileName, const QByteArray& bytes);

    const std::filesystem::path& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& name,
                       const QString& defaultValue = QString()) const;
    // False when the file cannot be written or the value holds a line break.
    bool WriteString(const QString& section, const QString& name, const QString& value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& name) const;
    // The section's name=value lines in file order (names and values trimmed).
    std::vector<IniEntry> SectionLines(const QString& section) const;
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSectionValues(const QString& section) const;

private:
    struct Range {
        int header = -1; // line of "[section]", -1 when absent
        int end = 0;     // one past the section's last line
    };
    Range FindSection(const QString& section) const;
    int FindEntry(const Range& range, const QString& name) const;
    bool Save() const;

    struct Line {
        QByteArray bytes; // without its line end
        QByteArray end;   // as the file ends it; empty for a last line without one
        QString text;     // the bytes read in the system's 8-bit character set
    };
    void SetLine(Line& line, const QByteArray& bytes);
    void Load(const QByteArray& bytes);

    std::filesystem::path FFileName;
    std::vector<Line> FLines;
    QByteArray FLineEnd = "\r\n";
};

} // namespace platform
