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
    Watch(*FLines);
    setReadOnly(true);
    // Nothing here is undoable; an undo record of every chunk would grow all session.
    setUndoRedoEnabled(false);
    // A line longer than the view continues below instead of off to the right.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

THistoryMemo::THistoryMemo(THistoryLines& lines, QWidget* parent) : THistoryMemo(parent) {
    FOwnLines->SetWatcher({});
    FLines = &lines;
    Watch(lines);
    ShowAll(lines.Lines());
}

THistoryMemo::~THistoryMemo() {
    FLines->SetWatcher({});
}

void THistoryMemo::Watch(THistoryLines& lines) {
    lines.SetWatcher([this](const THistoryLines::Change& change) { Show(change); });
}

void THistoryMemo::Show(const THistoryLines::Change& change) {
    using Kind = THistoryLines::Change::Kind;
    switch (change.What) {
    case Kind::Added:
        if (FLines->Count() == 1)
            setPlainText(Shown(change.Text));
        else
            appendPlainText(Shown(change.Text));
        break;
    case Kind::Extended: {
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(Shown(change.Text));
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        break;
    }
    case Kind::Replaced: {
        QTextCursor cursor(document()->lastBlock());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(Shown(change.Text));
        break;
    }
    case Kind::FirstDeleted: {
        if (FLines->Count() == 0) {
            QPlainTextEdit::clear();
            break;
        }
        QTextCursor cursor(document()->firstBlock());
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
    }
    case Kind::Reset:
        ShowAll(FLines->Lines());
        break;
    }
}

void THistoryMemo::ShowAll(const QStringList& lines) {
    if (lines.isEmpty()) {
        QPlainTextEdit::clear();
        return;
    }
    QStringList shown;
    for (const QString& line : lines)
        shown << Shown(line);
    setPlainText(shown.join('\n'));
}
