#include "CaptureCommand.h"

#include "Application.h"
#include "ConsoleRun.h"
#include "ComPort.h"
#include "Conversion.h"
#include "ConverterSettings.h"
#include "MeasurementFile.h"
#include "MessageBox.h"
#include "PrintableText.h"
#include "ModuleLink.h"
#include "RecordStore.h"
#include "RunTexts.h"
#include "SaveTarget.h"
#include "SimulatedBench.h"
#include "StopSignals.h"
#include "TickCounter.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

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
    // stop: answers true once the capture is asked to stop.
    BurstCapture(ModuleLink& link, const CaptureRequest& request, std::function<bool()> stop)
        : FLink(link), FRequest(request), FStop(std::move(stop)) {}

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
    // was not a sample in its place or a stop was asked for.
    bool Transfer(std::vector<int32_t>& codes, std::string& why) {
        uint8_t next = 0;
        for (int i = 0; i < FRequest.Samples; ++i) {
            if (FStop()) {
                why = "stopped";
                return false;
            }
            const QByteArray reply = FLink.Query("U");
            const SampleReply parsed = ParseSampleReply(reply);
            if (parsed.kind != SampleReply::Kind::Sample || !parsed.wellFormed ||
                parsed.address != next) {
                why = "sample " + std::to_string(i + 1) + " of " +
                      std::to_string(FRequest.Samples) + ": " + ReplyProblem(reply, parsed);
                return false;
            }
            next = uint8_t(next + parsed.step);
            const Codes values = CodesOf(parsed.raw);
            codes.push_back(FRequest.Bipolar ? values.signedCode : values.code);
        }
        return true;
    }

private:
    // What was wrong with a reply that is no sample in its place.
    static std::string ReplyProblem(const QByteArray& reply, const SampleReply& parsed) {
        const std::string quoted = "\"" + reply.toStdString() + "\"";
        if (reply == "FAILURE")
            return "the link is closed";
        if (reply.isEmpty())
            return "no reply";
        if (reply == "END.") // the firmware's own words for an empty memory
            return "the module had no more samples";
        if (parsed.kind != SampleReply::Kind::Sample || !parsed.wellFormed)
            return "the reply was damaged on the line: " + quoted;
        return "unexpected reply " + quoted + " (not the next address)";
    }

    ModuleLink& FLink;
    const CaptureRequest& FRequest;
    std::function<bool()> FStop;
};

// Writes the runs as one measurement file into `out`.
void WriteCapture(OutputFile& out, int channel, const MeasurementHeader& header,
                  const std::vector<int32_t>& codes) {
    TOrvTape store(nullptr, 0, unsigned(codes.size()));
    store.SetNumChannels(channel + 1);
    store.Channels()[channel]; // made first, so its room is reserved at once
    store.SetNumRecords(unsigned(codes.size()));
    for (int32_t code : codes)
        store.DataPointCh(unsigned(channel), code);
    WriteMeasurements(out, store, header);
}

std::string SignalName(int signal) {
    return signal == SIGINT    ? "SIGINT"
           : signal == SIGTERM ? "SIGTERM"
                               : "signal " + std::to_string(signal);
}

std::string RunsText(int runs) {
    return runs == 1 ? "the 1 complete run is"
                     : "the " + std::to_string(runs) + " complete runs are";
}

// Progress of the runs: time left from the wall time each run has taken.
class RunProgress {
public:
    RunProgress(const CaptureRequest& request, int channels, const CaptureReport& report)
        : FRequest(request), FChannels(channels), FReport(report),
          FStart(std::chrono::steady_clock::now()) {}
    // The run of the channel at `index` among those captured is complete.
    void RunDone(int index, int channel, int run, uint64_t samples) {
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
        const int done = index * FRequest.Runs + run;
        const int all = FChannels * FRequest.Runs;
        const double left = spent / done * (all - done);
        char line[200];
        const std::string of = FChannels > 1 ? " of channel " + std::to_string(channel) + " (" +
                                                   std::to_string(index + 1) + " of " +
                                                   std::to_string(FChannels) + ")"
                                             : std::string();
        std::snprintf(line, sizeof line, "run %d of %d%s: %llu samples, %d%%, %s left", run,
                      FRequest.Runs, of.c_str(), static_cast<unsigned long long>(samples),
                      int(100.0 * done / all), DurationText(left).toStdString().c_str());
        FReport(line, true);
    }

private:
    const CaptureRequest& FRequest;
    int FChannels;
    const CaptureReport& FReport;
    std::chrono::steady_clock::time_point FStart;
};

