#pragma once
// Blowing across a microphone: broadband, noise-like energy, mostly below 2 kHz, held
// for tens of milliseconds. Each 10 ms frame is measured for its level in the low
// band (against a fixed threshold set by the sensitivity and a tracked background
// floor), its share of the whole spectrum and its noise-likeness (spectral flatness
// within octave bands, where harmonic sounds such as speech and music show peaks and
// a blow does not). Three such frames in a row start a blow; five frames without one
// end it.
#include "platform/ade/Detector.h"
#include "platform/ade/Fft.h"

#include <memory>

namespace ade {

class BlowDetector : public AudioDetector {
public:
    BlowDetector(int sampleRate, float sensitivity);

    int Configure(float sensitivity) override;
    void Flush() override;

    // The measures of the last frame, for tests and tuning.
    struct Measures {
        float levelDb = -120;    // mean-square level of the low band, dB full scale
        float floorDb = -120;    // tracked background floor of that level
        float flatness = 0;      // noise-likeness 0 (tonal) .. about 0.56 (white noise)
        float lowShare = 0;      // the low band's share of the energy above 60 Hz
        bool candidate = false;  // the frame looks like part of a blow
    };
    const Measures& LastMeasures() const { return last; }
    bool Blowing() const { return blowing; }

protected:
    void Reset(uint32_t sampleRate) override;
    bool Analyse(const int16_t* samples, size_t count) override;
    bool TriggerNow() const override { return blowing; }

private:
    void OnFrame(const float* frame, uint64_t endSample);
    void Thresholds();

    std::unique_ptr<RealFft> fft;
    std::vector<float> window;
    std::vector<float> windowed;
    std::vector<float> power;
    float powerScale = 1;  // turns a sum of bin powers into a mean-square level
    Framer framer;
    struct Band {
        size_t first;
        size_t last;  // exclusive
    };
    std::vector<Band> octaves;
    size_t lowFirst = 1, lowLast = 1, allFirst = 1, allLast = 1;

    // Settings from the sensitivity.
    float thresholdDb = -45;
    static constexpr float kAboveFloorDb = 12;
    static constexpr float kRangeDb = 30;
    static constexpr float kFlatnessOn = 0.30f;
    static constexpr float kFlatnessHold = 0.25f;
    static constexpr float kLowShareOn = 0.45f;
    static constexpr int kFramesToStart = 3;
    static constexpr int kFramesToEnd = 5;

    Measures last;
    float floorDb = -120;
    float smoothed = 0;
    int candidateRun = 0;
    int quietRun = 0;
    bool blowing = false;
    bool startedThisStep = false;
    uint64_t runStartSample = 0;
    DetectedEvent current;
};

} // namespace ade
