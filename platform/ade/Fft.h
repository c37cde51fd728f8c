#pragma once
// The real-input FFT of the detectors: power spectra of windowed frames, computed
// by FFTW (single precision) with a plan made once per size.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ade {

class RealFft {
public:
    // `size` must be a power of two, at least 4; std::invalid_argument otherwise.
    explicit RealFft(size_t size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    size_t Size() const { return n; }
    // Power |X[k]|^2 of bins k = 0 .. size/2 of the real sequence `input` (size values).
    void PowerSpectrum(const float* input, float* power);
    // The complex spectrum, bins 0 .. size/2.
    void Transform(const float* input, std::complex<float>* spectrum);

private:
    void Run(const float* input);

    size_t n;
    float* in = nullptr;   // FFTW's aligned buffers
    void* out = nullptr;   // n/2 + 1 complex values
    void* plan = nullptr;
};

// The Hann window of the given length (periodic form, suited to overlapping frames).
std::vector<float> HannWindow(size_t length);

} // namespace ade
