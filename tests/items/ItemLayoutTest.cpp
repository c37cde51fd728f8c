// Sizes on the grid (step 16), zoom, orientation and the refusal of changes that
// would overlap another control or leave the visible space.
#include "ItemsTestSupport.h"

#include <cmath>

using namespace ZunoCtrl;
using itemstest::ItemsTest;

namespace {

// Checks control sizes against cells of the grid step, and which zooms and turns a control
// accepts. Controls created alone test the size rules, as nothing can stand in their way; those
// placed on the canvas also meet neighbours and screen edges. A position is the top left corner
// with y pointing up, so a control at y = 700 that is 160 high ends at 540.
class ItemLayoutTest : public ItemsTest {};

TEST_F(ItemLayoutTest, NewControlsHaveTheSizesOfTheirCellsPlusTheLabelRows)
{
    struct Case {
        int id;
        zeng::Size size;
        zeng::Size area;
        bool vertical;
    };
    // The full height is the control's area plus 32 for a label row, or 64 when the control is
    // narrower than 6 steps, 96 points. The pad is 80 wide and gets 80 + 64 = 144; the switch is
    // exactly 96 wide and gets 32 + 32 = 64.
    const std::vector<Case> cases = {
        {ITEM_ID_SLIDER, {32, 224}, {32, 160}, true},   // narrow: two 2U rows
        {ITEM_ID_WHEEL, {32, 224}, {32, 160}, true},
        {ITEM_ID_KNOB, {128, 160}, {128, 128}, true},
        {ITEM_ID_PAD, {80, 144}, {80, 80}, false},      // narrow
        {ITEM_ID_SWITCH, {96, 64}, {96, 32}, false},    // 96 is not below 6U
        {ITEM_ID_KEYBOARD, {400, 272}, {400, 240}, false},
        {ITEM_ID_MULTIPAD, {320, 192}, {320, 160}, false}, // 4 x 2 pads of 80
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        zeng::RefPtr<ItemBase> item(ItemBase::CreateItem(c.id));
        EXPECT_EQ(item->getContentSize(), c.size);
        EXPECT_EQ(item->GetControlContentSize(), c.area);
        EXPECT_EQ(item->GetLayoutManager()->IsVertical(), c.vertical);
    }
}

TEST_F(ItemLayoutTest, MagnificationGrowsEachTypeByItsRule)
{
    struct Case {
        int id;
        int m;
        zeng::Size size;
    };
    // Length grows by one step of 16 per unit of magnification, while thickness moves in jumps. A
    // slider at 5 has 160 + 5 * 16 = 240 of track plus 64 of labels, 304. The pad at 1 gets wider
    // yet lower, 128 instead of 144, since at 96 it needs one label row only. The multipad grows
    // by whole pads of 80, and the keyboard keeps its size.
    const std::vector<Case> cases = {
        {ITEM_ID_SLIDER, 4, {32, 288}},  // still 2 cells thick
        {ITEM_ID_SLIDER, 5, {48, 304}},  // 3 cells from m = 5
        {ITEM_ID_SLIDER, 8, {48, 352}},
        {ITEM_ID_KNOB, 8, {256, 288}},
        {ITEM_ID_PAD, 1, {96, 128}},     // 96 wide: no longer narrow
        {ITEM_ID_SWITCH, 2, {128, 64}},  // 2 cells thick up to m = 2
        {ITEM_ID_SWITCH, 3, {144, 80}},  // 3 cells
        {ITEM_ID_SWITCH, 6, {192, 96}},  // 4 cells
        {ITEM_ID_KEYBOARD, 8, {400, 272}},
        {ITEM_ID_MULTIPAD, 1, {400, 192}}, // 5 x 2
        {ITEM_ID_MULTIPAD, 2, {400, 272}}, // 5 x 3
        {ITEM_ID_MULTIPAD, 8, {640, 512}}, // 8 x 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.m);
        zeng::RefPtr<ItemBase> item(ItemBase::CreateItem(c.id));
        item->GetLayoutManager()->SetMagValue(c.m);
        EXPECT_EQ(item->getContentSize(), c.size);
    }
}

TEST_F(ItemLayoutTest, TurningKeepsTheCentre)
{
    ItemSlider* slider = canvas->Place(ItemBase::CreateItem<ItemSlider>(), {200, 600});
    // Half of 32 x 224 from the top left corner gives (216, 488). Lying down, the slider is 160
    // wide and needs one label row, so it is 64 high and its corner moves to (216 - 80, 488 + 32)
    // = (136, 520). Turning back must restore the first position exactly, without drift.
    const zeng::Vec2 centre(200 + 16, 600 - 112);
    slider->GetLayoutManager()->SetVertical(false);
    EXPECT_EQ(slider->getContentSize(), zeng::Size(160, 64));
    EXPECT_EQ(slider->GetControlContentSize(), zeng::Size(160, 32));
    EXPECT_EQ(slider->getPosition(), zeng::Vec2(centre.x - 80, centre.y + 32));
    EXPECT_EQ(slider->GetTrack()->getRotation(), 90.0f);
    slider->GetLayoutManager()->SetVertical(true);
    EXPECT_EQ(slider->getContentSize(), zeng::Size(32, 224));
    EXPECT_EQ(slider->getPosition(), zeng::Vec2(200, 600));
    EXPECT_EQ(slider->GetTrack()->getRotation(), 0.0f);
}

TEST_F(ItemLayoutTest, SettingTheCurrentOrientationDoesNothingEvenWhenTheWidgetsDisagree)
{
    ItemSlider* slider = canvas->Place(ItemBase::CreateItem<ItemSlider>(), {200, 600});
    // The track is turned by hand so that a repeated layout would be noticed: had SetVertical
    // applied the orientation again, the rotation would be back at 0.
    slider->GetTrack()->setRotation(90);
    slider->GetLayoutManager()->SetVertical(true);
    EXPECT_EQ(slider->GetTrack()->getRotation(), 90.0f);
    EXPECT_EQ(slider->getPosition(), zeng::Vec2(200, 600));
}

TEST_F(ItemLayoutTest, ZoomStopsAtTheEndsWithoutAFlash)
{
    ItemKnob* knob = canvas->Place(ItemBase::CreateItem<ItemKnob>(), {100, 700});
    ItemLayoutManager* layout = knob->GetLayoutManager();
    layout->ZoomMinus();
    EXPECT_EQ(layout->GetMagValue(), 0);
    // Two calls more than the range of 8 allows. Reaching an end is not a refusal, so no action
    // may be left running on the content; the step down afterwards shows that the extra calls were
    // not stored up.
    for (int i = 0; i < 10; ++i)
        layout->ZoomPlus();
    EXPECT_EQ(layout->GetMagValue(), 8);
    EXPECT_EQ(knob->getContentSize(), zeng::Size(256, 288));
    EXPECT_EQ(knob->GetControlContent()->getNumberOfRunningActions(), 0u);
    layout->ZoomMinus();
    EXPECT_EQ(layout->GetMagValue(), 7);
}

TEST_F(ItemLayoutTest, ChangesIntoANeighbourOrBeyondTheScreenAreRefusedWithAFlash)
{
    struct Case {
        const char* what;
        zeng::Vec2 at;
        bool turn; // the switch turned vertical instead of the knob zoomed
        bool withNeighbour;
        zeng::Vec2 neighbourAt;
    };
    // Zooming keeps the top left corner, so the knob grows right and down by 16. From x = 100 it
    // would reach 244, past the pad at 236; from y = 165 it would end at -11. Turning keeps the
    // centre instead: the upright switch is 32 x 160, so from y = 700 it would reach down to 588,
    // into the pad whose top is at 628, and from y = 760 it would reach up to 808.
    const std::vector<Case> cases = {
        {"zoom into a neighbour", {100, 700}, false, true, {236, 690}},   // 8 points right of the knob
        {"zoom past the right edge", {ScreenW - 130.0f, 700}, false, false, {}},
        {"zoom past the bottom edge", {100, 165}, false, false, {}},
        {"turn into a neighbour", {100, 700}, true, true, {100, 628}},    // 8 points below the switch
        {"turn past the top edge", {100, 760}, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Controls left from the previous case would count as neighbours and could cause a refusal
        // for the wrong reason.
        canvas->removeAllChildren();
        ItemBase* subject = c.turn ? static_cast<ItemBase*>(ItemBase::CreateItem<ItemSwitch>())
                                   : static_cast<ItemBase*>(ItemBase::CreateItem<ItemKnob>());
        canvas->Place(subject, c.at);
        if (c.withNeighbour)
            canvas->Place(ItemBase::CreateItem<ItemPad>(), c.neighbourAt);
        // The state is taken after placing and before the change, because a refusal has to leave
        // size, position and orientation all as they were.
        const zeng::Size before = subject->getContentSize();
        const bool vertical = subject->GetLayoutManager()->IsVertical();
        const zeng::Vec2 at = subject->getPosition();
        if (c.turn)
            subject->GetLayoutManager()->SetVertical(true);
        else
            subject->GetLayoutManager()->ZoomPlus();
        EXPECT_EQ(subject->GetLayoutManager()->GetMagValue(), 0);
        EXPECT_EQ(subject->GetLayoutManager()->IsVertical(), vertical);
        EXPECT_EQ(subject->getContentSize(), before);
        EXPECT_EQ(subject->getPosition(), at);
        // The flash shows as a running action on the control's content; the name label must stay
        // out of it.
        EXPECT_GT(subject->GetControlContent()->getNumberOfRunningActions(), 0u);
        EXPECT_EQ(subject->GetNameLabel()->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ItemLayoutTest, ARoomyPlaceTakesTheChange)
{
    ItemKnob* knob = canvas->Place(ItemBase::CreateItem<ItemKnob>(), {100, 700});
    // The pad begins at 268 and the zoomed knob ends at 244, so this is the accepted counterpart
    // of the neighbour case above.
    canvas->Place(ItemBase::CreateItem<ItemPad>(), {100 + 128 + 40, 700});
    knob->GetLayoutManager()->ZoomPlus(); // 144 wide: 24 points to spare
    EXPECT_EQ(knob->GetLayoutManager()->GetMagValue(), 1);
    EXPECT_EQ(knob->getContentSize(), zeng::Size(144, 176));
    EXPECT_EQ(knob->GetControlContent()->getNumberOfRunningActions(), 0u);
}

TEST_F(ItemLayoutTest, AControlOffTheCanvasAcceptsEverySize)
{
    zeng::RefPtr<ItemSwitch> alone(ItemBase::CreateItem<ItemSwitch>());
    // Far outside the visible space on purpose: without a canvas neither the edges nor neighbours
    // are checked, so all eight zooms and the turn go through.
    alone->setPosition(zeng::Vec2(5000, -5000));
    for (int i = 0; i < 8; ++i)
        alone->GetLayoutManager()->ZoomPlus();
    alone->GetLayoutManager()->SetVertical(true);
    EXPECT_EQ(alone->GetLayoutManager()->GetMagValue(), 8);
    EXPECT_TRUE(alone->GetLayoutManager()->IsVertical());
    // At 8 the switch is 4 cells thick, 64, and 96 + 8 * 16 = 224 long. Upright it is narrower
    // than 96, so two label rows are added: 224 + 64 = 288.
    EXPECT_EQ(alone->getContentSize(), zeng::Size(64, 288));
}

TEST_F(ItemLayoutTest, AnotherGridStepScalesTheCells)
{
    // The step is set through a static call and not per control, so it has to be changed before
    // the control to be measured is created.
    MainScene::CalculateGrid(zeng::Size(2560, 1600)); // step 10
    zeng::RefPtr<ItemBase> slider(ItemBase::CreateItem(ITEM_ID_SLIDER));
    EXPECT_EQ(slider->getContentSize(), zeng::Size(20, 164));
    zeng::RefPtr<ItemBase> multipad(ItemBase::CreateItem(ITEM_ID_MULTIPAD));
    EXPECT_EQ(multipad->GetControlContentSize(), zeng::Size(320, 160));
    // 320 x 160 does not divide by 11, so the area is rounded up to whole steps: 30 * 11 = 330 and
    // 15 * 11 = 165. Rounding down would give 319 x 154, too small for 4 x 2 pads of 80.
    MainScene::CalculateGrid(zeng::Size(2112, 1320)); // step 11: the pads still fit whole
    zeng::RefPtr<ItemBase> multipad11(ItemBase::CreateItem(ITEM_ID_MULTIPAD));
    EXPECT_EQ(multipad11->GetControlContentSize(), zeng::Size(330, 165));
    EXPECT_EQ(static_cast<ItemMultipad*>(multipad11.get())->GetPads().size(), 8u);
}

} // namespace
