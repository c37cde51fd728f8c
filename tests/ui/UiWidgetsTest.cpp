// Text and text input on a background, and the modal message box.
#include "UiTestSupport.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "ui/Colors.h"
#include "ui/ControlWithBackground.h"
#include "ui/ModalPanel.h"

#include <ostream>
#include <vector>

using namespace ZunoCtrl;
using uitest::UiTest;

namespace {

// --- TextWithBackground ---------------------------------------------------------

class TextWithBackgroundTest : public UiTest {};

TEST_F(TextWithBackgroundTest, LabelFollowsMovesAndResizesOfTheWidget)
{
    // The rectangle's origin is the top-left corner, so a height of 30 at y 100 spans y 70 to 100.
    TextWithBackground* text =
        TextWithBackground::CreateText(7, zeng::Rect(10, 100, 200, 30), "Caption",
                                       Colors::Instance()->GetFontPath(FONT_CAPTION), 20);
    ASSERT_NE(text, nullptr);
    scene->addChild(text);
    zeng::Label* label = text->GetLabel();
    ASSERT_NE(label, nullptr);

    // Placed by its top-left corner.
    EXPECT_EQ(text->getAnchorPoint(), zeng::Vec2(0, 1));
    EXPECT_EQ(text->getPosition(), zeng::Vec2(10, 100));
    EXPECT_EQ(text->getBoundingBox(), zeng::Rect(10, 70, 200, 30));
    // The label is inset by 2 on the left and is 2 narrower than the widget: 200 - 2 = 198. Its y
    // equals the widget's height, which puts its top edge at the widget's top.
    EXPECT_EQ(label->getContentSize(), zeng::Size(198, 30));
    EXPECT_EQ(label->getPosition(), zeng::Vec2(2, 30));
    EXPECT_EQ(label->getTag(), 7);
    EXPECT_EQ(label->getLocalZOrder(), 1);
    EXPECT_EQ(label->getTextHorizontalAlignment(), zeng::TextHAlignment::Left);
    EXPECT_EQ(label->getTextVerticalAlignment(), zeng::TextVAlignment::Center);
    EXPECT_EQ(label->getTextColor(), zeng::Color4B(Colors::Instance()->GetUIColor(UI_LABEL_TEXT), 255));

    // A resize resizes the label but leaves it where it was...
    text->setContentSize(zeng::Size(150, 40));
    // The width follows at once, 150 - 2 = 148, but y stays 30 in a widget now 40 high. Code that
    // resizes the widget has to set its position afterwards to line the label up again.
    EXPECT_EQ(label->getContentSize(), zeng::Size(148, 40));
    EXPECT_EQ(label->getPosition(), zeng::Vec2(2, 30));
    // ...until the widget moves: then its top edge meets the widget's top edge.
    text->setPosition(zeng::Vec2(20, 200));
    EXPECT_EQ(label->getPosition(), zeng::Vec2(2, 40));

    text->SetText("Other");
    EXPECT_EQ(text->GetText(), "Other");
    text->SetTextColor(zeng::Color3B::BLACK);
    EXPECT_EQ(label->getTextColor(), zeng::Color4B(0, 0, 0, 255));
    text->SetAlignement(zeng::TextHAlignment::Center, zeng::TextVAlignment::Bottom);
    EXPECT_EQ(label->getTextHorizontalAlignment(), zeng::TextHAlignment::Center);
    EXPECT_EQ(label->getTextVerticalAlignment(), zeng::TextVAlignment::Bottom);
}

TEST_F(TextWithBackgroundTest, SettersBeforeTheLabelExistDoNothing)
{
    // Unlike CreateText(), plain create() makes no label, so every call below has to cope with its
    // absence.
    TextWithBackground* text = TextWithBackground::create();
    ASSERT_NE(text, nullptr);
    scene->addChild(text);
    text->setPosition(zeng::Vec2(5, 5));
    text->setContentSize(zeng::Size(50, 10));
    text->SetTextColor(zeng::Color3B::RED);
    text->SetText("x");
    text->AddTouchCallback([](zeng::Ref*, zeng::Widget::TouchEventType) {});
    // The text set above is not kept for later, and no label was made along the way.
    EXPECT_EQ(text->GetText(), "");
    EXPECT_EQ(text->getChildrenCount(), 0u);
}

TEST_F(TextWithBackgroundTest, TouchCallbackSitsOnTheLabel)
{
    TextWithBackground* text = TextWithBackground::CreateText(
        3, zeng::Rect(100, 300, 200, 40), "Row", Colors::Instance()->GetFontPath(FONT_ITEM_NAME), 15);
    scene->addChild(text);
    std::vector<std::pair<zeng::Ref*, zeng::Widget::TouchEventType>> events;
    text->AddTouchCallback([&](zeng::Ref* sender, zeng::Widget::TouchEventType type) {
        events.emplace_back(sender, type);
    });
    // The label takes the touches, not the widget, so a callback must not cast its sender to
    // TextWithBackground.
    EXPECT_TRUE(text->GetLabel()->isTouchEnabled());
    EXPECT_FALSE(text->isTouchEnabled());

    harness->tap(At(text));
    // A tap that doesn't move gives exactly two events. The assertion also guards the indexing
    // that follows.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, text->GetLabel());
    EXPECT_EQ(events[0].second, zeng::Widget::TouchEventType::BEGAN);
    EXPECT_EQ(events[1].second, zeng::Widget::TouchEventType::ENDED);
}

// --- TextInputWithBackground -------------------------------------------------------

class TextInputWithBackgroundTest : public UiTest {};

TEST_F(TextInputWithBackgroundTest, FieldLayoutAndFifteenCharacterLimit)
{
    TextInputWithBackground* input = TextInputWithBackground::CreateText(
        1, zeng::Rect(10, 300, 236, 32), "No Name", Colors::Instance()->GetFontPath(FONT_VALUE), 20);
    ASSERT_NE(input, nullptr);
    scene->addChild(input);
    zeng::TextField* field = input->GetTextField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getTag(), 1);
    EXPECT_EQ(field->getPlaceHolder(), "No Name");
    // Inset by 5 on the left: 236 - 5 = 231. As with the label, y equals the height because the
    // anchor is the top-left corner.
    EXPECT_EQ(field->getContentSize(), zeng::Size(231, 32));
    EXPECT_EQ(field->getPosition(), zeng::Vec2(5, 32));
    EXPECT_EQ(field->getAnchorPoint(), zeng::Vec2(0, 1));

