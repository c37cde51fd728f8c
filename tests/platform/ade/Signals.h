#pragma once
// Synthetic sound for the detector tests, the tool test and the benchmarks: blows
// (low-passed noise with a soft attack), snaps (a broadband burst with a sharp attack
// and a fast decay), speech-like syllables (harmonic, formant-shaped, with vibrato),
// plucked tonal notes and background noise. Everything is deterministic for a seed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace sigs {

constexpr double kPi = 3.14159265358979323846;

inline double DbToAmp(double db) { return std::pow(10.0, db / 20.0); }

class Track {
public:
    Track(uint32_t rate, double seconds, uint32_t seed = 1)
        : rate(rate), data(static_cast<size_t>(seconds * rate), 0.0), rng(seed) {}

    uint32_t Rate() const { return rate; }
    size_t Size() const { return data.size(); }
    double Seconds() const { return double(data.size()) / rate; }
    std::vector<double>& Data() { return data; }

    // White noise over the whole track at the given RMS level (dB full scale).
    void Background(double db) {
        std::normal_distribution<double> n(0.0, DbToAmp(db));
        for (double& v : data)
            v += n(rng);
    }

    // A blow: noise low-passed around 700 Hz (with some air above), RMS `db`, 30 ms
    // attack, a release of `release` seconds (60 ms) and a slow flutter of the level.
    void Blow(double at, double length, double db, double release = 0.06) {
        std::normal_distribution<double> n(0.0, 1.0);
        const double a1 = std::exp(-2 * kPi * 700.0 / rate);
        const double a2 = std::exp(-2 * kPi * 4000.0 / rate);
        double lp1 = 0, lp2 = 0, lp3 = 0;
        const size_t start = Index(at);
        const size_t len = static_cast<size_t>(length * rate);
        // The filtered noise comes out at about this RMS; normalise to `db`.
        std::vector<double> tmp(len);
        double sum = 0;
        for (size_t i = 0; i < len; ++i) {
            const double w = n(rng);
            lp1 = a1 * lp1 + (1 - a1) * w;
            lp2 = a1 * lp2 + (1 - a1) * lp1;
            lp3 = a2 * lp3 + (1 - a2) * w;
            tmp[i] = lp2 + 0.05 * lp3;
            sum += tmp[i] * tmp[i];
        }
        const double norm = len ? DbToAmp(db) / std::sqrt(sum / len + 1e-30) : 0;
        const double flutterHz = 3.0 + std::uniform_real_distribution<double>(0, 3)(rng);
        for (size_t i = 0; i < len; ++i) {
            const double t = double(i) / rate;
            double env = 1.0;
            if (t < 0.03)
                env = t / 0.03;
            if (length - t < release)
                env = std::min(env, (length - t) / release);
            env *= 1.0 + 0.2 * std::sin(2 * kPi * flutterHz * t);
            Add(start + i, tmp[i] * norm * env);
        }
    }

    // A snap: noise band-passed to about 1.5..7 kHz with a damped 2.5 kHz ring, peak
    // RMS `db`, 0.5 ms attack and an exponential decay (time constant tau seconds).
    void Snap(double at, double db, double tau = 0.008) {
        std::normal_distribution<double> n(0.0, 1.0);
        const double aLow = std::exp(-2 * kPi * 1500.0 / rate);
        const double aHigh = std::exp(-2 * kPi * std::min(7000.0, rate * 0.45) / rate);
        double lpLow = 0, lpHigh = 0;
        const size_t start = Index(at);
        const size_t len = static_cast<size_t>(0.12 * rate);
        std::vector<double> tmp(len);
        double peakSum = 0;
        const size_t peakLen = std::max<size_t>(1, rate / 200);
        for (size_t i = 0; i < len; ++i) {
            const double w = n(rng);
            lpHigh = aHigh * lpHigh + (1 - aHigh) * w;
            lpLow = aLow * lpLow + (1 - aLow) * w;
            const double t = double(i) / rate;
            const double ring = 0.6 * std::sin(2 * kPi * std::min(2500.0, rate * 0.3) * t);
            tmp[i] = (lpHigh - lpLow) + ring * 0.3;
            const double env = std::min(1.0, t / 0.0005) * std::exp(-t / tau);
            tmp[i] *= env;
            if (i < peakLen)
                peakSum += tmp[i] * tmp[i];
        }
        const double norm = DbToAmp(db) / std::sqrt(peakSum / peakLen + 1e-30);
        for (size_t i = 0; i < len; ++i)
            Add(start + i, tmp[i] * norm);
    }