// Saves the runs at `path`; when that fails, keeps them where a file can still
// be made, beside it or in the temporary folder, and says where. The file
// written, or none when the runs are lost (said too).
std::optional<fs::path> SaveRuns(const fs::path& path, const std::string& asked, int runs,
                                 const std::function<void(OutputFile&)>& write,
                                 const CaptureSignals& hooks, const CaptureReport& report) {
    SaveTarget output(path);
    output.OnTemporary = hooks.TemporaryFile;
    const FileError saved = output.Save(write);
    if (!saved.Failed())
        return path;
    std::error_code ec;
    std::vector<fs::path> folders;
    if (output.TargetKind() != SaveTarget::Kind::Stream)
        folders.push_back(path.parent_path());
    folders.push_back(fs::temp_directory_path(ec));
    const std::string extension =
        path.extension().string().size() <= 5 ? path.extension().string() : ".txt";
    std::string whyNot;
    const std::optional<fs::path> kept =
        SaveInFirstFolder(folders, "qdc7316-capture-" + std::to_string(::getpid()), extension,
                          write, whyNot, hooks.TemporaryFile);
    const std::string notSaved = "--out " + PrintableText(asked) +
                                 ": the file could not be written: " + saved.Text.toStdString();
    if (!kept) {
        report("qdc7316: " + notSaved + "; nor anywhere else (" + whyNot + "): the runs are lost",
               false);
        return std::nullopt;
    }
    report("qdc7316: " + notSaved + "; " + RunsText(runs) + " kept in " +
               PrintableText(kept->string()),
           false);
    return kept;
}

// What the settings line of each file records of how it was made, so that a
// report made again from the files tells the same set-up.
std::vector<std::pair<std::string, std::string>> SetupSettings(const CaptureRequest& request,
                                                               int channel, ModuleLink& link) {
    std::vector<std::pair<std::string, std::string>> setup = {
        {"Channel", std::to_string(channel)},
        {"Coding", request.Bipolar ? "bipolar" : "unipolar"},
        {"Input", request.Differential ? "differential" : "single-ended"},
        {"Samples", std::to_string(request.Samples)},
        {"Module", link.ModuleKindName()},
        {"Port", link.OpenedPort()}};
    if (request.Simulate)
        setup.emplace_back("Simulate", *request.Simulate);
    setup.insert(setup.end(), request.Setup.begin(), request.Setup.end());
    return setup;
}

} // namespace

