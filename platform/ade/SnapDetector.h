#pragma once
// A finger snap or a clap: a sharp broadband transient that decays within tens of
// milliseconds. The detector measures the level above 1.5 kHz every 2.5 ms (short
// windows, so the attack stays sharp) and looks for an onset: a jump well above both
// the level of the preceding 15 ms and a slowly tracked background, loud enough for
// the sensitivity, broadband (noise-like across the high band, with a real share of
// the spectrum) and at least 50 ms after the previous onset. An onset counts as a snap
// once the level has fallen 6 dB below its peak within 20 ms; a sound that keeps
// up its level (a blow, a held consonant, a note) is no snap. A snap sets the trigger
// for 100 ms and flips the toggle.
#include "platform/ade/Detector.h"
#include "platform/ade/Fft.h"

#include <deque>
#include <memory>

namespace ade {

class SnapDetector : public AudioDetector {
public:
    SnapDetector(int sampleRate, float sensitivity);

    void Flush() override;

    // Settings derived from the sensitivity, for tests and tuning.
    float RiseDb() const { return riseDb; }
    float ThresholdDb() const { return thresholdDb; }

protected:
    void Reset(uint32_t sampleRate) override;
    bool Analyse(const int16_t* samples, size_t count) override;
    bool TriggerNow() const override { return triggerUntil > samplesNow; }

private:
    void OnFrame(const float* frame, uint64_t endSample);
    void Thresholds() override;
    void EndTriggerIfDue(uint64_t now);

    std::unique_ptr<RealFft> fft;
    std::vector<float> window;
    std::vector<float> windowed;
    std::vector<float> power;
    float powerScale = 1;
    Framer framer;
    size_t highFirst = 1, highLast = 1, allFirst = 1, allLast = 1;
    uint64_t frameHop10 = 1;   // samples per 10 ms output frame
    uint64_t snapHold = 1;     // samples the trigger stays on
    uint64_t refractory = 1;   // samples between onsets
    size_t confirmFrames = 8;  // analysis frames an onset has to show its decay

    float riseDb = 18;
    float thresholdDb = -50;
    static constexpr float kAboveBackgroundDb = 15;
    static constexpr float kDecayDb = 6;
    static constexpr float kHighShare = 0.25f;
    static constexpr float kHighFlatness = 0.18f;

    std::deque<float> recent;  // high-band levels of the last frames, newest last
    float backgroundDb = -100;
    // An onset waiting for its decay.
    bool pending = false;
    uint64_t pendingOnset = 0;
    size_t pendingFrames = 0;
    float pendingPeakDb = -200;
    uint64_t lastOnset = 0;
    bool anyOnset = false;

    uint64_t triggerUntil = 0;
    uint64_t samplesNow = 0;
    bool triggeredThisStep = false;
    bool eventOpen = false;
    DetectedEvent current;

    // The frame value of the 10 ms frame being built: the strongest onset in it.
    uint64_t rateStart = 0;  // sample position where the current rate began
    uint64_t outFrameIndex = 0;
    float outFrameValue = 0;
};

} // namespace ade
