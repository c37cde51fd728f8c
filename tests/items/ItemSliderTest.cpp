// The continuous controls played with fingers: the slider's drag, the knob's
// angle and dead sector, the wheel's spring-back, groups and several fingers.
#include "ItemsTestSupport.h"

#include <cmath>

using namespace ZunoCtrl;
using itemstest::Bytes;
using itemstest::ControlChange;
using itemstest::ItemsTest;
using itemstest::PitchBend;
using itemstest::RecordingObserver;

namespace {

// Plays sliders, knobs and wheels with simulated fingers and checks their normalised values, the
// MIDI bytes sent and where their parts are drawn. The fixture's helpers place a control, open its
// output and choose its message type; the tests then move fingers by fractions of the travel, so
// the expected value follows from the distance. Reading the sent messages also empties the record,
// so each check covers what happened since the one before. The knob fixture reuses the slider
// fixture and places one knob before each of its tests.
constexpr double Pi = 3.14159265358979323846;

class ItemSliderTest : public ItemsTest {
protected:
    // A control on the canvas sending control change `cc` on channel 1.
    template <class T>
    T* PlaceCC(zeng::Vec2 at, int cc)
    {
        T* control = canvas->Place(ItemBase::CreateItem<T>(), at);
        OpenMidi(control);
        control->GetControlUnit()->SetMidiMessageType(MidiMessageType::ControlChange);
        // Tests with several controls give each its own number, so a message shows who sent it.
        control->GetControlUnit()->GetSender()->SetMidiControl(cc);
        return control;
    }

    // A wheel on the canvas sending pitch bend on channel 1.
    ItemWheel* PlacePitchWheel()
    {
        ItemWheel* wheel = canvas->Place(ItemBase::CreateItem<ItemWheel>(), {200, 600});
        OpenMidi(wheel);
        wheel->GetControlUnit()->SetMidiMessageType(MidiMessageType::PitchBend);
        return wheel;
    }

    // The world y of a vertical slider's control area: its bottom and its travel.
    static float AreaBottom(ItemSlider* s) { return At(s->GetControlContent(), 0, 0).y; }
    static float Travel(ItemSlider* s)
    {
        // The thumb stays inside the area, so its centre travels the height less one thumb: 160 -
        // 37 = 123 at the default size.
        return s->GetControlContentSize().height - s->GetThumb()->getContentSize().height;
    }

