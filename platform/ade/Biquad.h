#pragma once
// A second-order IIR section (transposed direct form II) and the high- and low-pass
// filters the detectors build from it.
#include <cmath>

namespace ade {

class Biquad {
public:
    // A high-pass section at `hz` with quality `q` (0.7071 alone is Butterworth).
    static Biquad HighPass(double hz, double q, double sampleRate) { return Make(hz, q, sampleRate, true); }
    // A low-pass section at `hz` with quality `q`.
    static Biquad LowPass(double hz, double q, double sampleRate) { return Make(hz, q, sampleRate, false); }

    float Process(float x) {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void Clear() { s1 = s2 = 0.0f; }

private:
    static Biquad Make(double hz, double q, double sampleRate, bool high) {
        const double w = 2.0 * 3.14159265358979323846 * hz / sampleRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        Biquad f;
        f.b0 = float((high ? 1.0 + c : 1.0 - c) / 2.0 / a0);
        f.b1 = float((high ? -(1.0 + c) : 1.0 - c) / a0);
        f.b2 = f.b0;
        f.a1 = float(-2.0 * c / a0);
        f.a2 = float((1.0 - alpha) / a0);
        return f;
    }

    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float s1 = 0, s2 = 0;
};

// Fourth-order Butterworth filters: two sections each.
class HighPass4 {
public:
    HighPass4() = default;
    HighPass4(double hz, double sampleRate)
        : first(Biquad::HighPass(hz, 0.54119610, sampleRate)), second(Biquad::HighPass(hz, 1.3065630, sampleRate)) {}
    float Process(float x) { return second.Process(first.Process(x)); }

private:
    Biquad first, second;
};

// .. the low-pass one brings a signal down to a lower rate.
class LowPass4 {
public:
    LowPass4() = default;
    LowPass4(double hz, double sampleRate)
        : first(Biquad::LowPass(hz, 0.54119610, sampleRate)), second(Biquad::LowPass(hz, 1.3065630, sampleRate)) {}
    float Process(float x) { return second.Process(first.Process(x)); }

private:
    Biquad first, second;
};

} // namespace ade
