/*
 * Drives MidiOutConnection against a RecordingMidiBackend, so that the bytes of a send and the
 * opening of ports can be checked without a device. The fixture installs a backend with three
 * outputs, hands out connections and destroys the ones a test leaves open. A test then either
 * sends and reads what reached the backend, or changes the backend's output list and calls
 * MidiDeviceWatcher::PollNow so that the attached listeners are told. The backend and the menu
 * listener are set through global calls, so both are reset after each test.
 */
#include "platform/MidiBackend.h"
#include "platform/MidiOutConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Zuno;

namespace {

using Bytes = std::vector<uint8_t>;

class MidiConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_shared<RecordingMidiBackend>(std::vector<std::string>{"Synth A", "Synth B", "Synth C"});
        SetMidiBackend(backend);
    }
    // Leftover connections go first, while the backend of the test is still installed.
    void TearDown() override {
        for (auto* c : open)
            MidiOutConnection::Destroy(c);
        // A menu listener is a local of the test body and has already gone by now, so its pointer
        // must be cleared before another poll could use it.
        MidiOutConnection::AttachMidiDeviceMenuListener(nullptr);
        SetMidiBackend(nullptr);
    }
    // Records each successful connection for TearDown. A refused index comes back as null and is
    // not recorded, so tests check the result before using it.
    MidiOutConnection* Open(int index) {
        auto* c = MidiOutConnection::Create(index);
        if (c)
            open.push_back(c);
        return c;
    }
    // The pointer leaves the list before the connection is destroyed; otherwise TearDown would
    // destroy it a second time.
    void Close(MidiOutConnection* c) {
        open.erase(std::remove(open.begin(), open.end(), c), open.end());
        MidiOutConnection::Destroy(c);
    }
    // Empties the backend's record while reading it, so a second call returns only what was sent
    // in between.
    std::vector<Bytes> SentBytes() {
        std::vector<Bytes> out;
        for (auto& m : backend->TakeMessages())
            out.push_back(m.bytes);
        return out;
    }

    std::shared_ptr<RecordingMidiBackend> backend;
    std::vector<MidiOutConnection*> open;
};

// The send is stored as a callable because the methods under test take different numbers of
// arguments.
struct SendCase {
    const char* name;
    std::function<bool(MidiOutConnection&)> send;
    Bytes expected; // empty: nothing is sent and the result is false
};

