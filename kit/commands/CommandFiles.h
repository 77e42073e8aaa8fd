// The files one window-less command reads and writes, so that it never writes
// one of them over another: a page over its own measurement file, a page
// through a link over the runs just saved, runs over the kit firmware.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

class SaveTarget;

class CommandFiles {
public:
    // shown: how a message names the file ("--report r.html").
    void Reads(const std::filesystem::path& name, std::string shown);
    void Writes(const std::filesystem::path& name, std::string shown);

    // The first file written that is another of the command's files (the same
    // name, a link to it or a hard link of it), in one line naming both;
    // empty when there is none.
    std::string Clash() const;
    // Tells the save of `written` every other file, to be checked again as it starts.
    void Guard(SaveTarget& save, const std::filesystem::path& written) const;

private:
    struct File {
        std::filesystem::path Name;
        std::string Shown;
        bool Written = false;
    };
    std::vector<File> FFiles;
};
