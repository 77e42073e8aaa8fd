// Queries to the running kit firmware: the query goes out with echo, the reply
// is collected until it is whole (a reply of a known form) or the line is quiet
// (a free-form one), and the final prompt is removed.
#include "SerialLink.h"

#include "TickCounter.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
const char* const Failure = "FAILURE";
constexpr uint64_t PromptGraceBits = 11;
constexpr uint32_t EchoLimit = 3000;

// Sends a query of a known form a character at a time, each echo awaited as
// the serial layer does. A wrong byte followed by a prompt is the module's
// answer to what it took instead (or to the query, its echo damaged): no echo
// is coming, so the wait ends there rather than after the echo time. False
// when an echo did not come back; the rest of the query is then not sent.
bool SendKnownQuery(TSerialLink& link, const char* query, QByteArray& instead) {
    for (const char* p = query; *p; ++p) {
        if (!link.WriteCharNoEcho(*p))
            return false;
        const uint32_t start = GetTickCount();
        bool echoed = false;
        while (!echoed && GetTickCount() - start < EchoLimit && link.PortOpen() &&
               !link.Stopping()) {
            char echo[2] = {0, 0};
            if (!link.ReadString(echo, sizeof echo)) {
                link.WaitForInput(start, EchoLimit);
                continue;
            }
            echoed = echo[0] == *p;
            if (!echoed) {
                instead += echo;
                // A lone prompt is the end of something earlier, held back.
                if (instead.size() > 1 && instead.endsWith('>'))
                    return false;
            }
        }
        if (!echoed)
            return false;
    }
    return true;
}
} // namespace

const char* TSerialLink::AppQuery(const QString& query) {
    return AppQuery(query.toLatin1().constData());
}

const char* TSerialLink::AppQuery(const char* query) {
    return AppQuery(query, ReplyFormOf(query ? query : ""));
}

const char* TSerialLink::AppQuery(const char* query, ReplyForm form) {
    if (!AppEnabled)
        return Failure;
    char* const ReplyBuffer = FReplyBuffer;

    ReplyBuffer[0] = '\0';
    size_t length = 0;
    auto take = [&length, ReplyBuffer](const char* received) {
        const size_t chunk = std::min(strlen(received), ReplyBufferSize - 1 - length);
        memcpy(ReplyBuffer + length, received, chunk);
        length += chunk;
        ReplyBuffer[length] = '\0';
    };
    if (form != ReplyForm::FreeForm) {
        QByteArray instead;
        if (!SendKnownQuery(*this, query, instead) && !instead.isEmpty()) {
            // Not an answer to this query: its rest is read off the line, so
            // that the next query reads its own reply.
            take((instead + ReadUntil(AppQueryTimeout, AppReplyLimit)).constData());
            LastReplyEnd = ReplyEnd::Damaged;
        } else {
            // A reply of a known form ends when it is whole: a pause inside it
            // (an adapter holding bytes, a busy machine) does not cut it short.
            ReplyProgress progress = ReplyProgress::Partial;
            QByteArray reply =
                ReadUntil(AppReplyLimit, UINT32_MAX, [form, &progress](const QByteArray& text) {
                    progress = ReplyProgressOf(form, {text.constData(), std::size_t(text.size())});
                    return progress != ReplyProgress::Partial;
                });
            // A damaged reply can be longer than its form: what is left of it
            // would be taken for the next reply, so it is read to its end.
            if (progress == ReplyProgress::Malformed)
                reply += ReadUntil(AppQueryTimeout, AppReplyLimit);
            LastReplyEnd = progress == ReplyProgress::Whole       ? ReplyEnd::Whole
                           : progress == ReplyProgress::Malformed ? ReplyEnd::Damaged
                                                                  : ReplyEnd::TooLate;
            take(reply.constData());
        }
    } else {
        WriteStringWaitForEcho(query);
        // A prompt ends the reply when no byte follows it within one frame and a
        // tenth: at 8N1 a byte sent straight after a ">" inside the text arrives
        // ten bit times after it, so the final prompt is told apart at little cost.
        const bool promptEnds = PromptEndedReplies;
        const uint64_t promptGrace =
            PromptGraceBits * 1'000'000ull / std::max<uint32_t>(PortSettings.BaudRate, 1);
        uint64_t lastByteAt = 0;
        uint32_t quietSince = GetTickCount();
        while (PortOpen() && !Stopping()) {
            if (ReadString(RxBuffer, RxBufferSize)) {
                take(RxBuffer);
                quietSince = GetTickCount();
                lastByteAt = platform::Clock().NowMicros();
                continue;
            }
            const uint32_t quiet = GetTickCount() - quietSince;
            if (quiet >= AppQueryTimeout)
                break;
            uint32_t wait = AppQueryTimeout - quiet;
            if (promptEnds && length > 0 && ReplyBuffer[length - 1] == '>') {
                const uint64_t since = platform::Clock().NowMicros() - lastByteAt;
                if (since >= promptGrace)
                    break;
                wait = std::min<uint32_t>(wait, uint32_t((promptGrace - since + 999) / 1000));
            }
            WaitForInput(GetTickCount(), wait);
        }
    }
    if (length > 0 && ReplyBuffer[length - 1] == '>')
        ReplyBuffer[length - 1] = '\0';
    return ReplyBuffer;
}

void TSerialLink::ConsoleSend(const QByteArray& text) {
    WriteStringNoEcho(text.constData());
    ReadUntil(AppQueryTimeout, UINT32_MAX);
}

void TSerialLink::ConsoleSendWaitEcho(const QByteArray& text) {
    WriteStringWaitForEcho(text.constData());
    ReadUntil(AppQueryTimeout, UINT32_MAX);
}

void TSerialLink::ConsoleReceive() {
    ReadString(RxBuffer, RxBufferSize);
}
