#include "HistoryMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {
// A line break inside a line would start a display line of its own, and the
// display would no longer match the list line for line: show it as a mark.
QString Shown(QString text) {
    text.replace(QChar('\r'), QStringLiteral("{0x0D}"));
    text.replace(QChar('\n'), QStringLiteral("{0x0A}"));
    text.replace(QChar::LineSeparator, QStringLiteral("{0x2028}"));
    text.replace(QChar::ParagraphSeparator, QStringLiteral("{0x2029}"));
    return text;
}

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

THistoryMemo::THistoryMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Nothing here is undoable; an undo record of every chunk would grow all session.
    setUndoRedoEnabled(false);
    // A line longer than the view continues below instead of off to the right.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void THistoryMemo::Add(const QString& line) {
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

void THistoryMemo::AddOne(const QString& line) {
    FLines.append(line);
    if (FLines.size() == 1)
        setPlainText(Shown(line));
    else
        appendPlainText(Shown(line));
}

void THistoryMemo::AppendToLast(const QString& text) {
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

void THistoryMemo::ExtendLast(const QString& text) {
    FLines.last() += text;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(Shown(text));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void THistoryMemo::ReplaceLast(const QString& line) {
    FLines.last() = line;
    QTextCursor cursor(document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(Shown(line));
}

void THistoryMemo::DeleteFirst() {
    if (FLines.isEmpty())
        return;
    FLines.removeFirst();
    if (FLines.isEmpty()) {
        QPlainTextEdit::clear();
        return;
    }
    QTextCursor cursor(document()->firstBlock());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void THistoryMemo::Clear() {
    FLines.clear();
    QPlainTextEdit::clear();
}

void THistoryMemo::SetLines(const QStringList& lines) {
    FLines = lines;
    QStringList shown;
    for (const QString& line : lines)
        shown << Shown(line);
    setPlainText(shown.join('\n'));
}
