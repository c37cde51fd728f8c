/*
 * Builds sensor readings and hands them to a sink: readings pushed by a caller, or the samples of
 * a WAV file played at their own pace. Each reading is a SensorPacket, which ToSensorData flattens
 * into the fixed record that listeners get. WAV bytes come through a ByteReader, from memory or
 * disk, into one decoder that checks the header, mixes the channels to mono and yields 16-bit
 * samples; WavFileSource then cuts these into buffers on a thread of its own. Both sources guard
 * their start and stop state with a mutex, and their Stop returns after a hand-over in progress
 * has ended.
 */
#include "platform/SensorSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>

namespace zuno {

// The record of an audio packet points into the packet's own samples instead of copying them. It
// is therefore valid only while the packet lives unchanged, and copies of the record share the
// same samples. The harvester loop keeps the packet until the last listener has returned.
SensorData SensorPacket::ToSensorData() const {
    // Value initialisation zeroes the words that a branch below leaves out, such as word1 and
    // word5 of a proximity reading.
    SensorData d{};
    d.type = type;
    if (type == AudioInput) {
        d.word0 = static_cast<uint32_t>(samples.size());
        d.word1 = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(samples.data()));
        d.word2 = sampleRate;
        d.word3 = timestampMs;
        d.word4 = sequence;
    } else if (type == Proximity) {
        d.word0 = distanceMm;
        d.word2 = maxRangeMm;
        d.word3 = timestampMs;
        d.word4 = binaryProximity ? 1u : 0u;
    } else {
        d.word3 = timestampMs;
        d.word4 = sequence;
    }
    return d;
}

// ---- TestSensorSource ----------------------------------------------------------------

bool TestSensorSource::Start(Sink newSink) {
    std::lock_guard<std::mutex> lock(mutex);
    // A set failure reason refuses the start before anything else changes, so refused starts are
    // not counted.
    if (!failure.empty())
        return false;
    ClearLost();
    sink = std::move(newSink);
    started = true;
    ++startCount;
    // Numbering and audio time begin at zero on each start, while startCount keeps growing over
    // the life of the source.
    sequence = 0;
    samplesSent = 0;
    return true;
}

int TestSensorSource::StartCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return startCount;
}

// An empty reason lets starts succeed again. A source that is already started keeps running; the
// reason matters at the next Start.
void TestSensorSource::FailStarts(const std::string& reason) {
    std::lock_guard<std::mutex> lock(mutex);
    failure = reason;
}

std::string TestSensorSource::StartError() const {
    std::lock_guard<std::mutex> lock(mutex);
    return failure;
}

// Push holds the same mutex while it calls the sink, so this waits for a hand-over in progress,
// and later pushes return false. For the same reason the sink must not call back into this source:
// the mutex is not recursive.
void TestSensorSource::Stop() {
    std::lock_guard<std::mutex> lock(mutex);
    sink = nullptr;
    started = false;
}

bool TestSensorSource::IsStarted() const {
    std::lock_guard<std::mutex> lock(mutex);
    return started;
}

bool TestSensorSource::PushAudio(const std::vector<int16_t>& samples, uint32_t sampleRate) {
    // A zero rate is refused here because Push divides by it to get the timestamp.
    if (type != AudioInput || sampleRate == 0)
        return false;
    SensorPacket packet;
    packet.type = AudioInput;
    packet.samples = samples;
    packet.sampleRate = sampleRate;
    return Push(std::move(packet));
}

bool TestSensorSource::PushProximity(uint32_t distanceMm, uint32_t maxRangeMm, bool binary) {
    if (type != Proximity)
        return false;
    SensorPacket packet;
    packet.type = Proximity;
    packet.distanceMm = distanceMm;
    packet.maxRangeMm = maxRangeMm;
    packet.binaryProximity = binary;
    return Push(std::move(packet));
}

bool TestSensorSource::Push(SensorPacket&& packet) {
    // The lock is held across the sink call so that Stop cannot return while a push
    // is still handing a reading over.
    std::lock_guard<std::mutex> lock(mutex);
    if (!started || !sink)
        return false;
    // Only accepted readings use up a number, so a push refused before Start leaves no gap.
    packet.sequence = sequence++;
    if (packet.type == AudioInput) {
        // The timestamp is where the buffer begins, since samplesSent grows afterwards: buffers of
        // 480 samples at 48000 Hz get 0, 10 and 20 ms. The product is formed in 64 bits because in
        // 32 bits it would wrap after about 4.29 million samples.
        packet.timestampMs = static_cast<uint32_t>(uint64_t(samplesSent) * 1000 / packet.sampleRate);
        samplesSent += static_cast<uint32_t>(packet.samples.size());
    } else {
        // Readings other than audio carry no duration, so their number doubles as the time, which
        // keeps test runs repeatable.
        packet.timestampMs = packet.sequence;
    }
    sink(std::move(packet));
    return true;
}

