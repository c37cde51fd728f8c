// The desktop sensor API: the listener registry, delivery on the harvester thread,
// Init before the first buffer, sources that run only while wanted, and detaching
// while buffers are being delivered.
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using zuno::SensorData;
using zuno::SensorType;

// Records every call it gets; safe to read from the test thread.
class RecordingListener : public zuno::HarvesterListener {
public:
    // The copied reading still holds the sender's address in word1, which is followed only during
    // the call; later checks use `samples`.
    struct Buffer {
        SensorData data;
        std::vector<int16_t> samples;  // copied during the call
    };

    // Runs on the harvester thread. The event and its readings are added under one lock, so the
    // test thread never sees one without the other.
    void OnHarvesterBufferReady(std::vector<SensorData*>* buffers) override {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("buffer");
        for (SensorData* d : *buffers) {
            Buffer b{*d, {}};
            // For audio, word0 is the number of samples and word1 their address stored as an
            // integer, hence the cast back through uintptr_t. Other types and empty buffers leave
            // `samples` empty.
            if (d->type == zuno::AudioInput && d->word0 > 0) {
                const auto* p = reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(d->word1));
                b.samples.assign(p, p + d->word0);
            }
            received.push_back(std::move(b));
        }
        changed.notify_all();
    }
    // For audio the first value is the sample rate, and the second is the detector sensitivity.
    // Tests read both fields without the lock, so they must call WaitForSensorDeliveries first.
    void Init(int a, int b) override {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("init");
        initA = a;
        initB = b;
    }
    void Release() override {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("release");
    }

    // Returns a copy, so a test can compare it while the harvester thread goes on appending.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::vector<Buffer> Received() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    size_t SamplesReceived() {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const Buffer& b : received)
            n += b.samples.size();
        return n;
    }
    bool WaitForSamples(size_t n, int timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            size_t have = 0;
            for (const Buffer& b : received)
                have += b.samples.size();
            return have >= n;
        });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::vector<Buffer> received;
    // Starts at -1 because 0 is a value Init really passes for proximity; a missing Init therefore
    // stays visible.
    int initA = -1;
    int initB = -1;
};

class SensorApiTest : public ::testing::Test {
protected:
    // Each test gets new sources, so started states and sequence numbers do not carry over from
    // the one before.
    void SetUp() override {
        audio = std::make_shared<zuno::TestSensorSource>(zuno::AudioInput);
        proximity = std::make_shared<zuno::TestSensorSource>(zuno::Proximity);
        zuno::SetSensorSource(zuno::AudioInput, audio);
        zuno::SetSensorSource(zuno::Proximity, proximity);
    }
    // Sources and sensitivity belong to the process, not to the fixture, so they are put back here
    // for the next test.
    void TearDown() override {
        zuno::SetSensorSource(zuno::AudioInput, nullptr);
        zuno::SetSensorSource(zuno::Proximity, nullptr);
        zuno::SetDetectorSensitivity(50);
        // Catches a test that leaves a listener attached, whose pointer would dangle once the test
        // body has ended.
        EXPECT_TRUE(zuno::theSensorAPI().AttachedListeners().empty());
    }
    // Detaches the listener when the test body ends, before the listener goes.
    struct Attachment {
        zuno::HarvesterListener* listener;
        // Also runs when an ASSERT leaves the test early. Tests may detach by hand before this,
        // because detaching a listener that is no longer in the list does nothing.
        ~Attachment() { zuno::theSensorAPI().DetachHarvesterListener(listener); }
    };
    // Declare the returned handle after its listener: locals are destroyed in reverse order, so
    // the detach comes before the listener goes. A discarded result would detach at once, hence
    // nodiscard.
    [[nodiscard]] std::unique_ptr<Attachment> Attach(zuno::HarvesterListener* l, std::vector<SensorType> types) {
        zuno::theSensorAPI().AttachHarvesterListener(l, std::move(types));
        // Attachment has no constructor, so it is built with braces; make_unique uses parentheses,
        // which suit such a type only from C++20 on.
        return std::unique_ptr<Attachment>(new Attachment{l});
    }

    std::shared_ptr<zuno::TestSensorSource> audio;
    std::shared_ptr<zuno::TestSensorSource> proximity;
};

