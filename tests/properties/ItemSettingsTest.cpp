// The item settings through touches on the real panel: name, colour, control
// mode (per kind of control, with and without a proximity sensor), group and
// master, orientation and size (with a refused zoom), and which rows show.
#include "PropertiesTestSupport.h"

#include "items/ItemLayoutManager.h"
#include "platform/SensorSource.h"

using namespace ZunoCtrl;
using namespace proptest;

namespace {

// Works the settings subpanel by simulated touch and checks two sides after each step: the state
// of the selected control, and what the menus, captions and buttons then show. A typical test
// drops a control on the canvas, expands the subpanel, picks a row or taps a caption, and reads
// the result back from the control. The subpanel acts on the selected control, and dropping a
// control selects it, so a test that drops a second one taps the first again before changing it.
class ItemSettingsTest : public PropertiesTest {
protected:
    // The control-mode rows offered now.
    std::vector<std::string> OfferedModes()
    {
        // Modes that do not suit a control stay in the menu as hidden rows, so they are filtered
        // out here. The order of the menu is kept, which lets the callers compare whole lists.
        std::vector<std::string> shown;
        DropDownMenu* menu = settings->GetControlModeMenu();
        for (const DropDownMenuData& row : menu->GetRows())
            if (!row.hidden)
                shown.push_back(row.rowText);
        return shown;
    }
    // Call this before dropping the control, so that the sensor is already there when the subpanel
    // works out which modes to offer.
    void GiveProximitySensor() { zuno::SetSensorSource(zuno::Proximity, std::make_shared<zuno::TestSensorSource>(zuno::Proximity)); }
};

TEST_F(ItemSettingsTest, RenamedThroughTheNameCaptionAndTheKeyboard)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    ASSERT_NE(pad, nullptr);
    Expand(settings);
    TapCaption(settings->GetNameLabel());
    // The caption must hand the keyboard to the name field first, because the text dispatched
    // below goes to whichever field is attached.
    ASSERT_EQ(zeng::TextField::getAttachedField(), settings->GetNameInput()->GetTextField());
    harness->director()->dispatchTextInput("Kick");
    EXPECT_NE(pad->GetName(), "Kick") << "applied only when the keyboard closes";
    // The text has 19 characters and the first 15 end with the space after "long", which is kept
    // rather than trimmed. The "Kick" dispatched before does not stay in front, or the name would
    // begin with "KickKick".
    Type("Kick drum long name");
    EXPECT_EQ(pad->GetName(), "Kick drum long ");  // 15 characters at most
    EXPECT_EQ(pad->GetNameLabel()->GetText(), "Kick drum long ");
}

TEST_F(ItemSettingsTest, RecolouredFromTheSwatches)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    Expand(settings);
    // Swatches are in the order of the colour constants, so a constant serves both as the row to
    // pick and as the expected selected index.
    ASSERT_EQ(settings->GetColorMenu()->GetSelectedIndex(), int(ITEM_GREEN));
    PickRow(settings->GetColorMenu(), ITEM_BLUE);
    EXPECT_EQ(pad->GetColor(), ITEM_BLUE);
    EXPECT_FALSE(settings->GetColorMenu()->IsOpen());
    EXPECT_EQ(settings->GetColorMenu()->GetSelectedIndex(), int(ITEM_BLUE));
}

TEST_F(ItemSettingsTest, TappingTheColourCaptionTwiceOpensAndClosesTheSwatches)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    Expand(settings);
    // Pink differs from the green a new pad starts with, so closing the swatches by the caption
    // would be caught if it fell back to the first colour.
    PickRow(settings->GetColorMenu(), ITEM_PINK);
    TapCaption(settings->GetColorLabel());
    EXPECT_TRUE(settings->GetColorMenu()->IsOpen());
    TapCaption(settings->GetColorLabel());
    EXPECT_FALSE(settings->GetColorMenu()->IsOpen());
    EXPECT_EQ(pad->GetColor(), ITEM_PINK);
    EXPECT_EQ(settings->GetColorMenu()->GetSelectedIndex(), int(ITEM_PINK));
}

// One line of the table below. The name becomes the suffix of the test name, typeId picks the
// class to drop, proximity tells whether a sensor is installed beforehand, and offered lists the
// visible rows in their exact order.
struct ModeCase {
    const char* name;
    int typeId;
    bool proximity;
    std::vector<std::string> offered;
};

