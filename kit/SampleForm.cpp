/*
 * Builds the sampling dialog, centred in the primary screen's available area, and defines the
 * global pointer to it, null until assigned.
 */
#include "SampleForm.h"

#include <QGuiApplication>
#include <QScreen>

TSampleForm* SampleForm = nullptr;

TSampleForm::TSampleForm(QWidget* owner) : QDialog(owner) {
    setObjectName("SampleForm");
    setWindowTitle("Sampling Tool");
    resize(434, 212);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
