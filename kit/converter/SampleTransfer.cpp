#include "SampleTransfer.h"

#include <cctype>

namespace {
// Steps the firmware may have to be moved to reach a record again: one lost
// "U" and one step back too many, with room for a step that did not take.
constexpr int MostMoves = 6;
} // namespace

SampleTransfer::SampleTransfer(std::function<QByteArray(const char*)> query,
                               std::function<ReplyEnd()> lastEnd, uint32_t replyLimit)
    : FQuery(std::move(query)), FLastEnd(std::move(lastEnd)), FReplyLimit(replyLimit) {}

SampleTransfer::Fetched SampleTransfer::Fetch(uint8_t address) {
    Fetched fetched;
    FEndOfData = false;
    FClosed = false;
    FLateProblem.clear();
    for (int attempt = 1; attempt <= SampleTries; ++attempt) {
        if (attempt > 1) {
            ++FRepeats;
            if (!BackTo(address)) {
                if (FEndOfData || FClosed)
                    break;
                continue;
            }
        }
        if (const std::optional<SampleReply> sample = Ask(address, fetched.Reply)) {
            fetched.Ok = true;
            fetched.Sample = *sample;
            return fetched;
        }
        if (FEndOfData || FClosed)
            break;
    }
    // A reply held back past the limit throws the exchanges after it out of
    // step (its rest comes in their place): it, not their damage, is the fault.
    fetched.Problem = FLateProblem.empty() ? FProblem : FLateProblem;
    if (!FEndOfData && !FClosed && SampleTries > 1)
        fetched.Problem += " (asked " + std::to_string(SampleTries) + " times)";
    fetched.EndOfData = FEndOfData;
    return fetched;
}

std::optional<SampleReply> SampleTransfer::Ask(uint8_t address, QByteArray& reply) {
    reply = FQuery("U");
    const SampleReply parsed = ParseSampleReply(reply);
    const bool whole = FLastEnd() == ReplyEnd::Whole;
    if (whole && parsed.kind == SampleReply::Kind::Sample && parsed.wellFormed &&
        parsed.address == address)
        return parsed;
    // Only a whole "END." is the firmware's own end; a prompt garbled into a
    // "." is damage.
    FEndOfData = whole && parsed.kind == SampleReply::Kind::EndOfData;
    FClosed = reply == "FAILURE";
    FProblem = Problem(reply, parsed);
    NoteLate(reply);
    return std::nullopt;
}

std::optional<uint8_t> SampleTransfer::StepBack() {
    const QByteArray reply = FQuery("-");
    if (FLastEnd() == ReplyEnd::Whole && reply.size() == 2 &&
        std::isxdigit(static_cast<unsigned char>(reply[0])) &&
        std::isxdigit(static_cast<unsigned char>(reply[1])))
        return uint8_t(reply.toUInt(nullptr, 16));
    // The sample's own reply says what went wrong; a step back that failed
    // only costs a try.
    FClosed = reply == "FAILURE";
    if (FClosed)
        FProblem = Problem(reply, {});
    NoteLate(reply);
    return std::nullopt;
}

bool SampleTransfer::BackTo(uint8_t address) {
    // The step back answers with the address of the record the next "U" brings.
    std::optional<uint8_t> at = StepBack();
    for (int move = 0; at && move < MostMoves; ++move) {
        const int8_t ahead = int8_t(uint8_t(*at - address));
        if (ahead == 0)
            return true;
        if (ahead > 0) {
            at = StepBack();
            continue;
        }
        // Behind: the failed "U" never reached the firmware, and the step back
        // went one record too far. Forward again, each address checked.
        QByteArray reply;
        const std::optional<SampleReply> passed = Ask(*at, reply);
        at = passed ? std::optional<uint8_t>(uint8_t(*at + passed->step)) : std::nullopt;
    }
    return false;
}

void SampleTransfer::NoteLate(const QByteArray& reply) {
    if (FLateProblem.empty() && FLastEnd() == ReplyEnd::TooLate)
        FLateProblem = Problem(reply, {});
}

std::string SampleTransfer::Problem(const QByteArray& reply, const SampleReply& parsed) const {
    const std::string quoted = "\"" + reply.toStdString() + "\"";
    const std::string limit =
        " within " + std::to_string(FReplyLimit) + " ms (the App Reply Limit)";
    if (reply == "FAILURE")
        return "the link is closed";
    const ReplyEnd end = FLastEnd();
    if (end == ReplyEnd::TooLate)
        return reply.isEmpty() ? "no reply came" + limit
                               : "the reply did not come whole" + limit + ": " + quoted;
    if (end == ReplyEnd::Whole && reply == "END.") // the firmware's own words for an empty memory
        return "the module had no more samples";
    if (end == ReplyEnd::Damaged || parsed.kind != SampleReply::Kind::Sample || !parsed.wellFormed)
        return "the reply was damaged on the line: " + quoted;
    return "unexpected reply " + quoted + " (not the next address)";
}
