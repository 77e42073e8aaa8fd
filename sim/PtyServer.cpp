#include "PtyServer.h"

#include "TickCounter.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iomanip>
#include <sstream>

namespace sim {

namespace {
// A program that leaves the terminal cooked (cat, a shell redirection) still
// gets the module after this long; serial programs make it raw at once.
constexpr uint64_t CookedStartMicros = 200'000;
// A program sets up a port in a few calls (raw mode, then the rate): the module
// is reset once the settings have stood still this long, so that its beacon
// goes out at the rate the program chose.
constexpr uint64_t SettleMicros = 30'000;
// How often the idle server looks for a program opening the terminal.
constexpr int64_t IdlePollMicros = 10'000;
// The longest sleep while a program is connected.
constexpr int64_t BusyPollMicros = 50'000;

std::string seconds(uint64_t micros) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(3) << double(micros) / 1e6 << " s";
    return text.str();
}
} // namespace

PtyServer::PtyServer(const BenchOptions& options, PseudoTerminal& terminal, std::ostream& log)
    : FBench(std::make_shared<SimulatedBench>(options)), FOptions(options), FTerminal(terminal),
      FLog(log) {}

PtyServer::~PtyServer() {
    if (FSession)
        endSession("the simulator ends");
}

bool PtyServer::startSession() {
    auto session = std::make_unique<Session>();
    platform::OsError error;
    // Opening the bench's port resets the module, as a port open does on the bench.
    session->port = FBench->Open("\\\\.\\COM" + std::to_string(FOptions.modulePort), error);
    if (!session->port) {
        FLog << "cannot reach the module: " << error.text << std::endl;
        return false;
    }
    session->number = ++FSessions;
    session->format.baud = 0; // the port starts as a fresh tty: take the terminal's settings
    session->startMicros = platform::Clock().NowMicros();
    FSession = std::move(session);
    followSettings();
    FLog << "session " << FSession->number << ": a program opened " << FTerminal.Path()
         << "; the module is reset";
    // Whether a second program, which would read this one's replies, is kept off.
    if (FTerminal.Exclusive())
        FLog << "; other programs are refused until it closes";
    FLog << std::endl;
    return true;
}

void PtyServer::endSession(const char* why) {
    Session& s = *FSession;
    FLog << "session " << s.number << " ended (" << why << ") after "
         << seconds(platform::Clock().NowMicros() - s.startMicros) << ": " << s.toModule
         << " bytes to the module, " << s.fromModule << " from it, " << seconds(s.wireMicros)
         << " on the wire";
    if (s.overruns)
        FLog << ", " << s.overruns << " bytes lost unread";
    FLog << std::endl;
    s.port->Close();
    FSession.reset();
    FOpenSeenMicros = 0;
}

void PtyServer::followSettings() {
    LineFormat format;
    bool raw = false;
    if (!FTerminal.Settings(format, raw) || format == FSession->format)
        return;
    platform::Dcb dcb{};
    dcb.BaudRate = format.baud;
    dcb.ByteSize = format.dataBits;
    dcb.Parity = format.parity;
    dcb.StopBits = format.stopBits;
    dcb.fBinary = true;
    dcb.fRtsControl = platform::Dcb::RTS_CONTROL_ENABLE;
    dcb.fDtrControl = platform::Dcb::DTR_CONTROL_ENABLE;
    if (FSession->port->SetState(dcb))
        FSession->format = format;
}

