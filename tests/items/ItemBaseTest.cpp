// What every control shares: the standard widgets and their placement, the unit it
// owns and swaps, touch routing, the fingers it ends, the observer link, the
// selection mark, the red flash and rebuilding from a patch record.
#include "ItemsTestSupport.h"

#include "control/ControlUnitDsp.h"
#include "engine/Button.h"
#include "patch/SerializablePatchData.h"
#include "ui/ControlWithBackground.h"
#include "ui/ModalPanel.h"

#include <cmath>

using namespace ZunoCtrl;
using itemstest::Bytes;
using itemstest::ItemsTest;
using itemstest::NoteOn;
using itemstest::RecordingObserver;

namespace {

// The expected geometry below is built from this length: a label or icon row takes 2 * U = 32, and
// the gap U / 3 is about 5.33.
constexpr float U = 16.0f;

// The tolerance is absolute. Positions contain thirds such as U / 3 that a float cannot hold
// exactly, so exact equality could fail on rounding alone. A NaN compares false and therefore
// counts as a difference.
bool Near(float a, float b) { return std::fabs(a - b) < 0.01f; }

::testing::AssertionResult SameVec(const zeng::Vec2& actual, const zeng::Vec2& expected)
{
    if (Near(actual.x, expected.x) && Near(actual.y, expected.y))
        return ::testing::AssertionSuccess();
    // Returning an AssertionResult instead of a bool lets EXPECT_TRUE print both points, so a
    // layout failure shows how far off it is.
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") instead of (" << expected.x
                                         << ", " << expected.y << ")";
}

::testing::AssertionResult SameSize(const zeng::Size& actual, const zeng::Size& expected)
{
    if (Near(actual.width, expected.width) && Near(actual.height, expected.height))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.width << " x " << actual.height << " instead of "
                                         << expected.width << " x " << expected.height;
}

// Adds nothing to ItemsTest and only gives this suite its own name. The tests take the canvas, the
// scene and the input harness from the base, usually place one control, drive it by touches or
// direct calls, and compare the MIDI taken, the unit or the widgets.
class ItemBaseTest : public ItemsTest {};

// --- Standard widgets ---------------------------------------------------------------

TEST_F(ItemBaseTest, NarrowControlsShowTheIconOnTopAndWideOnesBesideTheLabel)
{
    ItemSlider* slider = ItemBase::CreateItem<ItemSlider>();
    canvas->Place(slider, {100, 600});
    // 32 - 5.33 = 26.67: the icon is a square that leaves a third of a unit of its row free.
    const float icon = 2 * U - U / 3;

    // Narrow case: icon and label each get a row of 32, so the control area keeps 224 - 64 = 160.
    // Positions are top-left corners with y pointing up: the icon starts at 224, the area at 192,
    // and the label at 224 - 32 - 160 - 5.33 = 26.67.
    slider->setContentSize(zeng::Size(64, 224));
    zeng::Layout* area = slider->GetControlContent();
    EXPECT_TRUE(SameSize(area->getContentSize(), {64, 160}));
    EXPECT_TRUE(SameVec(area->getPosition(), {0, 192}));
    EXPECT_TRUE(SameSize(slider->GetControlModeIcon()->getContentSize(), {icon, icon}));
    EXPECT_TRUE(SameVec(slider->GetControlModeIcon()->getPosition(), {32 - icon / 2, 224}));
    EXPECT_TRUE(SameSize(slider->GetNameLabel()->getContentSize(), {64, icon}));
    EXPECT_TRUE(SameVec(slider->GetNameLabel()->getPosition(), {0, 224 - 2 * U - 160 - U / 3}));

    // Wide case: icon and label share one row, so the area grows to 224 - 32 = 192 and starts at
    // the very top. The same slider is resized, which also shows that the layout is redone and not
    // only chosen at creation.
    slider->setContentSize(zeng::Size(128, 224));
    EXPECT_TRUE(SameSize(area->getContentSize(), {128, 192}));
    EXPECT_TRUE(SameVec(area->getPosition(), {0, 224}));
    EXPECT_TRUE(SameSize(slider->GetNameLabel()->getContentSize(), {128 - 2 * U, icon}));
    // One centred row: icon, a gap of U/3, the label.
    const float r = (icon + (128 - 2 * U) + U / 3) / 2;
    // Half the row is (26.67 + 96 + 5.33) / 2 = 64, so at this width the row fills the control
    // exactly: the icon starts at x = 0 and the label at x = 32, both with their top at 26.67.
    const float rowY = 224 - 192 - U / 3;
    EXPECT_TRUE(SameVec(slider->GetControlModeIcon()->getPosition(), {64 - r, rowY}));
    EXPECT_TRUE(SameVec(slider->GetNameLabel()->getPosition(), {64 - r + icon + U / 3, rowY}));
}

TEST_F(ItemBaseTest, ModeIconFollowsTheUnitKind)
{
    ItemPad* pad = canvas->Place(ItemBase::CreateItem<ItemPad>(), {100, 600});
    const std::vector<std::pair<ControlUnit::Type, std::string>> cases = {
        {ControlUnit::Type::Blow, "modeBlow.png"},
        {ControlUnit::Type::Snap, "modeSnap.png"},
        {ControlUnit::Type::Proximity, "modeGesture.png"},
        {ControlUnit::Type::Wire, "modeTouch.png"},
    };
    // A new pad starts with the touch picture. Wire is also the last case in the list, so the loop
    // proves that the picture comes back after the sensor kinds.
    EXPECT_EQ(pad->GetControlModeIcon()->getBackgroundImageName(), "modeTouch.png");
    for (const auto& [type, picture] : cases) {
        pad->ChangeControlUnit(type);
        EXPECT_EQ(pad->GetControlUnit()->GetType(), type);
        EXPECT_EQ(pad->GetControlModeIcon()->getBackgroundImageName(), picture);
    }
}

// --- Control unit -------------------------------------------------------------------

TEST_F(ItemBaseTest, ChangingTheModeKeepsTheSenderAndTheRange)
{
    ItemPad* pad = canvas->Place(ItemBase::CreateItem<ItemPad>(), {100, 600});
    OpenMidi(pad);
    // After the switch to Blow this pointer is only compared and not dereferenced, because the
    // control drops its old unit then.
    ControlUnit* touch = pad->GetControlUnit();
    MultiSender* sender = touch->GetSender();
    sender->SetMidiChannel(3);
    sender->SetMidiControl(60);
    touch->SetRange(10, 100);

    pad->ChangeControlUnit(ControlUnit::Type::Wire); // the same kind: nothing changes
    EXPECT_EQ(pad->GetControlUnit(), touch);

    pad->ChangeControlUnit(ControlUnit::Type::Blow);
    ControlUnit* blow = pad->GetControlUnit();
    ASSERT_NE(blow, touch);
    // It is the same sender object, not a copy, so the channel, the control number and the opened
    // MIDI output survive the swap along with it.
    EXPECT_EQ(blow->GetSender(), sender);
    EXPECT_EQ(blow->GetMin(), 10);
    EXPECT_EQ(blow->GetMax(), 100);
    // The receiver type follows the control that takes the unit: a pad makes it momentary, while
    // the slider in the next test makes its unit continuous.
    EXPECT_EQ(blow->GetReceiverType(), ControlUnit::ReceiverMomentary);
    // Only the new unit is attached, once.
    EXPECT_EQ(std::count(ControlUnit::activeItemsUnits.begin(), ControlUnit::activeItemsUnits.end(), blow), 1);
    // The list is shared by all units. With one control in the test, a second entry would mean
    // that the replaced unit is still registered.
    EXPECT_EQ(ControlUnit::activeItemsUnits.size(), 1u);

    pad->ChangeControlUnit(ControlUnit::Type::Wire);
    EXPECT_EQ(pad->GetControlUnit()->GetSender(), sender);
    EXPECT_EQ(sender->GetMidiOutIndex(), 0);
    // Empties the record of sent messages, so that the comparison below sees the tap and nothing
    // the mode changes may have sent.
    TakeMidi();
    harness->tap(At(pad->GetPadButton()));
    // The range set on the first unit shows in the notes: the press sends the maximum 100 and the
    // release the minimum 10, on control 60 and channel 3.
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{NoteOn(60, 100, 3), NoteOn(60, 10, 3)}));
}