TEST_F(SensorApiTest, RegistryKeepsAttachOrderAndTypes) {
    auto& api = zuno::theSensorAPI();
    RecordingListener a, b, c;
    api.AttachHarvesterListener(&a, {zuno::AudioInput});
    api.AttachHarvesterListener(&b, {zuno::Proximity});
    // A listener that asks for no types still takes a place in the list, whereas the null one
    // after it is ignored: four calls, three entries.
    api.AttachHarvesterListener(&c, {});
    api.AttachHarvesterListener(nullptr, {zuno::AudioInput});

    auto list = api.AttachedListeners();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, &a);
    EXPECT_EQ(list[0].second, std::vector<SensorType>{zuno::AudioInput});
    EXPECT_EQ(list[1].first, &b);
    EXPECT_EQ(list[2].first, &c);
    EXPECT_TRUE(list[2].second.empty());

    // Attaching again changes the types and keeps the place.
    api.AttachHarvesterListener(&a, {zuno::AudioInput, zuno::Proximity});
    list = api.AttachedListeners();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].first, &a);
    EXPECT_EQ(list[0].second, (std::vector<SensorType>{zuno::AudioInput, zuno::Proximity}));

    // Removes the middle entry, so the checks below show that the others close up without changing
    // order.
    api.DetachHarvesterListener(&b);
    RecordingListener never;
    // Unknown and null listeners are ignored; the list must still hold two entries afterwards.
    api.DetachHarvesterListener(&never);
    api.DetachHarvesterListener(nullptr);
    list = api.AttachedListeners();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, &a);
    EXPECT_EQ(list[1].first, &c);

    api.DetachHarvesterListener(&a);
    api.DetachHarvesterListener(&c);
    EXPECT_TRUE(api.AttachedListeners().empty());
    // Listeners that never received a buffer never got Init, so no Release either.
    EXPECT_TRUE(a.Events().empty());
}

TEST_F(SensorApiTest, DeliversOnlyRequestedTypesWithInitFirst) {
    // Set before anything is delivered, because Init hands the value on with the first buffer.
    zuno::SetDetectorSensitivity(70);
    RecordingListener mic, prox;
    auto attachedMic = Attach(&mic, {zuno::AudioInput});
    auto attachedProx = Attach(&prox, {zuno::Proximity});

    // 480 samples at 48000 per second last 10 ms, which is why the second buffer is stamped 10.
    // The contents differ, from -1000 up to 2353 in the first and from 0 down to -479 in the
    // second, so swapped or overwritten buffers would show.
    std::vector<int16_t> first(480), second(480);
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<int16_t>(i * 7 - 1000);
        second[i] = static_cast<int16_t>(-static_cast<int>(i));
    }
    ASSERT_TRUE(audio->PushAudio(first, 48000));
    ASSERT_TRUE(audio->PushAudio(second, 48000));
    ASSERT_TRUE(proximity->PushProximity(30, 50, true));
    // A push only queues the reading. The listeners may be examined once this returns, not
    // earlier.
    ASSERT_TRUE(zuno::WaitForSensorDeliveries());

    EXPECT_EQ(mic.Events(), (std::vector<std::string>{"init", "buffer", "buffer"}));
    EXPECT_EQ(mic.initA, 48000);
    EXPECT_EQ(mic.initB, 70);
    auto got = mic.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data.type, zuno::AudioInput);
    EXPECT_EQ(got[0].data.word0, 480u);
    EXPECT_EQ(got[0].data.word2, 48000u);
    EXPECT_EQ(got[0].data.word3, 0u);   // ms since the start
    EXPECT_EQ(got[1].data.word3, 10u);
    EXPECT_EQ(got[0].data.word4, 0u);   // sequence
    EXPECT_EQ(got[1].data.word4, 1u);
    EXPECT_EQ(got[0].samples, first);
    EXPECT_EQ(got[1].samples, second);

    EXPECT_EQ(prox.Events(), (std::vector<std::string>{"init", "buffer"}));
    // Proximity readings have no sample rate, so Init gets 0.
    EXPECT_EQ(prox.initA, 0);
    auto p = prox.Received();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].data.type, zuno::Proximity);
    EXPECT_EQ(p[0].data.word0, 30u);
    EXPECT_EQ(p[0].data.word2, 50u);
    // For proximity this word holds the flag given as the third push argument, not a sequence
    // number as for audio: true becomes 1.
    EXPECT_EQ(p[0].data.word4, 1u);
}

