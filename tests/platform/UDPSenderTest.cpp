// The UDP sender: datagrams to loopback over IPv4 and IPv6, what it refuses to send,
// and host names resolved in the background by a resolver of the tests' own (no test
// asks the machine's name server): concurrency, time limits, back-off and the cache.
#include "platform/UDPSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/LoopbackReceiver.h"
#include "testsupport/TestHostResolver.h"

using zuno::UDPSender;
using namespace ZunoCtrl::testsupport;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Every test has the test resolver; the limits are put back after each.
class UDPSenderTest : public ::testing::Test {
protected:
    void SetUp() override { saved = zuno::GetHostLookupLimits(); }
    void TearDown() override { zuno::SetHostLookupLimits(saved); }

    // Sends until a datagram goes out (the name is resolved) or the time is up.
    static bool SendsWithin(const UDPSender& sender, std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            if (sender.SendData("x", 1, 0))
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    ScopedTestHostResolver resolver;
    zuno::HostLookupLimits saved;
};

TEST_F(UDPSenderTest, KeepsItsSettings)
{
    UDPSender s;
    s.InitEndpoints(5555, 1, "192.168.1.100");
    EXPECT_EQ(s.GetPort(), 5555);
    EXPECT_EQ(s.GetAddress(), "192.168.1.100");
    EXPECT_EQ(s.GetNumEndpoints(), 1);
    s.SetAddress("127.0.0.1");
    s.SetPort(9000);
    EXPECT_EQ(s.GetAddress(), "127.0.0.1");
    EXPECT_EQ(s.GetPort(), 9000);
    EXPECT_EQ(resolver->TotalLookups(), 0) << "numeric addresses are never looked up";
}

TEST_F(UDPSenderTest, SendsOneDatagramPerCallToPortBasePlusEndpoint)
{
    LoopbackReceiver r0, r1;
    ASSERT_TRUE(r0.Ok() && r1.Ok());
    UDPSender s;
    s.InitEndpoints(r0.Port(), 1, "127.0.0.1");
    const std::string payload("#bundle\0abc", 11);
    ASSERT_TRUE(s.SendData(payload.data(), static_cast<int>(payload.size()), 0));
    ASSERT_TRUE(s.SendData("second", 6, 0));
    auto got = r0.Receive(1000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(Text(*got), payload);
    got = r0.Receive(1000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(Text(*got), "second");
    EXPECT_FALSE(r0.Receive(50).has_value()) << "exactly one datagram per call";

    // With two endpoints, endpoint 1 is the next port up.
    UDPSender two;
    two.InitEndpoints(r1.Port() - 1, 2, "127.0.0.1");
    ASSERT_TRUE(two.SendData("one", 3, 1));
    got = r1.Receive(1000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(Text(*got), "one");
}

TEST_F(UDPSenderTest, CopiesSendToTheSameDestination)
{
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    resolver->Answer("copy.test", "127.0.0.1");
    for (const char* address : {"127.0.0.1", "copy.test"}) {
        SCOPED_TRACE(address);
        UDPSender s;
        s.InitEndpoints(r.Port(), 1, address);
        ASSERT_TRUE(SendsWithin(s, 5s));
        r.Drain();
        UDPSender copy = s;
        UDPSender assigned;
        assigned = s;
        EXPECT_TRUE(copy.SendData("a", 1, 0));
        EXPECT_TRUE(assigned.SendData("b", 1, 0));
        auto got = r.Receive(1000);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(Text(*got), "a");
        got = r.Receive(1000);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(Text(*got), "b");
    }
    EXPECT_EQ(resolver->Lookups("copy.test"), 1) << "copies share the resolved name";
}

TEST_F(UDPSenderTest, IPv4WrittenAsMappedIPv6GoesOutOverIPv4)
{
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    UDPSender s;
    s.InitEndpoints(r.Port(), 1, "::ffff:127.0.0.1");
    ASSERT_TRUE(s.SendData("mapped", 6, 0));
    auto got = r.Receive(1000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(Text(*got), "mapped");
}

TEST_F(UDPSenderTest, SendsOverIPv6Loopback)
{
    LoopbackReceiver r(AF_INET6);
    if (!r.Ok())
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    resolver->Answer("six.test", "::1");
    UDPSender s;
    for (const char* address : {"::1", "[::1]", "six.test"}) {
        SCOPED_TRACE(address);
        s.InitEndpoints(r.Port(), 1, address);
        ASSERT_TRUE(SendsWithin(s, 5s));
        auto got = r.Receive(1000);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(Text(*got), "x");
    }
}

TEST_F(UDPSenderTest, DropsDatagramsThatCannotGoOut)
{
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    resolver->Fail("no-such-host.test");
    resolver->Answer("bad-answer.test", "not an address");
    struct Case {
        const char* what;
        int portBase;
        int endpoint;
        int numEndpoints;
        const char* address;
        int size;
        bool lookedUp = false; // a name: nothing either once its lookup has answered
    };
    // None of these may reach any port; the receiver also catches a port wrapped
    // around 65536 onto its own.
    const int port = r.Port();
    const std::vector<Case> cases = {
        {"port 0", 0, 0, 1, "127.0.0.1", 4},
        {"port 65536 (would wrap onto 0)", 65536, 0, 1, "127.0.0.1", 4},
        {"port 65536 + own port", 65536 + port, 0, 1, "127.0.0.1", 4},
        {"negative port", -5, 0, 1, "127.0.0.1", 4},
        {"negative port wrapping to own", port - 65536, 0, 1, "127.0.0.1", 4},
        {"port base plus endpoint past 65535", 65535, 1, 2, "127.0.0.1", 4},
        {"int overflow of base plus endpoint", 2147483647, 1, 2, "127.0.0.1", 4},
        {"negative endpoint", port + 1, -1, 1, "127.0.0.1", 4},
        {"endpoint not set up", port - 1, 1, 1, "127.0.0.1", 4},
        {"empty address", port, 0, 1, "", 4},
        {"malformed address, which the resolver fails", port, 0, 1, "127.0.0.1.5", 4, true},
        {"host that does not resolve", port, 0, 1, "no-such-host.test", 4, true},
        {"resolver answer that is no address", port, 0, 1, "bad-answer.test", 4, true},
        {"negative size", port, 0, 1, "127.0.0.1", -1},
        {"oversized datagram", port, 0, 1, "127.0.0.1", 70000},
    };
    std::vector<char> data(70000, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UDPSender s;
        s.InitEndpoints(c.portBase, c.numEndpoints, c.address);
        EXPECT_FALSE(s.SendData(data.data(), c.size, c.endpoint));
        if (c.lookedUp) {
            ASSERT_TRUE(resolver->WaitForLookups(c.address, 1, 5s));
            std::this_thread::sleep_for(20ms);
            EXPECT_FALSE(s.SendData(data.data(), c.size, c.endpoint));
        }
    }
    EXPECT_FALSE(r.Receive(100).has_value());
    UDPSender nullData;
    nullData.InitEndpoints(r.Port(), 1, "127.0.0.1");
    EXPECT_FALSE(nullData.SendData(nullptr, 4, 0));
}

TEST_F(UDPSenderTest, HostNameIsResolvedInTheBackgroundAndThenUsed)
{
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    resolver->Hang("studio.test", "127.0.0.1");
    UDPSender s;
    s.InitEndpoints(r.Port(), 1, "studio.test");
    ASSERT_TRUE(resolver->WaitForLookups("studio.test", 1, 5s)) << "SetAddress starts the lookup";
    // While the name server has not answered, datagrams are dropped at once: the
    // calls return although the lookup blocks.
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(s.SendData("early", 5, 0));
    resolver->Release("studio.test");
    ASSERT_TRUE(SendsWithin(s, 5s));
    auto got = r.Receive(1000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(Text(*got), "x");
    EXPECT_EQ(resolver->Lookups("studio.test"), 1);
}

TEST_F(UDPSenderTest, HangingNamesDoNotHoldOtherNamesBack)
{
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    // Three names whose name server never answers, asked for first.
    std::vector<std::unique_ptr<UDPSender>> hung;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "hang-" + std::to_string(i) + ".test";
        resolver->Hang(name);
        hung.push_back(std::make_unique<UDPSender>());
        hung.back()->InitEndpoints(r.Port(), 1, name);
        ASSERT_TRUE(resolver->WaitForLookups(name, 1, 5s));
    }
    resolver->Answer("working.test", "127.0.0.1");
    UDPSender working;
    working.InitEndpoints(r.Port(), 1, "working.test");
    ASSERT_TRUE(SendsWithin(working, 5s));
    EXPECT_EQ(resolver->Hanging(), 3) << "the working name went out while all three still hang";
}

TEST_F(UDPSenderTest, LookupPastItsTimeLimitFreesItsPlace)
{
    zuno::HostLookupLimits limits;
    limits.concurrentLookups = 1;
    limits.timeLimit = 100ms;
    zuno::SetHostLookupLimits(limits);
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    resolver->Hang("slow.test");
    resolver->Answer("next.test", "127.0.0.1");
    UDPSender slow, next;
    slow.InitEndpoints(r.Port(), 1, "slow.test");
    ASSERT_TRUE(resolver->WaitForLookups("slow.test", 1, 5s));
    next.InitEndpoints(r.Port(), 1, "next.test");
    // One place only: the next name waits for the hanging one's time limit.
    ASSERT_TRUE(SendsWithin(next, 5s));
    EXPECT_EQ(resolver->Hanging(), 1) << "the hanging lookup was given up, not answered";
    EXPECT_FALSE(slow.SendData("x", 1, 0));
    EXPECT_EQ(zuno::GetHostCacheState().lookupsRunning, 0);
    EXPECT_EQ(zuno::GetHostCacheState().lookupThreads, 1) << "its thread still waits in the resolver";

    // A late answer still counts.
    resolver->Answer("slow.test", "127.0.0.1");
    resolver->Release("slow.test");
    EXPECT_TRUE(SendsWithin(slow, 5s));
}

// Passes every lookup on to the test resolver and notes when each one began, on the
// lookup thread itself: a test that polls would note them late by however long the
// machine kept it from running, and two lookups could seem closer than they were.
class TimedResolver : public zuno::HostResolver {
public:
    explicit TimedResolver(std::shared_ptr<zuno::HostResolver> inner) : inner(std::move(inner)) {}

    // Lookup threads.
    bool Resolve(const std::string& host, std::string& numericAddress) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            starts.push_back(Clock::now());
        }
        return inner->Resolve(host, numericAddress);
    }

    std::vector<Clock::time_point> Starts() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return starts;
    }

private:
    std::shared_ptr<zuno::HostResolver> inner;
    mutable std::mutex mutex;
    std::vector<Clock::time_point> starts;
};

TEST_F(UDPSenderTest, FailedNamesAreTriedAgainLaterAndLater)
{
    zuno::HostLookupLimits limits;
    limits.firstRetry = 40ms;
    limits.longestRetry = 160ms;
    zuno::SetHostLookupLimits(limits);
    resolver->Fail("gone.test");
    auto timed = std::make_shared<TimedResolver>(resolver.Shared());
    zuno::SetHostResolver(timed); // the fixture puts the system's back at the end
    UDPSender s;
    s.InitEndpoints(9, 1, "gone.test");
    // A control that keeps sending to the name asks for a lookup with every value,
    // until six lookups were made (the back-off has reached its longest wait twice);
    // the deadline is for a machine that hardly runs us at all.
    const auto begin = Clock::now();
    const auto deadline = begin + 30s;
    while (timed->Starts().size() < 6 && Clock::now() < deadline) {
        EXPECT_FALSE(s.SendData("x", 1, 0));
        std::this_thread::sleep_for(1ms);
    }
    const std::vector<Clock::time_point> lookups = timed->Starts();
    const auto elapsed = Clock::now() - begin;
    ASSERT_GE(lookups.size(), 6u);
    // 40, 80, 160, 160, ... ms apart from start to start: at least that, however slow
    // the machine, as each wait begins only once the failed lookup has answered.
    const std::chrono::milliseconds least[] = {40ms, 80ms, 160ms};
    for (size_t i = 1; i < lookups.size(); ++i) {
        const auto expected = least[std::min<size_t>(i - 1, 2)];
        const std::chrono::duration<double, std::milli> gap = lookups[i] - lookups[i - 1];
        EXPECT_GE(gap.count(), static_cast<double>(expected.count())) << "ms between lookups " << i - 1 << " and " << i;
    }
    EXPECT_LE(lookups.size(), 1u + static_cast<size_t>(elapsed / 40ms)) << "not once per send";
}

TEST_F(UDPSenderTest, RefreshThatFailsKeepsTheAddress)
{
    zuno::HostLookupLimits limits;
    limits.refreshAfter = 30ms;
    zuno::SetHostLookupLimits(limits);
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    resolver->Answer("mixer.test", "127.0.0.1");
    UDPSender s;
    s.InitEndpoints(r.Port(), 1, "mixer.test");
    ASSERT_TRUE(SendsWithin(s, 5s));
    resolver->Fail("mixer.test");
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(s.SendData("x", 1, 0)); // asks for the refresh
    ASSERT_TRUE(resolver->WaitForLookups("mixer.test", 2, 5s));
    std::this_thread::sleep_for(20ms);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(s.SendData("x", 1, 0));
}

TEST_F(UDPSenderTest, LookupThreadsAreBounded)
{
    zuno::HostLookupLimits limits;
    limits.concurrentLookups = 2;
    limits.lookupThreads = 3;
    limits.timeLimit = 30ms;
    zuno::SetHostLookupLimits(limits);
    std::vector<std::unique_ptr<UDPSender>> senders;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "never-" + std::to_string(i) + ".test";
        resolver->Hang(name);
        senders.push_back(std::make_unique<UDPSender>());
        senders.back()->InitEndpoints(9, 1, name);
    }
    // Time limits pass, but threads stuck in the resolver stay counted: three start,
    // and no more however long the others wait.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(resolver->WaitForLookups("never-" + std::to_string(i) + ".test", 1, 5s)) << i;
    std::this_thread::sleep_for(200ms);
    for (auto& s : senders)
        EXPECT_FALSE(s->SendData("x", 1, 0));
    EXPECT_EQ(resolver->Hanging(), 3);
    EXPECT_EQ(zuno::GetHostCacheState().lookupThreads, 3);
    // Once the resolver returns, the names that waited get their lookups.
    resolver->ReleaseAll();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(resolver->WaitForLookups("never-" + std::to_string(i) + ".test", 1, 5s)) << i;
}

TEST_F(UDPSenderTest, CacheForgetsLeastRecentlyUsedNamesThatNobodyHolds)
{
    zuno::HostLookupLimits limits;
    limits.cachedNames = 4;
    zuno::SetHostLookupLimits(limits);
    resolver->AnswerEveryOtherName("127.0.0.1");
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    UDPSender kept, draft;
    kept.InitEndpoints(r.Port(), 1, "kept.test");
    ASSERT_TRUE(SendsWithin(kept, 5s));
    // One sender through several names, each resolved before the next.
    auto use = [&](const std::string& name) {
        draft.InitEndpoints(r.Port(), 1, name);
        ASSERT_TRUE(SendsWithin(draft, 5s)) << name;
    };
    use("a.test");
    use("b.test");
    use("c.test"); // four names: kept, a, b, c
    use("a.test"); // a is used again: b is now the least recently used
    use("d.test"); // five: b goes (kept is held; a, c and d are newer)
    EXPECT_EQ(zuno::GetHostCacheState().names, 4u);
    use("a.test");
    use("c.test");
    EXPECT_EQ(resolver->Lookups("a.test"), 1);
    EXPECT_EQ(resolver->Lookups("c.test"), 1);
    use("b.test");
    EXPECT_EQ(resolver->Lookups("b.test"), 2) << "b was forgotten and looked up again";
    EXPECT_EQ(resolver->Lookups("kept.test"), 1) << "a name in use is never forgotten";
    r.Drain();
}

TEST_F(UDPSenderTest, NamesInUseKeepSendingWhileManyOthersComeAndGo)
{
    // A destination in use keeps working while hundreds of other names are typed,
    // looked up and dropped: far past the cache's 256 names.
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    r.SetReceiveBuffer(1 << 20);
    resolver->Answer("stage.test", "127.0.0.1");
    resolver->AnswerEveryOtherName("127.0.0.1");
    resolver->SetDelay(1ms);
    UDPSender stage;
    stage.InitEndpoints(r.Port(), 1, "stage.test");
    ASSERT_TRUE(SendsWithin(stage, 5s));

    std::atomic<bool> done{false};
    std::thread typist([&] {
        UDPSender draft;
        for (int i = 0; i < 600; ++i) {
            draft.InitEndpoints(9, 1, "draft-" + std::to_string(i) + ".test");
            std::this_thread::sleep_for(200us);
        }
        std::this_thread::sleep_for(100ms);
        done = true;
    });
    long sent = 0, lost = 0;
    while (!done.load()) {
        ++sent;
        if (!stage.SendData("x", 1, 0))
            ++lost;
        if (sent % 64 == 0)
            r.Drain();
    }
    typist.join();
    EXPECT_EQ(lost, 0) << "of " << sent;
    EXPECT_EQ(resolver->Lookups("stage.test"), 1);
    EXPECT_LE(zuno::GetHostCacheState().names, 257u);
}

TEST_F(UDPSenderTest, SendsFromSeveralThreadsAtOnce)
{
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    resolver->Answer("shared.test", "127.0.0.1");
    for (const char* address : {"127.0.0.1", "shared.test"}) {
        SCOPED_TRACE(address);
        UDPSender s;
        s.InitEndpoints(r.Port(), 1, address);
        ASSERT_TRUE(SendsWithin(s, 5s));
        r.Drain();
        constexpr int perThread = 200;
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                UDPSender own = s; // the sensor thread's sender is a copy in its unit
                for (int i = 0; i < perThread; ++i)
                    (t % 2 ? own : s).SendData("abcd", 4, 0);
            });
        int received = 0;
        while (received < 3 * perThread && r.Receive(200))
            ++received;
        for (auto& t : threads)
            t.join();
        while (r.Receive(100))
            ++received;
        // Loopback can drop under a full buffer, but the sends must not corrupt
        // anything.
        EXPECT_GT(received, 0);
        EXPECT_LE(received, 3 * perThread);
    }
}

TEST_F(UDPSenderTest, AnswersOfAReplacedResolverAreNotUsed)
{
    LoopbackReceiver r;
    ASSERT_TRUE(r.Ok());
    // The old resolver's late answer is the IPv6 loopback: used by mistake, the
    // datagrams would miss this IPv4 receiver.
    auto first = std::make_shared<TestHostResolver>();
    first->Hang("moved.test", "::1");
    zuno::SetHostResolver(first);
    UDPSender s;
    s.InitEndpoints(r.Port(), 1, "moved.test");
    ASSERT_TRUE(first->WaitForLookups("moved.test", 1, 5s));
    resolver->Answer("moved.test", "127.0.0.1");
    zuno::SetHostResolver(resolver.Shared());
    first->ReleaseAll();
    ASSERT_TRUE(SendsWithin(s, 5s));
    for (int i = 0; i < 20; ++i)
        s.SendData("y", 1, 0);
    const auto got = r.ReceiveAll(100);
    EXPECT_GE(got.size(), 20u) << "every datagram went to the new resolver's answer";
}

} // namespace
