#include "UnitCapture.h"

#include "ComPort.h"
#include "Conversion.h"
#include "ConverterSettings.h"
#include "MeasurementFile.h"
#include "ModuleLink.h"
#include "PrintableText.h"
#include "RecordStore.h"
#include "RunTexts.h"
#include "SaveTarget.h"
#include "SampleTransfer.h"
#include "StopSignals.h"
#include "TickCounter.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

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
    // Units ask from threads of their own, and the C library's time zone
    // state, which the local time reads, is not for two threads at once.
    static std::mutex zone;
    const std::lock_guard<std::mutex> hold(zone);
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

// A setting sent until the firmware confirms it: on a noisy line a damaged
// query is refused, or taken as another, and the runs would not be the ones asked for.
void SettingQuery(ModuleLink& link, const QString& query, const QByteArray& confirmed) {
    for (int attempt = 0; attempt < SampleTransfer::SampleTries && link.PortOpen(); ++attempt)
        if (link.Query(query) == confirmed && link.LastReplyEnd() == ReplyEnd::Whole)
            return;
}

// The bursts and their transfer, sample by sample as the sampling tool does.
class BurstCapture {
public:
    // stop: answers true once the capture is asked to stop.
    BurstCapture(ModuleLink& link, const CaptureRequest& request, std::function<bool()> stop)
        : FLink(link), FRequest(request), FStop(std::move(stop)),
          FSamples([&link](const char* query) { return link.Query(query); },
                   [&link] { return link.LastReplyEnd(); }, link.ReplyLimit()) {}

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

    // Brings the burst's samples over; false, with the reason, when a sample
    // did not come in its place after its tries or a stop was asked for.
    bool Transfer(std::vector<int32_t>& codes, std::string& why) {
        uint8_t next = 0;
        for (int i = 0; i < FRequest.Samples; ++i) {
            if (FStop()) {
                why = "stopped";
                return false;
            }
            const SampleTransfer::Fetched fetched = FSamples.Fetch(next);
            if (!fetched.Ok) {
                why = "sample " + std::to_string(i + 1) + " of " +
                      std::to_string(FRequest.Samples) + ": " + fetched.Problem;
                return false;
            }
            next = uint8_t(next + fetched.Sample.step);
            const Codes values = CodesOf(fetched.Sample.raw);
            codes.push_back(FRequest.Bipolar ? values.signedCode : values.code);
        }
        return true;
    }

    // Samples asked for again after a reply that was not them.
    uint64_t Repeats() const { return FSamples.Repeats(); }

private:
    ModuleLink& FLink;
    const CaptureRequest& FRequest;
    std::function<bool()> FStop;
    SampleTransfer FSamples;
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

// What a noisy line cost: the samples asked for again.
std::string RepeatsText(uint64_t repeats) {
    if (repeats == 0)
        return {};
    return "; " + std::to_string(repeats) +
           (repeats == 1 ? " sample was asked again" : " samples were asked again");
}

std::string RunsText(int runs) {
    return runs == 1 ? "the 1 complete run is"
                     : "the " + std::to_string(runs) + " complete runs are";
}

// Progress of the runs: time left from the wall time each run has taken.
class RunProgress {
public:
    // unit: how the lines name the unit, "unit 2 (/dev/pts/5): ", or empty.
    RunProgress(const CaptureRequest& request, int channels, std::string unit,
                const std::function<void(const std::string&, bool)>& report)
        : FRequest(request), FChannels(channels), FUnit(std::move(unit)), FReport(report),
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
        FReport(FUnit + line, true);
    }

private:
    const CaptureRequest& FRequest;
    int FChannels;
    std::string FUnit;
    const std::function<void(const std::string&, bool)>& FReport;
    std::chrono::steady_clock::time_point FStart;
};

// Saves the runs at `path`; when that fails, keeps them where a file can still
// be made, beside it or in the temporary folder, and says where. The file
// written, or none when the runs are lost (said too).
std::optional<fs::path> SaveRuns(const fs::path& path, const std::string& shown, int runs,
                                 const std::function<void(OutputFile&)>& write,
                                 const CommandFiles& files, const CaptureSignals& hooks,
                                 const std::function<void(const std::string&)>& report) {
    SaveTarget output(path);
    output.OnTemporary = hooks.TemporaryFile;
    output.StopDescriptor = StopSignals::WakeDescriptor();
    output.StopRequested = [&] { return hooks.StopRequested && hooks.StopRequested() != 0; };
    output.Tell = [&](const std::string& line) { report(shown + ": " + line); };
    files.Guard(output, path);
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
    const std::string notSaved =
        shown + ": the file could not be written: " + saved.Text.toStdString();
    if (!kept) {
        report(notSaved + "; nor anywhere else (" + whyNot + "): the runs are lost");
        return std::nullopt;
    }
    report(notSaved + "; " + RunsText(runs) + " kept in " + PrintableText(kept->string()));
    return kept;
}

