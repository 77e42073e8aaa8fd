// The command line of qdc7316 --report: a capture of one or more channels, or
// measurement files already saved, and the page to write.
#pragma once
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

struct ReportRequest {
    std::string Out; // the page
    std::optional<std::string> Simulate;
    std::optional<std::string> Port;    // the first kit's
    std::vector<std::string> MorePorts; // one kit on each further --port
    int Units = 0;                      // --units N simulated kits; 0: not given (one)
    std::vector<std::string> Files;     // instead of a module
    // Module: the channels to capture (default 0). Files: the column to take
    // of each (default: the channel the file records, else its first column
    // with data).
    std::vector<int> Channels;
    int Samples = 8192; // per run
    int Runs = 4;
    bool Bipolar = false;
    bool Differential = false;
    bool Fast = false;
    // The sine applied to the inputs, volts: amplitude and offset. One for
    // every channel, or one for each channel of the report in its order.
    // Known by itself on the simulated module.
    std::vector<std::pair<double, double>> Signals;
    std::vector<std::string> Arguments; // the command line as given, for the page
};

struct ReportParse {
    std::optional<ReportRequest> Request;
    QString Error; // one line naming the argument
};

bool IsReportCommand(int argc, char** argv);
ReportParse ParseReportArguments(int argc, char** argv);
QString ReportUsage();
