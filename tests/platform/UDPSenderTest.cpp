#include "platform/UDPSender.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using zuno::UDPSender;

namespace {

// A datagram socket of the test's own on a free loopback port.
class Receiver {
public:
    explicit Receiver(int family = AF_INET) : family(family) {
        fd = socket(family, SOCK_DGRAM, 0);
        if (family == AF_INET6) {
            sockaddr_in6 sa{};
            sa.sin6_family = AF_INET6;
            sa.sin6_addr = in6addr_loopback;
            ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
            socklen_t len = sizeof sa;
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
            port = ntohs(sa.sin6_port);
        } else {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
            socklen_t len = sizeof sa;
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
            port = ntohs(sa.sin_port);
        }
    }
    ~Receiver() { close(fd); }

    // The next datagram, or nothing within the time.
    bool Receive(std::string& out, int timeoutMs = 1000) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1)
            return false;
        char buf[70000];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0)
            return false;
        out.assign(buf, static_cast<size_t>(n));
        return true;
    }

    int family;
    int fd = -1;
    bool ok = false;
    int port = 0;
};

TEST(UDPSender, KeepsItsSettings) {
    UDPSender s;
    s.InitEndpoints(5555, 1, "192.168.1.100");
    EXPECT_EQ(s.GetPort(), 5555);
    EXPECT_EQ(s.GetAddress(), "192.168.1.100");
    EXPECT_EQ(s.GetNumEndpoints(), 1);
    s.SetAddress("127.0.0.1");
    s.SetPort(9000);
    EXPECT_EQ(s.GetAddress(), "127.0.0.1");
    EXPECT_EQ(s.GetPort(), 9000);
}

TEST(UDPSender, SendsOneDatagramPerCallToPortBasePlusEndpoint) {
    Receiver r0, r1;
    ASSERT_TRUE(r0.ok && r1.ok);
    UDPSender s;
    s.InitEndpoints(r0.port, 1, "127.0.0.1");
    const std::string payload("#bundle\0abc", 11);
    ASSERT_TRUE(s.SendData(payload.data(), static_cast<int>(payload.size()), 0));
    ASSERT_TRUE(s.SendData("second", 6, 0));
    std::string got;
    ASSERT_TRUE(r0.Receive(got));
    EXPECT_EQ(got, payload);
    ASSERT_TRUE(r0.Receive(got));
    EXPECT_EQ(got, "second");
    EXPECT_FALSE(r0.Receive(got, 50)) << "exactly one datagram per call";

    // With two endpoints, endpoint 1 is the next port up.
    UDPSender two;
    two.InitEndpoints(r1.port - 1, 2, "127.0.0.1");
    ASSERT_TRUE(two.SendData("one", 3, 1));
    ASSERT_TRUE(r1.Receive(got));
    EXPECT_EQ(got, "one");
}

TEST(UDPSender, CopiesSendToTheSameDestination) {
    Receiver r;
    ASSERT_TRUE(r.ok);
    UDPSender s;
    s.InitEndpoints(r.port, 1, "127.0.0.1");
    UDPSender copy = s;
    UDPSender assigned;
    assigned = s;
    EXPECT_TRUE(copy.SendData("a", 1, 0));
    EXPECT_TRUE(assigned.SendData("b", 1, 0));
    std::string got;
    ASSERT_TRUE(r.Receive(got));
    EXPECT_EQ(got, "a");
    ASSERT_TRUE(r.Receive(got));
    EXPECT_EQ(got, "b");
}

TEST(UDPSender, IPv4WrittenAsMappedIPv6GoesOutOverIPv4) {
    Receiver r;
    ASSERT_TRUE(r.ok);
    UDPSender s;
    s.InitEndpoints(r.port, 1, "::ffff:127.0.0.1");
    ASSERT_TRUE(s.SendData("mapped", 6, 0));
    std::string got;
    ASSERT_TRUE(r.Receive(got));
    EXPECT_EQ(got, "mapped");
}

