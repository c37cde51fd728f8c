// The panel framework: sliding, the stacking of sub-panels and the inner
// height of the scroll area, sub-panel heights by rows, the accordion, the
// height tween, the event adapters and the two layout helpers.
#include "editor/MainScene.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/TestHarness.h"
#include "properties/PanelBase.h"
#include "properties/SubpanelBase.h"
#include "ui/Colors.h"
#include "ui/ControlWithBackground.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ZunoCtrl;

namespace {

// A sub-panel with a title and a column of plain blocks of given heights.
// Blocks are hidden while it is collapsed, like the real sub-panels' rows.
class BlockSubpanel : public SubpanelBase {
public:
    static BlockSubpanel* create() { return zeng::createAutoreleased<BlockSubpanel>(); }

    // Fill this before InitWithContent: CreateControls reads it once and later changes add no
    // blocks.
    std::vector<float> blockHeights;
    // Same order as blockHeights, so blocks[0] has the height blockHeights[0].
    std::vector<zeng::Layout*> blocks;
    TextWithBackground* title = nullptr;
    TextWithBackground* caption = nullptr;
    TextInputWithBackground* input = nullptr;
    // The three records below are filled by the overridden hooks at the end of the class, so a
    // test can see which events arrived and in what order.
    std::vector<int> touchedTags;
    std::vector<std::string> typed;
    int typingStarted = 0;

    // The rectangles here matter for their sizes. Their origins stay at zero because
    // PositionElements places everything later, once the height is known.
    void CreateControls() override
    {
        const float w = getContentSize().width;
        CreateLabelWithBackground(this, &title, TitleTag, zeng::Rect(0, 0, w, 32), "TITLE",
                                  Colors::Instance()->GetFontPath(FONT_PANEL_TITLE), 22, true);
        addChild(title, 1);
        // The tag 77 is what touchedTags holds after a tap on the caption.
        CreateLabelWithBackground(this, &caption, 77, zeng::Rect(0, 0, w - 20, 32), "CAPTION",
                                  Colors::Instance()->GetFontPath(FONT_CAPTION), 20, false);
        addChild(caption, 2);
        input = TextInputWithBackground::CreateText(5, zeng::Rect(0, 0, w - 20, 32), "No Name",
                                                    Colors::Instance()->GetFontPath(FONT_VALUE), 20);
        // Hands the field's events to the base class adapter, which calls OnTextInputStarted and
        // OnTextInput. Without this listener neither hook would hear of typing.
        input->AddEventListener(
            [this](zeng::Ref* sender, zeng::TextField::EventType type) { TextFieldEventCallback(sender, type); });
        addChild(input, 3);
        for (float h : blockHeights) {
            zeng::Layout* block = zeng::Layout::create();
            // DoPosition treats y as the top edge of a node, so a block needs its anchor in the
            // top left corner to stack without overlap.
            block->setAnchorPoint(zeng::Vec2(0, 1));
            block->setContentSize(zeng::Size(w - 20, h));
            addChild(block, 4);
            blocks.push_back(block);
        }
    }
    // Counted twice in the height of an expanded sub-panel, above and below the rows, and not at
    // all in a collapsed one.
    int GetYPadding() override { return 20; }
    // Visibility is settled before UpdateLayout because hidden elements add no height. In the
    // other order the sub-panel would be sized for its previous state.
    void CheckShowElements() override
    {
        HideElement(caption, collapsed);
        HideElement(input, collapsed);
        for (zeng::Layout* block : blocks)
            HideElement(block, collapsed);
        UpdateLayout();
    }
    // Works down from the top edge, since y grows upwards. DoPosition takes y by reference and
    // lowers it by the height of each visible node, so the order of the calls is the order on
    // screen. The rows are 20 narrower than the title, and x = 10 leaves 10 on each side.
    void PositionElements() override
    {
        float y = getContentSize().height;
        float x = 0;
        DoPosition(title, x, y);
        x = 10;
        y -= 10;
        DoPosition(caption, x, y);
        DoPosition(input, x, y);
        for (zeng::Layout* block : blocks)
            DoPosition(block, x, y);
    }
    // Despite its name this runs when the touch is released on the element, not when it goes down.
    void OnTouchEventBegan(zeng::Node* node) override { touchedTags.push_back(node->getTag()); }
    void OnTextInput(zeng::TextField* field) override { typed.push_back(field->getString()); }
    void OnTextInputStarted(zeng::TextField*) override { ++typingStarted; }
};

class TestPanel : public PanelBase {
public:
    static TestPanel* create() { return zeng::createAutoreleased<TestPanel>(); }

