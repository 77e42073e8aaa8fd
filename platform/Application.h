// The application object: title, the message pump, the terminating flag and
// the standard exception dialog for exceptions that escape an event handler.
#pragma once
#include <QApplication>
#include <QString>

namespace platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of an exception the way the class library's dialog did.
    static void ShowException(const std::exception& error);
};

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
// Handles pending events (Application->ProcessMessages).
void ProcessMessages();
// True once the application has begun to quit.
bool Terminated();
void SetTerminated(bool terminated);

} // namespace platform