// What the settings line of each file records of how it was made, so that a
// report made again from the files tells the same set-up.
std::vector<std::pair<std::string, std::string>> SetupSettings(const CaptureRequest& request,
                                                               const CaptureUnit& unit,
                                                               const CaptureTarget& target,
                                                               ModuleLink& link) {
    const int channel = target.Channel;
    std::vector<std::pair<std::string, std::string>> setup = {
        {"Channel", std::to_string(channel)},
        {"Coding", request.Bipolar ? "bipolar" : "unipolar"},
        {"Input", request.Differential ? "differential" : "single-ended"},
        {"Samples", std::to_string(request.Samples)},
        {"Module", link.ModuleKindName()},
        {"Port", link.OpenedPort()}};
    // Only among several: a lone kit's files stay as they always were.
    if (unit.Count > 1)
        setup.emplace_back("Unit", std::to_string(unit.Number));
    if (request.Simulate)
        setup.emplace_back("Simulate", *request.Simulate);
    setup.insert(setup.end(), request.Setup.begin(), request.Setup.end());
    setup.insert(setup.end(), target.Setup.begin(), target.Setup.end());
    return setup;
}

} // namespace

std::string CaptureUnit::Name() const {
    if (Count <= 1)
        return {};
    const std::string where =
        Simulated ? "simulated, seed " + std::to_string(Seed) : PrintableText(Port.value_or(""));
    return "unit " + std::to_string(Number) + " (" + where + ")";
}

UnitCapture::UnitCapture(const CaptureRequest& request, CaptureUnit unit,
                         std::vector<CaptureTarget> targets, std::vector<fs::path> paths,
                         const CommandFiles& files, UnitSink& sink, const CaptureSignals& hooks)
    : FRequest(request), FUnit(std::move(unit)), FTargets(std::move(targets)),
      FPaths(std::move(paths)), FFiles(files), FSink(sink), FHooks(hooks) {}

void UnitCapture::Say(const std::string& line, bool replace) {
    FSink(line, replace);
}

UnitOutcome UnitCapture::Fail(UnitOutcome& outcome, int status, const std::string& line) {
    outcome.Status = status;
    const std::string name = FUnit.Name();
    Say("qdc7316: " + (name.empty() ? std::string() : name + ": ") + line);
    return outcome;
}

UnitOutcome UnitCapture::Failed(const std::string& why) {
    UnitOutcome outcome;
    outcome.Unit = FUnit.Number;
    return Fail(outcome, CaptureLinkFailure, why);
}

