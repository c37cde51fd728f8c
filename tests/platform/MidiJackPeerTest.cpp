// Sends through the system MIDI backend to a real JACK MIDI client: a private JACK
// server with the dummy driver and jack_midi_dump, both started and stopped here.
#include "platform/MidiBackend.h"
#include "platform/MidiOutConnection.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/ChildProcess.h"
#include "testsupport/JackPeer.h"

using namespace Zuno;
using ZunoCtrl::testsupport::ChildProcess;
using ZunoCtrl::testsupport::JackServer;
using ZunoCtrl::testsupport::MidiDump;

namespace {

using Clock = std::chrono::steady_clock;

// How long a peer may take on a loaded machine (a CI box running two suites, one
// of them under the sanitizers). Every wait ends as soon as its condition holds, so
// a generous limit costs nothing when things go well.
constexpr std::chrono::seconds PeerDeadline{20};

int FindOutput(const std::string& name) {
    for (int i = 0; i < MidiOutConnection::GetNumAvailableOutputs(); ++i)
        if (MidiOutConnection::GetOutputName(i) == name)
            return i;
    return -1;
}

// The virtual port as JACK names it: the output whose port name is "ZunoCtrl".
std::string VirtualPortInJack() {
    const std::string suffix = ":ZunoCtrl";
    for (const auto& port : ZunoCtrl::testsupport::JackPorts(suffix))
        if (port.size() > suffix.size() && port.compare(port.size() - suffix.size(), suffix.size(), suffix) == 0)
            return port;
    return {};
}

// Disconnects two JACK ports (jack_disconnect); false when it failed.
bool JackDisconnect(const std::string& source, const std::string& destination) {
    ChildProcess child({"jack_disconnect", source, destination}, ChildProcess::Output::Discard);
    return child.Started() && child.Wait(PeerDeadline) == 0;
}

// One server for the whole suite: the system backend lives as long as the process
// and stays with the server it first met.
class JackPeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new JackServer(); // before any JACK client of this process connects
        SetMidiBackend(nullptr);
        server->Start();
    }

    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Starts jack_midi_dump and waits until it takes connections. Its port is listed
    // as soon as it is registered, but the server refuses connections to a client
    // until the client has activated, and a connection refused then leaves the
    // events sent to the port unheard; on a slow machine that moment comes late. So
    // the port counts as ready once a connection from this process's virtual port
    // to it was made (and undone).
    void StartDump() {
        dump = std::make_unique<MidiDump>();
        ASSERT_TRUE(dump->Started());
        const auto deadline = Clock::now() + PeerDeadline;
        while ((dumpIndex = FindOutput(MidiDump::InputPort)) < 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(dumpIndex, 0) << "jack_midi_dump's input never appeared among the outputs";
        const std::string probe = VirtualPortInJack();
        ASSERT_FALSE(probe.empty()) << "no JACK output port named ZunoCtrl";
        bool accepted = false;
        while (!(accepted = ZunoCtrl::testsupport::JackConnect(probe, MidiDump::InputPort)) &&
               Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(accepted) << "jack_midi_dump's input never took a connection";
        ASSERT_TRUE(JackDisconnect(probe, MidiDump::InputPort));
    }

    void SetUp() override {
        ASSERT_TRUE(server->Up()) << "the JACK server did not come up: " << server->StartLog();
        StartDump();
    }

    // Stops jack_midi_dump and waits until the server has let go of it: a server
    // stopped while it still holds a client that just died can take long to end.
    void StopDump() {
        if (!dump)
            return;
        dump->Stop();
        dump.reset();
        const auto deadline = Clock::now() + PeerDeadline;
        while (server->Up() && FindOutput(MidiDump::InputPort) >= 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    void TearDown() override {
        if (connection)
            MidiOutConnection::Destroy(connection);
        connection = nullptr;
        StopDump();
    }

    // jack_midi_dump's events until `count` have arrived or time is up.
    std::vector<std::vector<int>> Received(size_t count) { return dump->Received(count, PeerDeadline); }

    static inline JackServer* server = nullptr;
    std::unique_ptr<MidiDump> dump;
    int dumpIndex = -1;
    MidiOutConnection* connection = nullptr;
};

TEST_F(JackPeerTest, PeerReceivesNoteOnControlChangesOnEveryChannelAndCentredPitchBend) {
    connection = MidiOutConnection::Create(dumpIndex);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetName(), "midi-monitor:input");

    std::vector<std::vector<int>> expected;
    ASSERT_TRUE(connection->SendNoteOn(60, 127, 0));
    expected.push_back({0x90, 0x3C, 0x7F});
    for (uint16_t ch = 0; ch < 16; ++ch) {
        ASSERT_TRUE(connection->SendControlChange(7, 100, ch));
        expected.push_back({0xB0 | ch, 7, 100});
    }
    ASSERT_TRUE(connection->SendPitchBend(8192, 0));
    expected.push_back({0xE0, 0x00, 0x40});

    EXPECT_EQ(Received(expected.size()), expected);
}

TEST_F(JackPeerTest, VirtualPortEndsTheListAndReachesWhatIsConnectedToIt) {
    const int count = MidiOutConnection::GetNumAvailableOutputs();
    ASSERT_GE(count, 2);
    EXPECT_EQ(MidiOutConnection::GetOutputName(count - 1), "ZunoCtrl");
    EXPECT_LT(dumpIndex, count - 1);

    // A synthesizer on this computer connects to the port (here jack_midi_dump).
    const std::string port = VirtualPortInJack();
    ASSERT_FALSE(port.empty()) << "no JACK output port named ZunoCtrl";
    ASSERT_TRUE(ZunoCtrl::testsupport::JackConnect(port, MidiDump::InputPort));

    connection = MidiOutConnection::Create(count - 1);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->GetName(), "ZunoCtrl");
    std::vector<std::vector<int>> expected;
    ASSERT_TRUE(connection->SendNoteOn(60, 100, 0));
    expected.push_back({0x90, 60, 100});
    ASSERT_TRUE(connection->SendControlChange(7, 127, 9));
    expected.push_back({0xB9, 7, 127});
    ASSERT_TRUE(connection->SendPitchBend(16384, 15));
    expected.push_back({0xEF, 0x7F, 0x7F});
    EXPECT_EQ(Received(expected.size()), expected);

    // Choosing another output and coming back keeps what was connected to the port.
    MidiOutConnection::Destroy(connection);
    connection = nullptr;
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(VirtualPortInJack(), port);
    connection = MidiOutConnection::Create(count - 1);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->SendNoteOff(60, 0, 0));
    expected.push_back({0x80, 60, 0});
    EXPECT_EQ(Received(expected.size()), expected);
}

