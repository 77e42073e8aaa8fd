// The history view: what it shows stays line for line with its list of lines,
// and it keeps no undo record of what it was given.
#include "HistoryMemo.h"
#include "SerialForm.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {
// The lines the view shows.
QStringList Shown(const THistoryMemo& memo) {
    QStringList lines;
    for (QTextBlock block = memo.document()->firstBlock(); block.isValid(); block = block.next())
        lines << block.text();
    if (memo.Count() == 0 && lines == QStringList{""})
        lines.clear(); // an empty document still has its one empty block
    return lines;
}
} // namespace

TEST(HistoryMemo, LineBreaksInsideALineDoNotSplitItsDisplay) {
    THistoryMemo memo;
    memo.Add("first");
    memo.Add("L\r"); // a console send with CR, captured raw
    memo.Add("a\nb");
    memo.AppendToLast("\r\nc");
    memo.Add("last");
    ASSERT_EQ(memo.Count(), 5);
    EXPECT_EQ(Shown(memo).size(), memo.Count()) << Shown(memo).join("|").toStdString();

    // Trimming removes whole lines from the list and the display alike.
    memo.DeleteFirst();
    memo.DeleteFirst();
    const QStringList shown = Shown(memo);
    ASSERT_EQ(shown.size(), 3) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].startsWith("a")) << shown[0].toStdString();
    EXPECT_TRUE(shown[1].startsWith("b")) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].endsWith("c")) << shown[1].toStdString();
    EXPECT_EQ(shown[2], "last");

    memo.SetLines({"x\ry", "z"});
    EXPECT_EQ(Shown(memo).size(), 2);
}

// Sent text that breaks into lines, and received text that breaks at the
// width and before line feeds, show one display line a line.
TEST(HistoryMemo, EveryLineIsOneDisplayLine) {
    for (const char* sent : {"XA\rR\r", "a\nb", "one\r\ntwo\r\n", "plain", ""}) {
        THistoryMemo memo;
        memo.Add(sent);
        EXPECT_EQ(Shown(memo).size(), memo.Count()) << sent;
    }
    THistoryMemo memo;
    for (int i = 0; i < 300; ++i)
        MergeReceived(memo.Model(), i % 7 == 0 ? "{0x00}R0A3F>" : "R0A3F>");
    MergeReceived(memo.Model(), "OK{0x0D}{0x0A}>x{0x0A}y");
    EXPECT_GT(memo.Count(), 10);
    EXPECT_EQ(Shown(memo), memo.Lines());
}

// What does not fit the view continues on the next display line.
TEST(HistoryMemo, ALongLineWrapsInTheView) {
    THistoryMemo memo;
    memo.resize(200, 150);
    memo.show();
    memo.Add(QString(90, 'w'));
    QCoreApplication::processEvents();
    const QTextBlock block = memo.document()->firstBlock();
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_GT(block.layout()->lineCount(), 1);
    EXPECT_EQ(memo.horizontalScrollBar()->maximum(), 0);
}

TEST(HistoryMemo, KeepsNoUndoRecord) {
    THistoryMemo memo;
    for (int i = 0; i < 50; ++i) {
        memo.Add("sent");
        MergeReceived(memo.Model(), "echo{0x0D}more");
        memo.AppendToLast("!");
    }
    memo.DeleteFirst();
    EXPECT_EQ(memo.document()->availableUndoSteps(), 0);
}