class ControlModesOffered : public ItemSettingsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ControlModesOffered, ByKindOfControlAndSensor)
{
    const ModeCase& c = GetParam();
    if (c.proximity)
        GiveProximitySensor();
    ItemBase* item = nullptr;
    // Drop takes the class as a template argument, so the type id known at run time has to be
    // mapped by hand. A kind added to the table needs a case here too; without one the item stays
    // null and the assertion below stops the test.
    switch (c.typeId) {
    case ItemSlider::TypeId: item = Drop<ItemSlider>({400, 900}); break;
    case ItemKnob::TypeId: item = Drop<ItemKnob>({400, 900}); break;
    case ItemWheel::TypeId: item = Drop<ItemWheel>({400, 900}); break;
    case ItemPad::TypeId: item = Drop<ItemPad>({400, 900}); break;
    case ItemSwitch::TypeId: item = Drop<ItemSwitch>({400, 900}); break;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(OfferedModes(), c.offered);
}

// Slider and knob run with a sensor and still lack Proximity, which shows that the kind of control
// limits the modes as well. The two pad cases differ just in the sensor, so the extra row can come
// from nothing else. GoogleTest accepts letters, digits and underscores in the generated names,
// and they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ControlModesOffered,
    ::testing::Values(ModeCase{"Slider", ItemSlider::TypeId, true, {"Touch", "Blow"}},
                      ModeCase{"Knob", ItemKnob::TypeId, true, {"Touch", "Blow"}},
                      ModeCase{"Wheel", ItemWheel::TypeId, false, {"Touch", "Blow"}},
                      ModeCase{"PadWithoutSensor", ItemPad::TypeId, false, {"Touch", "Blow", "Snap"}},
                      ModeCase{"PadWithSensor", ItemPad::TypeId, true, {"Touch", "Blow", "Snap", "Proximity"}},
                      ModeCase{"SwitchWithSensor", ItemSwitch::TypeId, true, {"Touch", "Blow", "Snap", "Proximity"}}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(ItemSettingsTest, SwitchingTheControlModeKeepsTheOutputSettings)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    MultiSender* sender = pad->GetControlUnit()->GetSender();
    sender->SetMidiChannel(5);
    sender->SetMidiControl(40);
    Expand(settings);
    // The mode's number is used as the row index. This works because hidden rows keep their place
    // in the menu.
    PickRow(settings->GetControlModeMenu(), int(ControlUnit::Type::Snap));
    EXPECT_EQ(pad->GetControlUnit()->GetType(), ControlUnit::Type::Snap);
    // Unit and sender are fetched anew instead of using the pointer from above, so the check holds
    // even if the switch puts another unit in place.
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiChannel(), 5);
    EXPECT_EQ(pad->GetControlUnit()->GetSender()->GetMidiControl(), 40);
    EXPECT_EQ(ShownText(settings->GetControlModeMenu()), "Snap");
    PickRow(settings->GetControlModeMenu(), int(ControlUnit::Type::Wire));
    EXPECT_EQ(pad->GetControlUnit()->GetType(), ControlUnit::Type::Wire);
}

TEST_F(ItemSettingsTest, TheModeShownMatchesTheControlAfterAnotherKindWasShown)
{
    // A slider shows fewer modes; a pad on proximity shown after it must read Proximity.
    GiveProximitySensor();
    ItemPad* pad = Drop<ItemPad>({400, 900});
    pad->ChangeControlUnit(ControlUnit::Type::Proximity);
    ItemSlider* slider = Drop<ItemSlider>({600, 900});
    slider->ChangeControlUnit(ControlUnit::Type::Blow);
    // The modes were changed on the controls directly and not through the menu, so the panel has
    // to be told to read them again.
    panel->Update(nullptr, EVENT_REFRESH);
    ASSERT_EQ(ShownText(settings->GetControlModeMenu()), "Blow");
    TapControl(pad);
    ASSERT_EQ(panel->GetSelectedItem(), pad);
    EXPECT_EQ(ShownText(settings->GetControlModeMenu()), "Proximity");
    // The index counts hidden rows too: Touch 0, Blow 1, Snap 2, Proximity 3. The slider shown
    // before had the last two hidden, and that must not shift or clear the pad's selection.
    EXPECT_EQ(settings->GetControlModeMenu()->GetSelectedIndex(), 3);
}

