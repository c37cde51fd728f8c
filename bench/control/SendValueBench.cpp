// One value through a multi sender (OSC bundle to loopback and one MIDI message to the
// recording backend) against a bare sendto of the same 44-byte datagram; MIDI alone on
// one and on sixteen channels; packing the OSC bundle.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include "control/MultiSender.h"
#include "platform/MidiBackend.h"
#include "testsupport/LoopbackReceiver.h"

namespace {

using ZunoCtrl::testsupport::LoopbackReceiver;

// Sends between two emptyings of the receiving socket, so that unread datagrams do not pile up in
// its buffer during a long run.
constexpr int kDrainEvery = 32;

// Measures SendValue with both outputs on. Draining the socket and clearing the recorded messages
// happen with the timer paused, so only the sending counts.
void BM_SendValueOscAndMidi(benchmark::State& state)
{
    auto midi = std::make_shared<Zuno::RecordingMidiBackend>();
    Zuno::SetMidiBackend(midi);
    LoopbackReceiver sink;
    ZunoCtrl::MultiSender sender;
    sender.SetMidiControl(60);
    sender.SetOscIp(sink.Address());
    sender.SetOscPort(sink.Port());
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
    // The connection is closed while the recording backend is still installed, and only then is
    // the backend reset.
    sender.DestroyMidiConnection();
    Zuno::SetMidiBackend(nullptr);
}
BENCHMARK(BM_SendValueOscAndMidi);

// MIDI only, on one channel or on all sixteen ("Any"), to an output that counts.
void BM_SendValueMidiChannels(benchmark::State& state)
{
    auto midi = std::make_shared<Zuno::RecordingMidiBackend>();
    Zuno::SetMidiBackend(midi);
    ZunoCtrl::MultiSender sender;
    sender.SetMidiMessageType(ZunoCtrl::MidiMessageType::ControlChange);
    // Channel -1 stands for all sixteen, so argument 16 measures the fan-out and argument 1 sends
    // on channel 0 alone.
    sender.SetMidiChannel(state.range(0) == 16 ? -1 : 0);
    if (!sender.SetMidiOutIndex(0)) {
        state.SkipWithError("no recording output");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        // The values run from 0 to 255 and start over, so half of them lie above 127.
        benchmark::DoNotOptimize(sender.SendValue(n & 0xFF)); // also values past 127
        // Clearing after each full cycle of 256 values keeps the recording from growing with the
        // number of iterations.
        if (++n % 256 == 0) {
            state.PauseTiming();
            midi->Clear();
            state.ResumeTiming();
        }
    }
    sender.DestroyMidiConnection();
    Zuno::SetMidiBackend(nullptr);
}
BENCHMARK(BM_SendValueMidiChannels)->Arg(1)->Arg(16);

// The baseline for BM_SendValueOscAndMidi: the same kind of datagram and the same draining
// interval, but no sender around the system call.
void BM_RawSendto44Bytes(benchmark::State& state)
{
    LoopbackReceiver sink;
    // Packed once, outside the loop, so the timing covers sendto and not the packing, which
    // BM_PackOSCValue measures by itself.
    const auto packet = ZunoCtrl::MultiSender::PackOSCValue(60, 127, "/noteon/0/");
    char datagram[44];
    std::memcpy(datagram, packet.Data(), sizeof datagram);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(sink.Port()));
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
        // Using the size gives the packet a visible use, so that the compiler is less free to drop
        // the packing as dead code.
        benchmark::DoNotOptimize(packet.Size());
    }
}
BENCHMARK(BM_PackOSCValue);

} // namespace
