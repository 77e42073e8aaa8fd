// The discrete Fourier transform of a real record, by KissFFT.
#pragma once
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace analysis {

// The number of samples to transform out of n: n itself, unless a large prime
// factor would make the transform slow; then the largest 2^a 3^b 5^c below n.
std::size_t FftLength(std::size_t n);

// Bins 0 ... N/2 of the unscaled DFT: X[k] = sum x[n] exp(-2 pi i k n / N).
std::vector<std::complex<double>> RealDft(std::span<const double> samples);

} // namespace analysis