TEST_F(ItemSettingsTest, GroupAndMaster)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    Expand(settings);
    EXPECT_EQ(ShownText(settings->GetGroupMenu()), "No Group");
    EXPECT_FALSE(settings->GetGroupMasterButton()->isVisible());

    // Row 0 means no group, so the group id is the row minus one: row 1 gives 0, row 11 gives 10
    // and row 0 gives -1.
    PickRow(settings->GetGroupMenu(), 1);  // group "0"
    EXPECT_EQ(pad->GetGroupID(), 0);
    // The master button appears once the control is in a group. Its colour carries the state:
    // white while the control is not the master, the highlight colour when it is.
    ASSERT_TRUE(settings->GetGroupMasterButton()->isVisible());
    EXPECT_EQ(settings->GetGroupMasterButton()->getColor(), zeng::Color3B::WHITE);

    Tap(settings->GetGroupMasterButton());
    EXPECT_TRUE(pad->IsMaster());
    EXPECT_EQ(settings->GetGroupMasterButton()->getColor(), Colors::Instance()->GetUIColor(UI_HIGHLIGHT));

    PickRow(settings->GetGroupMenu(), 11);  // group "10"
    EXPECT_EQ(pad->GetGroupID(), 10);
    // Leaving the group must clear the master flag as well, since the button that could turn it
    // off is hidden from then on.
    PickRow(settings->GetGroupMenu(), 0);
    EXPECT_EQ(pad->GetGroupID(), -1);
    EXPECT_FALSE(pad->IsMaster()) << "No Group has no master";
    EXPECT_FALSE(settings->GetGroupMasterButton()->isVisible());
}

TEST_F(ItemSettingsTest, TurnedAndRefusedWhereANeighbourStands)
{
    ItemSlider* slider = Drop<ItemSlider>({400, 900});
    ASSERT_NE(slider, nullptr);
    Expand(settings);
    ASSERT_EQ(ShownText(settings->GetOrientationMenu()), "Vertical");
    PickRow(settings->GetOrientationMenu(), 1);
    EXPECT_FALSE(slider->GetLayoutManager()->IsVertical());
    EXPECT_EQ(ShownText(settings->GetOrientationMenu()), "Horizontal");
    // Turned back so that the refused turn below starts from vertical, and staying vertical proves
    // the refusal.
    PickRow(settings->GetOrientationMenu(), 0);
    ASSERT_TRUE(slider->GetLayoutManager()->IsVertical());

    // A pad right beside the slider's middle: turning would overlap it.
    const zeng::Rect box = SceneBox(slider);
    ItemPad* pad = Drop<ItemPad>({box.origin.x + box.size.width + 20, box.origin.y + box.size.height - 60});
    ASSERT_NE(pad, nullptr);
    // Dropping the pad moved the selection to it. Without this tap the orientation row would be
    // picked for the pad and the slider would stay vertical for the wrong reason.
    TapControl(slider);
    ASSERT_EQ(panel->GetSelectedItem(), slider);
    // The size is compared as well as the orientation, to catch a turn that was undone by halves.
    const zeng::Size before = slider->getContentSize();
    PickRow(settings->GetOrientationMenu(), 1);
    EXPECT_TRUE(slider->GetLayoutManager()->IsVertical());
    EXPECT_EQ(slider->getContentSize(), before);
    EXPECT_EQ(ShownText(settings->GetOrientationMenu()), "Vertical") << "the menu shows what is in effect";
}

