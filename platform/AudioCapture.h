#pragma once
// The default capture device as an AudioInput source: SDL2 audio capture converted to
// 16-bit mono and cut into buffers of 10 ms (at the device's rate, 48 kHz when it
// lets us choose). The buffers are handed over from SDL's audio thread.
#include "platform/SensorSource.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace zuno {

class MicrophoneSource : public SensorSource {
public:
    MicrophoneSource() = default;
    ~MicrophoneSource() override;

    SensorType Type() const override { return AudioInput; }
    // Opens the default capture device; false when there is none (for instance with
    // SDL_AUDIODRIVER=dummy) or it cannot be opened.
    bool Start(Sink sink) override;
    void Stop() override;
    // Whether SDL sees at least one capture device.
    bool Available() const override;

private:
    static void Callback(void* self, uint8_t* stream, int length);
    void OnSamples(const int16_t* samples, size_t count);

    std::mutex mutex;  // guards the state below against the audio callback
    Sink sink;
    uint32_t device = 0;
    bool subsystemUp = false;
    uint32_t sampleRate = 0;
    uint32_t bufferSamples = 0;
    std::vector<int16_t> pending;
    uint32_t sequence = 0;
    uint64_t samplesSent = 0;
};

} // namespace zuno
