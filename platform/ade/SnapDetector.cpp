#include "platform/ade/SnapDetector.h"

#include <algorithm>
#include <cmath>

namespace ade {

namespace {

// Levels of the preceding frames an onset is compared with (about 15 ms).
constexpr size_t kHistoryFrames = 7;

} // namespace

SnapDetector::SnapDetector(int sampleRate, float sensitivityIn)
    : AudioDetector(ADE_FLAG_SNAP, sampleRate, sensitivityIn) {
    Thresholds();
}

void SnapDetector::Thresholds() {
    // 0: a snap must reach -30 dB full scale above 1.5 kHz and jump 24 dB;
    // 100: -70 dB and 12 dB.
    thresholdDb = -30.0f - 0.4f * sensitivity;
    riseDb = 24.0f - 0.12f * sensitivity;
}

void SnapDetector::Reset(uint32_t sampleRate) {
    const size_t hop = std::max<size_t>(1, sampleRate / 400);  // 2.5 ms
    const size_t size = PowerOfTwoAtLeast(std::max<size_t>(2 * hop, sampleRate / 200));
    fft = std::make_unique<RealFft>(size);
    window = HannWindow(size);
    windowed.assign(size, 0.0f);
    power.assign(size / 2 + 1, 0.0f);
    double sumSquares = 0;
    for (float w : window)
        sumSquares += double(w) * w;
    powerScale = float(2.0 / (double(size) * sumSquares));
    framer.Reset(size, hop);

    const double binHz = double(sampleRate) / double(size);
    auto bin = [&](double hz) {
        return std::min<size_t>(size / 2 + 1, static_cast<size_t>(std::lround(hz / binHz)));
    };
    allFirst = std::max<size_t>(1, bin(60));
    allLast = size / 2 + 1;
    highFirst = std::max(allFirst, bin(std::min(1500.0, sampleRate / 4.0)));
    highLast = std::max(highFirst + 2, bin(std::min(12000.0, sampleRate / 2.0)) + 1);
    highLast = std::min(highLast, allLast);

    frameHop10 = std::max<uint64_t>(1, sampleRate / 100);
    snapHold = sampleRate / 10;
    refractory = sampleRate / 20;
    confirmFrames = std::max<size_t>(2, sampleRate / 50 / hop);

    recent.clear();
    backgroundDb = thresholdDb - kAboveBackgroundDb;
    pending = false;
    anyOnset = false;
    triggerUntil = 0;
    if (eventOpen) {
        current.end = SecondsAt(samplesSeen);
        LogEvent(current);
        eventOpen = false;
    }
    samplesNow = samplesSeen;
    // Output frames count from the first sample at this rate.
    outFrameIndex = 0;
    outFrameValue = 0;
    rateStart = samplesSeen;
}

void SnapDetector::EndTriggerIfDue(uint64_t now) {
    if (eventOpen && now >= triggerUntil) {
        current.end = SecondsAt(triggerUntil);
        LogEvent(current);
        eventOpen = false;
    }
}

bool SnapDetector::Analyse(const int16_t* samples, size_t count) {
    triggeredThisStep = false;
    size_t done = 0;
    while (done < count) {
        // Feed up to the end of the current 10 ms output frame.
        const uint64_t pos = samplesSeen + done;
        const uint64_t frameEnd = rateStart + (outFrameIndex + 1) * frameHop10;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, frameEnd - pos));
        framer.Push(samples + done, n, pos, [&](const float* frame, uint64_t end) { OnFrame(frame, end); });
        done += n;
        samplesNow = samplesSeen + done;
        EndTriggerIfDue(samplesNow);
        if (samplesNow == frameEnd) {
            AddFrameValue(outFrameValue);
            outFrameValue = 0;
            ++outFrameIndex;
        }
    }
    return triggeredThisStep || TriggerNow();
}

void SnapDetector::OnFrame(const float* frame, uint64_t endSample) {
    const size_t n = framer.Size();
    for (size_t i = 0; i < n; ++i)
        windowed[i] = frame[i] * window[i];
    fft->PowerSpectrum(windowed.data(), power.data());

    double high = 0, all = 0, logSum = 0;
    for (size_t k = highFirst; k < highLast; ++k) {
        high += power[k];
        logSum += std::log(double(power[k]) + 1e-14);
    }
    for (size_t k = allFirst; k < allLast; ++k)
        all += power[k];
    const double bins = double(highLast - highFirst);
    const float levelDb = ToDb(high * powerScale);
    const float share = all > 0 ? float(high / all) : 0.0f;
    const float flatness = high > 0 ? float(std::exp(logSum / bins) / (high / bins + 1e-14)) : 0.0f;

    float referenceDb = backgroundDb;
    if (recent.size() >= 2)
        referenceDb = std::max(referenceDb, *std::max_element(recent.begin(), recent.end() - 1));

    if (pending) {
        ++pendingFrames;
        if (levelDb > pendingPeakDb + 3.0f && pendingFrames > 3) {
            // Still rising long after the onset: a slow attack, not a snap.
            pending = false;
        } else {
            pendingPeakDb = std::max(pendingPeakDb, levelDb);
            if (pendingPeakDb - levelDb >= kDecayDb) {
                pending = false;
                lastOnset = pendingOnset;
                anyOnset = true;
                if (eventOpen) {
                    current.end = SecondsAt(std::min(endSample, triggerUntil));
                    LogEvent(current);
                }
                const float strength = std::clamp((pendingPeakDb - thresholdDb) / 40.0f + 0.25f, 0.0f, 1.0f);
                toggle = !toggle;
                triggeredThisStep = true;
                triggerUntil = endSample + snapHold;
                current = DetectedEvent{SecondsAt(pendingOnset), 0, strength};
                eventOpen = true;
                outFrameValue = std::max(outFrameValue, strength);
            } else if (pendingFrames >= confirmFrames) {
                pending = false;
            }
        }
    } else {
        const uint64_t onset = endSample > n / 2 ? endSample - n / 2 : 0;
        const bool spaced = !anyOnset || onset >= lastOnset + refractory;
        if (spaced && levelDb - referenceDb >= riseDb && levelDb >= thresholdDb &&
            levelDb >= backgroundDb + kAboveBackgroundDb && share >= kHighShare && flatness >= kHighFlatness) {
            pending = true;
            pendingOnset = onset;
            pendingFrames = 0;
            pendingPeakDb = levelDb;
        }
    }

    // The background follows a falling level within tens of milliseconds and a rising
    // one within about half a second, so short transients barely move it.
    const float k = levelDb < backgroundDb ? 0.05f : 0.005f;
    backgroundDb += k * (levelDb - backgroundDb);

    recent.push_back(levelDb);
    if (recent.size() > kHistoryFrames)
        recent.pop_front();
}

void SnapDetector::Flush() {
    if (eventOpen) {
        current.end = SecondsAt(std::min(samplesSeen, triggerUntil));
        LogEvent(current);
        eventOpen = false;
    }
}

} // namespace ade
