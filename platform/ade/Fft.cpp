#include "platform/ade/Fft.h"

#include <cmath>
#include <stdexcept>

namespace ade {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

RealFft::RealFft(size_t size) : n(size), half(size / 2) {
    if (size < 4 || (size & (size - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two >= 4");
    bitReverse.resize(half);
    size_t bits = 0;
    while ((size_t(1) << bits) < half)
        ++bits;
    for (size_t i = 0; i < half; ++i) {
        size_t r = 0;
        for (size_t b = 0; b < bits; ++b)
            if (i & (size_t(1) << b))
                r |= size_t(1) << (bits - 1 - b);
        bitReverse[i] = r;
    }
    twiddle.resize(half / 2 > 0 ? half / 2 : 1);
    for (size_t k = 0; k < twiddle.size(); ++k)
        twiddle[k] = std::polar(1.0f, float(-2.0 * kPi * double(k) / double(half)));
    split.resize(half + 1);
    for (size_t k = 0; k <= half; ++k)
        split[k] = std::polar(1.0f, float(-2.0 * kPi * double(k) / double(n)));
    work.resize(half);
    bins.resize(half + 1);
}

void RealFft::ComplexInPlace(std::complex<float>* data) const {
    for (size_t i = 0; i < half; ++i)
        if (bitReverse[i] > i)
            std::swap(data[i], data[bitReverse[i]]);
    for (size_t len = 2; len <= half; len <<= 1) {
        const size_t step = half / len;
        const size_t hl = len / 2;
        for (size_t start = 0; start < half; start += len) {
            for (size_t j = 0; j < hl; ++j) {
                const std::complex<float> w = twiddle[j * step];
                const std::complex<float> a = data[start + j];
                const std::complex<float> b = data[start + j + hl];
                // Written out: std::complex multiplication checks for infinities.
                const std::complex<float> t(w.real() * b.real() - w.imag() * b.imag(),
                                            w.real() * b.imag() + w.imag() * b.real());
                data[start + j] = a + t;
                data[start + j + hl] = a - t;
            }
        }
    }
}

void RealFft::Transform(const float* input, std::complex<float>* spectrum) {
    // Pack even and odd samples as one complex sequence of half the length, then
    // split its transform into the spectrum of the real sequence.
    for (size_t i = 0; i < half; ++i)
        work[i] = std::complex<float>(input[2 * i], input[2 * i + 1]);
    ComplexInPlace(work.data());
    for (size_t k = 0; k <= half; ++k) {
        const std::complex<float> zk = work[k % half];
        const std::complex<float> zc = std::conj(work[(half - k) % half]);
        const std::complex<float> even = 0.5f * (zk + zc);
        const std::complex<float> diff = zk - zc;
        // odd = diff / (2i) = (diff.imag, -diff.real) / 2
        const std::complex<float> odd(0.5f * diff.imag(), -0.5f * diff.real());
        const std::complex<float> w = split[k];
        spectrum[k] = even + std::complex<float>(w.real() * odd.real() - w.imag() * odd.imag(),
                                                 w.real() * odd.imag() + w.imag() * odd.real());
    }
}

void RealFft::PowerSpectrum(const float* input, float* power) {
    Transform(input, bins.data());
    for (size_t k = 0; k <= half; ++k)
        power[k] = bins[k].real() * bins[k].real() + bins[k].imag() * bins[k].imag();
}

std::vector<float> HannWindow(size_t length) {
    std::vector<float> w(length);
    for (size_t i = 0; i < length; ++i)
        w[i] = float(0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(length)));
    return w;
}

} // namespace ade
