/*
 * Stops a timer and later restarts it, once and only if it was running; the QPointers turn null
 * should the timer be destroyed first.
 */
#include "TimerPause.h"

namespace {
QPointer<QTimer> TheAutoReadTimer;
}

void SetAutoReadTimer(QTimer* timer) {
    TheAutoReadTimer = timer;
}

QTimer* AutoReadTimer() {
    return TheAutoReadTimer;
}

TimerPause::TimerPause() : TimerPause(AutoReadTimer()) {}

TimerPause::TimerPause(QTimer* timer) : FTimer(timer) {
    if (FTimer) {
        FWasEnabled = FTimer->isActive();
        FTimer->stop();
    }
}

void TimerPause::Restore() {
    if (FRestored)
        return;
    FRestored = true;
    if (FTimer && FWasEnabled)
        FTimer->start();
}
