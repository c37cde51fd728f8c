// Start-up: the design resolution, the scene it runs, and what the frame loop
// brings to the user (alerts, lost MIDI outputs).
#include "app/AppDelegate.h"
#include "app/Program.h"
#include "app/UserAlerts.h"
#include "control/MultiSender.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Director.h"
#include "engine/TestHarness.h"
#include "platform/Alert.h"
#include "platform/MidiBackend.h"
#include "ui/ModalPanel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace ZunoCtrl;

namespace {

// The expected sizes are each side times 132 / dpi, divided by 0.667 on screens up to 6 inches
// wide, then rounded to the nearest whole number. For 1080 x 1920 at 480 dpi, 1080 * 132 / 480 =
// 297 and 297 / 0.6667 = 445.5, which gives 446.
TEST(DesignResolution, FollowsDensityAndScreenWidth) {
    struct Case {
        int dpi;
        float w, h;
        int designW, designH;
    };
    const std::vector<Case> cases = {
        {320, 2560, 1600, 1056, 660},  // 8 inches: a tablet, factor 1
        {320, 1920, 1080, 1188, 668},  // exactly 6 inches counts as a phone: factor 0.667
        {132, 1280, 800, 1280, 800},   // the reference density, wider than 6 inches
        {160, 1280, 800, 1056, 660},
        {480, 1080, 1920, 446, 792},   // a phone held upright: 2.25 inches wide
        {0, 1280, 800, 1056, 660},     // no density reported: 160 is assumed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.dpi);
        const DesignResolution d = ComputeDesignResolution(c.dpi, c.w, c.h);
        EXPECT_EQ(d.width, c.designW);
        EXPECT_EQ(d.height, c.designH);
    }
}

class StartupTest : public ::testing::Test {
protected:
    // The grid map is static and outlives a scene, so what one test leaves there would reach the
    // next. The fixture is destroyed after the test body, when the harness and the app are already
    // gone.
    ~StartupTest() override { MainScene::gridUnity.clear(); }
};

TEST_F(StartupTest, RunsTheMainSceneInPlayModeAtTheDesignResolution) {
    zeng::TestHarness harness(2560, 1600, 320);
    AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    zeng::Director* director = harness.director();
    EXPECT_EQ(director->getDesignResolutionSize(), zeng::Size(1056, 660));
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    EXPECT_FALSE(director->isDisplayStats()) << "the main scene turns the overlay off";
    MainScene* scene = app.GetMainScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getParent(), director->getRunningScene());
    ASSERT_NE(scene->GetWorkingPanel(), nullptr);
    EXPECT_TRUE(scene->GetWorkingPanel()->IsActive());
    // The panel is twice the design size on each side: 2 * 1056 = 2112 and 2 * 660 = 1320.
    EXPECT_EQ(scene->GetWorkingPanel()->getContentSize(), zeng::Size(2112, 1320));
    EXPECT_EQ(MainScene::GetGridDistance(), 11);

    app.applicationDidEnterBackground();
    EXPECT_FALSE(director->isAnimating());
    app.applicationWillEnterForeground();
    EXPECT_TRUE(director->isAnimating());
}

// Message boxes on the running scene.
size_t ModalCount() {
    // Looks only at direct children of the running scene, so it needs a scene to be running. Each
    // successful cast adds 1.
    size_t count = 0;
    for (zeng::Node* child : zeng::Director::getInstance()->getRunningScene()->getChildren())
        count += dynamic_cast<ModalPanel*>(child) != nullptr;
    return count;
}

// The desktop program as it runs, headless: the main scene with the program's
// alert handler and frame hooks.
struct RunningProgram {
    // The order of the members matters: the harness is built first, because launching the app
    // needs its director, and it is destroyed last, after the alerts and the app.
    zeng::TestHarness harness{1280, 800, 160};
    AppDelegate app;
    UserAlerts alerts;
    bool launched = false;

    RunningProgram() {
        // A fatal assertion cannot be used in a constructor, so the result is kept and each test
        // asserts it before going on.
        launched = app.applicationDidFinishLaunching();
        alerts.Install();
        InstallFrameHooks(harness.director(), alerts);
    }
};

TEST_F(StartupTest, AlertsFromAnyThreadBecomeMessageBoxesOnTheNextFrame) {
    RunningProgram program;
    ASSERT_TRUE(program.launched);
    zeng::TestHarness& harness = program.harness;
    UserAlerts& alerts = program.alerts;

    zuno::showTestAlert("Multi Sender OnConnectionLost");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i)
                zuno::showTestAlert("from a thread");
        });
    // All posts must have finished before the counting: 1 from this thread and 4 * 25 from the
    // others make 101. No frame has run yet, so they are still pending.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(ModalCount(), 0u) << "nothing is shown off the interface thread";
    EXPECT_EQ(alerts.PendingCount(), 101u);
    harness.advanceFrames(1);
    EXPECT_EQ(alerts.PendingCount(), 0u);
    EXPECT_EQ(ModalCount(), 101u);

    // Without the handler an alert is no longer queued, so the pending count stays at 0.
    alerts.Uninstall();
    zuno::showTestAlert("to the console");
    EXPECT_EQ(alerts.PendingCount(), 0u);
}

// The text of the message boxes on the running scene.
std::vector<std::string> ModalTexts() {
    // A panel without a message label is left out, so this list can be shorter than the modal
    // count.
    std::vector<std::string> texts;
    for (zeng::Node* child : zeng::Director::getInstance()->getRunningScene()->getChildren())
        if (auto* modal = dynamic_cast<ModalPanel*>(child); modal && modal->GetMessageLabel())
            texts.push_back(modal->GetMessageLabel()->getString());
    return texts;
}

TEST_F(StartupTest, AnOutputUnpluggedWhilePlayingIsToldOnTheFrameLoop) {
    auto midi = std::make_shared<Zuno::RecordingMidiBackend>();
    Zuno::SetMidiBackend(midi);
    {
        RunningProgram program;
        ASSERT_TRUE(program.launched);
        zeng::TestHarness& harness = program.harness;
        harness.advanceFrames(1);

        MultiSender sender;
        ASSERT_TRUE(sender.SetMidiOutIndex(1));
        // The new list has a single output, and the one the sender chose is not in it. Nothing is
        // expected of the sender until a frame looks at the list.
        midi->SetOutputs({"Recording Output 1"});
        // The outputs are looked at every few hundred milliseconds, from a frame.
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(4 * Zuno::MidiDeviceWatcher::PollIntervalMs);
        // Frames alone pass too quickly for a poll that waits for real time, hence the sleep. The
        // loop ends at the first message, or after four poll intervals so that a missing alert
        // fails the test instead of hanging it.
        while (ModalTexts().empty() && std::chrono::steady_clock::now() < deadline) {
            harness.advanceFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(sender.GetMidiOutIndex(), -1);
        EXPECT_EQ(ModalTexts(), std::vector<std::string>{"Multi Sender OnConnectionLost"});
    }
    // The inner block has ended, so the sender and the program are destroyed before their backend
    // is taken away.
    Zuno::SetMidiBackend(nullptr);
}

} // namespace
