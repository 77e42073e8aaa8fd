#include "StopSignals.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t CaughtSignal = 0;
// Two buffers, so that the handler never reads a name while it is written.
char TemporaryNames[2][PATH_MAX];
std::atomic<const char*> TemporaryName{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);
struct sigaction PreviousInt, PreviousTerm;

void OnStopSignal(int signal) {
    if (CaughtSignal == 0) {
        CaughtSignal = signal;
        return;
    }
    // Asked twice: no more waiting, and no temporary file left behind.
    if (const char* name = TemporaryName.load())
        ::unlink(name);
    ::signal(signal, SIG_DFL);
    ::raise(signal); // delivered as the handler returns: the program ends by the signal
}

} // namespace

StopSignals::StopSignals() {
    CaughtSignal = 0;
    TemporaryName = nullptr;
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
    TemporaryName = nullptr;
}

int StopSignals::Requested() {
    return CaughtSignal;
}

void StopSignals::SetTemporaryFile(const std::filesystem::path& name) {
    if (name.empty() || name.native().size() >= PATH_MAX) {
        TemporaryName = nullptr;
        return;
    }
    char* buffer =
        TemporaryName.load() == TemporaryNames[0] ? TemporaryNames[1] : TemporaryNames[0];
    std::memcpy(buffer, name.c_str(), name.native().size() + 1);
    TemporaryName = buffer;
}
