#include "StopSignals.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t CaughtSignal = 0;
// Units save side by side, each from a thread of its own: one name per
// thread, in two buffers each, so that the handler never reads a name while
// it is written.
constexpr int NameSlots = 32;
char TemporaryNames[NameSlots][2][PATH_MAX];
std::atomic<const char*> TemporaryName[NameSlots];
std::atomic<int> SlotsTaken{0};
thread_local int ThreadSlot = -1;
static_assert(std::atomic<const char*>::is_always_lock_free);
struct sigaction PreviousInt, PreviousTerm;
// Made readable by the first signal, for waits that block on descriptors.
int Wake[2] = {-1, -1};

void ClearNames() {
    for (auto& name : TemporaryName)
        name = nullptr;
}

void OnStopSignal(int signal) {
    if (CaughtSignal == 0) {
        CaughtSignal = signal;
        if (Wake[1] >= 0) {
            const int saved = errno;
            const char stop = 1;
            (void)!::write(Wake[1], &stop, 1);
            errno = saved;
        }
        return;
    }
    // Asked twice: no more waiting, and no temporary file left behind.
    for (const auto& slot : TemporaryName)
        if (const char* name = slot.load())
            ::unlink(name);
    ::signal(signal, SIG_DFL);
    ::raise(signal); // delivered as the handler returns: the program ends by the signal
}

} // namespace

StopSignals::StopSignals() {
    CaughtSignal = 0;
    ClearNames();
    if (::pipe2(Wake, O_CLOEXEC | O_NONBLOCK) != 0)
        Wake[0] = Wake[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a wait on the port ends at the signal
    ::sigaction(SIGINT, &action, &PreviousInt);
    ::sigaction(SIGTERM, &action, &PreviousTerm);
}

StopSignals::~StopSignals() {
    ::sigaction(SIGINT, &PreviousInt, nullptr);
    ::sigaction(SIGTERM, &PreviousTerm, nullptr);
    ClearNames();
    for (int& end : Wake) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

int StopSignals::Requested() {
    return CaughtSignal;
}

int StopSignals::WakeDescriptor() {
    return Wake[0];
}

void StopSignals::SetTemporaryFile(const std::filesystem::path& name) {
    if (ThreadSlot < 0)
        ThreadSlot = SlotsTaken++;
    if (ThreadSlot >= NameSlots)
        return; // more savers than slots: this one's file may stay behind
    std::atomic<const char*>& slot = TemporaryName[ThreadSlot];
    if (name.empty() || name.native().size() >= PATH_MAX) {
        slot = nullptr;
        return;
    }
    auto& buffers = TemporaryNames[ThreadSlot];
    char* buffer = slot.load() == buffers[0] ? buffers[1] : buffers[0];
    std::memcpy(buffer, name.c_str(), name.native().size() + 1);
    slot = buffer;
}
