// The canvas with controls on it: drops from the palette, moves in edit mode,
// play mode with groups, removal and the toolbar commands.
#include "EditorTestSupport.h"

#include "editor/PaletteEntry.h"
#include "patch/PatchesDirectory.h"

#include <cmath>
#include <cstdio>

using namespace editortest;

namespace {

// Canvas point of the free area between the open side panels: scene (414, 466).
const zeng::Vec2 kFree(1008, 800);

// Creates a real control of type T and compares it with PaletteEntry<T>, so the size and tag that
// the palette works with cannot drift away from the control's own. A failed ASSERT_NE returns from
// this helper only, not from the test that calls it, so the remaining types are still checked.
template <class T>
void ExpectPaletteSizeIsTheControls(const char* name) {
    // Puts the type's name into any failure below; without it the six instantiations would report
    // the same statement.
    SCOPED_TRACE(name);
    T* item = ItemBase::CreateItem<T>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(PaletteEntry<T>::BaseSize(), item->GetStaticBaseSize());
    EXPECT_EQ(PaletteEntry<T>::Tag, item->GetID());
}

TEST_F(EditorTest, PaletteKnowsEachTypesBaseSizeAndTag) {
    ExpectPaletteSizeIsTheControls<ItemSlider>("slider");
    ExpectPaletteSizeIsTheControls<ItemPad>("pad");
    ExpectPaletteSizeIsTheControls<ItemKnob>("knob");
    ExpectPaletteSizeIsTheControls<ItemSwitch>("switch");
    ExpectPaletteSizeIsTheControls<ItemWheel>("wheel");
    ExpectPaletteSizeIsTheControls<ItemKeyboard>("keyboard");
    harness->advanceFrames(1);
}

// Each type is dragged twice. The first drag is cancelled and only measures where the unsnapped
// ghost starts; the second is held, inspected and then dropped. Both start from the same button
// point.
TEST_F(EditorTest, DragFromEachButtonCreatesThatTypeAtTheSnappedGhostCorner) {
    // The keyboard must stay last: its turn scrolls the column to the end and nothing scrolls it
    // back, which would move the earlier buttons.
    const std::vector<int> tags = {ItemSlider::TypeId, ItemPad::TypeId,   ItemKnob::TypeId,
                                   ItemSwitch::TypeId, ItemWheel::TypeId, ItemKeyboard::TypeId};
    const zeng::Vec2 to(640, 420);
    for (int tag : tags) {
        SCOPED_TRACE(tag);
        ASSERT_NE(Button(tag), nullptr);
        // The column is longer than the palette: the last buttons show once it is
        // scrolled to its end.
        if (tag == ItemKeyboard::TypeId)
            palette->GetScrollArea()->jumpToBottom();
        // Read after the scroll, because the button's position in the world moves with the column.
        const zeng::Vec2 from = At(Button(tag));
        harness->touchBegan(from, 7);
        // The ghost starts centred on the button.
        const zeng::Rect button(Button(tag)->convertToWorldSpace(zeng::Vec2()), Button(tag)->getContentSize());
        const zeng::Vec2 buttonCentre = button.origin + zeng::Vec2(button.size.width / 2, button.size.height / 2);
        // The start point is static and is set anew by each drag, so this copy belongs to the
        // cancelled drag; the second drag reads the static again.
        const zeng::Vec2 start = ItemScrollView::dragStartPoint;
        harness->touchMoved(from + zeng::Vec2(-1, 0), 7); // out of the column: the ghost appears
        harness->touchMoved(from + zeng::Vec2(-200, 0), 7);
        // The size has to be read while the finger is down, since the rectangle is emptied when a
        // drag ends in a drop.
        const zeng::Size ghostSize = canvas->GetDraggingRect().size;
        // The start point is the ghost's left edge, and vertically it lies (height - 64) / 2 above
        // the centre. For a ghost of 128 x 192 the centre is therefore 64 to the right of the
        // start and 64 below it.
        EXPECT_NEAR(start.x + ghostSize.width / 2, buttonCentre.x, 1.0f);
        EXPECT_NEAR(start.y - (ghostSize.height - 64) / 2, buttonCentre.y, 1.0f);
        harness->touchCancelled(from + zeng::Vec2(-200, 0), 7);
        harness->advanceFrames(1);
        // The second drag has to start on an empty canvas whatever the cancelled one left, or the
        // count of one below would include a foreign control.
        if (!canvas->GetControls().empty())
            canvas->RemoveControl(canvas->GetControls().front());
        // The last argument keeps the finger down, so the ghost can be examined before touchEnded
        // drops it.
        harness->drag(from, to, 8, 7, false);
        // While dragging the ghost shows, snapped, with the type's size.
        const zeng::Rect ghost = canvas->GetDraggingRect();
        EXPECT_GT(ghost.size.width, 0.0f);
        EXPECT_EQ(std::fmod(ghost.origin.x, 16.0f), 0.0f);
        EXPECT_EQ(std::fmod(ghost.origin.y, 16.0f), 0.0f);
        // Repeats the drop calculation by hand: the start corner moved by the finger's travel,
        // converted to canvas space and only then snapped. Snapping before the conversion would
        // align to the scene, not to the canvas grid.
        zeng::Rect expected(canvas->convertToNodeSpace(ItemScrollView::dragStartPoint + (to - from)), zeng::Size());
        MainScene::SnapToGrid(expected);
        EXPECT_EQ(ghost.origin, expected.origin);
        harness->touchEnded(to, 7);
        // An assertion, because front() on an empty list would be undefined.
        ASSERT_EQ(canvas->GetControls().size(), 1u);
        ItemBase* item = canvas->GetControls().front();
        EXPECT_EQ(item->GetID(), tag);
        // The control must stand exactly where the ghost was last shown, with no second rounding
        // on release.
        EXPECT_EQ(item->getPosition(), expected.origin);
        EXPECT_EQ(item->getParent(), canvas);
        EXPECT_EQ(properties->GetSelectedItem(), item) << "a new control is selected";
        EXPECT_EQ(canvas->GetDraggingRect().size, zeng::Size()) << "the ghost is cleared";
        // All types are dropped at the same point, and an occupied place refuses a drop, so the
        // canvas is emptied before the next round.
        canvas->RemoveControl(item);
        harness->advanceFrames(1);
    }
}

// Three drops of the same knob show both reasons for a refusal and then the normal case; the count
// goes 1, 1, 2.
TEST_F(EditorTest, DropOnAnOccupiedOrInvisiblePlaceCreatesNothing) {
    // Place takes canvas coordinates while the drags use world coordinates, hence the conversion.
    Place<ItemPad>(canvas->convertToNodeSpace(zeng::Vec2(560, 500)));
    // The knob's ghost (128 x 192) centred on (600, 420) overlaps the pad.
    DragFromPalette(ItemKnob::TypeId, zeng::Vec2(600, 420));
    EXPECT_EQ(canvas->GetControls().size(), 1u);
    EXPECT_FALSE(canvas->GetCollision()) << "a refused drop clears the flag";
    // Below the bottom of the screen.
    DragFromPalette(ItemKnob::TypeId, zeng::Vec2(800, 40));
    EXPECT_EQ(canvas->GetControls().size(), 1u);
    // Free and visible: created.
    DragFromPalette(ItemKnob::TypeId, zeng::Vec2(850, 400));
    EXPECT_EQ(canvas->GetControls().size(), 2u);
}

// Uses the same pad and drop point as the refused drop in the test above, but holds the finger so
// that both the flag and the drawn colour can be read.
TEST_F(EditorTest, GhostTurnsRedWhereADropIsRefused) {
    Place<ItemPad>(canvas->convertToNodeSpace(zeng::Vec2(560, 500)));
    const zeng::Vec2 from = At(Button(ItemKnob::TypeId));
    harness->drag(from, zeng::Vec2(600, 420), 8, 7, false);
    EXPECT_TRUE(canvas->GetCollision());
    const zeng::Rect ghost = canvas->GetDraggingRect();
    // World y grows upwards, so the sample lies 4 to the right of the ghost's origin and 4 below
    // it, which is inside the drawn area.
    const zeng::Vec2 inside = canvas->convertToWorldSpace(ghost.origin + zeng::Vec2(4, -4));
    const zeng::Color4B red = harness->pixelAt(inside);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 40);
    // The same touch goes on without lifting. The flag has to be worked out again on each move; if
    // it stuck after the first overlap, the free place would be refused too.
    harness->touchMoved(zeng::Vec2(850, 400), 7);
    EXPECT_FALSE(canvas->GetCollision());
    const zeng::Rect freeGhost = canvas->GetDraggingRect();
    const zeng::Color4B grey = harness->pixelAt(canvas->convertToWorldSpace(freeGhost.origin + zeng::Vec2(4, -4)));
    EXPECT_LT(grey.r, 60);
    // Nearly equal red and green, both dark, tell the neutral ghost from the red one without
    // fixing an exact colour.
    EXPECT_NEAR(grey.r, grey.g, 4);
    harness->touchEnded(zeng::Vec2(850, 400), 7);
    EXPECT_EQ(canvas->GetControls().size(), 2u);
}

