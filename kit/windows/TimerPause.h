// Pauses the main window's automatic reading for the length of a long or modal
// operation and gives the timer back the state it had.
#pragma once
#include <QPointer>
#include <QTimer>

// The main window's automatic-reading timer, which the windows below it pause
// and whose interval they read; the main window names it when it is made.
void SetAutoReadTimer(QTimer* timer);
QTimer* AutoReadTimer();

class TimerPause {
public:
    // The automatic-reading timer; nothing happens when there is no main window.
    TimerPause();
    explicit TimerPause(QTimer* timer);
    ~TimerPause() { Restore(); }
    TimerPause(const TimerPause&) = delete;
    TimerPause& operator=(const TimerPause&) = delete;

    bool WasEnabled() const { return FWasEnabled; }
    // Gives the timer its remembered state now (once).
    void Restore();

private:
    QPointer<QTimer> FTimer;
    bool FWasEnabled = false;
    bool FRestored = false;
};
