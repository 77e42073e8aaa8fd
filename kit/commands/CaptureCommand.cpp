#include "CaptureCommand.h"

#include "Application.h"
#include "ComPort.h"
#include "Conversion.h"
#include "ConverterSettings.h"
#include "FileNames.h"
#include "MeasurementFile.h"
#include "MessageBox.h"
#include "ModuleLink.h"
#include "RecordStore.h"
#include "RunTexts.h"
#include "SimulatedBench.h"
#include "TickCounter.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Empty when the file can be written (made, or replaced) without touching it.
std::string OutputProblem(const fs::path& target) {
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status))
        return std::strerror(EISDIR);
    if (fs::exists(status)) {
        const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return std::strerror(errno);
        ::close(probe);
    }
    // The file is written beside its final name and renamed over it: the folder
    // must take a new file.
    const fs::path folder = target.parent_path();
    const fs::path probeName =
        folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + ".probe");
    const int probe = ::open(probeName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (probe < 0)
        return std::strerror(errno);
    ::close(probe);
    fs::remove(probeName, ec);
    return {};
}

// The control byte of the main window's five fields for this channel and coding.
uint8_t CaptureControlByte(const CaptureRequest& request) {
    static const std::array<const char*, 8> channels = {"000", "100", "001", "101",
                                                        "010", "110", "011", "111"};
    return ComposeControlByte({"1", channels[std::size_t(request.Channel)],
                               request.Bipolar ? "0" : "1", request.Differential ? "0" : "1",
                               "11"});
}

// The title names the runs and the rate, as the sampling tool's caption does.
QString CaptureTitle(int runs) {
    const QString runText =
        runs == 1 ? QString("(Sample Run 1)") : QString("(Sample Runs 1-%1)").arg(runs);
    return runText + " " + SampleRateText(SampleRateKsps) + " " +
           TimeStampText(QDateTime::currentDateTime());
}

// The virtual clock's step while the link runs at this baud rate: a small part
// of a character's time, so waits end close to their true length without
// polling more often than the line needs.
uint32_t ClockStepMicros(uint32_t baud) {
    const uint32_t characterMicros = 10'000'000u / std::max<uint32_t>(baud, 1);
    return std::clamp<uint32_t>(characterMicros / 4, 10, 500);
}

// The bursts and their transfer, sample by sample as the sampling tool does.
class BurstCapture {
public:
    BurstCapture(ModuleLink& link, const CaptureRequest& request)
        : FLink(link), FRequest(request) {}

    // Takes one burst into the module's memory; false when the link failed.
    bool Acquire() {
        if (!FLink.WriteWaitForEcho("C") && !FLink.PortOpen())
            return false;
        const uint32_t estimate =
            SampleRateKsps > 0 ? uint32_t(FRequest.Samples / SampleRateKsps + 1) : 2000;
        FLink.ReadUntilPrompt(FLink.ReplyLimit() + estimate);
        // No prompt within the time: the transfer goes on as the tool's does.
        return FLink.PortOpen();
    }

    // Brings the burst's samples over; false, with the reason, when a reply
    // was not a sample in its place.
    bool Transfer(std::vector<int32_t>& codes, std::string& why) {
        uint8_t next = 0;
        for (int i = 0; i < FRequest.Samples; ++i) {
            const QByteArray reply = FLink.Query("U");
            const SampleReply parsed = ParseSampleReply(reply);
            if (parsed.kind != SampleReply::Kind::Sample || !parsed.wellFormed ||
                parsed.address != next) {
                why = reply == "FAILURE" ? std::string("the link is closed")
                      : parsed.kind == SampleReply::Kind::EndOfData
                          ? std::string("the module had no more samples")
                          : "sample " + std::to_string(i + 1) + ": unexpected reply \"" +
                                reply.toStdString() + "\"";
                return false;
            }
            next = uint8_t(next + parsed.step);
            const Codes values = CodesOf(parsed.raw);
            codes.push_back(FRequest.Bipolar ? values.signedCode : values.code);
        }
        return true;
    }

private:
    ModuleLink& FLink;
    const CaptureRequest& FRequest;
};

FileError SaveCapture(const fs::path& target, const CaptureRequest& request, int runs,
                      const std::vector<int32_t>& codes) {
    TOrvTape store(nullptr, 0, unsigned(codes.size()));
    store.SetNumChannels(request.Channel + 1);
    store.Channels()[request.Channel]; // made first, so its room is reserved at once
    store.SetNumRecords(unsigned(codes.size()));
    for (int32_t code : codes)
        store.DataPointCh(unsigned(request.Channel), code);
    MeasurementHeader header;
    header.Title = CaptureTitle(runs);
    header.MinPossibleCode = request.Bipolar ? -NumCodes / 2 : 0;
    header.MaxPossibleCode = request.Bipolar ? NumCodes / 2 - 1 : NumCodes - 1;
    return SaveMeasurements(target, store, header);
}

// Progress of the runs: time left from the wall time each run has taken.
class RunProgress {
public:
    RunProgress(const CaptureRequest& request, const CaptureReport& report)
        : FRequest(request), FReport(report), FStart(std::chrono::steady_clock::now()) {}
    void RunDone(int run, uint64_t samples) {
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
        const double left = spent / run * (FRequest.Runs - run);
        char line[160];
        std::snprintf(line, sizeof line, "run %d of %d: %llu samples, %d%%, %s left", run,
                      FRequest.Runs, static_cast<unsigned long long>(samples),
                      int(100.0 * run / FRequest.Runs), DurationText(left).toStdString().c_str());
        FReport(line, true);
    }

private:
    const CaptureRequest& FRequest;
    const CaptureReport& FReport;
    std::chrono::steady_clock::time_point FStart;
};

} // namespace