// Both drags keep the x of the button, so the finger stays in the column. A ghost needs a move
// sideways out of it, as in the drag test above.
TEST_F(EditorTest, ScrollingThePaletteCreatesNothing) {
    const zeng::Vec2 from = At(Button(ItemPad::TypeId));
    harness->drag(from, from + zeng::Vec2(0, 150), 10, 7);
    // Starts where the first drag ended and goes 250 down, to 100 below the button, so both scroll
    // directions are covered.
    harness->drag(from + zeng::Vec2(0, 150), from - zeng::Vec2(0, 100), 10, 7);
    // Leaves time for a control that would appear only after the release.
    harness->advanceSeconds(0.5f);
    EXPECT_TRUE(canvas->GetControls().empty());
}

// A tap drops the ghost where it starts, which is the same place each time, so from the second tap
// on it overlaps the slider already there.
TEST_F(EditorTest, TapsOnAButtonNeverStackControls) {
    for (int i = 0; i < 3; ++i) {
        harness->tap(At(Button(ItemSlider::TypeId)), 7);
        harness->advanceFrames(1);
    }
    ASSERT_EQ(canvas->GetControls().size(), 1u) << "the first tap places one, the others are refused";
    ItemBase* slider = canvas->GetControls().front();
    EXPECT_EQ(slider->GetID(), ItemSlider::TypeId);
    // Placed where the ghost starts: on the canvas, on the grid.
    EXPECT_EQ(std::fmod(slider->getPositionX(), 16.0f), 0.0f);
    // Only the corner needs converting. Canvas and scene differ by an offset, not by a scale:
    // canvas x 1008 is scene 414 and canvas x 960 is scene 366, both 594 less.
    zeng::Rect r(SceneOf(slider->getPosition()), slider->getContentSize());
    EXPECT_TRUE(canvas->IsInsideVisibleSpace(r));
}

