// What the program remembers between runs, one load and one save per group.
// A value that is missing, unreadable or out of range leaves the start-up value.
#pragma once
#include <QString>

class QWidget;
class TGraphForm;
class TMainForm;
class TSerialForm;

namespace AppSettings {

// The colours of channels 0 to 7 of the real-time graph, which new channels start with.
void LoadChannelColors();
void SaveChannelColors(const TGraphForm& graph);

// The graph's record length, grid size and sub-LSBs.
void LoadGraphSettings(TGraphForm& graph);
void SaveGraphSettings(const TGraphForm& graph);

// The save options shared by every graph window.
void LoadSaveOptions();
void SaveSaveOptions();

// Vref (into the converter settings) and the read interval in ms.
void LoadVref();
void SaveVref();
// The remembered read interval as the rate drop-down's text, or fallback.
QString ReadIntervalText(const QString& fallback);
void SaveReadInterval(const TMainForm& main);

// The port of the last connection: chosen in the connect drop-down.
void LoadLastPort(TSerialForm& serial);
void SaveLastPort(const TSerialForm& serial);

// A window's position and size; used only when it still lies on a screen.
void LoadWindowGeometry(QWidget& window, const QString& name);
// True once LoadWindowGeometry put the named window where it was last.
bool WindowGeometryRestored(const QString& name);
void SaveWindowGeometry(const QWidget& window, const QString& name);

// Everything above for the program's windows, at start-up and at the end.
void LoadProgramSettings();
void SaveProgramSettings();

} // namespace AppSettings
