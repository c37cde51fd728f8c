#include "platform/UDPSender.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zuno {

namespace detail {

using Clock = std::chrono::steady_clock;

// A destination without its port.
struct Destination {
    int family = AF_UNSPEC;
    in_addr v4{};
    in6_addr v6{};
    uint32_t scope = 0;
};

// What one address names. A numeric address is parsed once and never changes
// (`fixed`); a host name's target lives in the host cache, which alone changes the
// fields below `name`, under its lock.
struct SendTarget {
    std::string name;
    bool fixed = false;
    Destination destination; // fixed, or the last address a lookup gave

    bool resolved = false;
    bool waiting = false;  // queued for a lookup
    bool inFlight = false; // a lookup runs within its time limit
    uint64_t lookupId = 0; // of the lookup last started
    int failures = 0;      // in a row, for the back-off
    Clock::time_point due{};      // no lookup starts before
    Clock::time_point deadline{}; // of the lookup in flight
    uint64_t lastUse = 0;         // for least-recently-used eviction
};

} // namespace detail

namespace {

using detail::Clock;
using detail::Destination;
using detail::SendTarget;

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

// The system's resolver. IPv4 first: OSC receivers on the local network mostly
// listen there.
class SystemHostResolver : public HostResolver {
public:
    bool Resolve(const std::string& host, std::string& numericAddress) override {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* res = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res)
            return false;
        bool ok = false;
        for (int pass = 0; pass < 2 && !ok; ++pass) {
            for (auto* ai = res; ai && !ok; ai = ai->ai_next) {
                char text[INET6_ADDRSTRLEN] = {};
                if (pass == 0 && ai->ai_family == AF_INET) {
                    const auto* sa = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
                    ok = inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text) != nullptr;
                    if (ok)
                        numericAddress = text;
                } else if (pass == 1 && ai->ai_family == AF_INET6) {
                    const auto* sa = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
                    ok = inet_ntop(AF_INET6, &sa->sin6_addr, text, sizeof text) != nullptr;
                    if (ok) {
                        numericAddress = text;
                        if (sa->sin6_scope_id != 0)
                            numericAddress += "%" + std::to_string(sa->sin6_scope_id);
                    }
                }
            }
        }
        freeaddrinfo(res);
        return ok;
    }
};

// Host names are resolved in the background and cached, so a sender never waits for
// a name server: until a name is resolved its datagrams are dropped. Each lookup runs
// on a thread of its own, a few at once, each within a time limit that a supervisor
// thread watches; names wait in order for a free place. Everything here is guarded by
// `mutex`, which is never held while a resolver runs.
class HostCache {
public:
    static HostCache& Instance() {
        // Never destroyed: lookup threads may still be inside a resolver at exit.
        static HostCache* cache = new HostCache();
        return *cache;
    }

    // The target of a host name, made when the name is new; asks for a lookup when
    // the name is due for one. Forgets names beyond the limit.
    std::shared_ptr<SendTarget> Acquire(const std::string& name) {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        auto& slot = names[name];
        const bool created = !slot;
        if (created) {
            slot = std::make_shared<SendTarget>();
            slot->name = name;
        }
        std::shared_ptr<SendTarget> target = slot;
        target->lastUse = ++useClock;
        RequestLookupIfDue(target, now);
        if (created)
            Evict();
        return target;
    }

    // The address of a host name target when it is resolved.
    bool DestinationOf(const std::shared_ptr<SendTarget>& target, Destination& out) {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        target->lastUse = ++useClock;
        RequestLookupIfDue(target, now);
        if (!target->resolved)
            return false;
        out = target->destination;
        return true;
    }

