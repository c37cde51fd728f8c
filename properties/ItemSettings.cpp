/*
 * Fills a subpanel with captions, menus, buttons and a text field, copies the selected control's
 * state into them and writes the user's edits back. The selection is looked up through the parent
 * panel at each use, so no pointer to a control is kept here. CreateControls has to run before
 * Update, which writes to the widgets made there. Menu picks, touches and typed text arrive in
 * separate handlers that change the control and then call Update. Update ends in
 * CheckShowElements, which picks the rows to show and asks for a new layout.
 */
#include "properties/ItemSettings.h"

#include "control/ControlUnit.h"
#include "engine/Button.h"
#include "items/ItemBase.h"
#include "items/ItemLayoutManager.h"
#include "items/ItemSlider.h"
#include "platform/SensorAPI.h"
#include "properties/PropertiesPanel.h"
#include "ui/Colors.h"
#include "ui/ControlWithBackground.h"

#include <cstdio>

namespace ZunoCtrl {

namespace {

// Rows of the control-mode menu, by ControlUnit::Type.
const char* const ControlModes[] = {"Touch", "Blow", "Snap", "Proximity"};
// Indexes into ControlModes, so they must move with "Snap" and "Proximity" if that table is
// reordered.
constexpr int SnapRow = 2;
constexpr int ProximityRow = 3;
// Three rows of this height, about 21.33 each, add up to 64, which is two rows of RowHeight.
constexpr float ColorRowHeight = 64.0f / 3.0f;

} // namespace

ItemSettings* ItemSettings::create()
{
    return zeng::createAutoreleased<ItemSettings>();
}

// The upper limit is tested first, so the formatting sees just the values above 0 and below
// MaxMagnification.
std::string ItemSettings::SizeText(int magnification)
{
    if (magnification >= ItemBase::MaxMagnification)
        return "Max";
    if (magnification <= 0)
        return "Min";
    // "+ ", at most ten digits of a 32-bit int and the terminator make 13 characters, so 16 are
    // enough.
    char text[16];
    std::snprintf(text, sizeof(text), "+ %d", magnification);
    return text;
}

// Gives null while there is no parent or the parent is another kind of node, so callers test the
// result.
PropertiesPanel* ItemSettings::Panel() const
{
    return dynamic_cast<PropertiesPanel*>(parent);
}

// Null has two causes that callers treat alike: no panel above this one, or no control selected in
// it.
ItemBase* ItemSettings::SelectedItem() const
{
    PropertiesPanel* panel = Panel();
    return panel ? panel->GetSelectedItem() : nullptr;
}

// --- Building ----------------------------------------------------------------------

TextWithBackground* ItemSettings::AddCaption(int tag, const std::string& text, int z)
{
    Colors* colors = Colors::Instance();
    TextWithBackground* caption = nullptr;
    // The width leaves out GetYPadding(), so a panel 300 wide gets a caption of 280;
    // PositionElements starts it at x = 10, which leaves a margin of 10 at each side.
    CreateLabelWithBackground(this, &caption, tag, zeng::Rect(0, 0, getContentSize().width - GetYPadding(), RowHeight),
                              text, colors->GetFontPath(FONT_CAPTION), colors->GetFontSize(FONT_CAPTION), false);
    // The label comes back through the out parameter, which starts as null so that a failure can
    // be seen here and passed on to the caller.
    if (caption)
        addChild(caption, z);
    return caption;
}

// Row i holds texts[i]. Update and OnDropDownSelectionChange convert between rows and values by
// this order, so the order of the texts is part of the contract. Returns null if the menu could
// not be made.
DropDownMenu* ItemSettings::AddTextMenu(const std::vector<std::string>& texts, int z)
{
    DropDownMenu* menu = DropDownMenu::CreateMenu<DropDownMenu>(
        zeng::Size(getContentSize().width - GetYPadding(), RowHeight), GetDropDownCallback());
    if (!menu)
        return nullptr;
    addChild(menu, z);
    const zeng::Color3B colour = Colors::Instance()->GetUIColor(UI_MENU_TEXT);
    std::vector<DropDownMenuData> rows;
    for (const std::string& text : texts)
        rows.push_back({colour, text, false});
    menu->InitData(rows, RowHeight);
    return menu;
}

// The tag is the button's identity: OnTouchEventBegan picks the action by it alone.
zeng::Button* ItemSettings::AddButton(const char* normal, const char* pressed, const zeng::Size& size, int tag, int z)
{
    zeng::Button* button = zeng::Button::create(normal, pressed);
    if (!button)
        return nullptr;
    button->setTouchEnabled(true);
    // With the top left corner as anchor, the positions set in PositionElements are the corner
    // from which the button extends right and down.
    button->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    button->ignoreContentAdaptWithSize(false);
    button->setContentSize(size);
    // The listener captures this, so it relies on the subpanel being alive whenever the button
    // reports a touch.
    button->addTouchEventListener(
        [this](zeng::Ref* sender, zeng::Widget::TouchEventType type) { TouchEventCallback(sender, type); });
    addChild(button, z, tag);
    return button;
}

void ItemSettings::CreateControls()
{
    Colors* colors = Colors::Instance();
    const float w = getContentSize().width;
    // The title takes the full width, while the rows below are narrower by GetYPadding().
    CreateLabelWithBackground(this, &titleLabel, TitleTag, zeng::Rect(0, 0, w, RowHeight), "ITEM SETTINGS",
                              colors->GetFontPath(FONT_PANEL_TITLE), colors->GetFontSize(FONT_PANEL_TITLE), true);
    if (titleLabel)
        addChild(titleLabel, 1);

    const zeng::Rect row(0, 0, w - GetYPadding(), RowHeight);
    nameLabel = AddCaption(TagName, "NAME", 2);
    // The field is created with the caption's tag: a touch tagged TagName starts typing, and
    // OnTextInput takes text just from a field with that tag.
    nameInput = TextInputWithBackground::CreateText(TagName, row, "No Name", colors->GetFontPath(FONT_VALUE),
                                                    colors->GetFontSize(FONT_VALUE));
    if (nameInput) {
        nameInput->setBackgroundColor(colors->GetUIColor(UI_HIGHLIGHT));
        nameInput->AddEventListener(
            [this](zeng::Ref* sender, zeng::TextField::EventType type) { TextFieldEventCallback(sender, type); });
        addChild(nameInput, 3);
    }

    colorLabel = AddCaption(TagColor, "COLOR", 4);
    colorMenu = DropDownMenu::CreateMenu<DropDownColorMenu>(row.size, GetDropDownCallback());
    if (colorMenu) {
        addChild(colorMenu, 5, TagColorMenu);
        std::vector<DropDownMenuData> swatches;
        // Row i is colour id i, which lets the row and ItemsColorsId be cast into each other
        // without a table.
        for (int i = 0; i < colors->CountItemsColor(); ++i)
            swatches.push_back({colors->GetItemsColor(ItemsColorsId(i)), "", false});
        colorMenu->InitData(swatches, ColorRowHeight);
        colorMenu->setBackgroundColorType(zeng::Layout::BackgroundColorType::NONE);
    }

    controlModeLabel = AddCaption(TagControlMode, "CONTROL MODE", 6);
    controlModeMenu = AddTextMenu(std::vector<std::string>(std::begin(ControlModes), std::end(ControlModes)), 7);

    groupLabel = AddCaption(TagGroup, "GROUP", 8);
    std::vector<std::string> groups{"No Group"};
    // "No Group" takes row 0, so group g sits in row g + 1: group 0 in row 1, group 10 in row 11.
    // Update adds the 1 and OnDropDownSelectionChange takes it off.
    for (int g = 0; g <= MaxGroup; ++g)
        groups.push_back(std::to_string(g));
    groupMenu = AddTextMenu(groups, 9);
    // Both button states use the same image; the master flag is shown by the tint that Update
    // sets.
    groupMasterButton =
        AddButton("groupMasterBtnDefault.png", "groupMasterBtnDefault.png", row.size, TagMaster, 10);

    orientationLabel = AddCaption(TagOrientation, "ORIENTATION", 11);
    orientationMenu = AddTextMenu({"Vertical", "Horizontal"}, 12);

    sizeLabel = AddCaption(-1, "SIZE", 13);
    zoomOutButton = AddButton("zoomOutDefault.png", "zoomOutActive.png", zeng::Size(RowHeight, RowHeight), TagZoomOut, 15);
    // The value is as wide as a full row and shares it with the zoom buttons, so its z of 14 stays
    // below their 15 and 16. The tag -1 has no case in OnTouchEventBegan, so a touch on the value
    // changes nothing.
    sizeValueLabel = TextWithBackground::CreateText(-1, row, "", colors->GetFontPath(FONT_VALUE),
                                                    colors->GetFontSize(FONT_VALUE));
    if (sizeValueLabel) {
        sizeValueLabel->setBackgroundColor(colors->GetUIColor(UI_HIGHLIGHT));
        sizeValueLabel->SetAlignement(zeng::TextHAlignment::Center, zeng::TextVAlignment::Center);
        addChild(sizeValueLabel, 14);
    }
    zoomInButton = AddButton("zoomInDefault.png", "zoomInActive.png", zeng::Size(RowHeight, RowHeight), TagZoomIn, 16);
}

// --- Refreshing -------------------------------------------------------------------------

void ItemSettings::Update()
{
    // Without a selection the subpanel is hidden and its widgets keep their old contents until a
    // control is selected again.
    ItemBase* item = SelectedItem();
    if (!item) {
        if (isVisible())
            setVisible(false);
        return;
    }
    setVisible(true);

    // May be null; the size text and the orientation row then stay as they were.
    ItemLayoutManager* layout = item->GetLayoutManager();
    if (sizeValueLabel && layout)
        sizeValueLabel->SetText(SizeText(layout->GetMagValue()));

    // The rows the control offers first: a selection is a row among the rows shown.
    CheckAlgoTypePerItem(item);

    colorMenu->SetSelectedIndex(int(item->GetColor()));
    // A name being typed stays as typed.
    if (nameInput && !nameInput->GetTextField()->isAttachedWithIME())
        nameInput->SetText(item->GetName());
    if (ControlUnit* unit = item->GetControlUnit())
        controlModeMenu->SetSelectedIndex(int(unit->GetType()));
    if (layout)
        orientationMenu->SetSelectedIndex(layout->IsVertical() ? 0 : 1);
    // Has to be set before CheckShowElements, which reads this menu's row to decide whether the
    // master button shows.
    groupMenu->SetSelectedIndex(item->GetGroupID() + 1);

    if (groupMasterButton) {
        Colors* colors = Colors::Instance();
        // White as a tint leaves the image in its own colours.
        groupMasterButton->setColor(item->IsMaster() ? colors->GetUIColor(UI_HIGHLIGHT) : zeng::Color3B::WHITE);
    }
    CheckShowElements();
}

// Sets both rows on each call, hidden or not, so a row hidden for the previous control comes back.
// A slider loses Snap and also Proximity, even with the sensor present; another control loses just
// Proximity, and that only when the sensor is missing.
void ItemSettings::CheckAlgoTypePerItem(ItemBase* item)
{
    if (!controlModeMenu)
        return;
    const bool continuous = dynamic_cast<ItemSlider*>(item) != nullptr;
    const bool proximity = zuno::theSensorAPI().SensorExists(zuno::Proximity);
    controlModeMenu->HideItem(SnapRow, continuous);
    controlModeMenu->HideItem(ProximityRow, continuous || !proximity);
}

void ItemSettings::CheckShowElements()
{
    const bool c = collapsed;
    ItemBase* item = SelectedItem();
    // A pad of a multipad is set up as its multipad.
    const int id = item ? item->GetOwningControl()->GetID() : 0;
    // A keyboard keeps the name, group and orientation rows but gets no colour, control mode or
    // size row.
    const bool keyboard = id == ITEM_ID_KEYBOARD;
    const bool square = id == ITEM_ID_PAD || id == ITEM_ID_KNOB;

    for (zeng::Node* node : std::initializer_list<zeng::Node*>{nameLabel, nameInput, groupLabel, groupMenu})
        HideElement(node, c);
    // The master flag is offered just inside a group, so row 0, "No Group", hides the button.
    HideElement(groupMasterButton, c || !groupMenu || groupMenu->GetSelectedIndex() == 0);
    for (zeng::Node* node : std::initializer_list<zeng::Node*>{colorLabel, colorMenu, controlModeLabel,
                                                                controlModeMenu, sizeLabel, zoomInButton,
                                                                sizeValueLabel, zoomOutButton})
        HideElement(node, c || keyboard);
    HideElement(orientationLabel, c || square);
    HideElement(orientationMenu, c || square);
    // Comes last so that the layout starts from the visibility set above.
    UpdateLayout();
}

void ItemSettings::PositionElements()
{
    const float w = getContentSize().width;
    float y = getContentSize().height;
    float x = 0.0f;
    DoPosition(titleLabel, x, y);
    // Integer division comes before the conversion: 20 gives 10, and an odd padding would be
    // rounded down.
    const float padding = float(GetYPadding() / 2);
    x = padding;
    y -= padding;
    DoPosition(nameLabel, x, y);
    DoPosition(nameInput, x, y);
    DoPosition(colorLabel, x, y);
    // The extra gap above and below the swatches is added just while they show, so a hidden colour
    // menu leaves no empty band.
    if (colorMenu && colorMenu->isVisible()) {
        y -= padding;
        DoPosition(colorMenu, x, y);
        y -= padding;
    }
    for (zeng::Node* node : std::initializer_list<zeng::Node*>{controlModeLabel, controlModeMenu, groupLabel,
                                                                groupMenu, groupMasterButton, orientationLabel,
                                                                orientationMenu, sizeLabel})
        DoPosition(node, x, y);
    // The last row: the value with a zoom button at each end, above it.
    if (zoomInButton)
        zoomInButton->setPosition(zeng::Vec2(w - padding - zoomInButton->getContentSize().width, y));
    // With w = 300 the value is placed at x = 10, and the zoom in button, 32 wide, at 300 - 10 -
    // 32 = 258.
    if (sizeValueLabel)
        sizeValueLabel->setPosition(zeng::Vec2(padding, y));
    if (zoomOutButton)
        zoomOutButton->setPosition(zeng::Vec2(padding, y));
}

// --- User input -------------------------------------------------------------------------------

void ItemSettings::OnDropDownSelectionChange(DropDownMenu* menu)
{
    // The setting is found by comparing menu pointers, as menus from AddTextMenu are added without
    // a tag.
    ItemBase* item = SelectedItem();
    if (!item || !menu)
        return;
    const int i = menu->GetSelectedIndex();
    if (menu == colorMenu) {
        item->SetColor(ItemsColorsId(i));
    } else if (menu == orientationMenu) {
        if (ItemLayoutManager* layout = item->GetLayoutManager())
            layout->SetVertical(i == 0);
    } else if (menu == groupMenu) {
        // Row 0 becomes -1, no group, and row 4 becomes group 3.
        item->SetGroupID(i - 1);
    } else if (menu == controlModeMenu) {
        // Keeps an index outside the table, such as -1, from being cast to a control type.
        if (i >= 0 && i < int(std::size(ControlModes)))
            item->ChangeControlUnit(ControlUnit::Type(i));
    } else {
        return;
    }
    Update();
}

void ItemSettings::OnTouchEventBegan(zeng::Node* node)
{
    ItemBase* item = SelectedItem();
    if (!item || !node)
        return;
    // Passes a touch on a caption on to its menu as the list's own end-of-selection event, so the
    // caption works as part of the menu.
    auto tap = [](DropDownMenu* menu) {
        if (menu)
            menu->OnControlTouch(menu, zeng::ListView::EventType::ON_SELECTED_ITEM_END);
    };
    ItemLayoutManager* layout = item->GetLayoutManager();
    switch (node->getTag()) {
    case TagControlMode:
        tap(controlModeMenu);
        break;
    case TagGroup:
        tap(groupMenu);
        break;
    case TagColor:
        tap(colorMenu);
        break;
    case TagOrientation:
        tap(orientationMenu);
        break;
    case TagMaster:
        item->SetMaster(!item->IsMaster());
        break;
    case TagName:
        if (nameInput)
            nameInput->OnTouchIndirect();
        break;
    case TagZoomOut:
        if (layout)
            layout->ZoomMinus();
        break;
    case TagZoomIn:
        if (layout)
            layout->ZoomPlus();
        break;
    default:
        // Leaves before the refresh, since a tag without a case has changed nothing.
        return;
    }
    // A menu's pick refreshes through its own callback; the tap itself may have
    // ended the panel's interest in the control (it is refreshed all the same).
    if (SelectedItem())
        Update();
}

void ItemSettings::OnTextInputStarted(zeng::TextField*)
{
    // Opens a typing session that OnTextInput closes with EndTyping.
    if (PropertiesPanel* panel = Panel())
        panel->BeginTyping();
}

void ItemSettings::OnTextInput(zeng::TextField* field)
{
    PropertiesPanel* panel = Panel();
    if (!panel || !field)
        return;
    // Read before EndTyping, while the session is still open. The name goes to this control and
    // not to the selected one, because the selection may have moved during typing.
    ItemBase* target = panel->TypingTarget();
    panel->EndTyping();
    if (target && field->getTag() == TagName)
        target->SetName(field->getString());
    // The field shows the selected control's name, which may be another's.
    if (SelectedItem())
        Update();
}

} // namespace ZunoCtrl
