#include "SaveTarget.h"

#include "FifoReaderWait.h"
#include "FileIdentity.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ErrnoText(int code) {
    return std::generic_category().message(code);
}

// The longest name the folder takes; 255 on the usual file systems.
std::size_t NameLimit(const fs::path& folder) {
    errno = 0;
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? std::size_t(limit) : std::size_t(NAME_MAX);
}

} // namespace

SaveTarget::SaveTarget(const fs::path& name) : FName(name) {}

void SaveTarget::Avoid(const fs::path& name, const std::string& shown) {
    FAvoid.emplace_back(name, shown);
}

std::string SaveTarget::SameFileProblem() const {
    for (const auto& [name, shown] : FAvoid)
        if (std::string same = SameFileText(FName, name, shown); !same.empty())
            return "it is " + same + ", which this command also uses";
    return {};
}

fs::path SaveTarget::TemporaryName(const fs::path& path, int attempt) {
    return TemporaryName(path, ::getpid(), attempt);
}

fs::path SaveTarget::TemporaryName(const fs::path& path, pid_t pid, int attempt) {
    const std::string suffix =
        "." + std::to_string(pid) + (attempt > 0 ? "-" + std::to_string(attempt) : "") + ".tmp";
    std::string stem = path.filename().string();
    // A name near the folder's limit still gets a temporary name that fits.
    const std::size_t limit = NameLimit(path.parent_path());
    if (1 + stem.size() + suffix.size() > limit)
        stem.resize(limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0);
    return path.parent_path() / ("." + stem + suffix);
}

void SaveTarget::RemoveStaleTemporaries(const fs::path& path) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with('.') || !name.ends_with(".tmp"))
            continue;
        // ".NAME.PID.tmp" or ".NAME.PID-N.tmp": the process and the attempt.
        const std::string_view middle = std::string_view(name).substr(0, name.size() - 4);
        const std::size_t dot = middle.rfind('.');
        if (dot == std::string_view::npos)
            continue;
        const char* first = middle.data() + dot + 1;
        const char* last = middle.data() + middle.size();
        pid_t pid = 0;
        int attempt = 0;
        auto [next, error] = std::from_chars(first, last, pid);
        if (error != std::errc() || pid <= 0)
            continue;
        if (next != last && *next == '-') {
            const std::from_chars_result parsed = std::from_chars(next + 1, last, attempt);
            next = parsed.ptr;
            error = parsed.ec;
        }
        if (error != std::errc() || next != last || pid == ::getpid())
            continue;
        // Exactly the name that process's save of this file makes, nothing like it.
        if (TemporaryName(path, pid, attempt).filename() != entry.path().filename())
            continue;
        struct stat seen {};
        if (::lstat(entry.path().c_str(), &seen) != 0 || !S_ISREG(seen.st_mode))
            continue;
        // A process that still runs (or that we may not ask about) may be saving.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        ::unlink(entry.path().c_str());
    }
}

SaveTarget::Resolved SaveTarget::Resolve() const {
    Resolved resolved;
    resolved.path = FName;
    struct stat seen {};
    if (::lstat(FName.c_str(), &seen) != 0) {
        if (errno != ENOENT)
            resolved.problem = ErrnoText(errno);
        resolved.kind = Kind::NewFile;
        return resolved;
    }
    if (S_ISLNK(seen.st_mode)) {
        // A link is followed to what it names; one that leads nowhere is refused
        // rather than replaced by a file.
        if (::stat(FName.c_str(), &seen) != 0) {
            const int code = errno;
            std::error_code ec;
            const fs::path points = fs::read_symlink(FName, ec);
            resolved.problem = code == ENOENT
                                   ? "a link to " + points.string() + ", which does not exist"
                                   : ErrnoText(code);
            return resolved;
        }
        if (S_ISREG(seen.st_mode)) {
            std::error_code ec;
            resolved.path = fs::canonical(FName, ec);
            if (ec) {
                resolved.problem = ec.message();
                return resolved;
            }
        }
    }
    resolved.mode = seen.st_mode;
    resolved.owner = seen.st_uid;
    resolved.group = seen.st_gid;
    if (S_ISREG(seen.st_mode))
        resolved.kind = Kind::RegularFile;
    else if (S_ISCHR(seen.st_mode) || S_ISFIFO(seen.st_mode))
        resolved.kind = Kind::Stream;
    else if (S_ISDIR(seen.st_mode))
        resolved.problem = ErrnoText(EISDIR);
    else
        resolved.problem = "not a regular file, character device or FIFO";
    return resolved;
}

SaveTarget::Kind SaveTarget::TargetKind() const {
    return Resolve().kind;
}

