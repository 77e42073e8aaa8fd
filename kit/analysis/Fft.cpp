#include "Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <type_traits>

namespace analysis {

namespace {

using Complex = std::complex<double>;

// FFTW's planner keeps shared tables: one plan is made or destroyed at a time.
std::mutex& PlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

struct PlanDeleter {
    void operator()(fftw_plan plan) const {
        const std::lock_guard lock(PlannerMutex());
        fftw_destroy_plan(plan);
    }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanDeleter>;

// Plans are estimated, not measured: measuring would overwrite the record and
// cost more than the one transform of a record saves.
template <typename Make> Plan MakePlan(Make make) {
    const std::lock_guard lock(PlannerMutex());
    return Plan(make());
}

struct FftwDeleter {
    void operator()(Complex* data) const { fftw_free(data); }
};
using ComplexArray = std::unique_ptr<Complex[], FftwDeleter>;

ComplexArray MakeComplexArray(std::size_t n) {
    auto* data = static_cast<Complex*>(fftw_malloc(n * sizeof(Complex)));
    if (!data)
        throw std::bad_alloc();
    return ComplexArray(data);
}

fftw_complex* AsFftw(Complex* data) {
    return reinterpret_cast<fftw_complex*>(data);
}

std::size_t LargestPrimeFactor(std::size_t n) {
    std::size_t largest = 1;
    for (std::size_t p = 2; p * p <= n; ++p)
        while (n % p == 0) {
            largest = p;
            n /= p;
        }
    return n > 1 ? n : largest;
}

// The lengths FFTW's own butterflies do best.
std::size_t SevenSmoothAtLeast(std::size_t n) {
    auto smooth = [](std::size_t m) {
        for (std::size_t p : {2, 3, 5, 7})
            while (m > 1 && m % p == 0)
                m /= p;
        return m == 1;
    };
    while (!smooth(n))
        ++n;
    return n;
}

// X[k] = w[k] * sum (x[j] w[j]) conj(w[k - j]) with w[k] = exp(-i pi k^2 / n):
// a convolution, done by transforms of a fast length m. Bins 0 ... n/2 go to
// bin(k, X[k]). One plan serves all three transforms; the inverse is the
// forward transform of the conjugate.
template <typename Bin> void Bluestein(std::span<const double> x, Bin bin) {
    const std::size_t n = x.size();
    const std::size_t m = SevenSmoothAtLeast(2 * n - 1);
    auto chirp = [n](std::size_t k) {
        // k^2 mod 2n keeps the phase exact for long records.
        const uint64_t square = uint64_t(k) * uint64_t(k) % (2 * uint64_t(n));
        return std::polar(1.0, -std::numbers::pi * double(square) / double(n));
    };
    ComplexArray a = MakeComplexArray(m);
    ComplexArray b = MakeComplexArray(m);
    const Plan plan = MakePlan([&] {
        return fftw_plan_dft_1d(int(m), AsFftw(a.get()), AsFftw(a.get()), FFTW_FORWARD,
                                FFTW_ESTIMATE);
    });
    std::fill(a.get(), a.get() + m, Complex());
    std::fill(b.get(), b.get() + m, Complex());
    for (std::size_t k = 0; k < n; ++k) {
        const Complex w = chirp(k);
        a[k] = x[k] * w;
        b[k] = std::conj(w);
        if (k > 0)
            b[m - k] = std::conj(w);
    }
    fftw_execute_dft(plan.get(), AsFftw(a.get()), AsFftw(a.get()));
    fftw_execute_dft(plan.get(), AsFftw(b.get()), AsFftw(b.get()));
    for (std::size_t k = 0; k < m; ++k)
        a[k] = std::conj(a[k] * b[k]);
    b.reset();
    fftw_execute_dft(plan.get(), AsFftw(a.get()), AsFftw(a.get()));
    for (std::size_t k = 0; k <= n / 2; ++k)
        bin(k, chirp(k) * std::conj(a[k]) / double(m));
}

} // namespace

bool DirectFftLength(std::size_t n) {
    // Up to here FFTW's prime factor methods stay within a small multiple of
    // a power of two's time; beyond, Bluestein's method is faster and its
    // memory known.
    constexpr std::size_t LargestDirectFactor = 1024;
    return n < 2 || LargestPrimeFactor(n) <= LargestDirectFactor;
}

void PowerSpectrumInPlace(std::span<double> record) {
    const std::size_t n = record.size();
    if (n == 0)
        return;
    if (!DirectFftLength(n)) {
        // Bin k is written only after every sample the transform reads.
        Bluestein(record, [&](std::size_t k, Complex bin) { record[k] = std::norm(bin); });
        return;
    }
    // The half-complex transform needs no room beyond the record: r0, r1 ...
    // r(n/2), then i((n+1)/2 - 1) ... i1.
    const Plan plan = MakePlan([&] {
        return fftw_plan_r2r_1d(int(n), record.data(), record.data(), FFTW_R2HC, FFTW_ESTIMATE);
    });
    fftw_execute(plan.get());
    // Bin k's power goes where its real part was; its imaginary part lies
    // beyond n/2, where nothing is written.
    record[0] *= record[0];
    for (std::size_t k = 1; k <= n / 2; ++k) {
        const double re = record[k];
        const double im = k < n - k ? record[n - k] : 0.0;
        record[k] = re * re + im * im;
    }
}

std::vector<std::complex<double>> RealDft(std::span<const double> samples) {
    const std::size_t n = samples.size();
    if (n == 0)
        return {};
    std::vector<Complex> bins(n / 2 + 1);
    if (!DirectFftLength(n)) {
        Bluestein(samples, [&](std::size_t k, Complex bin) { bins[k] = bin; });
        return bins;
    }
    std::vector<double> in(samples.begin(), samples.end());
    const Plan plan = MakePlan([&] {
        return fftw_plan_dft_r2c_1d(int(n), in.data(), AsFftw(bins.data()), FFTW_ESTIMATE);
    });
    fftw_execute(plan.get());
    return bins;
}

} // namespace analysis
