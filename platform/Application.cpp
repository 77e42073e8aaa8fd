#include "Application.h"

#include <QCoreApplication>
#include <QVariant>

namespace platform {

namespace {
QString title;
bool terminated = false;
} // namespace

QString ApplicationTitle() {
    return title;
}
void SetApplicationTitle(const QString& newTitle) {
    title = newTitle;
    // The display name is a property of the GUI application; reached by name, it
    // keeps this library free of Qt Gui, and a console application has none.
    QCoreApplication* application = QCoreApplication::instance();
    if (application && application->metaObject()->indexOfProperty("applicationDisplayName") >= 0)
        application->setProperty("applicationDisplayName", newTitle);
}

void ProcessMessages() {
    QCoreApplication::processEvents();
}
bool Terminated() {
    return terminated;
}
void SetTerminated(bool value) {
    terminated = value;
}

} // namespace platform
