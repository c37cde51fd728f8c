// The properties panel on the real scene: its buttons and tongue, which
// control it edits (attach, touch, detach, multipads, hidden panel, group
// masters), and where typed text goes.
#include "PropertiesTestSupport.h"

using namespace ZunoCtrl;
using namespace proptest;

namespace {

using PanelTest = PropertiesTest;

TEST_F(PanelTest, ButtonsAndTongueStandInARowAtTheTop)
{
    const float h = float(ScreenH);
    const float b = 256.0f * 0.915f * 0.25f * 0.7f;
    // Four buttons and five gaps fill the 234.24 width: 4 * 40.992 + 5 * 14.0544. Button i
    // therefore stands at 14.0544 + i * 55.0464.
    const float gap = (256.0f * 0.915f - 4 * b) / 5;
    EXPECT_NEAR(b, 40.992f, 0.001f);
    EXPECT_NEAR(gap, 14.0544f, 0.001f);
    // With h = 1024 this is 1013.76 - 5.9392 = 1007.8208, the height shared by the four buttons
    // and the base for the scroll area.
    const float y0 = h * 0.99f - h * 0.058f * 0.1f;
    struct Expected {
        int tag;
        const char* normal;
        const char* pressed;
    } buttons[] = {{101, "newDefaultNew.png", "newActiveNew.png"},
                   {102, "saveDefaultNew.png", "saveActiveNew.png"},
                   {103, "loadDefaultNew.png", "loadActiveNew.png"},
                   {104, "moveActiveNew.png", "moveActiveNew.png"}};
    for (int i = 0; i < 4; ++i) {
        auto* button = dynamic_cast<zeng::Button*>(panel->getChildByTag(buttons[i].tag));
        ASSERT_NE(button, nullptr) << buttons[i].tag;
        EXPECT_EQ(button->getNormalFile(), buttons[i].normal);
        EXPECT_EQ(button->getPressedFile(), buttons[i].pressed);
        EXPECT_EQ(button->getLocalZOrder(), 6);
        EXPECT_NEAR(button->getPositionX(), gap + i * (gap + b), 0.001f);
        EXPECT_NEAR(button->getPositionY(), y0, 0.001f);
        EXPECT_EQ(button->getContentSize(), zeng::Size(b, b));
    }
    zeng::Button* tongue = panel->GetTongue();
    ASSERT_EQ(panel->getChildByTag(106), tongue);
    EXPECT_NEAR(tongue->getPositionX(), 256 * 0.915f, 0.001f);
    EXPECT_NEAR(tongue->getContentSize().width, b * 1.22f * 1.3f, 0.001f);
    EXPECT_NEAR(tongue->getContentSize().height, b * 1.26f * 1.3f, 0.001f);
    // The scene slid the panel in at start-up.
    EXPECT_TRUE(panel->IsOpen());
    EXPECT_EQ(tongue->getNormalFile(), "leftPanelTongueOpened.png");

    zeng::ScrollView* area = panel->GetScrollArea();
    EXPECT_NEAR(area->getContentSize().width, 256 * 0.915f - 2 * gap, 0.001f);
    EXPECT_NEAR(area->getContentSize().height, h * 0.82f, 0.01f);
    EXPECT_NEAR(area->getPositionX(), gap, 0.001f);
    // One and a half button sizes under the row's height: 1007.8208 - 61.488 = 946.3328.
    EXPECT_NEAR(area->getPositionY(), y0 - 1.5f * b, 0.01f);
    // The sub-panels in the order OSC, MIDI, item settings.
    const auto& children = area->getChildren();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], osc);
    EXPECT_EQ(children[1], midiInfo);
    EXPECT_EQ(children[2], settings);
}

TEST_F(PanelTest, EditButtonShowsTheModeAndTheTongueTheSlide)
{
    // The start picture is moveActiveNew.png; true switches to moveDefaultNew.png and false
    // switches back. Normal and pressed pictures change together, so a finger on the button
    // doesn't show the other mode's picture.
    EXPECT_EQ(panel->GetEditButton()->getNormalFile(), "moveActiveNew.png");
    panel->UpdateEditButton(true);
    EXPECT_EQ(panel->GetEditButton()->getNormalFile(), "moveDefaultNew.png");
    EXPECT_EQ(panel->GetEditButton()->getPressedFile(), "moveDefaultNew.png");
    panel->UpdateEditButton(false);
    EXPECT_EQ(panel->GetEditButton()->getNormalFile(), "moveActiveNew.png");

    // A tap on the tongue goes to the scene, which slides the panel out.
    Tap(panel->GetTongue());
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_EQ(panel->GetTongue()->getNormalFile(), "leftPanelTongueClosed.png");
    EXPECT_EQ(panel->GetTongue()->getPressedFile(), "leftPanelTongueClosed.png");
}

