// The two-state controls: pad press and release per message type, the switch's
// toggling and display, and the multipad's grid, routing and pad numbers.
#include "ItemsTestSupport.h"

#include "control/ControlUnitDsp.h"
#include "engine/Button.h"
#include "patch/SerializablePatchData.h"

#include <cmath>

using namespace ZunoCtrl;
using itemstest::Bytes;
using itemstest::ControlChange;
using itemstest::ItemsTest;
using itemstest::NoteOn;
using itemstest::PitchBend;
using itemstest::ProgramChange;
using itemstest::RecordingObserver;

namespace {

using Messages = std::vector<Bytes>;

// Drives pads, switches and multipads with simulated touches or values set on their control units,
// then compares the exact MIDI messages, the pictures and the layout. A test places a control on
// the canvas and opens its MIDI output; touches sent through the harness then reach it at the
// world points that At works out. TakeMidi hands over what was sent since its last call and
// empties the record, so the order of touches and calls to it decides which messages a check sees.
// The multipad fixture builds on the pad fixture and adds a way to give the control area an exact
// size.
class ItemPadTest : public ItemsTest {
protected:
    ItemPad* PlacePad(zeng::Vec2 at = {100, 600})
    {
        ItemPad* pad = canvas->Place(ItemBase::CreateItem<ItemPad>(), at);
        OpenMidi(pad);
        return pad;
    }
};

// --- Pad ----------------------------------------------------------------------------

TEST_F(ItemPadTest, PressSendsTheMaximumAndReleaseWhatTheMessageTypeNeeds)
{
    struct Case {
        const char* what;
        MidiMessageType type;
        // Tests that leave this alone see 127 as the maximum of a note and 16383 as that of a
        // pitch bend.
        int velocity; // the maximum, as the MIDI settings set it; 0 keeps the type's own
        Messages sent;
    };
    // A release depends on the type: notes and control changes go to 0, a program change sends
    // nothing more, and a pitch bend returns to 8192, the middle of its 14-bit range. The last row
    // shows that this centre does not scale with the maximum: with 127 as the top value the
    // release is still 8192.
    const std::vector<Case> cases = {
        {"note on", MidiMessageType::NoteOn, 0, {NoteOn(60, 127), NoteOn(60, 0)}},
        {"control change", MidiMessageType::ControlChange, 100, {ControlChange(60, 100), ControlChange(60, 0)}},
        {"program change: the program stays", MidiMessageType::ProgramChange, 5, {ProgramChange(5)}},
        {"pitch bend: back to the centre", MidiMessageType::PitchBend, 0, {PitchBend(16383), PitchBend(8192)}},
        {"pitch bend with a small maximum", MidiMessageType::PitchBend, 127, {PitchBend(127), PitchBend(8192)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemPad* pad = PlacePad();
        ControlUnit* unit = pad->GetControlUnit();
        unit->SetMidiMessageType(c.type);
        // Set for every type, though program change and pitch bend messages have no place for it;
        // their expected bytes show that it is left out.
        unit->GetSender()->SetMidiControl(60);
        if (c.velocity)
            unit->SetMax(c.velocity);
        harness->tap(At(pad->GetPadButton()), 1);
        EXPECT_EQ(TakeMidi(), c.sent);
        // The next case places its pad at the same point, so this one has to go or the two would
        // overlap under the tap.
        pad->removeFromParent();
    }
}

TEST_F(ItemPadTest, ASlideOffThePadReleasesIt)
{
    ItemPad* pad = PlacePad();
    harness->touchBegan(At(pad->GetPadButton()), 1);
    // The finger is already far outside the pad when it lifts, so the release cannot depend on the
    // touch ending over the button. Without it the note would hang.
    harness->touchMoved({900, 100}, 1);
    harness->touchEnded({900, 100}, 1); // cancelled: released elsewhere
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(0, 127), NoteOn(0, 0)}));
}

TEST_F(ItemPadTest, APadHeldByTwoFingersIsReleasedByTheLast)
{
    ItemPad* pad = PlacePad();
    const zeng::Vec2 p = At(pad->GetPadButton());
    harness->touchBegan(p, 1);
    // Ten units away is still on the same pad. The second finger adds no second note on, because
    // the pad is already down.
    harness->touchBegan(p + zeng::Vec2(10, 10), 2);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(0, 127)}));
    // One finger remains, so the pad has to stay pressed and silent; the note off belongs to the
    // last finger.
    harness->touchEnded(p, 1);
    EXPECT_TRUE(TakeMidi().empty());
    harness->touchEnded(p, 2);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(0, 0)}));
}

