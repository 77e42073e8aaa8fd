/*
 * Turns the --capture command line into a checked request, or into one line of error, and works
 * out what each kit of a request has to do. Parsing walks the arguments once and stops at the
 * first error; rules about combinations of options are applied after that. The options on how to
 * capture have a parser of their own, which works on a request and a checker passed in by its
 * caller. The remaining functions spread a finished request over its units, giving each its
 * targets, file names and seed.
 */
#include "CaptureArguments.h"

#include "CommandLineOption.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

// The upper limits accepted by the options below. The usage text spells out the same numbers, as
// it does MaxUnits, so a change here has to be made there too.
constexpr int MaxChannel = 7;
constexpr int MaxSamples = 8192;
constexpr int MaxRuns = 1000;

} // namespace

// The parser fills Port before it adds to MorePorts, so putting Port in front keeps the order of
// the command line: unit 1 is the first --port.
std::vector<std::string> CaptureRequest::AllPorts() const {
    std::vector<std::string> ports;
    if (Port)
        ports.push_back(*Port);
    ports.insert(ports.end(), MorePorts.begin(), MorePorts.end());
    return ports;
}

// At least 1 in both cases: Units is 0 when --units was not given, and a request without a port
// still counts as one unit.
int CaptureRequest::UnitCount() const {
    return Simulate ? std::max(Units, 1) : std::max<int>(int(AllPorts().size()), 1);
}

// Picks the targets that concern one unit and gives them their final file names. With two kits, a
// shared target "cap.txt" becomes "cap-unit2.txt" for unit 2; a target that already belongs to
// unit 2 keeps its name, and one for unit 1 is left out. With a single unit no name is changed.
std::vector<CaptureTarget> CaptureRequest::UnitTargets(int unit) const {
    const bool several = UnitCount() > 1;
    std::vector<CaptureTarget> targets;
    // Each target is taken by value, so renaming it and setting its unit leave the request as it
    // was and the next unit starts from the plain names.
    for (CaptureTarget target : AllTargets()) {
        if (target.Unit != 0 && target.Unit != unit)
            continue;
        if (target.Unit == 0 && several)
            target.Out = UnitFileName(target.Out, unit);
        // Set after the tests above, which still need to see the 0 of a shared target.
        target.Unit = unit;
        targets.push_back(std::move(target));
    }
    return targets;
}

// Only the last extension counts as one: "runs/cap.tar.gz" gives "runs/cap.tar-unit2.gz" for unit
// 2. A name such as ".cap" is all stem and becomes ".cap-unit2".
std::string UnitFileName(const std::string& out, int unit) {
    const std::filesystem::path path(out);
    const std::string suffix = "-unit" + std::to_string(unit);
    // A name without a stem ("folder/") keeps its unit at the end.
    if (!path.has_stem())
        return out + suffix;
    std::filesystem::path named = path;
    named.replace_filename(path.stem().string() + suffix + path.extension().string());
    return named.string();
}

uint64_t UnitSeed(uint64_t optionsSeed, int unit) {
    // Units count from 1: seed 7 gives 7 to unit 1 and 9 to unit 3. The sum is unsigned, so the
    // largest seed wraps to 0 for unit 2 without undefined behaviour.
    return optionsSeed + uint64_t(unit - 1);
}

QString UnitsProblem(const CaptureRequest& request) {
    if (request.Simulate && request.Port)
        return "--simulate and --port exclude each other: choose one";
    // A request with both --simulate and --port has been answered above, so here the port only
    // decides which advice is given.
    if (request.Units != 0 && !request.Simulate)
        return request.Port ? "--units counts simulated kits: with --port, give --port once for "
                              "each kit"
                            : "--units needs --simulate";
    return {};
}

bool IsCaptureCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--capture") == 0)
            return true;
    return false;
}

