// Control units: value mapping, the touch unit, the factory and the registry of
// attached units and their listeners.
#include <algorithm>

#include <gtest/gtest.h>

#include "control/ControlUnit.h"
#include "control/ControlUnitDsp.h"
#include "tests/control/ControlTestSupport.h"

namespace ZunoCtrl::testing {
namespace {

using Type = ControlUnit::Type;
using Event = ControlUnit::TouchEvent;

// Owns one unit from the factory for the length of a scope. Copying is deleted because two holders
// would pass the same pointer to Destroy. Create returns null for a type it does not know, so test
// get() before using the arrow when the type is in doubt. The registry tests below detach their
// units by hand before the holders go out of scope.
struct UnitPtr {
    explicit UnitPtr(Type type) : unit(ControlUnit::Create(type)) {}
    ~UnitPtr() { ControlUnit::Destroy(unit); }
    UnitPtr(const UnitPtr&) = delete;
    UnitPtr& operator=(const UnitPtr&) = delete;
    ControlUnit* operator->() const { return unit; }
    ControlUnit* get() const { return unit; }
    ControlUnit* unit;
};

class ControlUnitTest : public ControlFixture {};

// One row of the mapping table: position is the normalized touch position, expected the integer
// the unit must hold afterwards.
struct RangeCase {
    int min;
    int max;
    float position;
    int expected;
};

TEST_F(ControlUnitTest, TouchValueIsMappedOntoTheRangeAndTruncated)
{
    // The value is min + position * (max - min), cut to an integer at the very end. Halfway
    // through 0..127 is 63.5 and gives 63, and 0.999 is 126.87 and gives 126. For -10..10 the
    // order matters: cutting the offset 0.5 first would give -10 instead of -9. The inverted range
    // has a negative span: 127 - 31.75 = 95.25, so 95.
    const RangeCase cases[] = {
        {0, 127, 0.0f, 0},
        {0, 127, 0.5f, 63},
        {0, 127, 1.0f, 127},
        {0, 127, 0.999f, 126},
        {0, 16384, 0.5f, 8192},
        {0, 16384, 1.0f, 16384},
        {-10, 10, 0.025f, -9},   // -9.5 truncated toward zero
        {-10, 10, 0.0f, -10},
        {127, 0, 0.25f, 95},     // an inverted range turns the direction round
        {127, 0, 1.0f, 0},
        {5, 5, 0.7f, 5},
    };
    for (const auto& c : cases) {
        // A fresh unit per row keeps the range and value of one row out of the next.
        UnitPtr unit(Type::Wire);
        unit->SetRange(c.min, c.max);
        unit->OnTouch(Event::Moved, c.position);
        EXPECT_EQ(unit->GetValue(), c.expected) << c.min << ".." << c.max << " at " << c.position;
    }
}

TEST_F(ControlUnitTest, ExtremeRangesDoNotOverflow)
{
    UnitPtr unit(Type::Wire);
    // The span of this range is 4294967295, which does not fit a signed 32-bit integer, so it has
    // to be computed in a wider type. A float cannot hold 2147483647 either: it rounds up to
    // 2147483648, which is out of range when cast back.
    unit->SetRange(INT32_MIN, INT32_MAX);
    unit->OnTouch(Event::Moved, 0.0f);
    EXPECT_EQ(unit->GetValue(), INT32_MIN);
    unit->OnTouch(Event::Moved, 1.0f);
    EXPECT_EQ(unit->GetValue(), INT32_MAX);
}

TEST_F(ControlUnitTest, EveryTouchSendsEvenWhenTheValueRepeats)
{
    UnitPtr unit(Type::Wire);
    // A new sender has no MIDI output, so one must be opened first or there would be no messages
    // to compare.
    ASSERT_TRUE(unit->GetSender()->SetMidiOutIndex(0));
    EXPECT_TRUE(unit->OnTouch(Event::Began, 1.0f));
    EXPECT_TRUE(unit->OnTouch(Event::Moved, 1.0f));
    EXPECT_TRUE(unit->OnTouch(Event::Ended, 0.0f));
    EXPECT_TRUE(unit->OnTouch(Event::Reset, 0.5f));
    // Four touches give four messages. The second repeats the first byte for byte, which shows
    // that equal values are not filtered out. Began, Moved, Ended and Reset take the same path
    // from position to value to message.
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{{0x90, 0, 127}, {0x90, 0, 127}, {0x90, 0, 0}, {0x90, 0, 63}}));
    // The unit keeps the touch position itself. Working back from the truncated value would give
    // 63 / 127, about 0.496, and fail here.
    EXPECT_FLOAT_EQ(unit->GetNormalizedValue(), 0.5f);
}