TEST_F(ItemBaseTest, SetControlUnitTakesTheNewUnitAndDropsTheOld)
{
    ItemSlider* slider = canvas->Place(ItemBase::CreateItem<ItemSlider>(), {100, 600});
    ControlUnit* unit = ControlUnit::Create(ControlUnit::Type::Snap);
    // The slider owns the unit from here on, so the test must not delete it.
    slider->SetControlUnit(unit);
    EXPECT_EQ(slider->GetControlUnit(), unit);
    EXPECT_EQ(unit->GetControlUnitInterface() != nullptr, true);
    EXPECT_EQ(unit->GetReceiverType(), ControlUnit::ReceiverContinuous);
    // Comparing the whole list checks two things at once: the slider's first unit has left it, and
    // the new one was entered just once.
    EXPECT_EQ(ControlUnit::activeItemsUnits, std::vector<ControlUnit*>{unit});
    EXPECT_EQ(slider->GetControlModeIcon()->getBackgroundImageName(), "modeSnap.png");
}

TEST_F(ItemBaseTest, ProximityWithoutTheSensorFallsBackToTouchWithAMessage)
{
    // The second pass, with a sensor present, is the control case: it shows that the message and
    // the fallback come from the missing sensor and not from loading a proximity record as such.
    for (bool sensorPresent : {false, true}) {
        SCOPED_TRACE(sensorPresent);
        auto proximity = std::make_shared<zuno::TestSensorSource>(zuno::Proximity);
        zuno::SetSensorSource(zuno::Proximity, sensorPresent ? proximity : nullptr);
        SerializableItemData record;
        record.id = ITEM_ID_PAD;
        record.type = ControlUnit::Type::Proximity;
        record.unit = ControlUnit::Create(ControlUnit::Type::Proximity);
        record.unit->GetSender()->SetMidiControl(42);
        // The item has no parent here, so this reference is what keeps it alive for the checks.
        zeng::RefPtr<ItemBase> pad(ItemBase::DeserializeItem(&record));
        ASSERT_TRUE(pad);

        int messages = 0;
        for (zeng::Node* child : scene->getChildren()) {
            if (auto* modal = dynamic_cast<ModalPanel*>(child)) {
                ++messages;
                EXPECT_EQ(modal->GetMessageLabel()->getString(), "Proximity sensor isn't available on this device");
                modal->removeFromParent();
            }
        }
        EXPECT_EQ(messages, sensorPresent ? 0 : 1);
        // Only the kind of unit is replaced in the fallback. The sender's control number 42,
        // checked next, has to carry over to the touch unit.
        EXPECT_EQ(pad->GetControlUnit()->GetType(),
                  sensorPresent ? ControlUnit::Type::Proximity : ControlUnit::Type::Wire);
        // The settings read from the file stay.
        EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiControl(), 42);
        pad.reset();
        // Dropping the RefPtr may leave a reference in the autorelease pool. Clearing the pool
        // lets the control and its proximity unit go while the sensor source is still set, before
        // the next line takes it away.
        zeng::AutoreleasePool::getInstance()->clear();
        zuno::SetSensorSource(zuno::Proximity, nullptr);
    }
}

