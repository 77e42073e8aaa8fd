// The sampling tool: bursts of conversions into the module's memory,
// brought to a new graph window one sample at a time.
#pragma once
#include <QDialog>

class TSampleForm;
extern TSampleForm* SampleForm;

class TSampleForm : public QDialog {
    Q_OBJECT
public:
    explicit TSampleForm(QWidget* owner = nullptr);
};
