// The multi sender: OSC addresses and datagrams, MIDI messages per type, the channel
// "Any" fan-out and the states of the MIDI output.
#include <poll.h>

#include <gtest/gtest.h>

#include "control/MultiSender.h"
#include "platform/MidiOutConnection.h"
#include "tests/control/ControlTestSupport.h"

namespace ZunoCtrl::testing {
namespace {

using Type = MidiMessageType;

// Message types a hand-edited patch can hold that the sender knows no message for.
const Type NoSuchType99 = static_cast<Type>(99);
const Type NoSuchType145 = static_cast<Type>(145);

class MultiSenderTest : public ControlFixture {};

TEST_F(MultiSenderTest, NewSenderHasTheBuiltInDefaultsAndSendsNothing)
{
    // Channel and controller start at 0, and -1 stands for no MIDI output.
    MultiSender sender;
    EXPECT_EQ(sender.GetOscTag(), "/noteon/0/");
    EXPECT_EQ(sender.GetOscIp(), "192.168.1.100");
    EXPECT_EQ(sender.GetOscPort(), 5555);
    EXPECT_FALSE(sender.IsOscEnabled());
    EXPECT_EQ(sender.GetMidiMessageType(), Type::NoteOn);
    EXPECT_EQ(sender.GetMidiChannel(), 0);
    EXPECT_EQ(sender.GetMidiControl(), 0);
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);

    // With OSC off and no output chosen there is nowhere to send to, and the result is 0. An open
    // count of 0 shows that neither making the sender nor sending opens a port on its own.
    EXPECT_EQ(sender.SendValue(64), 0);
    EXPECT_TRUE(TakeMidi().empty());
    EXPECT_EQ(midi->OpenCount(), 0);
}

struct TagCase {
    Type type;
    int channel;
    const char* expected;
};

TEST_F(MultiSenderTest, BuiltOscAddressFollowsTypeAndChannel)
{
    // Channel -1 is a real choice and reads "Any", while anything lower has no channel name.
    // NoteOff has no address of its own although it does have a MIDI message. The type is judged
    // first, so NoteOff with channel -2 reads "[invalid]" and not "[no channel]".
    const TagCase cases[] = {
        {Type::NoteOn, 0, "/noteon/0/"},
        {Type::ControlChange, -1, "/control/Any/"},
        {Type::PitchBend, 15, "/pitchbend/15/"},
        {Type::Aftertouch, 3, "/aftertouch/3/"},
        {Type::ProgramChange, 9, "/program/9/"},
        {Type::PolyKeyPressure, 1, "/polypressure/1/"},
        {Type::NoteOff, 0, "[invalid]"},
        {NoSuchType99, 0, "[invalid]"},
        {Type::NoteOff, -2, "[invalid]"}, // the type is looked at before the channel
        {Type::NoteOn, -2, "[no channel]"},
        {Type::ControlChange, -100, "[no channel]"},
    };
    for (const auto& c : cases) {
        MultiSender sender;
        sender.SetMidiMessageType(c.type);
        sender.SetMidiChannel(c.channel);
        EXPECT_EQ(sender.GetOscTag(), c.expected)
            << "type " << static_cast<unsigned>(c.type) << " channel " << c.channel;
    }
}

TEST_F(MultiSenderTest, ExplicitOscTagReplacesTheBuiltAddress)
{
    MultiSender sender;
    // NoteOff is used because its built address is "[invalid]", so the explicit tag is seen to win
    // even over a type without an address.
    sender.SetMidiMessageType(Type::NoteOff);
    sender.SetOscTag("/my/fader");
    EXPECT_EQ(sender.GetOscTag(), "/my/fader");
    sender.SetOscTag("");
    EXPECT_EQ(sender.GetOscTag(), "[invalid]");
}

TEST_F(MultiSenderTest, NoteOnBundleIsTheExact44ByteDatagram)
{
    // OSC strings end in at least one zero byte and are padded to a multiple of four: the 10
    // characters of the address take 12 bytes and ",ii" takes 4. With two 4-byte arguments the
    // element is 12 + 4 + 8 = 24 bytes, and the whole bundle is 8 + 8 + 4 + 24 = 44.
    const Bytes expected = {
        '#', 'b', 'u', 'n', 'd', 'l', 'e', 0,           // bundle marker
        0, 0, 0, 0, 0, 0, 0, 1,                         // immediate time tag
        0, 0, 0, 24,                                    // element size
        '/', 'n', 'o', 't', 'e', 'o', 'n', '/', '0', '/', 0, 0,
        ',', 'i', 'i', 0,
        0, 0, 0, 60,
        0, 0, 0, 127,
    };
    ASSERT_EQ(expected.size(), 44u);

    const auto packet = MultiSender::PackOSCValue(60, 127, "/noteon/0/");
    ASSERT_EQ(packet.Size(), 44u);
    EXPECT_EQ(Bytes(packet.Data(), packet.Data() + packet.Size()), expected);

    // The same bytes leave over UDP.
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Ok());
    MultiSender sender;
    // The controller number becomes the first argument and the value passed to SendValue the
    // second, which matches the PackOSCValue call above.
    sender.SetMidiControl(60);
    EnableOscTo(sender, receiver);
    sender.SendValue(127);
    auto datagram = receiver.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(*datagram, expected);
}

