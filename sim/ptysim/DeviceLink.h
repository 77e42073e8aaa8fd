// The name that --link gives the simulator's terminal: a symbolic link, held by
// a lock file beside it (NAME.lock) for the simulator's life, so that a second
// simulator cannot take over a live link and a link left by a killed one is
// known to be stale.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

class DeviceLink {
public:
    // Takes the lock for the name; nothing, with error set, when the name is
    // empty or another simulator holds it.
    static std::unique_ptr<DeviceLink> Claim(const std::filesystem::path& link, std::string& error);
    // Removes the link and the lock file, then lets the lock go.
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Makes the link point at the terminal, replacing a stale link; anything
    // else in its place is left alone and refused.
    bool Point(const std::string& target, std::string& error);

    static std::filesystem::path LockPath(const std::filesystem::path& link) {
        return link.string() + ".lock";
    }

private:
    DeviceLink(std::filesystem::path link, int lockFd) : FLink(std::move(link)), FLockFd(lockFd) {}

    std::filesystem::path FLink;
    int FLockFd;
    bool FMade = false;
};
