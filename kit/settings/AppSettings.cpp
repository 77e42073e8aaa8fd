#include "AppSettings.h"

#include "ChannelPalette.h"
#include "ConverterSettings.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QWidget>

#include <cmath>

namespace AppSettings {

namespace {
QString ChannelKey(int ch) {
    return QString("Colors/Channel%1").arg(ch);
}

QSet<QString> RestoredWindows;
// Of those, the ones whose place was saved at another scale.
QSet<QString> RescaledWindows;

// Device pixels per coordinate unit where the window is (QT_SCALE_FACTOR included).
double ScaleOf(const QWidget& window) {
    const QScreen* screen = window.screen();
    const double ratio = screen ? screen->devicePixelRatio() : qGuiApp->devicePixelRatio();
    return ratio > 0 ? ratio : 1.0;
}
} // namespace

std::optional<int> ReadInt(const QSettings& settings, const QString& key, int low, int high) {
    bool ok = false;
    const int value = settings.value(key).toString().toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<bool> ReadBool(const QSettings& settings, const QString& key) {
    const QString text = settings.value(key).toString().toLower();
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return std::nullopt;
}

void LoadChannelColors() {
    QSettings settings;
    for (int ch = 0; ch < 8; ++ch) {
        const QString text = settings.value(ChannelKey(ch)).toString();
        const QColor color = QColor::fromString(text);
        if (text.startsWith('#') && color.isValid())
            SetChannelStartColor(ch, color);
    }
}

void SaveChannelColors(const std::array<QColor, 8>& colors) {
    QSettings settings;
    for (int ch = 0; ch < 8; ++ch)
        settings.setValue(ChannelKey(ch), colors[std::size_t(ch)].name());
}

void LoadVref() {
    bool ok = false;
    const double volts = QSettings().value("Main/Vref").toString().toDouble(&ok);
    if (ok && std::isfinite(volts) && volts >= LowestVref && volts <= HighestVref)
        Vref = volts;
}

void SaveVref() {
    QSettings().setValue("Main/Vref", QString::number(Vref, 'g', 10));
}

QString ReadIntervalText(const QString& fallback) {
    const auto interval =
        ReadInt(QSettings(), "Main/ReadInterval", ShortestReadInterval, LongestReadInterval);
    return interval ? QString::number(*interval) : fallback;
}

void SaveReadInterval(int ms) {
    QSettings().setValue("Main/ReadInterval", ms);
}

void LoadWindowGeometry(QWidget& window, const QString& name) {
    RestoredWindows.remove(name);
    RescaledWindows.remove(name);
    QSettings settings;
    QRect rect = settings.value("Windows/" + name).toRect();
    if (!rect.isValid())
        return;
    // Saved in the coordinates of the scale of its run: the same pixel of the
    // monitor at this one. The size stays, so that the contents still fit.
    bool known = false;
    const double saved = settings.value("Windows/" + name + "Scale").toString().toDouble(&known);
    const double now = ScaleOf(window);
    const bool rescaled = known && saved > 0 && std::isfinite(saved) && saved != now;
    if (rescaled)
        rect.moveTopLeft(QPoint(int(std::lround(rect.x() * saved / now)),
                                int(std::lround(rect.y() * saved / now))));
    if (!WindowPlacement::OnAScreen(rect))
        return;
    window.setGeometry(rect);
    // A place wholly on a screen stays as it was left; one past an edge (at
    // another scale, on a smaller screen) comes wholly onto it, title bar and all.
    if (!WindowPlacement::WhollyOnAScreen(rect))
        WindowPlacement::KeepOnScreen(window);
    RestoredWindows.insert(name);
    if (rescaled)
        RescaledWindows.insert(name);
}

bool WindowGeometryRescaled(const QString& name) {
    return RescaledWindows.contains(name);
}

bool WindowGeometryRestored(const QString& name) {
    return RestoredWindows.contains(name);
}

void SaveWindowGeometry(const QWidget& window, const QString& name) {
    QSettings settings;
    settings.setValue("Windows/" + name, window.geometry());
    settings.setValue("Windows/" + name + "Scale", ScaleOf(window));
}

} // namespace AppSettings
