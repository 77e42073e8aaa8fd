// A memo that keeps its text as a list of lines, for the serial history:
// lines are appended, extended and trimmed one at a time without re-rendering.
#pragma once
#include <QPlainTextEdit>
#include <QStringList>

class THistoryMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit THistoryMemo(QWidget* parent = nullptr);

    int Count() const { return static_cast<int>(FLines.size()); }
    const QStringList& Lines() const { return FLines; }
    const QString& Line(int index) const { return FLines[index]; }
    void Add(const QString& line);
    void AppendToLast(const QString& text); // the list must not be empty
    void ReplaceLast(const QString& line);  // the list must not be empty
    void DeleteFirst();
    void Clear();
    void SetLines(const QStringList& lines);

private:
    QStringList FLines;
};
