// The samples of a burst, brought over one "U" at a time, each checked against
// the address expected next. A reply that is not that sample (damaged on the
// line, refused, late, or of another address) is asked for again: the firmware
// steps back with "-" and tells where it stands, so the sample comes once more
// whether or not the failed exchange had moved it on.
#pragma once
#include "Conversion.h"
#include "ReplyForm.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class SampleTransfer {
public:
    // query: one exchange with the kit firmware; lastEnd: how its reply ended;
    // replyLimit: the link's App Reply Limit in ms, for the messages.
    SampleTransfer(std::function<QByteArray(const char*)> query, std::function<ReplyEnd()> lastEnd,
                   uint32_t replyLimit);

    // How often one sample is asked for in all before the transfer gives up.
    static constexpr int SampleTries = 4;

    struct Fetched {
        bool Ok = false;
        SampleReply Sample;     // when Ok
        QByteArray Reply;       // the last reply, as it came
        std::string Problem;    // when not Ok: what was wrong with the last reply
        bool EndOfData = false; // the firmware said it has no more samples
    };
    // The sample whose record is at `address` (the low byte), asked again as
    // often as it takes, up to SampleTries. The next record lies Sample.step on.
    Fetched Fetch(uint8_t address);
    // Samples asked for again since the transfer was made.
    uint64_t Repeats() const { return FRepeats; }

private:
    // One "U": the sample at `address`, or nothing (with FProblem said).
    std::optional<SampleReply> Ask(uint8_t address, QByteArray& reply);
    // Moves the firmware back to the record at `address`; false when the
    // exchanges on the way failed.
    bool BackTo(uint8_t address);
    std::optional<uint8_t> StepBack();
    std::string Problem(const QByteArray& reply, const SampleReply& parsed) const;
    // Keeps the first reply of this sample's tries that did not come in time.
    void NoteLate(const QByteArray& reply);

    std::function<QByteArray(const char*)> FQuery;
    std::function<ReplyEnd()> FLastEnd;
    uint32_t FReplyLimit;
    uint64_t FRepeats = 0;
    std::string FProblem;
    std::string FLateProblem;
    bool FEndOfData = false;
    bool FClosed = false;
};