TEST_F(MultiSenderTest, ArgumentsAreBigEndianSigned32Bit)
{
    // -1 shows that the sign survives as two's complement, and four different bytes in the second
    // number show a wrong byte order at once.
    const auto packet = MultiSender::PackOSCValue(-1, 0x01020304, "/x");
    const Bytes got(packet.Data(), packet.Data() + packet.Size());
    EXPECT_EQ(got, ExpectedBundle("/x", -1, 0x01020304));
    ASSERT_GE(got.size(), 8u);
    // The two arguments are the last eight bytes. They are compared with literal bytes here, so
    // the byte order does not rest on the ExpectedBundle helper alone.
    EXPECT_EQ(Bytes(got.end() - 8, got.end()), (Bytes{0xff, 0xff, 0xff, 0xff, 1, 2, 3, 4}));
}

TEST_F(MultiSenderTest, OscWithoutMidiOutputSendsOneDatagramPerValue)
{
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Ok());
    MultiSender sender;
    sender.SetMidiMessageType(Type::ControlChange);
    sender.SetMidiControl(7);
    EnableOscTo(sender, receiver);
    // 64 is sent twice on purpose: repeated values are not merged, so four values make four
    // datagrams.
    for (int v : {0, 64, 64, 127})
        sender.SendValue(v);
    const auto datagrams = receiver.ReceiveAll();
    ASSERT_EQ(datagrams.size(), 4u);
    int i = 0;
    for (int v : {0, 64, 64, 127})
        EXPECT_EQ(datagrams[i++], ExpectedBundle("/control/0/", 7, v));
    EXPECT_TRUE(TakeMidi().empty());
}

TEST_F(MultiSenderTest, DisablingOscStopsTheDatagrams)
{
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Ok());
    MultiSender sender;
    EnableOscTo(sender, receiver);
    sender.SendValue(1);
    // The address and port stay set; the switch alone must keep value 2 off the network.
    sender.SetOscEnabled(false);
    sender.SendValue(2);
    const auto datagrams = receiver.ReceiveAll();
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(datagrams[0], ExpectedBundle("/noteon/0/", 0, 1));
}

