#include "DeviceLink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// Who holds the lock, as it wrote itself into the file.
std::string Holder(int fd) {
    char text[32] = {};
    const ssize_t count = ::pread(fd, text, sizeof text - 1, 0);
    std::string pid(text, count > 0 ? size_t(count) : 0);
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
        pid.pop_back();
    return pid.empty() ? std::string() : " (process " + pid + ")";
}

} // namespace

std::unique_ptr<DeviceLink> DeviceLink::Claim(const fs::path& link, std::string& error) {
    if (link.empty() || link.filename().empty()) {
        error = "--link needs a file name";
        return nullptr;
    }
    const fs::path lock = LockPath(link);
    // A simulator that ends removes its lock file: the lock must be on the
    // file that the name still holds, or a third one could lock a new file.
    for (;;) {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = "cannot make the lock " + lock.string() + ": " + std::strerror(errno);
            return nullptr;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            error = code == EWOULDBLOCK
                        ? link.string() + " is the link of a running simulator" + Holder(fd)
                        : "cannot lock " + lock.string() + ": " + std::strerror(code);
            ::close(fd);
            return nullptr;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(lock.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            const std::string pid = std::to_string(::getpid()) + "\n";
            // The number only names the holder in a refusal; the lock holds without it.
            [[maybe_unused]] const bool noted =
                ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) > 0;
            return std::unique_ptr<DeviceLink>(new DeviceLink(link, fd));
        }
        ::close(fd); // removed or replaced meanwhile: lock the file there now
    }
}

bool DeviceLink::Point(const std::string& target, std::string& error) {
    std::error_code ec;
    // With the lock ours, a link in the place was left by a simulator that was
    // killed; anything else is not ours to remove.
    if (fs::is_symlink(FLink, ec))
        fs::remove(FLink, ec);
    fs::create_symlink(target, FLink, ec);
    if (ec) {
        error = "cannot link " + FLink.string() + ": " + ec.message();
        return false;
    }
    FMade = true;
    return true;
}

DeviceLink::~DeviceLink() {
    std::error_code ec;
    if (FMade)
        fs::remove(FLink, ec);
    // Removed while still locked, so that nobody locks the file on its way out.
    ::unlink(LockPath(FLink).c_str());
    ::close(FLockFd);
}
