#include "Application.h"

#include "MessageBox.h"

namespace platform {

namespace {
QString title;
bool terminated = false;
} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    connect(this, &QCoreApplication::aboutToQuit, [] { terminated = true; });
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return false;
}

void Application::ShowException(const std::exception& error) {
    MessageBox(QString::fromLocal8Bit(error.what()), ApplicationTitle(), MB_OK | MB_ICONSTOP);
}

QString ApplicationTitle() {
    return title;
}
void SetApplicationTitle(const QString& newTitle) {
    title = newTitle;
    if (QCoreApplication::instance())
        QGuiApplication::setApplicationDisplayName(newTitle);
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