TEST_F(MultiSenderTest, AddressTooLongForTheBufferSendsNoDatagramButStillMidi)
{
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Ok());
    MultiSender sender;
    // An open MIDI output lets the test see that a failing OSC send does not hold back the MIDI
    // message of the same value.
    ASSERT_TRUE(sender.SetMidiOutIndex(0));
    EnableOscTo(sender, receiver);

    // Fits: sent whole.
    const std::string fits = "/" + std::string(899, 'a');
    // This address has 900 characters and is padded to 904. With 16 bytes of bundle header, 4 of
    // size, 4 of type tags and 8 of arguments the datagram has 936 bytes, so the buffer must hold
    // at least that many.
    sender.SetOscTag(fits);
    EXPECT_NO_THROW(sender.SendValue(5));
    auto first = receiver.Receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, ExpectedBundle(fits, 0, 5));

    // Does not fit: nothing on the network, nothing thrown, MIDI as usual.
    sender.SetOscTag("/" + std::string(MultiSender::OscBufferSize, 'b'));
    // The address alone is one character longer than the whole buffer, so it cannot fit whatever
    // size the buffer is given.
    EXPECT_NO_THROW(sender.SendValue(6));
    EXPECT_FALSE(receiver.Receive(200).has_value());
    // Both values reached MIDI, the one whose datagram was dropped included.
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{{0x90, 0, 5}, {0x90, 0, 6}}));

    // An address that does not fit is reported as a packet of size 0, not as an exception or a
    // shortened packet.
    EXPECT_EQ(MultiSender::PackOSCValue(0, 0, std::string(5000, '/')).Size(), 0u);
}

// One row per message type, with the bytes expected on the MIDI output for that value.
struct TypeCase {
    Type type;
    int value;
    Bytes expected; // empty: nothing sent
};

// The status byte is the high half for the type combined with channel 3, such as 0xB0 | 3 = 0xB3.
// Channel pressure and program change carry one data byte, so the controller 60 does not appear in
// them. Pitch bend has no controller either and splits the value into two seven-bit halves, low
// half first: 8192 gives 0x00, 0x40.
TEST_F(MultiSenderTest, EachMessageTypeBecomesItsChannelMessage)
{
    // Channel 3, controller or note 60.
    const TypeCase cases[] = {
        {Type::NoteOff, 100, {0x83, 60, 100}},
        {Type::NoteOn, 100, {0x93, 60, 100}},
        {Type::Aftertouch, 100, {0xD3, 100}},      // channel pressure: the value only
        {Type::ControlChange, 100, {0xB3, 60, 100}},
        {Type::ProgramChange, 100, {0xC3, 100}},   // program number is the value
        {Type::PolyKeyPressure, 100, {0xA3, 60, 100}}, // per-note pressure
        {Type::PitchBend, 8192, {0xE3, 0x00, 0x40}},
        {Type::PitchBend, 0, {0xE3, 0x00, 0x00}},
        {NoSuchType99, 100, {}},
        {NoSuchType145, 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.type));
        MultiSender sender;
        ASSERT_TRUE(sender.SetMidiOutIndex(0));
        sender.SetMidiMessageType(c.type);
        sender.SetMidiChannel(3);
        sender.SetMidiControl(60);
        const int result = sender.SendValue(c.value);
        const auto sent = TakeMidi();
        // An unknown type is not an error: the open output receives nothing and the result is 0.
        if (c.expected.empty()) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(result, 0);
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], c.expected);
        }
    }
}

// A type without an OSC address does not suppress the datagram. It leaves with the literal text
// "[invalid]" as its address, while the MIDI side sends a regular note-off on channel 2, status
// 0x82.
TEST_F(MultiSenderTest, NoteOffWithoutOscTagHasInvalidAddressAndSendsNoteOff)
{
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Ok());
    MultiSender sender;
    ASSERT_TRUE(sender.SetMidiOutIndex(0));
    sender.SetMidiMessageType(Type::NoteOff);
    sender.SetMidiControl(64);
    sender.SetMidiChannel(2);
    EnableOscTo(sender, receiver);
    sender.SendValue(33);
    auto datagram = receiver.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(*datagram, ExpectedBundle("[invalid]", 64, 33));
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{{0x82, 64, 33}}));
}

