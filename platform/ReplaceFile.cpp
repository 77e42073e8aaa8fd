/*
 * Creates, replaces, copies and deletes files below a root folder without following links on the
 * way down. OpenFolder walks the relative path one part at a time and returns a descriptor of the
 * last folder, and the later steps name files relative to that descriptor rather than by full
 * path. New content goes into a temporary file there, handled by NewFile, and takes its final name
 * by a rename once it is complete. Until that rename an existing file keeps its old content.
 */
#include "ReplaceFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Sole owner of a file descriptor; -1 means none. It can be moved but not copied, so no descriptor
// is closed twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : FFd(fd) {}
    Descriptor(Descriptor&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    // Swapping hands the old descriptor to the other object, whose destructor closes it.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(FFd, other.FFd);
        return *this;
    }
    ~Descriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Get() const { return FFd; }
    bool IsOpen() const { return FFd >= 0; }
    // Closing reports the last write errors of some file systems.
    bool Close() { return ::close(std::exchange(FFd, -1)) == 0; }

private:
    int FFd;
};

// One real name, with nothing that could lead to another folder.
bool IsPlainName(const fs::path& part) {
    return !part.empty() && part != "." && part != ".." && !part.has_root_path();
}

// A folder's own entry, never through a link.
std::optional<struct stat> EntryOf(int folder, const fs::path& name) {
    struct stat entry {};
    if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return entry;
}