TEST_F(ItemPadTest, ASlaveTheMastersReleaseNoLongerReachesIsReleasedOnTheNextFrame)
{
    ItemPad* master = PlacePad({100, 600});
    ItemPad* slave = PlacePad({300, 600});
    // A note of its own tells the slave's messages from the master's, which plays the default note
    // 0.
    slave->GetControlUnit()->GetSender()->SetMidiControl(62);
    for (ItemPad* pad : {master, slave})
        pad->SetGroupID(4);
    master->SetMaster(true);
    const zeng::Vec2 p = At(master->GetPadButton());
    harness->touchBegan(p, 1);
    // The press reaches the slave at once, within the same touch, and the master's message comes
    // first.
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(0, 127), NoteOn(62, 127)}));
    // The slave leaves the group while the finger is down: the master's release
    // is no longer handed to it.
    slave->SetGroupID(5);
    harness->touchEnded(p, 1);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(0, 0)}));
    // The slave's note off does not come with the touch event. It is sent while a frame is drawn,
    // when the slave finds that the press it was following has ended.
    harness->renderFrame();
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(62, 0)})) << "no note is left sounding";
    EXPECT_FALSE(slave->IsPlaying());
}

TEST_F(ItemPadTest, ThePictureFollowsASensorsValue)
{
    ItemPad* pad = PlacePad();
    pad->ChangeControlUnit(ControlUnit::Type::Snap);
    // Fetched after the change, since ChangeControlUnit gives the pad another unit and a pointer
    // taken before it would refer to the old one. The cast gives null if the new unit is of
    // another kind, which the assertion catches.
    auto* snap = dynamic_cast<ControlUnitDsp*>(pad->GetControlUnit());
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(pad->GetPadButton()->getNormalFile(), "padDefault.png");
    snap->TrySendValue(1.0f);
    // The picture is brought up to date by the frame, not by the value, so each value needs a
    // frame before its check.
    harness->renderFrame();
    EXPECT_EQ(pad->GetPadButton()->getNormalFile(), "padHover.png");
    snap->TrySendValue(0.0f);
    harness->renderFrame();
    EXPECT_EQ(pad->GetPadButton()->getNormalFile(), "padDefault.png");
    // Both notes arrive although the output was opened before the unit was changed, so the MIDI
    // settings carry over to the new unit.
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(0, 127), NoteOn(0, 0)}));
}

TEST_F(ItemPadTest, ColourTintsThePad)
{
    ItemPad* pad = PlacePad();
    EXPECT_EQ(pad->GetPadButton()->getColor(), Colors::Instance()->GetItemsColor(ITEM_GREEN));
    pad->SetColor(ITEM_ORANGE);
    EXPECT_EQ(pad->GetPadButton()->getColor(), Colors::Instance()->GetItemsColor(ITEM_ORANGE));
}

// --- Switch -------------------------------------------------------------------------

TEST_F(ItemPadTest, EachPressFlipsTheSwitchAndLettingGoSendsNothing)
{
    ItemSwitch* sw = canvas->Place(ItemBase::CreateItem<ItemSwitch>(), {100, 600});
    OpenMidi(sw);
    const zeng::Vec2 p = At(sw->GetControlContent());
    harness->touchBegan(p, 1);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(0, 127)}));
    EXPECT_TRUE(sw->IsOn());
    harness->touchEnded(p, 1);
    EXPECT_TRUE(TakeMidi().empty());
    // The second press sends the note off. The state flips when the finger goes down, so a release
    // has nothing to send in either state.
    harness->touchBegan(p, 1);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(0, 0)}));
    EXPECT_FALSE(sw->IsOn());
    harness->touchEnded(p, 1);
    EXPECT_TRUE(TakeMidi().empty());
}

