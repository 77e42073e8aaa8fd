// A record's spectrum at the kit's sampling rate, 6000 samples per second,
// and whether its notes say something.
#pragma once
#include "ToneAnalysis.h"

#include <string>
#include <vector>

namespace kit_rate {

constexpr double Fs = 6000.0;

inline analysis::Spectrum Analyze(const std::vector<double>& record, analysis::WindowKind window,
                                  int harmonics = 5) {
    analysis::SpectrumOptions options;
    options.SampleRate = Fs;
    options.Window = window;
    options.Harmonics = harmonics;
    return analysis::AnalyzeSpectrum(record, options);
}

inline bool NoteSays(const analysis::Spectrum& s, const std::string& words) {
    for (const std::string& note : s.Notes)
        if (note.find(words) != std::string::npos)
            return true;
    return false;
}

} // namespace kit_rate
