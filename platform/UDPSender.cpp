#include "platform/UDPSender.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace zuno {

namespace {

using Clock = std::chrono::steady_clock;

// A resolved destination without its port.
struct Destination {
    int family = AF_UNSPEC;
    in_addr v4{};
    in6_addr v6{};
    uint32_t scope = 0;
};

bool ParseNumeric(const std::string& address, Destination& out) {
    if (inet_pton(AF_INET, address.c_str(), &out.v4) == 1) {
        out.family = AF_INET;
        return true;
    }
    // IPv6 literals, also in brackets and with a zone ("fe80::1%eth0").
    std::string text = address;
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    if (text.find(':') == std::string::npos)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* res = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &res) != 0 || !res)
        return false;
    const auto* sa = reinterpret_cast<const sockaddr_in6*>(res->ai_addr);
    out.family = AF_INET6;
    out.v6 = sa->sin6_addr;
    out.scope = sa->sin6_scope_id;
    freeaddrinfo(res);
    // An IPv4 address written the IPv6 way ("::ffff:10.0.0.5") goes out over IPv4.
    if (IN6_IS_ADDR_V4MAPPED(&out.v6)) {
        out.family = AF_INET;
        std::memcpy(&out.v4, out.v6.s6_addr + 12, sizeof out.v4);
    }
    return true;
}

// Host names are resolved by one background thread and cached, so a sender never
// waits for a name server. Until a name is resolved its datagrams are dropped; a
// name that failed is tried again after a while, a resolved one is refreshed.
class Resolver {
public:
    static Resolver& Instance() {
        // Never destroyed: the worker may still be inside getaddrinfo at exit.
        static Resolver* resolver = new Resolver();
        return *resolver;
    }

    // The cached destination of `host`; asks for a lookup when there is none yet
    // or the entry is due for a refresh.
    bool Lookup(const std::string& host, Destination& out) {
        std::lock_guard<std::mutex> lock(mutex);
        auto& entry = cache[host];
        const auto now = Clock::now();
        if (!entry.queued && now >= entry.due) {
            entry.queued = true;
            queue.push_back(host);
            StartWorker();
            wake.notify_one();
        }
        if (!entry.resolved)
            return false;
        out = entry.destination;
        return true;
    }

private:
    struct Entry {
        bool resolved = false;
        bool queued = false;
        Destination destination;
        Clock::time_point due{}; // when the next lookup may start
    };

    static constexpr std::chrono::seconds RetryAfterFailure{5};
    static constexpr std::chrono::seconds RefreshAfter{60};
    static constexpr size_t MaxCachedNames = 256;

    void StartWorker() {
        if (started)
            return;
        started = true;
        std::thread([this] { Run(); }).detach();
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !queue.empty(); });
            std::string host = queue.front();
            queue.pop_front();
            lock.unlock();
            Destination found;
            const bool ok = ResolveBlocking(host, found);
            lock.lock();
            if (cache.size() > MaxCachedNames) {
                // Users type addresses one character at a time; forget the drafts.
                for (auto it = cache.begin(); it != cache.end();)
                    it = (it->first != host && !it->second.queued) ? cache.erase(it) : std::next(it);
            }
            auto& entry = cache[host];
            entry.queued = false;
            if (ok) {
                entry.resolved = true;
                entry.destination = found;
                entry.due = Clock::now() + RefreshAfter;
            } else {
                // Keep an address that worked before; a name server hiccup should not
                // cut a running performance.
                entry.due = Clock::now() + RetryAfterFailure;
            }
        }
    }

    static bool ResolveBlocking(const std::string& host, Destination& out) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* res = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
            return false;
        bool ok = false;
        // Prefer IPv4: OSC receivers on the local network mostly listen there.
        for (int pass = 0; pass < 2 && !ok; ++pass) {
            for (auto* ai = res; ai && !ok; ai = ai->ai_next) {
                if (pass == 0 && ai->ai_family == AF_INET) {
                    out.family = AF_INET;
                    out.v4 = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr;
                    ok = true;
                } else if (pass == 1 && ai->ai_family == AF_INET6) {
                    const auto* sa = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
                    out.family = AF_INET6;
                    out.v6 = sa->sin6_addr;
                    out.scope = sa->sin6_scope_id;
                    ok = true;
                }
            }
        }
        freeaddrinfo(res);
        return ok;
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::map<std::string, Entry> cache;
    std::deque<std::string> queue;
    bool started = false;
};

constexpr std::chrono::seconds Resolver::RetryAfterFailure;
constexpr std::chrono::seconds Resolver::RefreshAfter;

bool Resolve(const std::string& address, Destination& out) {
    if (address.empty())
        return false;
    if (ParseNumeric(address, out))
        return true;
    return Resolver::Instance().Lookup(address, out);
}

// One non-blocking socket per address family for the whole process; sendto on a
// datagram socket is safe from several threads.
int OpenSocket(int family) {
    int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0 && family == AF_INET6) {
        int v6only = 1;
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    return fd;
}

int SocketFor(int family) {
    static const int v4 = OpenSocket(AF_INET);
    static const int v6 = OpenSocket(AF_INET6);
    return family == AF_INET6 ? v6 : v4;
}

constexpr int MaxDatagram = 65507;

} // namespace

void UDPSender::InitEndpoints(int portBase_, int numEndpoints_, std::string address_) {
    portBase = portBase_;
    numEndpoints = numEndpoints_;
    SetAddress(std::move(address_));
}

void UDPSender::SetAddress(std::string address_) {
    address = std::move(address_);
    // Start resolving a host name now, so it is ready when the first value goes out.
    Destination ignored;
    Resolve(address, ignored);
}

std::string UDPSender::GetAddress() const { return address; }

void UDPSender::SetPort(int portBase_) { portBase = portBase_; }

int UDPSender::GetPort() const { return portBase; }

int UDPSender::GetNumEndpoints() const { return numEndpoints; }

bool UDPSender::SendData(const char* data, int size, int endpoint) const {
    if (!data || size < 0 || size > MaxDatagram)
        return false;
    // Endpoint 0 always exists; further ones only as many as were set up.
    if (endpoint < 0 || (endpoint > 0 && endpoint >= numEndpoints))
        return false;
    const long long port = static_cast<long long>(portBase) + endpoint;
    if (port < 1 || port > 65535)
        return false;

    Destination dest;
    if (!Resolve(address, dest))
        return false;
    const int fd = SocketFor(dest.family);
    if (fd < 0)
        return false;

    ssize_t sent;
    if (dest.family == AF_INET6) {
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(static_cast<uint16_t>(port));
        sa.sin6_addr = dest.v6;
        sa.sin6_scope_id = dest.scope;
        sent = sendto(fd, data, static_cast<size_t>(size), MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } else {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr = dest.v4;
        sent = sendto(fd, data, static_cast<size_t>(size), MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    }
    return sent == size;
}

} // namespace zuno