TEST_F(SensorApiTest, SourceRunsOnlyWhileAListenerWantsIt) {
    RecordingListener l;
    EXPECT_FALSE(audio->IsStarted());
    // A source that is not started refuses the reading and says so by returning false.
    EXPECT_FALSE(audio->PushAudio(std::vector<int16_t>(160), 16000));
    auto attachedL = Attach(&l, {zuno::Proximity});
    EXPECT_FALSE(audio->IsStarted());
    EXPECT_TRUE(proximity->IsStarted());
    // Attaching the same listener again replaces its types, so one call both starts the audio
    // source and stops the proximity source.
    zuno::theSensorAPI().AttachHarvesterListener(&l, {zuno::AudioInput});
    EXPECT_TRUE(audio->IsStarted());
    EXPECT_FALSE(proximity->IsStarted());
    zuno::theSensorAPI().DetachHarvesterListener(&l);
    EXPECT_FALSE(audio->IsStarted());

    // Replacing the source while a listener wants it stops the old one and starts
    // the new one.
    auto attachedAgain = Attach(&l, {zuno::AudioInput});
    auto other = std::make_shared<zuno::TestSensorSource>(zuno::AudioInput);
    zuno::SetSensorSource(zuno::AudioInput, other);
    EXPECT_FALSE(audio->IsStarted());
    EXPECT_TRUE(other->IsStarted());
    ASSERT_TRUE(other->PushAudio(std::vector<int16_t>(160, 5), 16000));
    ASSERT_TRUE(zuno::WaitForSensorDeliveries());
    // The push at the start was refused and nothing else was pushed to the old source, so this one
    // buffer came from the new one.
    EXPECT_EQ(l.Received().size(), 1u);
}

TEST_F(SensorApiTest, SensorExistsFollowsTheSources) {
    auto& api = zuno::theSensorAPI();
    EXPECT_TRUE(api.SensorExists(zuno::AudioInput));
    EXPECT_TRUE(api.SensorExists(zuno::Proximity));
    EXPECT_FALSE(api.SensorExists(zuno::Accelerometer));
    zuno::SetSensorSource(zuno::Proximity, nullptr);
    EXPECT_FALSE(api.SensorExists(zuno::Proximity));
    zuno::SetSensorSource(zuno::AudioInput, nullptr);
    // Without a test source, whether audio input exists depends on the machine. The answer is only
    // predictable with SDL's dummy driver, so the checks are limited to that.
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver && std::string(driver) == "dummy") {
        // No capture device with the dummy driver.
        EXPECT_FALSE(api.SensorExists(zuno::AudioInput));
        RecordingListener l;
        auto attachedL = Attach(&l, {zuno::AudioInput});  // must not fail without a device
        EXPECT_TRUE(zuno::WaitForSensorDeliveries());
        EXPECT_TRUE(l.Events().empty());
    }
}

TEST_F(SensorApiTest, ReleaseFollowsTheLastBufferOnDetach) {
    RecordingListener l;
    auto attachedL = Attach(&l, {zuno::AudioInput});
    ASSERT_TRUE(audio->PushAudio(std::vector<int16_t>(160), 16000));
    // Without this wait, Detach could remove the listener while the buffer is still queued, and
    // none of the three events would be certain.
    ASSERT_TRUE(zuno::WaitForSensorDeliveries());
    zuno::theSensorAPI().DetachHarvesterListener(&l);
    // Read right after Detach with no further wait: Release has to be finished by the time Detach
    // returns.
    EXPECT_EQ(l.Events(), (std::vector<std::string>{"init", "buffer", "release"}));
    // The only listener is gone, so the source has been stopped and refuses the reading.
    EXPECT_FALSE(audio->PushAudio(std::vector<int16_t>(160), 16000));
    EXPECT_EQ(l.Events().size(), 3u);
}

// Blocks inside its buffer call until the test opens the gate.
class BlockingListener : public zuno::HarvesterListener {
public:
    // Waiting on the condition variable gives up the mutex, so the test can lock it and look at
    // `inside` while the call is stuck. The gate is never closed again, so later calls pass
    // straight through.
    void OnHarvesterBufferReady(std::vector<SensorData*>* buffers) override {
        std::unique_lock<std::mutex> lock(mutex);
        inside = true;
        ++calls;
        const SensorData* d = buffers->front();
        if (d->word0 > 0)
            last = *reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(d->word1));
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
        inside = false;
    }
    void Init(int, int) override {}
    void Release() override {}

    std::mutex mutex;
    std::condition_variable cv;
    bool inside = false;
    bool open = false;
    int calls = 0;
    int last = -1;  // first sample of the latest buffer
};