    // One inner list per sub-panel, holding its block heights. {{}, {64}} makes two sub-panels,
    // the first without blocks, while {} makes none.
    std::vector<std::vector<float>> subpanelBlocks;
    std::vector<BlockSubpanel*> subpanels;
    int initPanelCalls = 0;
    // Holds the value of open at each OnHideShow call. The flag has already changed by then, so
    // opening a closed panel records true.
    std::vector<bool> hideShowStates;

    // Runs from InitWithContent, when the scroll area already exists. Each sub-panel gets its
    // heights before its own InitWithContent, and InitLayout comes last because stacking needs the
    // heights of them all.
    void InitPanel() override
    {
        ++initPanelCalls;
        for (const auto& heights : subpanelBlocks) {
            BlockSubpanel* s = BlockSubpanel::create();
            s->blockHeights = heights;
            s->InitWithContent(this, scrollArea->getContentSize());
            scrollArea->addChild(s);
            subpanels.push_back(s);
        }
        InitLayout();
    }
    // Stacks again from the present heights, so that the sub-panels below follow when one grows or
    // shrinks.
    void UpdateSubpanels() override { InitLayout(); }
    void OnHideShow() override { hideShowStates.push_back(open); }
};

class PanelFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The harness has to exist before the scene, which runs on it. A fresh one for each test
        // keeps touches and running actions from leaking into the next.
        harness = std::make_unique<zeng::TestHarness>(1024, 768);
        scene = zeng::Scene::create();
        harness->runScene(scene);
    }
    void TearDown() override { harness.reset(); }

    // A panel whose scroll area is `height` high, at the left edge.
    TestPanel* MakePanel(std::vector<std::vector<float>> blocks, float height = 700.0f)
    {
        TestPanel* panel = TestPanel::create();
        // Must precede InitWithContent, which calls InitPanel and builds the sub-panels from this
        // list.
        panel->subpanelBlocks = std::move(blocks);
        // The rectangle's origin is the top left corner of the panel, as its anchor is (0, 1).
        // With a height of 700 the panel reaches from y = 740 down to 40.
        panel->InitWithContent(nullptr, zeng::Rect(0, 740, 256, height));
        scene->addChild(panel);
        return panel;
    }

    // The result holds for the present layout only. After a sub-panel is expanded, stacked again
    // or scrolled, the point has to be asked for anew.
    static zeng::Vec2 Centre(const zeng::Node* node)
    {
        const zeng::Size& s = node->getContentSize();
        return node->convertToWorldSpace(zeng::Vec2(s.width * 0.5f, s.height * 0.5f));
    }

    // Aims at the label because that is the part of a title that takes touches, not the background
    // around it.
    void TapTitle(BlockSubpanel* s) { harness->tap(Centre(s->title->GetLabel())); }

    std::unique_ptr<zeng::TestHarness> harness;
    zeng::Scene* scene = nullptr;
};

