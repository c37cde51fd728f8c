// Audio files as the programs take them: only regular files of a bounded size are
// read, read errors come back as messages, and a file the detectors cannot analyse
// is refused when it is read.
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"
#include "platform/ade/ADE.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AudioFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zuno-audiofile-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        zuno::SetSensorSource(zuno::AudioInput, nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::string Wav(const std::string& name, size_t samples, uint32_t rate) const {
        const std::string path = Path(name);
        EXPECT_TRUE(zuno::WriteWavFile(path, std::vector<int16_t>(samples, 100), rate, nullptr));
        return path;
    }

    // Reads with a time limit, so that a read that would block shows as a failure
    // instead of a hung test.
    struct Outcome {
        bool finished = false;
        bool ok = false;
        std::string error;
    };
    static Outcome ReadWithin(const std::string& path, std::chrono::seconds limit) {
        auto result = std::async(std::launch::async, [path] {
            zuno::WavAudio audio;
            Outcome o;
            o.ok = zuno::ReadWavFile(path, audio, &o.error);
            o.finished = true;
            return o;
        });
        if (result.wait_for(limit) == std::future_status::ready)
            return result.get();
        return Outcome{};
    }

    fs::path dir;
};

TEST_F(AudioFileTest, OnlyRegularFilesAreRead) {
    const std::string wav = Wav("take.wav", 1600, 16000);
    const std::string link = Path("link.wav");
    fs::create_symlink(wav, link);
    const std::string folder = Path("folder.wav");
    fs::create_directories(folder);
    const std::string fifo = Path("fifo.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string path;
        bool ok;
        const char* errorPart;
    };
    const Case cases[] = {
        {wav, true, ""},
        {link, true, ""},  // a link to a WAV file is that file
        {folder, false, "directory"},
        {fifo, false, "pipe"},  // nobody writes to it: the read must not wait
        {"/dev/zero", false, "device"},  // would never end
        {"/dev/null", false, "device"},
        {Path("missing.wav"), false, "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome o = ReadWithin(c.path, std::chrono::seconds(5));
        if (!o.finished) {
            ADD_FAILURE() << "the read blocked";
            // Lets a reader stuck on the pipe go, so the test can end.
            const int fd = open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            continue;
        }
        EXPECT_EQ(o.ok, c.ok) << o.error;
        if (!c.ok) {
            EXPECT_EQ(o.error.rfind(c.path + ": ", 0), 0u) << o.error;
            EXPECT_NE(o.error.find(c.errorPart), std::string::npos) << o.error;
        }
    }
}

TEST_F(AudioFileTest, FilesAboveTheBoundAreRefusedUnread) {
    // Sparse files: their size is what counts, nothing is written to disk.
    struct Case {
        uint64_t size;
        bool refusedForSize;
    };
    const Case cases[] = {{zuno::kMaxAudioFileBytes + 1, true}, {uint64_t(5) << 40, true}, {4096, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = Path("big.wav");
        {
            std::ofstream(path) << "RIFF";
        }
        ASSERT_EQ(truncate(path.c_str(), off_t(c.size)), 0);
        const auto start = std::chrono::steady_clock::now();
        const Outcome o = ReadWithin(path, std::chrono::seconds(20));
        ASSERT_TRUE(o.finished);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error.find("larger than 1 GiB") != std::string::npos, c.refusedForSize) << o.error;
        if (c.refusedForSize) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        }
        fs::remove(path);
    }
}

TEST_F(AudioFileTest, ADataChunkLongerThanTheFileIsReadAsFarAsItGoes) {
    // A recording cut off mid-way: 300 samples written, a million announced, the
    // last sample cut in half.
    const std::string path = Wav("cut.wav", 300, 16000);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(40);
        const char size[4] = {0x00, 0x09, 0x3D, 0x00};
        f.write(size, 4);
    }
    ASSERT_EQ(truncate(path.c_str(), 44 + 299 * 2 + 1), 0);
    zuno::WavAudio audio;
    std::string error;
    ASSERT_TRUE(zuno::ReadWavFile(path, audio, &error)) << error;
    EXPECT_EQ(audio.samples, std::vector<int16_t>(299, 100));
}

TEST_F(AudioFileTest, LongFilesDecodeWhole) {
    // Longer than one block of the decoder, with a sample count that is no multiple
    // of a block.
    std::vector<int16_t> samples(300007);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 7919u);
    const std::string path = Path("long.wav");
    ASSERT_TRUE(zuno::WriteWavFile(path, samples, 48000, nullptr));
    zuno::WavAudio audio;
    std::string error;
    ASSERT_TRUE(zuno::ReadWavFile(path, audio, &error)) << error;
    EXPECT_EQ(audio.samples, samples);
}

TEST_F(AudioFileTest, AudioInputRefusesWhatTheDetectorsCannotAnalyse) {
    struct Case {
        const char* name;
        size_t samples;
        uint32_t rate;
        const char* errorPart;  // empty: accepted
    };
    const Case cases[] = {
        {"rate1.wav", 100, 1, "sample rate 1 Hz is outside 4000..384000"},
        {"rate3999.wav", 100, 3999, "sample rate 3999 Hz is outside"},
        {"rate4000.wav", 100, 4000, ""},
        {"rate384000.wav", 100, 384000, ""},
        {"rate384001.wav", 100, 384001, "sample rate 384001 Hz is outside"},
        {"empty.wav", 0, 16000, "holds no samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Wav(c.name, c.samples, c.rate);
        const bool accepted = c.errorPart[0] == '\0';
        zuno::WavAudio audio;
        std::string error;
        EXPECT_EQ(zuno::ReadAudioInputFile(path, audio, &error), accepted) << error;
        std::string setError;
        EXPECT_EQ(zuno::SetAudioInputFile(path, false, &setError), accepted) << setError;
        EXPECT_EQ(setError, error);
        if (!accepted) {
            EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(audio.sampleRate, c.rate);
        // The detectors take every rate that is accepted here.
        for (int flag : {ADE_FLAG_BLOW, ADE_FLAG_SNAP}) {
            ADE_Handle handle = nullptr;
            ASSERT_EQ(ADE_Init(&handle, flag, int(c.rate), 50.0f), ADE_OK);
            ADE_ZUNO_Input_Int_S input{};
            input.sensorType = zuno::AudioInput;
            input.word0 = uint32_t(audio.samples.size());
            input.word1 = uint64_t(reinterpret_cast<uintptr_t>(audio.samples.data()));
            input.word2 = c.rate;
            EXPECT_EQ(ADE_Step(handle, flag, &input), ADE_OK);
            ADE_Release(handle, flag);
        }
    }
    // Just outside the bounds the detectors refuse too.
    for (uint32_t rate : {zuno::kMinDetectorRate - 1, zuno::kMaxDetectorRate + 1}) {
        ADE_Handle handle = nullptr;
        ASSERT_EQ(ADE_Init(&handle, ADE_FLAG_SNAP, 0, 50.0f), ADE_OK);
        std::vector<int16_t> samples(100);
        ADE_ZUNO_Input_Int_S input{};
        input.sensorType = zuno::AudioInput;
        input.word0 = uint32_t(samples.size());
        input.word1 = uint64_t(reinterpret_cast<uintptr_t>(samples.data()));
        input.word2 = rate;
        EXPECT_NE(ADE_Step(handle, ADE_FLAG_SNAP, &input), ADE_OK) << rate;
        ADE_Release(handle, ADE_FLAG_SNAP);
    }
}

} // namespace
