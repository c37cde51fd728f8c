#pragma once
// A finger snap or a clap: a sharp transient, strongest between 1.5 and 6 kHz, over
// within a few milliseconds (a clap may come as two or three bursts close together).
// Every millisecond the detector measures the level above 1.5 kHz (a fourth-order
// high-pass) and the level of the whole band above 60 Hz, each over the last 3 ms.
// An onset is a jump of the high band well above its level of 4 to 20 ms before,
// loud enough for the sensitivity, clear of the slowly tracked background, with a
// fair share of the whole band and at least 50 ms after the previous snap. Its peak
// is the loudest moment of the next 4 ms, or a later burst within 45 ms that is
// louder still (the bursts of a clap). The onset counts as a snap when, 12 to 20 ms
// after the peak (as soon as it is clear),
//  - the high band falls well below the peak (a held sound does not),
//  - the whole band falls too (a strummed chord rings on, a plosive runs into its
//    vowel),
//  - and the peak stands out against the loudest moment of the whole band in the
//    second before it: talk and music around a sound set the bar, so a plosive,
//    softer than the vowels around it, stays below while a snap over talk stands
//    out. Recognised snaps do not raise that bar.
// The sensitivity moves the level needed, the jump and the bar. A snap sets the
// trigger for 100 ms and flips the toggle.
#include "platform/ade/Biquad.h"
#include "platform/ade/Detector.h"

namespace ade {

class SnapDetector : public AudioDetector {
public:
    SnapDetector(int sampleRate, float sensitivity);

    void Flush() override;
    float StepLevelDb() const override { return stepLevelDb; }
    float LevelThresholdDb() const override { return thresholdDb; }
    const char* LevelBand() const override { return "above 1.5 kHz"; }

    // Settings derived from the sensitivity, for tests and tuning (dB).
    float ThresholdDb() const { return thresholdDb; }  // high-band level an onset needs
    float JumpDb() const { return jumpDb; }            // rise over the 4..20 ms before
    float ContrastDb() const { return contrastDb; }    // peak against the second before

protected:
    void Reset(uint32_t sampleRate) override;
    bool Analyse(const int16_t* samples, size_t count) override;
    bool TriggerNow() const override { return triggerUntil > samplesNow; }

private:
    void OnBlock(uint64_t endSample);
    void Thresholds() override;
    void EndTriggerIfDue(uint64_t now);
    void PushContext(float fullDb);
    float ContextDb() const;
    float LevelBefore() const;
    bool Judge();
    void Recognise(uint64_t endSample);

    HighPass4 high;
    Biquad full;
    size_t blockSize = 48;  // samples per millisecond block
    size_t blockFill = 0;
    double highSum = 0, fullSum = 0;
    // Mean-square levels of the last three blocks, for the 3 ms levels.
    double highPower[3] = {}, fullPower[3] = {};
    // 3 ms levels of the high band of the recent blocks, dB, by block number modulo kRing.
    static constexpr size_t kRing = 32;
    float levelDb[kRing] = {};
    uint64_t block = 0;  // blocks since the rate began
    float backgroundDb = -100;
    float stepLevelDb = -120;  // the loudest 3 ms level of the last step

    // The loudest whole-band level of each 10 ms, kept for a second; a 10 ms group
    // enters only 50 ms after it ended, when it is known whether a snap was in it.
    static constexpr size_t kContext = 100;
    static constexpr size_t kContextDelay = 5;
    float context[kContext] = {};
    size_t contextNext = 0;
    float delayed[kContextDelay] = {};
    uint64_t delayedFirst[kContextDelay] = {};
    size_t delayedNext = 0;
    float tenMax = -120;
    uint64_t tenFirst = 0;
    uint64_t excludeFrom = 0, excludeTo = 0;  // blocks of the last recognised snap

    // The onset being judged.
    bool pending = false;
    uint64_t onsetBlock = 0;
    uint64_t onsetSample = 0;
    uint64_t peakBlock = 0;
    float peakDb = -120, peakFullDb = -120;
    float contextAtOnset = -120;
    float minSinceDb = 120;  // since the peak, for a later burst
    static constexpr size_t kAfter = 15;  // levels 6..20 ms after the peak
    float fullAfter[kAfter] = {};
    float highAfter[kAfter] = {};
    size_t afterCount = 0;
    bool anySnap = false;
    uint64_t lastSnapBlock = 0;

    // Settings from the sensitivity.
    float thresholdDb = -50;
    float jumpDb = 8;
    float contrastDb = -9;
    float fallDb = 10;      // of the high band after the peak
    float fallFullDb = 6;   // of the whole band
    static constexpr float kStandOutDb = 4;          // a snap this close to the loudest moment
    static constexpr float kClearerFallDb = 2;       // .. needs a fall of the high band this much larger
    static constexpr float kAboveBackgroundDb = 15;
    static constexpr float kShareDb = -7;            // high band against the whole band
    static constexpr float kBurstDb = 2;             // a later burst louder by this is the peak
    static constexpr float kBurstRiseDb = 6;         // .. and risen this much from the dip before it

    uint64_t triggerUntil = 0;
    uint64_t samplesNow = 0;
    bool triggeredThisStep = false;
    bool eventOpen = false;
    DetectedEvent current;

    // The frame value of the 10 ms frame being built: the strongest snap in it.
    uint64_t rateStart = 0;  // sample position where the current rate began
    uint64_t frameHop10 = 1;
    uint64_t snapHold = 1;
    uint64_t outFrameIndex = 0;
    float outFrameValue = 0;
};

} // namespace ade