TEST_F(PanelFrameworkTest, InitialisedClosedAndReadyWithAScrollAreaOverTheWholePanel)
{
    // The factory returns the base type with InitWithContent already run, which is why InitPanel
    // has been counted once below.
    PanelBase* made = PanelBase::CreatePanel<TestPanel>(nullptr, zeng::Rect(0, 740, 256, 700));
    ASSERT_NE(dynamic_cast<TestPanel*>(made), nullptr);
    scene->addChild(made);
    auto* panel = static_cast<TestPanel*>(made);
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_TRUE(panel->IsReady());
    EXPECT_EQ(panel->initPanelCalls, 1);
    EXPECT_EQ(panel->getAnchorPoint(), zeng::Vec2(0, 1));
    EXPECT_EQ(panel->getPosition(), zeng::Vec2(0, 740));
    EXPECT_EQ(panel->getContentSize(), zeng::Size(256, 700));
    zeng::ScrollView* area = panel->GetScrollArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->getParent(), panel);
    EXPECT_EQ(area->getAnchorPoint(), zeng::Vec2(0, 1));
    // In the panel's own coordinates the top edge is at its height, 700, not at the 740 where the
    // panel sits in the scene.
    EXPECT_EQ(area->getPosition(), zeng::Vec2(0, 700));
    EXPECT_EQ(area->getContentSize(), zeng::Size(256, 700));
    EXPECT_TRUE(area->isInertiaScrollEnabled());
    EXPECT_EQ(area->getBackgroundColorType(), zeng::Layout::BackgroundColorType::NONE);
}

TEST_F(PanelFrameworkTest, InnerHeightAndStackingOfThreeSubpanels)
{
    // A scroll area lower than the stack, so that its inner height shows.
    // The middle sub-panel expands to title, caption, input and a block of 64,
    // with 20 points of padding above and below: 200.
    TestPanel* panel = MakePanel({{}, {64.0f}, {}}, 200.0f);
    ASSERT_EQ(panel->subpanels.size(), 3u);
    BlockSubpanel* middle = panel->subpanels[1];
    middle->SetCollapsed(false);
    // Has to follow SetCollapsed, as it reads the flag to show the rows and then lays them out.
    middle->CheckShowElements();

    EXPECT_FLOAT_EQ(panel->subpanels[0]->getContentSize().height, 32.0f);
    EXPECT_FLOAT_EQ(middle->getContentSize().height, 200.0f);
    EXPECT_FLOAT_EQ(panel->subpanels[2]->getContentSize().height, 32.0f);
    // The heights 32 + 200 + 32 make 264. A gap of 16 before each sub-panel and one after the last
    // add 64, which gives 328.
    EXPECT_EQ(panel->GetScrollArea()->getInnerContainerSize(), zeng::Size(256, 328));
    // The first sub-panel starts at the very top, 328. The next is 32 + 16 lower at 280, the third
    // 200 + 16 lower at 64. Its bottom edge is at 32, so the spare room ends up below the stack.
    EXPECT_FLOAT_EQ(panel->subpanels[0]->getPositionY(), 328.0f);
    EXPECT_FLOAT_EQ(middle->getPositionY(), 280.0f);
    EXPECT_FLOAT_EQ(panel->subpanels[2]->getPositionY(), 64.0f);
    for (BlockSubpanel* s : panel->subpanels)
        EXPECT_FLOAT_EQ(s->getPositionX(), 0.0f);
}

TEST_F(PanelFrameworkTest, HiddenSubpanelsTakeNoRoomAndFractionsAreCutAtEachStep)
{
    TestPanel* panel = MakePanel({{}, {}, {}}, 50.0f);
    // Hidden before the Resize, because it is the Resize that stacks the panel again and must
    // already see the middle one gone.
    panel->subpanels[1]->setVisible(false);
    panel->subpanels[0]->Resize(32.7f);
    // 16 + 32.7 -> 48, + 16 + 32 -> 96, + 16 -> 112.
    EXPECT_EQ(panel->GetScrollArea()->getInnerContainerSize().height, 112.0f);
    EXPECT_FLOAT_EQ(panel->subpanels[0]->getPositionY(), 112.0f);
    // Only the inner height is cut to whole points. Positions use the full 32.7, so the third
    // sub-panel sits at 63.3.
    EXPECT_FLOAT_EQ(panel->subpanels[2]->getPositionY(), 112.0f - 32.7f - 16.0f);
}

