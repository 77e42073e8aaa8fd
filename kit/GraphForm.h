// The graph window: hosts one graph painter with its view commands.
#pragma once
#include <QWidget>

class TGraphForm;
extern TGraphForm* GraphForm;
extern TGraphForm* UploadGraphForm;

class TGraphForm : public QWidget {
    Q_OBJECT
public:
    explicit TGraphForm(QWidget* owner = nullptr);
};
