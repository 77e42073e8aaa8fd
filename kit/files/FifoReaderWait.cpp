/*
 * Runs a blocking open on its own thread and turns its return into something poll can watch. The
 * constructor starts the thread, which stores its result and then writes a byte to the FDone pipe;
 * Next polls that pipe beside the stop descriptor. FWriter and FOpenErrno belong to the thread
 * until it is joined, so both Next and the destructor join before reading them.
 */
#include "FifoReaderWait.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

FifoReaderWait::FifoReaderWait(const std::filesystem::path& fifo, std::chrono::milliseconds limit)
    : FFifo(fifo), FDeadline(std::chrono::steady_clock::now() + limit) {
    if (::pipe2(FDone, O_CLOEXEC) != 0) {
        FError = FileError::FromErrno(errno);
        // With no thread started, this makes Next report Failed at once.
        FFinished = true;
        return;
    }
    FOpener = std::thread([this] {
        // The stop signals belong to the threads that act on them, not to this open.
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        FWriter = ::open(FFifo.c_str(), O_WRONLY | O_CLOEXEC);
        // Saved at once, because errno is per thread and the write below may change it.
        FOpenErrno = FWriter < 0 ? errno : 0;
        const char done = 1;
        (void)!::write(FDone[1], &done, 1);
    });
}

FifoReaderWait::~FifoReaderWait() {
    if (FOpener.joinable()) {
        if (!FFinished) {
            // Nobody came: a reader end of our own lets the open return.
            const int release = ::open(FFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            // The reader end stays open across the join, so an opener that reaches its open late
            // still finds a reader.
            FOpener.join();
            if (release >= 0)
                ::close(release);
        } else {
            FOpener.join();
        }
    }
    if (FWriter >= 0)
        ::close(FWriter);
    for (const int fd : FDone)
        if (fd >= 0)
            ::close(fd);
}

FifoReaderWait::Outcome FifoReaderWait::Next(int stopDescriptor) {
    if (FFinished)
        return FError.Failed() ? Outcome::Failed : Outcome::ReaderCame;
    using namespace std::chrono;
    // Rounded up, so that 0.4 ms left still waits 1 ms instead of ending early. The deadline is
    // fixed at construction, so calls repeated after Interrupted share one limit.
    const auto left = ceil<milliseconds>(FDeadline - steady_clock::now()).count();
    if (left <= 0)
        return Outcome::TimeUp;
    pollfd waits[2] = {{FDone[0], POLLIN, 0}, {stopDescriptor, POLLIN, 0}};
    const int ready =
        ::poll(waits, stopDescriptor >= 0 ? 2 : 1, int(std::min<long long>(left, INT32_MAX)));
    if (ready < 0) {
        if (errno == EINTR)
            return Outcome::Interrupted;
        FError = FileError::FromErrno(errno);
        return Outcome::Failed;
    }
    if (ready == 0)
        return Outcome::TimeUp;
    // The pipe is looked at first: when both are ready, the reader wins over the stop.
    if (!(waits[0].revents & POLLIN))
        return Outcome::Stopped;
    FOpener.join();
    FFinished = true;
    if (FWriter < 0) {
        FError = FileError::FromErrno(FOpenErrno);
        return Outcome::Failed;
    }
    return Outcome::ReaderCame;
}
