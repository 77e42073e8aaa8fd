// Waits for a reader of a FIFO. Opening a FIFO for writing blocks until a
// reader comes, who may never come, and nothing else tells when one does: the
// blocking open runs on a thread of its own while the caller waits for it, a
// stop descriptor or the time limit. Giving up opens the reader end here,
// which releases the thread's open.
#pragma once
#include "OutputFile.h"

#include <chrono>
#include <filesystem>
#include <thread>

class FifoReaderWait {
public:
    FifoReaderWait(const std::filesystem::path& fifo, std::chrono::milliseconds limit);
    ~FifoReaderWait();
    FifoReaderWait(const FifoReaderWait&) = delete;
    FifoReaderWait& operator=(const FifoReaderWait&) = delete;

    enum class Outcome { ReaderCame, Stopped, Interrupted, TimeUp, Failed };
    // Waits until a reader opens the FIFO, `stopDescriptor` (-1: none)
    // becomes readable, a signal interrupts the wait, or the time is up.
    // After ReaderCame the writer end stays open until this object goes.
    Outcome Next(int stopDescriptor);
    // Why the open failed, after Failed.
    FileError Error() const { return FError; }

private:
    std::filesystem::path FFifo;
    std::chrono::steady_clock::time_point FDeadline;
    int FDone[2] = {-1, -1}; // the opener writes a byte here when its open returns
    int FWriter = -1;        // the opener's result
    int FOpenErrno = 0;
    bool FFinished = false;
    FileError FError;
    std::thread FOpener;
};