// With O_NOFOLLOW and O_DIRECTORY the open fails on a link or a file, so a valid result is a real
// folder.
Descriptor OpenSubfolder(int folder, const fs::path& name) {
    return Descriptor(
        ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder `relative` below `root`; with `create`, missing folders are made
// and a link standing in the way is replaced by a real folder.
Descriptor OpenFolder(const fs::path& root, const fs::path& relative, bool create) {
    // The root is opened by its ordinary path and may itself be a link; the rule against links
    // starts below it. An empty root means the working folder.
    Descriptor folder(
        ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".")
            continue;
        // Also catches a failed open, of the root or of the previous part, before its descriptor
        // is used.
        if (!folder.IsOpen() || !IsPlainName(part))
            return Descriptor();
        Descriptor next = OpenSubfolder(folder.Get(), part);
        if (!next.IsOpen() && create) {
            std::optional<struct stat> entry = EntryOf(folder.Get(), part);
            if (entry && S_ISLNK(entry->st_mode))
                ::unlinkat(folder.Get(), part.c_str(), 0);
            // EEXIST is accepted because another process may have made the folder meanwhile. If
            // something other than a folder stands there, the second open fails and so does the
            // walk.
            if (::mkdirat(folder.Get(), part.c_str(), 0777) == 0 || errno == EEXIST)
                next = OpenSubfolder(folder.Get(), part);
        }
        folder = std::move(next);
    }
    return folder;
}

// A new file beside its final name, put in place by renaming it over that
// name: the rename replaces the entry itself, whatever it was.
class NewFile {
public:
    // The folder descriptor is borrowed and must stay open for this object's lifetime. O_EXCL
    // makes the open fail on a name already taken; then another random name is tried, up to 100
    // times, while any other error ends the attempts.
    NewFile(int folder, fs::path name) : FFolder(folder), FName(std::move(name)) {
        for (int attempt = 0; attempt < 100 && !FFile.IsOpen(); ++attempt) {
            FTemporary = ".orvex-" + std::to_string(QRandomGenerator::global()->generate64());
            FFile =
                Descriptor(::openat(FFolder, FTemporary.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!FFile.IsOpen() && errno != EEXIST)
                break;
        }
    }
    ~NewFile() {
        if (!FCommitted && !FTemporary.empty())
            ::unlinkat(FFolder, FTemporary.c_str(), 0);
    }

    bool IsOpen() const { return FFile.IsOpen(); }
    // write() may take fewer bytes than asked or be interrupted by a signal, so it is repeated for
    // the rest.
    bool Write(const char* data, std::size_t size) {
        while (size > 0) {
            ssize_t written = ::write(FFile.Get(), data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= std::size_t(written);
        }
        return true;
    }
    bool SetMode(mode_t mode) { return ::fchmod(FFile.Get(), mode) == 0; }
    // Closing comes first, so that a late write error stops the rename; the destructor then
    // removes the temporary file.
    bool Commit() {
        if (!FFile.Close())
            return false;
        FCommitted = ::renameat(FFolder, FTemporary.c_str(), FFolder, FName.c_str()) == 0;
        return FCommitted;
    }

private:
    int FFolder;
    fs::path FName;
    std::string FTemporary;
    Descriptor FFile;
    bool FCommitted = false;
};

} // namespace

bool MakeFolderBelow(const fs::path& root, const fs::path& relative) {
    return OpenFolder(root, relative, true).IsOpen();
}

bool ReplaceFile(const fs::path& root, const fs::path& relative, const QByteArray& bytes) {
    if (!IsPlainName(relative.filename()))
        return false;
    Descriptor folder = OpenFolder(root, relative.parent_path(), true);
    if (!folder.IsOpen())
        return false;
    // Declared after the folder, so it is destroyed first and can still use the folder's
    // descriptor to clean up.
    NewFile file(folder.Get(), relative.filename());
    if (!file.IsOpen() || !file.Write(bytes.constData(), std::size_t(bytes.size())))
        return false;
    // A regular file passes its mode on: one with 0600 stays 0600 after being replaced. For a new
    // name, or in place of a link, the mode is 0666 less the umask.
    std::optional<struct stat> old = EntryOf(folder.Get(), relative.filename());
    if (old && S_ISREG(old->st_mode) && !file.SetMode(old->st_mode & 07777))
        return false;
    return file.Commit();
}

bool CopyFileReplacing(const fs::path& source, const fs::path& root, const fs::path& relative) {
    if (!IsPlainName(relative.filename()))
        return false;
    // A link as the source is followed. The checks then use the opened descriptor, so type and
    // mode belong to the very file being read.
    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceEntry {};
    if (!in.IsOpen() || ::fstat(in.Get(), &sourceEntry) != 0 || !S_ISREG(sourceEntry.st_mode))
        return false;
    Descriptor folder = OpenFolder(root, relative.parent_path(), true);
    if (!folder.IsOpen())
        return false;
    NewFile file(folder.Get(), relative.filename());
    if (!file.IsOpen())
        return false;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // At the end of the source got is 0; Write accepts that as nothing to do, and the loop
        // ends below. Afterwards the owner's write bit is added to the mode, so a 0444 source
        // gives a 0644 copy.
        if (got < 0 || !file.Write(buffer, std::size_t(got)))
            return false;
        if (got == 0)
            break;
    }
    // Only the permission bits travel: no set-user or set-group marks.
    return file.SetMode((sourceEntry.st_mode & 0777) | S_IWUSR) && file.Commit();
}

bool DeleteFileBelow(const fs::path& root, const fs::path& relative) {
    if (!IsPlainName(relative.filename()))
        return false;
    // Nothing is created here: a missing folder or a link on the way makes the call fail.
    Descriptor folder = OpenFolder(root, relative.parent_path(), false);
    if (!folder.IsOpen())
        return false;
    std::optional<struct stat> entry = EntryOf(folder.Get(), relative.filename());
    // A missing name or a folder is refused. A link is deleted itself, not the file it points to.
    if (!entry || S_ISDIR(entry->st_mode))
        return false;
    return ::unlinkat(folder.Get(), relative.filename().c_str(), 0) == 0;
}

// Checks each step below the root, the last one included, but not the root itself. Parts that do
// not exist are no links, so a missing path gives true and callers test existence separately.
bool NoLinkBelow(const fs::path& root, const fs::path& relative) {
    fs::path path = root;
    for (const fs::path& part : relative) {
        path /= part;
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(path, error)))
            return false;
    }
    return true;
}

} // namespace platform
