/*
 * Decides whether two names lead to one file by taking a snapshot of each and comparing them. Of
 * follows the links and records the resolved name, plus device and inode if something exists
 * there. SameFileAs compares those, and HowSameAs only words a match already found, as
 * SameFileText does in that order.
 */
#include "FileIdentity.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The system's own limit on links followed in one name.
constexpr int MaxLinks = 40;

} // namespace

FileIdentity FileIdentity::Of(const fs::path& name) {
    FileIdentity identity;
    std::error_code ec;
    identity.FName = fs::absolute(name, ec).lexically_normal();
    fs::path at = identity.FName;
    // Followed by hand: the library's canonical forms stop at a link that leads nowhere.
    for (int links = 0; links < MaxLinks; ++links) {
        struct stat seen {};
        if (::lstat(at.c_str(), &seen) != 0 || !S_ISLNK(seen.st_mode))
            break;
        identity.FIsLink = true;
        const fs::path target = fs::read_symlink(at, ec);
        if (ec)
            break;
        // A relative target counts from the link's own directory: /a/b pointing to c leads to
        // /a/c.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    identity.FResolved = fs::weakly_canonical(at, ec);
    if (ec)
        identity.FResolved = at.lexically_normal();
    struct stat seen {};
    if (::stat(at.c_str(), &seen) == 0) {
        identity.FExists = true;
        identity.FDevice = seen.st_dev;
        identity.FInode = seen.st_ino;
    }
    return identity;
}

bool FileIdentity::SameFileAs(const FileIdentity& other) const {
    // An inode number is unique only within its device, so both must match. If either file does
    // not exist yet, the resolved names decide.
    if (FExists && other.FExists)
        return FDevice == other.FDevice && FInode == other.FInode;
    return FResolved == other.FResolved;
}

std::string FileIdentity::HowSameAs(const FileIdentity& other) const {
    if (FName == other.FName)
        return {};
    // FIsLink covers only a link in the last part of the name; equal resolved names also catch a
    // linked directory further up.
    if (FIsLink || other.FIsLink || FResolved == other.FResolved)
        return " (through a link)";
    return " (a hard link of it)";
}

std::string SameFileText(const fs::path& name, const fs::path& other, const std::string& shown) {
    const FileIdentity mine = FileIdentity::Of(name);
    const FileIdentity theirs = FileIdentity::Of(other);
    if (!mine.SameFileAs(theirs))
        return {};
    return "the same file as " + shown + mine.HowSameAs(theirs);
}