TEST_F(ControlUnitTest, TouchGoesOutOverOscAndMidi)
{
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Ok());
    UnitPtr unit(Type::Wire);
    MultiSender* sender = unit->GetSender();
    // Set through the unit rather than its sender, because the unit also adapts its maximum to the
    // type and passes the type on.
    unit->SetMidiMessageType(MidiMessageType::ControlChange);
    sender->SetMidiControl(74);
    sender->SetMidiChannel(5);
    ASSERT_TRUE(sender->SetMidiOutIndex(1));
    EnableOscTo(*sender, receiver);
    unit->OnTouch(Event::Moved, 0.5f);
    auto datagram = receiver.Receive();
    ASSERT_TRUE(datagram.has_value());
    // Both ways out carry the same truncated 63 (from 63.5). OSC puts the channel in the address
    // and the controller in the first argument, while MIDI puts the channel in the low half of the
    // status byte: 0xB0 | 5 = 0xB5.
    EXPECT_EQ(*datagram, ExpectedBundle("/control/5/", 74, 63));
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{{0xB5, 74, 63}}));
}

TEST_F(ControlUnitTest, PitchBendWidensTheRangeAndOtherTypesNarrowIt)
{
    UnitPtr unit(Type::Wire);
    // A minimum other than the default makes it visible that a change of type moves the maximum
    // alone.
    unit->SetMin(3);
    unit->SetMidiMessageType(MidiMessageType::PitchBend);
    EXPECT_EQ(unit->GetMax(), 16384);
    EXPECT_EQ(unit->GetMin(), 3); // left alone
    EXPECT_EQ(unit->GetSender()->GetMidiMessageType(), MidiMessageType::PitchBend);

    // With the minimum back at 0, half of 16384 is exactly 8192. That is 64 * 128 + 0, sent low
    // seven bits first: 0x00, then 0x40. A minimum of 3 would have given 8193 and missed the
    // centre.
    unit->SetMin(0);
    ASSERT_TRUE(unit->GetSender()->SetMidiOutIndex(0));
    unit->OnTouch(Event::Moved, 0.5f);
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{{0xE0, 0x00, 0x40}})); // the centre

    // Leaving pitch bend must bring the maximum back down from 16384, since a program number has
    // seven bits.
    unit->SetMidiMessageType(MidiMessageType::ProgramChange);
    EXPECT_EQ(unit->GetMax(), 127);
    EXPECT_EQ(unit->GetSender()->GetMidiMessageType(), MidiMessageType::ProgramChange);
}

TEST_F(ControlUnitTest, FactoryMakesEachTypeAndRefusesOthers)
{
    struct {
        Type type;
        bool dsp;
    } const cases[] = {{Type::Wire, false}, {Type::Blow, true}, {Type::Snap, true}, {Type::Proximity, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.type));
        UnitPtr unit(c.type);
        ASSERT_NE(unit.get(), nullptr);
        EXPECT_EQ(unit->GetType(), c.type);
        EXPECT_EQ(unit->IsDSP(), c.dsp);
        EXPECT_EQ(unit->GetMin(), 0);
        EXPECT_EQ(unit->GetMax(), 127);
        // From here on the rows check what any fresh unit starts with, whichever type was asked
        // for.
        EXPECT_EQ(unit->GetReceiverType(), ControlUnit::ReceiverContinuous);
        EXPECT_EQ(unit->GetControlUnitInterface(), nullptr);
        ASSERT_NE(unit->GetSender(), nullptr);
        EXPECT_EQ(unit->GetSender()->GetOscTag(), "/noteon/0/");
    }
    // The first value past the last type, and the largest a patch file can hold.
    EXPECT_EQ(ControlUnit::Create(static_cast<Type>(4)), nullptr);
    EXPECT_EQ(ControlUnit::Create(static_cast<Type>(0xffffffffu)), nullptr);
    // Destroy has to accept null: a UnitPtr whose type the factory refused passes null from its
    // destructor.
    ControlUnit::Destroy(nullptr);
}

TEST_F(ControlUnitTest, TouchUnitCannotBeDisabled)
{
    UnitPtr unit(Type::Wire);
    // False reports that the request was refused, and the unit stays enabled.
    EXPECT_FALSE(unit->SetEnabled(false));
    EXPECT_TRUE(unit->IsEnabled());
}

// The listener the sensor API holds for each attached unit, in attach order.
std::vector<std::pair<zuno::HarvesterListener*, std::vector<zuno::SensorType>>> Attached()
{
    return zuno::theSensorAPI().AttachedListeners();
}

