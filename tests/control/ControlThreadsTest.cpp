// The sensor thread against the interface thread: units attached and detached while
// buffers are delivered, and sender settings changed while a sensor-driven unit sends.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "control/ControlUnitDsp.h"
#include "tests/control/ControlTestSupport.h"

namespace ZunoCtrl::testing {
namespace {

using Type = ControlUnit::Type;

// Near is distance 0 and far is distance 50, equal to the maximum range of 50.
zuno::SensorData ProximityReading(bool isNear)
{
    return zuno::SensorData{zuno::Proximity, isNear ? 0u : 50u, 0, 50, 0, 1, 0};
}

// Tests here call the listener directly through a raw pointer, without the harvester in between.
// The listener must therefore stay alive from the start of delivery until the delivering thread is
// joined.
class ControlThreadsTest : public ControlFixture {
protected:
    // Calls the listener of `type` from a thread of its own, near and far in turn,
    // until stopped.
    void StartDelivering(ControlUnit* listener)
    {
        deliverer = std::thread([this, listener] {
            bool isNear = false;
            while (!stop.load()) {
                // The reading and the list are locals of one pass, so the listener may use the
                // pointers only during the call.
                zuno::SensorData reading = ProximityReading(isNear);
                std::vector<zuno::SensorData*> buffers{&reading};
                listener->OnHarvesterBufferReady(&buffers);
                isNear = !isNear;
                // Counted after the call returns, so a counted delivery has been handled
                // completely.
                deliveries.fetch_add(1);
            }
        });
    }
    void StopDelivering()
    {
        // Tests stop the thread themselves and the teardown does it again; the joinable check
        // makes the second call harmless. The flag is not reset, so a fixture can deliver only
        // once.
        stop.store(true);
        if (deliverer.joinable())
            deliverer.join();
    }
    void TearDown() override
    {
        // A failed assertion can leave a test early with the thread still running. It has to be
        // joined before the base teardown removes what it uses, and destroying a joinable thread
        // would end the whole process.
        StopDelivering();
        ControlFixture::TearDown();
    }
    // Waits until the deliverer has made `n` more deliveries.
    void AwaitDeliveries(int n)
    {
        // One delivery may already be under way at this moment and will be counted too. Waiting
        // for 2 therefore guarantees at least one that began after the call, with the settings
        // made before it.
        const int target = deliveries.load() + n;
        while (deliveries.load() < target)
            std::this_thread::yield();
    }

