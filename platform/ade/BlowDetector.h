#pragma once
// Blowing across a microphone: broadband, noise-like energy, mostly below 2 kHz, held
// for tens of milliseconds. Each 10 ms frame is measured for
//  - its level in the low band (60 Hz .. 2 kHz) against a threshold set by the
//    sensitivity and a tracked background floor,
//  - the low band's share of the spectrum (hissed consonants lie higher),
//  - its noise-likeness: spectral flatness within octave bands (harmonic sounds
//    show peaks, a blow does not) and the irregularity of the low band's spectrum
//    from one frame to the one two frames later (a noise's bins wander at random,
//    the partials of speech and music keep their shape).
// Three such frames in a row start a blow, or one after at least two in which the
// level climbed 6 dB or more (frames of a climbing level only wait: at the start of
// any sound the analysis window holds a step, which looks noise-like); five frames
// without one end a blow. The periodicity of the newest 20 ms (the best normalised
// correlation with the signal 2 to 16 ms earlier, after whitening) tells voices and
// notes from blows at once, even while their start still looks noise-like: a run of
// three frames without it starts a blow without waiting for the level to settle, and
// a run that shows it clearly starts none. A sound with a sharp attack (a plucked
// note, a snap, a knock: within 10 ms of a climb of the level it is as loud as it
// gets, to within 1 dB) looks broadband until the attack has left the analysis
// window, so for 60 ms after it no blow starts; blows build up softly. A climb within
// 50 ms of a soft one is the same sound building up, and one that begins more than a
// frame into a noise-like run is a swing of that sound: neither is judged an attack.
// Wind on a microphone is strongest in the bass: the low band's part below 400 Hz
// must be about as strong as the rest of it (the reverberation of a clap, a hissed
// or breathy consonant lie higher). Voices and instruments show clear spectral
// peaks; the loudest of them in the last seconds (falling 4 dB a second) sets the
// bar for a blow to 8 dB below it, and for a third of a second after one no blow
// starts unless it is 10 dB louder: the breathy and hissed sounds of speech lie
// between its voiced ones and are softer than its vowels. Within half a second of such
// a frame, or of one whose waveform clearly repeats itself (a chord ringing on, its
// partials so many and so close that its spectrum no longer looks peaked), a run needs
// two frames more (a strum stays broadband for its first few frames), and within three seconds the flatness of the last four frames, whatever
// they were, must average 0.55 or more at the default sensitivity (the hissed and
// breathy sounds around a vowel's onset are noise-like only now and then). The bar
// stands 8 dB above the tracked floor, or at the sensitivity's level if that is
// higher. A blow ends when it falls
// 20 dB below its loudest or loses its character; its fading tail then starts no new
// blow until the level has fallen below the bar or risen again by 6 dB.
// The analysis runs at 14 kHz or more: input at higher rates (44.1 and 48 kHz: a
// third) is low-passed and every n-th sample kept; the first 200 ms only learn the
// room.
#include "platform/ade/Detector.h"
#include "platform/ade/Fft.h"

#include <memory>

namespace ade {

class BlowDetector : public AudioDetector {
public:
    BlowDetector(int sampleRate, float sensitivity);

    void Flush() override;
    float StepLevelDb() const override { return stepLevelDb; }
    float LevelThresholdDb() const override { return thresholdDb; }
    const char* LevelBand() const override { return "60 Hz - 2 kHz"; }

    // The measures of the last frame, for tests and tuning.
    struct Measures {
        float levelDb = -120;    // mean-square level of the low band, dB full scale
        float floorDb = -120;    // tracked background floor of that level
        float flatness = 0;      // noise-likeness 0 (tonal) .. about 0.56 (white noise)
        float lowShare = 0;      // the low band's share of the energy above 60 Hz
        float bassDb = 0;        // the bass (60..400 Hz) against the rest of the low band, dB
        float irregularity = 0;  // dB, averaged over three frames
        float periodicity = 0;   // 0 (aperiodic) .. 1: best normalised correlation of the
                                 // newest 20 ms with itself 2 to 16 ms earlier;
                                 // measured between blows on frames that may start
                                 // one or stand well above the floor
        bool sharpAttack = false;
        bool candidate = false;  // the frame looks like part of a blow
    };
    const Measures& LastMeasures() const { return last; }
    bool Blowing() const { return blowing; }
    float ThresholdDb() const { return thresholdDb; }

protected:
    void Reset(uint32_t sampleRate) override;
    bool Analyse(const int16_t* samples, size_t count) override;
    bool TriggerNow() const override { return blowing; }

private:
    void OnFrame(const float* frame, uint64_t endSample);
    void Thresholds() override;
    float Irregularity();
    bool SharpAttack(const float* frame, uint64_t endSample);
    // Seconds from the first sample at a position of the analysis (reduced rate).
    double TimeAt(uint64_t analysisSample) const { return SecondsAt(rateStart + analysisSample * decim); }
    float Periodicity(const float* frame);