// ---- WAV files -----------------------------------------------------------------------

namespace {

// WAV fields are little-endian and may sit at odd addresses, so they are put together byte by
// byte, whatever the byte order of the machine.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    // Each byte is widened to unsigned first; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Always returns false, so a caller can report and leave in one statement; a null error drops the
// message.
bool Fail(std::string* error, const std::string& message) {
    if (error)
        *error = message;
    return false;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// One sample as a value in -1..1.
double DecodeSample(const uint8_t* p, uint16_t format, uint16_t bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            float f;
            uint32_t u = Le32(p);
            std::memcpy(&f, &u, sizeof f);
            // NaN and infinity become silence. A NaN would pass through the clamp in DecodeWav and
            // has no valid integer to round to.
            return std::isfinite(f) ? f : 0.0;
        }
        uint64_t u = uint64_t(Le32(p)) | (uint64_t(Le32(p + 4)) << 32);
        double d;
        std::memcpy(&d, &u, sizeof d);
        return std::isfinite(d) ? d : 0.0;
    }
    switch (bits) {
    case 8:
        // 8-bit WAV samples are unsigned with 128 as the zero level: 0 gives -1.0 and 255 gives
        // about 0.992.
        return (int(p[0]) - 128) / 128.0;
    case 16:
        return static_cast<int16_t>(Le16(p)) / 32768.0;
    case 24: {
        // The three bytes go into the top of the word, and the shift back down by 8 copies the
        // sign bit: FF FF FF becomes 0xFFFFFF00 and then -1.
        int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return v / 8388608.0;
    }
    default:
        // This is 32-bit PCM, the one size left, as DecodeWav lets no others through.
        return static_cast<int32_t>(Le32(p)) / 2147483648.0;
    }
}

} // namespace

namespace {

// Where the WAV decoder takes its bytes from: a file in memory or one on disk. Read
// copies up to `size` bytes at `offset` into `into` and gives how many it copied
// (fewer only at the end); false with a message on a read error.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    virtual uint64_t Size() const = 0;
    virtual bool Read(uint64_t offset, uint8_t* into, size_t size, size_t& got, std::string& error) = 0;
};

class MemoryReader final : public ByteReader {
public:
    // The bytes are borrowed, so the caller's buffer must outlive the reader.
    MemoryReader(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint64_t Size() const override { return size; }
    bool Read(uint64_t offset, uint8_t* into, size_t n, size_t& got, std::string&) override {
        // The offset is compared first because size - offset is unsigned and would wrap past the
        // end. With 100 bytes, a read of 20 at offset 90 gives 10.
        got = offset >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(n, size - offset));
        if (got > 0)
            std::memcpy(into, data + offset, got);
        return true;
    }

private:
    const uint8_t* data;
    const size_t size;
};

