// What the program remembers between runs that needs no window of it: the
// channel colours, Vref, the read interval and window places. A value that is
// missing, unreadable or out of range leaves the start-up value.
#pragma once
#include <QColor>
#include <QString>

#include <array>
#include <optional>

class QSettings;
class QWidget;

namespace AppSettings {

// A whole number from low to high, or a yes or no, when the key holds one.
std::optional<int> ReadInt(const QSettings& settings, const QString& key, int low, int high);
std::optional<bool> ReadBool(const QSettings& settings, const QString& key);

// The colours of channels 0 to 7 of the real-time graph, which new channels start with.
void LoadChannelColors();
void SaveChannelColors(const std::array<QColor, 8>& colors);

// Vref (into the converter settings).
void LoadVref();
void SaveVref();
// The remembered read interval in ms as the rate drop-down's text, or fallback.
QString ReadIntervalText(const QString& fallback);
void SaveReadInterval(int ms);

// A window's position and size with the scale they were saved at; used only
// when the place, taken to this scale, still lies on a screen, and then kept
// wholly on it.
void LoadWindowGeometry(QWidget& window, const QString& name);
// True once LoadWindowGeometry put the named window where it was last.
bool WindowGeometryRestored(const QString& name);
// True when that place was saved at another scale: the windows kept their sizes
// but not their room beside each other.
bool WindowGeometryRescaled(const QString& name);
void SaveWindowGeometry(const QWidget& window, const QString& name);

} // namespace AppSettings
