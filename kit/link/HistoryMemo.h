// A memo that keeps its text as a list of lines, for the serial history:
// lines are appended, extended and trimmed one at a time without re-rendering.
// No line grows without end: sent text breaks after its CR or LF, received
// text before a line feed mark and at MaxLineLength characters.
#pragma once
#include <QPlainTextEdit>
#include <QStringList>

class THistoryMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit THistoryMemo(QWidget* parent = nullptr);

    static constexpr int MaxLineLength = 100;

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
};
