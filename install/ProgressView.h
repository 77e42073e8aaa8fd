// Where the procedures show what they are doing; each text is painted at once.
#pragma once
#include <QString>

class ProgressView {
public:
    virtual ~ProgressView() = default;
    virtual void ShowFileName(const QString& text) = 0;
    virtual void ShowDescription(const QString& text) = 0;
    virtual void ShowStatus(const QString& text) = 0;
};
