#include "OutputFile.h"

#include <QFileDevice>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

FileError FileError::FromErrno(int code) {
    return {code, QString::fromStdString(std::generic_category().message(code))};
}

// ---- InOutFile ------------------------------------------------------------

InOutFile::InOutFile(Access desiredAccess, Creation creationMode)
    : FDesiredAccess(desiredAccess), FCreationMode(creationMode) {}

InOutFile::~InOutFile() {
    if (FHandle >= 0)
        ::close(FHandle);
}

bool InOutFile::Open(const fs::path& fileName, bool nonBlocking) {
    if (FHandle >= 0)
        Close();
    FFileName = fileName;
    FError = {};
    // Writes go to the end of the file, wherever the position was left.
    int flags = (FDesiredAccess == Access::Read ? O_RDONLY : O_WRONLY | O_APPEND) | O_CLOEXEC;
    if (FCreationMode == Creation::CreateAlways)
        flags |= O_CREAT | O_TRUNC;
    else if (FCreationMode == Creation::CreateNew)
        flags |= O_CREAT | O_EXCL;
    if (nonBlocking)
        flags |= O_NONBLOCK;
    do
        FHandle = ::open(fileName.c_str(), flags, 0666);
    while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0)
        Fail(errno);
    else if (nonBlocking)
        ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
    FOpen = FHandle >= 0;
    return FOpen;
}

bool InOutFile::Close() {
    bool closed = true;
    if (FHandle >= 0) {
        // Linux releases the descriptor even when close reports an error: no retry.
        if (::close(FHandle) != 0) {
            Fail(errno);
            closed = false;
        }
        FHandle = -1;
    }
    FOpen = false;
    FFileName.clear();
    return closed;
}

void InOutFile::Fail(int code) {
    if (!FError.Failed())
        FError = FileError::FromErrno(code);
}

// ---- OutputFile -----------------------------------------------------------

OutputFile::OutputFile(Creation creationMode) : InOutFile(Access::Write, creationMode) {
    FBuffer.reserve(2 * BufferSize);
}

OutputFile::~OutputFile() {
    Close();
}

void OutputFile::WriteLine(std::string_view text) {
    FBuffer.append(text);
    FBuffer.append("\r\n");
    Flush();
}

void OutputFile::Flush() {
    // After a failure nothing more is written: the file is already incomplete.
    if (IsOpen() && !Error().Failed() && !FBuffer.empty()) {
        const char* next = FBuffer.data();
        std::size_t left = FBuffer.size();
        while (left > 0) {
            const ssize_t written = ::write(Handle(), next, left);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                Fail(errno);
                break;
            }
            next += written;
            left -= std::size_t(written);
        }
    }
    FBuffer.clear();
}

bool OutputFile::Close() {
    Flush();
    // One commit at the end: the writer fills a file that nobody relies on
    // until it is complete, so committing each piece would protect nothing.
    // A FIFO or a terminal has nothing to commit and says so.
    if (IsOpen() && !Error().Failed() && ::fdatasync(Handle()) != 0 && errno != EINVAL &&
        errno != EROFS)
        Fail(errno);
    const bool closed = InOutFile::Close();
    return closed && !Error().Failed();
}
