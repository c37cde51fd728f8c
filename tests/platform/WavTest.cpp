// WAV reading and writing, and a WAV file played in real time as the audio input.
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds a RIFF/WAVE file chunk by chunk.
struct WavBuilder {
    // The file image so far. The helpers only append to it, apart from Finish, which patches bytes
    // 4 to 7 in place.
    std::vector<uint8_t> bytes;

    // Low byte first, as RIFF stores numbers; the casts drop the higher bits, so 0x1234 is
    // appended as 0x34, 0x12.
    void U16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    // Copies exactly four characters without a terminator, so the tag must have at least four;
    // "fmt " needs its trailing space.
    void Tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    // Must be called first on an empty builder, because Finish writes the total size at the fixed
    // offset 4.
    void Riff() {
        Tag("RIFF");
        U32(0);  // fixed by Finish
        Tag("WAVE");
    }
    // Without blockAlign the bytes per frame come from channels * bits / 8, so 24-bit mono gives
    // 3. A case passes its own value where the division would round (12 / 8 gives 1) or where the
    // header has to contradict itself. The byte rate follows whichever value is used.
    void Fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1) {
        const uint16_t align = blockAlign >= 0 ? uint16_t(blockAlign) : uint16_t(channels * bits / 8);
        Tag("fmt ");
        U32(16);
        U16(format);
        U16(channels);
        U32(rate);
        U32(rate * align);
        U16(align);
        U16(bits);
    }
    void FmtExtensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t subFormat) {
        Tag("fmt ");
        // 16 bytes of the basic format, 2 for the extension size and 22 of extension: valid bits
        // (2), channel mask (4) and the 16-byte subformat.
        U32(40);
        U16(0xFFFE);
        U16(channels);
        U32(rate);
        U32(rate * channels * bits / 8);
        U16(uint16_t(channels * bits / 8));
        U16(bits);
        U16(22);     // extension size
        U16(bits);   // valid bits
        U32(0);      // channel mask
        // The format code that counts is here, in the first two bytes of the subformat; the 14
        // bytes below complete it.
        U16(subFormat);
        const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        bytes.insert(bytes.end(), rest, rest + 14);
    }
    // declaredSize changes just the size field, never the bytes written, so a chunk can claim more
    // than it holds.
    void Chunk(const char* tag, const std::vector<uint8_t>& body, int declaredSize = -1) {
        Tag(tag);
        U32(declaredSize >= 0 ? uint32_t(declaredSize) : uint32_t(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        // RIFF chunks start at even offsets. The padding byte is not counted in the chunk's size,
        // so a reader has to skip it by itself.
        if (body.size() % 2)
            bytes.push_back(0);
    }
    std::vector<uint8_t> Finish() {
        // The RIFF size leaves out the tag and the size field itself: "mono16" is 12 + 24 + 18 =
        // 54 bytes long and stores 46. An image shorter than 8 bytes has no size field to patch.
        if (bytes.size() >= 8) {
            const uint32_t size = uint32_t(bytes.size() - 8);
            for (int i = 0; i < 4; ++i)
                bytes[4 + i] = uint8_t(size >> (8 * i));
        }
        return bytes;
    }
};

// Each sample goes through uint16_t before the shift, so a negative one gives its two's complement
// bytes: -1000 is 0xFC18 and becomes 0x18, 0xFC.
std::vector<uint8_t> Le16(std::initializer_list<int16_t> v) {
    std::vector<uint8_t> out;
    for (int16_t s : v) {
        out.push_back(uint8_t(uint16_t(s)));
        out.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return out;
}

std::vector<uint8_t> Floats(std::initializer_list<float> v) {
    std::vector<uint8_t> out;
    for (float f : v) {
        uint32_t u;
        // Copies the bit pattern instead of converting the value: 0.5f is 0x3F000000 and is
        // written as 0x00, 0x00, 0x00, 0x3F.
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(u >> (8 * i)));
    }
    return out;
}

// One file image and what parsing it must give. Rate and samples are compared when ok is true,
// errorPart when it is false.
struct ParseCase {
    const char* name;
    std::vector<uint8_t> file;
    bool ok;
    uint32_t rate;
    std::vector<int16_t> samples;
    // A piece of the expected message, so that a file refused for the wrong reason fails the test.
    const char* errorPart;
};

std::vector<ParseCase> Cases() {
    std::vector<ParseCase> cases;
    {
        WavBuilder b;
        b.Riff();
        b.Fmt(1, 1, 16000, 16);
        b.Chunk("data", Le16({0, 1000, -1000, 32767, -32768}));
        cases.push_back({"mono16", b.Finish(), true, 16000, {0, 1000, -1000, 32767, -32768}, ""});
    }
    {
        WavBuilder b;
        b.Riff();
        b.Fmt(1, 2, 44100, 16);
        // Each frame becomes the mean of its two samples: (1000 + 3000) / 2 = 2000. The last pair
        // adds up to 65534, so a sum kept in 16 bits would overflow.
        b.Chunk("data", Le16({1000, 3000, -2000, -4000, 32767, 32767}));
        cases.push_back({"stereo16_averaged", b.Finish(), true, 44100, {2000, -3000, 32767}, ""});
    }
    {
        WavBuilder b;
        b.Riff();
        b.Fmt(1, 1, 8000, 8);
        // 8-bit samples are unsigned with silence at 128, and (v - 128) * 256 gives the result:
        // 255 becomes 127 * 256 = 32512, and 0 becomes -32768.
        b.Chunk("data", {128, 255, 0, 192});
        cases.push_back({"unsigned8", b.Finish(), true, 8000, {0, 32512, -32768, 16384}, ""});
    }
    {
        WavBuilder b;
        b.Riff();
        b.Fmt(1, 1, 48000, 24);
        // Three bytes per sample, lowest first; the upper 16 bits are the result. 0x400000 gives
        // 0x4000 = 16384, and 0xC00000 is negative and gives -16384.
        b.Chunk("data", {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0, 0xFF, 0xFF, 0x7F});
        cases.push_back({"pcm24", b.Finish(), true, 48000, {16384, -16384, 32767}, ""});
    }
    {
        WavBuilder b;
        b.Riff();
        b.Fmt(3, 1, 48000, 32);
        // The scale is 32768, so 0.5 gives 16384 and -1.0 gives -32768. 2.0 would be 65536 and has
        // to stop at 32767 instead of wrapping.
        b.Chunk("data", Floats({0.5f, -1.0f, 2.0f, 0.0f}));
        cases.push_back({"float32_clamped", b.Finish(), true, 48000, {16384, -32768, 32767, 0}, ""});
    }
    {
        WavBuilder b;
        b.Riff();
        b.FmtExtensible(1, 22050, 16, 1);
        b.Chunk("data", Le16({7, -7}));
        cases.push_back({"extensible_pcm", b.Finish(), true, 22050, {7, -7}, ""});
    }
    {
        // A chunk of odd size is padded; the data chunk after it must still be found.
        WavBuilder b;
        b.Riff();
        b.Fmt(1, 1, 16000, 16);
        b.Chunk("LIST", {1, 2, 3});
        b.Chunk("data", Le16({42}));
        cases.push_back({"odd_chunk_padding", b.Finish(), true, 16000, {42}, ""});
    }
    {
        // A recording cut off: the data chunk claims more than the file holds.
        WavBuilder b;
        b.Riff();
        b.Fmt(1, 1, 16000, 16);
        b.Chunk("data", Le16({1, 2, 3}), 1000);
        std::vector<uint8_t> f = b.Finish();
        f.pop_back();  // and half a sample at the end
        f.pop_back();
        // Five data bytes are left: two whole samples and one odd byte, which must be dropped and
        // not read as a sample.
        f.push_back(0x10);
        cases.push_back({"truncated_data", f, true, 16000, {1, 2}, ""});
    }
    cases.push_back({"empty", {}, false, 0, {}, "RIFF"});
    {
        // Long enough for a full RIFF header and with the right WAVE tag, so the first tag alone
        // is the reason to refuse it.
        std::vector<uint8_t> f = {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        cases.push_back({"not_riff", f, false, 0, {}, "RIFF"});
    }
    {
        WavBuilder b;
        b.Riff();
        // The chunk is written by hand because Fmt can't stop half way: it promises 16 bytes and
        // the file ends after 2.
        b.Tag("fmt ");
        b.U32(16);
        b.U16(1);
        cases.push_back({"truncated_format", b.Finish(), false, 0, {}, "format"});
    }
    {
        WavBuilder b;
        b.Riff();
        b.Fmt(2, 1, 16000, 4);
        b.Chunk("data", {1, 2});
        cases.push_back({"adpcm_rejected", b.Finish(), false, 0, {}, "sample format"});
    }
    {
        WavBuilder b;
        b.Riff();
        // The block size of 2 is what 12-bit samples stored in two bytes would use, so the message
        // has to be about the bits.
        b.Fmt(1, 1, 16000, 12, 2);
        b.Chunk("data", {1, 2});
        cases.push_back({"twelve_bits_rejected", b.Finish(), false, 0, {}, "bits"});
    }
    {
        WavBuilder b;
        b.Riff();
        // Two channels of 16 bits need 4 bytes per frame, but the header says 2.
        b.Fmt(1, 2, 16000, 16, 2);
        b.Chunk("data", {1, 2, 3, 4});
        cases.push_back({"inconsistent_block", b.Finish(), false, 0, {}, "block"});
    }
    {
        WavBuilder b;
        b.Riff();
        // With no channels the derived block size is 0 as well; the message must still name the
        // channels.
        b.Fmt(1, 0, 16000, 16);
        b.Chunk("data", {1, 2});
        cases.push_back({"no_channels", b.Finish(), false, 0, {}, "channels"});
    }
    {
        WavBuilder b;
        b.Riff();
        b.Fmt(1, 1, 0, 16);
        b.Chunk("data", {1, 2});
        cases.push_back({"zero_rate", b.Finish(), false, 0, {}, "rate"});
    }
    {
        WavBuilder b;
        b.Riff();
        // Both chunks are valid and only their order is wrong: samples can't be converted before
        // their format is known.
        b.Chunk("data", Le16({1}));
        b.Fmt(1, 1, 16000, 16);
        cases.push_back({"data_before_format", b.Finish(), false, 0, {}, "before"});
    }
    {
        WavBuilder b;
        b.Riff();
        b.Fmt(1, 1, 16000, 16);
        cases.push_back({"no_data", b.Finish(), false, 0, {}, "no data"});
    }
    return cases;
}

TEST(WavTest, ParsesConvertsAndRejects) {
    for (const ParseCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        zuno::WavAudio audio;
        std::string error;
        const bool ok = zuno::ParseWav(c.file.data(), c.file.size(), audio, &error);
        // A wrong outcome ends the whole test, so later cases do not run; the trace shows the name
        // of the case that failed.
        ASSERT_EQ(ok, c.ok) << error;
        if (ok) {
            EXPECT_EQ(audio.sampleRate, c.rate);
            EXPECT_EQ(audio.samples, c.samples);
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        }
    }
}

class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture do not share files within
        // a run.
        dir = fs::temp_directory_path() /
              ("zuno-wav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The audio source is set for the whole process, so it is cleared before the next test and
        // before the played file is deleted.
        zuno::SetSensorSource(zuno::AudioInput, nullptr);
        std::error_code ec;
        // The overload with an error code does not throw, so a failed clean-up does not fail the
        // test.
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(WavFileTest, WritesAndReadsBack) {
    std::vector<int16_t> samples(1001);
    // Steps of 97 from -32768 upwards, wrapping past the top at i = 676, so both signs and varied
    // low and high bytes are covered. The subtraction is unsigned and wraps; the cast keeps the
    // low 16 bits, which are the value wanted.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i * 97) % 65536 - 32768);
    const std::string path = (dir / "round.wav").string();
    std::string error;
    ASSERT_TRUE(zuno::WriteWavFile(path, samples, 22050, &error)) << error;
    zuno::WavAudio audio;
    ASSERT_TRUE(zuno::ReadWavFile(path, audio, &error)) << error;
    EXPECT_EQ(audio.sampleRate, 22050u);
    EXPECT_EQ(audio.samples, samples);
}

TEST_F(WavFileTest, MissingOrBadFileIsRefusedAndLeavesTheSource) {
    std::string error;
    zuno::WavAudio audio;
    const std::string missing = (dir / "missing.wav").string();
    EXPECT_FALSE(zuno::ReadWavFile(missing, audio, &error));
    EXPECT_NE(error.find(missing), std::string::npos);

    // A known source is installed before the failing calls, so that the end of the test can show
    // that none of them replaced it.
    auto test = std::make_shared<zuno::TestSensorSource>(zuno::AudioInput);
    zuno::SetSensorSource(zuno::AudioInput, test);
    // Cleared before each call, so that a message left by the one before can't satisfy the check.
    error.clear();
    EXPECT_FALSE(zuno::SetAudioInputFile(missing, false, &error));
    EXPECT_FALSE(error.empty());

    const std::string bad = (dir / "bad.wav").string();
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before it is read.
    std::ofstream(bad) << "this is not a wave file";
    error.clear();
    EXPECT_FALSE(zuno::SetAudioInputFile(bad, false, &error));
    EXPECT_NE(error.find("RIFF"), std::string::npos);

    const std::string empty = (dir / "empty.wav").string();
    // A file without samples can be written, but it is refused as an input.
    ASSERT_TRUE(zuno::WriteWavFile(empty, {}, 16000, nullptr));
    EXPECT_FALSE(zuno::SetAudioInputFile(empty, false, &error));

    // The test source is still the one in use.
    struct L : zuno::HarvesterListener {
        void OnHarvesterBufferReady(std::vector<zuno::SensorData*>*) override { ++n; }
        void Init(int, int) override {}
        void Release() override {}
        std::atomic<int> n{0};
    } l;
    zuno::theSensorAPI().AttachHarvesterListener(&l, {zuno::AudioInput});
    EXPECT_TRUE(test->PushAudio(std::vector<int16_t>(160), 16000));
    // Waits for the pushed buffer to be delivered before detaching; otherwise the count could be
    // read too early.
    EXPECT_TRUE(zuno::WaitForSensorDeliveries());
    zuno::theSensorAPI().DetachHarvesterListener(&l);
    EXPECT_EQ(l.n.load(), 1);
}

// Collects the audio it receives.
class Collector : public zuno::HarvesterListener {
public:
    // word0 is the number of samples, word1 their address, word2 the rate and word3 the time
    // stamp. The samples are copied here, so the test needs no buffer after the callback returns.
    void OnHarvesterBufferReady(std::vector<zuno::SensorData*>* buffers) override {
        std::lock_guard<std::mutex> lock(mutex);
        for (zuno::SensorData* d : *buffers) {
            const auto* p = reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(d->word1));
            samples.insert(samples.end(), p, p + d->word0);
            counts.push_back(d->word0);
            rates.push_back(d->word2);
            stamps.push_back(d->word3);
        }
        cv.notify_all();
    }
    void Init(int a, int) override { initRate = a; }
    void Release() override {}
    // Returns false if fewer than n samples arrive within 10 seconds, so a stalled source fails
    // the test instead of hanging it. More than n may be there on return, because whole buffers
    // are appended.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return samples.size() >= n; });
    }

    // Guards the vectors below, which the callback fills while a test waits for them.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int16_t> samples;
    std::vector<uint32_t> counts, rates, stamps;
    int initRate = 0;
};

TEST_F(WavFileTest, FilePlaysInRealTimeInTenMillisecondBuffers) {
    std::vector<int16_t> samples(16000 * 3 / 10 + 55);  // 0.3 s and a part buffer
    // The 4855 values all differ, so a lost, repeated or swapped sample shows up.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i % 30000);
    const std::string path = (dir / "play.wav").string();
    ASSERT_TRUE(zuno::WriteWavFile(path, samples, 16000, nullptr));
    ASSERT_TRUE(zuno::SetAudioInputFile(path, false, nullptr));
    EXPECT_TRUE(zuno::theSensorAPI().SensorExists(zuno::AudioInput));

    Collector c;
    // Taken before attaching, so that the measured time includes the first buffer.
    const auto start = std::chrono::steady_clock::now();
    zuno::theSensorAPI().AttachHarvesterListener(&c, {zuno::AudioInput});
    ASSERT_TRUE(c.WaitFor(samples.size()));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    zuno::theSensorAPI().DetachHarvesterListener(&c);

    std::lock_guard<std::mutex> lock(c.mutex);
    EXPECT_EQ(c.samples, samples);
    EXPECT_EQ(c.initRate, 16000);
    // 4855 samples are 30 buffers of 160 and a last one of 55.
    ASSERT_EQ(c.counts.size(), 31u);
    for (size_t i = 0; i + 1 < c.counts.size(); ++i) {
        EXPECT_EQ(c.counts[i], 160u);
        EXPECT_EQ(c.rates[i], 16000u);
        // Stamps are milliseconds from the start of the file: 0, 10, 20 and so on.
        EXPECT_EQ(c.stamps[i], 10u * i);
    }
    EXPECT_EQ(c.counts.back(), 55u);
    // Played at the pace of the file, not as fast as it can be read.
    EXPECT_GE(elapsed, 0.28);
}

TEST_F(WavFileTest, LoopingFileStartsAgain) {
    std::vector<int16_t> samples(800);  // 50 ms at 16 kHz
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i);
    const std::string path = (dir / "loop.wav").string();
    ASSERT_TRUE(zuno::WriteWavFile(path, samples, 16000, nullptr));
    ASSERT_TRUE(zuno::SetAudioInputFile(path, true, nullptr));
    Collector c;
    zuno::theSensorAPI().AttachHarvesterListener(&c, {zuno::AudioInput});
    // 1610 samples: two full passes and the start of a third, which a file that stopped after one
    // or two passes would never reach.
    ASSERT_TRUE(c.WaitFor(samples.size() * 2 + 10));
    zuno::theSensorAPI().DetachHarvesterListener(&c);
    std::lock_guard<std::mutex> lock(c.mutex);
    // Only the two full passes are compared, since the number of samples beyond them depends on
    // when the listener was detached.
    for (size_t i = 0; i < samples.size() * 2; ++i)
        ASSERT_EQ(c.samples[i], samples[i % samples.size()]) << i;
}

} // namespace