UnitOutcome UnitCapture::Run() {
    UnitOutcome outcome;
    outcome.Unit = FUnit.Number;
    const std::string unitName = FUnit.Name();
    const std::string prefix = unitName.empty() ? std::string() : unitName + ": ";
    const auto stopSignal = [&] { return FHooks.StopRequested ? FHooks.StopRequested() : 0; };
    const auto fail = [&](int status, const std::string& line) {
        return Fail(outcome, status, line);
    };

    // A simulated unit runs on a virtual clock of its own, as fast as the
    // machine allows; a kit on a port on the wall clock.
    std::unique_ptr<platform::VirtualClock> clock;
    std::unique_ptr<platform::ScopedTickSource> useClock;
    if (FUnit.Simulated) {
        clock = std::make_unique<platform::VirtualClock>(0, 100);
        useClock = std::make_unique<platform::ScopedTickSource>(*clock);
    }
    const uint32_t start = GetTickCount();
    ModuleLink link(FUnit.Port, FRequest.Fast, clock.get(), FUnit.Ports);
    link.SetStopCheck([&] { return stopSignal() != 0; });
    // Nothing waits for a click: what a window would ask becomes a line.
    link.SetWarning([&](const std::string& warning) {
        Say("qdc7316: " + prefix + QString::fromStdString(warning).simplified().toStdString());
    });
    link.SetProgress([&](const ConnectProgress& progress) {
        std::string line = prefix + "connecting: " + progress.Phase;
        if (progress.Line > 0)
            line +=
                ", line " + std::to_string(progress.Line) + " of " + std::to_string(progress.Lines);
        if (progress.SecondsLeft >= 0)
            line += ", " + DurationText(progress.SecondsLeft).toStdString() + " left";
        Say(line, true);
    });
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
    SettingQuery(link, QString::asprintf("Z%4.4X", unsigned(FRequest.Samples)),
                 QString::asprintf("N=%4.4X", unsigned(FRequest.Samples)).toLatin1());

    const std::function<void(const std::string&, bool)> progressLine =
        [this](const std::string& line, bool replace) { Say(line, replace); };
    RunProgress progress(FRequest, int(FTargets.size()), prefix, progressLine);
    for (std::size_t t = 0; t < FTargets.size(); ++t) {
        // The first channel's time holds the connection's too.
        const uint32_t channelStart = t == 0 ? start : GetTickCount();
        CaptureRequest channelRequest = FRequest;
        channelRequest.Channel = FTargets[t].Channel;
        channelRequest.Out = FTargets[t].Out;
        SettingQuery(link, ControlByteQuery(CaptureControlByte(channelRequest)), "");
        std::vector<int32_t> codes;
        codes.reserve(std::size_t(FRequest.Samples) * std::size_t(FRequest.Runs));
        BurstCapture bursts(link, channelRequest, [&] { return stopSignal() != 0; });
        std::string failure;
        int stoppedBy = 0;
        outcome.RunsDone = 0;
        for (int run = 1; run <= FRequest.Runs; ++run) {
            const std::size_t before = codes.size();
            bool ok = bursts.Acquire();
            const uint32_t t1 = GetTickCount();
            ok = ok && bursts.Transfer(codes, why);
            outcome.TransferSeconds += (GetTickCount() - t1) / 1000.0;
            link.TrimHistory();
            std::string runText =
                "run " + std::to_string(run) + " of " + std::to_string(FRequest.Runs);
            if (FTargets.size() > 1)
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
        int failedStatus = stoppedBy ? 128 + stoppedBy : CaptureLinkFailure;

        if (outcome.RunsDone == 0)
            return fail(failedStatus, failure + "; no run was complete, no file written");
        MeasurementHeader header;
        header.Title = CaptureTitle(outcome.RunsDone);
        header.MinPossibleCode = FRequest.Bipolar ? -NumCodes / 2 : 0;
        header.MaxPossibleCode = FRequest.Bipolar ? NumCodes / 2 - 1 : NumCodes - 1;
        header.Extra = SetupSettings(FRequest, FUnit, FTargets[t], link);
        const auto write = [&](OutputFile& out) {
            WriteCapture(out, channelRequest.Channel, header, codes);
        };
        const std::optional<fs::path> savedAs =
            SaveRuns(FPaths[t], FRequest.OutRole + " " + PrintableText(channelRequest.Out),
                     outcome.RunsDone, write, FFiles, FHooks,
                     [&](const std::string& line) { Say("qdc7316: " + prefix + line); });
        // A stop that came while the save waited (for a FIFO's reader) is the status to report.
        if (const int signal = stopSignal(); signal && !stoppedBy && savedAs != FPaths[t]) {
            stoppedBy = signal;
            failedStatus = 128 + signal;
            failure = "stopped by " + SignalName(signal) + " during the save";
        }
        if (!savedAs) {
            if (!failure.empty())
                Say("qdc7316: " + prefix + failure);
            outcome.Status = stoppedBy ? failedStatus : CaptureNotSaved;
            return outcome;
        }
        if (*savedAs != FPaths[t])
            outcome.Status = CaptureNotSaved;
        outcome.Files.push_back({channelRequest.Channel, *savedAs, outcome.RunsDone, FUnit.Number});
        // Escaped: a line end in the name would split the two lines a script reads.
        outcome.Out += PrintableText(savedAs->string()) + "\n" + std::to_string(outcome.RunsDone) +
                       (outcome.RunsDone == 1 ? " run x " : " runs x ") +
                       std::to_string(FRequest.Samples) + " samples of channel " +
                       std::to_string(channelRequest.Channel) +
                       (FUnit.Count > 1 ? " of unit " + std::to_string(FUnit.Number) : "") + " (" +
                       std::to_string(codes.size()) + " samples) in " +
                       DurationText((GetTickCount() - channelStart) / 1000.0).toStdString() +
                       (FUnit.Simulated ? " of simulated line time" : "") +
                       RepeatsText(bursts.Repeats()) + "\n";
        if (!failure.empty()) {
            // A stop asked for is the status to report; a save elsewhere is said above.
            if (stoppedBy || outcome.Status == CaptureDone)
                outcome.Status = failedStatus;
            Say("qdc7316: " + prefix + failure + "; " + RunsText(outcome.RunsDone) +
                (*savedAs != FPaths[t] ? " kept" : " saved"));
            return outcome;
        }
    }
    return outcome;
}

std::vector<UnitOutcome> RunUnits(std::vector<UnitCapture>& units) {
    // A lone unit runs here, as a capture of one kit always has.
    if (units.size() == 1)
        return {units.front().Run()};
    // Each unit is whole in itself (its link, provider and clock; its lines
    // through the sink): one thread each, their outcomes kept in unit order.
    std::vector<UnitOutcome> outcomes(units.size());
    {
        std::vector<std::jthread> threads;
        threads.reserve(units.size());
        for (std::size_t i = 0; i < units.size(); ++i)
            threads.emplace_back([&unit = units[i], &outcome = outcomes[i]] {
                try {
                    outcome = unit.Run();
                } catch (const std::exception& error) {
                    outcome = unit.Failed(error.what());
                }
            });
    } // every thread joined here
    return outcomes;
}
