#pragma once
// A datagram socket of the test's own, bound on a free loopback port (127.0.0.1 or
// ::1), that receives what the senders send.
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ZunoCtrl::testsupport {

using Bytes = std::vector<uint8_t>;

class LoopbackReceiver {
public:
    explicit LoopbackReceiver(int family = AF_INET);
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    bool Ok() const { return fd >= 0 && port > 0; }
    int Port() const { return port; }
    int Fd() const { return fd; }
    // The loopback address in text, as a sender is given it.
    std::string Address() const;

    // Asks the kernel for a receive buffer of about `bytes` (benchmarks keep it small).
    void SetReceiveBuffer(int bytes);

    // One datagram, or nothing when none arrives within timeoutMs.
    std::optional<Bytes> Receive(int timeoutMs = 2000);
    // Every datagram that arrives until the socket stays quiet for quietMs.
    std::vector<Bytes> ReceiveAll(int quietMs = 100);
    // Throws away up to `most` datagrams that are waiting now; returns how many.
    int Discard(int most);
    // Throws away every datagram waiting now; returns how many.
    int Drain();

private:
    int family;
    int fd = -1;
    int port = 0;
};

// The bytes as text, for comparing with a payload written as a string.
inline std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A UDP port that nobody uses right now on any IPv4 interface (for a peer that binds
// its own socket, such as oscdump). It can be taken by someone else before the peer
// binds it; callers retry.
int FreeUdpPort();

} // namespace ZunoCtrl::testsupport
