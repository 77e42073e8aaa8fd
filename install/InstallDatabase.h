// The install database UNINST.INI: what to verify, copy, register and launch.
#pragma once
#include "IniFile.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

struct FileEntry {
    QString fileName;
    QString description;
    bool icon = false;
};

// The file name, description and icon flag of a FILE line ("A.EXE,The Program,ICON").
FileEntry ParseFileLine(const QString& name, const QString& value);

// A name the database may hand us for a file inside our folders: no folder
// part, nothing absolute, no "..". Anything else could reach outside them.
bool IsSafeFileName(const QString& fileName);

// The file by its real name when only the case differs, else the name as given.
std::filesystem::path RealFileName(const std::filesystem::path& name);

// A leading "~" stands for the user's home folder in a folder name.
QString ExpandHome(const QString& folder);

class InstallDatabase {
public:
    explicit InstallDatabase(const std::filesystem::path& fileName) : FIni(fileName) {}
    explicit InstallDatabase(platform::IniFile ini) : FIni(std::move(ini)) {}

    platform::IniFile& Ini() { return FIni; }
    const platform::IniFile& Ini() const { return FIni; }

    QString Path() const { return FIni.ReadString("Main", "Path"); }
    QString Group() const { return FIni.ReadString("Main", "Group"); }
    QString Version() const { return FIni.ReadString("Main", "Version"); }

    // Entries whose name contains FILE anywhere are verified ...
    std::vector<FileEntry> FilesToVerify() const;
    // ... those whose name begins with FILE are installed and removed.
    std::vector<FileEntry> FilesToInstall() const;
    // The ShellNew templates of the Windows section.
    QStringList ShellNewFiles() const;

    std::optional<QString> ExpectedSize(const QString& fileName) const;
    std::optional<QString> ExpectedChecksum(const QString& fileName) const;

    std::vector<platform::IniEntry> Lines(const QString& section) const {
        return FIni.SectionLines(section);
    }

private:
    std::optional<QString> Lookup(const QString& section, const QString& name) const;

    platform::IniFile FIni;
};