TEST(UDPSender, SendsOverIPv6Loopback) {
    Receiver r(AF_INET6);
    if (!r.ok)
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    UDPSender s;
    for (const char* address : {"::1", "[::1]"}) {
        SCOPED_TRACE(address);
        s.InitEndpoints(r.port, 1, address);
        ASSERT_TRUE(s.SendData("six", 3, 0));
        std::string got;
        ASSERT_TRUE(r.Receive(got));
        EXPECT_EQ(got, "six");
    }
}

TEST(UDPSender, DropsDatagramsThatCannotGoOut) {
    Receiver r;
    ASSERT_TRUE(r.ok);
    struct Case {
        const char* what;
        int portBase;
        int endpoint;
        int numEndpoints;
        const char* address;
        int size;
    };
    // None of these may reach any port; the receiver also catches a port wrapped
    // around 65536 onto its own.
    const std::vector<Case> cases = {
        {"port 0", 0, 0, 1, "127.0.0.1", 4},
        {"port 65536 (would wrap onto 0)", 65536, 0, 1, "127.0.0.1", 4},
        {"port 65536 + own port", 65536 + r.port, 0, 1, "127.0.0.1", 4},
        {"negative port", -5, 0, 1, "127.0.0.1", 4},
        {"negative port wrapping to own", r.port - 65536, 0, 1, "127.0.0.1", 4},
        {"port base plus endpoint past 65535", 65535, 1, 2, "127.0.0.1", 4},
        {"int overflow of base plus endpoint", 2147483647, 1, 2, "127.0.0.1", 4},
        {"negative endpoint", r.port + 1, -1, 1, "127.0.0.1", 4},
        {"endpoint not set up", r.port - 1, 1, 1, "127.0.0.1", 4},
        {"empty address", r.port, 0, 1, "", 4},
        {"malformed address", r.port, 0, 1, "127.0.0.1.5", 4},
        {"negative size", r.port, 0, 1, "127.0.0.1", -1},
        {"oversized datagram", r.port, 0, 1, "127.0.0.1", 70000},
    };
    std::vector<char> data(70000, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UDPSender s;
        s.InitEndpoints(c.portBase, c.numEndpoints, c.address);
        EXPECT_FALSE(s.SendData(data.data(), c.size, c.endpoint));
    }
    std::string got;
    EXPECT_FALSE(r.Receive(got, 100));
    UDPSender nullData;
    nullData.InitEndpoints(r.port, 1, "127.0.0.1");
    EXPECT_FALSE(nullData.SendData(nullptr, 4, 0));
}

TEST(UDPSender, UnresolvableHostDoesNotBlockTheCaller) {
    UDPSender s;
    // The .invalid domain never resolves; the name server may still take its time.
    s.InitEndpoints(9, 1, "no-such-host.invalid");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(s.SendData("x", 1, 0));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
}

TEST(UDPSender, HostNameIsResolvedInTheBackgroundAndThenUsed) {
    Receiver r;
    ASSERT_TRUE(r.ok);
    UDPSender s;
    s.InitEndpoints(r.port, 1, "localhost");
    // Datagrams before the name is known are dropped; once it is, they arrive.
    bool delivered = false;
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!delivered && std::chrono::steady_clock::now() < deadline) {
        if (s.SendData("hello", 5, 0))
            delivered = r.Receive(got, 1000);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(delivered);
    EXPECT_EQ(got, "hello");
}

TEST(UDPSender, SendsFromSeveralThreadsAtOnce) {
    Receiver r;
    ASSERT_TRUE(r.ok);
    UDPSender s;
    s.InitEndpoints(r.port, 1, "127.0.0.1");
    constexpr int perThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            UDPSender own = s; // the sensor thread's sender is a copy in its unit
            for (int i = 0; i < perThread; ++i)
                (t % 2 ? own : s).SendData("abcd", 4, 0);
        });
    int received = 0;
    std::string got;
    while (received < 3 * perThread && r.Receive(got, 500))
        ++received;
    for (auto& t : threads)
        t.join();
    while (r.Receive(got, 100))
        ++received;
    // Loopback can drop under a full buffer, but the sends must not corrupt anything.
    EXPECT_GT(received, 0);
    EXPECT_LE(received, 3 * perThread);
}

} // namespace
