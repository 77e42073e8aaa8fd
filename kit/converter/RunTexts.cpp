/*
 * Formats the rate, time stamp and duration of a sampling run as text.
 */
#include "RunTexts.h"

#include <QLocale>

#include <algorithm>

QString SampleRateText(double ksps) {
    if (ksps == 0)
        return "(unknown sample rate)";
    if (ksps < 1)
        return QString::asprintf("%f sps", ksps * 1000);
    return QString::asprintf("%f ksps", ksps);
}

QString TimeStampText(const QDateTime& when) {
    const QLocale locale;
    return locale.toString(when.date(), QLocale::ShortFormat) + " " +
           locale.toString(when.time(), QLocale::LongFormat);
}

QString DurationText(double seconds) {
    // Rounded to whole seconds before the form is chosen, so 59.6 becomes 60 and reads "1 min 00
    // s" rather than "60 s"; a negative duration counts as 0.
    const long total = long(std::max(0.0, seconds) + 0.5);
    if (total >= 3600)
        return QString::asprintf("%ld h %02ld min", total / 3600, total / 60 % 60);
    if (total >= 60)
        return QString::asprintf("%ld min %02ld s", total / 60, total % 60);
    return QString::asprintf("%ld s", total);
}