// A sub-panel that puts two blocks on one row and a third below it.
class TwoRowSubpanel : public BlockSubpanel {
public:
    // Needed in its own right: the inherited create would build a BlockSubpanel without the row
    // layout below.
    static TwoRowSubpanel* create() { return zeng::createAutoreleased<TwoRowSubpanel>(); }
    // Caption and input stay hidden in both states, so that the title and the blocks alone make up
    // the height.
    void CheckShowElements() override
    {
        HideElement(caption, true);
        HideElement(input, true);
        for (zeng::Layout* block : blocks)
            HideElement(block, collapsed);
        UpdateLayout();
    }
    void PositionElements() override
    {
        float y = getContentSize().height;
        float x = 0;
        DoPosition(title, x, y);
        y -= 10;
        // The code below indexes three blocks, so any other number places the title alone.
        if (blocks.size() == 3) {
            // The first two are placed directly. DoPosition would lower y after the first and push
            // the second onto a row of its own.
            blocks[0]->setPosition(zeng::Vec2(10, y));
            blocks[1]->setPosition(zeng::Vec2(120, y));
            // The row is as high as its taller block, max(50, 40) = 50, so the third block clears
            // both.
            y -= std::max(blocks[0]->getContentSize().height, blocks[1]->getContentSize().height);
            x = 10;
            DoPosition(blocks[2], x, y);
        }
    }
};

TEST_F(PanelFrameworkTest, HeightOfTwoRowsIsBothRowsAndTwicePadding)
{
    TestPanel* panel = MakePanel({});
    TwoRowSubpanel* s = TwoRowSubpanel::create();
    s->blockHeights = {50.0f, 40.0f, 30.0f};
    // InitPanel makes plain BlockSubpanels, so this one is initialised and added by hand on an
    // otherwise empty panel.
    s->InitWithContent(panel, zeng::Size(236, 400));
    panel->GetScrollArea()->addChild(s);
    s->SetCollapsed(false);
    s->CheckShowElements();
    // Title 32, first row 50 (its second element adds nothing), second row 30.
    EXPECT_FLOAT_EQ(s->getContentSize().height, 32 + 50 + 30 + 2 * 20);
    s->SetCollapsed(true);
    s->CheckShowElements();
    EXPECT_FLOAT_EQ(s->getContentSize().height, 32.0f);
}

TEST_F(PanelFrameworkTest, ExpandingOneSubpanelCollapsesTheOthers)
{
    TestPanel* panel = MakePanel({{40.0f}, {60.0f}, {20.0f}});
    BlockSubpanel* a = panel->subpanels[0];
    BlockSubpanel* b = panel->subpanels[1];
    BlockSubpanel* c = panel->subpanels[2];
    for (BlockSubpanel* s : panel->subpanels)
        ASSERT_TRUE(s->IsCollapsed());

    TapTitle(a);
    EXPECT_FALSE(a->IsCollapsed());
    EXPECT_TRUE(a->blocks[0]->isVisible());
    // Title, caption and input at 32 each, the block of 40 and twice the padding of 20 make 176.
    EXPECT_FLOAT_EQ(a->getContentSize().height, 32 + 32 + 32 + 40 + 40);

    // Expanding the first sub-panel has moved this title down. TapTitle works out its centre at
    // the time of the call, so the tap still lands.
    TapTitle(b);
    EXPECT_TRUE(a->IsCollapsed());
    EXPECT_FALSE(a->blocks[0]->isVisible());
    EXPECT_FLOAT_EQ(a->getContentSize().height, 32.0f);
    EXPECT_FALSE(b->IsCollapsed());
    EXPECT_TRUE(c->IsCollapsed());
    // Stacked again: b right below a, c below b.
    EXPECT_FLOAT_EQ(b->getPositionY(), a->getPositionY() - 32 - 16);
    EXPECT_FLOAT_EQ(c->getPositionY(), b->getPositionY() - b->getContentSize().height - 16);

    // A tap on the title of the open sub-panel closes it and opens no other, so having none open
    // is a valid state.
    TapTitle(b);
    for (BlockSubpanel* s : panel->subpanels)
        EXPECT_TRUE(s->IsCollapsed());
    EXPECT_TRUE(a->touchedTags.empty());  // title taps are no element taps
}