    // The input brought down to the analysis rate.
    size_t decim = 1;
    uint32_t analysisRate = 16000;
    std::vector<float> antiAlias;  // low-pass taps
    std::vector<float> inputHistory;  // the last taps - 1 input samples
    size_t decimPhase = 0;  // input samples before the next kept one
    std::vector<float> reducedInput;
    uint64_t analysed = 0;   // analysis samples since the rate began
    uint64_t rateStart = 0;  // input sample where the rate began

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
    size_t lowFirst = 1, lowLast = 1, allFirst = 1, allLast = 1, bassLast = 1;

    // Natural log of the power of the bins the measures use, for this frame.
    std::vector<float> logPower;
    size_t logLast = 1;
    // Power and its log for the low band's bins of the last two frames.
    static constexpr size_t kHistory = 2;
    struct History {
        std::vector<float> power;
        std::vector<float> log;
    };
    History history[kHistory];
    size_t historyNext = 0;
    size_t historyFill = 0;
    // Mean-square levels of the last 2.5 ms blocks and the 10 ms level after each,
    // for sharp attacks.
    static constexpr size_t kBlocks = 4;
    double blockPower[kBlocks] = {};
    size_t blockNext = 0;
    static constexpr size_t kEnvelope = 8;
    float envelopeDb[kEnvelope] = {};
    size_t envelopeNext = 0;
    // A rise being timed.
    bool risePending = false;
    int riseBlocks = 0;
    float riseEarlyDb = -120;
    float risePeakDb = -120;
    uint64_t riseSample = ~uint64_t(0);  // where the last rise began
    bool lastRiseSharp = false;

    // The frame brought down to about 8 kHz (averages of `decimation` samples), and
    // the running sums of squares over it, for the periodicity.
    size_t decimation = 1;
    std::vector<float> reduced;
    std::vector<double> reducedEnergy;
    size_t recentLength = 1, lagFirst = 1, lagLast = 1;

    // Settings from the sensitivity.
    float thresholdDb = -45;
    float bassDb = -4;
    float runFlatness = 0.55f;
    static constexpr float kAboveFloorDb = 12;     // for sounds around: attacks, tonal frames
    static constexpr float kBlowAboveFloorDb = 8;  // for a blow
    static constexpr float kRangeDb = 30;
    static constexpr float kFlatnessOn = 0.30f;
    static constexpr float kFlatnessHold = 0.25f;
    static constexpr float kLowShareOn = 0.45f;
    static constexpr float kIrregularOn = 4.0f;
    static constexpr float kIrregularHold = 2.5f;
    static constexpr float kRiseDb = 9.0f;
    static constexpr int kFramesToStart = 3;
    static constexpr int kFramesAmidTones = 2;  // more, within half a second of a tonal frame
    static constexpr float kClimbDb = 6.0f;   // over two frames
    static constexpr int kClimbFrames = 2;
    static constexpr int kFramesToEnd = 5;
    static constexpr int kFramesAfterAttack = 6;
    static constexpr float kEmphasis = 0.9f;   // whitening before the periodicity
    static constexpr float kAperiodic = 0.45f;  // a run below this in its last 3 frames starts at once
    static constexpr float kPeriodic = 0.45f;  // a run that reached this in them starts no blow
    static constexpr float kSharpWithinDb = 1.0f;

    static constexpr float kTonalFlatness = 0.25f;  // below: a voice or an instrument
    static constexpr float kTonalFallDb = 0.04f;    // per frame: 4 dB a second
    static constexpr float kBelowTonalDb = 8.0f;
    static constexpr float kAfterTonalDb = 10.0f;
    float tonalDb = -120;          // the loudest recent tonal level, falling slowly
    uint64_t framesSeen = 0;       // since the rate began
    uint64_t clearOfFloorSince = ~uint64_t(0);  // first frame of the level's latest stretch above the floor
    static constexpr float kClearOfFloorDb = 6.0f;
    float blowPeakDb = -120;       // the loudest level of the blow going on
    static constexpr float kHoldRangeDb = 20.0f;
    uint64_t lastTonalSample = 0;  // end of the last tonal frame
    uint64_t lastPeriodicSample = 0;  // end of the last clearly periodic frame, not a candidate
    static constexpr float kPeriodicContext = 0.6f;
    float lastTonalDb = -120;

    // After a blow ends no new one starts before the level has fallen below the bar or
    // risen again by kRearmDb from its lowest since.
    bool rearmed = true;
    float sinceEndLowDb = -120;
    static constexpr float kRearmDb = 6.0f;

    Measures last;
    float stepLevelDb = -120;  // the loudest frame of the last step
    float floorDb = -120;
    float smoothed = 0;
    float irregularAverage = 0;
    int candidateRun = 0;
    int climbingRun = 0;
    // The periodicity of the current run's last frames.
    static constexpr size_t kPeriodicityFrames = 3;
    float runPeriodicity[kPeriodicityFrames] = {};
    size_t runPeriodicityNext = 0;
    // The flatness of the last frames, whatever they were.
    static constexpr size_t kFlatnessFrames = 4;
    float recentFlatness[kFlatnessFrames] = {};
    size_t recentFlatnessNext = 0;
    float levelOneFrameAgo = -120, levelTwoFramesAgo = -120;
    int quietRun = 0;
    int inhibit = 0;
    bool blowing = false;
    bool startedThisStep = false;
    uint64_t runStartSample = 0;
    DetectedEvent current;
};

} // namespace ade
