// qdc7316-sim: the simulated module on a pseudo-terminal, for the program's
// real serial device code (and anything else that talks to a serial port).
#include "DeviceLink.h"
#include "PseudoTerminal.h"
#include "PtyServer.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

const char Usage[] =
    "Usage: qdc7316-sim [--link PATH] [OPTIONS]\n"
    "Serves the simulated module on a new pseudo-terminal in real time and prints\n"
    "the terminal's device path (such as /dev/pts/5) as the first line. Reach it\n"
    "with qdc7316 --capture --port PATH or by typing the path into the port box.\n"
    "  --link PATH   also make PATH a symbolic link to the terminal, held by the\n"
    "                lock file PATH.lock (both removed at the end); a link of a\n"
    "                running simulator is refused, one left by a killed one replaced\n"
    "  OPTIONS       as after --simulate=, e.g. cedarwide,ch0=sine:1.5:50\n"
    "Bytes take 10 bit times at the rate the program sets on the terminal. Every\n"
    "time a program opens the terminal the module is reset and sends its beacon.\n"
    "Commands on standard input, one a line: reset (the module's reset button),\n"
    "unplug (pull the cable: the terminal goes away and the simulator ends),\n"
    "count (the bytes of the session so far, each way), quit. SIGINT and\n"
    "SIGTERM end it too.\n";

// The ending signals, delivered as a readable descriptor.
class SignalDescriptor {
public:
    SignalDescriptor() {
        sigset_t signals;
        sigemptyset(&signals);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&signals, signal);
        sigprocmask(SIG_BLOCK, &signals, nullptr);
        FFd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~SignalDescriptor() {
        if (FFd >= 0)
            close(FFd);
    }
    SignalDescriptor(const SignalDescriptor&) = delete;
    SignalDescriptor& operator=(const SignalDescriptor&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd = -1;
};

} // namespace

int main(int argc, char** argv) {
    // Bytes are paced a frame apart (87 us at 115200): sleeps end on time, not
    // up to the default 50 us of timer slack late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    std::optional<std::string> linkPath;
    std::string options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n%s", Usage, sim::SimulateOptionsHelp().c_str());
            return 0;
        }
        if (arg == "--link" && i + 1 < argc) {
            linkPath = argv[++i];
        } else if (arg.starts_with("--link=")) {
            linkPath = arg.substr(7);
        } else if (arg.starts_with("-") || !options.empty()) {
            std::fprintf(stderr, "qdc7316-sim: unexpected \"%s\"\n%s", arg.c_str(), Usage);
            return 2;
        } else {
            options = arg;
        }
    }
    sim::BenchOptions bench;
    std::string error;
    if (!sim::ParseBenchOptions(options, bench, error)) {
        std::fprintf(stderr, "qdc7316-sim: %s\n", error.c_str());
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN); // a reader of our output that went away is no reason to die
    SignalDescriptor signals;      // before anything that a signal must not cut short
    if (signals.Fd() < 0) {
        std::perror("qdc7316-sim: signalfd");
        return 1;
    }
    // Before the terminal: a name that cannot be ours is a bad option.
    std::unique_ptr<DeviceLink> link;
    if (linkPath) {
        link = DeviceLink::Claim(*linkPath, error);
        if (!link) {
            std::fprintf(stderr, "qdc7316-sim: %s\n", error.c_str());
            return 2;
        }
    }
    std::unique_ptr<sim::PseudoTerminal> terminal = sim::PseudoTerminal::Open(error);
    if (!terminal) {
        std::fprintf(stderr, "qdc7316-sim: %s\n", error.c_str());
        return 1;
    }
    if (link && !link->Point(terminal->Path(), error)) {
        std::fprintf(stderr, "qdc7316-sim: %s\n", error.c_str());
        return 2;
    }
    std::cout << terminal->Path() << std::endl; // the first line: the device, flushed
    sim::PtyServer server(bench, *terminal, std::cout);
    const sim::PtyServer::End end = server.Run(signals.Fd(), STDIN_FILENO);
    if (end == sim::PtyServer::End::Unplugged)
        std::cout << "unplugged: " << terminal->Path() << " is gone" << std::endl;
    return end == sim::PtyServer::End::Failed ? 1 : 0;
}