    // The value of the last control change sent.
    int LastValue()
    {
        // Takes all waiting messages and keeps the last, so a second call without a new move gives
        // -1. No MIDI value is negative, which makes -1 a clear sign that nothing was sent.
        auto sent = TakeMidi();
        return sent.empty() ? -1 : sent.back()[2];
    }
};

// --- Slider -------------------------------------------------------------------------

TEST_F(ItemSliderTest, ThumbBarAndTrackShowTheValue)
{
    ItemSlider* slider = canvas->Place(ItemBase::CreateItem<ItemSlider>(), {200, 600});
    ASSERT_EQ(slider->GetControlContentSize(), zeng::Size(32, 160));
    // The default is the middle: 0.5 of 127 is 63.5, cut to 63.
    EXPECT_EQ(slider->GetControlUnit()->GetValue(), 63);
    EXPECT_EQ(slider->GetThumb()->getContentSize(), zeng::Size(67, 37));
    EXPECT_EQ(slider->GetThumb()->getPosition(), zeng::Vec2(16, 80));
    EXPECT_EQ(slider->GetBar()->getContentSize().height, 80);
    EXPECT_EQ(slider->GetBar()->getPosition(), zeng::Vec2(16, 122));
    // A third of 32 has no exact float, hence the tolerance here and exact comparisons elsewhere.
    EXPECT_NEAR(slider->GetTrack()->getContentSize().width, 32.0f / 3, 1e-3);
    EXPECT_EQ(slider->GetTrack()->getContentSize().height, 160);
    EXPECT_EQ(slider->GetTrack()->getPosition(), zeng::Vec2(16, 80));
}

TEST_F(ItemSliderTest, DragMovesTheValueByTheTravelAndStopsAtTheEnds)
{
    ItemSlider* slider = PlaceCC<ItemSlider>({200, 600}, 7);
    const float x = At(slider->GetThumb()).x;
    const float bottom = AreaBottom(slider);
    const float travel = Travel(slider);
    float y = At(slider->GetThumb()).y;
    harness->touchBegan({x, y}, 1);
    EXPECT_TRUE(TakeMidi().empty()); // a touch alone changes nothing

    // The finger starts on the thumb at 0.5, and a quarter of the travel adds 0.25.
    harness->touchMoved({x, y + travel / 4}, 1);
    EXPECT_EQ(LastValue(), 95); // 0.75
    // From the middle the bottom end is only 61.5 units away, so both this move and the next
    // finish below it.
    harness->touchMoved({x, y - 200}, 1); // far below the end
    EXPECT_EQ(LastValue(), 0);
    harness->touchMoved({x, y - 150}, 1); // still below: nothing accumulated
    EXPECT_EQ(LastValue(), 0);
    // The value rises again as soon as the finger is back above the area's bottom edge: half the
    // travel, 61.5 units above it, reads 0.5. If the overshoot had been added up, the value would
    // still be stuck at 0.
    harness->touchMoved({x, bottom + travel / 2}, 1); // up from the end at once
    EXPECT_EQ(LastValue(), 63);
    harness->touchMoved({x, bottom + travel / 2 + travel + 100}, 1);
    EXPECT_EQ(LastValue(), 127);
    harness->touchEnded({x, 700}, 1);
    EXPECT_TRUE(TakeMidi().empty()); // letting go sends nothing
    // At the top the thumb's centre stops half a thumb below the edge, at 141.5.
    EXPECT_EQ(slider->GetThumb()->getPositionY(), 160 - 37.0f / 2);
}

TEST_F(ItemSliderTest, ADragOnTheLabelMeasuresAgainstTheWholeControlAndStaysQuiet)
{
    ItemSlider* slider = PlaceCC<ItemSlider>({200, 600}, 7);
    RecordingObserver observer;
    slider->Attach(&observer);
    const zeng::Vec2 start = At(slider->GetNameLabel());
    // On the label the scale is the height of the whole control less the thumb, which is longer
    // than the slider's own travel. A quarter of this longer way gives the same 95.
    const float travel = slider->getContentSize().height - slider->GetThumb()->getContentSize().height;
    harness->touchBegan(start, 1);
    harness->touchMoved({start.x, start.y + travel / 4}, 1);
    harness->touchEnded({start.x, start.y + travel / 4}, 1);
    EXPECT_EQ(LastValue(), 95);
    EXPECT_EQ(observer.Count(EVENT_VALUE_CHANGED), 0);
    // One for the finger going down and one for it lifting.
    EXPECT_EQ(observer.Count(EVENT_TOUCHED), 2);
    slider->Detach(&observer);

    // On the thumb the same drag tells the observer.
    slider->Attach(&observer);
    // The count of value changes was still 0, so the two seen now come from the two steps of this
    // drag.
    harness->drag(At(slider->GetThumb()), At(slider->GetThumb()) + zeng::Vec2(0, 10), 2, 1);
    EXPECT_EQ(observer.Count(EVENT_VALUE_CHANGED), 2);
    slider->Detach(&observer);
}

TEST_F(ItemSliderTest, HorizontalSlidersFollowTheFingerAcross)
{
    ItemSlider* slider = PlaceCC<ItemSlider>({200, 600}, 7);
    slider->GetLayoutManager()->SetVertical(false);
    const zeng::Vec2 thumb = At(slider->GetThumb());
    // The thumb's content size keeps its upright measures when the slider is turned, so its height
    // is still its length along the travel.
    const float travel = slider->GetControlContentSize().width - slider->GetThumb()->getContentSize().height;
    harness->touchBegan(thumb, 1);
    // A quarter of the travel to the left lowers 0.5 to 0.25, sent as 31.
    harness->touchMoved(thumb + zeng::Vec2(-travel / 4, 40), 1); // up and down does nothing
    EXPECT_EQ(LastValue(), 31);
    harness->touchEnded(thumb, 1);
}

TEST_F(ItemSliderTest, SlavesFollowTheMastersNormalisedChange)
{
    ItemSlider* master = PlaceCC<ItemSlider>({100, 600}, 1);
    ItemSlider* slave = PlaceCC<ItemSlider>({300, 600}, 2);
    ItemSlider* otherGroup = PlaceCC<ItemSlider>({500, 600}, 3);
    slave->GetLayoutManager()->SetVertical(false); // across, and
    slave->GetLayoutManager()->SetMagValue(6);     // thicker
    // Away from the master's 0.5, so the test can tell a slave that takes over the change from one
    // that copies the value.
    slave->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, 0.2f);
    master->SetGroupID(1);
    master->SetMaster(true);
    slave->SetGroupID(1);
    otherGroup->SetGroupID(2);
    RecordingObserver observer;
    slave->Attach(&observer);
    // Clears anything the preparation sent; the observer is likewise attached only after the slave
    // has been set up.
    TakeMidi();

