#include "Fft.h"

#include <kissfft.hh>

#include <cstdint>
#include <numbers>

namespace analysis {

namespace {

std::size_t LargestPrimeFactor(std::size_t n) {
    std::size_t largest = 1;
    for (std::size_t p = 2; p * p <= n; ++p)
        while (n % p == 0) {
            largest = p;
            n /= p;
        }
    return n > 1 ? n : largest;
}

bool FiveSmooth(std::size_t n) {
    for (std::size_t p : {2, 3, 5})
        while (n > 1 && n % p == 0)
            n /= p;
    return n == 1;
}

std::size_t FiveSmoothAtLeast(std::size_t n) {
    while (!FiveSmooth(n))
        ++n;
    return n;
}

using Complex = std::complex<double>;

// X[k] = w[k] * sum (x[j] w[j]) conj(w[k - j]) with w[k] = exp(-i pi k^2 / n):
// a convolution, done by transforms of a fast length.
std::vector<Complex> Bluestein(std::span<const double> x) {
    const std::size_t n = x.size();
    const std::size_t m = FiveSmoothAtLeast(2 * n - 1);
    std::vector<Complex> chirp(n);
    for (std::size_t k = 0; k < n; ++k) {
        // k^2 mod 2n keeps the phase exact for long records.
        const uint64_t square = uint64_t(k) * uint64_t(k) % (2 * uint64_t(n));
        chirp[k] = std::polar(1.0, -std::numbers::pi * double(square) / double(n));
    }
    std::vector<Complex> a(m), b(m), fa(m), fb(m);
    for (std::size_t k = 0; k < n; ++k)
        a[k] = x[k] * chirp[k];
    b[0] = std::conj(chirp[0]);
    for (std::size_t k = 1; k < n; ++k)
        b[k] = b[m - k] = std::conj(chirp[k]);
    const kissfft<double> forward(m, false);
    forward.transform(a.data(), fa.data());
    forward.transform(b.data(), fb.data());
    for (std::size_t k = 0; k < m; ++k)
        fa[k] *= fb[k];
    kissfft<double>(m, true).transform(fa.data(), a.data());
    std::vector<Complex> out(n / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = chirp[k] * a[k] / double(m);
    return out;
}

} // namespace

bool DirectFftLength(std::size_t n) {
    // KissFFT's generic butterfly costs about n * p for a prime factor p.
    constexpr std::size_t Affordable = std::size_t{1} << 25;
    return n < 2 || LargestPrimeFactor(n) * n <= Affordable;
}

std::vector<std::complex<double>> RealDft(std::span<const double> samples) {
    const std::size_t n = samples.size();
    if (n == 0)
        return {};
    if (!DirectFftLength(n))
        return Bluestein(samples);
    if (n % 2 == 0 && n >= 4) {
        // A real record of even length as a complex one of half the length.
        const std::size_t half = n / 2;
        std::vector<Complex> out(half + 1);
        kissfft<double>(half, false).transform_real(samples.data(), out.data());
        out[half] = out[0].imag(); // packed with DC
        out[0] = out[0].real();
        return out;
    }
    std::vector<Complex> in(samples.begin(), samples.end());
    std::vector<Complex> out(n);
    kissfft<double>(n, false).transform(in.data(), out.data());
    out.resize(n / 2 + 1);
    return out;
}

} // namespace analysis