// --- Touches ------------------------------------------------------------------------

TEST_F(ItemBaseTest, SensorDrivenControlsIgnoreTouchesButTellTheirObservers)
{
    ItemPad* pad = canvas->Place(ItemBase::CreateItem<ItemPad>(), {100, 600});
    OpenMidi(pad);
    pad->ChangeControlUnit(ControlUnit::Type::Blow);
    RecordingObserver observer;
    pad->Attach(&observer);
    zeng::Widget* button = pad->GetPadButton();
    // False means the touch was not taken. The handlers are called directly first, since their
    // return values cannot be seen through the tap below.
    EXPECT_FALSE(pad->OnItemTouchBegan(button, zeng::Widget::TouchEventType::BEGAN));
    EXPECT_FALSE(pad->OnItemTouchMoved(button, zeng::Widget::TouchEventType::MOVED));
    EXPECT_FALSE(pad->OnItemTouchEnded(button, zeng::Widget::TouchEventType::ENDED));
    harness->tap(At(button));
    // The direct calls give two events and the tap two more. The MOVED call adds none, so moves
    // are not reported as touches.
    EXPECT_EQ(observer.Count(EVENT_TOUCHED), 4); // began and ended, twice
    EXPECT_TRUE(TakeMidi().empty());
    // The observer is a local that ends with this test, while the pad stays on the canvas, so the
    // pad must not keep a pointer to it.
    pad->Detach(&observer);
}

