/*
 * Turns the command line of --report into a request or a one-line error. The loop hands each
 * argument to the first parser that knows it; options shared with the capture are gathered in a
 * CaptureRequest and copied over afterwards. Rules that involve several options are checked only
 * once the whole line is read, as the options may come in any order. All steps write to the same
 * error text, and the request is handed out only when it is still empty.
 */
#include "ReportArguments.h"

#include "CaptureArguments.h"
#include "CommandLineOption.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The list that "all" stands for and the text of the error spell out 0 to 7 themselves, so they
// change together with this.
constexpr int MaxChannel = 7;
// Volts a signal may have: the converter's inputs take 0 ... 4.096 V and the
// simulated ones -20 ... 20.
constexpr double MaxVolts = 20.0;

// "all", or channel numbers separated by commas, each once.
std::optional<std::vector<int>> ChannelList(const std::string& value, QString& error) {
    if (value == "all")
        return std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<int> channels;
    // The order given is kept, so "3, 0" gives 3 and then 0. An empty part, as in "0,,3", is no
    // number and refuses the whole list.
    for (const QString& part : QString::fromStdString(value).split(',')) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (!ok || n < 0 || n > MaxChannel) {
            error = QString("--channel takes channels 0 ... 7 separated by commas, or all, not %1")
                        .arg(Quoted(value));
            return std::nullopt;
        }
        // Numbers are compared, not their text, so "3,03" names channel 3 twice.
        if (std::find(channels.begin(), channels.end(), n) != channels.end()) {
            error = QString("--channel names channel %1 twice").arg(n);
            return std::nullopt;
        }
        channels.push_back(n);
    }
    return channels;
}

// "AMPLITUDE[:OFFSET]" in volts, one for every channel or separated by
// commas one for each; the offset defaults to mid-range as the simulated
// inputs' does.
std::optional<std::vector<std::pair<double, double>>> SignalsOf(const std::string& value,
                                                                QString& error) {
    // Pairs of amplitude and offset, in the order given: "2:1.5,1" gives (2, 1.5) and (1, 2.048).
    std::vector<std::pair<double, double>> sines;
    for (const QString& signal : QString::fromStdString(value).split(',')) {
        const QStringList parts = signal.trimmed().split(':');
        // More than one colon, as in "1:2:3", is refused. The split yields at least one part even
        // for an empty text, so parts[0] exists.
        bool ok = parts.size() <= 2;
        const double amplitude = ok ? parts[0].toDouble(&ok) : 0.0;
        bool offsetOk = true;
        const double offset = parts.size() == 2 ? parts[1].toDouble(&offsetOk) : 2.048;
        // The amplitude's test is written as a negated range so that a NaN, for which every
        // comparison is false, fails it. The offset needs isfinite for the same reason: abs(NaN) >
        // MaxVolts would let it pass. The offset may be negative, the amplitude may not.
        if (!ok || !offsetOk || !(amplitude > 0 && amplitude <= MaxVolts) ||
            !std::isfinite(offset) || std::abs(offset) > MaxVolts) {
            error = QString("--signal takes the applied sine's amplitude and offset in volts, "
                            "AMPLITUDE[:OFFSET] (0 < AMPLITUDE <= 20), for every channel or "
                            "one for each separated by commas, not \"%1\"")
                        .arg(QString::fromStdString(value));
            return std::nullopt;
        }
        sines.emplace_back(amplitude, offset);
    }
    return sines;
}

} // namespace

bool IsReportCommand(int argc, char** argv) {
    // Looks at every argument, so --report need not come first. The nine characters compared
    // include the equals sign, which keeps a longer name such as "--reports" from matching.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--report") == 0 || std::strncmp(argv[i], "--report=", 9) == 0)
            return true;
    return false;
}

