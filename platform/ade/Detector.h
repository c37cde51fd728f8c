#pragma once
// The common ground of the detectors behind the C interface: the output record and
// its frame values, the sensitivity setting, and for the audio detectors the
// conversion of the input record into samples and the detected-event log that the
// command-line tool reads.
#include "platform/ade/ADE.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ade {

// Sensor types as they arrive in the input record.
constexpr int32_t kSensorProximity = 3;
constexpr int32_t kSensorAudioInput = 5;

// Sensitivity 0..100; anything else (or not a number) is brought into range, with
// 50 standing in for a value that is not a number.
float ClampSensitivity(float value);

// A mean square level in dB (full scale 1.0), never below -120 dB.
float ToDb(double meanSquare);

class Detector {
public:
    explicit Detector(int flag);
    virtual ~Detector() = default;
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;

    int Flag() const { return flag; }
    virtual int Configure(float sensitivity) = 0;
    virtual int Step(const ADE_ZUNO_Input_Int_S& input) = 0;
    ADE_ZUNO_Output_Int_S* Output() { return &out; }

protected:
    // Starts a step's output: no frame values yet, flags as they stand.
    void BeginStep();
    void AddFrameValue(float value);
    // Points the record at the frame values and sets the flags and the peak.
    void Publish(bool trigger, bool toggle);

    const int flag;
    ADE_ZUNO_Output_Int_S out{};
    std::vector<float> frameValues;
};

// One detected event, in seconds from the first sample the detector saw.
struct DetectedEvent {
    double start = 0;
    double end = 0;   // the moment the event was over (blow) or the trigger dropped (snap)
    float peak = 0;   // the highest frame value of the event
};

class AudioDetector : public Detector {
public:
    // sampleRate <= 0 means: take it from the first buffer.
    AudioDetector(int flag, int sampleRate, float sensitivity);

    int Step(const ADE_ZUNO_Input_Int_S& input) override;
    // Stores the sensitivity (clamped) and derives the thresholds from it.
    int Configure(float sensitivity) override;
    // The same for samples given directly (the tool and the benchmarks).
    int Process(const int16_t* samples, size_t count, uint32_t sampleRate);

    uint32_t SampleRate() const { return rate; }
    float Sensitivity() const { return sensitivity; }
    // Keeping a log of finished events is off by default.
    void SetEventLog(bool on) { logEvents = on; }
    std::vector<DetectedEvent> TakeEvents();
    // Closes an event still open at the end of the input (for the tool).
    virtual void Flush() {}
    // The level the detector compares with its threshold, in dB full scale, over the
    // last step (its loudest moment), and that threshold as the sensitivity sets it;
    // for pictures of what the detector heard.
    virtual float StepLevelDb() const = 0;
    virtual float LevelThresholdDb() const = 0;
    // Which band that level is measured in, for people.
    virtual const char* LevelBand() const = 0;

protected:
    // Sets up the analysis for a new sample rate; state starts afresh except the
    // toggle, which keeps its value.
    virtual void Reset(uint32_t sampleRate) = 0;
    // Analyses the samples of one step, calling AddFrameValue for each 10 ms frame,
    // and returns whether the trigger was set at any moment of the step.
    virtual bool Analyse(const int16_t* samples, size_t count) = 0;
    virtual bool TriggerNow() const = 0;
    // Derives the detector's thresholds from `sensitivity`.
    virtual void Thresholds() = 0;

    double SecondsAt(uint64_t sample) const { return rate ? double(sample) / rate : 0.0; }
    void LogEvent(const DetectedEvent& e);

    uint32_t rate = 0;
    bool ready = false;
    float sensitivity;
    bool toggle = false;
    uint64_t samplesSeen = 0;  // since the first buffer, across rate changes
    bool logEvents = false;
    std::vector<DetectedEvent> events;
};

// Slides a window of `size` samples over a stream with a step of `hop`, calling
// `onFrame(frame, endSample)` for each full window, where endSample is the stream
// position just after the window's last sample.
class Framer {
public:
    void Reset(size_t size, size_t hop);
    template <typename F>
    void Push(const float* samples, size_t count, uint64_t firstSample, F&& onFrame) {
        for (size_t i = 0; i < count; ++i) {
            buffer[fill++] = samples[i];
            if (fill == size) {
                onFrame(buffer.data(), firstSample + i + 1);
                std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(hop), buffer.end(), buffer.begin());
                fill = size - hop;
            }
        }
    }
    size_t Size() const { return size; }
    size_t Hop() const { return hop; }

private:
    std::vector<float> buffer;
    size_t size = 0;
    size_t hop = 0;
    size_t fill = 0;
};

// The smallest power of two >= n (and >= 4).
size_t PowerOfTwoAtLeast(size_t n);

} // namespace ade