TEST_F(EditorTest, EditModeMoveSnapsAndReleaseKeepsAFreePlace) {
    ItemSlider* slider = Place<ItemSlider>(kFree);
    // Inactive means edit mode: a touch on a control then moves it instead of playing it.
    canvas->SetActive(false);
    const zeng::Vec2 grab = At(slider->GetControlContent());
    // The finger stays down, so the state during the move is checked before the release.
    harness->drag(grab, grab + zeng::Vec2(100, 3), 5, 1, false);
    EXPECT_EQ(slider->getPosition(), zeng::Vec2(1104, 800)) << "1108 snaps down to 1104, 803 to 800";
    EXPECT_EQ(slider->getOpacity(), 255);
    // Palette scrolling is switched off while a control is being moved and comes back with the
    // release. A path that ends a move without restoring it would leave the palette stuck.
    EXPECT_EQ(palette->GetScrollArea()->getDirection(), zeng::ScrollView::Direction::NONE);
    // The finger lifts at the unsnapped point, yet the control keeps its snapped place.
    harness->touchEnded(grab + zeng::Vec2(100, 3), 1);
    EXPECT_EQ(slider->getPosition(), zeng::Vec2(1104, 800));
    EXPECT_EQ(palette->GetScrollArea()->getDirection(), zeng::ScrollView::Direction::VERTICAL);
}

