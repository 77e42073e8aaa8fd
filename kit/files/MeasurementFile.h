// Measurement files: the format in which a graph's records are saved and read
// back. No widgets here, so the commands, the graph window, tests, the bench
// and fuzzing share it without a window.
#pragma once
#include "MeasurementReader.h"
#include "MeasurementWriter.h"
#include "OutputFile.h"
#include "StoreFilling.h"
