// The widget application object with the standard exception dialog for
// exceptions that escape an event handler.
#pragma once
#include <QApplication>

#include <exception>

namespace platform {

class WidgetApplication : public QApplication {
    Q_OBJECT
public:
    WidgetApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the message of an exception the way the class library's dialog did.
    static void ShowException(const std::exception& error);
};

} // namespace platform
