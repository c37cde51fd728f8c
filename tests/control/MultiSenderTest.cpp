// The multi sender: OSC addresses and datagrams, MIDI messages per type, the channel
// "Any" fan-out and the states of the MIDI output.
#include <gtest/gtest.h>

#include "control/MultiSender.h"
#include "platform/MidiOutConnection.h"
#include "tests/control/ControlTestSupport.h"

namespace ZunoCtrl::testing {
namespace {

using Type = MidiMessageType;

class MultiSenderTest : public ControlFixture {};

TEST_F(MultiSenderTest, NewSenderHasTheBuiltInDefaultsAndSendsNothing)
{
    MultiSender sender;
    EXPECT_EQ(sender.GetOscTag(), "/noteon/0/");
    EXPECT_EQ(sender.GetOscIp(), "192.168.1.100");
    EXPECT_EQ(sender.GetOscPort(), 5555);
    EXPECT_FALSE(sender.IsOscEnabled());
    EXPECT_EQ(sender.GetMidiMessageType(), Type::NoteOn);
    EXPECT_EQ(sender.GetMidiChannel(), 0);
    EXPECT_EQ(sender.GetMidiControl(), 0);
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);

    EXPECT_EQ(sender.SendValue(64), 0);
    EXPECT_TRUE(TakeMidi().empty());
    EXPECT_EQ(midi->OpenCount(), 0);
}

struct TagCase {
    unsigned type;
    int channel;
    const char* expected;
};

TEST_F(MultiSenderTest, BuiltOscAddressFollowsTypeAndChannel)
{
    const TagCase cases[] = {
        {144, 0, "/noteon/0/"},
        {176, -1, "/control/Any/"},
        {224, 15, "/pitchbend/15/"},
        {160, 3, "/aftertouch/3/"},
        {192, 9, "/program/9/"},
        {208, 1, "/polypressure/1/"},
        {128, 0, "[invalid]"},
        {99, 0, "[invalid]"},
        {128, -2, "[invalid]"}, // the type is looked at before the channel
        {144, -2, "[no channel]"},
        {176, -100, "[no channel]"},
    };
    for (const auto& c : cases) {
        MultiSender sender;
        sender.SetMidiMessageType(static_cast<Type>(c.type));
        sender.SetMidiChannel(c.channel);
        EXPECT_EQ(sender.GetOscTag(), c.expected) << "type " << c.type << " channel " << c.channel;
    }
}

TEST_F(MultiSenderTest, ExplicitOscTagReplacesTheBuiltAddress)
{
    MultiSender sender;
    sender.SetMidiMessageType(Type::NoteOff);
    sender.SetOscTag("/my/fader");
    EXPECT_EQ(sender.GetOscTag(), "/my/fader");
    sender.SetOscTag("");
    EXPECT_EQ(sender.GetOscTag(), "[invalid]");
}

TEST_F(MultiSenderTest, NoteOnBundleIsTheExact44ByteDatagram)
{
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

    osc::OutboundPacketStream packet = MultiSender::PackOSCValue(60, 127, "/noteon/0/");
    ASSERT_EQ(packet.Size(), 44u);
    EXPECT_EQ(Bytes(packet.Data(), packet.Data() + packet.Size()), expected);

    // The same bytes leave over UDP.
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Ok());
    MultiSender sender;
    sender.SetMidiControl(60);
    EnableOscTo(sender, receiver);
    sender.SendValue(127);
    auto datagram = receiver.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(*datagram, expected);
}

TEST_F(MultiSenderTest, ArgumentsAreBigEndianSigned32Bit)
{
    osc::OutboundPacketStream packet = MultiSender::PackOSCValue(-1, 0x01020304, "/x");
    const Bytes got(packet.Data(), packet.Data() + packet.Size());
    EXPECT_EQ(got, ExpectedBundle("/x", -1, 0x01020304));
    ASSERT_GE(got.size(), 8u);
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
    ASSERT_TRUE(sender.SetMidiOutIndex(0));
    EnableOscTo(sender, receiver);

    // Fits: sent whole.
    const std::string fits = "/" + std::string(899, 'a');
    sender.SetOscTag(fits);
    EXPECT_NO_THROW(sender.SendValue(5));
    auto first = receiver.Receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, ExpectedBundle(fits, 0, 5));

    // Does not fit: nothing on the network, nothing thrown, MIDI as usual.
    sender.SetOscTag("/" + std::string(MultiSender::OscBufferSize, 'b'));
    EXPECT_NO_THROW(sender.SendValue(6));
    EXPECT_FALSE(receiver.Receive(200).has_value());
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{{0x90, 0, 5}, {0x90, 0, 6}}));

    EXPECT_EQ(MultiSender::PackOSCValue(0, 0, std::string(5000, '/')).Size(), 0u);
}

struct TypeCase {
    unsigned type;
    int value;
    Bytes expected; // empty: nothing sent
};

