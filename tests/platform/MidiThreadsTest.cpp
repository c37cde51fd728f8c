/*
 * Sends MIDI from one thread while another thread sends, polls or reads the record. The first test
 * opens two connections to one output of a backend whose port notices overlapping calls, then
 * compares the totals. The second drains a RecordingMidiBackend during the sends and checks that
 * no message is lost or taken twice.
 */
#include "platform/MidiBackend.h"
#include "platform/MidiOutConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Zuno;

namespace {

// Counts overlapping calls: a port must never be entered by two threads at once.
class OverlapCheckingBackend : public MidiBackend {
public:
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> sent{0};
    int plainCounter = 0; // unguarded on purpose: a data race here shows in TSan

    std::vector<std::string> ListOutputs() override { return {"Shared"}; }
    std::unique_ptr<MidiPort> OpenOutput(int index) override {
        if (index != 0)
            return nullptr;
        return std::make_unique<Port>(*this);
    }

private:
    struct Port : MidiPort {
        explicit Port(OverlapCheckingBackend& b) : b(b) {}
        bool Send(const uint8_t*, size_t size) override {
            // fetch_add returns the value from before the addition, so anything but 0 means
            // another thread is still between here and the fetch_sub.
            if (b.inside.fetch_add(1) != 0)
                b.overlaps++;
            ++b.plainCounter;
            // Gives the other thread a chance to run while this one is inside, which makes a
            // missing lock far more likely to show.
            std::this_thread::yield();
            b.inside.fetch_sub(1);
            b.sent++;
            return size > 0;
        }
        OverlapCheckingBackend& b;
    };
};

TEST(MidiThreads, SendsFromTwoThreadsToOneSharedPortAreSerialised) {
    auto backend = std::make_shared<OverlapCheckingBackend>();
    SetMidiBackend(backend);
    auto* ui = MidiOutConnection::Create(0);
    auto* sensor = MidiOutConnection::Create(0);
    ASSERT_TRUE(ui && sensor);

    constexpr int perThread = 2000;
    std::thread sensorThread([&] {
        for (int i = 0; i < perThread; ++i)
            sensor->SendControlChange(1, static_cast<uint16_t>(i % 128), 0);
    });
    for (int i = 0; i < perThread; ++i) {
        ui->SendNoteOn(60, static_cast<uint16_t>(i % 128), 1);
        // Twenty polls (i = 0, 100, ... 1900) are mixed in, so the watcher's look at the outputs
        // also runs alongside the sends.
        if (i % 100 == 0)
            MidiDeviceWatcher::PollNow();
    }
    sensorThread.join();

    EXPECT_EQ(backend->overlaps.load(), 0);
    EXPECT_EQ(backend->sent.load(), 2 * perThread);
    EXPECT_EQ(backend->plainCounter, 2 * perThread);
    MidiOutConnection::Destroy(ui);
    MidiOutConnection::Destroy(sensor);
    SetMidiBackend(nullptr);
}

TEST(MidiThreads, RecordingBackendTakesMessagesWhileAnotherThreadSends) {
    auto backend = std::make_shared<RecordingMidiBackend>();
    SetMidiBackend(backend);
    auto* c = MidiOutConnection::Create(0);
    ASSERT_NE(c, nullptr);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        // The largest value is 999 * 16 = 15984, within the pitch bend range, so no send is
        // refused and exactly 1000 messages are due.
        for (int i = 0; i < 1000; ++i)
            c->SendPitchBend(static_cast<uint16_t>(i * 16), 0);
        done = true;
    });
    size_t taken = 0;
    while (!done)
        taken += backend->TakeMessages().size();
    sender.join();
    // Collects what was recorded after the loop's last take but before `done` was seen.
    taken += backend->TakeMessages().size();
    EXPECT_EQ(taken, 1000u);
    MidiOutConnection::Destroy(c);
    SetMidiBackend(nullptr);
}

} // namespace
