// The text in which a graph's records are saved: a title line, a settings
// line, optional header and line numbers, one row of values per record slot.
#pragma once
#include "OutputFile.h"

#include <QString>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TOrvTape;

// What a save writes in front of the rows.
struct MeasurementHeader {
    QString Title;
    int SubLsbCount = 0;
    int MaxPossibleCode = 4095; // the unipolar range until told otherwise
    int MinPossibleCode = 0;
    char Separator = '\t';
    bool IncludeHeaderLine = false;
    bool IncludeLineNumbers = false;
    // Further settings after the code range, such as the set-up of a capture.
    // Keys are plain words; a value's spaces, '%' and control bytes are
    // written percent-encoded, so the line stays one line of key=value words.
    std::vector<std::pair<std::string, std::string>> Extra = {};
};

inline constexpr std::string_view MeasurementHeaderText = "Measurements from Orvex Evaluation Kit";

// Writes the title, settings and optional header lines, then one row per record
// slot with the values of the enabled channels. Reads the store without
// changing it.
void WriteMeasurements(OutputFile& out, const TOrvTape& store, const MeasurementHeader& header);
// The same text in memory.
std::string MeasurementsText(const TOrvTape& store, const MeasurementHeader& header);

// Saves to a temporary file beside the target and renames it over the target
// only when every byte is written and committed, so a failed save leaves the
// previous file as it was.
FileError SaveMeasurements(const std::filesystem::path& target, const TOrvTape& store,
                           const MeasurementHeader& header);

// The separator a save writes: ".CSV" names commas and ".TXT" tabs, whatever
// type was chosen; with another or no extension the chosen one.
char SeparatorForName(const std::filesystem::path& fileName, char chosen);
