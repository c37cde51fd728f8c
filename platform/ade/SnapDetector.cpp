#include "platform/ade/SnapDetector.h"

#include <algorithm>
#include <cmath>

namespace ade {

namespace {

// Milliseconds, counted in 1 ms blocks.
constexpr uint64_t kJumpFrom = 20, kJumpTo = 4;  // the level an onset jumps from
constexpr uint64_t kPeakWithin = 3;              // the peak: the onset block and 3 more
constexpr uint64_t kBurstsWithin = 20;           // a louder burst may follow this long
constexpr uint64_t kAfterFrom = 6, kFallTo = 20;  // after the peak: where the sound settles
constexpr uint64_t kDecideFrom = 12;              // the earliest judgement
constexpr uint64_t kRefractory = 50;

} // namespace

SnapDetector::SnapDetector(int sampleRate, float sensitivityIn)
    : AudioDetector(ADE_FLAG_SNAP, sampleRate, sensitivityIn) {
    Thresholds();
}

void SnapDetector::Thresholds() {
    // 0: a snap must reach -30 dB full scale above 1.5 kHz, jump 10 dB, stand no more
    // than 5 dB below the loudest moment of the second before and fall 11 dB (the whole
    // band 7 dB); 100: -70 dB, 6 dB, 13 dB below, 9 dB and 5 dB.
    const float s = sensitivity / 100.0f;
    thresholdDb = -30.0f - 40.0f * s;
    jumpDb = 10.0f - 4.0f * s;
    contrastDb = -5.0f - 8.0f * s;
    fallDb = 11.0f - 2.0f * s;
    fallFullDb = 7.0f - 2.0f * s;
}

void SnapDetector::Reset(uint32_t sampleRate) {
    high = HighPass4(std::min(1500.0, sampleRate * 0.3), sampleRate);
    full = Biquad::HighPass(60.0, 0.70710678, sampleRate);
    blockSize = std::max<size_t>(1, sampleRate / 1000);
    blockFill = 0;
    highSum = fullSum = 0;
    std::fill(std::begin(highPower), std::end(highPower), 0.0);
    std::fill(std::begin(fullPower), std::end(fullPower), 0.0);
    std::fill(std::begin(levelDb), std::end(levelDb), -120.0f);
    block = 0;
    backgroundDb = thresholdDb - kAboveBackgroundDb;
    std::fill(std::begin(context), std::end(context), -120.0f);
    std::fill(std::begin(delayed), std::end(delayed), -120.0f);
    std::fill(std::begin(delayedFirst), std::end(delayedFirst), 0);
    contextNext = delayedNext = 0;
    tenMax = -120;
    tenFirst = 0;
    excludeFrom = excludeTo = 0;
    pending = false;
    anySnap = false;

    frameHop10 = std::max<uint64_t>(1, sampleRate / 100);
    snapHold = sampleRate / 10;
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
    stepLevelDb = -120;
    uint64_t frameEnd = rateStart + (outFrameIndex + 1) * frameHop10;
    for (size_t i = 0; i < count; ++i) {
        const float x = samples[i] * (1.0f / 32768.0f);
        const float h = high.Process(x);
        const float f = full.Process(x);
        highSum += double(h) * h;
        fullSum += double(f) * f;
        const uint64_t pos = samplesSeen + i + 1;
        if (++blockFill == blockSize)
            OnBlock(pos);
        if (pos == frameEnd) {
            samplesNow = pos;
            EndTriggerIfDue(pos);
            AddFrameValue(outFrameValue);
            outFrameValue = 0;
            ++outFrameIndex;
            frameEnd += frameHop10;
        }
    }
    samplesNow = samplesSeen + count;
    EndTriggerIfDue(samplesNow);
    return triggeredThisStep || TriggerNow();
}

void SnapDetector::PushContext(float fullLevelDb) {
    if (block - tenFirst >= 10) {
        // The oldest group of the delay line enters the second of context, unless a
        // recognised snap lay in it.
        const float leaving = delayed[delayedNext];
        const uint64_t first = delayedFirst[delayedNext];
        const bool snap = anySnap && first + 10 > excludeFrom && first <= excludeTo;
        context[contextNext] = snap ? -120.0f : leaving;
        contextNext = (contextNext + 1) % kContext;
        delayed[delayedNext] = tenMax;
        delayedFirst[delayedNext] = tenFirst;
        delayedNext = (delayedNext + 1) % kContextDelay;
        tenMax = -120;
        tenFirst = block;
    }
    tenMax = std::max(tenMax, fullLevelDb);
}

// The highest level of the 4 to 20 ms before the newest block: what an onset must
// rise above.
float SnapDetector::LevelBefore() const {
    float before = -120;
    for (uint64_t k = kJumpTo; k <= kJumpFrom; ++k)
        before = std::max(before, levelDb[(block - k) % kRing]);
    return before;
}

float SnapDetector::ContextDb() const { return *std::max_element(std::begin(context), std::end(context)); }

void SnapDetector::OnBlock(uint64_t endSample) {
    highPower[block % 3] = highSum / double(blockFill);
    fullPower[block % 3] = fullSum / double(blockFill);
    highSum = fullSum = 0;
    blockFill = 0;
    const float level = ToDb((highPower[0] + highPower[1] + highPower[2]) / 3.0);
    const float whole = ToDb((fullPower[0] + fullPower[1] + fullPower[2]) / 3.0);
    levelDb[block % kRing] = level;
    stepLevelDb = std::max(stepLevelDb, level);
    PushContext(whole);

    if (pending) {
        const uint64_t sinceOnset = block - onsetBlock;
        const bool atPeak = block <= onsetBlock + kPeakWithin;
        // A level still climbing to its peak, or a later burst rising anew from a dip
        // after the peak.
        const bool climbing = sinceOnset <= kBurstsWithin && block <= peakBlock + 2;
        const bool burst = sinceOnset <= kBurstsWithin && level > peakDb + kBurstDb && level >= minSinceDb + kBurstRiseDb;
        if (((atPeak || climbing) && level > peakDb) || burst) {
            // A louder moment: the peak of the onset, or a later burst of a clap.
            peakBlock = block;
            peakDb = level;
            peakFullDb = std::max(atPeak ? peakFullDb : -120.0f, whole);
            minSinceDb = 120;
            afterCount = 0;
        } else if (block <= peakBlock + kPeakWithin) {
            peakFullDb = std::max(peakFullDb, whole);
        }
        const uint64_t sincePeak = block - peakBlock;
        if (sincePeak >= 1)
            minSinceDb = std::min(minSinceDb, level);
        if (sincePeak >= kAfterFrom && afterCount < kAfter) {
            highAfter[afterCount] = level;
            fullAfter[afterCount++] = whole;
        }
        // A snap that has clearly fallen counts at once; a slower one may take until
        // the end of the window.
        if (sincePeak >= kDecideFrom && Judge()) {
            pending = false;
            Recognise(endSample);
        } else if (sincePeak >= kFallTo) {
            pending = false;
        }
    } else {
        const bool spaced = !anySnap || block >= lastSnapBlock + kRefractory;
        if (spaced && block >= kJumpFrom && level >= thresholdDb && level >= backgroundDb + kAboveBackgroundDb &&
            level - whole >= kShareDb && level - LevelBefore() >= jumpDb) {
            pending = true;
            onsetBlock = block;
            onsetSample = endSample - std::min<uint64_t>(endSample, blockSize);
            peakBlock = block;
            peakDb = level;
            peakFullDb = whole;
            minSinceDb = 120;
            afterCount = 0;
            contextAtOnset = ContextDb();
        }
    }

    // The background follows a falling level within tens of milliseconds and a rising
    // one within about half a second, so short transients barely move it.
    const float k = level < backgroundDb ? 0.02f : 0.002f;
    backgroundDb += k * (level - backgroundDb);
    ++block;
}

bool SnapDetector::Judge() {
    // The level the sound settles at after the peak: a low quantile of the window so
    // far, unmoved by a second burst of a clap.
    float highSorted[kAfter], fullSorted[kAfter];
    std::copy(highAfter, highAfter + afterCount, highSorted);
    std::copy(fullAfter, fullAfter + afterCount, fullSorted);
    const size_t q = afterCount / 4;
    std::nth_element(highSorted, highSorted + q, highSorted + afterCount);
    std::nth_element(fullSorted, fullSorted + q, fullSorted + afterCount);
    const float contrast = peakDb - contextAtOnset;
    const float fall = peakDb - highSorted[q];
    // The high band falls and stays down; the whole band falls with it, or the snap is
    // about as loud as the loudest moment before it and its fall the clearer (over
    // loud talk the whole band hardly falls).
    const bool fullFalls = peakFullDb - fullSorted[q] >= fallFullDb;
    const bool standsOut = contrast >= contrastDb + kStandOutDb && fall >= fallDb + kClearerFallDb;
    return contrast >= contrastDb && fall >= fallDb && (fullFalls || standsOut);
}

void SnapDetector::Recognise(uint64_t endSample) {
    anySnap = true;
    lastSnapBlock = onsetBlock;
    excludeFrom = onsetBlock >= 5 ? onsetBlock - 5 : 0;
    excludeTo = block + 20;
    if (eventOpen) {
        current.end = SecondsAt(std::min(endSample, triggerUntil));
        LogEvent(current);
    }
    const float strength = std::clamp((peakDb - thresholdDb) / 40.0f + 0.25f, 0.0f, 1.0f);
    toggle = !toggle;
    triggeredThisStep = true;
    triggerUntil = endSample + snapHold;
    current = DetectedEvent{SecondsAt(onsetSample), 0, strength};
    eventOpen = true;
    outFrameValue = std::max(outFrameValue, strength);
}

void SnapDetector::Flush() {
    if (eventOpen) {
        current.end = SecondsAt(std::min(samplesSeen, triggerUntil));
        LogEvent(current);
        eventOpen = false;
    }
}

} // namespace ade
