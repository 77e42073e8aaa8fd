// What the program remembers of its windows, one load and one save per group,
// and all of it for the program's windows at start-up and at the end.
#pragma once
#include "AppSettings.h"

class TGraphForm;
class TMainForm;
class TSerialForm;

namespace AppSettings {

// The real-time graph's channel colours.
void SaveChannelColors(const TGraphForm& graph);

// The graph's record length, grid size and sub-LSBs.
void LoadGraphSettings(TGraphForm& graph);
void SaveGraphSettings(const TGraphForm& graph);

// The save options shared by every graph window.
void LoadSaveOptions();
void SaveSaveOptions();

// The main window's read interval.
void SaveReadInterval(const TMainForm& main);

// The port of the last connection: chosen in the connect drop-down.
void LoadLastPort(TSerialForm& serial);
void SaveLastPort(const TSerialForm& serial);

// The place of the Analysis window shown, if one is: the last one shown stands
// for them all.
void SaveAnalysisWindowPlace();

// Everything above for the program's windows, at start-up and at the end.
void LoadProgramSettings();
void SaveProgramSettings();

} // namespace AppSettings
