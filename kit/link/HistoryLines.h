// The serial history as a list of lines, without a widget: lines are appended,
// extended and trimmed one at a time, and a view told of each change follows
// without re-reading the whole. No line grows without end: sent text breaks
// after its CR or LF, received text before a line feed mark and at
// MaxLineLength characters.
#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class THistoryLines {
public:
    // One change, as a view is told of it.
    struct Change {
        enum class Kind {
            Added,        // text is a new last line
            Extended,     // text went onto the end of the last line
            Replaced,     // text is the last line now
            FirstDeleted, // the first line went
            Reset,        // the lines are all new (Lines())
        };
        Kind What;
        QString Text;
    };
    using Watcher = std::function<void(const Change&)>;

    static constexpr int MaxLineLength = 100;

    // The one view told of every change as it happens; none for no view.
    void SetWatcher(Watcher watcher) { FWatcher = std::move(watcher); }

    int Count() const { return static_cast<int>(FLines.size()); }
    const QStringList& Lines() const { return FLines; }
    const QString& Line(int index) const { return FLines[index]; }
    void Add(const QString& line);          // more than one line when it holds a CR or LF
    void AppendToLast(const QString& text); // the list must not be empty; may add lines
    void ReplaceLast(const QString& line);  // the list must not be empty
    void DeleteFirst();
    void Clear();
    void SetLines(const QStringList& lines);

private:
    void AddOne(const QString& line);
    void ExtendLast(const QString& text);
    void Tell(Change::Kind what, const QString& text = {});

    QStringList FLines;
    Watcher FWatcher;
};
