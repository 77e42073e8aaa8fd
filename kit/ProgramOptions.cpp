/*
 * Reads the command line into one ProgramOptions for the modes the program can start in. Report
 * and capture command lines go whole to their own parsers and return early. Everything else runs
 * through one loop that collects window options, the settings of an analysis and its files, with
 * ParseAnalyzeOption filling the request. Only after the loop is it decided whether that request
 * is handed over, because the options may stand before --analyze. A problem ends up as text in the
 * error field.
 */
#include "ProgramOptions.h"

#include "CommandLineOption.h"

#include <QCoreApplication>

#include <cmath>
#include <cstring>

namespace {

// The options that only --analyze takes; false when arg is none of them.
bool ParseAnalyzeOption(int argc, char** argv, int& i, AnalyzeRequest& request, QString& error) {
    if (auto value = OptionValue("--channel", argc, argv, i)) {
        bool ok = false;
        // The number is stored before it is checked. A failed toInt gives 0, so reading it back is
        // defined, and the caller drops the whole request once error is set.
        request.Channel = QString::fromStdString(*value).toInt(&ok);
        // Channel 0 is valid, so only negative numbers and text that is no number are refused.
        if (!ok || *request.Channel < 0)
            error = QString("--channel needs a channel number, not %1").arg(Quoted(*value));
    } else if (auto value = OptionValue("--rate", argc, argv, i)) {
        bool ok = false;
        const double rate = QString::fromStdString(*value).toDouble(&ok);
        // Written as !(rate > 0) so that NaN is refused too, since every comparison with NaN is
        // false; isfinite then catches infinity, which is above 0.
        if (!ok || !(rate > 0) || !std::isfinite(rate))
            error = QString("--rate needs samples per second above 0, not %1").arg(Quoted(*value));
        request.Rate = rate;
    } else if (auto value = OptionValue("--window", argc, argv, i)) {
        if (auto kind = analysis::ParseWindowName(*value))
            request.Window = *kind;
        else
            error = QString("--window is blackman-harris, hann or rectangular, not %1")
                        .arg(Quoted(*value));
    } else if (auto value = OptionValue("--input", argc, argv, i)) {
        if (*value == "sine")
            request.Input = analysis::InputShape::Sine;
        else if (*value == "ramp")
            request.Input = analysis::InputShape::Ramp;
        else
            error = QString("--input is sine or ramp, not %1").arg(Quoted(*value));
    } else if (auto value = OptionValue("--coding", argc, argv, i)) {
        // Both words assign the flag, so when the option is repeated the later one wins: bipolar
        // followed by unipolar ends as false.
        if (*value == "unipolar" || *value == "bipolar")
            request.Bipolar = *value == "bipolar";
        else
            error = QString("--coding is unipolar or bipolar, not %1").arg(Quoted(*value));
    } else if (auto value = OptionValue("--run", argc, argv, i)) {
        bool ok = false;
        request.Run = QString::fromStdString(*value).toInt(&ok);
        // Runs count from 1, unlike channels, so 0 is an error here.
        if (!ok || *request.Run < 1)
            error = QString("--run needs a run number from 1, not %1").arg(Quoted(*value));
    } else if (auto value = OptionValue("--stdin-limit", argc, argv, i)) {
        bool ok = false;
        // Read as 64 bits unsigned. The largest size accepted, 2^40 MiB, is 2^60 bytes, which
        // still fits a 64-bit count.
        const qulonglong mib = QString::fromStdString(*value).toULongLong(&ok);
        // Beyond 2^40 MiB the byte count would overflow.
        if (!ok || mib == 0 || mib > (qulonglong(1) << 40))
            error =
                QString("--stdin-limit needs a size in MiB above 0, not %1").arg(Quoted(*value));
        else
            request.StdinLimitMiB = std::size_t(mib);
    } else {
        // Not an analysis option: the caller goes on to try Qt's options and file names.
        return false;
    }
    // True means the option was recognised, even when its value was bad; the caller learns of that
    // from error alone.
    return true;
}

} // namespace

