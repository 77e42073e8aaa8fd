// The converter settings that the whole program shares: the code range of the
// present coding, the reference voltage, tare, channel and modes. The main
// window owns them; the graph windows and the sampling tool read them, and
// loading a measurement file may overwrite the code range.
#pragma once

constexpr int NumCodes = 4096;  // codes of the 12-bit converter
constexpr int CodeDivisor = 16; // the code is left-justified in 16 bits
constexpr double DefaultVref = 4.096;
// Outside these the voltages would not fit their labels, or mean nothing.
constexpr double LowestVref = 0.5;
constexpr double HighestVref = 10.0;
// The read interval the main window's timer may take, in ms.
constexpr int ShortestReadInterval = 60;
constexpr int LongestReadInterval = 60000;
extern const char* const DefaultVrefText;

extern int MaxPossibleCode;
extern int MinPossibleCode;
extern int TareOffset;
extern double Vref;
extern int CurrentChannel;
extern bool BipolarMode;
extern bool ScanMode;
extern double SampleRateKsps; // the kit's fixed conversion rate

// The values at program start: unipolar range, 4.096 V, channel 0, no tare.
void ResetConverterSettings();