    // Typed text goes to the field that holds the keyboard, so it has to be attached first.
    field->attachWithIME();
    harness->director()->dispatchTextInput("abcdefghijklmnopqrst");
    // Of the 20 letters typed, the first 15 stay, a to o. SetText() below is cut at the same
    // length, so neither way in gets round the limit.
    EXPECT_EQ(input->GetText(), "abcdefghijklmno");
    input->SetText("0123456789ABCDEFGHIJ");
    EXPECT_EQ(input->GetText(), "0123456789ABCDE");
}

TEST_F(TextInputWithBackgroundTest, IndirectTouchAttachesAtOnceAndListenerHearsEvents)
{
    TextInputWithBackground* input = TextInputWithBackground::CreateText(
        1, zeng::Rect(10, 300, 236, 32), "", Colors::Instance()->GetFontPath(FONT_VALUE), 20);
    scene->addChild(input);
    std::vector<zeng::TextField::EventType> events;
    input->AddEventListener([&](zeng::Ref*, zeng::TextField::EventType type) { events.push_back(type); });

    input->OnTouchIndirect();
    // No time is advanced after the indirect touch, so the field must attach within the call
    // itself.
    EXPECT_TRUE(input->GetTextField()->isAttachedWithIME());
    harness->director()->dispatchTextInput("ab");
    harness->director()->dispatchDeleteBackward();
    harness->director()->dispatchReturn();
    // Return gives up the keyboard, which is why the detach event comes last below.
    EXPECT_FALSE(input->GetTextField()->isAttachedWithIME());
    EXPECT_EQ(input->GetText(), "a");
    // A lower bound, since only the first and last events have a fixed place; the other two are
    // searched for. It also keeps front() and back() off an empty vector.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), zeng::TextField::EventType::ATTACH_WITH_IME);
    EXPECT_EQ(events.back(), zeng::TextField::EventType::DETACH_WITH_IME);
    EXPECT_NE(std::find(events.begin(), events.end(), zeng::TextField::EventType::INSERT_TEXT), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), zeng::TextField::EventType::DELETE_BACKWARD), events.end());
}

// --- ModalPanel --------------------------------------------------------------------

class ModalPanelTest : public UiTest {
protected:
    // The layer goes into the scene before a panel is opened, so the panel lies over it. It fills
    // the window, so a touch the panel lets through is counted wherever it lands.
    void SetUp() override
    {
        UiTest::SetUp();
        // Something to touch beneath the panel.
        below = zeng::Layout::create();
        below->setTouchEnabled(true);
        below->setContentSize(zeng::Size(float(ScreenW), float(ScreenH)));
        below->addTouchEventListener([this](zeng::Ref*, zeng::Widget::TouchEventType) { ++touchesBelow; });
        scene->addChild(below);
    }

    // Finds the new panel as the scene's last child. Returns null unless exactly one child was
    // added and it is a ModalPanel, so callers assert on the result before using it.
    ModalPanel* OpenMessage(const std::string& text)
    {
        size_t before = scene->getChildrenCount();
        ModalPanel::CreateModalPanel(text);
        if (scene->getChildrenCount() != before + 1)
            return nullptr;
        return dynamic_cast<ModalPanel*>(scene->getChildren().back());
    }

