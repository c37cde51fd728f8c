// SDL2 audio capture as the desktop microphone. SDL's audio subsystem is reference
// counted, so opening it here does not disturb other users of SDL in the process.
#include "platform/AudioCapture.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace zuno {
namespace {

// Each source call that needs SDL's audio subsystem brings it up and takes it down
// again, so a probe leaves nothing running.
class AudioSubsystem {
public:
    AudioSubsystem() : up(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {}
    ~AudioSubsystem() {
        if (up)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;
    bool Up() const { return up; }

private:
    bool up;
};

std::string SdlReason(const char* what) {
    const char* why = SDL_GetError();
    return why && why[0] ? std::string(what) + ": " + why : std::string(what);
}

} // namespace

MicrophoneSource::MicrophoneSource(uint32_t preferredRateIn, uint16_t preferredBufferSamplesIn)
    : preferredRate(preferredRateIn > 0 ? preferredRateIn : kPreferredRate),
      preferredBufferSamples(preferredBufferSamplesIn > 0
                                 ? preferredBufferSamplesIn
                                 : uint16_t(std::clamp<uint32_t>(preferredRate / 100, 1, 65535))) {}

MicrophoneSource::~MicrophoneSource() { Stop(); }

bool MicrophoneSource::Available() const {
    AudioSubsystem audio;
    // -1: the driver cannot list its devices, but the default one may still open.
    return audio.Up() && SDL_GetNumAudioDevices(1) != 0;
}

bool MicrophoneSource::Start(Sink newSink) {
    Stop();
    auto fail = [&](const std::string& why, bool subsystem) {
        if (subsystem)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::lock_guard<std::mutex> lock(mutex);
        sink = nullptr;
        startError = why;
        return false;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return fail(SdlReason("no audio system"), false);
    if (SDL_GetNumAudioDevices(1) == 0)
        return fail("no capture device", true);
    {
        std::lock_guard<std::mutex> lock(mutex);
        sink = std::move(newSink);
        pending.clear();
        sequence = 0;
        samplesSent = 0;
        startError.clear();
    }
    ClearLost();
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = static_cast<int>(preferredRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = preferredBufferSamples;
    want.callback = &MicrophoneSource::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    SDL_zero(have);
    // The rate and the buffer size are the device's own when it prefers others (no
    // resampling in between); SDL converts to 16-bit mono.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(
        nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0)
        return fail(SdlReason("cannot open the capture device"), true);
    if (have.freq <= 0) {
        SDL_CloseAudioDevice(id);
        return fail("the capture device reports no sample rate", true);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        device = id;
        subsystemUp = true;
        sampleRate = static_cast<uint32_t>(have.freq);
        deviceBufferSamples = have.samples;
        bufferSamples = sampleRate / 100 > 0 ? sampleRate / 100 : 1;
        ++openCount;
    }
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void MicrophoneSource::Stop() {
    uint32_t id = 0;
    bool up = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        id = device;
        up = subsystemUp;
        device = 0;
        subsystemUp = false;
    }
    // Closing waits for a running callback; the lock is free so the callback can end.
    if (id != 0)
        SDL_CloseAudioDevice(id);
    if (up)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard<std::mutex> lock(mutex);
    sink = nullptr;
    pending.clear();
    sampleRate = 0;
    deviceBufferSamples = 0;
}

std::string MicrophoneSource::StartError() const {
    std::lock_guard<std::mutex> lock(mutex);
    return startError;
}

uint32_t MicrophoneSource::GrantedRate() const {
    std::lock_guard<std::mutex> lock(mutex);
    return sampleRate;
}

uint32_t MicrophoneSource::GrantedBufferSamples() const {
    std::lock_guard<std::mutex> lock(mutex);
    return deviceBufferSamples;
}

bool MicrophoneSource::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex);
    return device != 0;
}

int MicrophoneSource::OpenCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return openCount;
}

bool MicrophoneSource::DeviceStillThere(uint32_t id) {
    // A device that went away stays open in SDL, which feeds silence from then on;
    // only its status tells.
    return SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED;
}

void MicrophoneSource::Callback(void* self, uint8_t* stream, int length) {
    if (length <= 0)
        return;
    std::vector<int16_t> samples(static_cast<size_t>(length) / sizeof(int16_t));
    std::memcpy(samples.data(), stream, samples.size() * sizeof(int16_t));
    static_cast<MicrophoneSource*>(self)->OnSamples(samples.data(), samples.size());
}

void MicrophoneSource::OnSamples(const int16_t* samples, size_t count) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!sink || bufferSamples == 0 || Lost())
        return;
    if (!DeviceStillThere(device)) {
        // Nothing more is delivered: silence standing in for a lost device would
        // read as a quiet room.
        pending.clear();
        ReportLost("the capture device went away");
        return;
    }
    pending.insert(pending.end(), samples, samples + count);
    size_t offset = 0;
    while (pending.size() - offset >= bufferSamples) {
        SensorPacket packet;
        packet.type = AudioInput;
        packet.sampleRate = sampleRate;
        packet.samples.assign(pending.begin() + static_cast<std::ptrdiff_t>(offset),
                              pending.begin() + static_cast<std::ptrdiff_t>(offset + bufferSamples));
        packet.timestampMs = static_cast<uint32_t>(samplesSent * 1000 / sampleRate);
        packet.sequence = sequence++;
        samplesSent += bufferSamples;
        offset += bufferSamples;
        sink(std::move(packet));
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
}

} // namespace zuno