ProgramOptions ParseProgramOptions(int argc, char** argv) {
    ProgramOptions options;
    // Tested before capture, so a command line that both tests would accept is taken as a report.
    // Neither of these early returns reaches the loop below, so help and simulate stay unset here.
    if (IsReportCommand(argc, argv)) {
        ReportParse report = ParseReportArguments(argc, argv);
        options.error = report.Error;
        options.report = std::move(report.Request);
        return options;
    }
    if (IsCaptureCommand(argc, argv)) {
        // Its own options, some of the same names as --analyze's with other values.
        CaptureParse capture = ParseCaptureArguments(argc, argv);
        options.error = capture.Error;
        options.capture = std::move(capture.Request);
        return options;
    }
    AnalyzeRequest request;
    bool analyze = false;
    bool analyzeOptions = false;
    // Stops at the first error, so the message names the first bad argument. The index also moves
    // inside the body, where an option takes the argument after it.
    for (int i = 1; i < argc && options.error.isEmpty(); ++i) {
        const char* arg = argv[i];
        // The order of these tests matters. A lone "-" has to be caught before the general test
        // for a leading dash, which would call it unknown. The value after -platform or -style is
        // skipped so that it does not become a file: "--analyze a.TXT -platform offscreen -" gives
        // the files a.TXT and "-". Names are collected only once --analyze has been seen.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            options.help = true;
        else if (std::strcmp(arg, "--simulate") == 0)
            options.simulate = "";
        else if (std::strncmp(arg, "--simulate=", 11) == 0)
            options.simulate = arg + 11;
        else if (std::strcmp(arg, "--analyze") == 0)
            analyze = true;
        else if (ParseAnalyzeOption(argc, argv, i, request, options.error))
            analyzeOptions = true;
        else if (std::strcmp(arg, "-platform") == 0 || std::strcmp(arg, "-style") == 0)
            ++i; // Qt's own, with its value
        else if (analyze && std::strcmp(arg, "-") == 0)
            request.Files.emplace_back(arg); // standard input
        else if (arg[0] == '-' && !QString(arg).startsWith("-platform") &&
                 !QString(arg).startsWith("-style"))
            options.error = QString("unknown option: %1").arg(Quoted(arg));
        else if (analyze)
            request.Files.emplace_back(arg);
    }
    // Leaves before the checks below, which could replace the message with a less exact one;
    // analyze stays unset.
    if (!options.error.isEmpty())
        return options;
    // Checked after the loop so that "--channel 2 --analyze a.TXT" is accepted. With neither
    // --analyze nor its options nothing is set here, and the program is left to its windows.
    if (analyzeOptions && !analyze)
        options.error =
            "--channel, --rate, --window, --input, --coding, --run and --stdin-limit go with "
            "--analyze";
    else if (analyze && request.Files.empty())
        options.error = "--analyze needs at least one measurement file";
    else if (analyze)
        options.analyze = std::move(request);
    return options;
}

// The capture and report options bring their own text, placed between the general options and the
// closing note about ports.
QString ProgramUsage() {
    return "Usage: qdc7316 [--simulate[=OPTIONS]] [--help]\n"
           "       qdc7316 --analyze FILE... [--channel N] [--rate SPS] [--window NAME]\n"
           "               [--input sine|ramp] [--coding unipolar|bipolar] [--run K]\n"
           "               [--stdin-limit MIB]\n"
           "  --simulate[=OPTIONS]  run on the simulated bench instead of real serial ports\n"
           "  --analyze FILE...     print the converter figures of measurement files, one\n"
           "                        name=value line each, and quit without a window. The\n"
           "                        spectrum comes from the first file; the histogram test\n"
           "                        takes the records of all files one after the other\n"
           "  --channel N           the file's channel (column) to analyse; by default the\n"
           "                        first column, other than line numbers, that holds\n"
           "                        anything but zeros\n"
           "  --rate SPS            samples per second; by default the rate that the\n"
           "                        first file's title names (a sampling run: 6 ksps)\n"
           "  --window NAME         blackman-harris (default), hann or rectangular\n"
           "  --input sine|ramp     the input of the histogram test, default sine\n"
           "  --coding unipolar|bipolar\n"
           "                        the code range of files without a settings line:\n"
           "                        0 ... 4095 (default) or -2048 ... 2047\n"
           "  --run K               of a first file that joins sampling runs (its title\n"
           "                        names \"Sample Runs 1-8\"), the run whose spectrum and\n"
           "                        sine fit are taken, default 1; the histogram test\n"
           "                        takes all runs\n"
           "  --stdin-limit MIB     FILE - reads standard input, up to MIB MiB (default 256);\n"
           "                        other files must be regular files\n"
           "  --help                show this text\n" +
           CaptureUsage() + ReportUsage() +
           "Without --simulate the program uses the real serial devices: \\\\.\\COM1 ... "
           "\\\\.\\COM4\n"
           "are /dev/ttyS0 ... /dev/ttyS3; any other name typed in the port box (such as\n"
           "/dev/ttyUSB0) is used as a device path.\n";
}