TEST_F(ItemPadTest, SlaveSwitchesTakeTheMastersState)
{
    ItemSwitch* master = canvas->Place(ItemBase::CreateItem<ItemSwitch>(), {100, 600});
    ItemSwitch* inStep = canvas->Place(ItemBase::CreateItem<ItemSwitch>(), {300, 600});
    ItemSwitch* outOfStep = canvas->Place(ItemBase::CreateItem<ItemSwitch>(), {500, 600});
    for (ItemSwitch* sw : {master, inStep, outOfStep}) {
        OpenMidi(sw);
        sw->SetGroupID(5);
    }
    master->SetMaster(true);
    // Upright while the others lie flat: the state that is handed on does not depend on the
    // orientation.
    outOfStep->GetLayoutManager()->SetVertical(true);
    outOfStep->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Began, 1.0f); // already on
    // Drops whatever the preparation sent, so that the next check sees the tap alone.
    TakeMidi();
    harness->tap(At(master->GetControlContent()), 1);
    EXPECT_TRUE(master->IsOn());
    EXPECT_TRUE(inStep->IsOn());
    EXPECT_TRUE(outOfStep->IsOn()); // stays on, sends nothing
    // Two messages for three switches, as the one already on does not repeat its note. All three
    // play note 0, so the list proves how many were sent, not by whom.
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(0, 127), NoteOn(0, 127)}));
    harness->tap(At(master->GetControlContent()), 1);
    EXPECT_FALSE(master->IsOn());
    EXPECT_FALSE(inStep->IsOn());
    EXPECT_FALSE(outOfStep->IsOn());
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(0, 0), NoteOn(0, 0), NoteOn(0, 0)}));
}

TEST_F(ItemPadTest, ASwitchIsOnFromTheIntegerOne)
{
    ItemSwitch* sw = canvas->Place(ItemBase::CreateItem<ItemSwitch>(), {100, 600});
    // The value is scaled to 0..127 and cut to an integer before it is judged: 0.004 gives 0.508,
    // so 0 and off; 0.008 gives 1.016, so 1 and on. Rounding would already turn 0.004 into 1,
    // which is why that value is among the cases.
    for (const auto& [value, on] : std::vector<std::pair<float, bool>>{{0.004f, false}, {0.008f, true}, {0.0f, false}}) {
        sw->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, value);
        EXPECT_EQ(sw->IsOn(), on) << value;
    }
}

TEST_F(ItemPadTest, TheKnobShowsOnAndOffInBothOrientations)
{
    ItemSwitch* sw = canvas->Place(ItemBase::CreateItem<ItemSwitch>(), {300, 600});
    zeng::Layout* area = sw->GetControlContent();
    // A copy of the flat size. The area itself changes shape when the switch is turned, so the
    // upright size is read again later.
    const zeng::Size cs = area->getContentSize();
    // The knob's rectangle in the control area.
    auto knob = [&] {
        zeng::Button* b = sw->GetPadButton();
        // Rounded to whole units, so that a fraction left over from scaling does not fail the
        // exact comparison of rectangles.
        const zeng::Rect box = b->getBoundingBox();
        return zeng::Rect(std::round(box.origin.x), std::round(box.origin.y), std::round(box.size.width),
                          std::round(box.size.height));
    };
    auto set = [&](bool on) {
        // Setting the unit's value directly bypasses the touch handling of the switch, so the
        // display is refreshed by hand.
        sw->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, on ? 1.0f : 0.0f);
        sw->UpdateUI();
    };
    set(false);
    EXPECT_EQ(knob(), zeng::Rect(cs.width / 2, 0, cs.width / 2, cs.height)); // right half
    set(true);
    EXPECT_EQ(knob(), zeng::Rect(0, 0, cs.width / 2, cs.height)); // left half

    sw->GetLayoutManager()->SetVertical(true);
    ASSERT_TRUE(sw->GetLayoutManager()->IsVertical());
    const zeng::Size vs = area->getContentSize();
    // Turning swaps width and height, and the knob then covers half the height instead of half the
    // width.
    EXPECT_EQ(vs, zeng::Size(cs.height, cs.width));
    set(false);
    EXPECT_EQ(knob(), zeng::Rect(0, vs.height / 2, vs.width, vs.height / 2)); // upper half
    set(true);
    EXPECT_EQ(knob(), zeng::Rect(0, 0, vs.width, vs.height / 2)); // lower half
    EXPECT_NEAR(sw->GetSwitchBody()->getBoundingBox().size.width, vs.width, 1e-3);
}