class FileReader final : public ByteReader {
public:
    // The descriptor is borrowed: it must stay open while the reader is used, and whoever opened
    // it closes it.
    FileReader(int fd, uint64_t size) : fd(fd), size(size) {}
    uint64_t Size() const override { return size; }
    bool Read(uint64_t offset, uint8_t* into, size_t n, size_t& got, std::string& error) override {
        got = 0;
        while (got < n) {
            // pread may return less than asked, hence the loop, and it takes its own offset, so
            // the position of the descriptor plays no part.
            const ssize_t r = pread(fd, into + got, n - got, static_cast<off_t>(offset + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                error = std::string("read error: ") + std::strerror(errno);
                return false;
            }
            if (r == 0)
                break;  // the file ends here (it may have shrunk since it was opened)
            got += static_cast<size_t>(r);
        }
        return true;
    }

private:
    const int fd;
    const uint64_t size;
};

// Reads exactly n bytes at offset; false (with a message) when they are not all there.
bool ReadExactly(ByteReader& reader, uint64_t offset, uint8_t* into, size_t n, std::string& error) {
    size_t got = 0;
    if (!reader.Read(offset, into, n, got, error))
        return false;
    // Read reports a short count as success, so the missing bytes have to be noticed here.
    if (got != n) {
        error = "the file ends early";
        return false;
    }
    return true;
}

// Decoding reads the data chunk this many bytes at a time (rounded to whole frames),
// so a file on disk is never held in memory as a whole.
constexpr size_t kDecodeBlockBytes = 64 * 1024;

// Walks the chunks until the data chunk, which must follow the format chunk, and ignores whatever
// comes after it. Failures found before the samples are allocated leave `out` untouched; later
// ones leave it with no samples.
bool DecodeWav(ByteReader& reader, WavAudio& out, std::string* error) {
    const uint64_t size = reader.Size();
    std::string why;
    uint8_t header[12];
    // `why` is filled only by a failed read, which is how the message tells a read error from a
    // file of another kind. The size field in the RIFF header is not consulted; the reader's size
    // sets the limits.
    if (size < 12 || !ReadExactly(reader, 0, header, 12, why) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return Fail(error, why.empty() || size < 12 ? "not a RIFF/WAVE file" : why);
    bool haveFormat = false;
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    uint64_t pos = 12;
    // Requiring room for a whole chunk header also keeps size - bodyStart below from wrapping.
    while (pos + 8 <= size) {
        uint8_t chunk[8];
        if (!ReadExactly(reader, pos, chunk, 8, why))
            return Fail(error, why);
        const uint32_t chunkSize = Le32(chunk + 4);
        const uint64_t bodyStart = pos + 8;
        const uint64_t available = size - bodyStart;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // 16 bytes hold the basic fields read below. A longer chunk is accepted, but at most
            // 40 bytes of it are read, enough to reach the sub-format.
            if (chunkSize < 16 || chunkSize > available)
                return Fail(error, "truncated format chunk");
            uint8_t f[40] = {};
            if (!ReadExactly(reader, bodyStart, f, std::min<size_t>(chunkSize, sizeof f), why))
                return Fail(error, why);
            format = Le16(f);
            channels = Le16(f + 2);
            rate = Le32(f + 4);
            blockAlign = Le16(f + 12);
            bits = Le16(f + 14);
            if (format == kFormatExtensible) {
                if (chunkSize < 40)
                    return Fail(error, "truncated extensible format chunk");
                format = Le16(f + 24);  // the first two bytes of the sub-format GUID
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                return Fail(error, "data chunk before the format chunk");
            if (format != kFormatPcm && format != kFormatFloat)
                return Fail(error, "unsupported sample format " + std::to_string(format) +
                                       " (only PCM and float are read)");
            if (channels == 0)
                return Fail(error, "no channels");
            if (rate == 0 || rate > 1000000)
                return Fail(error, "unsupported sample rate " + std::to_string(rate));
            const bool bitsOk = format == kFormatPcm
                                    ? (bits == 8 || bits == 16 || bits == 24 || bits == 32)
                                    : (bits == 32 || bits == 64);
            if (!bitsOk)
                return Fail(error, "unsupported sample size of " + std::to_string(bits) + " bits");
            const size_t bytesPerSample = bits / 8u;
            // Besides catching damaged headers, this proves blockAlign is not zero before it is
            // used as a divisor: channels and bits were checked above. 24-bit stereo must give 3 *
            // 2 = 6.
            if (blockAlign != bytesPerSample * channels)
                return Fail(error, "inconsistent block size");
            // A data chunk longer than the file (common when a recorder was cut off)
            // is read as far as it goes.
            const uint64_t dataBytes = std::min<uint64_t>(chunkSize, available);
            // The division drops an incomplete last frame: 10 bytes of 4-byte frames give 2
            // frames.
            const uint64_t frames = dataBytes / blockAlign;
            if (frames > out.samples.max_size())
                return Fail(error, "the file is too large");
            std::vector<uint8_t> block;
            try {
                out.samples.clear();
                out.samples.resize(static_cast<size_t>(frames));
                // For 16-bit stereo this is 65536 / 4 = 16384 frames per read.
                const size_t framesPerBlock = std::max<size_t>(1, kDecodeBlockBytes / blockAlign);
                block.resize(framesPerBlock * blockAlign);
            } catch (const std::bad_alloc&) {
                out.samples.clear();
                return Fail(error, "not enough memory for the samples");
            }
            out.sampleRate = rate;
            uint64_t frame = 0;
            while (frame < frames) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(frames - frame, block.size() / blockAlign));
                size_t got = 0;
                if (!reader.Read(bodyStart + frame * blockAlign, block.data(), n * blockAlign, got, why)) {
                    out.samples.clear();
                    return Fail(error, why);
                }
                const size_t whole = got / blockAlign;
                const uint8_t* p = block.data();
                for (size_t i = 0; i < whole; ++i) {
                    double sum = 0;
                    // The channels are averaged into one: 16-bit values 1000 and 3000 give 2000.
                    for (uint16_t c = 0; c < channels; ++c)
                        sum += DecodeSample(p + (i * channels + c) * bytesPerSample, format, bits);
                    // Full scale +1.0 would become 32768, one more than int16_t can hold, so the
                    // value is clamped before rounding.
                    const double v = std::clamp(sum / channels * 32768.0, -32768.0, 32767.0);
                    out.samples[static_cast<size_t>(frame + i)] = static_cast<int16_t>(std::lround(v));
                }
                frame += whole;
                if (whole < n)
                    break;  // the file was cut short while it was read: keep what came
            }
            // Cuts off the zeros left from the first resize when fewer frames arrived than the
            // header promised.
            out.samples.resize(static_cast<size_t>(frame));
            return true;
        }
        // Chunks are padded to an even size.
        const uint64_t next = bodyStart + chunkSize + (chunkSize & 1u);
        // A chunk that claims to reach beyond the file ends the search. The sum is 64-bit, so a
        // huge chunk size cannot wrap round to an earlier position.
        if (next > size)
            break;
        pos = next;
    }
    return Fail(error, haveFormat ? "no data chunk" : "no format chunk");
}

