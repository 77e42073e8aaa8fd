#include "Fft.h"

#include <kissfft.hh>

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

} // namespace

std::size_t FftLength(std::size_t n) {
    // KissFFT's generic butterfly costs about n * p for a prime factor p.
    constexpr std::size_t Affordable = std::size_t{1} << 25;
    if (n < 2 || LargestPrimeFactor(n) * n <= Affordable)
        return n;
    while (!FiveSmooth(n))
        --n;
    return n;
}

std::vector<std::complex<double>> RealDft(std::span<const double> samples) {
    const std::size_t n = samples.size();
    if (n == 0)
        return {};
    std::vector<std::complex<double>> in(samples.begin(), samples.end());
    std::vector<std::complex<double>> out(n);
    kissfft<double>(n, false).transform(in.data(), out.data());
    out.resize(n / 2 + 1);
    return out;
}

} // namespace analysis