// A MIDI output that, on each message, looks whether the OSC datagram of the same
// value has already arrived at the receiver.
class OrderProbeBackend : public Zuno::MidiBackend {
public:
    // The descriptor is borrowed from the receiver and never closed here, so the receiver has to
    // stay alive as long as messages are sent through this backend.
    explicit OrderProbeBackend(int fd) : fd(fd) {}
    std::vector<std::string> ListOutputs() override { return {"Probe"}; }
    std::unique_ptr<Zuno::MidiPort> OpenOutput(int index) override
    {
        // There is a single output, index 0. Null tells the caller that any other index cannot be
        // opened.
        if (index != 0)
            return nullptr;
        return std::make_unique<Port>(*this);
    }

    int fd;
    std::vector<bool> datagramWasThere;
    std::vector<Bytes> messages;

private:
    class Port : public Zuno::MidiPort {
    public:
        // The port writes its records into the backend it refers to, so they can still be read
        // once the port is gone. The backend must outlive its ports.
        explicit Port(OrderProbeBackend& owner) : owner(owner) {}
        bool Send(const uint8_t* bytes, size_t size) override
        {
            pollfd p{owner.fd, POLLIN, 0};
            // Waits up to 500 ms for the socket to become readable but does not read from it. The
            // datagram therefore stays queued for the test to receive later, and once it has
            // arrived the following calls return at once.
            owner.datagramWasThere.push_back(::poll(&p, 1, 500) == 1);
            owner.messages.emplace_back(bytes, bytes + size);
            return true;
        }
        OrderProbeBackend& owner;
    };
};

TEST_F(MultiSenderTest, ChannelAnyFansOutToSixteenChannelsAfterTheDatagram)
{
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Ok());
    auto probe = std::make_shared<OrderProbeBackend>(receiver.Fd());
    // The probe must be installed before an output is chosen, because the sender's port is to be
    // opened through it.
    Zuno::SetMidiBackend(probe);
    {
        // The sender lives in its own block, so it is gone before the probe's records are
        // examined.
        MultiSender sender;
        ASSERT_TRUE(sender.SetMidiOutIndex(0));
        sender.SetMidiMessageType(Type::ControlChange);
        sender.SetMidiControl(7);
        sender.SetMidiChannel(-1);
        EnableOscTo(sender, receiver);
        sender.SendValue(100);
    }
    std::vector<Bytes> expected;
    // Channel -1 becomes sixteen messages in ascending order, with status bytes 0xB0 to 0xBF.
    for (uint8_t c = 0; c < 16; ++c)
        expected.push_back({static_cast<uint8_t>(0xB0 | c), 7, 100});
    EXPECT_EQ(probe->messages, expected);
    ASSERT_EQ(probe->datagramWasThere.size(), 16u);
    // The first entry is the one that proves the order. The datagram stays unread in the socket,
    // so later entries would be true even if it had left after the first message.
    EXPECT_TRUE(probe->datagramWasThere[0]) << "OSC must leave before the first MIDI message";

    const auto datagrams = receiver.ReceiveAll();
    // The fan-out is a MIDI matter: OSC names the choice "Any" in the address and sends one
    // datagram, not sixteen.
    ASSERT_EQ(datagrams.size(), 1u);
    EXPECT_EQ(datagrams[0], ExpectedBundle("/control/Any/", 7, 100));
}