TEST_F(EditorTest, EditModeMoveOntoAControlTurnsTranslucentAndReturns) {
    ItemSlider* slider = Place<ItemSlider>(kFree);
    // The pad's origin is at x 1200, which is where the slider will be snapped to.
    ItemPad* pad = Place<ItemPad>(kFree + zeng::Vec2(192, 0));
    canvas->SetActive(false);
    const zeng::Vec2 grab = At(slider->GetControlContent());
    harness->drag(grab, grab + zeng::Vec2(190, 0), 5, 1, false);
    // 1008 + 190 = 1198 goes up to 1200, while 1108 in the test above went down to 1104: snapping
    // takes the nearest multiple of 16, not the lower one.
    EXPECT_EQ(slider->getPositionX(), 1200.0f);
    EXPECT_TRUE(canvas->GetCollision());
    EXPECT_EQ(slider->getOpacity(), WorkingPanel::RefusedOpacity);
    harness->touchEnded(grab + zeng::Vec2(190, 0), 1);
    // The return also puts the slider back under the grab point, which the second drag uses again.
    EXPECT_EQ(slider->getPosition(), kFree) << "released on the pad: back where it started";
    EXPECT_EQ(slider->getOpacity(), 255);
    EXPECT_FALSE(canvas->GetCollision());
    EXPECT_EQ(pad->getPosition(), kFree + zeng::Vec2(192, 0));

    // Dragged left of the screen: translucent, then back.
    harness->drag(grab, zeng::Vec2(-40, grab.y), 5, 1, false);
    // A place off the screen is shown as refused in the same way as an occupied one, although
    // nothing overlaps here.
    EXPECT_EQ(slider->getOpacity(), WorkingPanel::RefusedOpacity);
    harness->touchEnded(zeng::Vec2(-40, grab.y), 1);
    EXPECT_EQ(slider->getPosition(), kFree);
}

// The moves of the two fingers are interleaved. One start point shared by both touches would make
// each control jump by the other's offset.
TEST_F(EditorTest, TwoFingersMoveTwoControlsEachFromItsOwnStart) {
    ItemSlider* a = Place<ItemSlider>(kFree);
    ItemSlider* b = Place<ItemSlider>(kFree + zeng::Vec2(320, 0));
    canvas->SetActive(false);
    const zeng::Vec2 grabA = At(a->GetControlContent());
    const zeng::Vec2 grabB = At(b->GetControlContent());
    harness->touchBegan(grabA, 1);
    harness->touchBegan(grabB, 2);
    for (int i = 1; i <= 4; ++i) {
        // Each move is one grid step of 16, so snapping changes nothing and the results are exact:
        // 4 x 16 = 64 to the right for one, 64 down for the other.
        harness->touchMoved(grabA + zeng::Vec2(16.0f * i, 0), 1);
        harness->touchMoved(grabB + zeng::Vec2(0, -16.0f * i), 2);
        harness->advanceFrames(1);
    }
    harness->touchEnded(grabA + zeng::Vec2(64, 0), 1);
    harness->touchEnded(grabB + zeng::Vec2(0, -64), 2);
    EXPECT_EQ(a->getPosition(), kFree + zeng::Vec2(64, 0));
    EXPECT_EQ(b->getPosition(), kFree + zeng::Vec2(320, -64));
}

