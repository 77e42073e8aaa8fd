// The application's title, the message pump and the terminating flag, for code
// with windows and without. The widget application with the standard exception
// dialog is in dialogs/WidgetApplication.h.
#pragma once
#include <QString>

namespace platform {

QString ApplicationTitle();
// Once a GUI application exists the title is also the name its windows show.
void SetApplicationTitle(const QString& title);
// Handles pending events (Application->ProcessMessages).
void ProcessMessages();
// True once the application has begun to quit.
bool Terminated();
void SetTerminated(bool terminated);

} // namespace platform