TEST_F(ItemBaseTest, ControlsOutsideACanvasIgnoreTouches)
{
    ItemPad* pad = ItemBase::CreateItem<ItemPad>();
    pad->setPosition(zeng::Vec2(100, 600));
    scene->addChild(pad);
    // With the output open, an empty MIDI record below means that the touch was ignored, not that
    // there was nowhere to send it.
    OpenMidi(pad);
    harness->tap(At(pad->GetPadButton()));
    EXPECT_TRUE(TakeMidi().empty());
    EXPECT_EQ(canvas->touchCalls, 0);
}

TEST_F(ItemBaseTest, EveryWidgetOfAControlReportsToTheCanvasOnBehalfOfTheControl)
{
    ItemSlider* slider = canvas->Place(ItemBase::CreateItem<ItemSlider>(), {100, 600});
    for (zeng::Node* widget : {static_cast<zeng::Node*>(slider->GetNameLabel()), static_cast<zeng::Node*>(slider->GetControlModeIcon()),
                               static_cast<zeng::Node*>(slider->GetThumb()), static_cast<zeng::Node*>(slider->GetTrack())}) {
        const int before = canvas->touchCalls;
        harness->tap(At(widget));
        // One tap makes two calls, began and ended. The count is taken afresh for each widget, so
        // one that stays silent cannot be hidden by another.
        EXPECT_EQ(canvas->touchCalls, before + 2);
    }
}

TEST_F(ItemBaseTest, ReleasePlayingEndsEveryFingerOnceWithTheCurrentSettings)
{
    ItemPad* pad = canvas->Place(ItemBase::CreateItem<ItemPad>(), {100, 600});
    OpenMidi(pad);
    pad->GetControlUnit()->GetSender()->SetMidiControl(50);
    harness->touchBegan(At(pad->GetPadButton()), 1);
    // A second finger on the same pad. It adds no note of its own: the expected record holds one
    // press and one release for both fingers.
    harness->touchBegan(At(pad->GetPadButton(), 0.3f, 0.3f), 2);
    EXPECT_TRUE(pad->IsPlaying());
    pad->ReleasePlaying();
    EXPECT_FALSE(pad->IsPlaying());
    pad->ReleasePlaying(); // nothing left to end
    // The fingers are lifted only after ReleasePlaying has ended them. These late phases must not
    // send a second release.
    harness->touchEnded(At(pad->GetPadButton()), 1);
    harness->touchEnded(At(pad->GetPadButton()), 2);
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{NoteOn(50, 127), NoteOn(50, 0)}));
}

TEST_F(ItemBaseTest, AControlLeavingTheSceneReleasesItsFingers)
{
    ItemPad* pad = canvas->Place(ItemBase::CreateItem<ItemPad>(), {100, 600});
    OpenMidi(pad);
    harness->touchBegan(At(pad->GetPadButton()), 1);
    // The pad may be destroyed here, as the canvas may have held the last reference. That is why
    // the finger is lifted at a literal point below instead of at the pad's button.
    pad->removeFromParent();
    harness->touchEnded({150, 550}, 1);
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{NoteOn(0, 127), NoteOn(0, 0)}));
}

