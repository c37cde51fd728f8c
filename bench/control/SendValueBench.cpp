// One value through a multi sender (OSC bundle to loopback and one MIDI message to the
// recording backend) against a bare sendto of the same 44-byte datagram.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include "control/MultiSender.h"
#include "platform/MidiBackend.h"

namespace {

// A loopback socket that receives the datagrams and throws them away.
class Sink {
public:
    Sink()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~Sink() { ::close(fd); }
    void Drain()
    {
        char buffer[2048];
        while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }
    int fd = -1;
    int port = 0;
};

constexpr int kDrainEvery = 32;

void BM_SendValueOscAndMidi(benchmark::State& state)
{
    auto midi = std::make_shared<Zuno::RecordingMidiBackend>();
    Zuno::SetMidiBackend(midi);
    Sink sink;
    ZunoCtrl::MultiSender sender;
    sender.SetMidiControl(60);
    sender.SetOscIp("127.0.0.1");
    sender.SetOscPort(sink.port);
    sender.SetOscEnabled(true);
    if (!sender.SetMidiOutIndex(0)) {
        state.SkipWithError("no recording output");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        sender.SendValue(127);
        if (++n % kDrainEvery == 0) {
            state.PauseTiming();
            sink.Drain();
            midi->Clear();
            state.ResumeTiming();
        }
    }
    sink.Drain();
    sender.DestroyMidiConnection();
    Zuno::SetMidiBackend(nullptr);
}
BENCHMARK(BM_SendValueOscAndMidi);

void BM_RawSendto44Bytes(benchmark::State& state)
{
    Sink sink;
    const auto packet = ZunoCtrl::MultiSender::PackOSCValue(60, 127, "/noteon/0/");
    char datagram[44];
    std::memcpy(datagram, packet.Data(), sizeof datagram);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(sink.port));
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::sendto(fd, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
        if (++n % kDrainEvery == 0) {
            state.PauseTiming();
            sink.Drain();
            state.ResumeTiming();
        }
    }
    ::close(fd);
}
BENCHMARK(BM_RawSendto44Bytes);

void BM_PackOSCValue(benchmark::State& state)
{
    for (auto _ : state) {
        const auto packet = ZunoCtrl::MultiSender::PackOSCValue(60, 127, "/noteon/0/");
        benchmark::DoNotOptimize(packet.Size());
    }
}
BENCHMARK(BM_PackOSCValue);

} // namespace
