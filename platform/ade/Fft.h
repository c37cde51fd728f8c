#pragma once
// A small real-input FFT (radix 2) for the detectors: power spectra of windowed frames.
#include <complex>
#include <cstddef>
#include <vector>

namespace ade {

class RealFft {
public:
    // `size` must be a power of two, at least 4.
    explicit RealFft(size_t size);

    size_t Size() const { return n; }
    // Power |X[k]|^2 of bins k = 0 .. size/2 of the real sequence `input` (size values).
    void PowerSpectrum(const float* input, float* power);
    // The complex spectrum, bins 0 .. size/2.
    void Transform(const float* input, std::complex<float>* spectrum);

private:
    void ComplexInPlace(std::complex<float>* data) const;

    size_t n;
    size_t half;
    std::vector<size_t> bitReverse;            // for the half-size complex transform
    std::vector<std::complex<float>> twiddle;  // e^{-2 pi i k / half}, k < half/2
    std::vector<std::complex<float>> split;    // e^{-2 pi i k / n}, k <= half
    std::vector<std::complex<float>> work;
    std::vector<std::complex<float>> bins;
};

// The Hann window of the given length (periodic form, suited to overlapping frames).
std::vector<float> HannWindow(size_t length);

} // namespace ade