TEST_F(JackPeerTest, PeerThatQuitsIsReportedAsLost) {
    struct Listener : MidiConnectionListener {
        int lost = 0;
        void OnConnectionLost(MidiOutConnection*) override { ++lost; }
    } listener;
    connection = MidiOutConnection::Create(dumpIndex);
    ASSERT_NE(connection, nullptr);
    connection->AttachConnectionListener(&listener);
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(listener.lost, 0);

    StopDump();
    const auto deadline = Clock::now() + PeerDeadline;
    while (listener.lost == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        MidiDeviceWatcher::PollNow();
    }
    EXPECT_EQ(listener.lost, 1);
    EXPECT_EQ(FindOutput("midi-monitor:input"), -1);
    connection->DetachConnectionListener();
}

TEST_F(JackPeerTest, ProgramListsThePeerAmongItsOutputs) {
    // The program inherits JACK_DEFAULT_SERVER and so sees this suite's server.
    ChildProcess program({ZUNOCTRL_EXECUTABLE, "--list-midi-outputs"}, ChildProcess::Output::Capture);
    ASSERT_TRUE(program.Started());
    std::string text;
    const auto deadline = Clock::now() + PeerDeadline;
    while (Clock::now() < deadline && text.find("midi-monitor:input\n") == std::string::npos)
        program.ReadInto(text, std::chrono::milliseconds(50));
    EXPECT_EQ(program.Wait(PeerDeadline), 0);
    program.ReadInto(text, std::chrono::milliseconds(0)); // what it wrote after the line looked for
    EXPECT_NE(text.find(std::to_string(dumpIndex) + ": midi-monitor:input\n"), std::string::npos) << text;
    // Its own virtual port ends the list.
    const std::string last = ": ZunoCtrl\n";
    EXPECT_TRUE(text.size() > last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0) << text;
}