// Returns the option's name even if its value was refused: the name says that the argument was
// recognised, the checker holds the error. A caller must therefore look at the error as well, and
// takes an empty result to mean that the argument is for someone else.
std::optional<std::string> ParseCaptureOption(int argc, char** argv, int& i, OptionChecks& check,
                                              CaptureRequest& request) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--fast") == 0) {
        if (check.Once("--fast"))
            request.Fast = true;
        return "--fast";
    }
    if (std::strcmp(arg, "--simulate") == 0 || std::strncmp(arg, "--simulate=", 11) == 0) {
        // "--simulate" has 10 characters, so arg[10] is either '=' or the terminating zero.
        // Without options the request gets an empty string, which still counts as simulating
        // because the optional is set.
        if (check.Once("--simulate"))
            request.Simulate = arg[10] == '=' ? std::string(arg + 11) : std::string();
        return "--simulate";
    }
    // Unlike the other options here, this one is not passed to Once, since repeating it is how
    // further kits are named.
    if (auto value = OptionValue("--port", argc, argv, i, DashedValue::NextOption)) {
        // Given again, it names another kit; the same kit twice is a slip.
        if (check.HasValue("--port", *value)) {
            const std::vector<std::string> ports = request.AllPorts();
            if (std::find(ports.begin(), ports.end(), *value) != ports.end())
                check.Fail(QString("--port %1 is given twice").arg(Shown(*value)));
            else if (!request.Port)
                request.Port = *value;
            else
                request.MorePorts.push_back(*value);
        }
        return "--port";
    }
    if (auto value = OptionValue("--units", argc, argv, i, DashedValue::NextOption)) {
        // The checks are chained so that the first failure ends them, and a refused value leaves
        // the request's default in place. The numeric options below follow the same pattern.
        if (check.Once("--units") && check.HasValue("--units", *value))
            if (auto n = check.WholeNumber("--units", *value, 1, MaxUnits))
                request.Units = *n;
        return "--units";
    }
    if (auto value = OptionValue("--samples", argc, argv, i, DashedValue::NextOption)) {
        if (check.Once("--samples") && check.HasValue("--samples", *value))
            if (auto n = check.WholeNumber("--samples", *value, 1, MaxSamples))
                request.Samples = *n;
        return "--samples";
    }
    if (auto value = OptionValue("--runs", argc, argv, i, DashedValue::NextOption)) {
        if (check.Once("--runs") && check.HasValue("--runs", *value))
            if (auto n = check.WholeNumber("--runs", *value, 1, MaxRuns))
                request.Runs = *n;
        return "--runs";
    }
    if (auto value = OptionValue("--coding", argc, argv, i, DashedValue::NextOption)) {
        // The condition asks whether a word was recognised, not which one it was: a result of
        // false is a valid choice and is assigned as well.
        if (check.Once("--coding") && check.HasValue("--coding", *value))
            if (auto bipolar = check.Pick("--coding", *value, "unipolar", "bipolar"))
                request.Bipolar = *bipolar;
        return "--coding";
    }
    if (auto value = OptionValue("--input", argc, argv, i, DashedValue::NextOption)) {
        if (check.Once("--input") && check.HasValue("--input", *value))
            if (auto differential = check.Pick("--input", *value, "single", "differential"))
                request.Differential = *differential;
        return "--input";
    }
    return std::nullopt;
}

// Gives either a request or an error, never both: the request is moved into the result only in the
// last branch, once all checks have passed.
CaptureParse ParseCaptureArguments(int argc, char** argv) {
    CaptureParse result;
    CaptureRequest request;
    // The checker is built on this same string, so an error it reports ends the loop below without
    // a return value being passed along.
    QString& error = result.Error;
    bool outGiven = false;
    OptionChecks check(error);
    for (int i = 1; i < argc && error.isEmpty(); ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--capture") == 0) {
            // The result is not needed: the call is there so that a second --capture is noticed by
            // the checker.
            check.Once("--capture");
        } else if (auto value = OptionValue("--channel", argc, argv, i, DashedValue::NextOption)) {
            if (check.Once("--channel") && check.HasValue("--channel", *value))
                if (auto n = check.WholeNumber("--channel", *value, 0, MaxChannel))
                    request.Channel = *n;
        } else if (ParseCaptureOption(argc, argv, i, check, request)) {
        } else if (auto value = OptionValue("--out", argc, argv, i, DashedValue::NextOption)) {
            if (check.Once("--out") && check.HasValue("--out", *value)) {
                request.Out = *value;
                // Noted separately so that the check at the end does not depend on the contents of
                // Out.
                outGiven = true;
            }
        } else {
            error = QString("--capture does not take %1").arg(Quoted(arg));
        }
    }
    // An error in a single argument is reported before the combinations are looked at, as the
    // request may be only partly filled by then.
    if (!error.isEmpty())
        return result;
    // Conflicts come before omissions: --units alone is told that it needs --simulate, not that
    // --capture lacks a kit.
    if (const QString problem = UnitsProblem(request); !problem.isEmpty())
        error = problem;
    else if (!request.Simulate && !request.Port)
        error = "--capture needs --simulate or --port DEVICE";
    else if (!outGiven)
        error = "--capture needs --out FILE";
    else
        result.Request = std::move(request);
    return result;
}

QString CaptureUsage() {
    return "       qdc7316 --capture (--simulate[=OPTIONS] [--units N] | --port DEVICE...)\n"
           "               [--channel N] [--coding unipolar|bipolar]\n"
           "               [--input single|differential] [--samples N] [--runs R] [--fast]\n"
           "               --out FILE\n"
           "  --capture             connect, take R bursts of N samples (1 ... 8192, default\n"
           "                        8192; R 1 ... 1000, default 1) of channel N (0 ... 7) and\n"
           "                        write them as one measurement file, without a window.\n"
           "                        --fast uses the fast firmware load and prompt-ended\n"
           "                        replies for this run. With --simulate the simulated\n"
           "                        module runs as fast as the machine allows. FILE may be\n"
           "                        a device or FIFO (written directly, never replaced; a\n"
           "                        FIFO once a reader opens it, waiting at most 10 s), but\n"
           "                        never a file the command reads or writes besides.\n"
           "                        Several kits: --port once for each, or --units N (1 ...\n"
           "                        16) simulated kits, unit k with the options' seed + k - 1;\n"
           "                        each unit's runs go to FILE named for it (cap-unit2.txt).\n"
           "                        Exit status 0 done, 1 stdout not written, 2 bad\n"
           "                        arguments, 3 no module found, 4 link failure (the runs\n"
           "                        so far are saved), 5 captured but not saved (the runs\n"
           "                        are kept in the file named), 6 some units failed and\n"
           "                        others completed, 130/143 stopped by Ctrl-C or SIGTERM\n"
           "                        (the runs so far are saved)\n";
}
