#pragma once
// Helpers of the control tests: a UDP socket bound on loopback that receives what the
// senders send, and a fixture that installs the recording MIDI backend, captures
// alerts and gives the sensor API test sources instead of the microphone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "control/ControlUnit.h"
#include "platform/Alert.h"
#include "platform/MidiBackend.h"
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"

namespace ZunoCtrl::testing {

using Bytes = std::vector<uint8_t>;

class LoopbackReceiver {
public:
    LoopbackReceiver()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return;
        socklen_t len = sizeof addr;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
    }
    ~LoopbackReceiver()
    {
        if (fd >= 0)
            ::close(fd);
    }
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    bool Ok() const { return fd >= 0 && port > 0; }
    int Port() const { return port; }
    int Fd() const { return fd; }

    // One datagram, or nothing when none arrives within timeoutMs.
    std::optional<Bytes> Receive(int timeoutMs = 2000)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        Bytes data(65536);
        const ssize_t n = ::recv(fd, data.data(), data.size(), 0);
        if (n < 0)
            return std::nullopt;
        data.resize(static_cast<size_t>(n));
        return data;
    }

    // Throws away up to `most` datagrams that are waiting now.
    void Discard(int most)
    {
        char buffer[2048];
        for (int i = 0; i < most && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
        }
    }

    // Every datagram that arrives until the socket stays quiet for quietMs.
    std::vector<Bytes> ReceiveAll(int quietMs = 100)
    {
        std::vector<Bytes> all;
        while (auto d = Receive(quietMs))
            all.push_back(std::move(*d));
        return all;
    }

private:
    int fd = -1;
    int port = 0;
};

// Points a sender's OSC at the receiver and enables it (never the built-in address).
inline void EnableOscTo(MultiSender& sender, const LoopbackReceiver& receiver)
{
    sender.SetOscIp("127.0.0.1");
    sender.SetOscPort(receiver.Port());
    sender.SetOscEnabled(true);
}

// The OSC bundle a sender builds for `address` with two integers, byte by byte.
inline Bytes ExpectedBundle(const std::string& address, int32_t control, int32_t value)
{
    auto pad = [](Bytes& out, const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        while (out.size() % 4 != 0)
            out.push_back(0);
    };
    auto be32 = [](Bytes& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    };
    Bytes message;
    pad(message, address);
    pad(message, ",ii");
    be32(message, static_cast<uint32_t>(control));
    be32(message, static_cast<uint32_t>(value));
    Bytes bundle;
    pad(bundle, "#bundle");
    be32(bundle, 0);
    be32(bundle, 1); // immediate
    be32(bundle, static_cast<uint32_t>(message.size()));
    bundle.insert(bundle.end(), message.begin(), message.end());
    return bundle;
}

class ControlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        midi = std::make_shared<Zuno::RecordingMidiBackend>();
        Zuno::SetMidiBackend(midi);
        zuno::SetAlertHandler([this](const std::string& text) { alerts.push_back(text); });
        audio = std::make_shared<zuno::TestSensorSource>(zuno::AudioInput);
        proximity = std::make_shared<zuno::TestSensorSource>(zuno::Proximity);
        zuno::SetSensorSource(zuno::AudioInput, audio);
        zuno::SetSensorSource(zuno::Proximity, proximity);
        // Readings an earlier test left with the harvester would reach this test's
        // listeners; tests that feed a listener themselves stand in for the harvester.
        EXPECT_TRUE(zuno::WaitForSensorDeliveries(5000));
    }

    void TearDown() override
    {
        // Every test detaches what it attached.
        EXPECT_TRUE(ControlUnit::activeItemsUnits.empty());
        EXPECT_TRUE(ControlUnit::activeUnits.empty());
        EXPECT_TRUE(zuno::WaitForSensorDeliveries(5000));
        zuno::SetAlertHandler({});
        zuno::SetSensorSource(zuno::AudioInput, nullptr);
        zuno::SetSensorSource(zuno::Proximity, nullptr);
    }

    // The bytes of every recorded MIDI message, in order, and then forgets them.
    std::vector<Bytes> TakeMidi()
    {
        std::vector<Bytes> out;
        for (auto& m : midi->TakeMessages())
            out.push_back(m.bytes);
        return out;
    }

    std::shared_ptr<Zuno::RecordingMidiBackend> midi;
    std::shared_ptr<zuno::TestSensorSource> audio;
    std::shared_ptr<zuno::TestSensorSource> proximity;
    std::vector<std::string> alerts;
};

} // namespace ZunoCtrl::testing
