// The real program in a window under a private X server, played with the mouse
// through XTest (xdotool): a drag on a slider in play mode reaches a private JACK
// server's jack_midi_dump as control changes and oscdump as OSC on 127.0.0.1.
// The slider's MIDI output and OSC destination come from a patch given with
// --patch. Every peer is started and stopped here.
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/TestHarness.h"
#include "items/Items.h"
#include "platform/MidiBackend.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/JackPeer.h"
#include "testsupport/LoopbackReceiver.h"
#include "testsupport/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ZunoCtrl;
using namespace ZunoCtrl::testsupport;

namespace {

using Clock = std::chrono::steady_clock;

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The slider's top-left corner on the canvas; with a 1056 x 660 design at one
// point per pixel the canvas's origin is at scene (-528, -330).
const zeng::Vec2 kSliderOnCanvas(1008, 800);
const zeng::Vec2 kCanvasOriginInScene(-528, -330);

class EndToEndPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "jackd", "jack_wait", "jack_midi_dump", "oscdump"})
            if (!Have(tool))
                GTEST_SKIP() << tool << " is not installed";
        // The server's name goes to JACK_DEFAULT_SERVER, which every child inherits.
        jack = std::make_unique<JackServer>();
        ASSERT_TRUE(jack->Start()) << jack->StartLog();
        dump = std::make_unique<MidiDump>();
        ASSERT_TRUE(dump->Started());

        dataDir = std::filesystem::temp_directory_path() / ("zunoctrl-e2e-" + std::to_string(getpid()));
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        env = {"ZUNOCTRL_DATA_DIR=" + dataDir.string(), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11"};

        oscPort = FreeUdpPort();
        ASSERT_GT(oscPort, 0);
        osc = std::make_unique<ChildProcess>(std::vector<std::string>{"oscdump", "-L", std::to_string(oscPort)},
                                             ChildProcess::Output::Capture);

        display = std::make_unique<XvfbDisplay>(1056, 660);
        ASSERT_TRUE(display->Ok()) << "Xvfb did not start";
        env.push_back("DISPLAY=" + display->Name());
    }

    void TearDown() override {
        program.reset();
        osc.reset();
        dump.reset();
        // Once its clients are gone the server ends cleanly and gives up its slot.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        jack.reset();
        display.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    // The program's index of jack_midi_dump's input, as the program lists it.
    int DumpOutputIndex() {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            const std::string list = RunToEnd({ZUNOCTRL_EXECUTABLE, "--list-midi-outputs"}, env);
            std::istringstream lines(list);
            std::string line;
            while (std::getline(lines, line))
                if (line.find(": midi-monitor:input") != std::string::npos)
                    return std::stoi(line);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }

    // Writes the patch "e2e": one slider sending control changes to that output
    // and OSC to 127.0.0.1 on oscPort.
    void WritePatch(int outputIndex) {
        std::vector<std::string> names(static_cast<size_t>(outputIndex) + 1, "output");
        auto recording = std::make_shared<Zuno::RecordingMidiBackend>(names);
        Zuno::SetMidiBackend(recording);
        setenv("ZUNOCTRL_DATA_DIR", dataDir.c_str(), 1);
        {
            zeng::TestHarness harness(1056, 660, 132);
            zeng::Scene* scene = MainScene::createScene();
            harness.runScene(scene);
            auto* main = dynamic_cast<MainScene*>(scene->getChildren().front());
            ItemSlider* slider = ItemBase::CreateItem<ItemSlider>();
            slider->setPosition(kSliderOnCanvas);
            main->GetWorkingPanel()->AddControl(slider);
            MultiSender* sender = slider->GetControlUnit()->GetSender();
            ASSERT_TRUE(sender->SetMidiOutIndex(outputIndex));
            slider->GetControlUnit()->SetMidiMessageType(MidiMessageType::ControlChange);
            sender->SetOscIp("127.0.0.1"); // never the built-in destination
            sender->SetOscPort(oscPort);
            sender->SetOscEnabled(true);
            main->GetWorkingPanel()->OnSavePatch("e2e", false);
            ASSERT_TRUE(std::filesystem::exists(dataDir / "patches" / "e2e"));
        }
        MainScene::gridUnity.clear();
        Zuno::SetMidiBackend(nullptr);
        unsetenv("ZUNOCTRL_DATA_DIR");
    }

    int Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess(argv, ChildProcess::Output::Discard, "", env).Wait(std::chrono::seconds(10));
    }

    std::unique_ptr<JackServer> jack;
    std::unique_ptr<MidiDump> dump;
    std::unique_ptr<XvfbDisplay> display;
    std::filesystem::path dataDir;
    std::vector<std::string> env;
    int oscPort = -1;
    std::unique_ptr<ChildProcess> osc, program;
};

TEST_F(EndToEndPeerTest, DragOnASliderReachesJackAndOsc) {
    const int output = DumpOutputIndex();
    ASSERT_GE(output, 0) << "jack_midi_dump's input is not among the program's outputs";
    WritePatch(output);
    if (HasFatalFailure())
        return;

    program = std::make_unique<ChildProcess>(
        std::vector<std::string>{ZUNOCTRL_EXECUTABLE, "--size", "1056x660", "--dpi", "132", "--patch", "e2e"},
        ChildProcess::Output::Discard, "", env);
    std::string window;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (window.empty() && Clock::now() < deadline) {
        window = RunToEnd({"xdotool", "search", "--name", "^ZunoCtrl$"}, env, std::chrono::seconds(3));
        if (window.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty()) << "no ZunoCtrl window";
    window = window.substr(0, window.find('\n'));
    // The slider's control area: below its 32-point icon row, 160 points high.
    const zeng::Vec2 topLeft = kCanvasOriginInScene + kSliderOnCanvas;
    const int x = static_cast<int>(topLeft.x + 16);
    const int yTop = static_cast<int>(660 - (topLeft.y - 32));
    const int from = yTop + 80; // the thumb, at the middle
    std::vector<std::vector<int>> events;
    std::string oscText;
    // A slow start (a loaded machine, the sanitizers) may still be loading the
    // patch when the first drag comes: the drag is repeated until it is heard.
    for (int attempt = 0; attempt < 4 && events.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 500 : 1500));
        ASSERT_EQ(Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(from)}), 0);
        ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
        for (int step = 1; step <= 6; ++step) {
            Xdotool({"mousemove", "--window", window, std::to_string(x),
                     std::to_string(from - 10 * step * (attempt % 2 == 0 ? 1 : -1))});
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
        events = dump->Received(1, std::chrono::seconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    events = dump->Received(events.size() + 1, std::chrono::milliseconds(100));
    osc->ReadUntil(oscText, "\n", std::chrono::seconds(5));

    ASSERT_FALSE(events.empty()) << "no MIDI reached jack_midi_dump";
    int controlChanges = 0;
    for (const auto& e : events)
        controlChanges += (e[0] & 0xf0) == 0xb0;
    EXPECT_GE(controlChanges, 2) << events.size() << " events";
    EXPECT_NE(oscText.find("/control/"), std::string::npos) << "OSC: " << oscText;
}

} // namespace
