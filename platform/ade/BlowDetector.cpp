#include "platform/ade/BlowDetector.h"

#include <algorithm>
#include <cmath>

namespace ade {

namespace {

constexpr float kTiny = 1e-20f;

float ToDb(float meanSquare) { return 10.0f * std::log10(meanSquare + kTiny); }

} // namespace

BlowDetector::BlowDetector(int sampleRate, float sensitivityIn)
    : AudioDetector(ADE_FLAG_BLOW, sampleRate, sensitivityIn) {
    Thresholds();
}

int BlowDetector::Configure(float value) {
    sensitivity = ClampSensitivity(value);
    Thresholds();
    return ADE_OK;
}

void BlowDetector::Thresholds() {
    // 0 needs a blow at -25 dB full scale in the low band, 100 one at -65 dB.
    thresholdDb = -25.0f - 0.4f * sensitivity;
}

void BlowDetector::Reset(uint32_t sampleRate) {
    const size_t hop = std::max<size_t>(1, sampleRate / 100);
    // About 25 ms or more of signal per analysis, enough to resolve the harmonics of
    // low voices.
    const size_t size = PowerOfTwoAtLeast(std::max<size_t>(2 * hop, sampleRate / 40));
    fft = std::make_unique<RealFft>(size);
    window = HannWindow(size);
    windowed.assign(size, 0.0f);
    power.assign(size / 2 + 1, 0.0f);
    double sumSquares = 0;
    for (float w : window)
        sumSquares += double(w) * w;
    // Parseval for a windowed real frame: one-sided bins, so twice the sum.
    powerScale = float(2.0 / (double(size) * sumSquares));
    framer.Reset(size, hop);

    const double binHz = double(sampleRate) / double(size);
    auto bin = [&](double hz) {
        return std::min<size_t>(size / 2 + 1, static_cast<size_t>(std::lround(hz / binHz)));
    };
    lowFirst = std::max<size_t>(1, bin(60));
    lowLast = std::max(lowFirst + 1, bin(std::min(2000.0, sampleRate / 2.0)));
    allFirst = lowFirst;
    allLast = size / 2 + 1;
    octaves.clear();
    for (double lo = 125; lo < 4000 && lo * 2 <= sampleRate / 2.0; lo *= 2) {
        Band b{bin(lo), bin(lo * 2)};
        if (b.last >= b.first + 3)
            octaves.push_back(b);
    }

    floorDb = thresholdDb - kAboveFloorDb;
    smoothed = 0;
    candidateRun = 0;
    quietRun = 0;
    blowing = false;
    last = Measures{};
}

bool BlowDetector::Analyse(const int16_t* samples, size_t count) {
    startedThisStep = false;
    if (count > 0)
        framer.Push(samples, count, samplesSeen, [&](const float* frame, uint64_t end) { OnFrame(frame, end); });
    return blowing || startedThisStep;
}

void BlowDetector::OnFrame(const float* frame, uint64_t endSample) {
    const size_t n = framer.Size();
    for (size_t i = 0; i < n; ++i)
        windowed[i] = frame[i] * window[i];
    fft->PowerSpectrum(windowed.data(), power.data());

    double low = 0, all = 0;
    for (size_t k = lowFirst; k < lowLast; ++k)
        low += power[k];
    for (size_t k = allFirst; k < allLast; ++k)
        all += power[k];
    // Flatness inside each octave (geometric over arithmetic mean), weighted by the
    // octave's energy: the spectrum's overall tilt does not count, its peaks do.
    double flatSum = 0, flatWeight = 0;
    for (const Band& b : octaves) {
        double sum = 0, logSum = 0;
        for (size_t k = b.first; k < b.last; ++k) {
            const double p = double(power[k]) + 1e-12;
            sum += p;
            logSum += std::log(p);
        }
        const double count = double(b.last - b.first);
        const double mean = sum / count;
        const double flat = std::exp(logSum / count) / mean;
        flatSum += flat * sum;
        flatWeight += sum;
    }

    Measures m;
    m.levelDb = ToDb(float(low) * powerScale);
    m.flatness = flatWeight > 0 ? float(flatSum / flatWeight) : 0.0f;
    m.lowShare = all > 0 ? float(low / all) : 0.0f;

    // The background floor follows a falling level quickly and a rising one slowly,
    // 3 dB a second between blows and 0.5 dB a second during one: a steady noise is
    // learnt within seconds and stops counting as a blow, a held blow is not learnt.
    if (m.levelDb < floorDb)
        floorDb = std::max(m.levelDb, floorDb - 3.0f);
    else
        floorDb = std::min(m.levelDb, floorDb + (blowing ? 0.005f : 0.03f));
    m.floorDb = floorDb;

    const float onDb = std::max(thresholdDb, floorDb + kAboveFloorDb);
    const bool loud = m.levelDb >= onDb;
    m.candidate = loud && m.flatness >= kFlatnessOn && m.lowShare >= kLowShareOn;
    const bool holds = m.levelDb >= onDb - 3.0f && m.flatness >= kFlatnessHold && m.lowShare >= kLowShareOn * 0.8f;
    last = m;

    const uint64_t frameStart = endSample >= framer.Hop() ? endSample - framer.Hop() : 0;
    if (!blowing) {
        if (m.candidate) {
            if (candidateRun == 0)
                runStartSample = frameStart;
            if (++candidateRun >= kFramesToStart) {
                blowing = true;
                startedThisStep = true;
                toggle = !toggle;
                quietRun = 0;
                current = DetectedEvent{SecondsAt(runStartSample), 0, 0};
            }
        } else {
            candidateRun = 0;
        }
    } else if (holds) {
        quietRun = 0;
    } else if (++quietRun >= kFramesToEnd) {
        blowing = false;
        candidateRun = 0;
        current.end = SecondsAt(frameStart - std::min<uint64_t>(frameStart, uint64_t(kFramesToEnd - 1) * framer.Hop()));
        LogEvent(current);
    }

    // The frame value: how far the level is above the threshold, over 30 dB, while a
    // blow lasts; smoothed with a fast rise and a slower fall.
    const float target = blowing ? std::clamp((m.levelDb - onDb) / kRangeDb + 0.1f, 0.0f, 1.0f) : 0.0f;
    const float rate = target > smoothed ? 0.5f : 0.3f;
    smoothed += rate * (target - smoothed);
    if (target == 0.0f && smoothed < 0.005f)
        smoothed = 0.0f;
    if (blowing)
        current.peak = std::max(current.peak, smoothed);
    AddFrameValue(smoothed);
}

void BlowDetector::Flush() {
    if (blowing) {
        current.end = SecondsAt(samplesSeen);
        LogEvent(current);
        blowing = false;
        candidateRun = 0;
    }
}

} // namespace ade