TEST_F(PanelTest, TheEditButtonSwitchesTheCanvasOnTouchDown)
{
    zeng::Node* edit = panel->GetEditButton();
    ASSERT_TRUE(canvas->IsActive());
    // The touch is split in two to show which half acts: the press turns the canvas off and the
    // release must not turn it on again. A plain tap could not tell the two apart.
    harness->touchBegan(At(edit), 3);
    EXPECT_FALSE(canvas->IsActive());
    harness->touchEnded(At(edit), 3);
    EXPECT_FALSE(canvas->IsActive());
}

// Follows the selection from none, through two drops that each take it over, to a tap that gives
// it back to the first control.
TEST_F(PanelTest, ADroppedControlIsSelectedAndTouchingAnotherMovesTheSelection)
{
    EXPECT_EQ(panel->GetSelectedItem(), nullptr);
    EXPECT_EQ(panel->GetCurrentSender(), nullptr);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(midiInfo->isVisible());
    EXPECT_FALSE(osc->isVisible());

    ItemPad* pad = Drop<ItemPad>({400, 900});
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(panel->GetSelectedItem(), pad);
    EXPECT_TRUE(pad->IsSelected());
    EXPECT_EQ(panel->GetCurrentSender(), pad->GetControlUnit()->GetSender());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(midiInfo->isVisible());
    EXPECT_TRUE(osc->isVisible());
    EXPECT_EQ(settings->GetNameInput()->GetText(), pad->GetName());

    ItemSlider* slider = Drop<ItemSlider>({600, 900});
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(panel->GetSelectedItem(), slider);
    EXPECT_FALSE(pad->IsSelected());

    TapControl(pad);
    EXPECT_EQ(panel->GetSelectedItem(), pad);
    EXPECT_TRUE(pad->IsSelected());
    EXPECT_FALSE(slider->IsSelected());
    EXPECT_EQ(settings->GetNameInput()->GetText(), pad->GetName());
}

TEST_F(PanelTest, TouchingTheSelectedControlDoesNotRefreshThePanel)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    ASSERT_NE(pad, nullptr);
    // Changed behind the panel's back: a refresh would show it.
    pad->SetName("Behind");
    // The pad is already selected from its drop, so this touch brings no new selection and the
    // name field keeps the old text.
    TapControl(pad);
    EXPECT_NE(settings->GetNameInput()->GetText(), "Behind");
    // An explicit refresh event does show the new name, which proves the field was stale rather
    // than the rename lost.
    panel->Update(nullptr, EVENT_REFRESH);
    EXPECT_EQ(settings->GetNameInput()->GetText(), "Behind");
}

TEST_F(PanelTest, AValueChangeOfTheShownControlRefreshesOnlyTheVelocity)
{
    ItemSlider* slider = Drop<ItemSlider>({400, 900});
    ASSERT_NE(slider, nullptr);
    // The rename isn't announced to the panel, so the name field acts as a marker: the new text
    // there would mean a full refresh.
    slider->SetName("Behind");
    // Dragging the slider changes its value (event 4).
    const zeng::Vec2 from = At(slider->GetControlContent(), 0.5f, 0.5f);
    harness->drag(from, from + zeng::Vec2(0, 60), 6, 5);
    harness->advanceFrames(1);
    const int value = slider->GetControlUnit()->GetValue();
    ASSERT_GT(value, 63);
    // The value is used as the row index itself: a value of 90 must select row 90 of the velocity
    // menu.
    EXPECT_EQ(midiInfo->GetVelocityMenu()->GetSelectedIndex(), value);
    EXPECT_NE(settings->GetNameInput()->GetText(), "Behind");
}

