// Whether two names reach one file: the same name, a link to it, or another
// hard link of it; so a command never writes one of its files over another.
#pragma once
#include <filesystem>
#include <string>
#include <sys/types.h>

class FileIdentity {
public:
    // What `name` reaches now, every link followed; a link that leads nowhere
    // reaches the name it leads to, which a save would make.
    static FileIdentity Of(const std::filesystem::path& name);

    bool SameFileAs(const FileIdentity& other) const;
    // How this name reaches the same file as `other`, for a message: "" when
    // the two names are one, " (through a link)" or " (a hard link of it)".
    std::string HowSameAs(const FileIdentity& other) const;

private:
    std::filesystem::path FName;     // absolute, as given
    std::filesystem::path FResolved; // absolute, links followed
    bool FIsLink = false;
    bool FExists = false;
    dev_t FDevice = 0;
    ino_t FInode = 0;
};

// "the same file as SHOWN" and how, when `name` reaches the file that `other`
// does; empty when they are different files.
std::string SameFileText(const std::filesystem::path& name, const std::filesystem::path& other,
                         const std::string& shown);