    const zeng::Vec2 start = At(master->GetThumb());
    harness->touchBegan(start, 1);
    // The master goes up by 0.25 and the slave by the same amount, from 0.2 to 0.45, sent as 57.
    // The slave's direction and thickness play no part, since the change is passed on as a
    // fraction.
    harness->touchMoved(start + zeng::Vec2(0, Travel(master) / 4), 1);
    EXPECT_NEAR(master->GetControlUnit()->GetNormalizedValue(), 0.75f, 1e-4);
    EXPECT_NEAR(slave->GetControlUnit()->GetNormalizedValue(), 0.45f, 1e-4);
    EXPECT_NEAR(otherGroup->GetControlUnit()->GetNormalizedValue(), 0.5f, 1e-6);
    // The finger goes from a quarter above its start to a quarter below, a change of -0.5. The
    // slave would land at -0.05 and is held at 0.
    harness->touchMoved(start - zeng::Vec2(0, Travel(master) / 4), 1);
    EXPECT_NEAR(master->GetControlUnit()->GetNormalizedValue(), 0.25f, 1e-4);
    EXPECT_NEAR(slave->GetControlUnit()->GetNormalizedValue(), 0.0f, 1e-6);
    harness->touchEnded(start, 1);
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{ControlChange(1, 95), ControlChange(2, 57), ControlChange(1, 31),
                                              ControlChange(2, 0)}));
    // The touch is the master's: the slave's observers (the properties panel) hear nothing.
    EXPECT_TRUE(observer.events.empty());
    slave->Detach(&observer);

    // A slave's own drag drives only itself.
    const zeng::Vec2 slaveThumb = At(slave->GetThumb());
    // Byte 1 of a control change is the controller number, so anything from the master would show
    // up as 1.
    harness->drag(slaveThumb, slaveThumb + zeng::Vec2(40, 0), 1, 2);
    for (const Bytes& m : TakeMidi())
        EXPECT_EQ(m[1], 2);
}

TEST_F(ItemSliderTest, TwoFingersPlayTwoSlidersIndependently)
{
    ItemSlider* a = PlaceCC<ItemSlider>({100, 600}, 10);
    ItemSlider* b = PlaceCC<ItemSlider>({300, 600}, 11);
    const zeng::Vec2 pa = At(a->GetThumb());
    const zeng::Vec2 pb = At(b->GetThumb());
    // Both sliders have the default size, so one quarter serves for both.
    const float quarter = Travel(a) / 4;
    harness->touchBegan(pa, 1);
    harness->touchBegan(pb, 2);
    harness->touchMoved(pa + zeng::Vec2(0, quarter), 1);
    harness->touchMoved(pb - zeng::Vec2(0, quarter), 2);
    harness->touchEnded(pa + zeng::Vec2(0, quarter), 1);
    // The second slider goes from 0.25 to 0, which shows that lifting finger 1 did not end the
    // drag of finger 2.
    harness->touchMoved(pb - zeng::Vec2(0, 2 * quarter), 2); // b goes on after a let go
    harness->touchEnded(pb, 2);
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{ControlChange(10, 95), ControlChange(11, 31), ControlChange(11, 0)}));
}