// --- Multipad -----------------------------------------------------------------------

class ItemMultipadTest : public ItemPadTest {
protected:
    // At its default size the control area is 320 x 160, which makes eight pads in four columns
    // and two rows.
    ItemMultipad* PlaceMultipad(zeng::Vec2 at = {100, 700})
    {
        ItemMultipad* multipad = canvas->Place(ItemBase::CreateItem<ItemMultipad>(), at);
        OpenMidi(multipad);
        return multipad;
    }
    // Resizes so that the control area gets this size.
    static void SetArea(ItemMultipad* multipad, zeng::Size area)
    {
        // The item is taller than its control area by 64 when the area is narrower than 96,
        // otherwise by 32. An area of 240 x 170 thus needs an item of 240 x 202, and one of 80 x
        // 80 an item of 80 x 144.
        const float rows = area.width < 96 ? 64 : 32;
        multipad->setContentSize(zeng::Size(area.width, area.height + rows));
    }
};

TEST_F(ItemMultipadTest, TheGridFillsTheAreaWithWholePitches)
{
    struct Case {
        zeng::Size area;
        size_t pads;
        int selected;
    };
    // Pads are 80 x 80 and a partial one is not made: 240 x 170 holds 3 x 2 and leaves 10 units of
    // height unused. One unit less than 80 in either direction leaves no pad at all, and the
    // selection is then -1 instead of 0.
    const std::vector<Case> cases = {
        {{240, 170}, 6, 0}, {{320, 160}, 8, 0}, {{80, 80}, 1, 0}, {{79, 200}, 0, -1}, {{200, 79}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.width << " x " << c.area.height);
        // This multipad is not put on the canvas, so the RefPtr is what keeps it alive during the
        // case.
        zeng::RefPtr<ItemMultipad> multipad(ItemBase::CreateItem<ItemMultipad>());
        SetArea(multipad.get(), c.area);
        // Stops here if SetArea missed its target, as the pad counts would then mean nothing.
        ASSERT_EQ(multipad->GetControlContentSize(), c.area);
        EXPECT_EQ(multipad->GetPads().size(), c.pads);
        EXPECT_EQ(multipad->GetSelectedPadIndex(), c.selected);
        EXPECT_EQ(multipad->GetSelectedPad() != nullptr, c.selected >= 0);
    }
    // Row by row from the top, left to right.
    zeng::RefPtr<ItemMultipad> multipad(ItemBase::CreateItem<ItemMultipad>());
    SetArea(multipad.get(), {240, 170});
    const auto& pads = multipad->GetPads();
    for (size_t i = 0; i < pads.size(); ++i) {
        // A pad's position is its top left corner and y grows upwards, so the first row sits at
        // the area's full height. Pad 4 is in column 1 of row 1, at (80, 90).
        EXPECT_EQ(pads[i]->getPosition(), zeng::Vec2(80.0f * float(i % 3), 170 - 80.0f * float(i / 3))) << i;
        EXPECT_EQ(pads[i]->getContentSize(), zeng::Size(80, 80));
        EXPECT_EQ(pads[i]->GetControlContentSize(), zeng::Size(80, 80));
        EXPECT_FALSE(pads[i]->GetNameLabel()->isVisible());
        EXPECT_EQ(pads[i]->GetOwningControl(), multipad.get());
    }
}

TEST_F(ItemMultipadTest, EachPadPlaysTheMultipadsNoteOffsetByItsIndex)
{
    ItemMultipad* multipad = PlaceMultipad();
    multipad->GetControlUnit()->GetSender()->SetMidiControl(36);
    RecordingObserver observer;
    multipad->Attach(&observer);
    const auto& pads = multipad->GetPads();
    ASSERT_EQ(pads.size(), 8u);
    // Pad 5 plays 36 + 5 = 41 and pad 0 plays 36 itself. The higher pad goes first, so the
    // selection has to move back to 0.
    harness->tap(At(pads[5]), 1);
    harness->tap(At(pads[0]), 1);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(41, 127), NoteOn(41, 0), NoteOn(36, 127), NoteOn(36, 0)}));
    EXPECT_EQ(multipad->GetSelectedPadIndex(), 0);
    // The sender keeps the multipad's own note.
    EXPECT_EQ(multipad->GetControlUnit()->GetSender()->GetMidiControl(), 36);
    // Told on began (twice: before and after the selection), and on ended.
    EXPECT_EQ(observer.Count(EVENT_TOUCHED), 6);

    // Two pads held at once by two fingers.
    harness->touchBegan(At(pads[1]), 1);
    harness->touchBegan(At(pads[2]), 2);
    harness->touchEnded(At(pads[1]), 1);
    harness->touchEnded(At(pads[2]), 2);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(37, 127), NoteOn(38, 127), NoteOn(37, 0), NoteOn(38, 0)}));
    // The observer lives on the stack of this test and the multipad outlives it, so the link is
    // cut before the test returns.
    multipad->Detach(&observer);
}

