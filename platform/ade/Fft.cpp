/*
 * Keeps one FFTW plan and the two buffers it is bound to for repeated transforms of a single size.
 * PowerSpectrum and Transform both go through Run, which leaves its result in the shared output
 * buffer, so two threads must not use the same object at once. Planning and destruction take a
 * process-wide lock; running does not.
 */
#include "platform/ade/Fft.h"

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace ade {

namespace {

constexpr double kPi = 3.14159265358979323846;

// FFTW's planner is not thread-safe; running a plan is.
std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

RealFft::RealFft(size_t size) : n(size) {
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, while 12 & 11 is 8.
    if (size < 4 || (size & (size - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two >= 4");
    std::lock_guard<std::mutex> lock(PlannerLock());
    in = fftwf_alloc_real(n);
    auto* spectrum = fftwf_alloc_complex(n / 2 + 1);
    out = spectrum;
    if (in && spectrum)
        plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, spectrum, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    // The destructor does not run when a constructor throws, so the buffers are released here;
    // fftwf_free accepts null.
    if (!plan) {
        fftwf_free(in);
        fftwf_free(spectrum);
        throw std::bad_alloc();
    }
}

RealFft::~RealFft() {
    std::lock_guard<std::mutex> lock(PlannerLock());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    fftwf_free(in);
    fftwf_free(out);
}

void RealFft::Run(const float* input) {
    // The plan may overwrite its input, so the caller's samples are copied.
    std::memcpy(in, input, n * sizeof(float));
    fftwf_execute(static_cast<fftwf_plan>(plan));
}

void RealFft::PowerSpectrum(const float* input, float* power) {
    Run(input);
    const auto* x = static_cast<const fftwf_complex*>(out);
    for (size_t k = 0; k <= n / 2; ++k)
        power[k] = x[k][0] * x[k][0] + x[k][1] * x[k][1];
}

void RealFft::Transform(const float* input, std::complex<float>* spectrum) {
    Run(input);
    const auto* x = static_cast<const fftwf_complex*>(out);
    for (size_t k = 0; k <= n / 2; ++k)
        spectrum[k] = std::complex<float>(x[k][0], x[k][1]);
}

std::vector<float> HannWindow(size_t length) {
    std::vector<float> w(length);
    // Dividing by length, not length - 1, makes it periodic: length 4 gives 0, 0.5, 1, 0.5.
    for (size_t i = 0; i < length; ++i)
        w[i] = float(0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(length)));
    return w;
}

} // namespace ade