TEST_F(MidiConnectionTest, EachSendBuildsItsChannelMessage) {
    // The status byte is the message kind plus a channel counted from 0: note on with channel 15
    // gives 0x90 + 15 = 0x9F. Pitch bend is split into two groups of seven bits, low group first:
    // 8193 = 64 * 128 + 1 becomes 0x01, 0x40. 16384 does not fit in fourteen bits and is sent as
    // 16383; from 16385 on the send is refused.
    const std::vector<SendCase> cases = {
        {"note on", [](MidiOutConnection& c) { return c.SendNoteOn(60, 127, 0); }, {0x90, 60, 127}},
        {"note on ch 16", [](MidiOutConnection& c) { return c.SendNoteOn(61, 1, 15); }, {0x9F, 61, 1}},
        {"note off", [](MidiOutConnection& c) { return c.SendNoteOff(60, 64, 3); }, {0x83, 60, 64}},
        {"control change", [](MidiOutConnection& c) { return c.SendControlChange(7, 100, 9); }, {0xB9, 7, 100}},
        {"program change", [](MidiOutConnection& c) { return c.SendProgramChange(42, 1); }, {0xC1, 42}},
        {"channel pressure", [](MidiOutConnection& c) { return c.SendAftertouch(77, 2); }, {0xD2, 77}},
        {"poly key pressure", [](MidiOutConnection& c) { return c.SendPolyKeyPressure(64, 33, 4); }, {0xA4, 64, 33}},
        {"pitch bend bottom", [](MidiOutConnection& c) { return c.SendPitchBend(0, 0); }, {0xE0, 0x00, 0x00}},
        {"pitch bend centre", [](MidiOutConnection& c) { return c.SendPitchBend(8192, 0); }, {0xE0, 0x00, 0x40}},
        {"pitch bend 8193", [](MidiOutConnection& c) { return c.SendPitchBend(8193, 5); }, {0xE5, 0x01, 0x40}},
        {"pitch bend 16383", [](MidiOutConnection& c) { return c.SendPitchBend(16383, 0); }, {0xE0, 0x7F, 0x7F}},
        {"pitch bend top of the controls' range", [](MidiOutConnection& c) { return c.SendPitchBend(16384, 0); }, {0xE0, 0x7F, 0x7F}},
        // A number the message cannot carry sends nothing (callers clamp); it is
        // neither masked into other bytes nor clamped a second time here.
        {"pitch bend above the range", [](MidiOutConnection& c) { return c.SendPitchBend(16385, 0); }, {}},
        {"note 128 + 60", [](MidiOutConnection& c) { return c.SendNoteOn(128 + 60, 1, 0); }, {}},
        {"velocity 128", [](MidiOutConnection& c) { return c.SendNoteOn(60, 128, 0); }, {}},
        {"channel 16", [](MidiOutConnection& c) { return c.SendControlChange(1, 2, 16); }, {}},
        {"channel 0xFFFF", [](MidiOutConnection& c) { return c.SendProgramChange(1, 0xFFFF); }, {}},
        {"pressure 255", [](MidiOutConnection& c) { return c.SendAftertouch(255, 0); }, {}},
    };
    // Index 1 rather than 0 gives the outputIndex check below some weight: a message that just
    // reported 0 would fail it.
    auto* c = Open(1);
    ASSERT_NE(c, nullptr);
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(tc.send(*c), !tc.expected.empty());
        // Taken on every round, also for refused sends, so that a stray message is blamed on the
        // case that caused it and not on the next one.
        auto messages = backend->TakeMessages();
        if (tc.expected.empty()) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        // Must stop the test when it fails, because the next lines index the first message.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].outputIndex, 1);
        EXPECT_EQ(messages[0].bytes, tc.expected);
    }
}

TEST_F(MidiConnectionTest, OutputsAreListedByIndex) {
    EXPECT_EQ(MidiOutConnection::GetNumAvailableOutputs(), 3);
    EXPECT_EQ(MidiOutConnection::GetOutputName(0), "Synth A");
    EXPECT_EQ(MidiOutConnection::GetOutputName(2), "Synth C");
    // One past the end and a negative index both give an empty name, not a failure.
    EXPECT_EQ(MidiOutConnection::GetOutputName(3), "");
    EXPECT_EQ(MidiOutConnection::GetOutputName(-1), "");
}

TEST_F(MidiConnectionTest, CreateFailsForIndexOutsideTheList) {
    EXPECT_EQ(Open(-1), nullptr);
    EXPECT_EQ(Open(3), nullptr);
    // A refused index must be turned away before any port is opened.
    EXPECT_EQ(backend->OpenCount(), 0);
    auto* c = Open(2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetOutputIndex(), 2);
    EXPECT_EQ(c->GetName(), "Synth C");
    MidiOutConnection::Destroy(nullptr); // harmless
}