TEST_F(JackPeerTest, OutputsOfARestartedServerAreFoundAgain) {
    ASSERT_FALSE(HasFatalFailure());
    StopDump();
    server->Stop();
    EXPECT_EQ(MidiOutConnection::GetNumAvailableOutputs(), 0);

    ASSERT_TRUE(server->Start()) << server->StartLog();
    StartDump();
    ASSERT_FALSE(HasFatalFailure());
    connection = MidiOutConnection::Create(dumpIndex);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->SendNoteOn(64, 1, 2));
    EXPECT_EQ(Received(1), (std::vector<std::vector<int>>{{0x92, 64, 1}}));

    // The virtual port is made again on the new server.
    const int count = MidiOutConnection::GetNumAvailableOutputs();
    ASSERT_GE(count, 2);
    EXPECT_EQ(MidiOutConnection::GetOutputName(count - 1), "ZunoCtrl");
    const std::string port = VirtualPortInJack();
    ASSERT_FALSE(port.empty());
    ASSERT_TRUE(ZunoCtrl::testsupport::JackConnect(port, MidiDump::InputPort));
    auto* onVirtual = MidiOutConnection::Create(count - 1);
    ASSERT_NE(onVirtual, nullptr);
    EXPECT_TRUE(onVirtual->SendNoteOn(65, 2, 3));
    EXPECT_EQ(Received(2), (std::vector<std::vector<int>>{{0x92, 64, 1}, {0x93, 65, 2}}));
    MidiOutConnection::Destroy(onVirtual);
}

// A synthesizer of the tests' own, a JACK client with one MIDI input, which
// registers its port at once and becomes active only when told: the moment in
// which a program starting with it sees the port but the server still refuses
// connections to it.
class LateSynth {
public:
    LateSynth() {
        client = jack_client_open("late-synth", JackNoStartServer, nullptr);
        if (client)
            port = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (port)
            jack_set_process_callback(client, Process, this);
    }
    ~LateSynth() {
        if (client)
            jack_client_close(client);
    }
    bool Ok() const { return port != nullptr; }
    bool Activate() { return jack_activate(client) == 0; }
    // The first bytes of each event heard so far (status, data), up to kKept.
    std::vector<std::vector<int>> Heard() const {
        std::vector<std::vector<int>> events;
        const int n = std::min(count.load(), kKept);
        for (int i = 0; i < n; ++i)
            events.push_back({bytes[i][0], bytes[i][1], bytes[i][2]});
        return events;
    }

private:
    static int Process(jack_nframes_t frames, void* self) {
        auto* synth = static_cast<LateSynth*>(self);
        void* buffer = jack_port_get_buffer(synth->port, frames);
        const uint32_t n = jack_midi_get_event_count(buffer);
        for (uint32_t e = 0; e < n; ++e) {
            jack_midi_event_t event;
            const int at = synth->count.load();
            if (jack_midi_event_get(&event, buffer, e) != 0 || at >= kKept || event.size < 3)
                continue;
            for (int b = 0; b < 3; ++b)
                synth->bytes[at][b] = event.buffer[b];
            synth->count.store(at + 1);
        }
        return 0;
    }
    static constexpr int kKept = 16;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    int bytes[kKept][3] = {};
    std::atomic<int> count{0};
};

// An output opened while its client is not active yet still reaches it once it
// is; one that never becomes active is not taken as open.
TEST_F(JackPeerTest, AnOutputOpenedJustBeforeItsClientIsActiveReachesIt) {
    LateSynth synth;
    ASSERT_TRUE(synth.Ok());
    MidiDeviceWatcher::PollNow();
    const int index = FindOutput("late-synth:in");
    ASSERT_GE(index, 0);
    std::thread activator([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        synth.Activate();
    });
    connection = MidiOutConnection::Create(index);
    activator.join();
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(connection->SendNoteOn(61, 99, 4));
    const auto deadline = Clock::now() + PeerDeadline;
    while (synth.Heard().empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(synth.Heard(), (std::vector<std::vector<int>>{{0x94, 61, 99}}));
}

TEST_F(JackPeerTest, AnOutputWhoseClientNeverTakesConnectionsIsNotOpened) {
    LateSynth synth; // never activated
    ASSERT_TRUE(synth.Ok());
    MidiDeviceWatcher::PollNow();
    const int index = FindOutput("late-synth:in");
    ASSERT_GE(index, 0);
    connection = MidiOutConnection::Create(index);
    EXPECT_EQ(connection, nullptr);
}

} // namespace
