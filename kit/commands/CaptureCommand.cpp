#include "CaptureCommand.h"

#include "ComPort.h"
#include "ConsoleRun.h"
#include "ModuleLink.h"
#include "PrintableText.h"
#include "SaveTarget.h"
#include "SimulatedBench.h"
#include "UnitCapture.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The status of several units together. A stop asked for is the status to
// report, as with one kit. Some units done and others failed is 6 of its own:
// the worst unit's status (3 or 4) would tell a script that nothing is whole,
// though most kits' files may be, and 0 would hide the failure. When every
// unit failed, the worst of theirs: a link that failed after a module
// answered (4, some runs may be saved) before no module at all (3).
int UnitsStatus(const std::vector<UnitOutcome>& units) {
    bool done = false, failed = false;
    int worst = CaptureDone;
    for (const UnitOutcome& unit : units) {
        if (unit.Status >= 128)
            return unit.Status;
        (unit.Status == CaptureDone || unit.Status == CaptureNotSaved ? done : failed) = true;
        worst = std::max(worst, unit.Status);
    }
    return done && failed ? CapturePartlyFailed : worst;
}

std::string UnitList(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// Every file is checked before any link is touched: none, or the refusal.
// On Linux a backslash is a character of the name, not a folder's end.
std::optional<CaptureOutcome> CheckFiles(const CaptureRequest& request, const CommandFiles& files,
                                         const CaptureReport& report) {
    const auto refuse = [&](const std::string& line) {
        report("qdc7316: " + line, false);
        CaptureOutcome outcome;
        outcome.Status = CaptureBadArguments;
        return outcome;
    };
    if (const std::string clash = files.Clash(); !clash.empty())
        return refuse(clash);
    for (int unit = 1; unit <= request.UnitCount(); ++unit)
        for (const CaptureTarget& target : request.UnitTargets(unit)) {
            std::error_code ec;
            const fs::path path = fs::absolute(fs::path(target.Out), ec);
            const std::string shown = request.OutRole + " " + PrintableText(target.Out);
            std::string problem = ec ? ec.message() : std::string();
            if (problem.empty())
                if (problem = SaveTarget(path).Problem(); !problem.empty())
                    problem = "cannot be written: " + problem;
            if (!problem.empty())
                return refuse(shown + ": " + problem);
        }
    return std::nullopt;
}

} // namespace

CommandFiles CaptureFiles(const CaptureRequest& request) {
    CommandFiles files;
    // The other outputs first: a message then names the page before its raw files.
    for (const auto& [name, shown] : request.OtherOutputs)
        files.Writes(name, shown);
    for (int unit = 1; unit <= request.UnitCount(); ++unit)
        for (const CaptureTarget& target : request.UnitTargets(unit))
            files.Writes(target.Out, request.OutRole + " " + PrintableText(target.Out));
    const fs::path firmware = ModuleLink::FirmwarePath();
    files.Reads(firmware, "the kit firmware " + PrintableText(firmware.string()));
    for (const std::string& port : request.AllPorts())
        files.Reads(platform::DevicePortProvider::DevicePath(port),
                    "--port " + PrintableText(port));
    return files;
}

std::vector<CaptureUnit> MakeCaptureUnits(const CaptureRequest& request, std::string& error) {
    const int count = request.UnitCount();
    std::vector<CaptureUnit> units;
    if (request.Simulate) {
        sim::BenchOptions options;
        if (!sim::ParseBenchOptions(*request.Simulate, options, error))
            return {};
        const uint64_t seed = options.seed;
        for (int unit = 1; unit <= count; ++unit) {
            options.seed = UnitSeed(seed, unit);
            auto bench = std::make_shared<sim::SimulatedBench>(options);
            units.push_back({unit, count, std::nullopt, bench, bench, true, options.seed});
        }
        return units;
    }
    for (const std::string& port : request.AllPorts()) {
        std::error_code ec;
        const std::string device = platform::DevicePortProvider::DevicePath(port);
        if (!fs::exists(device, ec)) {
            error = "--port " + PrintableText(port) + ": no such device (" + PrintableText(device) +
                    ")";
            return {};
        }
        // A lone kit opens through the process's provider, as it always has.
        units.push_back({int(units.size()) + 1, count, port,
                         count > 1 ? std::make_shared<platform::DevicePortProvider>() : nullptr,
                         nullptr, false, 0});
    }
    return units;
}