    zeng::Layout* below = nullptr;
    // Counts events, not taps: one tap on the layer adds 2, for its begin and its end.
    int touchesBelow = 0;
};

TEST_F(ModalPanelTest, OpensOverTheWholeWindowWithTheMessage)
{
    ModalPanel* modal = OpenMessage("No patches to load");
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->getBoundingBox(), zeng::Rect(0, 0, float(ScreenW), float(ScreenH)));
    EXPECT_EQ(modal->getBackgroundColor(), zeng::Color3B::BLACK);
    // This is the strength of the black fill and stays apart from the node's own opacity, which is
    // what runs from 0 to 255 during the fade.
    EXPECT_EQ(modal->getBackgroundColorOpacity(), 100);
    ASSERT_NE(modal->GetMessageLabel(), nullptr);
    EXPECT_EQ(modal->GetMessageLabel()->getString(), "No patches to load");
    EXPECT_EQ(modal->GetMessageLabel()->getTextColor(),
              zeng::Color4B(Colors::Instance()->GetUIColor(UI_MODAL_TEXT), 255));
    EXPECT_EQ(modal->GetMessageLabel()->getFontSize(), float(Colors::Instance()->GetFontSize(FONT_MESSAGE)));

    zeng::Node* popup = modal->GetPanel();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup, modal->GetPopupLayout());
    EXPECT_EQ(popup->getContentSize(), zeng::Size(378, 250));
    // In a 1024 by 768 window this is (512, 512).
    EXPECT_EQ(popup->getPosition(), zeng::Vec2(ScreenW * 0.5f, ScreenH * 2.0f / 3.0f));

    // Opening: the veil fades in over 0.2 s, the pop-up grows over 0.15 s.
    EXPECT_EQ(modal->getOpacity(), 0);
    EXPECT_EQ(popup->getScale(), 0.0f);
    // Halfway through the fade, so only strict bounds are checked. The next step brings the total
    // to 0.25 s, past the end of both animations.
    harness->advanceSeconds(0.1f);
    EXPECT_GT(modal->getOpacity(), 0);
    EXPECT_LT(modal->getOpacity(), 255);
    harness->advanceSeconds(0.15f);
    EXPECT_EQ(modal->getOpacity(), 255);
    EXPECT_FLOAT_EQ(popup->getScale(), 1.0f);
    EXPECT_TRUE(InScene(modal));
}

TEST_F(ModalPanelTest, SwallowsTouchesBelowWhileOpeningShownAndClosing)
{
    // No time passes between opening and the first touch, so the panel has to swallow it while
    // still fully transparent.
    ModalPanel* modal = OpenMessage("hello");
    ASSERT_NE(modal, nullptr);
    const zeng::Vec2 corner(20, 20);

    // While opening, a touch that ends elsewhere reaches nothing beneath.
    harness->touchBegan(corner, 1);
    harness->touchMoved(zeng::Vec2(40, 40), 1);
    harness->touchEnded(zeng::Vec2(40, 40), 1);
    EXPECT_EQ(touchesBelow, 0);
    // The touch-down has already started the closing, although the finger moved away before the
    // release.
    EXPECT_TRUE(modal->IsClosing());

    // While closing, taps keep being swallowed.
    harness->advanceSeconds(0.1f);
    // 0.1 s into a 0.2 s fade, the panel is still in the scene and has to go on blocking.
    EXPECT_TRUE(InScene(modal));
    harness->tap(corner);
    harness->tap(zeng::Vec2(ScreenW * 0.5f, ScreenH * 2.0f / 3.0f));
    EXPECT_EQ(touchesBelow, 0);

    // 0.3 s after the touch-down in all, beyond the end of the fade.
    harness->advanceSeconds(0.2f);
    EXPECT_FALSE(InScene(modal));
    // Gone: now the layer beneath gets the touch.
    harness->tap(corner);
    // The begin and end of the last tap only. This also proves that the layer can be reached,
    // which gives the zeros above their meaning.
    EXPECT_EQ(touchesBelow, 2);
}

TEST_F(ModalPanelTest, ShownPanelSwallowsTouchesBelow)
{
    ModalPanel* modal = OpenMessage("hello");
    ASSERT_NE(modal, nullptr);
    harness->advanceSeconds(0.3f);
    // Makes sure the tap meets a panel that is fully shown, as the closing state is covered by the
    // test above.
    ASSERT_FALSE(modal->IsClosing());
    harness->tap(zeng::Vec2(5, 5));
    EXPECT_EQ(touchesBelow, 0);
}

struct CloseCase {
    const char* where;
    float fx, fy;  // fractions of the pop-up, or of the window for the veil
    bool onPopup;
};

