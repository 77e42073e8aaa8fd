/*
 * Defines the converter settings the program shares, with their start-up values.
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