TEST_F(MultiSenderTest, OutputStatesNoneOpenAndSwitching)
{
    MultiSender sender;
    // None: closing nothing succeeds.
    EXPECT_TRUE(sender.SetMidiOutIndex(-1));
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);

    // Open output 1, then switch to output 0: only the new one receives.
    ASSERT_TRUE(sender.SetMidiOutIndex(1));
    EXPECT_EQ(sender.GetMidiOutIndex(), 1);
    sender.SendValue(10);
    // Switching needs no explicit close; choosing another index replaces the open output.
    ASSERT_TRUE(sender.SetMidiOutIndex(0));
    EXPECT_EQ(sender.GetMidiOutIndex(), 0);
    sender.SendValue(11);
    // TakeMessages is used instead of TakeMidi because the output index of each message matters
    // here, not just its bytes.
    auto messages = midi->TakeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].outputIndex, 1);
    EXPECT_EQ(messages[0].bytes, (Bytes{0x90, 0, 10}));
    EXPECT_EQ(messages[1].outputIndex, 0);
    EXPECT_EQ(messages[1].bytes, (Bytes{0x90, 0, 11}));

    // An output that does not exist leaves none open.
    EXPECT_FALSE(sender.SetMidiOutIndex(7));
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);
    EXPECT_EQ(sender.SendValue(12), 0);
    EXPECT_TRUE(TakeMidi().empty());

    // Closing an open output.
    ASSERT_TRUE(sender.SetMidiOutIndex(0));
    EXPECT_TRUE(sender.SetMidiOutIndex(-1));
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);
    sender.SendValue(13);
    EXPECT_TRUE(TakeMidi().empty());

    ASSERT_TRUE(sender.SetMidiOutIndex(1));
    // Ends in the same state as choosing -1: no index and no messages.
    sender.DestroyMidiConnection();
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);
    sender.SendValue(14);
    EXPECT_TRUE(TakeMidi().empty());
}

TEST_F(MultiSenderTest, LostOutputIsKeptAndReportedOnce)
{
    MultiSender sender;
    ASSERT_TRUE(sender.SetMidiOutIndex(1));
    // A poll with an unchanged device list must not raise an alert.
    Zuno::MidiDeviceWatcher::PollNow();
    EXPECT_TRUE(alerts.empty());

    midi->SetOutputs({"Recording Output 1"}); // output 1 unplugged
    // Polled twice while the device stays away: the loss is reported on the change, not again on
    // each poll.
    Zuno::MidiDeviceWatcher::PollNow();
    Zuno::MidiDeviceWatcher::PollNow();
    EXPECT_EQ(alerts, (std::vector<std::string>{"Multi Sender OnConnectionLost"}));
    // The index already reads -1, although the connection is still held. That is how the lost
    // state looks from outside.
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);

    // The kept connection still takes the values: once the device is back under its
    // name they reach it again, and the sender stays in the lost state.
    midi->SetOutputs({"Recording Output 1", "Recording Output 2"});
    // The return of the device adds no second alert.
    Zuno::MidiDeviceWatcher::PollNow();
    EXPECT_EQ(alerts.size(), 1u);
    midi->Clear();
    sender.SendValue(20);
    auto messages = midi->TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    // The message arrives at output 1, where the device is listed again, even though
    // GetMidiOutIndex still answers -1. The index therefore does not tell whether a value will go
    // out.
    EXPECT_EQ(messages[0].outputIndex, 1);
    EXPECT_EQ(messages[0].bytes, (Bytes{0x90, 0, 20}));
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);

    // Choosing an output again leaves the lost state.
    ASSERT_TRUE(sender.SetMidiOutIndex(0));
    EXPECT_EQ(sender.GetMidiOutIndex(), 0);
}

