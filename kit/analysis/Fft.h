// The discrete Fourier transform of a real record of any length, by KissFFT;
// a length with a large prime factor goes through Bluestein's chirp transform.
#pragma once
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace analysis {

// Whether a length is transformed directly; otherwise by Bluestein's method,
// which costs about six transforms of a length near 2n.
bool DirectFftLength(std::size_t n);

// Bins 0 ... N/2 of the unscaled DFT: X[k] = sum x[n] exp(-2 pi i k n / N),
// every sample of the record taken.
std::vector<std::complex<double>> RealDft(std::span<const double> samples);

} // namespace analysis
