// The spectrum of a test record at the kit's 6 ksps, and whether its notes
// say something: shared by the tests of hard and limiting records.
#pragma once
#include "ToneAnalysis.h"

#include <string>
#include <vector>

namespace spectrum_test {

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

} // namespace spectrum_test