TEST_F(PanelFrameworkTest, TitleTogglesOnTouchDownAndElementsReactOnRelease)
{
    TestPanel* panel = MakePanel({{40.0f}});
    BlockSubpanel* s = panel->subpanels[0];
    harness->touchBegan(Centre(s->title->GetLabel()), 1);
    EXPECT_FALSE(s->IsCollapsed());
    // The release must not toggle a second time, or the sub-panel would close again at once.
    harness->touchEnded(Centre(s->title->GetLabel()), 1);
    EXPECT_FALSE(s->IsCollapsed());

    // Measured after the title touch, since the caption is hidden and not yet in its place while
    // the sub-panel is collapsed.
    const zeng::Vec2 caption = Centre(s->caption->GetLabel());
    harness->touchBegan(caption, 2);
    EXPECT_TRUE(s->touchedTags.empty());
    harness->touchEnded(caption, 2);
    EXPECT_EQ(s->touchedTags, std::vector<int>{77});

    // Released elsewhere (cancelled): nothing.
    harness->touchBegan(caption, 3);
    // 300 points to the right is beyond the panel's width of 256, so the finger has left the
    // caption wherever it started.
    harness->touchMoved(caption + zeng::Vec2(300, 0), 3);
    harness->touchEnded(caption + zeng::Vec2(300, 0), 3);
    EXPECT_EQ(s->touchedTags, std::vector<int>{77});
}

TEST_F(PanelFrameworkTest, ADragThatScrollsThePanelIsNoTapOnTheCaptionItStartedOn)
{
    // A short scroll area under a tall sub-panel, so that the panel scrolls.
    TestPanel* panel = MakePanel({{400.0f}}, 300.0f);
    BlockSubpanel* s = panel->subpanels[0];
    TapTitle(s);
    // Expanded, the sub-panel is 96 + 400 + 40 = 536 high. With a gap above and below, the inner
    // height is 568, well over the 300 of the area.
    ASSERT_GT(panel->GetScrollArea()->getInnerContainerSize().height, 300.0f);
    const zeng::Vec2 from = Centre(s->caption->GetLabel());
    // The last argument keeps the finger down after the ten steps, so that the test can choose
    // where it is released.
    harness->drag(from, from + zeng::Vec2(0, 60), 10, 4, false);
    ASSERT_TRUE(panel->GetScrollArea()->isScrolledThisTouch());
    // The caption moved with the content; release on it.
    harness->touchEnded(Centre(s->caption->GetLabel()), 4);
    // The release was on the caption itself, so its position can't be what ruled out the tap. The
    // scroll during the same touch did.
    EXPECT_TRUE(s->touchedTags.empty());
}

TEST_F(PanelFrameworkTest, TypedTextReachesTheSubpanelOnlyWhenTheKeyboardCloses)
{
    TestPanel* panel = MakePanel({{}});
    BlockSubpanel* s = panel->subpanels[0];
    TapTitle(s);
    // Opens the keyboard on the field without a touch on it, which is how a caption passes its tap
    // on.
    s->input->OnTouchIndirect();
    EXPECT_EQ(s->typingStarted, 1);
    // "Lead" loses its last letter and gains an "f", so the field goes through "Lea" to "Leaf".
    // None of these steps may reach OnTextInput, which gets the finished text once.
    harness->director()->dispatchTextInput("Lead");
    harness->director()->dispatchDeleteBackward();
    harness->director()->dispatchTextInput("f");
    EXPECT_TRUE(s->typed.empty());
    harness->director()->dispatchReturn();
    EXPECT_EQ(s->typed, std::vector<std::string>{"Leaf"});
}

