// Sensor-driven units: receiver types, repeated-value suppression, clamping, the
// enable toggle, the input record and the fan-out of one detector step.
#include <algorithm>
#include <cmath>
#include <map>
#include <limits>

#include <gtest/gtest.h>

#include "control/ControlUnitDsp.h"
#include "tests/control/ControlTestSupport.h"

namespace ZunoCtrl::testing {
namespace {

using Type = ControlUnit::Type;
using Event = ControlUnit::TouchEvent;

// Owns one unit and destroys it at the end of the scope. The cast is unchecked, so only sensor
// types may be passed. Copying is deleted because two owners would destroy the same unit twice.
// Destroying does not detach, so an attached unit must be detached first.
struct DspPtr {
    explicit DspPtr(Type type) : unit(static_cast<ControlUnitDsp*>(ControlUnit::Create(type))) {}
    ~DspPtr() { ControlUnit::Destroy(unit); }
    DspPtr(const DspPtr&) = delete;
    DspPtr& operator=(const DspPtr&) = delete;
    ControlUnitDsp* operator->() const { return unit; }
    ControlUnitDsp* get() const { return unit; }
    ControlUnitDsp* unit;
};

class CountingInterface : public ControlUnitInterface {
public:
    void OnValueChanged() override { ++calls; }
    // A plain int is enough, because these tests deliver on their own thread.
    int calls = 0;
};

// One detector result, as the library would give it.
struct Step {
    uint8_t trigger = 0;
    uint8_t toggle = 0;
    std::vector<float> frames;
};

ADE_ZUNO_Output_Int_S RecordOf(Step& step)
{
    ADE_ZUNO_Output_Int_S out{};
    // The record points into the step's own vector, so the step must outlive it and keep its
    // frames unchanged. No frames give a null pointer with a count of 0.
    out.frameValues = step.frames.empty() ? nullptr : step.frames.data();
    out.frameValueCount = static_cast<uint32_t>(step.frames.size());
    out.triggerFlag = step.trigger;
    out.toggleFlag = step.toggle;
    return out;
}

class ControlUnitDspTest : public ControlFixture {
protected:
    // The values a unit sent as note-on velocities on output 0.
    std::vector<int> SentValues()
    {
        std::vector<int> values;
        // Taking the messages also empties the record, so each call returns only what was sent
        // since the last one. A message that is not three bytes long fails the test and adds no
        // value.
        for (const Bytes& m : TakeMidi()) {
            EXPECT_EQ(m.size(), 3u);
            if (m.size() == 3)
                values.push_back(m[2]);
        }
        return values;
    }
};

// Blow and snap share the microphone and differ only in their flag. A new unit starts enabled with
// the value 0.
TEST_F(ControlUnitDspTest, SensorUnitsHaveTheirKindFlagAndSensor)
{
    struct {
        Type type;
        int flag;
        zuno::SensorType sensor;
    } const cases[] = {
        {Type::Blow, 1, zuno::AudioInput},
        {Type::Snap, 2, zuno::AudioInput},
        {Type::Proximity, 4, zuno::Proximity},
    };
    for (const auto& c : cases) {
        DspPtr unit(c.type);
        EXPECT_EQ(unit->GetType(), c.type);
        EXPECT_EQ(unit->GetAlgoFlag(), c.flag);
        EXPECT_EQ(unit->GetSensorTypeRequired(), c.sensor);
        EXPECT_TRUE(unit->IsDSP());
        EXPECT_TRUE(unit->IsEnabled());
        EXPECT_FLOAT_EQ(unit->GetNormalizedValue(), 0.0f);
    }
}

constexpr auto Continuous = ControlUnit::ReceiverContinuous;
constexpr auto Momentary = ControlUnit::ReceiverMomentary;
constexpr auto Toggle = ControlUnit::ReceiverToggle;
// A receiver type that no control uses.
constexpr int32_t NoSuchReceiver = 3;

// One row of the table: the steps fed to a fresh unit and the values it must send. Rows that leave
// out the range use 0 to 127.
struct ReceiverCase {
    const char* name;
    Type type;
    int32_t receiver;
    std::vector<Step> steps;
    std::vector<int> expected;
    int min = 0;
    int max = 127;
};

TEST_F(ControlUnitDspTest, DetectorResultsBecomeValuesByReceiverType)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The toggle byte differs from the trigger byte only in the last step, where a pad must drop
    // to 0 although the toggle is still 1.
    const std::vector<Step> triggers = {{0, 0, {}}, {1, 1, {}}, {1, 1, {}}, {0, 1, {}}};
    // The trigger byte alternates against the toggle byte. A switch that read the trigger would
    // send 127, 0, 127, 0 instead of 127, 0.
    const std::vector<Step> toggles = {{1, 1, {}}, {0, 1, {}}, {1, 0, {}}, {0, 0, {}}};
    // Mapped to 0 to 127 and cut to whole numbers, 0.1 gives 12, its repeat is dropped and 0.5
    // gives 63. The second step has no frames and sends nothing, although its flags are set. In
    // the third, 1.7 gives 127 and -0.3 gives 0, NaN is another 0 and is dropped, and 0.999 gives
    // 126.
    const std::vector<Step> frames = {{1, 1, {0.1f, 0.1f, 0.5f}}, {1, 1, {}}, {0, 0, {1.7f, -0.3f, nan, 0.999f}}};
    const ReceiverCase cases[] = {
        // Continuous: every frame value of a blow, repeats and out-of-range values handled.
        {"blow slider", Type::Blow, Continuous, frames, {12, 63, 127, 0, 126}},
        {"snap slider", Type::Snap, Continuous, frames, {}},
        {"proximity slider", Type::Proximity, Continuous, frames, {}},
        // Momentary: the trigger byte; the repeated 127 is not sent again.
        {"blow pad", Type::Blow, Momentary, triggers, {0, 127, 0}},
        {"snap pad", Type::Snap, Momentary, triggers, {0, 127, 0}},
        {"proximity pad", Type::Proximity, Momentary, triggers, {0, 127, 0}},
        // Toggle: the toggle byte.
        {"blow switch", Type::Blow, Toggle, toggles, {127, 0}},
        {"snap switch", Type::Snap, Toggle, toggles, {127, 0}},
        {"proximity switch", Type::Proximity, Toggle, toggles, {127, 0}},
        // A receiver type no control uses gets nothing.
        {"unknown receiver", Type::Blow, NoSuchReceiver, frames, {}},
        // A range whose low end is -1 does not send its first value (it equals the start).
        {"pad -1..1", Type::Snap, Momentary, {triggers[0], triggers[1], triggers[2]}, {1}, -1, 1},
    };
    // Each row gets a new unit, because a unit remembers its last value and would suppress an
    // equal first value of the next row.
    for (const auto& c : cases) {
        DspPtr unit(c.type);
        CountingInterface told;
        unit->SetControlUnitInterface(&told);
        unit->SetReceiverType(c.receiver);
        unit->SetRange(c.min, c.max);
        ASSERT_TRUE(unit->GetSender()->SetMidiOutIndex(0));
        // The step is copied because the table is const, while the record needs a pointer to
        // writable frames.
        for (Step step : c.steps) {
            ADE_ZUNO_Output_Int_S out = RecordOf(step);
            unit->OnHarvesterBufferReadyInstance(&out);
        }
        const std::vector<int> sent = SentValues();
        EXPECT_EQ(sent, c.expected) << c.name;
        // The interface is told once for each value sent, so suppressed repeats must not reach it
        // either.
        EXPECT_EQ(told.calls, static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST_F(ControlUnitDspTest, ValuesAreClampedBeforeTheyAreMapped)
{
    struct {
        float in;
        float normalised;
        int sent;
    } const cases[] = {
        {1.7f, 1.0f, 127},
        {-0.3f, 0.0f, 0},
        {0.5f, 0.5f, 63},
        {std::numeric_limits<float>::infinity(), 1.0f, 127},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
    };
    for (const auto& c : cases) {
        // With a new unit for each case, a result of 0 is still a change and goes out. On a shared
        // unit the final NaN case could be hidden as a repeat after another 0.
        DspPtr unit(Type::Blow);
        ASSERT_TRUE(unit->GetSender()->SetMidiOutIndex(0));
        unit->TrySendValue(c.in);
        // The unit keeps the clamped input, not the raw one and not the rounded MIDI value: 0.5
        // stays 0.5 although 63 was sent.
        EXPECT_FLOAT_EQ(unit->GetNormalizedValue(), c.normalised) << c.in;
        EXPECT_EQ(SentValues(), std::vector<int>{c.sent}) << c.in;
    }
}

TEST_F(ControlUnitDspTest, TheEndOfATouchTogglesEnabled)
{
    DspPtr unit(Type::Snap);
    // Only the end of a touch is handled, which the return value shows; the other events return
    // false and leave the state alone.
    for (Event e : {Event::Began, Event::Moved, Event::Reset}) {
        EXPECT_FALSE(unit->OnTouch(e, 1.0f));
        EXPECT_TRUE(unit->IsEnabled());
    }
    // The touch value plays no part: 0.0 switches the unit off here and 1.0 switches it on again
    // below.
    EXPECT_TRUE(unit->OnTouch(Event::Ended, 0.0f));
    EXPECT_FALSE(unit->IsEnabled());
    EXPECT_TRUE(unit->OnTouch(Event::Ended, 1.0f));
    EXPECT_TRUE(unit->IsEnabled());
    EXPECT_TRUE(unit->SetEnabled(false));
    EXPECT_FALSE(unit->IsEnabled());
    // A touch sends nothing.
    EXPECT_TRUE(TakeMidi().empty());
    EXPECT_FLOAT_EQ(unit->GetNormalizedValue(), 0.0f);
}

TEST_F(ControlUnitDspTest, SensorRecordIsTheFirstBufferOfTheType)
{
    zuno::SensorData audio{zuno::AudioInput, 480, 0x1122334455667788ull, 48000, 7, 8, 9};
    zuno::SensorData near{zuno::Proximity, 0, 0, 50, 1, 1, 0};
    zuno::SensorData secondAudio{zuno::AudioInput, 1, 2, 3, 4, 5, 6};
    // The list starts with a null entry, which has to be skipped, and holds two audio buffers. The
    // first one, with 480 in its first word, must win over the second, with 1.
    std::vector<zuno::SensorData*> buffers{nullptr, &near, &audio, &secondAudio};

    ADE_ZUNO_Input_Int_S record{};
    ASSERT_TRUE(GetSensorData(&buffers, zuno::AudioInput, record));
    EXPECT_EQ(record.sensorType, zuno::AudioInput);
    EXPECT_EQ(record.word0, 480u);
    // The value fills all 64 bits, so a copy through a 32-bit field would show.
    EXPECT_EQ(record.word1, 0x1122334455667788ull);
    EXPECT_EQ(record.word2, 48000u);
    EXPECT_EQ(record.word3, 7u);
    EXPECT_EQ(record.word4, 8u);
    EXPECT_EQ(record.word5, 9u);

    // The same record is used again, so a successful call must overwrite what the audio buffer
    // left in it.
    ASSERT_TRUE(GetSensorData(&buffers, zuno::Proximity, record));
    EXPECT_EQ(record.sensorType, zuno::Proximity);
    EXPECT_EQ(record.word2, 50u);

    // A sensor without a buffer, an empty list and a null list all give false, so a caller has to
    // check the result before using the record.
    EXPECT_FALSE(GetSensorData(&buffers, zuno::Light, record));
    std::vector<zuno::SensorData*> empty;
    EXPECT_FALSE(GetSensorData(&empty, zuno::AudioInput, record));
    EXPECT_FALSE(GetSensorData(nullptr, zuno::AudioInput, record));
}

// A proximity reading: near when the distance is below the maximum range.
zuno::SensorData ProximityReading(bool isNear)
{
    return zuno::SensorData{zuno::Proximity, isNear ? 0u : 50u, 0, 50, 0, 1, 0};
}

class FanOutTest : public ControlUnitDspTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because it installs the MIDI backend on which the outputs
        // are then opened.
        ControlUnitDspTest::SetUp();
        for (auto* p : {&padA, &padB, &toggle, &blowPad}) {
            // The order of this list is the attach order, and the tests expect messages in that
            // order within one reading.
            ControlUnit::AttachUnit(p->get());
            ASSERT_TRUE((*p)->GetSender()->SetMidiOutIndex(0));
        }
        padA->SetReceiverType(ControlUnit::ReceiverMomentary);
        padB->SetReceiverType(ControlUnit::ReceiverMomentary);
        toggle->SetReceiverType(ControlUnit::ReceiverToggle);
        blowPad->SetReceiverType(ControlUnit::ReceiverMomentary);
        // Each unit's messages carry its own note number.
        padA->GetSender()->SetMidiControl(1);
        padB->GetSender()->SetMidiControl(2);
        toggle->GetSender()->SetMidiControl(3);
        blowPad->GetSender()->SetMidiControl(4);
    }
    void TearDown() override
    {
        // The units are members and are destroyed only after the teardown. They must leave the
        // active lists here, before the base teardown checks that those lists are empty.
        for (auto* p : {&padA, &padB, &toggle, &blowPad})
            ControlUnit::DetachUnit(p->get());
        ControlUnitDspTest::TearDown();
    }

    // The listener exists only while a unit of the type is attached; otherwise the lookup throws.
    ControlUnit* Listener(Type type) { return ControlUnit::activeUnits.at(type); }

    void Deliver(ControlUnit* listener, zuno::SensorData reading)
    {
        // The reading is this call's own copy and the delivery runs on the calling thread, so the
        // result can be read right afterwards without waiting.
        std::vector<zuno::SensorData*> buffers{&reading};
        listener->OnHarvesterBufferReady(&buffers);
    }

    // (note, value) of every message.
    std::vector<std::pair<int, int>> Sent()
    {
        // The note number tells which unit sent a message. Reading also empties the record.
        std::vector<std::pair<int, int>> out;
        for (const Bytes& m : TakeMidi())
            if (m.size() == 3)
                out.emplace_back(m[1], m[2]);
        return out;
    }

    DspPtr padA{Type::Proximity};
    DspPtr padB{Type::Proximity};
    DspPtr toggle{Type::Proximity};
    DspPtr blowPad{Type::Blow};
};

TEST_F(FanOutTest, OneDetectorStepReachesEveryUnitOfTheTypeInAttachOrder)
{
    ControlUnit* listener = Listener(Type::Proximity);
    // Called directly, without the harvester, the listener has no detector until this call.
    listener->Init(0, 50);
    Deliver(listener, ProximityReading(false));
    Deliver(listener, ProximityReading(true));
    // A second near reading changes neither the trigger nor the toggle, so it adds no message: the
    // four readings give 3 + 3 + 0 + 2 = 8.
    Deliver(listener, ProximityReading(true));
    Deliver(listener, ProximityReading(false));
    // The blow pad (another type) hears nothing; the toggle flips at the approach.
    const std::vector<std::pair<int, int>> expected = {
        {1, 0}, {2, 0}, {3, 0},       // far
        {1, 127}, {2, 127}, {3, 127}, // near: both pads and the switch
        {1, 0}, {2, 0},               // far again: the pads drop, the switch stays on
    };
    EXPECT_EQ(Sent(), expected);
}

TEST_F(FanOutTest, BuffersBeforeInitOrOfAnotherSensorAreDropped)
{
    ControlUnit* listener = Listener(Type::Proximity);
    Deliver(listener, ProximityReading(true)); // no detector yet
    EXPECT_TRUE(Sent().empty());

    listener->Init(0, 50);
    zuno::SensorData audio{zuno::AudioInput, 0, 0, 48000, 0, 0, 0};
    // A proximity listener that is handed only an audio buffer finds no reading of its own sensor
    // and has to drop the call.
    Deliver(listener, audio);
    std::vector<zuno::SensorData*> none;
    listener->OnHarvesterBufferReady(&none);
    listener->OnHarvesterBufferReady(nullptr);
    EXPECT_TRUE(Sent().empty());

    // A second Init keeps the detector (and its state).
    Deliver(listener, ProximityReading(true));
    listener->Init(0, 50);
    // Near before and after the second Init gives one message for each unit, because the repeated
    // 127 is suppressed.
    Deliver(listener, ProximityReading(true));
    const std::vector<std::pair<int, int>> expected = {{1, 127}, {2, 127}, {3, 127}};
    EXPECT_EQ(Sent(), expected);
}

TEST_F(FanOutTest, HarvesterDeliversTestSourceReadingsToTheUnits)
{
    // Attaching the first proximity unit has started the source. The test makes no Init call of
    // its own here; the path through the harvester has to provide the detector.
    ASSERT_TRUE(proximity->IsStarted());
    ASSERT_TRUE(proximity->PushProximity(50, 50, true));
    ASSERT_TRUE(proximity->PushProximity(0, 50, true));
    // Readings pass through the harvester and are not delivered within the push, so the messages
    // are complete only after this wait.
    ASSERT_TRUE(zuno::WaitForSensorDeliveries());
    const std::vector<std::pair<int, int>> expected = {
        {1, 0}, {2, 0}, {3, 0}, {1, 127}, {2, 127}, {3, 127},
    };
    EXPECT_EQ(Sent(), expected);
}

// Low-passed noise, as blowing across a microphone sounds, between two silences;
// 10 ms buffers at 48 kHz.
std::vector<std::vector<int16_t>> BlowRecording(int silentBefore, int blowing, int silentAfter)
{
    std::vector<std::vector<int16_t>> buffers;
    // A fixed seed makes the same recording on each run. The seed and the filter state live
    // outside the lambda, so the noise runs on from buffer to buffer without a jump.
    uint32_t seed = 12345;
    float low = 0.0f;
    auto buffer = [&](float amplitude) {
        std::vector<int16_t> samples(480);
        for (auto& s : samples) {
            // Unsigned arithmetic wraps at 32 bits, which this generator relies on.
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits, 0 to 16777215, are shifted to -8388608 to 8388607 and divided by
            // 8388608, giving a value from -1 up to just below 1.
            const float white = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / float(1 << 23);
            low += 0.12f * (white - low); // about 1 kHz
            // The factor 3 makes up for the level lost in the filter. At amplitude 0.5 the product
            // could reach 1.5 times full scale, and converting a float outside the 16-bit range is
            // undefined, hence the clamp before the cast.
            s = static_cast<int16_t>(std::clamp(amplitude * low * 32767.0f * 3.0f, -32767.0f, 32767.0f));
        }
        return samples;
    };
    // The silence is faint noise rather than zeros: 0.0005 * 32767 * 3 keeps it within 49 steps of
    // 0.
    for (int i = 0; i < silentBefore; ++i)
        buffers.push_back(buffer(0.0005f));
    for (int i = 0; i < blowing; ++i)
        buffers.push_back(buffer(0.5f));
    for (int i = 0; i < silentAfter; ++i)
        buffers.push_back(buffer(0.0005f));
    return buffers;
}

TEST_F(ControlUnitDspTest, OneBlowDetectorFeedsEveryBlowUnitThroughTheHarvester)
{
    DspPtr padA(Type::Blow);
    DspPtr padB(Type::Blow);
    DspPtr slider(Type::Blow);
    DspPtr snapPad(Type::Snap);
    int note = 1;
    // Notes 1 to 4 go to the units in this order. The slider keeps the receiver type it was
    // created with.
    for (auto* p : {&padA, &padB, &slider, &snapPad}) {
        ControlUnit::AttachUnit(p->get());
        ASSERT_TRUE((*p)->GetSender()->SetMidiOutIndex(0));
        (*p)->GetSender()->SetMidiControl(note++);
    }
    padA->SetReceiverType(ControlUnit::ReceiverMomentary);
    padB->SetReceiverType(ControlUnit::ReceiverMomentary);
    snapPad->SetReceiverType(ControlUnit::ReceiverMomentary);
    ASSERT_TRUE(audio->IsStarted());

    // Pushed in parts, each delivered before the next: the harvester keeps at most
    // 128 readings and drops the oldest, and the detector must hear the silence
    // before the blow (its first moments learn the room).
    const auto recording = BlowRecording(50, 80, 80);
    for (size_t i = 0; i < recording.size(); ++i) {
        ASSERT_TRUE(audio->PushAudio(recording[i], 48000));
        // Waits after buffers 50, 100, 150 and 200, so at most 50 are outstanding, and the first
        // wait falls exactly at the end of the opening silence. The last ten are awaited after the
        // loop.
        if (i % 50 == 49) {
            ASSERT_TRUE(zuno::WaitForSensorDeliveries());
        }
    }
    ASSERT_TRUE(zuno::WaitForSensorDeliveries());
    for (auto* p : {&padA, &padB, &slider, &snapPad})
        ControlUnit::DetachUnit(p->get());

    // Messages of the units interleave, so they are sorted by note; within one note the order of
    // sending is kept.
    std::map<int, std::vector<int>> byNote;
    for (const Bytes& m : TakeMidi())
        if (m.size() == 3)
            byNote[m[1]].push_back(m[2]);
    // Both pads: released, pressed by the blow, released when it ends.
    EXPECT_EQ(byNote[1], (std::vector<int>{0, 127, 0}));
    EXPECT_EQ(byNote[2], byNote[1]);
    // The slider follows the intensity: it rises above nothing and returns to 0.
    ASSERT_GE(byNote[3].size(), 3u);
    // More than 20 of 127 asks for an intensity of about 0.17 at the peak, clearly above the noise
    // of the silence.
    EXPECT_GT(*std::max_element(byNote[3].begin(), byNote[3].end()), 20);
    EXPECT_EQ(byNote[3].back(), 0);
    // The snap pad heard no snap in a blow.
    EXPECT_EQ(byNote[4], std::vector<int>{0});
}

} // namespace
} // namespace ZunoCtrl::testing