std::string SaveTarget::Problem() const {
    const Resolved resolved = Resolve();
    if (!resolved.problem.empty())
        return resolved.problem;
    if (resolved.kind == Kind::Stream) {
        // Opening a FIFO would hand its reader an end of file, and opening a
        // terminal can change its lines: ask the system instead.
        if (::faccessat(AT_FDCWD, resolved.path.c_str(), W_OK, AT_EACCESS) != 0)
            return ErrnoText(errno);
        return {};
    }
    if (resolved.kind == Kind::RegularFile) {
        // Opening a regular file asks the system itself and changes nothing.
        const int probe = ::open(resolved.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return ErrnoText(errno);
        ::close(probe);
    }
    // The folder must take the save's own temporary file, by its own name.
    const fs::path temporary = TemporaryName(resolved.path, 0);
    const int probe = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (probe < 0)
        return ErrnoText(errno);
    ::close(probe);
    ::unlink(temporary.c_str());
    return {};
}

FileError SaveTarget::Save(const std::function<void(OutputFile&)>& write) const {
    // Checked as late as can be: a link may have been made while the runs came in.
    if (const std::string same = SameFileProblem(); !same.empty())
        return {EEXIST, QString::fromStdString(same)};
    const Resolved resolved = Resolve();
    if (!resolved.problem.empty())
        return {EINVAL, QString::fromStdString(resolved.problem)};
    if (resolved.kind != Kind::Stream)
        return Replace(resolved, write);
    // A device or FIFO is written as it is: `--out /dev/stdout` streams the file.
    OutputFile out(InOutFile::Creation::OpenExisting);
    if (const FileError opened = OpenStream(resolved, out); opened.Failed())
        return opened;
    write(out);
    out.Close();
    return out.Error();
}

FileError SaveTarget::OpenStream(const Resolved& resolved, OutputFile& out) const {
    if (!S_ISFIFO(resolved.mode))
        return out.Open(resolved.path) ? FileError{} : out.Error();
    if (out.Open(resolved.path, true))
        return {};
    if (out.Error().Code != ENXIO)
        return out.Error();
    if (StopRequested && StopRequested())
        return {EINTR, "stopped while waiting for a reader of the FIFO"};
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g s", std::chrono::duration<double>(ReaderWait).count());
    if (Tell)
        Tell(std::string("waiting up to ") + limit + " for a reader of the FIFO");
    FifoReaderWait wait(resolved.path, ReaderWait);
    for (;;) {
        switch (wait.Next(StopDescriptor)) {
        case FifoReaderWait::Outcome::ReaderCame:
            // The waiting writer end holds the reader: this open cannot miss it.
            if (out.Open(resolved.path, true))
                return {};
            return out.Error();
        case FifoReaderWait::Outcome::Failed:
            return wait.Error();
        case FifoReaderWait::Outcome::Stopped:
            return {EINTR, "stopped while waiting for a reader of the FIFO"};
        case FifoReaderWait::Outcome::Interrupted:
            if (StopRequested && StopRequested())
                return {EINTR, "stopped while waiting for a reader of the FIFO"};
            continue;
        case FifoReaderWait::Outcome::TimeUp:
            return {ENXIO, QString("no reader opened the FIFO within %1").arg(limit)};
        }
    }
}

FileError SaveTarget::Replace(const Resolved& resolved,
                              const std::function<void(OutputFile&)>& write) const {
    RemoveStaleTemporaries(resolved.path);
    OutputFile out(InOutFile::Creation::CreateNew);
    fs::path temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = TemporaryName(resolved.path, attempt);
        if (out.Open(temporary)) // made new: nothing planted at the name is written through
            break;
        if (out.Error().Code != EEXIST || attempt >= 100)
            return out.Error();
    }
    if (OnTemporary)
        OnTemporary(temporary);
    auto removeTemporary = [&] {
        ::unlink(temporary.c_str());
        if (OnTemporary)
            OnTemporary({});
    };
    write(out);
    if (resolved.kind == Kind::RegularFile) {
        // The file keeps whose it was and who may use it; a set-ID bit would
        // hand the new contents rights that nobody gave them.
        if (::fchown(out.Handle(), resolved.owner, resolved.group) != 0)
            (void)::fchown(out.Handle(), uid_t(-1), resolved.group); // a user keeps the group
        ::fchmod(out.Handle(), resolved.mode & 07777 & ~unsigned(S_ISUID | S_ISGID));
    }
    if (!out.Close()) {
        const FileError error = out.Error();
        removeTemporary();
        return error;
    }
    // The data are on disk before the name moves: after a crash the folder
    // holds the old file or the new one, never a part of either.
    if (::rename(temporary.c_str(), resolved.path.c_str()) != 0) {
        const FileError error = FileError::FromErrno(errno);
        removeTemporary();
        return error;
    }
    if (OnTemporary)
        OnTemporary({});
    return {};
}

std::optional<fs::path> SaveInFirstFolder(const std::vector<fs::path>& folders,
                                          const std::string& stem, const std::string& extension,
                                          const std::function<void(OutputFile&)>& write,
                                          std::string& why,
                                          const std::function<void(const fs::path&)>& writing) {
    for (const fs::path& folder : folders) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path name =
                folder / (stem + (attempt > 0 ? "-" + std::to_string(attempt) : "") + extension);
            OutputFile out(InOutFile::Creation::CreateNew);
            if (!out.Open(name)) {
                why = folder.string() + ": " + out.Error().Text.toStdString();
                if (out.Error().Code == EEXIST)
                    continue;
                break;
            }
            if (writing)
                writing(name);
            write(out);
            const bool closed = out.Close();
            if (!closed) {
                why = name.string() + ": " + out.Error().Text.toStdString();
                ::unlink(name.c_str());
            }
            if (writing)
                writing({});
            if (closed)
                return name;
            break;
        }
    }
    return std::nullopt;
}
