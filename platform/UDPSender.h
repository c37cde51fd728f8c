#pragma once
// Sends datagrams to address:portBase+endpoint. Copyable value type; the socket is
// shared process-wide. SendData never throws and never blocks the caller for long:
// a datagram that cannot go out (unresolvable host, unreachable destination, port
// outside 1..65535) is dropped.
#include <string>

namespace zuno {

class UDPSender {
public:
    UDPSender() = default;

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
    // datagram was handed to the network.
    bool SendData(const char* data, int size, int endpoint) const;

private:
    std::string address;
    int portBase = 0;
    int numEndpoints = 0;
};

} // namespace zuno
