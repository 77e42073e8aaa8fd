// The history view: what it shows stays line for line with its list of lines,
// and it keeps no undo record of what it was given.
#include "HistoryMemo.h"
#include "SerialForm.h"

#include <QTextBlock>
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
    ASSERT_EQ(memo.Count(), 4);
    EXPECT_EQ(Shown(memo).size(), memo.Count()) << Shown(memo).join("|").toStdString();

    // Trimming removes whole lines from the list and the display alike.
    memo.DeleteFirst();
    memo.DeleteFirst();
    const QStringList shown = Shown(memo);
    ASSERT_EQ(shown.size(), 2) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].startsWith("a")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith("c")) << shown[0].toStdString();
    EXPECT_EQ(shown[1], "last");

    memo.SetLines({"x\ry", "z"});
    EXPECT_EQ(Shown(memo).size(), 2);
}

TEST(HistoryMemo, KeepsNoUndoRecord) {
    THistoryMemo memo;
    for (int i = 0; i < 50; ++i) {
        memo.Add("sent");
        MergeReceived(memo, "echo{0x0D}more");
        memo.AppendToLast("!");
    }
    memo.DeleteFirst();
    EXPECT_EQ(memo.document()->availableUndoSteps(), 0);
}
