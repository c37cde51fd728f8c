#include "platform/ade/Fft.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace ade {

namespace {
constexpr double kPi = 3.14159265358979323846;
typedef float V4 __attribute__((vector_size(16)));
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
        bitReverse[i] = static_cast<uint32_t>(r);
    }
    for (size_t len = 2; len <= half; len <<= 1) {
        for (size_t j = 0; j < len / 2; ++j) {
            const double a = -2.0 * kPi * double(j) / double(len);
            twiddleRe.push_back(float(std::cos(a)));
            twiddleIm.push_back(float(std::sin(a)));
        }
    }
    splitRe.resize(half + 1);
    splitIm.resize(half + 1);
    for (size_t k = 0; k <= half; ++k) {
        const double a = -2.0 * kPi * double(k) / double(n);
        splitRe[k] = float(std::cos(a));
        splitIm[k] = float(std::sin(a));
    }
    re.resize(half);
    im.resize(half);
    outRe.resize(half + 1);
    outIm.resize(half + 1);
}

void RealFft::ComplexInPlace() {
    for (size_t i = 0; i < half; ++i) {
        const size_t r = bitReverse[i];
        if (r > i) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
    float* const xr = re.data();
    float* const xi = im.data();
    const float* wr = twiddleRe.data();
    const float* wi = twiddleIm.data();
    size_t len = 2;
    if (half == 2) {
        const float r0 = xr[0], i0 = xi[0];
        xr[0] = r0 + xr[1];
        xi[0] = i0 + xi[1];
        xr[1] = r0 - xr[1];
        xi[1] = i0 - xi[1];
        return;
    }
    if (half >= 4) {
        // The first two stages at once: their twiddles are 1 and -i, no multiplications.
        for (size_t s = 0; s < half; s += 4) {
            const float r0 = xr[s] + xr[s + 1], i0 = xi[s] + xi[s + 1];
            const float r1 = xr[s] - xr[s + 1], i1 = xi[s] - xi[s + 1];
            const float r2 = xr[s + 2] + xr[s + 3], i2 = xi[s + 2] + xi[s + 3];
            const float r3 = xr[s + 2] - xr[s + 3], i3 = xi[s + 2] - xi[s + 3];
            xr[s] = r0 + r2;
            xi[s] = i0 + i2;
            xr[s + 2] = r0 - r2;
            xi[s + 2] = i0 - i2;
            // (r3, i3) times -i is (i3, -r3)
            xr[s + 1] = r1 + i3;
            xi[s + 1] = i1 - r3;
            xr[s + 3] = r1 - i3;
            xi[s + 3] = i1 + r3;
        }
        wr += 1 + 2;
        wi += 1 + 2;
        len = 8;
    }
    for (; len <= half; len <<= 1) {
        const size_t hl = len / 2;
        for (size_t start = 0; start < half; start += len) {
            float* __restrict ar = xr + start;
            float* __restrict ai = xi + start;
            float* __restrict br = ar + hl;
            float* __restrict bi = ai + hl;
            // hl is a multiple of 4 here: four butterflies at a time, as one vector
            // operation each (GCC and Clang vector extensions).
            for (size_t j = 0; j < hl; j += 4) {
                V4 war, wai, vbr, vbi, var, vai;
                std::memcpy(&war, wr + j, sizeof war);
                std::memcpy(&wai, wi + j, sizeof wai);
                std::memcpy(&vbr, br + j, sizeof vbr);
                std::memcpy(&vbi, bi + j, sizeof vbi);
                std::memcpy(&var, ar + j, sizeof var);
                std::memcpy(&vai, ai + j, sizeof vai);
                const V4 tr = war * vbr - wai * vbi;
                const V4 ti = war * vbi + wai * vbr;
                const V4 nbr = var - tr, nbi = vai - ti, nar = var + tr, nai = vai + ti;
                std::memcpy(br + j, &nbr, sizeof nbr);
                std::memcpy(bi + j, &nbi, sizeof nbi);
                std::memcpy(ar + j, &nar, sizeof nar);
                std::memcpy(ai + j, &nai, sizeof nai);
            }
        }
        wr += hl;
        wi += hl;
    }
}

// Packs even and odd samples as one complex sequence of half the length, transforms
// it and splits the result into the spectrum of the real sequence.
void RealFft::Split() {
    // Bins 0 and half use Z[0] with itself.
    for (size_t k = 0; k <= half; ++k) {
        const size_t a = k == half ? 0 : k;
        const size_t b = k == 0 ? 0 : half - k;
        // zk = Z[k], zc = conj(Z[half - k])
        const float zkr = re[a], zki = im[a];
        const float zcr = re[b], zci = -im[b];
        const float evenR = 0.5f * (zkr + zcr), evenI = 0.5f * (zki + zci);
        const float dr = zkr - zcr, di = zki - zci;
        // odd = diff / (2i)
        const float oddR = 0.5f * di, oddI = -0.5f * dr;
        outRe[k] = evenR + splitRe[k] * oddR - splitIm[k] * oddI;
        outIm[k] = evenI + splitRe[k] * oddI + splitIm[k] * oddR;
    }
}

void RealFft::Transform(const float* input, std::complex<float>* spectrum) {
    for (size_t i = 0; i < half; ++i) {
        re[i] = input[2 * i];
        im[i] = input[2 * i + 1];
    }
    ComplexInPlace();
    Split();
    for (size_t k = 0; k <= half; ++k)
        spectrum[k] = std::complex<float>(outRe[k], outIm[k]);
}

void RealFft::PowerSpectrum(const float* input, float* power) {
    for (size_t i = 0; i < half; ++i) {
        re[i] = input[2 * i];
        im[i] = input[2 * i + 1];
    }
    ComplexInPlace();
    Split();
    for (size_t k = 0; k <= half; ++k)
        power[k] = outRe[k] * outRe[k] + outIm[k] * outIm[k];
}

std::vector<float> HannWindow(size_t length) {
    std::vector<float> w(length);
    for (size_t i = 0; i < length; ++i)
        w[i] = float(0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(length)));
    return w;
}

} // namespace ade
