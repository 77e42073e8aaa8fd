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
} // namespace

THistoryMemo::THistoryMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Nothing here is undoable; an undo record of every chunk would grow all session.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void THistoryMemo::Add(const QString& line) {
    FLines.append(line);
    if (FLines.size() == 1)
        setPlainText(Shown(line));
    else
        appendPlainText(Shown(line));
}

void THistoryMemo::AppendToLast(const QString& text) {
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
