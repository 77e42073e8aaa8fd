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

THistoryMemo::THistoryMemo(QWidget* parent)
    : QPlainTextEdit(parent), FOwnLines(std::make_unique<THistoryLines>()),
      FLines(FOwnLines.get()) {
    THistoryMemo::LinesReset({});
    FLines->SetObserver(this);
    setReadOnly(true);
    // Nothing here is undoable; an undo record of every chunk would grow all session.
    setUndoRedoEnabled(false);
    // A line longer than the view continues below instead of off to the right.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

THistoryMemo::THistoryMemo(THistoryLines& lines, QWidget* parent) : THistoryMemo(parent) {
    FOwnLines->SetObserver(nullptr);
    FLines = &lines;
    FLines->SetObserver(this);
    LinesReset(FLines->Lines());
}

THistoryMemo::~THistoryMemo() {
    FLines->SetObserver(nullptr);
}

void THistoryMemo::LineAdded(const QString& line) {
    if (FLines->Count() == 1)
        setPlainText(Shown(line));
    else
        appendPlainText(Shown(line));
}

void THistoryMemo::LastExtended(const QString& text) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(Shown(text));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void THistoryMemo::LastReplaced(const QString& line) {
    QTextCursor cursor(document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(Shown(line));
}

void THistoryMemo::FirstDeleted() {
    if (FLines->Count() == 0) {
        QPlainTextEdit::clear();
        return;
    }
    QTextCursor cursor(document()->firstBlock());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void THistoryMemo::LinesReset(const QStringList& lines) {
    if (lines.isEmpty()) {
        QPlainTextEdit::clear();
        return;
    }
    QStringList shown;
    for (const QString& line : lines)
        shown << Shown(line);
    setPlainText(shown.join('\n'));
}
