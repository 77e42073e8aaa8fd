#include "GraphForm.h"

TGraphForm* GraphForm = nullptr;
TGraphForm* UploadGraphForm = nullptr;

TGraphForm::TGraphForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("GraphForm");
    setWindowTitle("Real Time Data");
    resize(586, 334);
    move(3, 3);
}