    void SetResolver(std::shared_ptr<HostResolver> r) {
        std::lock_guard<std::mutex> lock(mutex);
        resolver = std::move(r);
        ++generation;
        // Lookups of the old resolver free their places now; their answers no longer
        // count. Names nobody holds are forgotten, the others start over.
        for (auto& target : std::vector<std::shared_ptr<SendTarget>>(flying))
            EndFlight(*target);
        for (auto it = names.begin(); it != names.end();) {
            SendTarget& target = *it->second;
            target.resolved = false;
            target.failures = 0;
            target.due = Clock::time_point{};
            if (it->second.use_count() == 1)
                it = names.erase(it);
            else
                ++it;
        }
        StartWaitingLookups(Clock::now());
    }

    void SetLimits(const HostLookupLimits& l) {
        std::lock_guard<std::mutex> lock(mutex);
        limits = l;
        limits.concurrentLookups = std::max(1, limits.concurrentLookups);
        limits.lookupThreads = std::max(limits.concurrentLookups, limits.lookupThreads);
        StartWaitingLookups(Clock::now());
        Evict();
    }

    HostLookupLimits Limits() {
        std::lock_guard<std::mutex> lock(mutex);
        return limits;
    }

    HostCacheState State() {
        std::lock_guard<std::mutex> lock(mutex);
        HostCacheState state;
        state.names = names.size();
        state.lookupsRunning = static_cast<int>(flying.size());
        state.lookupThreads = lookupThreads;
        state.waiting = queue.size();
        return state;
    }

private:
    HostCache() : resolver(std::make_shared<SystemHostResolver>()) {}

    void RequestLookupIfDue(const std::shared_ptr<SendTarget>& target, Clock::time_point now) {
        if (target->waiting || target->inFlight || now < target->due)
            return;
        target->waiting = true;
        queue.push_back(target);
        StartWaitingLookups(now);
    }

    void StartWaitingLookups(Clock::time_point now) {
        while (!queue.empty() && static_cast<int>(flying.size()) < limits.concurrentLookups &&
               lookupThreads < limits.lookupThreads) {
            std::shared_ptr<SendTarget> target = std::move(queue.front());
            queue.pop_front();
            target->waiting = false;
            // Only the cache and this line hold it: nobody wants the name any more
            // (a draft typed on the way to another address).
            if (target.use_count() <= 2)
                continue;
            StartLookup(target, now);
        }
    }

    void StartLookup(const std::shared_ptr<SendTarget>& target, Clock::time_point now) {
        target->inFlight = true;
        target->lookupId = ++lastLookupId;
        target->deadline = now + limits.timeLimit;
        flying.push_back(target);
        ++lookupThreads;
        try {
            std::thread([this, target, r = resolver, g = generation, id = target->lookupId] {
                RunLookup(target, r, g, id);
            }).detach();
        } catch (const std::system_error&) {
            --lookupThreads;
            EndFlight(*target);
            Failed(*target, now);
            return;
        }
        StartSupervisor();
        deadlinesChanged.notify_one();
    }

    // On a lookup thread.
    void RunLookup(std::shared_ptr<SendTarget> target, std::shared_ptr<HostResolver> r, uint64_t lookupGeneration,
                   uint64_t id) {
        std::string numeric;
        Destination found;
        // The name never changes once made, so it is read without the lock.
        const bool ok = r && r->Resolve(target->name, numeric) && ParseNumeric(numeric, found);
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        --lookupThreads;
        if (lookupGeneration == generation) {
            if (target->inFlight && target->lookupId == id) {
                EndFlight(*target);
                if (ok)
                    Resolved(*target, found, now);
                else
                    Failed(*target, now);
            } else if (ok) {
                // Past its time limit (already counted as failed), but an answer is
                // an answer.
                Resolved(*target, found, now);
            }
        }
        StartWaitingLookups(now);
    }

    void EndFlight(SendTarget& target) {
        target.inFlight = false;
        flying.erase(std::remove_if(flying.begin(), flying.end(),
                                    [&](const std::shared_ptr<SendTarget>& t) { return t.get() == &target; }),
                     flying.end());
    }

    void Resolved(SendTarget& target, const Destination& found, Clock::time_point now) {
        target.resolved = true;
        target.destination = found;
        target.failures = 0;
        target.due = now + limits.refreshAfter;
    }

