/*
 * Defines the storage behind the shared converter settings and a reset to their starting values,
 * which leaves SampleRateKsps as it is.
 */
#include "ConverterSettings.h"

const char* const DefaultVrefText = "4.096";

int MaxPossibleCode = 4095;
int MinPossibleCode = 0;
int TareOffset = 0;
double Vref = DefaultVref;
int CurrentChannel = 0;
bool BipolarMode = false;
bool ScanMode = false;
double SampleRateKsps = 6.0;

void ResetConverterSettings() {
    MaxPossibleCode = NumCodes - 1;
    MinPossibleCode = 0;
    TareOffset = 0;
    Vref = DefaultVref;
    CurrentChannel = 0;
    BipolarMode = false;
    ScanMode = false;
}