TEST_F(ItemSettingsTest, ResizedByTheZoomButtonsAndRefusedWithTheRedFlash)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    Expand(settings);
    EXPECT_EQ(settings->GetSizeValueLabel()->GetText(), "Min");
    Tap(settings->GetZoomInButton());
    EXPECT_EQ(pad->GetLayoutManager()->GetMagValue(), 1);
    EXPECT_EQ(settings->GetSizeValueLabel()->GetText(), "+ 1");
    Tap(settings->GetZoomOutButton());
    EXPECT_EQ(settings->GetSizeValueLabel()->GetText(), "Min");
    // Zooming out at the minimum has to stop at 0 and must not go negative.
    Tap(settings->GetZoomOutButton());
    EXPECT_EQ(pad->GetLayoutManager()->GetMagValue(), 0);

    // A neighbour just right of the pad: growing to the right is refused.
    const zeng::Rect box = SceneBox(pad);
    ItemPad* neighbour = Drop<ItemPad>({box.origin.x + box.size.width + 24, box.origin.y + box.size.height});
    ASSERT_NE(neighbour, nullptr);
    TapControl(pad);
    const zeng::Size before = pad->getContentSize();
    // The tap is followed by a single frame so that the flash is seen while its action still runs.
    // The 0.4 s after it give a late change of size time to show before magnification, size and
    // text are read.
    harness->tap(At(settings->GetZoomInButton()));
    harness->advanceFrames(1);
    EXPECT_GT(pad->GetControlContent()->getNumberOfRunningActions(), 0u) << "red flash";
    harness->advanceSeconds(0.4f);
    EXPECT_EQ(pad->GetLayoutManager()->GetMagValue(), 0);
    EXPECT_EQ(pad->getContentSize(), before);
    EXPECT_EQ(settings->GetSizeValueLabel()->GetText(), "Min");
}

TEST_F(ItemSettingsTest, SizeTexts)
{
    // The cases sit on both ends and right beside them: 0 reads "Min", 1 to 7 read as "+ n", and 8
    // is the first to read "Max".
    struct {
        int m;
        const char* text;
    } cases[] = {{0, "Min"}, {1, "+ 1"}, {5, "+ 5"}, {7, "+ 7"}, {8, "Max"}};
    for (auto& c : cases)
        EXPECT_EQ(ItemSettings::SizeText(c.m), c.text) << c.m;
}

TEST_F(ItemSettingsTest, RowsShownPerKindOfControl)
{
    auto shown = [](zeng::Node* n) { return n->isVisible(); };
    Drop<ItemKeyboard>({400, 700});
    Expand(settings);
    EXPECT_FALSE(shown(settings->GetColorMenu()));
    EXPECT_FALSE(shown(settings->GetControlModeMenu()));
    EXPECT_FALSE(shown(settings->GetSizeValueLabel()));
    EXPECT_FALSE(shown(settings->GetZoomInButton()));
    EXPECT_TRUE(shown(settings->GetOrientationMenu()));
    EXPECT_TRUE(shown(settings->GetNameInput()));

    // No tap or second expand is needed between the kinds: each drop selects the new control and
    // the subpanel, still expanded, shows the rows for it.
    Drop<ItemPad>({900, 900});
    EXPECT_FALSE(shown(settings->GetOrientationMenu()));
    EXPECT_TRUE(shown(settings->GetColorMenu()));
    EXPECT_TRUE(shown(settings->GetZoomInButton()));
    Drop<ItemKnob>({900, 600});
    EXPECT_FALSE(shown(settings->GetOrientationLabel()));
    Drop<ItemSwitch>({1000, 300});
    EXPECT_TRUE(shown(settings->GetOrientationLabel()));

    // Collapsed, only the title.
    TapCaption(settings->GetTitleLabel());
    // Goes through the children instead of a fixed list, so a row added to the subpanel later is
    // checked for hiding too.
    for (zeng::Node* child : settings->getChildren())
        EXPECT_EQ(child->isVisible(), child == settings->GetTitleLabel());
    EXPECT_FLOAT_EQ(settings->getContentSize().height, 32.0f);
}

TEST_F(ItemSettingsTest, WithoutASelectedControlTheSubpanelIsHiddenAndTapsChangeNothing)
{
    ItemPad* pad = Drop<ItemPad>({400, 900});
    Expand(settings);
    canvas->RemoveControl(pad);
    EXPECT_FALSE(settings->isVisible());
    // A hidden subpanel cannot be reached by touch, so the handlers are called directly. They have
    // to cope with no control being selected; the pad pointer is not used again after its removal.
    settings->OnTouchEventBegan(settings->GetZoomInButton());
    settings->OnDropDownSelectionChange(settings->GetGroupMenu());
    EXPECT_EQ(panel->GetSelectedItem(), nullptr);
}

} // namespace
