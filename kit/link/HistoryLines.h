// The serial history as a list of lines, without a widget: lines are appended,
// extended and trimmed one at a time, and a view told of each change follows
// without re-reading the whole. No line grows without end: sent text breaks
// after its CR or LF, received text before a line feed mark and at
// MaxLineLength characters.
#pragma once
#include <QString>
#include <QStringList>

class THistoryLines {
public:
    // A view of the lines, told of every change as it happens.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void LineAdded(const QString& line) = 0;
        virtual void LastExtended(const QString& text) = 0;
        virtual void LastReplaced(const QString& line) = 0;
        virtual void FirstDeleted() = 0;
        virtual void LinesReset(const QStringList& lines) = 0;
    };

    static constexpr int MaxLineLength = 100;

    void SetObserver(Observer* observer) { FObserver = observer; }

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

    QStringList FLines;
    Observer* FObserver = nullptr;
};