TEST_F(PanelTest, AValueChangeFromAnotherControlShowsThatControlWhole)
{
    ItemSlider* a = Drop<ItemSlider>({400, 900});
    ItemSlider* b = Drop<ItemSlider>({600, 900});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The last drop holds the selection, so the event below comes from a control the panel isn't
    // showing.
    ASSERT_EQ(panel->GetSelectedItem(), b);
    a->SetName("Other");
    // A value change is the first the panel hears of a: it edits a at once, all of it.
    a->NotifyEvent(EVENT_VALUE_CHANGED);
    EXPECT_EQ(panel->GetSelectedItem(), a);
    EXPECT_EQ(settings->GetNameInput()->GetText(), "Other");
}

// The hidden panel separates two effects of a removal: the selection is dropped at once, but the
// sub-panels keep their visibility until the tongue brings the panel back.
TEST_F(PanelTest, DetachingWhileHiddenClearsWithoutRefreshAndShowingRefreshes)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    ASSERT_NE(pad, nullptr);
    Tap(panel->GetTongue());
    ASSERT_FALSE(panel->IsOpen());
    // The scene's delete: detached from the panel, then removed.
    canvas->RemoveControl(pad);
    EXPECT_EQ(panel->GetSelectedItem(), nullptr);
    EXPECT_TRUE(settings->isVisible()) << "a hidden panel is not refreshed";
    Tap(panel->GetTongue());
    ASSERT_TRUE(panel->IsOpen());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_FALSE(midiInfo->isVisible());
    EXPECT_FALSE(osc->isVisible());
}

// The panel's selected item is one of the pads, not the multipad around it, while the selection
// mark and the sender belong to the multipad.
TEST_F(PanelTest, AMultipadIsEditedThroughItsTouchedPad)
{
    auto* multipad = ItemBase::CreateItem<ItemMultipad>();
    ASSERT_NE(multipad, nullptr);
    // On the canvas and attached, as a loaded patch puts it.
    multipad->setPosition(canvas->convertToNodeSpace(zeng::Vec2(400, 900)));
    canvas->addChild(multipad, WorkingPanel::ControlZOrder);
    main->AttachItem(multipad);
    ASSERT_GE(multipad->GetPads().size(), 2u);
    EXPECT_EQ(panel->GetSelectedItem(), multipad->GetSelectedPad());

    ItemSlider* slider = Drop<ItemSlider>({800, 900});
    ASSERT_TRUE(slider->IsSelected());
    ItemPad* second = multipad->GetPads()[1];
    TapControl(second);
    EXPECT_EQ(panel->GetSelectedItem(), second);
    // The mark is on the multipad, the one control on the canvas.
    EXPECT_TRUE(multipad->IsSelected());
    EXPECT_FALSE(slider->IsSelected());
    // A pad edits its multipad's unit.
    EXPECT_EQ(panel->GetCurrentSender(), multipad->GetControlUnit()->GetSender());
    EXPECT_TRUE(settings->isVisible());

    // Set up as a multipad: it turns (a single pad does not).
    Expand(settings);
    ASSERT_TRUE(settings->GetOrientationMenu()->isVisible());
    const bool vertical = multipad->GetLayoutManager()->IsVertical();
    // Picks the row for the other direction: data index 1 when vertical now, 0 when not, so the
    // layout must flip whichever way it started.
    PickRow(settings->GetOrientationMenu(), vertical ? 1 : 0);
    EXPECT_NE(multipad->GetLayoutManager()->IsVertical(), vertical);
    // Put in by hand, so taken out by hand in reverse order: the detach answers AttachItem, the
    // removal answers addChild.
    main->DetachItem(multipad);
    multipad->removeFromParent();
}