    // A speech-like syllable: a glottal-like harmonic source at f0 with 5 Hz vibrato,
    // shaped by three formant resonators, RMS about `db`, 20 ms attack, 40 ms release.
    void Syllable(double at, double length, double db, double f0, double f1, double f2) {
        const size_t start = Index(at);
        const size_t len = static_cast<size_t>(length * rate);
        std::vector<double> tmp(len);
        double phase = 0, sum = 0;
        struct Res { double b1, b2, y1 = 0, y2 = 0; };
        auto makeRes = [&](double f, double bw) {
            const double r = std::exp(-kPi * bw / rate);
            return Res{2 * r * std::cos(2 * kPi * f / rate), -r * r};
        };
        Res res[3] = {makeRes(f1, 80), makeRes(f2, 120), makeRes(2600, 180)};
        for (size_t i = 0; i < len; ++i) {
            const double t = double(i) / rate;
            const double f = f0 * (1.0 + 0.03 * std::sin(2 * kPi * 5.0 * t)) * (1.0 - 0.1 * t / length);
            phase += f / rate;
            phase -= std::floor(phase);
            double x = 2.0 * phase - 1.0;  // sawtooth: all harmonics, falling 6 dB/octave
            double y = 0;
            for (Res& r : res) {
                const double out = x + r.b1 * r.y1 + r.b2 * r.y2;
                r.y2 = r.y1;
                r.y1 = out;
                y += out;
            }
            tmp[i] = y;
            sum += y * y;
        }
        const double norm = len ? DbToAmp(db) / std::sqrt(sum / len + 1e-30) : 0;
        for (size_t i = 0; i < len; ++i) {
            const double t = double(i) / rate;
            double env = std::min(1.0, t / 0.02);
            env = std::min(env, (length - t) / 0.04);
            Add(start + i, tmp[i] * norm * std::max(0.0, env));
        }
    }

    // A stretch of speech-like syllables from `at` for `length` seconds.
    void Speech(double at, double length, double db) {
        std::uniform_real_distribution<double> u(0, 1);
        const double f1s[] = {300, 500, 700, 400, 600};
        const double f2s[] = {2200, 1700, 1200, 900, 1900};
        double t = at;
        const double f0 = 100 + 120 * u(rng);
        while (t < at + length) {
            const double syl = 0.12 + 0.2 * u(rng);
            const int v = static_cast<int>(u(rng) * 5) % 5;
            Syllable(t, std::min(syl, at + length - t), db + 6 * (u(rng) - 0.5), f0 * (0.9 + 0.2 * u(rng)), f1s[v], f2s[v]);
            t += syl + 0.04 + 0.15 * u(rng);
        }
    }

    // A plucked harmonic note: sharp 3 ms attack, decay over `length`, peak RMS `db`.
    void Pluck(double at, double length, double db, double f0) {
        const size_t start = Index(at);
        const size_t len = static_cast<size_t>(length * rate);
        const double amp = DbToAmp(db) * std::sqrt(2.0) / 1.6;
        for (size_t i = 0; i < len; ++i) {
            const double t = double(i) / rate;
            double x = 0;
            for (int h = 1; h <= 8; ++h) {
                if (f0 * h >= rate / 2.0)
                    break;
                x += std::sin(2 * kPi * f0 * h * t) / h * std::exp(-t * h / length * 3);
            }
            const double env = std::min(1.0, t / 0.003) * std::exp(-t / (length / 3));
            Add(start + i, amp * x * env);
        }
    }

    // Major and minor triads of plucked notes (roots from C3 to C5), one every
    // `spacing` seconds.
    void Music(double at, double length, double db, double spacing = 0.4) {
        std::uniform_int_distribution<int> root(48, 72);
        std::uniform_int_distribution<int> minor(0, 1);
        for (double t = at; t < at + length; t += spacing) {
            const int r = root(rng);
            const int notes[3] = {r, r + 4 - minor(rng), r + 7};
            for (int note : notes)
                Pluck(t, std::min(1.2, at + length - t), db - 5, 440.0 * std::pow(2.0, (note - 69) / 12.0));
        }
    }

    // A steady tone.
    void Tone(double at, double length, double db, double hz) {
        const size_t start = Index(at);
        const size_t len = static_cast<size_t>(length * rate);
        const double amp = DbToAmp(db) * std::sqrt(2.0);
        for (size_t i = 0; i < len; ++i)
            Add(start + i, amp * std::sin(2 * kPi * hz * double(i) / rate));
    }

    std::vector<int16_t> Pcm() const {
        std::vector<int16_t> out(data.size());
        for (size_t i = 0; i < data.size(); ++i)
            out[i] = static_cast<int16_t>(std::lround(std::clamp(data[i] * 32768.0, -32768.0, 32767.0)));
        return out;
    }

private:
    size_t Index(double t) const { return static_cast<size_t>(std::max(0.0, t) * rate); }
    void Add(size_t i, double v) {
        if (i < data.size())
            data[i] += v;
    }

    uint32_t rate;
    std::vector<double> data;
    std::mt19937 rng;
};

} // namespace sigs
