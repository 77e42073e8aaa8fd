#include "HistoryLines.h"

namespace {
const QString LineFeedMark = QStringLiteral("{0x0A}");

// Where text may be cut at most `room` characters in: never inside a byte mark.
qsizetype CutWithin(const QString& text, qsizetype room) {
    if (room <= 0)
        return 0;
    if (room >= text.size())
        return text.size();
    const qsizetype brace = text.lastIndexOf('{', room - 1);
    if (brace >= 0 && brace + LineFeedMark.size() > room && text.mid(brace, 3) == "{0x")
        return brace;
    return room;
}
} // namespace

void THistoryLines::Tell(Change::Kind what, const QString& text) {
    if (FWatcher)
        FWatcher({what, text});
}

void THistoryLines::Add(const QString& line) {
    // A CR, LF or CR LF ends its line; the rest starts the next one.
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c != '\r' && c != '\n')
            continue;
        if (c == '\r' && i + 1 < line.size() && line[i + 1] == '\n')
            ++i;
        if (i + 1 < line.size()) {
            AddOne(line.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    AddOne(line.mid(start));
}

void THistoryLines::AddOne(const QString& line) {
    FLines.append(line);
    Tell(Change::Kind::Added, line);
}

void THistoryLines::AppendToLast(const QString& text) {
    QString rest = text;
    while (!rest.isEmpty()) {
        const QString& last = FLines.last();
        // A line feed mark starts a line unless the line is still empty.
        const qsizetype feed = rest.indexOf(LineFeedMark, last.isEmpty() ? 1 : 0);
        const QString upToFeed = feed < 0 ? rest : rest.left(feed);
        const qsizetype take = CutWithin(upToFeed, MaxLineLength - last.size());
        if (take > 0) {
            ExtendLast(rest.left(take));
            rest.remove(0, take);
        }
        if (!rest.isEmpty())
            AddOne(QString());
    }
}

void THistoryLines::ExtendLast(const QString& text) {
    FLines.last() += text;
    Tell(Change::Kind::Extended, text);
}

void THistoryLines::ReplaceLast(const QString& line) {
    FLines.last() = line;
    Tell(Change::Kind::Replaced, line);
}

void THistoryLines::DeleteFirst() {
    if (FLines.isEmpty())
        return;
    FLines.removeFirst();
    Tell(Change::Kind::FirstDeleted);
}

void THistoryLines::Clear() {
    SetLines({});
}

void THistoryLines::SetLines(const QStringList& lines) {
    FLines = lines;
    Tell(Change::Kind::Reset);
}
