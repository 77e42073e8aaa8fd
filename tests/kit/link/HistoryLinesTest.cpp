// The history's lines without a display: where sent and received text breaks
// into lines, and what a view is told of each change.
#include "HistoryLines.h"
#include "QtPrinting.h"
#include "SerialLink.h"

#include <gtest/gtest.h>

// Sent text captured raw ends its line at each CR, LF or CR LF.
TEST(HistoryLines, SentTextBreaksAfterItsLineEnds) {
    struct Case {
        const char* sent;
        QStringList lines;
    };
    for (const Case& c : {Case{"XA\rR\r", {"XA\r", "R\r"}}, Case{"a\nb", {"a\n", "b"}},
                          Case{"one\r\ntwo\r\n", {"one\r\n", "two\r\n"}}, Case{"plain", {"plain"}},
                          Case{"", {""}}}) {
        THistoryLines history;
        history.Add(c.sent);
        EXPECT_EQ(history.Lines(), c.lines) << c.sent;
    }
}

// Replies without a CR (prompt-ended answers of a reading every 100 ms) do
// not make one line that grows all session: they break at the width, never
// inside a byte mark, and nothing is lost.
TEST(HistoryLines, ReceivedTextBreaksAtTheWidthAndBeforeALineFeed) {
    THistoryLines history;
    QString received;
    for (int i = 0; i < 300; ++i) {
        const QString chunk = i % 7 == 0 ? "{0x00}R0A3F>" : "R0A3F>";
        MergeReceived(history, chunk);
        received += chunk;
    }
    EXPECT_GT(history.Count(), 10);
    for (const QString& line : history.Lines()) {
        EXPECT_LE(line.size(), THistoryLines::MaxLineLength) << line.toStdString();
        EXPECT_EQ(line.count('{'), line.count('}')) << line.toStdString();
    }
    EXPECT_EQ(history.Lines().join(""), received);

    THistoryLines fed;
    fed.Add("abc");
    MergeReceived(fed, "OK{0x0D}{0x0A}>");
    MergeReceived(fed, "x{0x0A}y");
    EXPECT_EQ(fed.Lines(), (QStringList{"abcOK", "{0x0A}>x", "{0x0A}y"}));
}

TEST(HistoryLines, MergeOnEmptyHistoryAndSeveralReturns) {
    THistoryLines history;
    MergeReceived(history, "A{0x0D}B{0x0D}{0x0D}C");
    EXPECT_EQ(history.Lines(), (QStringList{"A", "B", "", "C"}));
    MergeReceived(history, "D");
    EXPECT_EQ(history.Lines().last(), "CD");
}

// A view told of every change keeps the same lines, reading them whole only
// when they are all new.
TEST(HistoryLines, AViewToldOfEachChangeKeepsTheSameLines) {
    THistoryLines history;
    QStringList view; // built from what it is told alone
    history.SetWatcher([&view, &history](const THistoryLines::Change& change) {
        using Kind = THistoryLines::Change::Kind;
        switch (change.What) {
        case Kind::Added:
            view << change.Text;
            break;
        case Kind::Extended:
            view.last() += change.Text;
            break;
        case Kind::Replaced:
            view.last() = change.Text;
            break;
        case Kind::FirstDeleted:
            view.removeFirst();
            break;
        case Kind::Reset:
            view = history.Lines();
            break;
        }
    });
    history.Add("Connected to serial port \\\\.\\COM2");
    history.Add("R\rXA\r");
    for (int i = 0; i < 40; ++i)
        MergeReceived(history, i % 5 == 0 ? "0A3F{0x0D}{0x0A}>" : "R0A3F>{0x0A}");
    EXPECT_EQ(view, history.Lines());
    history.ReplaceLast("Error 13: ReadFile failed: denied (repeated 2 times)");
    history.DeleteFirst();
    history.AppendToLast(QString(250, 'w'));
    EXPECT_EQ(view, history.Lines());
    history.SetLines({"a", "b"});
    EXPECT_EQ(view, (QStringList{"a", "b"}));
    history.Clear();
    EXPECT_TRUE(view.isEmpty());
    history.DeleteFirst(); // nothing to delete: nothing told
    EXPECT_TRUE(view.isEmpty());
}
