/*
 * Carries each step of an audio detector from the input record to the output record. Step unpacks
 * the sample pointer, count and rate; Process settles the rate, resets the analysis if needed, and
 * runs the derived class's Analyse between BeginStep and Publish. Analyse fills frameValues, and
 * the output record points straight into that vector, so its values hold only until the next step
 * begins.
 */
#include "platform/ade/Detector.h"

#include <algorithm>
#include <cmath>

namespace ade {

float ClampSensitivity(float value) {
    // Comparisons with NaN are false, so clamp alone would let it through.
    if (std::isnan(value))
        return 50.0f;
    return std::clamp(value, 0.0f, 100.0f);
}

// The tiny addend keeps log10 away from zero: pure silence gives -200, which the floor raises to
// -120.
float ToDb(double meanSquare) { return std::max(-120.0f, float(10.0 * std::log10(meanSquare + 1e-20))); }

size_t PowerOfTwoAtLeast(size_t n) {
    size_t p = 4;
    while (p < n)
        p <<= 1;
    return p;
}

Detector::Detector(int flagIn) : flag(flagIn) {
    out.algoFlag = flagIn;
    Publish(false, false);
}

void Detector::BeginStep() { frameValues.clear(); }

void Detector::AddFrameValue(float value) { frameValues.push_back(std::clamp(value, 0.0f, 1.0f)); }

void Detector::Publish(bool trigger, bool toggleOn) {
    out.algoFlag = flag;
    // Taken after the last AddFrameValue, since growing the vector may move its storage.
    out.frameValues = frameValues.empty() ? nullptr : frameValues.data();
    out.frameValueCount = static_cast<uint32_t>(frameValues.size());
    out.triggerFlag = trigger ? 1 : 0;
    out.toggleFlag = toggleOn ? 1 : 0;
    float peak = 0.0f;
    for (float v : frameValues)
        peak = std::max(peak, v);
    out.peakValue = peak;
}

// Thresholds is pure virtual and cannot be called from here; the derived constructor calls it, as
// SnapDetector does.
AudioDetector::AudioDetector(int flagIn, int sampleRate, float sensitivityIn)
    : Detector(flagIn), rate(sampleRate > 0 ? static_cast<uint32_t>(sampleRate) : 0),
      sensitivity(ClampSensitivity(sensitivityIn)) {}

int AudioDetector::Configure(float value) {
    sensitivity = ClampSensitivity(value);
    Thresholds();
    return ADE_OK;
}

int AudioDetector::Step(const ADE_ZUNO_Input_Int_S& input) {
    if (input.sensorType != kSensorAudioInput)
        return ADE_ERROR_INPUT;
    const auto* samples = reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(input.word1));
    if (input.word0 > 0 && samples == nullptr)
        return ADE_ERROR_INPUT;
    return Process(samples, input.word0, input.word2);
}

int AudioDetector::Process(const int16_t* samples, size_t count, uint32_t sampleRate) {
    if (count > 0 && samples == nullptr)
        return ADE_ERROR_INPUT;
    // A buffer without a rate is taken at the rate in use.
    const uint32_t wanted = sampleRate ? sampleRate : rate;
    // A rate of 0, given neither here nor at construction, also fails here.
    if (wanted < 4000 || wanted > 384000)
        return ADE_ERROR_INPUT;
    if (wanted != rate || !ready) {
        rate = wanted;
        Reset(rate);
        ready = true;
    }
    BeginStep();
    const bool triggered = Analyse(samples, count);
    // Advanced only after Analyse, which reads samplesSeen as the position of the buffer's first
    // sample.
    samplesSeen += count;
    Publish(triggered, toggle);
    return ADE_OK;
}

std::vector<DetectedEvent> AudioDetector::TakeEvents() {
    std::vector<DetectedEvent> taken;
    taken.swap(events);
    return taken;
}

void AudioDetector::LogEvent(const DetectedEvent& e) {
    if (logEvents)
        events.push_back(e);
}

void Framer::Reset(size_t sizeIn, size_t hopIn) {
    size = sizeIn;
    // With size 400 and hop 160, fill starts at 240, so 160 samples complete the first window.
    hop = std::min(std::max<size_t>(1, hopIn), sizeIn);
    buffer.assign(size, 0.0f);
    // Start as if silence came before the stream, so the first frame is ready after
    // one hop rather than one full window.
    fill = size - hop;
}

} // namespace ade
