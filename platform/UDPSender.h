#pragma once
// Sends datagrams to address:portBase+endpoint. Copyable value type; the socket is
// shared process-wide. SendData never throws and never blocks the caller for long:
// a datagram that cannot go out (unresolvable host, unreachable destination, port
// outside 1..65535) is dropped.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace zuno {

// Looks up host names for the senders. The system's resolver (getaddrinfo) is the
// default; tests install one of their own, so that no test asks a name server.
class HostResolver {
public:
    virtual ~HostResolver() = default;
    // The address of `host` as numeric text ("192.0.2.7", "2001:db8::1", "fe80::1%2"),
    // or false when the name does not resolve. Called on the senders' lookup threads,
    // never on a sender's caller, possibly on several at once; it may block, as the
    // senders give each lookup a time limit and go on without it.
    virtual bool Resolve(const std::string& host, std::string& numericAddress) = 0;
};

// Host names are looked up with `resolver` from now on; null restores the system's.
// Every name resolved so far is forgotten and looked up again when next used; the
// answers of lookups still running are thrown away. Any thread; takes the host
// cache's lock.
void SetHostResolver(std::shared_ptr<HostResolver> resolver);

// How host names are looked up and kept. Lookups run on threads of their own, at most
// `concurrentLookups` at once; one that has not answered within `timeLimit` counts as
// failed and frees its place (its thread still counts towards `lookupThreads` until
// the resolver returns; a late answer is still taken). A failed name is tried again
// no sooner than `firstRetry` later, then twice as late each time up to
// `longestRetry`; a resolved one is looked up again after `refreshAfter`, keeping its
// address when that fails. Beyond `cachedNames` names the least recently used ones
// that no sender holds and no lookup serves are forgotten; names in use never are.
struct HostLookupLimits {
    int concurrentLookups = 4;
    int lookupThreads = 8;
    std::chrono::milliseconds timeLimit{5000};
    std::chrono::milliseconds firstRetry{5000};
    std::chrono::milliseconds longestRetry{60000};
    std::chrono::milliseconds refreshAfter{60000};
    size_t cachedNames = 256;
};

// Any thread; take the host cache's lock. New limits apply to lookups started after.
void SetHostLookupLimits(const HostLookupLimits& limits);
HostLookupLimits GetHostLookupLimits();

// What the host cache holds and does right now (for tests and diagnostics).
struct HostCacheState {
    size_t names = 0;       // host names cached
    int lookupsRunning = 0; // within their time limit
    int lookupThreads = 0;  // lookup threads that have not returned yet
    size_t waiting = 0;     // names waiting for a lookup to start
};
HostCacheState GetHostCacheState();

namespace detail {
struct SendTarget;
}

class UDPSender {
public:
    UDPSender() = default;

    // The address is taken only through these two (also when a patch is read): they
    // parse a numeric address once and register a host name with the host cache,
    // which starts its lookup. Called where the sender's owner changes its settings
    // (the multi sender: interface thread, controlUnitItemLock held); a host name
    // takes the host cache's lock for a moment and never waits for a lookup.
    void InitEndpoints(int portBase, int numEndpoints, std::string address);
    void SetAddress(std::string address);
    std::string GetAddress() const;
    void SetPort(int portBase);
    int GetPort() const;
    int GetNumEndpoints() const;

    // Sends one datagram of `size` bytes to portBase + endpoint. Endpoint 0 always
    // exists, endpoints 1..numEndpoints-1 when set up. Numeric IPv4 and IPv6 addresses
    // are used as they are; a host name is resolved in the background (from
    // SetAddress on) and its datagrams are dropped until it is. Returns whether the
    // datagram was handed to the network. Any thread (a sender itself is not shared
    // between threads without a lock of the caller's); a host name takes the host
    // cache's lock for a moment, which is never held while a lookup runs.
    bool SendData(const char* data, int size, int endpoint) const;

private:
    std::string address;
    int portBase = 0;
    int numEndpoints = 0;
    // What the address names: a numeric destination, or a host name's cache entry
    // (shared by every sender of that name). Null for an empty address.
    std::shared_ptr<detail::SendTarget> target;
};

} // namespace zuno
