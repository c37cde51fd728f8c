#pragma once
// A small real-input FFT (radix 2) for the detectors: power spectra of windowed frames.
#include <complex>
#include <cstddef>
#include <cstdint>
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
    // The half-size complex transform of (re, im) in place, real and imaginary parts
    // kept apart so that the butterflies vectorise.
    void ComplexInPlace();
    void Split();

    size_t n;
    size_t half;
    std::vector<uint32_t> bitReverse;  // for the half-size complex transform
    // Twiddles e^{-2 pi i j / len} of every stage, j < len/2, stage after stage.
    std::vector<float> twiddleRe, twiddleIm;
    std::vector<float> splitRe, splitIm;  // e^{-2 pi i k / n}, k <= half
    std::vector<float> re, im;
    std::vector<float> outRe, outIm;      // bins 0 .. half
};

// The Hann window of the given length (periodic form, suited to overlapping frames).
std::vector<float> HannWindow(size_t length);

} // namespace ade
