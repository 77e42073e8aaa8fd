// Pauses the main window's automatic reading for the length of a long or modal
// operation and gives the timer back the state it had.
#pragma once
#include <QPointer>
#include <QTimer>

class TimerPause {
public:
    // The main window's Timer1; nothing happens when there is no main window.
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