TEST_F(MultiSenderTest, TwoOutputsOfOneNameAreTwoDevices)
{
    // Two identical USB interfaces list under the same name.
    midi->SetOutputs({"USB MIDI Interface", "USB MIDI Interface"});
    Zuno::MidiDeviceWatcher::PollNow();
    MultiSender onFirst, onSecond, alsoOnSecond;
    ASSERT_TRUE(onFirst.SetMidiOutIndex(0));
    ASSERT_TRUE(onSecond.SetMidiOutIndex(1));
    ASSERT_TRUE(alsoOnSecond.SetMidiOutIndex(1));
    // Three senders but two ports: senders that choose the same output share a port, and equal
    // names must not merge the two devices into one.
    EXPECT_EQ(midi->OpenCount(), 2) << "one port per device, shared by its senders";

    // Choosing the second sends to the second device only, and the first to the first.
    onSecond.SendValue(1);
    alsoOnSecond.SendValue(2);
    onFirst.SendValue(3);
    auto messages = midi->TakeMessages();
    ASSERT_EQ(messages.size(), 3u);
    // The messages come back in sending order, two from the senders on the second device and then
    // one from the sender on the first.
    EXPECT_EQ(messages[0].outputIndex, 1);
    EXPECT_EQ(messages[1].outputIndex, 1);
    EXPECT_EQ(messages[2].outputIndex, 0);

    // One is unplugged: only the senders on the device that went are told.
    midi->SetOutputs({"USB MIDI Interface"});
    Zuno::MidiDeviceWatcher::PollNow();
    // Both senders on the lost device are told, which makes two alerts, while the sender on the
    // first device keeps its index. The name is still listed once, so the loss cannot be found by
    // asking whether the name is present; the number of devices with that name has to count.
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(onFirst.GetMidiOutIndex(), 0);
    EXPECT_EQ(onSecond.GetMidiOutIndex(), -1);
    EXPECT_EQ(alsoOnSecond.GetMidiOutIndex(), -1);
    onFirst.SendValue(4);
    messages = midi->TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].outputIndex, 0);
    EXPECT_EQ(messages[0].bytes, (Bytes{0x90, 0, 4}));
}

TEST_F(MultiSenderTest, LossOfAnotherConnectionIsIgnored)
{
    MultiSender sender;
    ASSERT_TRUE(sender.SetMidiOutIndex(0));
    // A second connection that this sender does not own, made directly and given back with
    // Destroy.
    Zuno::MidiOutConnection* other = Zuno::MidiOutConnection::Create(1);
    ASSERT_NE(other, nullptr);
    // The sender must compare the pointer with its own connection. Reacting to any report would
    // raise an alert and drop output 0, which is still working.
    sender.OnConnectionLost(other);
    sender.OnConnectionLost(nullptr);
    Zuno::MidiOutConnection::Destroy(other);
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(sender.GetMidiOutIndex(), 0);
}

TEST_F(MultiSenderTest, DestroyedSenderIsNoLongerToldOfLosses)
{
    {
        MultiSender sender;
        ASSERT_TRUE(sender.SetMidiOutIndex(1));
    }
    // The sender's output vanishes after the sender was destroyed. If its destructor left it
    // registered for losses, this poll would call into a dead object.
    midi->SetOutputs({});
    Zuno::MidiDeviceWatcher::PollNow();
    EXPECT_TRUE(alerts.empty());
}

// What SendValue returns on each path: the last MIDI send's result, whatever the OSC
// datagram did. A path that went missing (MIDI no longer sent, or OSC counted in the
// result) changes a row here.
enum class Osc { Off, Sent, Dropped };
// Both lost states begin with output 1 open and then unplugged. They differ in whether the device
// is listed again by the time the value is sent.
enum class Output { None, Open, LostAndGone, LostAndBack };

// The first fields set up the path. The last three are the return value of SendValue, the number
// of datagrams received and the number of MIDI messages sent.
struct PathCase {
    const char* name;
    Osc osc;
    Output output;
    Type type;
    int channel;
    int result;
    size_t datagrams;
    size_t midiMessages;
};

