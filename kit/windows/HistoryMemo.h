// The serial history's view: a memo that shows a list of history lines and
// follows each change of it without re-rendering the whole.
#pragma once
#include "HistoryLines.h"

#include <QPlainTextEdit>
#include <QStringList>

#include <memory>

class THistoryMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    // Shows lines of its own.
    explicit THistoryMemo(QWidget* parent = nullptr);
    // Shows the given lines, which must outlive it.
    explicit THistoryMemo(THistoryLines& lines, QWidget* parent = nullptr);
    ~THistoryMemo() override;

    static constexpr int MaxLineLength = THistoryLines::MaxLineLength;

    THistoryLines& Model() { return *FLines; }
    int Count() const { return FLines->Count(); }
    const QStringList& Lines() const { return FLines->Lines(); }
    const QString& Line(int index) const { return FLines->Line(index); }
    void Add(const QString& line) { FLines->Add(line); }
    void AppendToLast(const QString& text) { FLines->AppendToLast(text); }
    void ReplaceLast(const QString& line) { FLines->ReplaceLast(line); }
    void DeleteFirst() { FLines->DeleteFirst(); }
    void Clear() { FLines->Clear(); }
    void SetLines(const QStringList& lines) { FLines->SetLines(lines); }

private:
    void Watch(THistoryLines& lines);
    void Show(const THistoryLines::Change& change);
    void ShowAll(const QStringList& lines);

    std::unique_ptr<THistoryLines> FOwnLines;
    THistoryLines* FLines;
};