ReportParse ParseReportArguments(int argc, char** argv) {
    ReportParse result;
    ReportRequest request;
    QString& error = result.Error;
    std::vector<std::string> captureOnly; // options that make no sense with files
    OptionChecks check(error);
    // How to capture, in the capture's own terms; the report's defaults first.
    CaptureRequest capture;
    // Both values are copied back after the loop, so without this step the capture's own defaults
    // would replace the report's.
    capture.Runs = request.Runs;
    capture.Samples = request.Samples;
    for (int i = 0; i < argc; ++i)
        request.Arguments.emplace_back(argv[i]);
    // Ends at the first error, so a later argument cannot overwrite its message. OptionValue moves
    // i past a separate value, which is why a value does not turn up below as a file name.
    for (int i = 1; i < argc && error.isEmpty(); ++i) {
        const char* arg = argv[i];
        if (auto value = OptionValue("--report", argc, argv, i, DashedValue::NextOption)) {
            if (check.Once("--report") && check.HasValue("--report", *value))
                request.Out = *value;
        } else if (auto value = OptionValue("--channel", argc, argv, i, DashedValue::NextOption)) {
            if (check.Once("--channel") && check.HasValue("--channel", *value))
                if (auto channels = ChannelList(*value, error))
                    request.Channels = std::move(*channels);
        } else if (auto name = ParseCaptureOption(argc, argv, i, check, capture)) {
            // Noted here and judged after the loop, since the files may follow the option.
            // --coding is not among them and is accepted with files too.
            if (*name == "--fast" || *name == "--samples" || *name == "--runs" ||
                *name == "--input" || *name == "--units")
                captureOnly.push_back(*name);
        } else if (auto value = OptionValue("--signal", argc, argv, i, DashedValue::NextOption)) {
            if (check.Once("--signal") && check.HasValue("--signal", *value))
                if (auto sines = SignalsOf(*value, error))
                    request.Signals = std::move(*sines);
        } else if (arg[0] == '-' && arg[1] != '\0') {
            // Reached only when no parser above knew the option. A lone "-" is left to the next
            // branch, which has a message of its own.
            error = QString("--report does not take %1").arg(Quoted(arg));
        } else if (std::strcmp(arg, "-") == 0) {
            error = "--report reads measurement files by name, not standard input";
        } else {
            request.Files.emplace_back(arg);
        }
    }
    if (!error.isEmpty())
        return result;
    request.Simulate = capture.Simulate;
    request.Port = capture.Port;
    request.MorePorts = capture.MorePorts;
    request.Units = capture.Units;
    request.Samples = capture.Samples;
    request.Runs = capture.Runs;
    request.Bipolar = capture.Bipolar;
    request.Differential = capture.Differential;
    request.Fast = capture.Fast;
    // Counts kinds of source, not items: three files count as one, while --simulate with a file
    // makes two and is refused.
    const int sources = int(request.Simulate.has_value()) + int(request.Port.has_value()) +
                        int(!request.Files.empty());
    // Only the first problem found is reported. The number of signals is checked last: a single
    // one serves every channel, but two signals for --channel 0,1,2 are refused. Without --channel
    // one channel is assumed, hence the minimum of 1. With files the number is not compared here.
    if (request.Out.empty())
        error = "--report needs the page's name: --report OUT.html";
    else if (sources == 0)
        error = "--report needs --simulate, --port DEVICE or measurement files";
    else if (sources > 1)
        error = "--report takes one of --simulate, --port DEVICE or measurement files";
    else if (!request.Files.empty() && !captureOnly.empty())
        error = QString("%1 applies to a capture, not to files")
                    .arg(QString::fromStdString(captureOnly.front()));
    else if (const QString problem = UnitsProblem(capture); !problem.isEmpty())
        error = problem;
    else if (const std::size_t channels = std::max<std::size_t>(request.Channels.size(), 1);
             request.Files.empty() && request.Signals.size() > 1 &&
             request.Signals.size() != channels)
        error = QString("--signal gives %1 signals for %2 channels: give one for every channel "
                        "or one for each channel of --channel")
                    .arg(request.Signals.size())
                    .arg(channels);
    else
        result.Request = std::move(request);
    return result;
}

QString ReportUsage() {
    // The defaults 4 and 8192 are written out in this text, while the parser takes its own from
    // ReportRequest; a change to one needs the other.
    return "       qdc7316 --report OUT.html (--simulate[=OPTIONS] [--units N] | --port DEVICE...\n"
           "               | FILE...)\n"
           "               [--channel N[,N...]|all] [--samples N] [--runs R]\n"
           "               [--coding unipolar|bipolar] [--input single|differential]\n"
           "               [--signal AMPLITUDE[:OFFSET][,...]] [--fast]\n"
           "  --report              characterise the converter: with a module, capture R runs\n"
           "                        (default 4) of N samples (default 8192) of each channel\n"
           "                        named (default 0) into OUT-chN.txt beside the page; with\n"
           "                        files, read them instead. Then write one self-contained\n"
           "                        HTML page: set-up, dynamic figures per run and over the\n"
           "                        runs, the IEEE 1057 sine fit, DNL/INL, missing codes,\n"
           "                        offset and gain error (against --signal, the applied\n"
           "                        sine in volts, one for every channel or one for each in\n"
           "                        order; known by itself on the simulated module),\n"
           "                        plots and the analysis's notes. Several kits (--port\n"
           "                        once for each, or --units N): OUT-unitK-chN.txt, a\n"
           "                        section per unit and the units compared. Exit status\n"
           "                        as --capture's.\n";
}