// A tap has no travel, so it must not shift the control even by rounding. The second half repeats
// real drags in play mode, first on a control and then on the empty canvas.
TEST_F(EditorTest, EditModeTouchSelectsWithoutMovingAndPlayModeDoesNotMove) {
    ItemSlider* a = Place<ItemSlider>(kFree);
    Place<ItemSlider>(kFree + zeng::Vec2(320, 0));
    canvas->SetActive(false);
    harness->tap(At(a->GetControlContent()), 1);
    EXPECT_EQ(a->getPosition(), kFree);

    canvas->SetActive(true);
    const zeng::Vec2 canvasAt = canvas->getPosition();
    // In edit mode this would be a move of five grid steps.
    harness->drag(At(a->GetControlContent()), At(a->GetControlContent()) + zeng::Vec2(80, 0), 4, 1);
    EXPECT_EQ(a->getPosition(), kFree);
    // Starts at scene x 700, between the two sliders, so it would reach the canvas itself; the
    // canvas must not pan.
    harness->drag(zeng::Vec2(700, 150), zeng::Vec2(800, 200), 4, 1);
    EXPECT_EQ(canvas->getPosition(), canvasAt);
}

// Three sliders: a master and a slave of group 1, and one of group 2.
class GroupTest : public EditorTest {
protected:
    // The base set-up has to run first, because Place needs the canvas that it provides. The mode
    // is left alone, so the tests start in play mode. The knob shares group 1 but not the type,
    // which separates the two conditions for forwarding.
    void SetUp() override {
        EditorTest::SetUp();
        master = Place<ItemSlider>(kFree);
        slave = Place<ItemSlider>(kFree + zeng::Vec2(96, 0));
        other = Place<ItemSlider>(kFree + zeng::Vec2(192, 0));
        knob = Place<ItemKnob>(kFree + zeng::Vec2(288, 0));
        master->SetGroupID(1);
        master->SetMaster(true);
        slave->SetGroupID(1);
        other->SetGroupID(2);
        knob->SetGroupID(1);
    }
    // One complete drag of the thumb, release included. In play mode it changes the slider's
    // value; in edit mode the same gesture moves the whole control, which the last group test
    // uses.
    void DragThumb(ItemSlider* slider, float dy) {
        const zeng::Vec2 at = At(slider->GetThumb());
        harness->drag(at, at + zeng::Vec2(0, dy), 4, 3);
        harness->advanceFrames(1);
    }
    // The normalized value makes sliders and knobs comparable.
    static float Value(ItemBase* item) { return item->GetControlUnit()->GetNormalizedValue(); }

    ItemSlider* master = nullptr;
    ItemSlider* slave = nullptr;
    ItemSlider* other = nullptr;
    ItemKnob* knob = nullptr;
};

TEST_F(GroupTest, MasterDrivesItsGroupOfItsTypeOnly) {
    // One number serves as the starting value of all four controls, since the checks on the other
    // group and the knob compare with it too. They must therefore start out equal.
    const float before = Value(master);
    DragThumb(master, 60);
    EXPECT_GT(Value(master), before);
    EXPECT_FLOAT_EQ(Value(slave), Value(master));
    EXPECT_FLOAT_EQ(Value(other), before) << "another group";
    EXPECT_FLOAT_EQ(Value(knob), before) << "another type";
}

// Forwarding goes one way, from the master to its group; sharing a group number is not enough.
TEST_F(GroupTest, ASlaveDrivesOnlyItself) {
    const float before = Value(master);
    DragThumb(slave, 60);
    EXPECT_GT(Value(slave), before);
    EXPECT_FLOAT_EQ(Value(master), before);
}

// Both sliders carry -1 and one is a master, so comparing group numbers alone would link them. The
// value -1 has to be excluded explicitly.
TEST_F(GroupTest, NoGroupNeverForwards) {
    master->SetGroupID(-1);
    // Set again after the group change, so the test does not depend on what SetGroupID does to the
    // flag.
    master->SetMaster(true);
    slave->SetGroupID(-1);
    const float before = Value(slave);
    DragThumb(master, 60);
    EXPECT_GT(Value(master), before);
    EXPECT_FLOAT_EQ(Value(slave), before);
}