TEST_F(ItemMultipadTest, PadNumbersBeyondTheMidiRangeSendNothing)
{
    ItemMultipad* multipad = PlaceMultipad();
    // Pad 2 reaches 127, the highest MIDI note. Pad 3 would need 128 and stays silent rather than
    // wrapping round or repeating 127.
    multipad->GetControlUnit()->GetSender()->SetMidiControl(125);
    const auto& pads = multipad->GetPads();
    harness->tap(At(pads[2]), 1);
    harness->tap(At(pads[3]), 1);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(127, 127), NoteOn(127, 0)}));
    // Program change carries no number: every pad sends.
    multipad->GetControlUnit()->SetMidiMessageType(MidiMessageType::ProgramChange);
    // Pad 7 would come to 132, which does not matter when the message has no note number.
    harness->tap(At(pads[7]), 1);
    EXPECT_EQ(TakeMidi(), (Messages{ProgramChange(127)}));
}

TEST_F(ItemMultipadTest, ATouchBetweenThePadsDoesNothing)
{
    ItemMultipad* multipad = PlaceMultipad();
    SetArea(multipad, {240, 170});
    const int before = multipad->GetSelectedPadIndex();
    // The lower row of pads ends 10 units above the bottom, so a tap 5 units up hits the control
    // area but no pad.
    harness->tap(At(multipad->GetControlContent(), 0.5f, 5.0f / 170), 1); // the strip below the pads
    EXPECT_TRUE(TakeMidi().empty());
    EXPECT_EQ(multipad->GetSelectedPadIndex(), before);
    // Called directly with the area, not a pad, as the touched widget: the multipad declines the
    // touch.
    EXPECT_FALSE(multipad->OnItemTouchBegan(multipad->GetControlContent(), zeng::Widget::TouchEventType::BEGAN));
}

TEST_F(ItemMultipadTest, APadsSettingsAreItsMultipads)
{
    ItemMultipad* multipad = PlaceMultipad();
    ItemPad* pad = multipad->GetPads()[3];
    // The same pointers, not equal copies: a change made through the pad is a change to the
    // multipad.
    EXPECT_EQ(pad->GetControlUnit(), multipad->GetControlUnit());
    EXPECT_EQ(pad->GetLayoutManager(), multipad->GetLayoutManager());
    pad->SetName("Drums");
    pad->SetColor(ITEM_BLUE);
    pad->SetGroupID(4);
    pad->SetMaster(true);
    EXPECT_EQ(multipad->GetName(), "Drums");
    EXPECT_EQ(multipad->GetColor(), ITEM_BLUE);
    EXPECT_EQ(multipad->GetGroupID(), 4);
    EXPECT_TRUE(multipad->IsMaster());
    for (ItemPad* each : multipad->GetPads())
        EXPECT_EQ(each->GetPadButton()->getColor(), Colors::Instance()->GetItemsColor(ITEM_BLUE));
    // A sensor mode chosen on the pad is the multipad's: no pad takes touches then.
    pad->ChangeControlUnit(ControlUnit::Type::Snap);
    EXPECT_EQ(multipad->GetControlUnit()->GetType(), ControlUnit::Type::Snap);
    harness->tap(At(pad), 1);
    EXPECT_TRUE(TakeMidi().empty());
    // Only the multipad's unit is attached.
    EXPECT_EQ(ControlUnit::activeItemsUnits, std::vector<ControlUnit*>{multipad->GetControlUnit()});
}