// Closes a descriptor when it goes.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0)
            close(fd);
    }
};

// Names the kind of file for the messages of ReadWavFile, which calls it only for files that are
// not regular.
std::string TypeOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

} // namespace

// The input is needed only during the call, as the decoded samples are stored in `out`.
bool ParseWav(const uint8_t* data, size_t size, WavAudio& out, std::string* error) {
    MemoryReader reader(data, size);
    return DecodeWav(reader, out, error);
}

bool ReadWavFile(const std::string& path, WavAudio& out, std::string* error) {
    // Only a regular file is read: a directory, a pipe or a device (such as
    // /dev/zero) could block, never end, or change state by being opened. The type
    // is checked before opening, and again on the open file in case the name was
    // replaced in between; O_NONBLOCK keeps that open from waiting on a pipe.
    struct stat before;
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(path.c_str(), &before) != 0)
        return Fail(error, path + ": cannot open the file (" + std::strerror(errno) + ")");
    if (!S_ISREG(before.st_mode))
        return Fail(error, path + ": " + TypeOf(before.st_mode) + ", not a WAV file");
    const FdCloser file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return Fail(error, path + ": cannot open the file (" + std::strerror(errno) + ")");
    struct stat st;
    if (fstat(file.fd, &st) != 0)
        return Fail(error, path + ": cannot open the file (" + std::strerror(errno) + ")");
    if (!S_ISREG(st.st_mode))
        return Fail(error, path + ": " + TypeOf(st.st_mode) + ", not a WAV file");
    if (st.st_size < 0 || uint64_t(st.st_size) > kMaxAudioFileBytes)
        return Fail(error, path + ": the file is larger than " + std::to_string(kMaxAudioFileBytes >> 30) +
                               " GiB");
    // The size is fixed here. If the file shrinks during decoding, the reads come up short and the
    // decoder keeps the whole frames it got.
    FileReader reader(file.fd, uint64_t(st.st_size));
    std::string why;
    if (!DecodeWav(reader, out, &why))
        return Fail(error, path + ": " + why);
    return true;
}

// Decodes into a local and moves it to `out` after the last check, so a rejected file leaves `out`
// as it was. On success there is at least one sample and the rate lies within the detector limits,
// both ends included.
bool ReadAudioInputFile(const std::string& path, WavAudio& out, std::string* error) {
    WavAudio audio;
    if (!ReadWavFile(path, audio, error))
        return false;
    if (audio.samples.empty())
        return Fail(error, path + ": the file holds no samples");
    if (audio.sampleRate < kMinDetectorRate || audio.sampleRate > kMaxDetectorRate)
        return Fail(error, path + ": sample rate " + std::to_string(audio.sampleRate) + " Hz is outside " +
                               std::to_string(kMinDetectorRate) + ".." + std::to_string(kMaxDetectorRate));
    out = std::move(audio);
    return true;
}

bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples, uint32_t sampleRate,
                  std::string* error) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return Fail(error, path + ": cannot create the file");
    // Values are written byte by byte so that the file is little-endian on any machine.
    auto put32 = [&](uint32_t v) {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
        f.write(b, 4);
    };
    auto put16 = [&](uint16_t v) {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        f.write(b, 2);
    };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 100 samples make 200 data bytes, a size of
    // 236 and a file of 244 bytes.
    put32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(16);
    put16(kFormatPcm);
    put16(1);
    put32(sampleRate);
    // Bytes per second, then bytes per frame, then bits per sample; with one 16-bit channel a
    // frame is 2 bytes.
    put32(sampleRate * 2);
    put16(2);
    put16(16);
    f.write("data", 4);
    put32(dataBytes);
    for (int16_t s : samples)
        put16(static_cast<uint16_t>(s));
    if (!f)
        return Fail(error, path + ": write error");
    return true;
}

// ---- WavFileSource -------------------------------------------------------------------

WavFileSource::WavFileSource(WavAudio audioIn, bool loopIn, uint32_t bufferMsIn)
    : audio(std::move(audioIn)), loop(loopIn), bufferMs(std::max<uint32_t>(1, bufferMsIn)) {}

// The thread uses the members and must be joined before they go; destroying a joinable std::thread
// would also end the program.
WavFileSource::~WavFileSource() { Stop(); }

bool WavFileSource::Start(Sink sink) {
    // A thread that ran to the end of the file is still joinable, and assigning over it would end
    // the program, so it is joined first. Stop also leaves stopRequested set, which is why it is
    // cleared below.
    Stop();
    if (!Available())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = false;
    }
    // Cleared before the thread exists; done later, it could erase the mark of a very short file
    // that has already ended.
    finished = false;
    thread = std::thread([this, sink = std::move(sink)] { Run(sink); });
    return true;
}

// May be called repeatedly or before any start. It waits for a running sink call, so the caller
// must not hold a lock the sink takes, and the sink must not call it, since a thread cannot join
// itself.
void WavFileSource::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock so that Run cannot miss the wake-up between testing the flag and
        // going to sleep.
        stopRequested = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void WavFileSource::Run(Sink sink) {
    using Clock = std::chrono::steady_clock;
    // With 10 ms buffers, 44100 Hz gives 441 samples. At least one is taken, or the loop would not
    // advance.
    const size_t perBuffer = std::max<size_t>(1, size_t(audio.sampleRate) * bufferMs / 1000);
    // Due times are counted from this one moment rather than from the previous buffer, so small
    // delays do not add up, also across loops.
    const Clock::time_point start = Clock::now();
    uint64_t delivered = 0;  // samples, counted across loops
    size_t pos = 0;
    uint32_t sequence = 0;
    for (;;) {
        if (pos >= audio.samples.size()) {
            if (!loop) {
                finished = true;
                return;
            }
            pos = 0;
        }
        // The last buffer before the end may be shorter, and none spans the loop seam: 1000
        // samples in steps of 480 give 480, 480 and 40.
        const size_t n = std::min(perBuffer, audio.samples.size() - pos);
        // A buffer is handed over once its last sample would have been heard.
        const auto due = start + std::chrono::microseconds((delivered + n) * 1000000 / audio.sampleRate);
        {
            std::unique_lock<std::mutex> lock(mutex);
            // True means a stop was asked for; a timeout means the buffer is due. When playback is
            // late the wait ends at once, so it catches up. The lock is released before the sink
            // runs, which lets Stop set its flag meanwhile.
            if (wake.wait_until(lock, due, [&] { return stopRequested; }))
                return;
        }
        SensorPacket packet;
        packet.type = AudioInput;
        packet.sampleRate = audio.sampleRate;
        packet.samples.assign(audio.samples.begin() + static_cast<std::ptrdiff_t>(pos),
                              audio.samples.begin() + static_cast<std::ptrdiff_t>(pos + n));
        // The stamp marks the first sample, while delivery waits for the last: at 48000 Hz the
        // second 10 ms buffer is stamped 10 and handed over at 20 ms.
        packet.timestampMs = static_cast<uint32_t>(delivered * 1000 / audio.sampleRate);
        packet.sequence = sequence++;
        sink(std::move(packet));
        pos += n;
        delivered += n;
    }
}

} // namespace zuno