TEST_F(PanelFrameworkTest, HideShowSlidesOnceWhileASlideRuns)
{
    TestPanel* panel = MakePanel({});
    // Here false opens the panel and true, further down, closes it. The return value is the open
    // state after the call.
    EXPECT_TRUE(panel->HideShow(false, nullptr));
    // The open state changes as soon as the slide starts, while the panel becomes ready only when
    // it ends. Code that waits for the end has to look at IsReady.
    EXPECT_FALSE(panel->IsReady());
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_EQ(panel->hideShowStates, std::vector<bool>{true});
    harness->advanceSeconds(0.15f);
    EXPECT_TRUE(panel->IsReady());
    EXPECT_EQ(panel->getPosition(), zeng::Vec2(0, 740));

    EXPECT_FALSE(panel->HideShow(true, nullptr));
    harness->advanceFrames(2);
    // A second request during the slide is dropped and reports the state.
    EXPECT_FALSE(panel->HideShow(true, nullptr));
    EXPECT_FALSE(panel->HideShow(false, nullptr));
    // The two dropped requests left no entry, so OnHideShow isn't called for them either.
    EXPECT_EQ(panel->hideShowStates, (std::vector<bool>{true, false}));
    harness->advanceSeconds(0.15f);
    // The panel moves left by 234.24 of its 256 points, so a strip of about 22 stays on screen.
    EXPECT_FLOAT_EQ(panel->getPositionX(), -0.915f * 256.0f);
    EXPECT_FLOAT_EQ(panel->getPositionY(), 740.0f);
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_TRUE(panel->IsReady());
}

TEST_F(PanelFrameworkTest, AnotherPanelSlidesOnceTheFirstHasFinished)
{
    TestPanel* first = MakePanel({});
    TestPanel* second = MakePanel({});
    // The second panel is passed along to be slid once the first is done, so nothing may happen to
    // it yet.
    first->HideShow(false, second);
    EXPECT_TRUE(second->hideShowStates.empty());
    harness->advanceSeconds(0.15f);
    EXPECT_EQ(second->hideShowStates, std::vector<bool>{true});
    // The second slide began somewhere within the first wait, so it needs a wait of its own to
    // finish.
    harness->advanceSeconds(0.15f);
    EXPECT_TRUE(second->IsOpen());
    EXPECT_EQ(second->getPosition(), zeng::Vec2(0, 740));
}

TEST_F(PanelFrameworkTest, AHeightTweenAnimatesTheSubpanelAndRestacksThePanel)
{
    TestPanel* panel = MakePanel({{}, {}});
    BlockSubpanel* top = panel->subpanels[0];
    BlockSubpanel* below = panel->subpanels[1];
    // Stays valid through the tween. Even at the end the stack needs 16 + 132 + 16 + 32 + 16 = 212
    // points, far less than the 700 of the area, so the inner height and the top edge don't move.
    const float topY = top->getPositionY();
    // The tween passes its key and current value to updateTweenAction on every step, and "height"
    // is the key the sub-panel listens for.
    top->runAction(zeng::ActionTween::create(0.1f, "height", 32.0f, 132.0f));
    harness->advanceFrames(3);
    const float midway = top->getContentSize().height;
    EXPECT_GT(midway, 32.0f);
    EXPECT_LT(midway, 132.0f);
    // Checked in mid-flight to show that the panel is stacked again on each step, not just after
    // the last one.
    EXPECT_FLOAT_EQ(below->getPositionY(), topY - midway - 16.0f);
    harness->advanceSeconds(0.2f);
    EXPECT_FLOAT_EQ(top->getContentSize().height, 132.0f);
    EXPECT_FLOAT_EQ(below->getPositionY(), topY - 132.0f - 16.0f);
    // Another key changes nothing.
    top->updateTweenAction(50.0f, "width");
    EXPECT_FLOAT_EQ(top->getContentSize().height, 132.0f);
}

TEST_F(PanelFrameworkTest, SubpanelIsClippedAndDrawnOnItsNineSlicePicture)
{
    TestPanel* panel = MakePanel({{}});
    BlockSubpanel* s = panel->subpanels[0];
    EXPECT_EQ(s->GetParent(), panel);
    EXPECT_TRUE(s->isClippingEnabled());
    EXPECT_EQ(s->getAnchorPoint(), zeng::Vec2(0, 1));
    EXPECT_EQ(s->getBackgroundImageName(), "leftMenuPanel.png");
    EXPECT_TRUE(s->isBackgroundImageScale9Enabled());
    const zeng::Size picture = s->getBackgroundImageTextureSize();
    // The insets leave 20 points at each side, so a picture of 40 or less would have no middle
    // part to stretch.
    ASSERT_GT(picture.width, 40.0f);
    EXPECT_EQ(s->getBackgroundImageCapInsets(), zeng::Rect(20, 20, picture.width - 40, picture.height - 40));
}