TEST_F(SensorApiTest, DetachWaitsForTheRunningCallAndNoCallFollows) {
    BlockingListener l;
    auto attachedL = Attach(&l, {zuno::AudioInput});
    ASSERT_TRUE(audio->PushAudio(std::vector<int16_t>(160), 16000));
    {
        std::unique_lock<std::mutex> lock(l.mutex);
        // Makes sure the harvester thread is really inside the call. Without it, Detach might come
        // before the delivery and have nothing to wait for.
        ASSERT_TRUE(l.cv.wait_for(lock, std::chrono::seconds(5), [&] { return l.inside; }));
    }
    // A second buffer waits behind the blocked call.
    ASSERT_TRUE(audio->PushAudio(std::vector<int16_t>(160), 16000));

    std::atomic<bool> detached{false};
    // Detach needs a thread of its own: it blocks until the running call ends, and that call ends
    // only when this thread opens the gate.
    std::thread detacher([&] {
        zuno::theSensorAPI().DetachHarvesterListener(&l);
        detached = true;
    });
    // The listener is gone from the list at once, but Detach has not returned.
    for (int i = 0; i < 500 && !zuno::theSensorAPI().AttachedListeners().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(zuno::theSensorAPI().AttachedListeners().empty());
    // Cannot have been set yet, as the gate is still closed and the call is therefore still
    // running.
    EXPECT_FALSE(detached.load());
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        EXPECT_TRUE(l.inside);
        // Changed under the mutex so that the listener cannot miss it between testing the
        // condition and going to sleep.
        l.open = true;
    }
    l.cv.notify_all();
    detacher.join();
    EXPECT_TRUE(detached.load());
    // Lets the harvester work through whatever is left, so that a late call to the detached
    // listener would have been counted.
    ASSERT_TRUE(zuno::WaitForSensorDeliveries());
    std::lock_guard<std::mutex> lock(l.mutex);
    EXPECT_EQ(l.calls, 1);  // the queued buffer never reached it
    EXPECT_FALSE(l.inside);
}

TEST_F(SensorApiTest, SlowListenerLosesTheOldestBuffersNotTheSource) {
    // While the listener is stuck, the source keeps pushing without waiting; the
    // harvester keeps a bounded backlog and drops the oldest readings.
    BlockingListener l;
    auto attachedL = Attach(&l, {zuno::AudioInput});
    // This buffer, filled with 0, is the one the listener gets stuck in, so everything pushed
    // after it has to queue.
    ASSERT_TRUE(audio->PushAudio(std::vector<int16_t>(16, 0), 16000));
    {
        std::unique_lock<std::mutex> lock(l.mutex);
        ASSERT_TRUE(l.cv.wait_for(lock, std::chrono::seconds(5), [&] { return l.inside; }));
    }
    // Each buffer is filled with its own number, so the first sample of the last one delivered
    // tells which push it came from.
    for (int i = 1; i <= 1000; ++i)
        ASSERT_TRUE(audio->PushAudio(std::vector<int16_t>(16, static_cast<int16_t>(i)), 16000));
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        l.open = true;
    }
    l.cv.notify_all();
    ASSERT_TRUE(zuno::WaitForSensorDeliveries());
    std::lock_guard<std::mutex> lock(l.mutex);
    // 1001 buffers were pushed. More than one call shows that a backlog was kept, and fewer than
    // 500 that it is limited.
    EXPECT_GT(l.calls, 1);
    EXPECT_LT(l.calls, 500);
    EXPECT_EQ(l.last, 1000);  // the newest reading is never the one dropped
}

TEST_F(SensorApiTest, SensitivityIsClamped) {
    struct Case {
        int set, got;
    };
    // Values outside 0 to 100 are moved to the nearer end, so -20 is read back as 0 and 250 as
    // 100; both ends and values between them stay as they are.
    for (const Case c : {Case{-20, 0}, Case{0, 0}, Case{64, 64}, Case{100, 100}, Case{250, 100}}) {
        zuno::SetDetectorSensitivity(c.set);
        EXPECT_EQ(zuno::GetDetectorSensitivity(), c.got) << c.set;
    }
}

// Detaches from within its own call, on the harvester thread. Detach normally waits for a running
// call to end; here it would be waiting for itself, so it has to return without doing that.
class SelfDetachingListener : public RecordingListener {
public:
    void OnHarvesterBufferReady(std::vector<SensorData*>* buffers) override {
        RecordingListener::OnHarvesterBufferReady(buffers);
        zuno::theSensorAPI().DetachHarvesterListener(this);
    }
};

