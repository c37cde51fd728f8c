// Costs of the framework's send paths: a datagram through UDPSender beside a raw
// sendto of the same bytes, a MIDI message through a shared connection, and a look
// of the device watcher. Everything goes to 127.0.0.1 or to an in-memory backend.
#include "platform/MidiBackend.h"
#include "platform/MidiOutConnection.h"
#include "platform/UDPSender.h"
#include "testsupport/LoopbackReceiver.h"
#include "testsupport/TestHostResolver.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// A loopback socket that nobody reads, with a small buffer: the datagrams only need
// somewhere to go, and the kernel should not buffer a lot of them.
struct Sink : ZunoCtrl::testsupport::LoopbackReceiver {
    Sink() { SetReceiveBuffer(4096); }
};

const char Datagram[44] = "#bundle";

void BM_UDPSenderSendData(benchmark::State& state) {
    Sink sink;
    zuno::UDPSender sender;
    sender.InitEndpoints(sink.Port(), 1, "127.0.0.1");
    for (auto _ : state)
        benchmark::DoNotOptimize(sender.SendData(Datagram, sizeof Datagram, 0));
}
BENCHMARK(BM_UDPSenderSendData);

// A datagram to a resolved host name while `range(0)` names are held by senders of
// their own: the cache's size must not show in the cost of a send.
void BM_UDPSenderSendDataToHostName(benchmark::State& state) {
    ZunoCtrl::testsupport::ScopedTestHostResolver resolver;
    resolver->AnswerEveryOtherName("127.0.0.1");
    zuno::HostLookupLimits limits = zuno::GetHostLookupLimits();
    zuno::HostLookupLimits wide = limits;
    wide.concurrentLookups = 16;
    wide.lookupThreads = 16;
    zuno::SetHostLookupLimits(wide);
    Sink sink;
    std::vector<zuno::UDPSender> held(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < held.size(); ++i)
        held[i].InitEndpoints(sink.Port(), 1, "name-" + std::to_string(i) + ".test");
    zuno::UDPSender& sender = held[held.size() / 2];
    for (int tries = 0; tries < 5000 && !sender.SendData(Datagram, sizeof Datagram, 0); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!sender.SendData(Datagram, sizeof Datagram, 0)) {
        state.SkipWithError("the name was not resolved");
        zuno::SetHostLookupLimits(limits);
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(sender.SendData(Datagram, sizeof Datagram, 0));
    zuno::SetHostLookupLimits(limits);
}
BENCHMARK(BM_UDPSenderSendDataToHostName)->Arg(1)->Arg(64)->Arg(256)->Arg(1024);

void BM_RawSendto(benchmark::State& state) {
    Sink sink;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(sink.Port()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (auto _ : state)
        benchmark::DoNotOptimize(sendto(fd, Datagram, sizeof Datagram, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
    close(fd);
}
BENCHMARK(BM_RawSendto);

// Counts messages instead of storing them, so the run does not grow.
class CountingBackend : public Zuno::MidiBackend {
public:
    std::atomic<long> count{0};
    std::vector<std::string> ListOutputs() override { return {"Counter"}; }
    std::unique_ptr<Zuno::MidiPort> OpenOutput(int) override { return std::make_unique<Port>(count); }

private:
    struct Port : Zuno::MidiPort {
        explicit Port(std::atomic<long>& c) : c(c) {}
        bool Send(const uint8_t*, size_t) override {
            c.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        std::atomic<long>& c;
    };
};

void BM_MidiControlChange(benchmark::State& state) {
    auto backend = std::make_shared<CountingBackend>();
    Zuno::SetMidiBackend(backend);
    auto* c = Zuno::MidiOutConnection::Create(0);
    uint16_t v = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c->SendControlChange(7, v, 0));
        v = static_cast<uint16_t>((v + 1) & 0x7F); // values the message carries
    }
    Zuno::MidiOutConnection::Destroy(c);
    Zuno::SetMidiBackend(nullptr);
}
BENCHMARK(BM_MidiControlChange);

void BM_MidiToRecordingBackend(benchmark::State& state) {
    auto backend = std::make_shared<Zuno::RecordingMidiBackend>();
    Zuno::SetMidiBackend(backend);
    auto* c = Zuno::MidiOutConnection::Create(0);
    long n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c->SendNoteOn(60, 100, 0));
        if (++n % 4096 == 0) {
            state.PauseTiming();
            backend->Clear();
            state.ResumeTiming();
        }
    }
    Zuno::MidiOutConnection::Destroy(c);
    Zuno::SetMidiBackend(nullptr);
}
BENCHMARK(BM_MidiToRecordingBackend);

// What the interface thread's loop pays each frame when no look is due.
void BM_WatcherPollBetweenLooks(benchmark::State& state) {
    auto backend = std::make_shared<Zuno::RecordingMidiBackend>();
    Zuno::SetMidiBackend(backend);
    Zuno::MidiDeviceWatcher::PollNow();
    for (auto _ : state)
        Zuno::MidiDeviceWatcher::Poll();
    Zuno::SetMidiBackend(nullptr);
}
BENCHMARK(BM_WatcherPollBetweenLooks);

// A full look with eight open connections.
void BM_WatcherLook(benchmark::State& state) {
    auto backend = std::make_shared<Zuno::RecordingMidiBackend>(
        std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H"});
    Zuno::SetMidiBackend(backend);
    std::vector<Zuno::MidiOutConnection*> open;
    for (int i = 0; i < 8; ++i)
        open.push_back(Zuno::MidiOutConnection::Create(i));
    for (auto _ : state)
        Zuno::MidiDeviceWatcher::PollNow();
    for (auto* c : open)
        Zuno::MidiOutConnection::Destroy(c);
    Zuno::SetMidiBackend(nullptr);
}
BENCHMARK(BM_WatcherLook);

} // namespace
