/*
 * Shows a std::exception that leaves an event handler in a stop-icon message box, after which the
 * event loop goes on, and calls SetTerminated when Qt is about to quit.
 */
#include "WidgetApplication.h"

#include "Application.h"
#include "MessageBox.h"

namespace platform {

WidgetApplication::WidgetApplication(int& argc, char** argv) : QApplication(argc, argv) {
    connect(this, &QCoreApplication::aboutToQuit, [] { SetTerminated(true); });
}

bool WidgetApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    // Reached after a caught exception: the event is reported as not handled.
    return false;
}

void WidgetApplication::ShowException(const std::exception& error) {
    MessageBox(QString::fromLocal8Bit(error.what()), ApplicationTitle(), MB_OK | MB_ICONSTOP);
}

} // namespace platform
