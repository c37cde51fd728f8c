// SDL2 audio capture as the desktop microphone. SDL's audio subsystem is reference
// counted, so opening it here does not disturb other users of SDL in the process.
#include "platform/AudioCapture.h"

#include <SDL.h>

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

} // namespace

MicrophoneSource::~MicrophoneSource() { Stop(); }

bool MicrophoneSource::Available() const {
    AudioSubsystem audio;
    return audio.Up() && SDL_GetNumAudioDevices(1) > 0;
}

bool MicrophoneSource::Start(Sink newSink) {
    Stop();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    if (SDL_GetNumAudioDevices(1) <= 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        sink = std::move(newSink);
        pending.clear();
        sequence = 0;
        samplesSent = 0;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &MicrophoneSource::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    SDL_zero(have);
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::lock_guard<std::mutex> lock(mutex);
        sink = nullptr;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        device = id;
        subsystemUp = true;
        sampleRate = static_cast<uint32_t>(have.freq);
        bufferSamples = sampleRate / 100 > 0 ? sampleRate / 100 : 1;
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
    if (!sink || bufferSamples == 0)
        return;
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