// OpenCount adds up every opening so far and does not go down when a port closes. Two connections
// to output 0 make it 1, output 1 makes it 2, and reopening output 0 makes it 3 although only two
// ports are open by then.
TEST_F(MidiConnectionTest, ConnectionsToOneOutputShareOnePort) {
    auto* first = Open(0);
    auto* second = Open(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(backend->OpenCount(), 1);

    auto* other = Open(1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(backend->OpenCount(), 2);

    // Closing one connection keeps the shared port working for the other.
    Close(first);
    EXPECT_TRUE(second->SendNoteOn(60, 100, 0));
    EXPECT_EQ(SentBytes(), (std::vector<Bytes>{{0x90, 60, 100}}));

    // Once every connection is gone the port closes; a new connection opens it again.
    Close(second);
    auto* again = Open(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(backend->OpenCount(), 3);
}

TEST_F(MidiConnectionTest, ConnectionKeepsItsPortAfterTheBackendIsReplaced) {
    auto* c = Open(0);
    ASSERT_NE(c, nullptr);
    // The replacement lists the same name at the same index on purpose: a connection that looked
    // its output up again on each send would find a match here and send to the wrong backend.
    auto replacement = std::make_shared<RecordingMidiBackend>(std::vector<std::string>{"Synth A"});
    SetMidiBackend(replacement);
    EXPECT_TRUE(c->SendControlChange(1, 2, 3));
    EXPECT_EQ(backend->Messages().size(), 1u);
    EXPECT_TRUE(replacement->Messages().empty());
    // A connection opened now goes to the new backend's port, not the old one.
    auto* fresh = Open(0);
    ASSERT_NE(fresh, nullptr);
    // The old port for "Synth A" is still in use by the first connection, so this count shows that
    // ports are not shared across backends by name or index.
    EXPECT_EQ(replacement->OpenCount(), 1);
}

// Counts the call before running the optional hook, which lets a test act from inside the
// callback.
struct CountingMenuListener : MidiDeviceMenuListener {
    int calls = 0;
    std::function<void()> during;
    void UpdateMIDIDevicesMenu() override {
        ++calls;
        if (during)
            during();
    }
};

// Stores the pointer before the hook runs, since the hook may destroy that connection. Entries are
// for comparing only and must not be dereferenced later.
struct CountingConnectionListener : MidiConnectionListener {
    std::vector<MidiOutConnection*> lost;
    std::function<void(MidiOutConnection*)> during;
    void OnConnectionLost(MidiOutConnection* c) override {
        lost.push_back(c);
        if (during)
            during(c);
    }
};

TEST_F(MidiConnectionTest, WatcherReportsAChangedListOncePerChange) {
    CountingMenuListener menu;
    MidiOutConnection::AttachMidiDeviceMenuListener(&menu);
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(menu.calls, 0) << "nothing changed since the listener was attached";

    backend->SetOutputs({"Synth A", "Synth B", "Synth C", "New Device"});
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(menu.calls, 1);
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(menu.calls, 1) << "the same list again is no change";

    // A rename or reorder with the same length is a change too.
    backend->SetOutputs({"Synth B", "Synth A", "Synth C", "New Device"});
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(menu.calls, 2);

    MidiOutConnection::AttachMidiDeviceMenuListener(nullptr);
    // An emptied list is a real change, so the unchanged count below can only come from the
    // listener having been removed.
    backend->SetOutputs({});
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(menu.calls, 2) << "a removed listener is not called";
}

TEST_F(MidiConnectionTest, ListingOutsideTheWatcherDoesNotHideAChange) {
    CountingMenuListener menu;
    MidiOutConnection::AttachMidiDeviceMenuListener(&menu);
    backend->SetOutputs({"Synth A"});
    // Reading the count and opening a connection both see the new list. Neither may move the list
    // the watcher compares with, or the poll below would find no difference.
    EXPECT_EQ(MidiOutConnection::GetNumAvailableOutputs(), 1);
    auto* c = Open(0);
    ASSERT_NE(c, nullptr);
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(menu.calls, 1);

    // Another backend with other outputs is a change of the list as well.
    auto other = std::make_shared<RecordingMidiBackend>(std::vector<std::string>{"Elsewhere"});
    // Both backends list exactly one output, so comparing counts would miss this change; only the
    // name differs.
    SetMidiBackend(other);
    EXPECT_EQ(MidiOutConnection::GetOutputName(0), "Elsewhere");
    EXPECT_EQ(MidiOutConnection::GetNumAvailableOutputs(), 1);
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(menu.calls, 2);
}

TEST_F(MidiConnectionTest, WatcherIsRateLimitedUnlessForced) {
    CountingMenuListener menu;
    MidiOutConnection::AttachMidiDeviceMenuListener(&menu);
    // This look starts the waiting interval, so that the Poll after the change falls inside it.
    MidiDeviceWatcher::PollNow();
    backend->SetOutputs({"Synth A"});
    MidiDeviceWatcher::Poll(); // right after a look: skipped
    EXPECT_EQ(menu.calls, 0);
    // The skipped look must not have marked the new list as seen, since the forced one still has
    // to report it.
    MidiDeviceWatcher::PollNow();
    EXPECT_EQ(menu.calls, 1);
}

TEST_F(MidiConnectionTest, WatcherReportsAVanishedOutputOnceToItsConnections) {
    CountingConnectionListener onB, alsoOnB, onC;
    auto* b1 = Open(1);
    auto* b2 = Open(1);
    auto* c = Open(2);
    ASSERT_TRUE(b1 && b2 && c);
    b1->AttachConnectionListener(&onB);
    b2->AttachConnectionListener(&alsoOnB);
    c->AttachConnectionListener(&onC);

    // Synth A goes away: the others move up one index but are still there.
    backend->SetOutputs({"Synth B", "Synth C"});
    MidiDeviceWatcher::PollNow();
    // Index 1 now means Synth C and index 2 no longer exists. A watcher going by index would
    // wrongly report the connections to C here.
    EXPECT_TRUE(onB.lost.empty());
    EXPECT_TRUE(onC.lost.empty());

    backend->SetOutputs({"Synth C"});
    MidiDeviceWatcher::PollNow();
    MidiDeviceWatcher::PollNow();
    // Two polls saw the same missing output, yet each list holds one entry. Both connections share
    // the output, and each listener is told about its own.
    EXPECT_EQ(onB.lost, std::vector<MidiOutConnection*>{b1});
    EXPECT_EQ(alsoOnB.lost, std::vector<MidiOutConnection*>{b2});
    EXPECT_TRUE(onC.lost.empty());

    // Sends to a lost output fail quietly.
    EXPECT_FALSE(b1->SendNoteOn(1, 2, 3));
    EXPECT_TRUE(c->SendNoteOn(1, 2, 3));
}

TEST_F(MidiConnectionTest, DetachedListenerIsNotTold) {
    CountingConnectionListener listener;
    auto* c = Open(0);
    ASSERT_NE(c, nullptr);
    c->AttachConnectionListener(&listener);
    c->DetachConnectionListener();
    // Emptying the list makes output 0 vanish, so a listener that was still attached would be told
    // by the next poll.
    backend->SetOutputs({});
    MidiDeviceWatcher::PollNow();
    EXPECT_TRUE(listener.lost.empty());
}

TEST_F(MidiConnectionTest, ListenersMayCloseConnectionsFromTheirCallbacks) {
    CountingConnectionListener first, second;
    CountingMenuListener menu;
    auto* a = Open(0);
    auto* b = Open(0);
    ASSERT_TRUE(a && b);
    a->AttachConnectionListener(&first);
    b->AttachConnectionListener(&second);
    // Whoever is told first closes both connections, as a patch load would.
    auto closeBoth = [&](MidiOutConnection*) {
        // The fixture's list tells which connections are still alive, so a second run of this hook
        // would touch neither pointer.
        if (std::find(open.begin(), open.end(), a) != open.end()) {
            a->DetachConnectionListener();
            Close(a);
        }
        if (std::find(open.begin(), open.end(), b) != open.end()) {
            b->DetachConnectionListener();
            Close(b);
        }
    };
    first.during = closeBoth;
    second.during = closeBoth;
    // Asks for the list from inside the callback, which must return and already see the two
    // remaining outputs.
    menu.during = [] { EXPECT_EQ(MidiOutConnection::GetNumAvailableOutputs(), 2); };
    MidiOutConnection::AttachMidiDeviceMenuListener(&menu);

    backend->SetOutputs({"Synth B", "Synth C"});
    MidiDeviceWatcher::PollNow();
    // Both connections lost their output, but whichever listener is told first closes both, so the
    // other must be skipped. The sum leaves the order open: 1 + 0 and 0 + 1 both pass.
    EXPECT_EQ(first.lost.size() + second.lost.size(), 1u);
    EXPECT_EQ(menu.calls, 1);
}

} // namespace