    // A name that worked before keeps its address: a name server's hiccup should not
    // cut a running performance.
    void Failed(SendTarget& target, Clock::time_point now) {
        ++target.failures;
        auto wait = limits.firstRetry;
        for (int i = 1; i < target.failures && wait < limits.longestRetry; ++i)
            wait *= 2;
        target.due = now + std::min(wait, limits.longestRetry);
    }

    // Least recently used names first, and only those that no sender holds and no
    // lookup serves (the cache's own reference is their only one).
    void Evict() {
        if (names.size() <= limits.cachedNames)
            return;
        std::vector<std::pair<uint64_t, std::string>> idle;
        for (const auto& [name, target] : names)
            if (target.use_count() == 1)
                idle.emplace_back(target->lastUse, name);
        std::sort(idle.begin(), idle.end());
        for (const auto& entry : idle) {
            if (names.size() <= limits.cachedNames)
                break;
            names.erase(entry.second);
        }
    }

    void StartSupervisor() {
        if (supervisorStarted)
            return;
        try {
            std::thread([this] { Supervise(); }).detach();
            supervisorStarted = true;
        } catch (const std::system_error&) {
            // Tried again with the next lookup; until then no time limit applies.
        }
    }

    // Ends lookups that passed their time limit, so that the names behind them go on.
    void Supervise() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (flying.empty()) {
                deadlinesChanged.wait(lock);
                continue;
            }
            const auto now = Clock::now();
            Clock::time_point earliest = Clock::time_point::max();
            std::vector<std::shared_ptr<SendTarget>> expired;
            for (const auto& target : flying) {
                if (target->deadline <= now)
                    expired.push_back(target);
                else
                    earliest = std::min(earliest, target->deadline);
            }
            for (const auto& target : expired) {
                EndFlight(*target);
                Failed(*target, now);
            }
            if (!expired.empty()) {
                StartWaitingLookups(now);
                continue;
            }
            deadlinesChanged.wait_until(lock, earliest);
        }
    }

    std::mutex mutex;
    std::condition_variable deadlinesChanged;
    std::unordered_map<std::string, std::shared_ptr<SendTarget>> names;
    std::deque<std::shared_ptr<SendTarget>> queue;
    std::vector<std::shared_ptr<SendTarget>> flying;
    std::shared_ptr<HostResolver> resolver;
    HostLookupLimits limits;
    uint64_t generation = 0;
    uint64_t lastLookupId = 0;
    uint64_t useClock = 0;
    int lookupThreads = 0;
    bool supervisorStarted = false;
};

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

void SetHostResolver(std::shared_ptr<HostResolver> resolver) {
    HostCache::Instance().SetResolver(resolver ? std::move(resolver) : std::make_shared<SystemHostResolver>());
}

void SetHostLookupLimits(const HostLookupLimits& limits) { HostCache::Instance().SetLimits(limits); }

HostLookupLimits GetHostLookupLimits() { return HostCache::Instance().Limits(); }

HostCacheState GetHostCacheState() { return HostCache::Instance().State(); }

void UDPSender::InitEndpoints(int portBase_, int numEndpoints_, std::string address_) {
    portBase = portBase_;
    numEndpoints = numEndpoints_;
    SetAddress(std::move(address_));
}

void UDPSender::SetAddress(std::string address_) {
    address = std::move(address_);
    target.reset();
    if (address.empty())
        return;
    Destination numeric;
    if (ParseNumeric(address, numeric)) {
        auto fixed = std::make_shared<SendTarget>();
        fixed->fixed = true;
        fixed->destination = numeric;
        target = std::move(fixed);
        return;
    }
    // Start resolving a host name now, so it is ready when the first value goes out.
    target = HostCache::Instance().Acquire(address);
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
    if (!target)
        return false;

    Destination dest;
    if (target->fixed)
        dest = target->destination;
    else if (!HostCache::Instance().DestinationOf(target, dest))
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
