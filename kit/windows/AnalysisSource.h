// What the Analysis window needs of the window whose records it analyses: the
// channels and their records, the rate they were taken at and a file name to
// offer, and where each sampling run begins when several were joined. The
// graph window provides it, so the Analysis window knows no graph.
#pragma once
#include "ReportFigures.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class AnalysisSource {
public:
    struct Channel {
        int Number = 0;
        QString Name; // "Channel 2"
    };
    // One channel's values in codes, oldest first, without the slots that
    // hold no reading; the tick count of each when the readings' times are
    // known, else none.
    // Where each run begins in Values (ascending, the first 0), when the
    // record joins sampling runs that are not contiguous in time; empty or
    // one start for a record of one run.
    // RateTicks: the times of the newest readings whose times are known, for
    // the rate when not every value's time is.
    struct Record {
        std::vector<double> Values;
        std::vector<uint32_t> Ticks;
        std::vector<uint32_t> RateTicks;
        std::vector<std::size_t> RunStarts;
    };
    // The rate when the readings' own times are not known.
    struct NominalRate {
        double SamplesPerSecond = 0.0;
        QString Origin; // where it comes from, for the user
    };

    // What the records were taken with, in the terms a capture's settings
    // line records; empty where it is not known.
    struct Setup {
        std::string Module;    // "Alder"
        std::string Port;      // "\\.\COM2"
        std::string Coding;    // "unipolar", "bipolar"
        std::string Input;     // "single-ended", "differential"
        std::string Simulated; // the simulated inputs' options; "simulated" when only that is known
        std::optional<report::AppliedSine> Sine; // the sine on the channel
        std::string SineOrigin;                  // "the simulated input's"
    };

    virtual ~AnalysisSource() = default;
    virtual QString SourceTitle() const = 0;
    // Channels that hold values, in ascending order.
    virtual std::vector<Channel> Channels() const = 0;
    // The channel read last, offered first.
    virtual int LatestChannel() const = 0;
    virtual Record ChannelRecord(int channel) const = 0;
    virtual NominalRate Rate() const = 0;
    // A base name for files saved from the analysis.
    virtual QString SuggestedFileName() const = 0;
    virtual Setup TakenWith(int channel) const {
        (void)channel;
        return {};
    }
};