TEST_F(SensorApiTest, ListenerMayDetachItselfDuringItsCall) {
    SelfDetachingListener l;
    RecordingListener other;
    // The listener that removes itself is attached first. If its removal upset the walk over the
    // list, the one after it would miss a buffer.
    auto attachedL = Attach(&l, {zuno::AudioInput});
    auto attachedOther = Attach(&other, {zuno::AudioInput});
    ASSERT_TRUE(audio->PushAudio(std::vector<int16_t>(160), 16000));
    ASSERT_TRUE(audio->PushAudio(std::vector<int16_t>(160), 16000));
    ASSERT_TRUE(zuno::WaitForSensorDeliveries());
    // The first of two buffers triggers the detach, so one recorded call is right here, while the
    // other listener gets both.
    EXPECT_EQ(l.Received().size(), 1u);
    EXPECT_EQ(other.Received().size(), 2u);
    auto list = zuno::theSensorAPI().AttachedListeners();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, &other);
}

// A listener that checks it is never called after its Detach returned, nor by two
// threads at once; it takes a lock of its own in the call, as the control units do.
class CheckedListener : public zuno::HarvesterListener {
public:
    explicit CheckedListener(std::mutex& shared, std::atomic<int>& violations)
        : shared(shared), violations(violations) {}
    void OnHarvesterBufferReady(std::vector<SensorData*>* buffers) override {
        if (!live.load() || inCall.fetch_add(1) != 0)
            ++violations;
        std::lock_guard<std::mutex> lock(shared);
        // Reads every sample, so that a buffer released too early can show up under a memory
        // checker.
        for (SensorData* d : *buffers) {
            const auto* p = reinterpret_cast<const int16_t*>(static_cast<uintptr_t>(d->word1));
            for (uint32_t i = 0; i < d->word0; ++i)
                sum += p[i];
        }
        ++calls;
        inCall.fetch_sub(1);
    }
    void Init(int, int) override {
        if (!live.load())
            ++violations;
    }
    void Release() override {}

    std::mutex& shared;
    std::atomic<int>& violations;
    // The test clears this only after Detach has returned, so a call that finds it false came too
    // late.
    std::atomic<bool> live{true};
    std::atomic<int> inCall{0};
    // `sum` and `calls` are plain numbers guarded by `shared`; the test takes the same lock before
    // reading the count.
    int64_t sum = 0;
    int calls = 0;
};

TEST_F(SensorApiTest, AttachAndDetachWhileBuffersAreDelivered) {
    std::mutex shared;  // stands for the lock the control units hold during delivery
    std::atomic<int> violations{0};
    std::atomic<bool> stop{false};
    RecordingListener keeper;  // keeps the source running throughout
    // With this listener attached, the source is not stopped and restarted whenever the last
    // checked listener goes, so buffers keep arriving during every attach and detach.
    auto attachedKeeper = Attach(&keeper, {zuno::AudioInput});

    std::thread pusher([&] {
        std::vector<int16_t> buffer(160, 3);
        while (!stop.load()) {
            audio->PushAudio(buffer, 16000);
            std::this_thread::yield();
        }
    });

    int totalCalls = 0;
    for (int round = 0; round < 200; ++round) {
        // The registry holds raw pointers, so each listener is allocated on its own and keeps its
        // address while the vector grows.
        std::vector<std::unique_ptr<CheckedListener>> listeners;
        for (int i = 0; i < 3; ++i) {
            listeners.push_back(std::make_unique<CheckedListener>(shared, violations));
            zuno::theSensorAPI().AttachHarvesterListener(listeners.back().get(), {zuno::AudioInput});
        }
        // The pause varies from 200 to 500 microseconds over seven rounds, so that Detach meets
        // the delivery at different points.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + 50 * (round % 7)));
        for (auto& l : listeners) {
            // `shared` must not be held here. A running call may be waiting for that lock while
            // Detach waits for the call, and neither would ever finish.
            zuno::theSensorAPI().DetachHarvesterListener(l.get());
            l->live = false;
            std::lock_guard<std::mutex> lock(shared);
            totalCalls += l->calls;
        }
        // Deleting right after Detach must be safe.
        listeners.clear();
    }
    stop = true;
    // The pusher uses locals of this test, so it has to end before they do; destroying a thread
    // that was not joined would also terminate the program.
    pusher.join();
    EXPECT_EQ(violations.load(), 0);
    // Without this, a run in which no checked listener was ever called would pass with zero
    // violations and prove nothing.
    EXPECT_GT(totalCalls, 0);
    ASSERT_TRUE(zuno::WaitForSensorDeliveries());
}

} // namespace