// Moves are not forwarded, even from a master to its slave. The distance of 48 is three grid
// steps, so the end position is exact.
TEST_F(GroupTest, EditModeMovesOnlyTheTouchedControl) {
    canvas->SetActive(false);
    const zeng::Vec2 slavePos = slave->getPosition();
    DragThumb(master, -48);
    EXPECT_EQ(slave->getPosition(), slavePos);
    EXPECT_EQ(master->getPosition(), kFree + zeng::Vec2(0, -48));
}

TEST_F(EditorTest, SwitchingModeReleasesAHeldPadAndItsLaterPhasesAreIgnored) {
    ItemPad* pad = Place<ItemPad>(kFree);
    ASSERT_TRUE(pad->GetControlUnit()->GetSender()->SetMidiOutIndex(0));
    pad->GetControlUnit()->SetMidiMessageType(MidiMessageType::NoteOn);
    // Drops whatever the configuration has sent. TakeMessages also empties the list, so each later
    // count covers only what came since the previous call.
    midi->TakeMessages();
    const zeng::Vec2 at = At(pad->GetControlContent());
    harness->touchBegan(at, 4);
    ASSERT_TRUE(pad->IsPlaying());
    ASSERT_EQ(midi->TakeMessages().size(), 1u) << "the press";
    // Only the touch down is sent, because the mode changes on it. The pad's own finger is still
    // on the screen at this moment.
    Toolbar(MainScene::TagEditPlay, zeng::Widget::TouchEventType::BEGAN);
    EXPECT_FALSE(canvas->IsActive());
    EXPECT_FALSE(pad->IsPlaying());
    // The note has to be ended by the switch itself: the finger's later phases are ignored, so
    // without it the note would stay on.
    EXPECT_EQ(midi->TakeMessages().size(), 1u) << "the release, before the mode changed";
    // The finger goes on moving and lifts: the pad neither moves nor plays.
    harness->touchMoved(at + zeng::Vec2(64, 0), 4);
    // Lifting must not send a second release, and the 64 points of travel must not become a move
    // although edit mode is now on.
    harness->touchEnded(at + zeng::Vec2(64, 0), 4);
    EXPECT_EQ(pad->getPosition(), kFree);
    EXPECT_TRUE(midi->TakeMessages().empty());
}

TEST_F(EditorTest, ATouchThatBeganInEditModeEndsAsAMoveAfterTheSwitch) {
    ItemSlider* slider = Place<ItemSlider>(kFree);
    canvas->SetActive(false);
    const zeng::Vec2 grab = At(slider->GetControlContent());
    harness->drag(grab, grab + zeng::Vec2(64, 0), 4, 1, false);
    // The finger is still down. Changing the mode finishes the open move at its last snapped place
    // instead of returning the control to its start.
    canvas->SetActive(true);
    EXPECT_EQ(slider->getPosition(), kFree + zeng::Vec2(64, 0)) << "the move ends where it stands";
    const float value = slider->GetControlUnit()->GetNormalizedValue();
    // Goes 80 upwards, the direction in which a thumb drag raises the value, so a touch wrongly
    // taken over by play mode would show in the value.
    harness->touchMoved(grab + zeng::Vec2(64, 80), 1);
    harness->touchEnded(grab + zeng::Vec2(64, 80), 1);
    EXPECT_EQ(slider->getPosition(), kFree + zeng::Vec2(64, 0));
    EXPECT_FLOAT_EQ(slider->GetControlUnit()->GetNormalizedValue(), value) << "nor does it start playing";
}