TEST_F(MultiSenderTest, SendValueResultOnEachPath)
{
    // The result is a success flag, not a count: sixteen messages on channel Any still give 1. A
    // sent datagram never raises it, so OSC without MIDI gives 0. The unknown type sends its
    // datagram but no MIDI message and gives 0 as well.
    const PathCase cases[] = {
        {"nothing enabled", Osc::Off, Output::None, Type::NoteOn, 0, 0, 0, 0},
        {"OSC sent, no MIDI output", Osc::Sent, Output::None, Type::NoteOn, 0, 0, 1, 0},
        {"OSC dropped, no MIDI output", Osc::Dropped, Output::None, Type::NoteOn, 0, 0, 0, 0},
        {"MIDI sent", Osc::Off, Output::Open, Type::ControlChange, 0, 1, 0, 1},
        {"OSC and MIDI sent", Osc::Sent, Output::Open, Type::ControlChange, 0, 1, 1, 1},
        {"OSC dropped, MIDI sent", Osc::Dropped, Output::Open, Type::ControlChange, 0, 1, 0, 1},
        {"channel Any: the last of sixteen", Osc::Sent, Output::Open, Type::PitchBend, -1, 1, 1, 16},
        {"type without a MIDI message", Osc::Sent, Output::Open, NoSuchType99, 0, 0, 1, 0},
        {"lost output, device gone", Osc::Sent, Output::LostAndGone, Type::NoteOn, 0, 0, 1, 0},
        {"lost output, device back", Osc::Off, Output::LostAndBack, Type::NoteOn, 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lost rows shorten the device list, so each row starts by restoring both outputs.
        midi->SetOutputs({"Recording Output 1", "Recording Output 2"});
        LoopbackReceiver receiver;
        ASSERT_TRUE(receiver.Ok());
        MultiSender sender;
        sender.SetMidiMessageType(c.type);
        sender.SetMidiChannel(c.channel);
        if (c.osc != Osc::Off) {
            EnableOscTo(sender, receiver);
            if (c.osc == Osc::Dropped)
                sender.SetOscPort(0); // no datagram can go to port 0
        }
        if (c.output != Output::None) {
            // Output 1 is the one taken off the list for the lost rows below.
            ASSERT_TRUE(sender.SetMidiOutIndex(1));
        }
        if (c.output == Output::LostAndGone || c.output == Output::LostAndBack) {
            midi->SetOutputs({"Recording Output 1"});
            Zuno::MidiDeviceWatcher::PollNow();
            // Makes sure the row has really reached the lost state; otherwise the "device back"
            // row could pass through a connection that was never lost.
            ASSERT_EQ(sender.GetMidiOutIndex(), -1);
            // No poll follows the device's return, so the send itself has to find it again.
            if (c.output == Output::LostAndBack)
                midi->SetOutputs({"Recording Output 1", "Recording Output 2"});
        }
        EXPECT_EQ(sender.SendValue(64), c.result);
        EXPECT_EQ(receiver.ReceiveAll(50).size(), c.datagrams);
        EXPECT_EQ(TakeMidi().size(), c.midiMessages);
        // The lost rows raise an alert that is expected here; it must not carry over into the next
        // row.
        alerts.clear();
    }
}

// Every value leaves within what its message type carries: clamped before the cast,
// never wrapped; the OSC datagram keeps the integer the unit computed.
struct ClampCase {
    // Names the expected result and, in many rows, the wrong one that plain bit cutting would
    // give.
    const char* name;
    Type type;
    int min;
    int max;
    float position;
    int unitValue;  // what the unit computes, and what OSC carries
    Bytes midi;     // channel 0, controller or note 60
};

TEST_F(MultiSenderTest, ValuesAreClampedToWhatTheirMessageCarries)
{
    // Keeping just the low seven bits would turn 200 into 72 (200 - 128), -9 into 119 (128 - 9)
    // and 70000 into 112. Clamping to 0..127 gives the nearest end instead. Pitch bend carries 14
    // bits, 0 to 16383, so the unit's own maximum of 16384 is already one too many and is sent as
    // 16383, which is 0x7F, 0x7F.
    const ClampCase cases[] = {
        {"-9 of -10..10 is 0, not 119", Type::ControlChange, -10, 10, 0.025f, -9, {0xB0, 60, 0}},
        {"-1 of -1..127 is 0, not 127", Type::NoteOn, -1, 127, 0.0f, -1, {0x90, 60, 0}},
        {"128 of 0..128 is 127, not 0", Type::ControlChange, 0, 128, 1.0f, 128, {0xB0, 60, 127}},
        {"200 of 0..200 is 127, not 72", Type::NoteOff, 0, 200, 1.0f, 200, {0x80, 60, 127}},
        {"inside the range unchanged", Type::PolyKeyPressure, -10, 10, 1.0f, 10, {0xA0, 60, 10}},
        {"program -5 is 0", Type::ProgramChange, -5, 300, 0.0f, -5, {0xC0, 0}},
        {"program 300 is 127", Type::ProgramChange, -5, 300, 1.0f, 300, {0xC0, 127}},
        {"pressure 70000 is 127, not 112", Type::Aftertouch, 0, 70000, 1.0f, 70000, {0xD0, 127}},
        {"pitch bend centre", Type::PitchBend, 0, 16384, 0.5f, 8192, {0xE0, 0x00, 0x40}},
        {"pitch bend 16384 is the top", Type::PitchBend, 0, 16384, 1.0f, 16384, {0xE0, 0x7F, 0x7F}},
        {"pitch bend -100 is the bottom, not the top", Type::PitchBend, -100, 20000, 0.0f, -100, {0xE0, 0x00, 0x00}},
        {"pitch bend 20000 is the top", Type::PitchBend, -100, 20000, 1.0f, 20000, {0xE0, 0x7F, 0x7F}},
        {"pitch bend 65536 is the top, not 0", Type::PitchBend, 0, 65536, 1.0f, 65536, {0xE0, 0x7F, 0x7F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackReceiver receiver;
        ASSERT_TRUE(receiver.Ok());
        ControlUnit* unit = ControlUnit::Create(ControlUnit::Type::Wire);
        MultiSender& sender = *unit->GetSender();
        // Set on the sender directly, which leaves the unit's range alone; the row supplies its
        // own range two lines further down.
        sender.SetMidiMessageType(c.type);
        sender.SetMidiControl(60);
        unit->SetRange(c.min, c.max);
        ASSERT_TRUE(sender.SetMidiOutIndex(0));
        EnableOscTo(sender, receiver);
        unit->OnTouch(ControlUnit::TouchEvent::Moved, c.position);
        // The unit does not clamp: it holds the full mapped value, and the limit is applied where
        // the MIDI message is made.
        EXPECT_EQ(unit->GetValue(), c.unitValue);
        EXPECT_EQ(TakeMidi(), std::vector<Bytes>{c.midi});
        auto datagram = receiver.Receive();
        ASSERT_TRUE(datagram.has_value());
        // The OSC argument is a 32-bit integer and keeps values such as -9 or 70000 as they are.
        // The address is asked from the sender because it differs by type and reads "[invalid]"
        // for NoteOff.
        EXPECT_EQ(*datagram, ExpectedBundle(sender.GetOscTag(), 60, c.unitValue));
        ControlUnit::Destroy(unit);
    }
}

TEST_F(MultiSenderTest, ControllerNoteAndChannelAreClampedToo)
{
    // The names give what cutting the bits would produce: 300 would become 44 and -1 would become
    // 127, while channel 16 would wrap to 0 and -2 to 14, the 15th. Channel -1 alone means Any, so
    // -2 gives a single message on channel 0 and no fan-out.
    struct {
        const char* name;
        int control;
        int channel;
        Bytes midi;
    } const cases[] = {
        {"controller 300 is 127, not 44", 300, 0, {0xB0, 127, 5}},
        {"controller -1 is 0, not 127", -1, 0, {0xB0, 0, 5}},
        {"channel 16 is the last, not the first", 7, 16, {0xBF, 7, 5}},
        {"channel -2 is the first, not the 15th", 7, -2, {0xB0, 7, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MultiSender sender;
        ASSERT_TRUE(sender.SetMidiOutIndex(0));
        sender.SetMidiMessageType(Type::ControlChange);
        sender.SetMidiControl(c.control);
        sender.SetMidiChannel(c.channel);
        // A clamped controller or channel still counts as a normal send, so the result is 1.
        EXPECT_EQ(sender.SendValue(5), 1);
        EXPECT_EQ(TakeMidi(), std::vector<Bytes>{c.midi});
    }
}

} // namespace
} // namespace ZunoCtrl::testing
