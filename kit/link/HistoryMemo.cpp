#include "HistoryMemo.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

THistoryMemo::THistoryMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void THistoryMemo::Add(const QString& line) {
    FLines.append(line);
    if (FLines.size() == 1)
        setPlainText(line);
    else
        appendPlainText(line);
}

void THistoryMemo::AppendToLast(const QString& text) {
    FLines.last() += text;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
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
    setPlainText(lines.join('\n'));
}