TEST_F(ItemBaseTest, AUnitChangeWhileHeldReleasesWithTheOldUnit)
{
    ItemPad* pad = canvas->Place(ItemBase::CreateItem<ItemPad>(), {100, 600});
    OpenMidi(pad);
    harness->touchBegan(At(pad->GetPadButton()), 1);
    // The swap itself has to end the held note through the unit that started it. Otherwise the
    // note would hang, since the new unit knows nothing of the finger, and lifting the finger
    // afterwards must add nothing.
    pad->ChangeControlUnit(ControlUnit::Type::Snap);
    harness->touchEnded(At(pad->GetPadButton()), 1);
    EXPECT_EQ(TakeMidi(), (std::vector<Bytes>{NoteOn(0, 127), NoteOn(0, 0)}));
}

TEST_F(ItemBaseTest, APhaseOfAFingerThatDidNotBeginHerePlaysNothing)
{
    ItemPad* pad = canvas->Place(ItemBase::CreateItem<ItemPad>(), {100, 600});
    OpenMidi(pad);
    zeng::Widget* button = pad->GetPadButton();
    // As when a touch began in edit mode and the canvas switched to play meanwhile.
    EXPECT_TRUE(pad->OnItemTouchEnded(button, zeng::Widget::TouchEventType::ENDED));
    EXPECT_TRUE(TakeMidi().empty());
}

// --- Properties ---------------------------------------------------------------------

TEST_F(ItemBaseTest, NoGroupMeansNoMaster)
{
    ItemKnob* knob = canvas->Place(ItemBase::CreateItem<ItemKnob>(), {100, 600});
    knob->SetGroupID(2);
    knob->SetMaster(true);
    EXPECT_TRUE(knob->IsMaster());
    // Moving from one group to another keeps the master mark. Only leaving groups altogether, with
    // -1, clears it.
    knob->SetGroupID(3);
    EXPECT_TRUE(knob->IsMaster());
    knob->SetGroupID(-1);
    EXPECT_FALSE(knob->IsMaster());
    EXPECT_EQ(knob->GetGroupID(), -1);
}

TEST_F(ItemBaseTest, SelectionPutsTheNameOnTheHighlight)
{
    ItemKnob* knob = canvas->Place(ItemBase::CreateItem<ItemKnob>(), {100, 600});
    TextWithBackground* label = knob->GetNameLabel();
    EXPECT_EQ(label->getBackgroundColorType(), zeng::Layout::BackgroundColorType::NONE);
    knob->Select(true);
    EXPECT_EQ(label->getBackgroundColorType(), zeng::Layout::BackgroundColorType::SOLID);
    EXPECT_EQ(label->getBackgroundColor(), Colors::Instance()->GetUIColor(UI_HIGHLIGHT));
    knob->Select(false);
    EXPECT_EQ(label->getBackgroundColorType(), zeng::Layout::BackgroundColorType::NONE);
}

TEST_F(ItemBaseTest, CollisionFlashTintsAllButTheNameAndFades)
{
    ItemPad* pad = canvas->Place(ItemBase::CreateItem<ItemPad>(), {100, 600});
    pad->LaunchCollisionAnimation();
    harness->advanceFrames(3); // the 0.05 s tint to red
    EXPECT_EQ(pad->GetControlContent()->getColor(), zeng::Color3B(180, 20, 20));
    EXPECT_EQ(pad->GetControlModeIcon()->getColor(), zeng::Color3B(180, 20, 20));
    // Checked at the moment the other parts are red, so white here means that the name was left
    // out of the tint, not that it has already faded back.
    EXPECT_EQ(pad->GetNameLabel()->getColor(), zeng::Color3B::WHITE);
    harness->advanceSeconds(0.3f);
    EXPECT_EQ(pad->GetControlContent()->getColor(), zeng::Color3B::WHITE);
    EXPECT_EQ(pad->GetControlModeIcon()->getColor(), zeng::Color3B::WHITE);
}

