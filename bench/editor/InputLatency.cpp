// Input event to MIDI: the real program in a window under a private X server,
// rendering at 60 frames per second with 50 controls on screen; the mouse moves
// on one slider through XTest, and each move's value leaves as an OSC datagram to
// a socket on 127.0.0.1 here. OSC goes out right before the MIDI message of the
// same value (one send of the multi sender), so the time from the injected event
// to the datagram is the time to the MIDI message handed to the output, within
// microseconds. Prints min, median, p99 and max over several rounds.
//
//   bench_editor_latency [--moves N] [--rounds R]
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/ResourcePaths.h"
#include "engine/TestHarness.h"
#include "platform/FileUtils.h"
#include "items/Items.h"
#include "platform/MidiBackend.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/LoopbackReceiver.h"
#include "testsupport/XvfbDisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace ZunoCtrl;
using namespace ZunoCtrl::testsupport;
using Clock = std::chrono::steady_clock;

namespace {

// 50 sliders in three rows across the screen; slider kPlayed is the one played,
// its OSC goes to 127.0.0.1:port.
constexpr int kPlayed = 22;
zeng::Vec2 SliderPosition(int i) { return zeng::Vec2(800.0f + 40.0f * (i % 17), 980.0f - 230.0f * (i / 17)); }
const zeng::Vec2 kFirst = SliderPosition(kPlayed);

void WritePatch(const std::filesystem::path& dataDir, int port) {
    Zuno::SetMidiBackend(std::make_shared<Zuno::RecordingMidiBackend>());
    setenv("ZUNOCTRL_DATA_DIR", dataDir.c_str(), 1);
    {
        zeng::TestHarness harness(1056, 660, 132);
        for (const std::string& dir : zuno::GetResourceDirectories())
            zeng::ResourcePaths::getInstance()->addSearchPath(dir);
        zeng::Scene* scene = MainScene::createScene();
        harness.runScene(scene);
        auto* main = dynamic_cast<MainScene*>(scene->getChildren().front());
        for (int i = 0; i < 50; ++i) {
            ItemSlider* slider = ItemBase::CreateItem<ItemSlider>();
            slider->setPosition(SliderPosition(i));
            main->GetWorkingPanel()->AddControl(slider);
            MultiSender* sender = slider->GetControlUnit()->GetSender();
            sender->SetOscIp("127.0.0.1");
            sender->SetOscPort(port);
            sender->SetOscEnabled(i == kPlayed);
        }
        main->GetWorkingPanel()->OnSavePatch("latency", false);
    }
    MainScene::gridUnity.clear();
    Zuno::SetMidiBackend(nullptr);
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int moves = 200, rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--moves")
            moves = std::max(10, std::atoi(argv[i + 1]));
        else if (option == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        std::puts("bench_editor_latency: Xvfb is not installed; skipped");
        return 0;
    }

    // The receiving socket.
    LoopbackReceiver receiver;
    if (!receiver.Ok()) {
        std::puts("bench_editor_latency: no loopback socket");
        return 1;
    }
    const int port = receiver.Port();

    const std::filesystem::path dataDir =
        std::filesystem::temp_directory_path() / ("zunoctrl-latency-" + std::to_string(getpid()));
    std::filesystem::create_directories(dataDir);
    WritePatch(dataDir, port);

    XvfbDisplay xvfb(1056, 660);
    if (!xvfb.Ok()) {
        std::puts("bench_editor_latency: Xvfb did not start");
        std::filesystem::remove_all(dataDir);
        return 1;
    }
    const std::string display = xvfb.Name();
    const std::vector<std::string> env = {"DISPLAY=" + display, "ZUNOCTRL_DATA_DIR=" + dataDir.string(),
                                          "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11"};
    auto program = std::make_unique<ChildProcess>(
        std::vector<std::string>{ZUNOCTRL_EXECUTABLE, "--size", "1056x660", "--dpi", "132", "--patch", "latency"},
        ChildProcess::Output::Discard, "", env);

    Display* x = nullptr;
    for (int i = 0; i < 100 && !x; ++i) {
        x = XOpenDisplay(display.c_str());
        if (!x)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // window up, patch loaded, panels in
    int result = 1;
    if (x) {
        // The played slider's thumb, at the middle of its control area (one point
        // per pixel; the canvas's origin is at scene (-528, -330)).
        const int px = static_cast<int>(kFirst.x - 528 + 16);
        const int py = static_cast<int>(660 - (kFirst.y - 330 - 32 - 80));
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pause(12000, 28000); // microseconds: lands anywhere in a frame
        std::vector<double> all;
        std::printf("input event -> OSC/MIDI send, 50 controls, 60 fps, %d moves per round\n", moves);
        for (int round = 0; round < rounds; ++round) {
            XTestFakeMotionEvent(x, 0, px, py, CurrentTime);
            XTestFakeButtonEvent(x, 1, True, CurrentTime);
            XFlush(x);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            receiver.Drain();
            std::vector<double> samples;
            int lost = 0;
            for (int i = 0; i < moves; ++i) {
                std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
                const int y = py - 2 - (i % 2) * 2; // alternate, so every move changes the value
                const auto t0 = Clock::now();
                XTestFakeMotionEvent(x, 0, px, y, CurrentTime);
                XFlush(x);
                if (receiver.Receive(200)) {
                    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                    receiver.Drain();
                } else {
                    ++lost;
                }
            }
            XTestFakeButtonEvent(x, 1, False, CurrentTime);
            XFlush(x);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (samples.empty()) {
                std::printf("round %d: no datagram arrived\n", round + 1);
                continue;
            }
            std::printf("round %d: min %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms (%zu samples, %d lost)\n",
                        round + 1, *std::min_element(samples.begin(), samples.end()), Percentile(samples, 0.5),
                        Percentile(samples, 0.99), *std::max_element(samples.begin(), samples.end()), samples.size(),
                        lost);
            all.insert(all.end(), samples.begin(), samples.end());
        }
        if (!all.empty()) {
            std::printf("all: min %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms (%zu samples)\n",
                        *std::min_element(all.begin(), all.end()), Percentile(all, 0.5), Percentile(all, 0.99),
                        *std::max_element(all.begin(), all.end()), all.size());
            result = 0;
        }
        XCloseDisplay(x);
    }
    program.reset();
    std::filesystem::remove_all(dataDir);
    return result;
}