TEST_F(PanelFrameworkTest, MenuSizeChangesLayTheSubpanelOutAgainAndPicksReachTheHook)
{
    struct MenuSubpanel : BlockSubpanel {
        static MenuSubpanel* create() { return zeng::createAutoreleased<MenuSubpanel>(); }
        DropDownMenu* menu = nullptr;
        std::vector<int> picks;
        void CreateControls() override
        {
            CreateLabelWithBackground(this, &title, TitleTag, zeng::Rect(0, 0, getContentSize().width, 32), "MENU",
                                      Colors::Instance()->GetFontPath(FONT_PANEL_TITLE), 22, true);
            addChild(title, 1);
            // The sub-panel's callback reports both changes of the menu's size and picks. The
            // first leads to a new layout, the second to OnDropDownSelectionChange.
            menu = DropDownMenu::CreateMenu<DropDownMenu>(zeng::Size(200, 32), GetDropDownCallback());
            addChild(menu, 5);
            std::vector<DropDownMenuData> rows;
            for (int i = 0; i < 5; ++i)
                rows.push_back({zeng::Color3B::WHITE, "row " + std::to_string(i), false});
            menu->InitData(rows, 32);
        }
        // Caption and input are never created in this class and stay null, so the menu is the one
        // element to switch.
        void CheckShowElements() override
        {
            HideElement(menu, collapsed);
            UpdateLayout();
        }
        void PositionElements() override
        {
            float x = 0, y = getContentSize().height;
            DoPosition(title, x, y);
            x = 10;
            y -= 10;
            DoPosition(menu, x, y);
        }
        void OnDropDownSelectionChange(DropDownMenu* m) override { picks.push_back(m->GetSelectedIndex()); }
    };
    TestPanel* panel = MakePanel({});
    MenuSubpanel* s = MenuSubpanel::create();
    s->InitWithContent(panel, zeng::Size(236, 400));
    panel->GetScrollArea()->addChild(s);
    s->SetCollapsed(false);
    s->CheckShowElements();
    // Lets any running animation settle, so that the closed height used as the base below is
    // final.
    harness->advanceSeconds(0.2f);
    const float closed = s->getContentSize().height;
    EXPECT_FLOAT_EQ(closed, 32 + 32 + 40);

    // A closed menu takes its tap on the row it shows. This one opens it and is no pick, which is
    // why picks holds a single entry at the end.
    harness->tap(Centre(s->menu->getItem(0)));
    harness->advanceSeconds(0.2f);
    // The menu's one row of 32 gives way to five: 104 - 32 + 160 = 232.
    EXPECT_FLOAT_EQ(s->getContentSize().height, closed - 32 + 5 * 32);
    harness->tap(Centre(s->menu->getItem(2)));
    harness->advanceSeconds(0.2f);
    EXPECT_EQ(s->picks, std::vector<int>{2});
    EXPECT_FLOAT_EQ(s->getContentSize().height, closed);
}