TEST_F(ControlUnitTest, UnitsOfOneTypeShareOneListener)
{
    UnitPtr first(Type::Blow);
    UnitPtr second(Type::Blow);
    // The first unit of a type brings a listener into being and the second one joins it.
    // activeUnits maps a type to its listener, while activeItemsUnits lists the attached units
    // themselves in attach order.
    ControlUnit::AttachUnit(first.get());
    ControlUnit::AttachUnit(second.get());

    ASSERT_EQ(ControlUnit::activeUnits.size(), 1u);
    ControlUnit* listener = ControlUnit::activeUnits.at(Type::Blow);
    ASSERT_NE(listener, nullptr);
    // The listener is a further unit of the same type, not one of the attached ones, so any of
    // them can leave without taking the listener along.
    EXPECT_NE(listener, first.get());
    EXPECT_NE(listener, second.get());
    EXPECT_EQ(listener->GetType(), Type::Blow);
    auto attached = Attached();
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0].first, listener);
    EXPECT_EQ(attached[0].second, std::vector<zuno::SensorType>{zuno::AudioInput});
    EXPECT_EQ(ControlUnit::activeItemsUnits, (std::vector<ControlUnit*>{first.get(), second.get()}));

    ControlUnit::DetachUnit(first.get());
    // One unit of the type is still attached, so the listener must stay both in the map and at the
    // sensor API.
    EXPECT_EQ(Attached().size(), 1u);
    EXPECT_EQ(ControlUnit::activeUnits.size(), 1u);
    EXPECT_EQ(ControlUnit::activeItemsUnits, std::vector<ControlUnit*>{second.get()});

    // The last unit of the type takes the listener with it, out of the map and the sensor API
    // alike.
    ControlUnit::DetachUnit(second.get());
    EXPECT_TRUE(Attached().empty());
    EXPECT_TRUE(ControlUnit::activeUnits.empty());
    EXPECT_TRUE(ControlUnit::activeItemsUnits.empty());
}

TEST_F(ControlUnitTest, EachTypeGetsItsListenerWithItsSensors)
{
    UnitPtr wire(Type::Wire);
    UnitPtr snap(Type::Snap);
    UnitPtr proximity(Type::Proximity);
    UnitPtr blow(Type::Blow);
    for (ControlUnit* u : {wire.get(), snap.get(), proximity.get(), blow.get()})
        ControlUnit::AttachUnit(u);

    // The rows stand in attach order because they are compared by index. A touch unit gets a
    // listener too, but with an empty sensor list.
    const std::pair<Type, std::vector<zuno::SensorType>> expected[] = {
        {Type::Wire, {}},
        {Type::Snap, {zuno::AudioInput}},
        {Type::Proximity, {zuno::Proximity}},
        {Type::Blow, {zuno::AudioInput}},
    };
    auto attached = Attached();
    // Snap and Blow both listen to the audio input and still get one listener each: sharing goes
    // by unit type, not by sensor.
    ASSERT_EQ(attached.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(attached[i].first, ControlUnit::activeUnits.at(expected[i].first)) << i;
        EXPECT_EQ(attached[i].second, expected[i].second) << i;
    }

    // Detaching one type leaves the others registered, in order.
    ControlUnit::DetachUnit(snap.get());
    // Attached() was copied into a local, so it must be read again to see the change.
    attached = Attached();
    ASSERT_EQ(attached.size(), 3u);
    EXPECT_EQ(attached[0].first, ControlUnit::activeUnits.at(Type::Wire));
    EXPECT_EQ(attached[1].first, ControlUnit::activeUnits.at(Type::Proximity));
    EXPECT_EQ(attached[2].first, ControlUnit::activeUnits.at(Type::Blow));
    EXPECT_EQ(ControlUnit::activeItemsUnits, (std::vector<ControlUnit*>{wire.get(), proximity.get(), blow.get()}));

    for (ControlUnit* u : {wire.get(), proximity.get(), blow.get()})
        ControlUnit::DetachUnit(u);
    EXPECT_TRUE(Attached().empty());
}

TEST_F(ControlUnitTest, NullAndUnattachedUnitsChangeNothing)
{
    ControlUnit::AttachUnit(nullptr);
    ControlUnit::DetachUnit(nullptr);
    EXPECT_TRUE(Attached().empty());

    UnitPtr attached(Type::Snap);
    UnitPtr stranger(Type::Snap);
    ControlUnit::AttachUnit(attached.get());
    // The stranger has the same type as the attached unit but was never attached. Detaching must
    // therefore go by pointer: going by type alone would remove the listener the attached unit
    // still needs.
    ControlUnit::DetachUnit(stranger.get());
    EXPECT_EQ(Attached().size(), 1u);
    EXPECT_EQ(ControlUnit::activeItemsUnits, std::vector<ControlUnit*>{attached.get()});
    ControlUnit::DetachUnit(attached.get());
    EXPECT_TRUE(Attached().empty());
}

TEST_F(ControlUnitTest, ListenerIsMadeAgainAfterTheLastUnitLeft)
{
    UnitPtr unit(Type::Proximity);
    ControlUnit::AttachUnit(unit.get());
    ControlUnit::DetachUnit(unit.get());
    // The listener went away with the detach above, so this attach has to create and register
    // another one. Comparing the map with the sensor API below catches one of them being left
    // behind.
    ControlUnit::AttachUnit(unit.get());
    auto attached = Attached();
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0].first, ControlUnit::activeUnits.at(Type::Proximity));
    ControlUnit::DetachUnit(unit.get());
    EXPECT_TRUE(Attached().empty());
}

} // namespace
} // namespace ZunoCtrl::testing