    std::thread deliverer;
    std::atomic<bool> stop{false};
    std::atomic<int> deliveries{0};
};

TEST_F(ControlThreadsTest, UnitsComeAndGoWhileBuffersAreDelivered)
{
    ControlUnit* keeper = ControlUnit::Create(Type::Proximity);
    keeper->SetReceiverType(ControlUnit::ReceiverMomentary);
    ASSERT_TRUE(keeper->GetSender()->SetMidiOutIndex(0));
    ControlUnit::AttachUnit(keeper); // keeps the listener alive throughout
    ControlUnit* listener = ControlUnit::activeUnits.at(Type::Proximity);
    // The detector must exist before delivery starts, because a listener drops buffers that arrive
    // before its Init.
    listener->Init(0, 50);
    StartDelivering(listener);

    for (int round = 0; round < 200; ++round) {
        ControlUnit* a = ControlUnit::Create(Type::Proximity);
        ControlUnit* b = ControlUnit::Create(Type::Proximity);
        a->SetReceiverType(ControlUnit::ReceiverMomentary);
        ASSERT_TRUE(a->GetSender()->SetMidiOutIndex(1));
        ControlUnit::AttachUnit(a);
        ControlUnit::AttachUnit(b);
        // Set after attaching, on purpose of the race: the unit may already be receiving values
        // when its receiver type changes.
        b->SetReceiverType(ControlUnit::ReceiverToggle);
        // Ten of the 200 rounds wait, so that a unit on output 1 surely hears a reading. The
        // others run straight through, which lets attach and detach fall at any point of a
        // delivery.
        if (round % 20 == 0)
            AwaitDeliveries(2);
        ControlUnit::DetachUnit(a);
        ControlUnit::Destroy(a); // deleted only after it left the list
        ControlUnit::DetachUnit(b);
        ControlUnit::Destroy(b);
    }
    // The thread holds a raw pointer to the listener, and detaching the last unit of the type
    // deletes the listener, so the thread has to end first.
    StopDelivering();
    ControlUnit::DetachUnit(keeper);
    ControlUnit::Destroy(keeper);
    EXPECT_TRUE(zuno::theSensorAPI().AttachedListeners().empty());

    // The units that came and went were heard while they were there.
    int onOutput1 = 0;
    // The keeper sends on output 0 and the second unit of a round has no output chosen, so
    // messages on output 1 come only from the first unit of a round.
    for (const auto& m : midi->Messages())
        onOutput1 += m.outputIndex == 1;
    EXPECT_GT(onOutput1, 0);
}

TEST_F(ControlThreadsTest, ListenersComeAndGoWhileTheHarvesterDelivers)
{
    // The first and last unit of the type make and delete the listener each round,
    // while a thread pushes readings through the sensor API's harvester.
    std::atomic<bool> pushing{true};
    std::thread pusher([&] {
        bool isNear = false;
        while (pushing.load()) {
            proximity->PushProximity(isNear ? 0 : 50, 50, true);
            isNear = !isNear;
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 100; ++round) {
        ControlUnit* unit = ControlUnit::Create(Type::Proximity);
        unit->SetReceiverType(ControlUnit::ReceiverMomentary);
        ASSERT_TRUE(unit->GetSender()->SetMidiOutIndex(0));
        ControlUnit::AttachUnit(unit);
        if (round % 10 == 0) {
            // At least one reading reaches this round's listener before it goes.
            ASSERT_TRUE(proximity->PushProximity(0, 50, true));
            ASSERT_TRUE(zuno::WaitForSensorDeliveries(5000));
        }
        ControlUnit::DetachUnit(unit);
        ControlUnit::Destroy(unit);
    }
    pushing.store(false);
    pusher.join();
    EXPECT_TRUE(zuno::theSensorAPI().AttachedListeners().empty());
    EXPECT_TRUE(ControlUnit::activeUnits.empty());
    // A new unit sends the first value it hears, even a 0. The ten rounds that wait for a
    // delivery, 0, 10 and so on up to 90, thus give at least one message each.
    EXPECT_GE(midi->Messages().size(), 10u);
}

class CountingInterface : public ControlUnitInterface {
public:
    void OnValueChanged() override { calls.fetch_add(1); }
    // Atomic because the delivering thread increments it while the test thread reads it.
    std::atomic<int> calls{0};
};

TEST_F(ControlThreadsTest, ControlIsSwappedAndClearedWhileSensorSendsRun)
{
    CountingInterface first;
    CountingInterface second;
    ControlUnit* unit = ControlUnit::Create(Type::Proximity);
    unit->SetControlUnitInterface(&first);
    ControlUnit::AttachUnit(unit);
    unit->SetReceiverType(ControlUnit::ReceiverMomentary);
    ControlUnit* listener = ControlUnit::activeUnits.at(Type::Proximity);
    listener->Init(0, 50);
    StartDelivering(listener);
    for (int round = 0; round < 300; ++round) {
        // The remainder picks the interface: 0 clears it, 1 sets the second and 2 sets the first.
        // The waiting rounds 1, 31, 61 and so on all have remainder 1, so the second one is set
        // while they wait.
        unit->SetControlUnitInterface(round % 3 == 0 ? nullptr : round % 3 == 1 ? &second : &first);
        if (round % 30 == 1) // with an interface set
            AwaitDeliveries(2);
    }
    // As a control goes: clear the interface, then detach, then delete.
    unit->SetControlUnitInterface(nullptr);
    // Once the interface is cleared, no call may still be on its way to the old one, or this sum
    // would be out of date at once. The four further deliveries show that it no longer moves; a
    // control can be deleted only if that holds.
    const int told = first.calls.load() + second.calls.load();
    AwaitDeliveries(4);
    EXPECT_EQ(first.calls.load() + second.calls.load(), told);
    StopDelivering();
    ControlUnit::DetachUnit(unit);
    ControlUnit::Destroy(unit);
    EXPECT_GT(told, 0);
}

TEST_F(ControlThreadsTest, SenderSettingsChangeWhileSensorSendsRun)
{
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Ok());
    resolver->Answer("localhost", "127.0.0.1");
    ControlUnit* unit = ControlUnit::Create(Type::Proximity);
    unit->SetReceiverType(ControlUnit::ReceiverMomentary);
    MultiSender* sender = unit->GetSender();
    sender->SetOscIp("127.0.0.1");
    sender->SetOscPort(receiver.Port());
    ControlUnit::AttachUnit(unit);
    ControlUnit* listener = ControlUnit::activeUnits.at(Type::Proximity);
    listener->Init(0, 50);
    StartDelivering(listener);

    const MidiMessageType types[] = {MidiMessageType::NoteOn, MidiMessageType::ControlChange,
                                     MidiMessageType::PitchBend, MidiMessageType::PolyKeyPressure};
    // The settings cycle with different lengths, so they meet in shifting combinations. Round 9,
    // for example, has ControlChange, channel -1, control 9, no MIDI output, OSC off, range 0 to
    // 109 and the toggle receiver.
    for (int round = 0; round < 400; ++round) {
        unit->SetMidiMessageType(types[round % 4]);
        sender->SetMidiChannel(round % 3 == 0 ? -1 : round % 16);
        sender->SetMidiControl(round % 128);
        sender->SetMidiOutIndex(round % 5 == 4 ? -1 : round % 2);
        sender->SetOscEnabled(round % 2 == 0);
        sender->SetOscIp(round % 2 ? "127.0.0.1" : "localhost");
        sender->SetOscPort(receiver.Port());
        sender->SetOscTag(round % 7 == 0 ? "/sensor/near/" : "");
        // The upper end runs from 100 to 126, so a value never needs more than the seven bits of a
        // MIDI data byte.
        unit->SetRange(0, 100 + round % 27);
        unit->SetReceiverType(round % 3 == 0 ? ControlUnit::ReceiverToggle : ControlUnit::ReceiverMomentary);
        // Multiples of 40 are also multiples of 5 and even, so MIDI output 0 is selected in each
        // waiting round and messages can be recorded.
        if (round % 40 == 0)
            AwaitDeliveries(2);
        // The OSC packets are only drained, not checked; the assertions below look at MIDI alone.
        receiver.Discard(256);
    }
    StopDelivering();
    ControlUnit::DetachUnit(unit);
    ControlUnit::Destroy(unit);

    // Every message that went out is a whole channel message of one of the types set.
    const auto messages = midi->Messages();
    EXPECT_FALSE(messages.empty());
    for (const auto& m : messages) {
        ASSERT_EQ(m.bytes.size(), 3u);
        // The upper half of the status byte is the message type and the lower half the channel, so
        // 0x95 becomes 0x90. A note-off status, 0x80, is not accepted here: a released note must
        // go out as a note-on with velocity 0.
        const uint8_t status = m.bytes[0] & 0xF0;
        EXPECT_TRUE(status == 0x90 || status == 0xB0 || status == 0xE0 || status == 0xA0) << int(status);
        EXPECT_LT(m.bytes[1], 0x80);
        EXPECT_LT(m.bytes[2], 0x80);
    }
}

TEST_F(ControlThreadsTest, OutputFollowsItsDeviceWhileSensorSendsRun)
{
    midi->SetOutputs({"Synth A", "Synth B"});
    ControlUnit* unit = ControlUnit::Create(Type::Proximity);
    unit->SetReceiverType(ControlUnit::ReceiverMomentary);
    MultiSender* sender = unit->GetSender();
    ASSERT_TRUE(sender->SetMidiOutIndex(1));
    ControlUnit::AttachUnit(unit);
    ControlUnit* listener = ControlUnit::activeUnits.at(Type::Proximity);
    listener->Init(0, 50);
    StartDelivering(listener);

    // Devices come and go before Synth B; its index follows it.
    for (int round = 0; round < 200; ++round) {
        // Zero, one or two devices are listed ahead of the synths. In round 2 the list is Extra 0,
        // Extra 1, Synth A, Synth B, so the sender's index must become 3.
        const int before = round % 3;
        std::vector<std::string> outputs;
        for (int i = 0; i < before; ++i)
            outputs.push_back("Extra " + std::to_string(i));
        outputs.push_back("Synth A");
        outputs.push_back("Synth B");
        midi->SetOutputs(outputs);
        // No frame loop runs in this test, so the sender is told to look at the changed list by
        // hand.
        sender->FollowMidiOutput();
        ASSERT_EQ(sender->GetMidiOutIndex(), before + 1) << round;
        if (round % 40 == 0)
            AwaitDeliveries(2);
    }
    midi->SetOutputs({"Synth A"});
    sender->FollowMidiOutput();
    EXPECT_EQ(sender->GetMidiOutIndex(), -1) << "gone";
    StopDelivering();
    ControlUnit::DetachUnit(unit);
    ControlUnit::Destroy(unit);

    // Everything went to the port opened on Synth B.
    const auto messages = midi->Messages();
    EXPECT_FALSE(messages.empty());
    // The recorded index is still that of the first selection although the sender's own index
    // moved between 1 and 3, so following a device must not reopen the port under its new number.
    for (const auto& m : messages)
        EXPECT_EQ(m.outputIndex, 1);
}

} // namespace
} // namespace ZunoCtrl::testing
