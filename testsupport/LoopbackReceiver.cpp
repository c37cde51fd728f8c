/*
 * Receives UDP datagrams on a loopback socket for tests. The constructor binds the socket, and a
 * failed setup leaves fd at -1, which makes the reading methods return at once with nothing.
 * Receive waits for one datagram and ReceiveAll repeats it, while Discard and Drain throw away
 * queued datagrams without waiting.
 */
#include "testsupport/LoopbackReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace ZunoCtrl::testsupport {

LoopbackReceiver::LoopbackReceiver(int family_) : family(family_)
{
    fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    bool bound = false;
    if (family == AF_INET6) {
        // The zeroed port asks the kernel to pick a free one, which getsockname then reports.
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_addr = in6addr_loopback;
        socklen_t len = sizeof sa;
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0;
        if (bound)
            port = ntohs(sa.sin6_port);
    } else {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0;
        if (bound)
            port = ntohs(sa.sin_port);
    }
    if (!bound) {
        ::close(fd);
        fd = -1;
        port = 0;
    }
}

LoopbackReceiver::~LoopbackReceiver()
{
    if (fd >= 0)
        ::close(fd);
}

std::string LoopbackReceiver::Address() const { return family == AF_INET6 ? "::1" : "127.0.0.1"; }

void LoopbackReceiver::SetReceiveBuffer(int bytes)
{
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

std::optional<Bytes> LoopbackReceiver::Receive(int timeoutMs)
{
    if (fd < 0)
        return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return std::nullopt;
    // Larger than any ordinary UDP payload, so nothing is cut off. An empty datagram gives empty
    // Bytes, not nullopt.
    Bytes data(65536);
    const ssize_t n = ::recv(fd, data.data(), data.size(), MSG_DONTWAIT);
    if (n < 0)
        return std::nullopt;
    data.resize(static_cast<size_t>(n));
    return data;
}

std::vector<Bytes> LoopbackReceiver::ReceiveAll(int quietMs)
{
    std::vector<Bytes> all;
    // The quiet time starts anew after each datagram, so steady traffic keeps this going.
    while (auto d = Receive(quietMs))
        all.push_back(std::move(*d));
    return all;
}

int LoopbackReceiver::Discard(int most)
{
    char buffer[2048];
    int n = 0;
    // The count is tested before recv, so datagrams beyond the limit stay queued. Each recv takes
    // one whole datagram, even if it exceeds the buffer, and an empty one counts too.
    while (fd >= 0 && n < most && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0)
        ++n;
    return n;
}

int LoopbackReceiver::Drain()
{
    char buffer[2048];
    int n = 0;
    while (fd >= 0 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) >= 0)
        ++n;
    return n;
}

int FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    int port = 0;
    // Binding to port 0 makes the kernel choose. The socket is closed before returning so that the
    // caller can bind the port; 0 means failure.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace ZunoCtrl::testsupport
