// The texts a sampling run is told in, shared by the sampling tool and the
// capture command: the rate its caption names, the caption's time stamp, and
// durations in progress lines.
#pragma once
#include <QDateTime>
#include <QString>

// "6.000000 ksps", "500.000000 sps", or "(unknown sample rate)" for 0.
QString SampleRateText(double ksps);
// The date and time in the user's locale, as a caption carries them.
QString TimeStampText(const QDateTime& when);
// "12 s", "3 min 05 s", "2 h 07 min".
QString DurationText(double seconds);