CaptureOutcome RunCaptureCommand(const CaptureRequest& request, const CaptureReport& report,
                                 const CaptureSignals& hooks) {
    CaptureOutcome outcome;
    auto fail = [&](int status, const std::string& line) {
        outcome.Status = status;
        report("qdc7316: " + line, false);
        return outcome;
    };
    const auto stopSignal = [&] { return hooks.StopRequested ? hooks.StopRequested() : 0; };
    const std::vector<CaptureTarget> targets = request.AllTargets();

    // Every argument is checked before the link is touched. On Linux a
    // backslash is a character of the name, not a folder's end.
    std::vector<fs::path> paths;
    for (const CaptureTarget& target : targets) {
        std::error_code ec;
        const fs::path path = fs::absolute(fs::path(target.Out), ec);
        const std::string shown = "--out " + PrintableText(target.Out);
        if (ec)
            return fail(CaptureBadArguments, shown + ": " + ec.message());
        if (const std::string problem = SaveTarget(path).Problem(); !problem.empty())
            return fail(CaptureBadArguments, shown + ": cannot be written: " + problem);
        paths.push_back(path);
    }
    std::error_code ec;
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
    link.SetStopCheck([&] { return stopSignal() != 0; });
    std::string why;
    if (!link.Connect(why)) {
        if (const int signal = stopSignal())
            return fail(128 + signal,
                        "stopped by " + SignalName(signal) + " while connecting; no file written");
        if (link.PortInUse())
            return fail(CaptureNoModule, "Port " + link.PortText() + " is in use");
        if (!link.DeviceLost().empty())
            why = link.DeviceLost();
        // A module that answered and then failed is the link's failure, not its absence.
        if (link.ModuleAnswered()) {
            if (why.ends_with('.'))
                why.pop_back();
            return fail(CaptureLinkFailure, "link failure while connecting on " + link.PortText() +
                                                ": " + why + "; no file written");
        }
        return fail(CaptureNoModule, "no module found on " + link.PortText() + ": " + why);
    }
    if (clock)
        clock->SetStepMicros(ClockStepMicros(link.Baud()));
    link.Query(QString::asprintf("Z%4.4X", unsigned(request.Samples)));

    RunProgress progress(request, int(targets.size()), report);
    for (std::size_t t = 0; t < targets.size(); ++t) {
        // The first channel's time holds the connection's too.
        const uint32_t channelStart = t == 0 ? start : GetTickCount();
        CaptureRequest channelRequest = request;
        channelRequest.Channel = targets[t].Channel;
        channelRequest.Out = targets[t].Out;
        link.Query(ControlByteQuery(CaptureControlByte(channelRequest)));
        std::vector<int32_t> codes;
        codes.reserve(std::size_t(request.Samples) * std::size_t(request.Runs));
        BurstCapture bursts(link, channelRequest, [&] { return stopSignal() != 0; });
        std::string failure;
        int stoppedBy = 0;
        outcome.RunsDone = 0;
        for (int run = 1; run <= request.Runs; ++run) {
            const std::size_t before = codes.size();
            bool ok = bursts.Acquire();
            const uint32_t t1 = GetTickCount();
            ok = ok && bursts.Transfer(codes, why);
            outcome.TransferSeconds += (GetTickCount() - t1) / 1000.0;
            link.TrimHistory();
            std::string runText =
                "run " + std::to_string(run) + " of " + std::to_string(request.Runs);
            if (targets.size() > 1)
                runText += " of channel " + std::to_string(channelRequest.Channel);
            if (const int signal = stopSignal()) {
                codes.resize(before); // a run is kept whole or not at all
                stoppedBy = signal;
                failure = "stopped by " + SignalName(signal) + " in " + runText;
                break;
            }
            if (!ok) {
                codes.resize(before);
                if (!link.DeviceLost().empty())
                    why = link.DeviceLost(); // what the window says of a pulled cable
                failure = "link failure in " + runText + ": " +
                          (why.empty() ? std::string("the port closed") : why);
                break;
            }
            outcome.RunsDone = run;
            progress.RunDone(int(t), channelRequest.Channel, run, codes.size());
        }
        outcome.Samples += codes.size();
        outcome.LineSeconds = (GetTickCount() - start) / 1000.0;
        const int failedStatus = stoppedBy ? 128 + stoppedBy : CaptureLinkFailure;

        if (outcome.RunsDone == 0)
            return fail(failedStatus, failure + "; no run was complete, no file written");
        MeasurementHeader header;
        header.Title = CaptureTitle(outcome.RunsDone);
        header.MinPossibleCode = request.Bipolar ? -NumCodes / 2 : 0;
        header.MaxPossibleCode = request.Bipolar ? NumCodes / 2 - 1 : NumCodes - 1;
        header.Extra = SetupSettings(request, channelRequest.Channel, link);
        const auto write = [&](OutputFile& out) {
            WriteCapture(out, channelRequest.Channel, header, codes);
        };
        const std::optional<fs::path> savedAs =
            SaveRuns(paths[t], channelRequest.Out, outcome.RunsDone, write, hooks, report);
        if (!savedAs) {
            if (!failure.empty())
                report("qdc7316: " + failure, false);
            outcome.Status = stoppedBy ? failedStatus : CaptureNotSaved;
            return outcome;
        }
        if (*savedAs != paths[t])
            outcome.Status = CaptureNotSaved;
        outcome.Files.push_back({channelRequest.Channel, *savedAs, outcome.RunsDone});
        // Escaped: a line end in the name would split the two lines a script reads.
        outcome.Out += PrintableText(savedAs->string()) + "\n" + std::to_string(outcome.RunsDone) +
                       (outcome.RunsDone == 1 ? " run x " : " runs x ") +
                       std::to_string(request.Samples) + " samples of channel " +
                       std::to_string(channelRequest.Channel) + " (" +
                       std::to_string(codes.size()) + " samples) in " +
                       DurationText((GetTickCount() - channelStart) / 1000.0).toStdString() +
                       (request.Simulate ? " of simulated line time" : "") + "\n";
        if (!failure.empty()) {
            // A stop asked for is the status to report; a save elsewhere is said above.
            if (stoppedBy || outcome.Status == CaptureDone)
                outcome.Status = failedStatus;
            report("qdc7316: " + failure + "; " + RunsText(outcome.RunsDone) +
                       (*savedAs != paths[t] ? " kept" : " saved"),
                   false);
            return outcome;
        }
    }
    return outcome;
}

int CaptureMain(int argc, char** argv, const CaptureRequest& request) {
    return RunOnConsole(argc, argv, [&](const CaptureReport& report, const CaptureSignals& hooks) {
        const CaptureOutcome outcome = RunCaptureCommand(request, report, hooks);
        return std::make_pair(outcome.Status, outcome.Out);
    });
}
