#pragma once
// Sources of sensor readings for the desktop sensor API: a WAV file played in real
// time, and a source that tests push readings into. The microphone lives in
// AudioCapture.h. A source hands each reading to a sink as a SensorPacket; the
// harvester thread turns the packet into the 32-byte SensorData record that the
// listeners receive.
//
// AudioInput record (SensorData words):
//   word0  number of samples in the buffer
//   word1  pointer to the samples: signed 16-bit, mono, native byte order; valid only
//          during the OnHarvesterBufferReady call that carries the record
//   word2  sample rate in Hz
//   word3  time of the first sample in milliseconds since the source started
//          (wraps after about 49 days)
//   word4  sequence number of the buffer, counted per source from 0
//   word5  0
//
// Proximity record (SensorData words):
//   word0  distance reported by the sensor in millimetres
//   word1  0
//   word2  the sensor's maximum range in millimetres (0 when unknown)
//   word3  time of the reading in milliseconds since the source started
//   word4  1 when the sensor reports only near or far (far being the maximum range),
//          0 when it reports a distance
//   word5  0
#include "platform/SensorAPI.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuno {

// One reading of one sensor, owning its samples.
struct SensorPacket {
    SensorType type = AudioInput;
    std::vector<int16_t> samples;   // AudioInput
    uint32_t sampleRate = 0;        // AudioInput
    uint32_t distanceMm = 0;        // Proximity
    uint32_t maxRangeMm = 0;        // Proximity
    bool binaryProximity = false;   // Proximity: only near or far
    uint32_t timestampMs = 0;
    uint32_t sequence = 0;

    // The record handed to listeners; for audio it points into `samples`, so the
    // packet must outlive every use of the record.
    SensorData ToSensorData() const;
};

class SensorSource {
public:
    using Sink = std::function<void(SensorPacket&&)>;
    // Told that a started source stopped producing on its own (its device went away),
    // with the reason in words for the user: at most once per Start, on the source's
    // own thread (for the microphone SDL's audio thread), so it must neither block nor
    // call Stop.
    using LostHandler = std::function<void(const std::string& reason)>;

    virtual ~SensorSource() = default;

    virtual SensorType Type() const = 0;
    // Begins producing readings; `sink` may be called on any thread until Stop
    // returns. Returns false when the source cannot run (no device, no file), with
    // the reason in StartError.
    virtual bool Start(Sink sink) = 0;
    // Stops producing; once it returns the sink is not called again.
    virtual void Stop() = 0;
    // Whether the source can produce readings at all.
    virtual bool Available() const { return true; }
    // Why the last Start returned false, in words for the user.
    virtual std::string StartError() const { return "not available"; }

    // Installs who is told of a loss (see LostHandler); it stays for later starts.
    // Any thread; takes the handler's own lock.
    void SetLostHandler(LostHandler handler) {
        std::lock_guard<std::mutex> lock(lostMutex);
        lostHandler = std::move(handler);
    }
    // Whether the source stopped on its own since it was last started.
    bool Lost() const { return lost.load(); }

protected:
    // For sources: the reading has stopped for good. Tells the handler the first time
    // after a Start; later calls do nothing. Any thread; the handler is called
    // without the handler's lock.
    void ReportLost(const std::string& reason) {
        if (lost.exchange(true))
            return;
        LostHandler handler;
        {
            std::lock_guard<std::mutex> lock(lostMutex);
            handler = lostHandler;
        }
        if (handler)
            handler(reason);
    }
    // For sources, in Start: a new start has lost nothing yet.
    void ClearLost() { lost.store(false); }

private:
    std::mutex lostMutex;
    LostHandler lostHandler;  // guarded by lostMutex
    std::atomic<bool> lost{false};
};

// Readings pushed by tests. Push calls the sink on the caller's thread while the
// source is started and reports whether the reading was taken.
class TestSensorSource : public SensorSource {
public:
    explicit TestSensorSource(SensorType type) : type(type) {}

    SensorType Type() const override { return type; }
    bool Start(Sink sink) override;
    void Stop() override;

    bool IsStarted() const;
    // How many times Start succeeded.
    int StartCount() const;
    // Makes later starts fail with the given reason (empty: succeed again), as a
    // device that cannot be opened.
    void FailStarts(const std::string& reason);
    std::string StartError() const override;
    // As a device that goes away: reports the loss (see ReportLost) from the
    // calling thread. The source stays started.
    void Lose(const std::string& reason) { ReportLost(reason); }
    // AudioInput: one buffer of 16-bit mono samples at the given rate.
    bool PushAudio(const std::vector<int16_t>& samples, uint32_t sampleRate);
    // Proximity: one distance reading.
    bool PushProximity(uint32_t distanceMm, uint32_t maxRangeMm, bool binary);

private:
    bool Push(SensorPacket&& packet);

    const SensorType type;
    mutable std::mutex mutex;
    Sink sink;
    bool started = false;
    int startCount = 0;
    std::string failure;
    uint32_t sequence = 0;
    uint32_t samplesSent = 0;
};

// A decoded WAV file: mono 16-bit samples at `sampleRate`.
struct WavAudio {
    uint32_t sampleRate = 0;
    std::vector<int16_t> samples;
};

// Reads a RIFF/WAVE file of PCM samples (8, 16, 24 or 32 bits, or 32- or 64-bit
// float, any number of channels) and converts it to 16-bit mono by averaging the
// channels. Only a regular file of at most kMaxAudioFileBytes is read (a symbolic
// link to one is followed): a directory, pipe or device is refused before anything is
// read from it. Returns false with a message in *error (starting with the path) for
// a missing, unreadable, malformed or unsupported file; never throws.
bool ReadWavFile(const std::string& path, WavAudio& out, std::string* error);
// The same for a file already in memory.
bool ParseWav(const uint8_t* data, size_t size, WavAudio& out, std::string* error);

// The largest audio file read: 1 GiB, about 90 minutes of 48 kHz 16-bit stereo.
// Decoded, a file takes at most twice its size in memory (8-bit mono).
constexpr uint64_t kMaxAudioFileBytes = uint64_t(1) << 30;
// The sample rates the blow and snap detectors analyse (see ade/ADE.h).
constexpr uint32_t kMinDetectorRate = 4000;
constexpr uint32_t kMaxDetectorRate = 384000;

// Reads a WAV file that is to feed the detectors, as ReadWavFile does, and also
// refuses one without samples or with a rate outside kMinDetectorRate..
// kMaxDetectorRate. The message in *error is what the programs print after their
// name; *out is changed only on success.
bool ReadAudioInputFile(const std::string& path, WavAudio& out, std::string* error);
// Writes 16-bit mono PCM as a WAV file.
bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples,
                  uint32_t sampleRate, std::string* error);

// A WAV file played in real time: buffers of `bufferMs` milliseconds delivered at
// the pace of the file's sample rate from a thread of its own. At the end of the file
// it starts again when `loop` is set, else it falls silent.
class WavFileSource : public SensorSource {
public:
    WavFileSource(WavAudio audio, bool loop, uint32_t bufferMs = 10);
    ~WavFileSource() override;

    SensorType Type() const override { return AudioInput; }
    bool Start(Sink sink) override;
    void Stop() override;
    bool Available() const override { return !audio.samples.empty() && audio.sampleRate > 0; }

    // True once every sample of a file that does not loop has been delivered.
    bool Finished() const { return finished.load(); }

private:
    void Run(Sink sink);

    const WavAudio audio;
    const bool loop;
    const uint32_t bufferMs;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    std::thread thread;
    std::atomic<bool> finished{false};
};

} // namespace zuno
