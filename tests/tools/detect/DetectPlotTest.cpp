// zunoctrl-detect --plot: the picture beside the text output has the recording's
// length on its time axis and marks every event the text lists at its time.
#include "platform/SensorSource.h"
#include "tests/platform/ade/Signals.h"
#include "tools/detect/DetectionPlot.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifndef ZUNO_DETECT_TOOL
#error "ZUNO_DETECT_TOOL must name the tool"
#endif

namespace {

namespace fs = std::filesystem;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    bool Is(int x, int y, const unsigned char (&c)[3]) const {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
    }
};

bool Load(const std::string& path, Picture& out) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded)
        return false;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba)
        return false;
    out.w = rgba->w;
    out.h = rgba->h;
    out.rgba.resize(size_t(out.w) * out.h * 4);
    for (int y = 0; y < out.h; ++y)
        std::memcpy(&out.rgba[size_t(y) * out.w * 4], static_cast<uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    size_t(out.w) * 4);
    SDL_FreeSurface(rgba);
    return true;
}

// The first number of each line of the tool's output: the events' starts.
std::vector<double> RunTool(const std::string& args, int* status) {
    const std::string command = std::string("'") + ZUNO_DETECT_TOOL + "' " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    std::vector<double> starts;
    if (!p)
        return starts;
    char line[256];
    while (fgets(line, sizeof line, p))
        starts.push_back(std::atof(line));
    const int raw = pclose(p);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return starts;
}

class DetectPlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("zuno-plot-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs the tool with --plot on the track and checks the picture against the
    // events the text lists.
    void Check(const std::string& mode, const sigs::Track& track, size_t expectEvents) {
        const std::string wav = (dir / "sound.wav").string(), png = (dir / "plot.png").string();
        ASSERT_TRUE(zuno::WriteWavFile(wav, track.Pcm(), track.Rate(), nullptr));
        int status = -1;
        const std::vector<double> starts = RunTool("--mode " + mode + " --plot '" + png + "' '" + wav + "'", &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(starts.size(), expectEvents);

        Picture pic;
        ASSERT_TRUE(Load(png, pic)) << IMG_GetError();
        const zplot::PlotLayout layout;
        ASSERT_EQ(pic.w, layout.width);
        ASSERT_EQ(pic.h, layout.height);
        const int x0 = layout.left, x1 = layout.width - layout.right;
        // The panels' frames span the time axis from x0 to x1.
        const int mid = (layout.levelTop + layout.levelBottom) / 2;
        EXPECT_TRUE(pic.Is(x0, mid, zplot::PlotColours::kFrame));
        EXPECT_TRUE(pic.Is(x1, mid, zplot::PlotColours::kFrame));

        // Each event's start line sits where its time falls on an axis as long as
        // the recording, in both panels; no other column holds one.
        const double seconds = track.Seconds();
        const int rows[] = {mid, (layout.intensityTop + layout.intensityBottom) / 2};
        std::vector<int> marked;
        for (int x = x0 + 1; x < x1; ++x)
            if (pic.Is(x, rows[0], zplot::PlotColours::kEvent) && pic.Is(x, rows[1], zplot::PlotColours::kEvent))
                marked.push_back(x);
        for (double t : starts) {
            SCOPED_TRACE(t);
            const double x = x0 + t / seconds * (x1 - x0);
            bool found = false;
            for (int m : marked)
                found = found || std::abs(m - x) <= 2.0;
            EXPECT_TRUE(found) << "no start line near x = " << x;
        }
        for (int m : marked) {
            bool near = false;
            for (double t : starts)
                near = near || std::abs(m - (x0 + t / seconds * (x1 - x0))) <= 2.0;
            EXPECT_TRUE(near) << "a start line at x = " << m << " that the text does not list";
        }
    }

    fs::path dir;
};

TEST_F(DetectPlotTest, SnapsAreMarkedAtTheirTimesOnTheRecordingsLength) {
    // 7.3 s: an axis of a rounder length would put the late snaps tens of pixels off.
    sigs::Track t(48000, 7.3, 4);
    t.Background(-65);
    for (double at : {0.6, 2.2, 4.1, 6.9})
        t.Snap(at, -20);
    Check("snap", t, 4);
}

TEST_F(DetectPlotTest, BlowsAreMarkedAtTheirTimes) {
    sigs::Track t(16000, 5.5, 5);
    t.Background(-65);
    t.Blow(0.8, 0.9, -28);
    t.Blow(3.6, 1.2, -24);
    Check("blow", t, 2);
}

TEST_F(DetectPlotTest, APlotThatCannotBeWrittenFailsTheRun) {
    sigs::Track t(16000, 1, 6);
    const std::string wav = (dir / "quiet.wav").string();
    ASSERT_TRUE(zuno::WriteWavFile(wav, t.Pcm(), 16000, nullptr));
    int status = -1;
    RunTool("--mode blow --plot '" + (dir / "missing" / "plot.png").string() + "' '" + wav + "'", &status);
    EXPECT_EQ(status, 1);
    RunTool("--mode blow --plot '" + wav + "'", &status);  // no file after the option's value
    EXPECT_EQ(status, 2);
}

} // namespace