TEST_F(EditorTest, RemoveControlKeepsTheOthersInOrder) {
    ItemSlider* a = Place<ItemSlider>(kFree);
    ItemSlider* b = Place<ItemSlider>(kFree + zeng::Vec2(96, 0));
    ItemSlider* c = Place<ItemSlider>(kFree + zeng::Vec2(192, 0));
    // Takes the middle one, so a removal that swaps in the last element could be noticed; with two
    // left the vector comparison checks order as well as content.
    canvas->RemoveControl(b);
    EXPECT_EQ(canvas->GetControls(), (std::vector<ItemBase*>{a, c}));
    EXPECT_EQ(canvas->getChildren().size(), 3u) << "the background and two controls";
    // These three calls must change nothing: a null pointer, the canvas itself and a control that
    // has already been removed.
    canvas->RemoveControl(nullptr);
    canvas->RemoveControl(canvas);
    canvas->RemoveControl(b);
    EXPECT_EQ(canvas->GetControls().size(), 2u);
}

// Delete acts only on ENDED, so sliding off the button cancels it.
TEST_F(EditorTest, DeleteRemovesTheSelectedControlOnRelease) {
    ItemSlider* a = Place<ItemSlider>(kFree);
    ItemSlider* b = Place<ItemSlider>(kFree + zeng::Vec2(96, 0));
    ASSERT_EQ(properties->GetSelectedItem(), b) << "the control added last is selected";
    Toolbar(MainScene::TagDelete, zeng::Widget::TouchEventType::CANCELED);
    EXPECT_EQ(canvas->GetControls().size(), 2u) << "a cancelled touch does nothing";
    Toolbar(MainScene::TagDelete, zeng::Widget::TouchEventType::ENDED);
    ASSERT_EQ(canvas->GetControls().size(), 1u);
    EXPECT_EQ(canvas->GetControls().front(), a);
    // The selection is cleared and does not pass to the remaining control; otherwise a second
    // press would remove that one too.
    EXPECT_EQ(properties->GetSelectedItem(), nullptr);
    Toolbar(MainScene::TagDelete, zeng::Widget::TouchEventType::ENDED);
    EXPECT_EQ(canvas->GetControls().size(), 1u) << "nothing selected: nothing removed";
}

// The selected item is a pad inside the multipad, not an entry in the canvas's list. Delete has to
// go through the owning control, or it would find nothing to remove.
TEST_F(EditorTest, DeleteWithAPadSelectedRemovesTheWholeMultipad) {
    ItemSlider* slider = Place<ItemSlider>(kFree);
    ItemMultipad* multipad = Place<ItemMultipad>(kFree + zeng::Vec2(96, 0));
    ItemBase* selected = properties->GetSelectedItem();
    ASSERT_NE(selected, nullptr);
    ASSERT_EQ(selected->GetOwningControl(), multipad) << "a pad of the multipad is edited";
    Toolbar(MainScene::TagDelete, zeng::Widget::TouchEventType::ENDED);
    ASSERT_EQ(canvas->GetControls().size(), 1u);
    EXPECT_EQ(canvas->GetControls().front(), slider);
    harness->advanceFrames(1);
}

// The same rule without the toolbar or the selection: RemoveControl itself resolves an inner pad
// to its multipad.
TEST_F(EditorTest, RemovingAPadRemovesItsWholeMultipad) {
    ItemSlider* slider = Place<ItemSlider>(kFree);
    ItemMultipad* multipad = Place<ItemMultipad>(kFree + zeng::Vec2(96, 0));
    ASSERT_FALSE(multipad->GetPads().empty());
    canvas->RemoveControl(multipad->GetPads().back());
    ASSERT_EQ(canvas->GetControls().size(), 1u);
    EXPECT_EQ(canvas->GetControls().front(), slider);
    harness->advanceFrames(1);
}