// --- Knob ---------------------------------------------------------------------------

class ItemKnobTest : public ItemSliderTest {
protected:
    void SetUp() override
    {
        // Runs first because PlaceCC needs the canvas of the base fixture. The centre is read
        // last, once the knob has its place.
        ItemSliderTest::SetUp();
        knob = PlaceCC<ItemKnob>({100, 700}, 20);
        centre = At(knob->GetControlContent());
    }

    // A point on the circle around the centre at `degrees` clockwise from straight up.
    zeng::Vec2 Clock(double degrees, float radius = 40) const
    {
        // Sine gives x and cosine gives y, the reverse of the usual order, because the angle
        // starts at straight up and grows clockwise: 90 degrees is 40 units to the right, 270 is
        // 40 to the left.
        const double rad = degrees * Pi / 180.0;
        return centre + zeng::Vec2(static_cast<float>(std::sin(rad)) * radius, static_cast<float>(std::cos(rad)) * radius);
    }

    float Value() const { return knob->GetControlUnit()->GetNormalizedValue(); }

    ItemKnob* knob = nullptr;
    zeng::Vec2 centre;
};

TEST_F(ItemKnobTest, TheValueFollowsTheFingersAngle)
{
    struct Case {
        const char* where;
        double degrees;
        float value;
    };
    // The finger's range starts at 230 degrees and runs clockwise for 310, over the top to 180.
    // Left is 40 of those 310 degrees, 0.129; straight up is 130, 0.419; right is 220, 0.710. The
    // 50 degrees from 180 to 230 are the dead sector.
    const std::vector<Case> cases = {
        {"left", 270, 0.129f},   {"above", 0, 0.419f},    {"25 past above", 25, 0.5f},
        {"right", 90, 0.710f},   {"below", 180, 1.0f},    {"50 past below", 230, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        knob->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, 0.5f); // start in the middle
        harness->touchBegan(centre, 1);
        // Reach the point along the circle from the left, so no move jumps the sector.
        harness->touchMoved(Clock(270), 1);
        harness->touchMoved(Clock(c.degrees), 1);
        EXPECT_NEAR(Value(), c.value, 0.002f);
        harness->touchEnded(Clock(c.degrees), 1);
    }
}

TEST_F(ItemKnobTest, TheDeadSectorStopsAJumpBetweenTheEnds)
{
    harness->touchBegan(centre, 1);
    harness->touchMoved(Clock(270), 1);
    harness->touchMoved(Clock(230), 1); // the minimum
    ASSERT_NEAR(Value(), 0.0f, 1e-4);
    TakeMidi();
    // 195 degrees lies 325 past the minimum, and 325 / 310 is 1.05. Taken as it stands, or cut to
    // 1, it would throw the knob from one end to the other, so the move is ignored and nothing is
    // sent.
    harness->touchMoved(Clock(195), 1); // across the bottom: reads 1.05
    EXPECT_NEAR(Value(), 0.0f, 1e-4);
    EXPECT_TRUE(TakeMidi().empty());
    harness->touchMoved(Clock(215), 1); // past the seam, the half next to the minimum reads 0
    EXPECT_NEAR(Value(), 0.0f, 1e-4);
    // A message with 0 did go out here, as silence would give -1. Unlike the move before, this one
    // was accepted.
    EXPECT_EQ(LastValue(), 0);
    harness->touchMoved(Clock(270), 1); // and on from there
    EXPECT_NEAR(Value(), 0.129f, 0.002f);
    harness->touchEnded(Clock(270), 1);
}