bool PtyServer::carryToModule() {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t count = ::read(FTerminal.MasterFd(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            return true;
        if (count <= 0)
            return false; // EIO: nobody holds the terminal side any more
        // At the rate set when the bytes were written; the line paces them.
        followSettings();
        uint32_t written = 0;
        FSession->port->Write(buffer, static_cast<uint32_t>(count), written);
        FSession->toModule += written;
        FSession->wireMicros += written * SerialLine::ByteMicros(FSession->format.baud);
        if (written < count)
            return true; // the cable is gone
    }
}

void PtyServer::carryFromModule() {
    uint8_t buffer[4096];
    uint32_t count = 0;
    followSettings(); // the receiver's rate decides what arrives
    while (FSession->port->Read(buffer, sizeof buffer, count) && count > 0) {
        const uint64_t byteMicros = SerialLine::ByteMicros(FBench->line().ModuleBaud());
        const ssize_t taken = ::write(FTerminal.MasterFd(), buffer, count);
        // A program that does not read loses bytes as an overrun UART does.
        const uint32_t kept = taken > 0 ? static_cast<uint32_t>(taken) : 0;
        FSession->fromModule += count;
        FSession->overruns += count - kept;
        FSession->wireMicros += count * byteMicros;
    }
}

int64_t PtyServer::microsUntilNextEvent() {
    FBench->AdvanceToNow();
    const std::optional<uint64_t> next = FBench->NextEventMicros();
    if (!next)
        return BusyPollMicros;
    const uint64_t now = FBench->ModelMicros();
    return *next <= now ? 0 : std::min<int64_t>(int64_t(*next - now), BusyPollMicros);
}

bool PtyServer::command(const std::string& line) {
    if (line == "reset") {
        FBench->module().PressResetButton();
        FLog << "the module's reset button was pressed" << std::endl;
    } else if (line == "unplug") {
        FUnplugRequested = true;
    } else if (line == "quit") {
        FStopRequested = true;
    } else if (line == "count") {
        if (FSession) {
            carryToModule(); // what the program has written by now counts
            FLog << "session " << FSession->number << " so far: " << FSession->toModule
                 << " bytes to the module, " << FSession->fromModule << " from it" << std::endl;
        } else {
            FLog << "no session" << std::endl;
        }
    } else if (!line.empty()) {
        FLog << "unknown command \"" << line << "\" (reset, unplug, count, quit)" << std::endl;
    }
    return true;
}

bool PtyServer::readCommands(int fd, bool& open) {
    char buffer[256];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) {
        if (count == 0 || (errno != EAGAIN && errno != EINTR))
            open = false; // no more commands; go on serving
        return true;
    }
    FCommandText.append(buffer, size_t(count));
    size_t end;
    while ((end = FCommandText.find('\n')) != std::string::npos) {
        std::string line = FCommandText.substr(0, end);
        FCommandText.erase(0, end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        command(line);
    }
    return true;
}

PtyServer::End PtyServer::Run(int stopFd, int commandFd) {
    bool commandsOpen = commandFd >= 0;
    for (;;) {
        if (!FSession) {
            if (FTerminal.ProgramSideOpen()) {
                const uint64_t now = platform::Clock().NowMicros();
                LineFormat format;
                bool raw = false;
                FTerminal.Settings(format, raw);
                if (FOpenSeenMicros == 0 || !(format == FSeenFormat) || raw != FSeenRaw) {
                    FOpenSeenMicros = FOpenSeenMicros ? FOpenSeenMicros : now;
                    FSettledSince = now;
                    FSeenFormat = format;
                    FSeenRaw = raw;
                }
                const bool ready = (raw && now - FSettledSince >= SettleMicros) ||
                                   now - FOpenSeenMicros >= CookedStartMicros;
                if (ready && !startSession())
                    return End::Failed;
            } else {
                FOpenSeenMicros = 0;
            }
        }
        if (FSession) {
            const bool programThere = carryToModule();
            carryFromModule();
            if (FUnplugRequested || FBench->Unplugged()) {
                FBench->Unplug();
                endSession("the cable was pulled");
                return End::Unplugged;
            }
            if (!programThere) {
                // The terminal is ready for the next program before the end is said.
                FTerminal.RestoreSettings();
                const bool cleared = FTerminal.ClearExclusive();
                endSession("the program closed the terminal");
                if (!cleared)
                    FLog << FTerminal.Path()
                         << " was left in exclusive mode (by a program that was killed?): only "
                            "root can open it until the simulator is restarted"
                         << std::endl;
                continue;
            }
        } else if (FUnplugRequested) {
            FBench->Unplug();
            FLog << "the cable was pulled" << std::endl;
            return End::Unplugged;
        }
        if (FStopRequested) {
            if (FSession)
                endSession("stopped");
            return End::Stopped;
        }

        pollfd waits[3];
        nfds_t count = 0;
        waits[count++] = {stopFd, POLLIN, 0};
        if (commandsOpen)
            waits[count++] = {commandFd, POLLIN, 0};
        if (FSession)
            waits[count++] = {FTerminal.MasterFd(), POLLIN, 0};
        const int64_t micros = FSession ? microsUntilNextEvent() : IdlePollMicros;
        const timespec timeout{time_t(micros / 1'000'000), long(micros % 1'000'000) * 1000};
        if (::ppoll(waits, count, &timeout, nullptr) < 0 && errno != EINTR) {
            FLog << "waiting failed: " << platform::OsErrorText(errno) << std::endl;
            return End::Failed;
        }
        if (waits[0].revents) {
            if (FSession)
                endSession("stopped");
            return End::Stopped;
        }
        if (commandsOpen && waits[1].revents)
            readCommands(commandFd, commandsOpen);
    }
}

} // namespace sim