TEST_F(ItemBaseTest, SensorValuesShowOnTheNextFrame)
{
    ItemSlider* slider = canvas->Place(ItemBase::CreateItem<ItemSlider>(), {100, 600});
    slider->ChangeControlUnit(ControlUnit::Type::Blow);
    auto* blow = dynamic_cast<ControlUnitDsp*>(slider->GetControlUnit());
    ASSERT_NE(blow, nullptr);
    const float before = slider->GetThumb()->getPositionY();
    blow->TrySendValue(0.8f); // as a sensor delivery does
    EXPECT_TRUE(slider->NeedsUIUpdate());
    // The value only marks the control as needing an update. The thumb moves when the next frame
    // is rendered, so a check right after the delivery still finds the old position.
    EXPECT_EQ(slider->GetThumb()->getPositionY(), before);
    harness->renderFrame();
    EXPECT_FALSE(slider->NeedsUIUpdate());
    const float L = slider->GetControlContentSize().height;
    const float t = slider->GetThumb()->getContentSize().height;
    // The thumb's centre travels from t / 2 to L - t / 2. With L = 192 and t = 32, for example,
    // the value 0.8 puts it at 16 + 160 * 0.8 = 144.
    EXPECT_NEAR(slider->GetThumb()->getPositionY(), t / 2 + (L - t) * 0.8f, 0.01f);
}

// --- Observers ----------------------------------------------------------------------

TEST_F(ItemBaseTest, ObserversAreToldInOrderAndDetachedCompletely)
{
    ItemPad* pad = ItemBase::CreateItem<ItemPad>();
    zeng::RefPtr<ItemPad> keep(pad);
    pad->Notify(); // nobody to tell
    RecordingObserver a;
    RecordingObserver b;
    pad->Attach(&a);
    pad->Attach(&b);
    // Attaching twice is not filtered out: the list then has three entries, and the observer hears
    // each event twice.
    pad->Attach(&a);
    EXPECT_EQ(pad->GetObservers().size(), 3u);
    pad->NotifyEvent(EVENT_VALUE_CHANGED);
    EXPECT_EQ(a.events, (std::vector<ZUNOC_EVENTS>{EVENT_VALUE_CHANGED, EVENT_VALUE_CHANGED}));
    EXPECT_EQ(b.events, std::vector<ZUNOC_EVENTS>{EVENT_VALUE_CHANGED});
    EXPECT_EQ(a.subjects.front(), static_cast<SubjectSimple*>(pad));
    // One Detach removes both entries of this observer, which is why its count stays at 2 after
    // the next Notify. A leftover entry would become a dangling pointer once the observer is gone.
    pad->Detach(&a);
    pad->Notify();
    EXPECT_EQ(a.events.size(), 2u);
    EXPECT_EQ(b.events.back(), EVENT_REFRESH);
    pad->Detach(&b);
    EXPECT_TRUE(pad->GetObservers().empty());
}

TEST_F(ItemBaseTest, AnObserverMayDetachItselfWhileItIsTold)
{
    class Leaving : public ObserverSimple {
    public:
        void Update(SubjectSimple* subject, ZUNOC_EVENTS) override
        {
            ++calls;
            // Changes the observer list while the subject is still going through it.
            subject->Detach(this);
        }
        int calls = 0;
    };
    zeng::RefPtr<ItemPad> pad(ItemBase::CreateItem<ItemPad>());
    Leaving leaving;
    RecordingObserver stays;
    pad->Attach(&leaving);
    // Attached right behind the one that leaves: if the walk ran over the shrinking list by index,
    // this neighbour would move up and be skipped, and its count would be 1 instead of 2.
    pad->Attach(&stays);
    pad->NotifyEvent(EVENT_TOUCHED);
    pad->NotifyEvent(EVENT_TOUCHED);
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(stays.Count(EVENT_TOUCHED), 2);
    pad->Detach(&stays);
}

