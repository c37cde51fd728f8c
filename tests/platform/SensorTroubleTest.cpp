// A capture device that cannot be opened or goes away: the user is told once, the
// listeners stay attached, and the source is tried again when listeners change.
// The loss is reported on a thread of the source's own, as SDL's audio thread does.
#include "platform/Alert.h"
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class CountingListener : public zuno::HarvesterListener {
public:
    void OnHarvesterBufferReady(std::vector<zuno::SensorData*>*) override { ++buffers; }
    void Init(int, int) override {}
    void Release() override {}
    std::atomic<int> buffers{0};
};

class SensorTroubleTest : public ::testing::Test {
protected:
    void SetUp() override {
        audio = std::make_shared<zuno::TestSensorSource>(zuno::AudioInput);
        zuno::SetSensorSource(zuno::AudioInput, audio);
        zuno::SetAlertHandler([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            alerts.push_back(text);
        });
    }
    void TearDown() override {
        for (zuno::HarvesterListener* l : {static_cast<zuno::HarvesterListener*>(&first),
                                           static_cast<zuno::HarvesterListener*>(&second)})
            zuno::theSensorAPI().DetachHarvesterListener(l);
        zuno::SetSensorSource(zuno::AudioInput, nullptr);
        zuno::SetAlertHandler(nullptr);
    }
    std::vector<std::string> Alerts() {
        std::lock_guard<std::mutex> lock(mutex);
        return alerts;
    }
    void Attach(zuno::HarvesterListener* l) { zuno::theSensorAPI().AttachHarvesterListener(l, {zuno::AudioInput}); }
    void Detach(zuno::HarvesterListener* l) { zuno::theSensorAPI().DetachHarvesterListener(l); }
    // One buffer through the harvester; whether it was taken.
    bool Deliver() {
        const bool taken = audio->PushAudio(std::vector<int16_t>(160, 1), 16000);
        EXPECT_TRUE(zuno::WaitForSensorDeliveries());
        return taken;
    }

    std::shared_ptr<zuno::TestSensorSource> audio;
    CountingListener first, second;
    std::mutex mutex;
    std::vector<std::string> alerts;
};

TEST_F(SensorTroubleTest, ADeviceThatCannotBeOpenedIsToldOnceUntilItWorks) {
    audio->FailStarts("no capture device");
    Attach(&first);
    Attach(&second);  // tried again, and still failing: nothing more is said
    Detach(&second);
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0],
              "The microphone cannot be opened (no capture device): blow and snap controls hear nothing.");
    EXPECT_EQ(audio->StartCount(), 0);
    // The listener stayed attached and hears the device once it opens.
    audio->FailStarts("");
    Attach(&second);
    EXPECT_EQ(audio->StartCount(), 1);
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(first.buffers.load(), 1);
    EXPECT_EQ(second.buffers.load(), 1);
    EXPECT_EQ(Alerts().size(), 1u);

    // Having worked, a new failure is told again.
    Detach(&first);
    Detach(&second);
    audio->FailStarts("busy");
    Attach(&first);
    ASSERT_EQ(Alerts().size(), 2u);
    EXPECT_NE(Alerts()[1].find("(busy)"), std::string::npos) << Alerts()[1];
}

TEST_F(SensorTroubleTest, ADeviceThatGoesAwayIsToldOnceAndOpenedAgainWhenListenersChange) {
    Attach(&first);
    ASSERT_EQ(audio->StartCount(), 1);
    EXPECT_TRUE(Deliver());
    // Lost on a thread of the source's own, twice: told once.
    std::thread device([&] {
        audio->Lose("the capture device went away");
        audio->Lose("the capture device went away");
    });
    device.join();
    ASSERT_EQ(Alerts().size(), 1u);
    EXPECT_EQ(Alerts()[0],
              "The microphone stopped (the capture device went away): blow and snap controls hear nothing.");
    EXPECT_TRUE(audio->Lost());

    // The next change of listeners opens it again; the first listener stays and hears it.
    Attach(&second);
    EXPECT_EQ(audio->StartCount(), 2);
    EXPECT_FALSE(audio->Lost());
    EXPECT_TRUE(Deliver());
    EXPECT_EQ(first.buffers.load(), 2);
    EXPECT_EQ(second.buffers.load(), 1);
    // A source that works again tells its next loss too.
    audio->Lose("unplugged");
    EXPECT_EQ(Alerts().size(), 2u);
}

TEST_F(SensorTroubleTest, ALossWhileTheListenersChangeIsToldOnce) {
    // The audio thread reports while the interface thread attaches and detaches.
    Attach(&first);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        do {
            audio->Lose("flaky");
            std::this_thread::yield();
        } while (!stop.load());
    });
    for (int i = 0; i < 50; ++i) {
        Attach(&second);
        Detach(&second);
    }
    stop = true;
    device.join();
    // Told at the first loss and again after each restart that worked; never more
    // often than the source was started.
    const size_t told = Alerts().size();
    EXPECT_GE(told, 1u);
    EXPECT_LE(told, size_t(audio->StartCount()));
}

} // namespace
