// The discrete Fourier transform of a real record of any length, by FFTW. A
// length whose largest prime factor is small is transformed directly; one with
// a large prime factor, where FFTW's own methods grow slow and hungry, goes
// through Bluestein's chirp transform on a fast length. No length is cut or
// padded.
#pragma once
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace analysis {

// Whether a length is transformed directly; otherwise by Bluestein's method,
// three complex transforms of a fast length of at least 2n - 1.
bool DirectFftLength(std::size_t n);

// |X[k]|^2 of bins 0 ... n/2 of the unscaled DFT of the record, into
// record[0 ... n/2]. A direct length is transformed in place: beside the
// record it takes only FFTW's tables.
void PowerSpectrumInPlace(std::span<double> record);

// Bins 0 ... N/2 of the unscaled DFT: X[k] = sum x[n] exp(-2 pi i k n / N),
// every sample of the record taken.
std::vector<std::complex<double>> RealDft(std::span<const double> samples);

} // namespace analysis
