// The drop-down menu: filling, opening and closing, the height animation and
// the parent that follows it, picking rows, hidden rows and index mapping, and
// the routing of drags.
#include "UiTestSupport.h"

#include "engine/Label.h"
#include "engine/ScrollView.h"
#include "ui/Colors.h"
#include "ui/DropDownMenu.h"

#include <string>
#include <vector>

using namespace ZunoCtrl;
using uitest::UiTest;

namespace {

// Counts the menu's calls and records what they show. MakeMenu sets the menu pointer once the menu
// is filled; until then size changes are counted but no offset is recorded.
class RecordingMenuCallback : public DropDownMenuCallback {
public:
    void OnSizeChanged(float w, float h) override
    {
        ++sizeChanges;
        // The menu passes no size along, so a callback that needs one has to read it from the
        // nodes, as done below.
        EXPECT_EQ(w, 0.0f);
        EXPECT_EQ(h, 0.0f);
        if (menu && menu->getParent())
            offsets.push_back(menu->getParent()->getContentSize().height - menu->getContentSize().height);
    }
    // Asks the menu during the call, so the new selection must be in place before the menu calls
    // back. GetSelectedIndex gives a data index, which counts hidden rows too.
    void OnSelectItem(DropDownMenu* m) override { selections.push_back(m->GetSelectedIndex()); }

    DropDownMenu* menu = nullptr;
    int sizeChanges = 0;
    std::vector<float> offsets;
    std::vector<int> selections;
};

// Rows named after their data index, "row 0" onwards, so that a test can tell which one a label
// shows after others were hidden. A count of 0 gives an empty list.
std::vector<DropDownMenuData> TextRows(int count)
{
    std::vector<DropDownMenuData> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({Colors::Instance()->GetUIColor(UI_MENU_TEXT), "row " + std::to_string(i), false});
    return rows;
}

class DropDownMenuTest : public UiTest {
protected:
    static constexpr float MenuWidth = 180.0f;
    static constexpr float PanelHeight = 300.0f;

    void SetUp() override
    {
        // Comes first, because the scene used below belongs to the base class.
        UiTest::SetUp();
        // The sub-panel that holds the menu, placed by its top-left corner.
        panel = zeng::Layout::create();
        // With the anchor at the top-left corner the panel's top stays in place when its height
        // changes, and it grows downwards.
        panel->setAnchorPoint(zeng::Vec2(0, 1));
        panel->setContentSize(zeng::Size(200, PanelHeight));
        panel->setPosition(zeng::Vec2(100, 700));
        scene->addChild(panel);
    }

    // Creates a menu of type T in the panel, fills it and lets it settle, so that each test starts
    // with a closed menu and an empty record.
    template <typename T = DropDownMenu>
    T* MakeMenu(const std::vector<DropDownMenuData>& rows, float itemHeight = 32.0f)
    {
        T* m = DropDownMenu::CreateMenu<T>(zeng::Size(MenuWidth, 32), &callback);
        EXPECT_NE(m, nullptr);
        panel->addChild(m);
        // The y axis points up, so this is 10 points below the panel's top.
        m->setPosition(zeng::Vec2(10, PanelHeight - 10));
        m->InitData(rows, itemHeight);
        callback.menu = m;
        // Lets the height animation of 0.1 s run out. The counters are cleared only after it, or
        // its steps would count in the test.
        harness->advanceSeconds(0.2f);
        callback.sizeChanges = 0;
        callback.offsets.clear();
        return m;
    }

    // Where row r (a row index) of the list is on screen.
    zeng::Vec2 RowCentre(DropDownMenu* m, int r) { return At(m->getItem(r)); }

    // Taps 16 points below the menu's top edge, whatever its height: at 32 points that is the
    // fraction 0.5, at 200 points 0.92. It works also where no row is showing to aim at.
    void TapMenuTop(DropDownMenu* m) { harness->tap(At(m, 0.5f, 1.0f - 16.0f / m->getContentSize().height)); }