// Lets GoogleTest print a failing case by its place. It has to stay in the namespace of CloseCase
// to be found.
std::ostream& operator<<(std::ostream& out, const CloseCase& c)
{
    return out << c.where;
}

class ModalPanelCloses : public ModalPanelTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ModalPanelCloses, OnATouchThatBeginsOnVeilOrPopup)
{
    const CloseCase& c = GetParam();
    ModalPanel* modal = OpenMessage("bye");
    ASSERT_NE(modal, nullptr);
    // The pop-up must have reached full size before At() is used on it: at scale 0 all fractions
    // would give the same point.
    harness->advanceSeconds(0.3f);
    zeng::Node* popup = modal->GetPanel();
    // The fractions are scaled by the pop-up or the window: "veil corner" is (20.48, 15.36) on
    // screen, "popup edge" is 18.9 across and 237.5 up inside the 378 by 250 pop-up.
    zeng::Vec2 p = c.onPopup ? At(popup, c.fx, c.fy) : zeng::Vec2(ScreenW * c.fx, ScreenH * c.fy);

    // The touch-down alone closes it; the release does not matter.
    harness->touchBegan(p);
    EXPECT_TRUE(modal->IsClosing()) << c.where;
    // Ends the touch as cancelled, not released, so the closing can't depend on a proper release.
    harness->touchCancelled(p);

    // The pop-up shrinks in 0.15 s, the veil fades out in 0.2 s, then it is removed.
    harness->advanceSeconds(0.16f);
    // 0.16 s falls between the two animations: the pop-up is gone, the veil still fading. The next
    // 0.1 s makes 0.26 s and passes the fade's end.
    EXPECT_NEAR(popup->getScale(), 0.0f, 1e-6f);
    EXPECT_TRUE(InScene(modal));
    harness->advanceSeconds(0.1f);
    EXPECT_FALSE(InScene(modal)) << c.where;
    EXPECT_EQ(touchesBelow, 0);
}

// The cases keep their default numbered names, because the places contain spaces, which test names
// can't.
INSTANTIATE_TEST_SUITE_P(Places, ModalPanelCloses,
                         ::testing::Values(CloseCase{"veil corner", 0.02f, 0.02f, false},
                                           CloseCase{"veil top", 0.5f, 0.98f, false},
                                           CloseCase{"popup centre", 0.5f, 0.5f, true},
                                           CloseCase{"popup edge", 0.05f, 0.95f, true}));

TEST_F(ModalPanelTest, TouchOnANodeTaggedOneDoesNotClose)
{
    ModalPanel* modal = OpenMessage("stay");
    ASSERT_NE(modal, nullptr);
    harness->advanceSeconds(0.3f);
    // Untagged, the pop-up closes the panel when touched, as the "popup centre" case shows. With
    // this tag the same touch is left alone.
    modal->GetPanel()->setTag(ModalPanel::PopupTag);
    harness->tap(At(modal->GetPanel()));
    EXPECT_FALSE(modal->IsClosing());
    // Longer than the whole closing, so a close that merely started late would show up here.
    harness->advanceSeconds(0.5f);
    EXPECT_TRUE(InScene(modal));
    // The tag exempts only the node that carries it; the veil still closes the panel.
    harness->tap(zeng::Vec2(3, 3));
    EXPECT_TRUE(modal->IsClosing());
}

TEST_F(ModalPanelTest, ClosingTwiceRemovesOnce)
{
    ModalPanel* modal = OpenMessage("twice");
    ASSERT_NE(modal, nullptr);
    // Called before time has advanced, so the closing also has to work on a panel that has not
    // begun to open. The third call arrives in the middle of the fade.
    modal->Close();
    modal->Close();
    harness->advanceSeconds(0.1f);
    modal->Close();
    harness->advanceSeconds(0.3f);
    EXPECT_FALSE(InScene(modal));
    // Only the touch layer from SetUp() is left, so the repeated calls took nothing else out of
    // the scene.
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(ModalPanelTest, ClosingDetachesTheKeyboard)
{
    zeng::TextField* field = zeng::TextField::create();
    // The field belongs to the scene, not to the panel, so closing has to release a keyboard held
    // elsewhere.
    scene->addChild(field);
    field->attachWithIME();
    // Without this the last two checks would also pass for a field that never attached.
    ASSERT_TRUE(field->isAttachedWithIME());
    ModalPanel* modal = OpenMessage("keys");
    ASSERT_NE(modal, nullptr);
    modal->Close();
    // Checked with no time advanced: the keyboard goes when closing starts, not when the panel is
    // removed.
    EXPECT_FALSE(field->isAttachedWithIME());
    EXPECT_FALSE(harness->director()->isKeyboardVisible());
}

} // namespace