TEST_F(MultiSenderTest, EachMessageTypeBecomesItsChannelMessage)
{
    // Channel 3, controller or note 60.
    const TypeCase cases[] = {
        {128, 100, {0x83, 60, 100}},
        {144, 100, {0x93, 60, 100}},
        {160, 100, {0xD3, 100}},      // channel pressure: the value only
        {176, 100, {0xB3, 60, 100}},
        {192, 100, {0xC3, 100}},      // program number is the value
        {208, 100, {0xA3, 60, 100}},  // per-note pressure
        {224, 8192, {0xE3, 0x00, 0x40}},
        {224, 0, {0xE3, 0x00, 0x00}},
        {99, 100, {}},
        {145, 100, {}},
    };
    for (const auto& c : cases) {
        MultiSender sender;
        ASSERT_TRUE(sender.SetMidiOutIndex(0));
        sender.SetMidiMessageType(static_cast<Type>(c.type));
        sender.SetMidiChannel(3);
        sender.SetMidiControl(60);
        const int result = sender.SendValue(c.value);
        const auto sent = TakeMidi();
        if (c.expected.empty()) {
            EXPECT_TRUE(sent.empty()) << "type " << c.type;
            EXPECT_EQ(result, 0) << "type " << c.type;
        } else {
            ASSERT_EQ(sent.size(), 1u) << "type " << c.type;
            EXPECT_EQ(sent[0], c.expected) << "type " << c.type;
        }
    }
}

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
    explicit OrderProbeBackend(int fd) : fd(fd) {}
    std::vector<std::string> ListOutputs() override { return {"Probe"}; }
    std::unique_ptr<Zuno::MidiPort> OpenOutput(int index) override
    {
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
        explicit Port(OrderProbeBackend& owner) : owner(owner) {}
        bool Send(const uint8_t* bytes, size_t size) override
        {
            pollfd p{owner.fd, POLLIN, 0};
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
    Zuno::SetMidiBackend(probe);
    {
        MultiSender sender;
        ASSERT_TRUE(sender.SetMidiOutIndex(0));
        sender.SetMidiMessageType(Type::ControlChange);
        sender.SetMidiControl(7);
        sender.SetMidiChannel(-1);
        EnableOscTo(sender, receiver);
        sender.SendValue(100);
    }
    std::vector<Bytes> expected;
    for (uint8_t c = 0; c < 16; ++c)
        expected.push_back({static_cast<uint8_t>(0xB0 | c), 7, 100});
    EXPECT_EQ(probe->messages, expected);
    ASSERT_EQ(probe->datagramWasThere.size(), 16u);
    EXPECT_TRUE(probe->datagramWasThere[0]) << "OSC must leave before the first MIDI message";

    const auto datagrams = receiver.ReceiveAll();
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
    ASSERT_TRUE(sender.SetMidiOutIndex(0));
    EXPECT_EQ(sender.GetMidiOutIndex(), 0);
    sender.SendValue(11);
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
    sender.DestroyMidiConnection();
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);
    sender.SendValue(14);
    EXPECT_TRUE(TakeMidi().empty());
}

TEST_F(MultiSenderTest, LostOutputIsKeptAndReportedOnce)
{
    MultiSender sender;
    ASSERT_TRUE(sender.SetMidiOutIndex(1));
    Zuno::MidiDeviceWatcher::PollNow();
    EXPECT_TRUE(alerts.empty());

    midi->SetOutputs({"Recording Output 1"}); // output 1 unplugged
    Zuno::MidiDeviceWatcher::PollNow();
    Zuno::MidiDeviceWatcher::PollNow();
    EXPECT_EQ(alerts, (std::vector<std::string>{"Multi Sender OnConnectionLost"}));
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);

    // The kept connection still takes the values: once the device is back under its
    // name they reach it again, and the sender stays in the lost state.
    midi->SetOutputs({"Recording Output 1", "Recording Output 2"});
    Zuno::MidiDeviceWatcher::PollNow();
    EXPECT_EQ(alerts.size(), 1u);
    midi->Clear();
    sender.SendValue(20);
    auto messages = midi->TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].outputIndex, 1);
    EXPECT_EQ(messages[0].bytes, (Bytes{0x90, 0, 20}));
    EXPECT_EQ(sender.GetMidiOutIndex(), -1);

    // Choosing an output again leaves the lost state.
    ASSERT_TRUE(sender.SetMidiOutIndex(0));
    EXPECT_EQ(sender.GetMidiOutIndex(), 0);
}

TEST_F(MultiSenderTest, LossOfAnotherConnectionIsIgnored)
{
    MultiSender sender;
    ASSERT_TRUE(sender.SetMidiOutIndex(0));
    Zuno::MidiOutConnection* other = Zuno::MidiOutConnection::Create(1);
    ASSERT_NE(other, nullptr);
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
    midi->SetOutputs({});
    Zuno::MidiDeviceWatcher::PollNow();
    EXPECT_TRUE(alerts.empty());
}

} // namespace
} // namespace ZunoCtrl::testing