TEST_F(PanelFrameworkTest, DisabledMenuIsGreyAndDoesNotOpen)
{
    TestPanel* panel = MakePanel({{}});
    BlockSubpanel* s = panel->subpanels[0];
    DropDownMenu* menu = DropDownMenu::CreateMenu<DropDownMenu>(zeng::Size(200, 32), s->GetDropDownCallback());
    // The menu hangs on a holder well to the right of the panel, so neither the panel's clipping
    // nor its touch handling can affect the taps. The sub-panel only lends its callback and
    // EnableElement.
    zeng::Layout* holder = zeng::Layout::create();
    holder->setContentSize(zeng::Size(300, 300));
    holder->setPosition(zeng::Vec2(400, 100));
    scene->addChild(holder);
    holder->addChild(menu);
    menu->setPosition(zeng::Vec2(10, 290));
    menu->InitData({{zeng::Color3B::WHITE, "a", false}, {zeng::Color3B::WHITE, "b", false}}, 32);
    s->EnableElement(menu, false);
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(menu->getBackgroundColor(), zeng::Color3B(166, 166, 166));
    harness->tap(Centre(menu->getItem(0)));
    harness->advanceSeconds(0.2f);
    EXPECT_FALSE(menu->IsOpen());
    s->EnableElement(menu, true);
    // Enabling has to bring back the normal colour as well, or the menu would work but still look
    // disabled.
    EXPECT_EQ(menu->getBackgroundColor(), Colors::Instance()->GetUIColor(UI_HIGHLIGHT));
    harness->tap(Centre(menu->getItem(0)));
    EXPECT_TRUE(menu->IsOpen());

    // A caption takes its touches on its label: both are switched.
    s->EnableElement(s->caption, false);
    EXPECT_FALSE(s->caption->GetLabel()->isEnabled());
    s->EnableElement(nullptr, false);  // ignored
    s->HideElement(nullptr, true);     // ignored
}

TEST_F(PanelFrameworkTest, CaptionsAndTitlesGetTheirBackgroundsAndTouches)
{
    TestPanel* panel = MakePanel({{}});
    BlockSubpanel* s = panel->subpanels[0];
    Colors* colors = Colors::Instance();
    // The last argument of CreateLabelWithBackground picks the look: true gives the title a solid
    // colour, false gives the caption a gradient.
    EXPECT_EQ(s->title->getBackgroundColorType(), zeng::Layout::BackgroundColorType::SOLID);
    EXPECT_EQ(s->title->getBackgroundColor(), colors->GetUIColor(UI_TITLE_BACKGROUND));
    EXPECT_TRUE(s->title->GetLabel()->isTouchEnabled());
    EXPECT_EQ(s->caption->getBackgroundColorType(), zeng::Layout::BackgroundColorType::GRADIENT);
    EXPECT_EQ(s->caption->getBackgroundStartColor(), colors->GetUIColor(UI_LABEL_GRADIENT_START));
    EXPECT_EQ(s->caption->getBackgroundEndColor(), colors->GetUIColor(UI_LABEL_GRADIENT_END));
    EXPECT_TRUE(s->caption->GetLabel()->isTouchEnabled());

    TextWithBackground* plain = nullptr;
    // A tag of -1 marks a plain text: its label takes no touches, unlike the title and the
    // caption, which have real tags.
    CreateLabelWithBackground(s, &plain, -1, zeng::Rect(0, 0, 100, 32), "SIZE", colors->GetFontPath(FONT_CAPTION),
                              20, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->GetLabel()->isTouchEnabled());
    EXPECT_EQ(plain->GetText(), "SIZE");
}

TEST_F(PanelFrameworkTest, DoPositionStacksVisibleNodesAndSkipsHiddenOnes)
{
    zeng::Layout* a = zeng::Layout::create();
    a->setAnchorPoint(zeng::Vec2(0, 1));
    a->setContentSize(zeng::Size(10, 30));
    zeng::Layout* hidden = zeng::Layout::create();
    hidden->setContentSize(zeng::Size(10, 50));
    hidden->setPosition(zeng::Vec2(3, 4));
    hidden->setVisible(false);
    scene->addChild(a);
    scene->addChild(hidden);
    // Both are passed by reference and carry over from call to call: the node of height 30 takes y
    // from 200 to 170, where the next would go.
    float x = 10, y = 200;
    DoPosition(a, x, y);
    EXPECT_EQ(a->getPosition(), zeng::Vec2(10, 200));
    EXPECT_FLOAT_EQ(y, 170.0f);
    // Skipping means both halves: the hidden node keeps its old position, and its height of 50
    // isn't taken off y.
    DoPosition(hidden, x, y);
    EXPECT_EQ(hidden->getPosition(), zeng::Vec2(3, 4));
    EXPECT_FLOAT_EQ(y, 170.0f);
    // A null node is passed over too, so a layout may name elements that were never created.
    DoPosition(nullptr, x, y);
    EXPECT_FLOAT_EQ(y, 170.0f);
}

} // namespace