TEST_F(ItemMultipadTest, ALoadedMultipadPlaysAsSaved)
{
    SerializableItemData record;
    record.id = ITEM_ID_MULTIPAD;
    record.name = "Kit";
    record.x = 100;
    record.y = 700;
    record.magValue = 0;
    record.type = ControlUnit::Type::Wire;
    ControlUnit* unit = ControlUnit::Create(ControlUnit::Type::Wire);
    unit->GetSender()->SetMidiControl(40);
    unit->GetSender()->SetMidiChannel(9);
    // The output is stored in the record's unit, so this test makes no call to OpenMidi.
    ASSERT_TRUE(unit->GetSender()->SetMidiOutIndex(0));
    record.unit = unit;
    auto* multipad = dynamic_cast<ItemMultipad*>(ItemBase::DeserializeItem(&record));
    ASSERT_NE(multipad, nullptr);
    // Added directly and not through Place, because the record already carries the position.
    canvas->addChild(multipad, 10);
    // Pad 2 plays 40 + 2 = 42, on the saved channel 9.
    harness->tap(At(multipad->GetPads()[2]), 1);
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(42, 127, 9), NoteOn(42, 0, 9)}));
}

TEST_F(ItemMultipadTest, SizeAndOrientationSetTheGrid)
{
    ItemMultipad* multipad = PlaceMultipad({100, 600});
    RecordingObserver observer;
    multipad->Attach(&observer);
    // A selection other than the default 0, to show that a new grid does not reset it.
    harness->tap(At(multipad->GetPads()[6]), 1);
    ASSERT_EQ(multipad->GetSelectedPadIndex(), 6);
    observer.events.clear();

    multipad->GetLayoutManager()->ZoomPlus(); // 5 x 2
    EXPECT_EQ(multipad->GetPads().size(), 10u);
    // The index is kept, not the place: 6 was the third pad of the second row with four columns
    // and is the second one with five.
    EXPECT_EQ(multipad->GetSelectedPadIndex(), 6);
    EXPECT_EQ(observer.Count(EVENT_REFRESH), 1); // the panel reads the new pads
    multipad->GetLayoutManager()->ZoomPlus(); // 5 x 3
    EXPECT_EQ(multipad->GetPads().size(), 15u);
    multipad->GetLayoutManager()->ZoomMinus();
    multipad->GetLayoutManager()->ZoomMinus();
    EXPECT_EQ(multipad->GetPads().size(), 8u);

    // The position is the top left corner, so the centre lies half the width to the right and half
    // the height down.
    const zeng::Vec2 centre = multipad->getPosition() +
                              zeng::Vec2(multipad->getContentSize().width / 2, -multipad->getContentSize().height / 2);
    multipad->GetLayoutManager()->SetVertical(true);
    EXPECT_EQ(multipad->GetControlContentSize(), zeng::Size(160, 320));
    EXPECT_EQ(multipad->GetPads().size(), 8u);
    // At the top of the 320 high area, one pad to the right. With two columns there are four rows,
    // so the count stays at eight.
    EXPECT_EQ(multipad->GetPads()[1]->getPosition(), zeng::Vec2(80, 320)); // two across
    EXPECT_EQ(multipad->getPosition() + zeng::Vec2(multipad->getContentSize().width / 2,
                                                   -multipad->getContentSize().height / 2),
              centre);
    multipad->Detach(&observer);
}

TEST_F(ItemMultipadTest, AMasterMultipadPlaysTheSamePadOfItsSlaves)
{
    ItemMultipad* master = PlaceMultipad({100, 700});
    // The first multipad spans x from 100 to 420, so the two do not overlap.
    ItemMultipad* slave = PlaceMultipad({500, 700});
    master->SetGroupID(0);
    master->SetMaster(true);
    slave->SetGroupID(0);
    slave->GetControlUnit()->GetSender()->SetMidiControl(60);
    harness->tap(At(master->GetPads()[3]), 1);
    // The pad's index is shared, not its note: index 3 is note 3 on the master, which starts at 0,
    // and 63 on the slave, which starts at 60.
    EXPECT_EQ(TakeMidi(), (Messages{NoteOn(3, 127), NoteOn(63, 127), NoteOn(3, 0), NoteOn(63, 0)}));
    EXPECT_EQ(slave->GetSelectedPadIndex(), 3);
}

} // namespace