TEST_F(ItemKnobTest, PointerAndRingShowTheValue)
{
    struct Case {
        float value;
        float rotation;
        size_t ring;
    };
    // The pointer turns through 270 degrees, fewer than the 310 the finger covers. The ring has 17
    // pictures for 16 steps, so 0.5 shows picture 8 and 1.0 picture 16, and one picture is visible
    // at a time.
    for (const Case& c : std::vector<Case>{{0.0f, 0.0f, 0}, {0.5f, 135.0f, 8}, {1.0f, 270.0f, 16}}) {
        SCOPED_TRACE(c.value);
        knob->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, c.value);
        knob->UpdateUI();
        EXPECT_EQ(knob->GetThumb()->getRotation(), c.rotation);
        for (size_t i = 0; i < knob->GetOnPoints().size(); ++i)
            EXPECT_EQ(knob->GetOnPoints()[i]->isVisible(), i == c.ring) << i;
    }
    EXPECT_EQ(knob->GetOnPoints().size(), 17u);
    // The file names count from 1, the list from 0.
    EXPECT_EQ(knob->GetOnPoints()[16]->getBackgroundImageName(), "knobVOL17.png");
}

TEST_F(ItemKnobTest, ColourTintsPointerAndRingButNotTheBody)
{
    knob->SetColor(ITEM_RED);
    const zeng::Color3B red = Colors::Instance()->GetItemsColor(ITEM_RED);
    EXPECT_EQ(knob->GetThumb()->getColor(), red);
    for (zeng::Layout* overlay : knob->GetOnPoints())
        EXPECT_EQ(overlay->getColor(), red);
    EXPECT_EQ(knob->GetKnobBody()->getColor(), zeng::Color3B::WHITE);
}

// --- Wheel --------------------------------------------------------------------------

TEST_F(ItemSliderTest, TheWheelSpringsBackToTheCentreOnce)
{
    ItemWheel* wheel = PlacePitchWheel();
    const zeng::Vec2 start = At(wheel->GetThumb());
    harness->touchBegan(start, 1);
    harness->touchMoved(start + zeng::Vec2(0, 500), 1);
    // Lifted 300 units to the side, well off the wheel, and still the wheel has to return.
    harness->touchEnded(start + zeng::Vec2(300, 500), 1); // let go anywhere
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{PitchBend(16383), PitchBend(8192)}));
    EXPECT_EQ(wheel->GetThumb()->getPositionY(), wheel->GetControlContentSize().height / 2);
    // True if the name begins with "Wheel"; what follows is left open.
    EXPECT_EQ(wheel->GetName().rfind("Wheel", 0), 0u);

    // Driven by a sensor it ignores the finger and does not spring back.
    wheel->ChangeControlUnit(ControlUnit::Type::Blow);
    // No message at all, so neither the moves nor the release of this drag reach the wheel.
    harness->drag(start, start + zeng::Vec2(0, 50), 3, 1);
    EXPECT_TRUE(TakeMidi().empty());
}

TEST_F(ItemSliderTest, AWheelHeldByTwoFingersSpringsBackWhenTheLastLetsGo)
{
    ItemWheel* wheel = PlacePitchWheel();
    const zeng::Vec2 start = At(wheel->GetThumb());
    harness->touchBegan(start, 1);
    harness->touchBegan(start + zeng::Vec2(0, 5), 2);
    harness->touchMoved(start + zeng::Vec2(0, 500), 2);
    // Drops the bend of the second finger, so the checks below see just what the releases send.
    TakeMidi();
    harness->touchEnded(start, 1);
    EXPECT_TRUE(TakeMidi().empty()) << "the other finger still bends";
    harness->touchEnded(start + zeng::Vec2(0, 500), 2);
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{PitchBend(8192)}));
}

TEST_F(ItemSliderTest, AWheelHeldWhenItsUnitChangesSpringsBackFirst)
{
    ItemWheel* wheel = PlacePitchWheel();
    const zeng::Vec2 start = At(wheel->GetThumb());
    harness->touchBegan(start, 1);
    // Far enough down to reach 0, so the return to 8192 cannot be mistaken for a wheel that did
    // not move.
    harness->touchMoved(start - zeng::Vec2(0, 500), 1);
    wheel->ChangeControlUnit(ControlUnit::Type::Blow);
    harness->touchEnded(start, 1);
    // One return for the change of unit and the release together: the bend is not left at 0, and
    // lifting the finger afterwards does not centre it a second time.
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{PitchBend(0), PitchBend(8192)}));
}

} // namespace