// --- Patch records ------------------------------------------------------------------

TEST_F(ItemBaseTest, ARecordRebuildsTheControlAndHandsOverItsUnit)
{
    SerializableItemData record;
    record.id = ITEM_ID_SLIDER;
    record.name = "Cutoff";
    record.x = 160;
    record.y = 480;
    record.magValue = 3;
    record.color = ITEM_BLUE;
    record.groupId = 2;
    record.isVertical = false;
    record.isMaster = true;
    record.type = ControlUnit::Type::Wire;
    ControlUnit* unit = ControlUnit::Create(ControlUnit::Type::Wire);
    unit->SetRange(0, 100);
    // Gives the unit a value before the control exists, so the thumb check at the end shows that
    // the display starts from the loaded value.
    unit->OnTouch(ControlUnit::TouchEvent::Moved, 0.25f);
    record.unit = unit;

    zeng::RefPtr<ItemBase> item(ItemBase::DeserializeItem(&record));
    ASSERT_TRUE(item);
    auto* slider = dynamic_cast<ItemSlider*>(item.get());
    ASSERT_NE(slider, nullptr);
    // Ownership has moved to the control. Clearing the pointer in the record keeps the unit from
    // having two owners.
    EXPECT_EQ(record.unit, nullptr);
    EXPECT_EQ(slider->GetControlUnit(), unit);
    EXPECT_EQ(slider->GetName(), "Cutoff");
    EXPECT_EQ(slider->GetNameLabel()->GetText(), "Cutoff");
    EXPECT_EQ(slider->GetColor(), ITEM_BLUE);
    EXPECT_EQ(slider->GetLayoutManager()->GetMagValue(), 3);
    EXPECT_FALSE(slider->GetLayoutManager()->IsVertical());
    EXPECT_EQ(slider->getPosition(), zeng::Vec2(160, 480));
    EXPECT_EQ(slider->GetGroupID(), 2);
    EXPECT_TRUE(slider->IsMaster());
    // The display shows the loaded value: a horizontal thumb a quarter along.
    const float L = slider->GetControlContentSize().width;
    // The thumb's height is its length along the track in this orientation too. With L = 192 and t
    // = 32, for example, the centre lies at 16 + 160 * 0.25 = 56.
    const float t = slider->GetThumb()->getContentSize().height;
    EXPECT_NEAR(slider->GetThumb()->getPositionX(), t / 2 + (L - t) * 0.25f, 0.01f);
}

TEST_F(ItemBaseTest, RecordsWithFaultsLoadSoundly)
{
    {
        SerializableItemData unknown;
        // No control has this id, so nothing is built and nobody takes over the unit. The test
        // frees it itself.
        unknown.id = 250;
        ControlUnit* unit = ControlUnit::Create(ControlUnit::Type::Wire);
        unknown.unit = unit;
        EXPECT_EQ(ItemBase::DeserializeItem(&unknown), nullptr);
        EXPECT_EQ(unknown.unit, unit); // still the reader's to free
        delete unit;
    }
    SerializableItemData record;
    record.id = ITEM_ID_KEYBOARD;
    record.octave = 2;
    // Beyond the largest magnification: the value is clamped to MaxMagnification and the record is
    // not rejected.
    record.magValue = 20;
    record.groupId = -1;
    // Contradicts the group id of -1 above. Loading keeps the rule that a control without a group
    // is no master.
    record.isMaster = true;
    zeng::RefPtr<ItemBase> item(ItemBase::DeserializeItem(&record));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetControlUnit()->GetType(), ControlUnit::Type::Wire); // no unit: its own stays
    EXPECT_EQ(item->GetLayoutManager()->GetMagValue(), ItemBase::MaxMagnification);
    EXPECT_FALSE(item->IsMaster());
    EXPECT_EQ(static_cast<ItemKeyboard*>(item.get())->GetOctave(), 2);
}

} // namespace
