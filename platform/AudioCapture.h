#pragma once
// The default capture device as an AudioInput source: SDL2 audio capture, 16-bit
// mono, cut into buffers of 10 ms. The device is opened with what it grants: the rate
// (the preferred rate when it lets us choose) and its own buffer size; the buffers
// carry the granted rate, so the detectors analyse at the rate the device delivers.
// The buffers are handed over from SDL's audio thread.
//
// A device that goes away while open (unplugged) is reported once through the lost
// handler (SensorSource.h); from then on nothing is delivered until the source is
// started again.
#include "platform/SensorSource.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zuno {

class MicrophoneSource : public SensorSource {
public:
    static constexpr uint32_t kPreferredRate = 48000;

    // The rate asked for, and the device buffer asked for in samples (0: 10 ms at
    // that rate, the length of the buffers handed on, so that each device buffer
    // goes on as soon as it arrives). The device may grant others.
    explicit MicrophoneSource(uint32_t preferredRate = kPreferredRate, uint16_t preferredBufferSamples = 0);
    ~MicrophoneSource() override;

    SensorType Type() const override { return AudioInput; }
    // Opens the default capture device; false, with the reason in StartError, when
    // there is none (for instance with SDL_AUDIODRIVER=dummy) or it cannot be opened.
    // Interface thread (the sensor API's).
    bool Start(Sink sink) override;
    // Closes the device; waits for a running audio callback to end.
    void Stop() override;
    // Whether SDL sees a capture device (or cannot list them, as some drivers).
    bool Available() const override;
    std::string StartError() const override;

    // What the open device granted; 0 while it is closed. Any thread.
    uint32_t GrantedRate() const;
    uint32_t GrantedBufferSamples() const;
    bool IsOpen() const;
    // How many times a device was opened by this source.
    int OpenCount() const;

protected:
    // Whether the open device is still there; asked on SDL's audio thread before each
    // delivery, with the source's lock held.
    virtual bool DeviceStillThere(uint32_t device);

private:
    static void Callback(void* self, uint8_t* stream, int length);
    void OnSamples(const int16_t* samples, size_t count);

    const uint32_t preferredRate;
    const uint16_t preferredBufferSamples;

    mutable std::mutex mutex;  // guards the state below against the audio callback
    Sink sink;
    uint32_t device = 0;
    bool subsystemUp = false;
    uint32_t sampleRate = 0;
    uint32_t deviceBufferSamples = 0;
    uint32_t bufferSamples = 0;  // 10 ms at sampleRate
    std::vector<int16_t> pending;
    uint32_t sequence = 0;
    uint64_t samplesSent = 0;
    int openCount = 0;
    std::string startError;
};

} // namespace zuno