TEST_F(EditorTest, EditPlayActsOnTouchDownOtherCommandsIgnoreCancelledTouches) {
    ASSERT_TRUE(canvas->IsActive());
    Toolbar(MainScene::TagEditPlay, zeng::Widget::TouchEventType::BEGAN);
    EXPECT_FALSE(canvas->IsActive());
    // This ends the same press, so it must not count as a second toggle.
    Toolbar(MainScene::TagEditPlay, zeng::Widget::TouchEventType::ENDED);
    EXPECT_FALSE(canvas->IsActive()) << "the release does not toggle again";
    Toolbar(MainScene::TagEditPlay, zeng::Widget::TouchEventType::BEGAN);
    EXPECT_TRUE(canvas->IsActive());

    // A press that is cancelled opens no panel for these three commands.
    for (int tag : {MainScene::TagNew, MainScene::TagSave, MainScene::TagLoad}) {
        SCOPED_TRACE(tag);
        Toolbar(tag, zeng::Widget::TouchEventType::BEGAN);
        Toolbar(tag, zeng::Widget::TouchEventType::CANCELED);
        EXPECT_TRUE(Modals().empty());
    }
    Toolbar(MainScene::TagNew, zeng::Widget::TouchEventType::ENDED);
    EXPECT_EQ(Modals<SaveAfterNewPanel>().size(), 1u);
    Modals().front()->Close();
    // Gives the closed panel time to go before the next command; the last check relies on none
    // being left.
    harness->advanceSeconds(0.5f);
    Toolbar(MainScene::TagSave, zeng::Widget::TouchEventType::ENDED);
    EXPECT_EQ(Modals<SavePanel>().size(), 1u);
    EXPECT_TRUE(Modals<SaveAfterNewPanel>().empty());
}

TEST_F(EditorTest, LoadWithNothingLoadableSaysNoPatchesToLoad) {
    Toolbar(MainScene::TagLoad, zeng::Widget::TouchEventType::ENDED);
    EXPECT_EQ(LastMessage(), "No patches to load") << "no patches directory at all";
    EXPECT_TRUE(Modals<LoadPanel>().empty());
    // The message is the modal in front, so closing it keeps the second LastMessage from reading
    // the first one.
    Modals().front()->Close();
    harness->advanceSeconds(0.5f);

    // Only a name the load dialog does not offer: still nothing to load.
    std::filesystem::create_directories(dataDir / "patches");
    std::FILE* f = std::fopen((dataDir / "patches" / ".zunoctrl-save-1234").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Asks the name rule itself whether this name is offered and expects the matching outcome, so
    // the test holds either way: a message, or the load panel.
    const bool offered = IsValidPatchName(".zunoctrl-save-1234");
    Toolbar(MainScene::TagLoad, zeng::Widget::TouchEventType::ENDED);
    if (!offered) {
        EXPECT_EQ(LastMessage(), "No patches to load");
        EXPECT_TRUE(Modals<LoadPanel>().empty());
    } else {
        EXPECT_EQ(Modals<LoadPanel>().size(), 1u);
    }
}

TEST_F(EditorTest, GridShowsInEditModeOnly) {
    // Canvas x = 60 grid steps is scene x 366; pick a point off every other line.
    const zeng::Vec2 onLine = SceneOf(zeng::Vec2(60 * 16, 0)) + zeng::Vec2(0.5f, 0);
    // Canvas x 960 is scene x 366, and the half step in gives 366.5. The y is chosen freely on the
    // screen, because canvas y 0 would lie at scene -334, below it.
    const zeng::Vec2 point(onLine.x, 300.5f);
    // Taken before the switch, while the canvas is still in play mode, as the colour to compare
    // with.
    const zeng::Color4B play = harness->pixelAt(point);
    canvas->SetActive(false);
    const zeng::Color4B edit = harness->pixelAt(point);
    // Half of the 16-point step, so midway between two lines.
    const zeng::Color4B between = harness->pixelAt(point + zeng::Vec2(8, 0));
    EXPECT_LT(edit.r, 40) << "a grid line";
    EXPECT_GT(play.r, 80) << "no grid in play mode";
    EXPECT_GT(between.r, 80) << "between the lines";
    harness->renderFrame();
    // TempDir ends with a separator, so the name can be appended directly.
    const std::string shot = ::testing::TempDir() + "zunoctrl-editor-grid.png";
    EXPECT_TRUE(harness->saveScreenshot(shot));
}

} // namespace
