/*
 * Stops a running timer for the object's lifetime or until Restore().
 */
#include "TimerPause.h"

#include "MainForm.h"

TimerPause::TimerPause() : TimerPause(MainForm ? MainForm->Timer1 : nullptr) {}

TimerPause::TimerPause(QTimer* timer) : FTimer(timer) {
    if (FTimer) {
        FWasEnabled = FTimer->isActive();
        FTimer->stop();
    }
}

void TimerPause::Restore() {
    // The destructor calls this again after an explicit Restore().
    if (FRestored)
        return;
    FRestored = true;
    if (FTimer && FWasEnabled)
        FTimer->start();
}