CaptureOutcome RunCaptureCommand(const CaptureRequest& request, const CaptureReport& report,
                                 const CaptureSignals& hooks) {
    std::string error;
    std::vector<CaptureUnit> units = MakeCaptureUnits(request, error);
    if (units.empty()) {
        report("qdc7316: " + PrintableText(error), false);
        CaptureOutcome outcome;
        outcome.Status = CaptureBadArguments;
        return outcome;
    }
    return RunCaptureUnits(request, std::move(units), report, hooks);
}

CaptureOutcome RunCaptureUnits(const CaptureRequest& request, std::vector<CaptureUnit> units,
                               const CaptureReport& report, const CaptureSignals& hooks) {
    const CommandFiles files = CaptureFiles(request);
    if (std::optional<CaptureOutcome> refused = CheckFiles(request, files, report))
        return *refused;
    CaptureOutcome outcome;
    const int count = int(units.size());
    std::vector<std::vector<CaptureTarget>> targets;
    std::vector<std::vector<fs::path>> paths;
    for (const CaptureUnit& unit : units) {
        targets.push_back(request.UnitTargets(unit.Number));
        paths.emplace_back();
        for (const CaptureTarget& target : targets.back())
            paths.back().push_back(fs::absolute(fs::path(target.Out)));
    }
    // A lone bench is the process's too, as it always was, for whoever
    // reaches for the bench installed.
    if (count == 1 && units.front().Bench)
        sim::InstallSimulatedBench(units.front().Bench);
    struct Restore {
        bool Simulated;
        ~Restore() {
            if (Simulated)
                platform::SetPortProvider(nullptr);
        }
    } restore{request.Simulate.has_value()};

    UnitSink sink(report);
    std::vector<UnitCapture> captures;
    captures.reserve(units.size());
    for (std::size_t u = 0; u < units.size(); ++u)
        captures.emplace_back(request, units[u], targets[u], paths[u], files, sink, hooks);
    const std::vector<UnitOutcome> results = RunUnits(captures);

    std::vector<std::string> failed, done;
    for (std::size_t u = 0; u < results.size(); ++u) {
        const UnitOutcome& result = results[u];
        outcome.Out += result.Out;
        outcome.Files.insert(outcome.Files.end(), result.Files.begin(), result.Files.end());
        outcome.RunsDone = result.RunsDone;
        outcome.Samples += result.Samples;
        outcome.LineSeconds = std::max(outcome.LineSeconds, result.LineSeconds);
        outcome.TransferSeconds += result.TransferSeconds;
        outcome.Units.push_back({result.Unit, result.Status});
        (result.Status == CaptureDone || result.Status == CaptureNotSaved ? done : failed)
            .push_back(units[u].Name());
    }
    outcome.Status = UnitsStatus(results);
    if (outcome.Status == CapturePartlyFailed)
        sink("qdc7316: " + std::to_string(failed.size()) + " of " + std::to_string(count) +
                 " units failed (" + UnitList(failed) + "); " + UnitList(done) + " completed",
             false);
    return outcome;
}

int CaptureMain(int argc, char** argv, const CaptureRequest& request) {
    return RunOnConsole(argc, argv, [&](const CaptureReport& report, const CaptureSignals& hooks) {
        const CaptureOutcome outcome = RunCaptureCommand(request, report, hooks);
        return std::make_pair(outcome.Status, outcome.Out);
    });
}