CaptureOutcome RunCaptureCommand(const CaptureRequest& request, const CaptureReport& report) {
    CaptureOutcome outcome;
    auto fail = [&](int status, const std::string& line) {
        outcome.Status = status;
        report("qdc7316: " + line, false);
        return outcome;
    };

    // Every argument is checked before the link is touched.
    std::error_code ec;
    const fs::path target = fs::absolute(platform::NativePath(request.Out), ec);
    if (ec)
        return fail(CaptureBadArguments, "--out " + request.Out + ": " + ec.message());
    if (const std::string problem = OutputProblem(target); !problem.empty())
        return fail(CaptureBadArguments,
                    "--out " + request.Out + ": cannot be written: " + problem);
    std::unique_ptr<platform::VirtualClock> clock;
    std::unique_ptr<platform::ScopedTickSource> useClock;
    if (request.Simulate) {
        std::string error;
        if (!sim::InstallSimulatedBench(*request.Simulate, error))
            return fail(CaptureBadArguments, error);
        clock = std::make_unique<platform::VirtualClock>(0, 100);
        useClock = std::make_unique<platform::ScopedTickSource>(*clock);
    } else if (!fs::exists(platform::DevicePortProvider::DevicePath(*request.Port), ec)) {
        return fail(CaptureBadArguments,
                    "--port " + *request.Port + ": no such device (" +
                        platform::DevicePortProvider::DevicePath(*request.Port) + ")");
    }

    // Nothing waits for a click: what a window would show goes to the report.
    auto previousAnswerer =
        platform::SetMessageBoxAnswerer([&](const platform::MessageBoxCall& call) {
            report("qdc7316: " + call.text.simplified().toStdString(), false);
            return (call.flags & 0xF) == platform::MB_YESNO ? platform::IDYES : platform::IDOK;
        });
    struct Restore {
        std::function<void()> Undo;
        ~Restore() { Undo(); }
    } restore{[&] {
        platform::SetMessageBoxAnswerer(previousAnswerer);
        if (request.Simulate)
            platform::SetPortProvider(nullptr);
    }};

    const uint32_t start = GetTickCount();
    ModuleLink link(request.Port, request.Fast, clock.get());
    std::string why;
    if (!link.Connect(why))
        return fail(CaptureNoModule, link.PortInUse()
                                         ? "Port " + link.PortText() + " is in use"
                                         : "no module found on " + link.PortText() + ": " + why);
    if (clock)
        clock->SetStepMicros(ClockStepMicros(link.Baud()));
    link.Query(ControlByteQuery(CaptureControlByte(request)));
    link.Query(QString::asprintf("Z%4.4X", unsigned(request.Samples)));

    std::vector<int32_t> codes;
    codes.reserve(std::size_t(request.Samples) * std::size_t(request.Runs));
    RunProgress progress(request, report);
    BurstCapture bursts(link, request);
    std::string failure;
    for (int run = 1; run <= request.Runs; ++run) {
        const std::size_t before = codes.size();
        bool ok = bursts.Acquire();
        const uint32_t t1 = GetTickCount();
        ok = ok && bursts.Transfer(codes, why);
        outcome.TransferSeconds += (GetTickCount() - t1) / 1000.0;
        link.TrimHistory();
        if (!ok) {
            codes.resize(before); // a run is kept whole or not at all
            failure = "link failure in run " + std::to_string(run) + " of " +
                      std::to_string(request.Runs) + ": " +
                      (why.empty() ? std::string("the port closed") : why);
            break;
        }
        outcome.RunsDone = run;
        progress.RunDone(run, codes.size());
    }
    outcome.Samples = codes.size();
    outcome.LineSeconds = (GetTickCount() - start) / 1000.0;

    if (outcome.RunsDone == 0)
        return fail(CaptureLinkFailure, failure + "; no run was complete, no file written");
    const FileError saved = SaveCapture(target, request, outcome.RunsDone, codes);
    if (saved.Failed())
        return fail(CaptureLinkFailure,
                    "--out " + request.Out +
                        ": the file could not be written: " + saved.Text.toStdString());
    outcome.Out = target.string() + "\n" + std::to_string(outcome.RunsDone) +
                  (outcome.RunsDone == 1 ? " run x " : " runs x ") +
                  std::to_string(request.Samples) + " samples of channel " +
                  std::to_string(request.Channel) + " (" + std::to_string(outcome.Samples) +
                  " samples) in " + DurationText(outcome.LineSeconds).toStdString() +
                  (request.Simulate ? " of simulated line time" : "") + "\n";
    if (!failure.empty()) {
        outcome.Status = CaptureLinkFailure;
        report("qdc7316: " + failure + "; the " + std::to_string(outcome.RunsDone) +
                   " complete runs are saved",
               false);
    }
    return outcome;
}

int CaptureMain(int argc, char** argv, const CaptureRequest& request) {
    // No display is needed: without a platform chosen, draw nowhere.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::Application application(argc, argv);
    platform::SetApplicationTitle("QDC7316 Evaluation Kit");
    const bool terminal = ::isatty(STDERR_FILENO);
    bool progressShown = false;
    const CaptureOutcome outcome =
        RunCaptureCommand(request, [&](const std::string& line, bool replace) {
            if (replace && terminal) {
                std::fprintf(stderr, "\r%s\033[K", line.c_str());
                progressShown = true;
                return;
            }
            if (progressShown)
                std::fputc('\n', stderr);
            progressShown = false;
            std::fprintf(stderr, "%s\n", line.c_str());
        });
    if (progressShown)
        std::fputc('\n', stderr);
    std::fputs(outcome.Out.c_str(), stdout);
    return outcome.Status;
}