// A resize replaces the pads, so a pad pointer from before must not be used afterwards. The test
// asks for GetSelectedPad() anew each time and checks that the selected index, 1, outlives the
// rebuild.
TEST_F(PanelTest, ResizingAMultipadThroughItsPadKeepsEditingItsPad)
{
    auto* multipad = ItemBase::CreateItem<ItemMultipad>();
    multipad->setPosition(canvas->convertToNodeSpace(zeng::Vec2(400, 900)));
    canvas->addChild(multipad, WorkingPanel::ControlZOrder);
    main->AttachItem(multipad);
    TapControl(multipad->GetPads()[1]);
    const size_t padsBefore = multipad->GetPads().size();
    Expand(settings);
    // A larger grid: the multipad builds its pads anew.
    Tap(settings->GetZoomInButton());
    ASSERT_EQ(multipad->GetLayoutManager()->GetMagValue(), 1);
    ASSERT_GT(multipad->GetPads().size(), padsBefore);
    EXPECT_EQ(panel->GetSelectedItem(), multipad->GetSelectedPad());
    EXPECT_EQ(multipad->GetSelectedPadIndex(), 1);
    EXPECT_EQ(settings->GetSizeValueLabel()->GetText(), "+ 1");
    Tap(settings->GetZoomOutButton());
    EXPECT_EQ(panel->GetSelectedItem(), multipad->GetSelectedPad());
    // One step in gave value 1 and the text "+ 1"; the step back shows the word Min, not a number.
    EXPECT_EQ(settings->GetSizeValueLabel()->GetText(), "Min");
    main->DetachItem(multipad);
    multipad->removeFromParent();
}

TEST_F(PanelTest, AMasterDrivingItsGroupKeepsTheSelection)
{
    ItemPad* master = Drop<ItemPad>({400, 900});
    ItemPad* slave = Drop<ItemPad>({600, 900});
    ASSERT_NE(master, nullptr);
    ASSERT_NE(slave, nullptr);
    master->SetGroupID(0);
    master->SetMaster(true);
    slave->SetGroupID(0);
    // The slave was dropped last and holds the selection, so this first tap moves it to the
    // master; the second tap is the one under test.
    TapControl(master);
    ASSERT_EQ(panel->GetSelectedItem(), master);
    // Different outputs tell who sent what. They are set after the first tap, whose messages must
    // not appear in the expected list.
    master->GetControlUnit()->GetSender()->SetMidiOutIndex(0);
    slave->GetControlUnit()->GetSender()->SetMidiOutIndex(1);
    TapControl(master);
    // The slave played along, yet the panel still edits the master.
    EXPECT_EQ(TakeMidiOutputs(), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(panel->GetSelectedItem(), master);
    EXPECT_FALSE(slave->IsSelected());
}

// --- Typing ---------------------------------------------------------------------------

TEST_F(PanelTest, TextGoesToTheControlSelectedWhenTypingBegan)
{
    ItemPad* first = Drop<ItemPad>({400, 900});
    ItemPad* second = Drop<ItemPad>({600, 900});
    ASSERT_NE(second, nullptr);
    TapControl(first);
    Expand(settings);
    TapCaption(settings->GetNameLabel());
    ASSERT_EQ(zeng::TextField::getAttachedField(), settings->GetNameInput()->GetTextField());
    harness->director()->dispatchTextInput("Kick");
    // The selection moves while the keyboard is open (a patch refresh, a sensor).
    second->Notify();
    ASSERT_EQ(panel->GetSelectedItem(), second);
    // Adds no text and only sends return, which ends the typing and writes the field's text, by
    // now with another control selected.
    Type("", false);
    // Nothing was deleted before typing, so Kick follows the old name and just the last four
    // characters are compared.
    EXPECT_EQ(first->GetName().substr(first->GetName().size() - 4), "Kick");
    EXPECT_NE(second->GetName().find("Pad"), std::string::npos);
    // The field shows the control now edited.
    EXPECT_EQ(settings->GetNameInput()->GetText(), second->GetName());
}

TEST_F(PanelTest, TextForAControlThatLeftTheCanvasGoesNowhere)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    ItemPad* other = Drop<ItemPad>({600, 900});
    TapControl(pad);
    Expand(osc);
    const int port = pad->GetControlUnit()->GetSender()->GetOscPort();
    TapCaption(osc->GetPortLabel());
    // Replaces the last digit, so port 5555 would read 5559: the text differs from the stored
    // port, and a stray write to either pad would show.
    harness->director()->dispatchDeleteBackward();
    harness->director()->dispatchTextInput("9");
    // Removed while the keyboard is open; no touch closed it.
    zeng::RefPtr<ItemPad> keep(pad);
    canvas->RemoveControl(pad);
    Type("", false);
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetOscPort(), port);
    EXPECT_EQ(other->GetControlUnit()->GetSender()->GetOscPort(), 5555);
}

} // namespace