    // The rows whose rectangle shows inside the menu's visible area.
    std::vector<int> VisibleRows(DropDownMenu* m)
    {
        std::vector<int> shown;
        const zeng::Vec2 viewBottom = At(m, 0, 0);
        const zeng::Vec2 viewTop = At(m, 0, 1);
        for (int r = 0; r < int(m->getItemCount()); ++r) {
            float bottom = At(m->getItem(r), 0, 0).y;
            float top = At(m->getItem(r), 0, 1).y;
            // Rows that are partly in view count. The half point keeps out rows that only touch an
            // edge, such as row 1 of a closed menu, whose top lies exactly on the menu's bottom.
            if (top > viewBottom.y + 0.5f && bottom < viewTop.y - 0.5f)
                shown.push_back(r);
        }
        return shown;
    }

    zeng::Color4B TextColorOf(DropDownMenu* m, int r)
    {
        auto* label = dynamic_cast<zeng::Label*>(m->getItem(r));
        // A colour that is neither black nor the menu text, so a row that is no label fails either
        // comparison.
        return label ? label->getTextColor() : zeng::Color4B(1, 2, 3, 4);
    }

    zeng::Layout* panel = nullptr;
    RecordingMenuCallback callback;
};

TEST_F(DropDownMenuTest, CreatedAsAHighlightedBoxGrowingDownwards)
{
    DropDownMenu* m = MakeMenu(TextRows(4));
    EXPECT_EQ(m->getAnchorPoint(), zeng::Vec2(0, 1));
    EXPECT_EQ(m->getContentSize(), zeng::Size(MenuWidth, 32));
    EXPECT_EQ(m->getBackgroundColorType(), zeng::Layout::BackgroundColorType::SOLID);
    EXPECT_EQ(m->getBackgroundColor(), Colors::Instance()->GetUIColor(UI_HIGHLIGHT));
    EXPECT_EQ(m->getDirection(), zeng::ScrollView::Direction::VERTICAL);
    EXPECT_EQ(m->GetNumItems(), 4);
    EXPECT_EQ(m->GetSelectedIndex(), 0);
    // The closed menu is a one-row window onto the full list, so only the selected row shows.
    EXPECT_EQ(VisibleRows(m), std::vector<int>{0});
    auto* label = dynamic_cast<zeng::Label*>(m->getItem(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "row 0");
    // Labels are 6 points narrower than the menu.
    EXPECT_EQ(label->getContentSize(), zeng::Size(MenuWidth - 6, 32));
    EXPECT_TRUE(label->isTouchEnabled());
}

TEST_F(DropDownMenuTest, EmptyDataShowsNoDataAndNeverOpens)
{
    DropDownMenu* m = MakeMenu({});
    EXPECT_EQ(m->GetNumItems(), 0);
    // The list holds one placeholder row although GetNumItems reports 0, so the two counts differ
    // for an empty menu.
    ASSERT_EQ(m->getItemCount(), 1u);
    auto* label = dynamic_cast<zeng::Label*>(m->getItem(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "No data");
    // With touch off, the placeholder cannot be picked as a row.
    EXPECT_FALSE(label->isTouchEnabled());
    TapMenuTop(m);
    harness->advanceSeconds(0.2f);
    EXPECT_FALSE(m->IsOpen());
    EXPECT_EQ(m->getContentSize().height, 32.0f);
    EXPECT_TRUE(callback.selections.empty());
    EXPECT_EQ(callback.sizeChanges, 0);
}

// With a single row there is nothing to choose, so a tap neither opens the menu nor reports a
// selection.
TEST_F(DropDownMenuTest, OneRowNeverOpensNorSelects)
{
    DropDownMenu* m = MakeMenu(TextRows(1));
    harness->tap(RowCentre(m, 0));
    harness->advanceSeconds(0.2f);
    EXPECT_FALSE(m->IsOpen());
    EXPECT_TRUE(callback.selections.empty());
    EXPECT_EQ(m->getContentSize().height, 32.0f);
}

struct OpenHeightCase {
    int rows;
    float itemHeight;
    float openHeight;
};

class DropDownOpenHeight : public DropDownMenuTest, public ::testing::WithParamInterface<OpenHeightCase> {};

TEST_P(DropDownOpenHeight, OpensToAllRowsUpTo200Points)
{
    const OpenHeightCase& c = GetParam();
    DropDownMenu* m = MakeMenu(TextRows(c.rows), c.itemHeight);
    // The closed height is the row height given to InitData, not the 32 points given at creation;
    // the case with rows of 20 points shows the difference.
    ASSERT_EQ(m->getContentSize().height, c.itemHeight);
    harness->tap(RowCentre(m, 0));
    EXPECT_TRUE(m->IsOpen());
    // IsOpen changes at the tap, but the menu cannot be toggled again until the height animation
    // is over.
    EXPECT_FALSE(m->CanToggle());
    harness->advanceSeconds(0.15f);
    EXPECT_TRUE(m->CanToggle());
    EXPECT_FLOAT_EQ(m->getContentSize().height, c.openHeight);
    EXPECT_TRUE(callback.selections.empty());  // opening selects nothing
}

// The open height is the smaller of rows times row height and 200. Six rows of 32 give 192 and
// fit, seven would need 224 and are capped, and three rows of 20 give 60.
INSTANTIATE_TEST_SUITE_P(Rows, DropDownOpenHeight,
                         ::testing::Values(OpenHeightCase{2, 32, 64}, OpenHeightCase{4, 32, 128},
                                           OpenHeightCase{6, 32, 192}, OpenHeightCase{7, 32, 200},
                                           OpenHeightCase{10, 32, 200}, OpenHeightCase{128, 32, 200},
                                           OpenHeightCase{3, 20, 60}));

TEST_F(DropDownMenuTest, ParentHeightFollowsTheMenuOnEveryStep)
{
    DropDownMenu* m = MakeMenu(TextRows(10));
    // The part of the panel that is not menu, here 300 - 32 = 268 points. It must stay the same
    // while the menu grows and shrinks.
    const float offset = panel->getContentSize().height - m->getContentSize().height;
    harness->tap(RowCentre(m, 0));
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(m->IsOpen());
    EXPECT_GE(callback.sizeChanges, 5);  // one call per animation step of 0.1 s
    // The offsets were taken inside the callback, so the parent must already have its new height
    // when the menu calls. Adjusting it only at the end of the animation would fail here.
    for (float o : callback.offsets)
        EXPECT_FLOAT_EQ(o, offset);
    // 268 + 200 = 468 points.
    EXPECT_FLOAT_EQ(panel->getContentSize().height, offset + 200.0f);

    // Cleared so that the closing steps are counted by themselves.
    callback.sizeChanges = 0;
    callback.offsets.clear();
    harness->tap(RowCentre(m, 4));
    harness->advanceSeconds(0.2f);
    EXPECT_FALSE(m->IsOpen());
    EXPECT_GE(callback.sizeChanges, 5);
    for (float o : callback.offsets)
        EXPECT_FLOAT_EQ(o, offset);
    EXPECT_FLOAT_EQ(panel->getContentSize().height, PanelHeight);
}

TEST_F(DropDownMenuTest, PickingARowClosesSelectsAndShowsIt)
{
    DropDownMenu* m = MakeMenu(TextRows(5));
    harness->tap(RowCentre(m, 0));
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(m->IsOpen());
    // Five rows take 160 points, less than the cap, so every row is in view.
    EXPECT_EQ(VisibleRows(m), (std::vector<int>{0, 1, 2, 3, 4}));

    harness->tap(RowCentre(m, 3));
    // The state and the callback are checked before time advances: both happen at the tap, and
    // only the height follows later.
    EXPECT_FALSE(m->IsOpen());
    EXPECT_EQ(callback.selections, std::vector<int>{3});
    harness->advanceSeconds(0.2f);
    EXPECT_EQ(m->getContentSize().height, 32.0f);
    EXPECT_EQ(m->GetSelectedIndex(), 3);
    // The list has scrolled so that the picked row fills the closed box.
    EXPECT_EQ(VisibleRows(m), std::vector<int>{3});
}

TEST_F(DropDownMenuTest, OpenTextMenuShowsTheSelectedRowInBlack)
{
    DropDownMenu* m = MakeMenu(TextRows(4));
    const zeng::Color4B menuText(Colors::Instance()->GetUIColor(UI_MENU_TEXT), 255);
    const zeng::Color4B black(0, 0, 0, 255);
    m->SetSelectedIndex(2);
    harness->tap(RowCentre(m, 2));
    ASSERT_TRUE(m->IsOpen());
    // Only the selected row changes colour, and only while the menu is open; after closing, all
    // rows have the menu text colour again.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(TextColorOf(m, r), r == 2 ? black : menuText) << "row " << r;
    // The menu must finish opening first, since it cannot be toggled during the animation.
    harness->advanceSeconds(0.2f);
    harness->tap(RowCentre(m, 1));
    ASSERT_FALSE(m->IsOpen());
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(TextColorOf(m, r), menuText) << "row " << r;
}

TEST_F(DropDownMenuTest, SelectionByProgramScrollsWithoutCallingBack)
{
    DropDownMenu* m = MakeMenu(TextRows(6));
    m->SetSelectedIndex(4);
    EXPECT_EQ(m->GetSelectedIndex(), 4);
    // The list scrolls at once, with no time passing in between.
    EXPECT_EQ(VisibleRows(m), std::vector<int>{4});

    // The same index again does nothing, not even scroll back.
    m->setInnerContainerPosition(zeng::Vec2(0, 5));
    m->SetSelectedIndex(4);
    // The list was moved by 5 points above, so any scroll back to the row would show here.
    EXPECT_EQ(m->getInnerContainerPosition(), zeng::Vec2(0, 5));
    EXPECT_TRUE(callback.selections.empty());

    // Filling again selects row 0, also when row 0 was already selected.
    for (int rows : {3, 5}) {
        // The first round goes from row 4 back to 0, the second from row 0 to row 0. Neither may
        // call back, as no user picked anything.
        m->InitData(TextRows(rows), 32);
        EXPECT_EQ(m->GetSelectedIndex(), 0);
        EXPECT_EQ(m->getCurSelectedIndex(), 0);
        EXPECT_EQ(m->GetNumItems(), rows);
        EXPECT_EQ(VisibleRows(m), std::vector<int>{0});
    }
    EXPECT_TRUE(callback.selections.empty());
}

TEST_F(DropDownMenuTest, SelectionPastTheLastRowShowsNoRowUntilARowIsPicked)
{
    DropDownMenu* m = MakeMenu(TextRows(128));
    m->SetSelectedIndex(150);
    // The index is kept as given, not cut down to the last row, 127, and the list scrolls past its
    // end to an empty place.
    EXPECT_EQ(m->GetSelectedIndex(), 150);
    EXPECT_TRUE(VisibleRows(m).empty());

    // The closed menu shows no row, but a tap on it still opens it.
    TapMenuTop(m);
    ASSERT_TRUE(m->IsOpen());
    harness->advanceSeconds(0.2f);
    const zeng::Color4B black(0, 0, 0, 255);
    for (int r = 0; r < 128; ++r)
        ASSERT_NE(TextColorOf(m, r), black) << "row " << r;
    std::vector<int> shown = VisibleRows(m);
    // Stops here if nothing is showing, since back() on an empty vector is undefined.
    ASSERT_FALSE(shown.empty());

    const int picked = shown.back();  // fully inside the open list
    harness->tap(RowCentre(m, picked));
    EXPECT_EQ(callback.selections, std::vector<int>{picked});
    harness->advanceSeconds(0.2f);
    // Picking a real row brings the menu back to its usual state.
    EXPECT_EQ(VisibleRows(m), std::vector<int>{picked});
}

// The caller's data indices count all rows, the list's row indices only those shown. This test
// hides a row in the middle and checks the way in both directions.
TEST_F(DropDownMenuTest, HiddenRowsMapDataIndicesToRowIndices)
{
    DropDownMenu* m = MakeMenu(TextRows(4));
    m->HideItem(2, true);
    EXPECT_EQ(m->GetNumItems(), 3);
    ASSERT_EQ(m->getItemCount(), 3u);
    EXPECT_EQ(dynamic_cast<zeng::Label*>(m->getItem(2))->getString(), "row 3");

    // The row index is the data index less the hidden rows before it: with row 2 hidden, 3 becomes
    // 2, and 4, one past the end, becomes 3. The hidden row maps to 2, the place it would take,
    // and -1 stays -1.
    struct { int data, row; } mapping[] = {{-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}};
    for (auto& c : mapping)
        EXPECT_EQ(m->GetMenuIndexFromDataIndex(c.data), c.row) << "data " << c.data;

    m->SetSelectedIndex(3);
    // The list's own index is the row, 2, while GetSelectedIndex turns it back into the data
    // index, 3.
    EXPECT_EQ(m->getCurSelectedIndex(), 2);
    EXPECT_EQ(m->GetSelectedIndex(), 3);

    // A pick on the list reports the data index.
    harness->advanceSeconds(0.2f);
    // This tap opens the menu on the selected row; the one after the wait makes the pick.
    harness->tap(RowCentre(m, 2));
    harness->advanceSeconds(0.2f);
    harness->tap(RowCentre(m, 1));
    EXPECT_EQ(callback.selections, std::vector<int>{1});

    // Shown again in its place.
    m->HideItem(2, false);
    ASSERT_EQ(m->getItemCount(), 4u);
    EXPECT_EQ(dynamic_cast<zeng::Label*>(m->getItem(2))->getString(), "row 2");
    EXPECT_EQ(m->GetMenuIndexFromDataIndex(3), 3);
}

TEST_F(DropDownMenuTest, RedundantOrOutOfRangeHidingChangesNothing)
{
    DropDownMenu* m = MakeMenu(TextRows(4));
    m->HideItem(1, true);
    harness->advanceSeconds(0.2f);
    // Hiding row 1 was a real change, so its effects are left to run out before counting starts.
    callback.sizeChanges = 0;
    // In turn: already hidden, the first index past the data, far past it, and negative.
    for (int index : {1, 4, 10, -1}) {
        m->HideItem(index, true);
        EXPECT_EQ(m->getItemCount(), 3u) << index;
    }
    m->HideItem(0, false);  // already shown
    EXPECT_EQ(m->getItemCount(), 3u);
    // No height animation may even have started, which the count of size changes alone would show
    // only later.
    EXPECT_EQ(m->getNumberOfRunningActions(), 0u);
    harness->advanceSeconds(0.2f);
    EXPECT_EQ(callback.sizeChanges, 0);
}

TEST_F(DropDownMenuTest, SelectionPastTheShownRowsCountsHiddenRows)
{
    DropDownMenu* m = MakeMenu(TextRows(4));
    m->HideItem(0, true);
    m->HideItem(1, true);
    // Sets the list's row index directly. Only two rows are shown, so 5 lies past them, and the
    // two hidden rows are added to give 7.
    m->setCurSelectedIndex(5);
    EXPECT_EQ(m->GetSelectedIndex(), 7);
}

TEST_F(DropDownMenuTest, HidingARowOfAnOpenMenuAnimatesToTheNewHeight)
{
    DropDownMenu* m = MakeMenu(TextRows(4));
    harness->tap(RowCentre(m, 0));
    harness->advanceSeconds(0.2f);
    ASSERT_FLOAT_EQ(m->getContentSize().height, 128.0f);
    m->HideItem(3, true);
    harness->advanceSeconds(0.2f);
    // Three rows of 32 points remain. The panel follows to 268 + 96 = 364.
    EXPECT_FLOAT_EQ(m->getContentSize().height, 96.0f);
    EXPECT_FLOAT_EQ(panel->getContentSize().height, PanelHeight - 32.0f + 96.0f);
}

TEST_F(DropDownMenuTest, TapDuringTheAnimationOnAClosedMenuSelectsDirectly)
{
    DropDownMenu* m = MakeMenu(TextRows(4));
    harness->tap(RowCentre(m, 0));
    harness->advanceSeconds(0.2f);
    harness->tap(RowCentre(m, 2));  // closes; the animation runs
    ASSERT_FALSE(m->IsOpen());
    ASSERT_FALSE(m->CanToggle());
    // Drops the selection from the closing tap, so that only the next one is recorded.
    callback.selections.clear();
    // The menu is closed but still shrinking, so the tap cannot open it. It still lands on a row,
    // and that row is reported.
    harness->tap(RowCentre(m, 2));
    EXPECT_FALSE(m->IsOpen());
    EXPECT_EQ(callback.selections, std::vector<int>{2});
}

TEST_F(DropDownMenuTest, ColourMenuHasSwatchesWithHalfRowGaps)
{
    std::vector<DropDownMenuData> swatches;
    for (int i = 0; i < Colors::Instance()->CountItemsColor(); ++i)
        swatches.push_back({Colors::Instance()->GetItemsColor(ItemsColorsId(i)), "", false});
    // About 21.3 points, so the gap between swatches is about 10.7 and one swatch starts every 32
    // points.
    const float rowHeight = 64.0f / 3.0f;
    DropDownColorMenu* m = MakeMenu<DropDownColorMenu>(swatches, rowHeight);
    EXPECT_FLOAT_EQ(m->getItemsMargin(), rowHeight * 0.5f);
    ASSERT_EQ(m->getItemCount(), 10u);
    // The last of the ten swatches, checked against the last item colour, dark grey.
    auto* swatch = dynamic_cast<zeng::Layout*>(m->getItem(9));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->getBackgroundColor(), zeng::Color3B(77, 77, 77));
    EXPECT_EQ(swatch->getContentSize(), zeng::Size(MenuWidth, rowHeight));

    harness->tap(RowCentre(m, 0));
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(m->IsOpen());
    // Ten rows would be 213 points; the cap leaves the last swatches to scrolling.
    EXPECT_FLOAT_EQ(m->getContentSize().height, 200.0f);
    EXPECT_LT(VisibleRows(m).size(), 10u);
    // Swatch 5 begins 160 points down and ends near 181, inside the 200 points that are open.
    harness->tap(RowCentre(m, 5));
    EXPECT_EQ(callback.selections, std::vector<int>{5});
}

TEST_F(DropDownMenuTest, DrawingAnOpenListLeavesEveryRowInPlaceAndShown)
{
    DropDownMenu* m = MakeMenu(TextRows(128));
    // A row in the middle of the list, so that there are rows out of view on both sides of the
    // window.
    m->SetSelectedIndex(60);
    harness->tap(RowCentre(m, 60));
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(m->IsOpen());
    // Taken before the first frame is drawn and compared afterwards, so that drawing cannot move
    // or hide rows unnoticed.
    const std::vector<int> shown = VisibleRows(m);
    ASSERT_FALSE(shown.empty());
    harness->renderFrame();
    harness->renderFrame();
    for (int r = 0; r < 128; ++r)
        ASSERT_TRUE(m->getItem(r)->isVisible()) << "row " << r;
    EXPECT_EQ(VisibleRows(m), shown);
    // The rows on screen are drawn: the selected one shows its black text.
    bool dark = false;
    // Samples the left half of the row in small steps until it meets a dark pixel, since the
    // strokes of the letters are thin and their exact place depends on the font.
    for (float fx = 0.02f; fx < 0.5f && !dark; fx += 0.01f)
        for (float fy = 0.2f; fy < 0.8f && !dark; fy += 0.1f) {
            const zeng::Color4B c = harness->pixelAt(At(m->getItem(60), fx, fy), false);
            // All three channels must be dark, so the white of ordinary menu text does not count.
            dark = c.r < 60 && c.g < 60 && c.b < 60;
        }
    EXPECT_TRUE(dark);
    // Touches must still find the rows where they were before the frames were drawn.
    harness->tap(RowCentre(m, shown.front()));
    EXPECT_EQ(callback.selections, std::vector<int>{shown.front()});
}

TEST_F(DropDownMenuTest, RefillingAnOpenMenuClosesIt)
{
    DropDownMenu* m = MakeMenu(TextRows(6));
    harness->tap(RowCentre(m, 0));
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(m->IsOpen());

    m->InitData(TextRows(4), 32);
    // Closed as soon as it is filled; the height follows with the animation, and the panel's with
    // it.
    EXPECT_FALSE(m->IsOpen());
    harness->advanceSeconds(0.2f);
    EXPECT_EQ(m->getContentSize().height, 32.0f);
    EXPECT_FLOAT_EQ(panel->getContentSize().height, PanelHeight);
    EXPECT_EQ(VisibleRows(m), std::vector<int>{0});

    // The next tap opens the new list; it applies nothing.
    harness->tap(RowCentre(m, 0));
    // The tap is an ordinary opening one: nothing of the earlier open state is left over to be
    // reported as a selection.
    EXPECT_TRUE(m->IsOpen());
    harness->advanceSeconds(0.2f);
    EXPECT_FLOAT_EQ(m->getContentSize().height, 128.0f);
    EXPECT_TRUE(callback.selections.empty());
}

// --- Drags ---------------------------------------------------------------------------

class DropDownDragTest : public DropDownMenuTest {
protected:
    void SetUp() override
    {
        // Calls the base of DropDownMenuTest, not DropDownMenuTest itself, which would put its own
        // panel straight into the scene. The panel made here has the same role, so MakeMenu works
        // unchanged.
        UiTest::SetUp();
        // A scrolling panel around the sub-panel, as in the properties panel.
        outer = zeng::ScrollView::create();
        outer->setAnchorPoint(zeng::Vec2(0, 1));
        outer->setContentSize(zeng::Size(220, 400));
        outer->setPosition(zeng::Vec2(80, 720));
        // The content is 1200 points high in a view of 400, which leaves 800 to scroll. Starting
        // at the top lets an upward drag move it.
        outer->setInnerContainerSize(zeng::Size(220, 1200));
        outer->jumpToTop();
        scene->addChild(outer);
        panel = zeng::Layout::create();
        panel->setAnchorPoint(zeng::Vec2(0, 1));
        panel->setContentSize(zeng::Size(200, PanelHeight));
        // 10 points below the top of the inner container.
        panel->setPosition(zeng::Vec2(10, 1190));
        outer->addChild(panel);
    }

    zeng::ScrollView* outer = nullptr;
};

TEST_F(DropDownDragTest, DragOnAClosedMenuMovesTheEnclosingPanel)
{
    DropDownMenu* m = MakeMenu(TextRows(10));
    const zeng::Vec2 outerBefore = outer->getInnerContainerPosition();
    const zeng::Vec2 listBefore = m->getInnerContainerPosition();
    zeng::Vec2 from = RowCentre(m, 0);
    harness->drag(from, from + zeng::Vec2(0, 80));
    harness->advanceSeconds(0.5f);
    // Only half of the 80 points is asked for, so the test does not depend on how far a finger
    // must travel before scrolling begins.
    EXPECT_GT(outer->getInnerContainerPosition().y, outerBefore.y + 40.0f);
    // The menu's own list must not take part, or the closed box would show another row.
    EXPECT_EQ(m->getInnerContainerPosition(), listBefore);
    EXPECT_FALSE(m->IsOpen());  // a drag is no tap
    EXPECT_TRUE(callback.selections.empty());
}

TEST_F(DropDownDragTest, DragOnAnOpenMenuScrollsItsList)
{
    DropDownMenu* m = MakeMenu(TextRows(10));
    harness->tap(RowCentre(m, 0));
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(m->IsOpen());
    const zeng::Vec2 outerBefore = outer->getInnerContainerPosition();
    const zeng::Vec2 listBefore = m->getInnerContainerPosition();
    zeng::Vec2 from = RowCentre(m, 4);
    harness->drag(from, from + zeng::Vec2(0, 60));
    harness->advanceSeconds(0.5f);
    // The list of 320 points in a window of 200 can scroll by 120, so the drag of 60 does not
    // reach its end.
    EXPECT_GT(m->getInnerContainerPosition().y, listBefore.y + 30.0f);
    // The gesture goes to the menu alone while it is open; the panel around it stays still.
    EXPECT_EQ(outer->getInnerContainerPosition(), outerBefore);
    EXPECT_TRUE(m->IsOpen());  // a scroll picks nothing
    EXPECT_TRUE(callback.selections.empty());
}

TEST_F(DropDownDragTest, ADragOnTheOpenListThatPicksNothingKeepsTheSelection)
{
    DropDownMenu* m = MakeMenu(TextRows(20));
    // A selection other than the row touched later, so that the two can be told apart.
    m->SetSelectedIndex(2);
    TapMenuTop(m);
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(m->IsOpen());

    // The finger lands on another row and scrolls the list: no pick.
    zeng::Vec2 from = RowCentre(m, 5);
    harness->drag(from, from + zeng::Vec2(0, 40));
    harness->advanceSeconds(0.5f);
    ASSERT_TRUE(m->IsOpen());
    // Touching a row is not enough to select it: the selection changes only when the touch ends as
    // a pick.
    EXPECT_EQ(m->GetSelectedIndex(), 2);

    // A tap on the caption beside the menu closes it and applies the row that
    // was selected, not the row the drag began on.
    m->OnControlTouch(m, zeng::ListView::EventType::ON_SELECTED_ITEM_END);
    EXPECT_FALSE(m->IsOpen());
    // Closing this way reports the current selection even though it has not changed.
    EXPECT_EQ(callback.selections, std::vector<int>{2});
    harness->advanceSeconds(0.2f);
    EXPECT_EQ(VisibleRows(m), std::vector<int>{2});
}

TEST_F(DropDownDragTest, ATouchOnARowThatSlidesOffKeepsTheSelection)
{
    DropDownMenu* m = MakeMenu(TextRows(5));
    m->SetSelectedIndex(1);
    TapMenuTop(m);
    harness->advanceSeconds(0.2f);
    ASSERT_TRUE(m->IsOpen());
    // Pressed on row 3, then the finger leaves the menu sideways.
    const zeng::Vec2 on = RowCentre(m, 3);
    harness->touchBegan(on, 7);
    // The menu is 180 points wide and the touch began near its middle, so 150 points to the right
    // is well outside.
    harness->touchMoved(on + zeng::Vec2(150, 0), 7);
    // The same touch id, 7, runs through all three calls, which makes them one gesture.
    harness->touchEnded(on + zeng::Vec2(150, 0), 7);
    EXPECT_TRUE(m->IsOpen());
    EXPECT_EQ(m->GetSelectedIndex(), 1);
    m->OnControlTouch(m, zeng::ListView::EventType::ON_SELECTED_ITEM_END);
    // Closing from outside must report row 1, not row 3, on which the finger was pressed.
    EXPECT_EQ(callback.selections, std::vector<int>{1});
}

TEST_F(DropDownDragTest, DragAcrossAClosedMenuShowingNoRowScrollsThePanelAndLeavesItClosed)
{
    DropDownMenu* m = MakeMenu(TextRows(10));
    m->SetSelectedIndex(150);
    ASSERT_TRUE(VisibleRows(m).empty());
    const zeng::Vec2 outerBefore = outer->getInnerContainerPosition();
    const zeng::Vec2 listBefore = m->getInnerContainerPosition();
    // The middle of the menu itself, as there is no row to aim at.
    const zeng::Vec2 from = At(m);
    // The menu rides up with the panel, so the finger is released on it.
    harness->drag(from, from + zeng::Vec2(0, 30), 10, 0, false);
    // Makes sure that the release falls on the menu. Otherwise the test would pass without trying
    // the case where the end of a drag could be taken for a tap.
    ASSERT_TRUE(m->hitTest(from + zeng::Vec2(0, 30)));
    harness->touchEnded(from + zeng::Vec2(0, 30));
    harness->advanceSeconds(0.5f);
    EXPECT_GT(outer->getInnerContainerPosition().y, outerBefore.y + 15.0f);
    // The empty place in the list stays as it was, and the selection past the end is kept as well.
    EXPECT_EQ(m->getInnerContainerPosition(), listBefore);
    EXPECT_FALSE(m->IsOpen());
    EXPECT_EQ(m->getContentSize().height, 32.0f);
    EXPECT_TRUE(callback.selections.empty());
    EXPECT_EQ(m->GetSelectedIndex(), 150);
}

} // namespace
