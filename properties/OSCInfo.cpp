/*
 * Connects the OSC fields to the sender of the selected control and keeps no copy of the values.
 * CreateControls builds the fields and hooks their events to this object; Update and ShowValues
 * then pull what is displayed from the sender that the parent panel returns. Edits go the other
 * way: a touch on the switch writes to the sender at once, while typed text is written when
 * OnTextInput runs. Typing is bracketed by the panel's BeginTyping and EndTyping, so
 * OnTextInputStarted has to run before OnTextInput or the text has no target and is dropped.
 */
#include "properties/OSCInfo.h"

#include "control/ControlUnit.h"
#include "control/MultiSender.h"
#include "engine/Button.h"
#include "items/ItemBase.h"
#include "properties/PropertiesPanel.h"
#include "ui/Colors.h"
#include "ui/ControlWithBackground.h"

namespace ZunoCtrl {

const char* const OSCInfo::OnPicture = "btnONSimple.png";
const char* const OSCInfo::OffPicture = "btnOFFSimple.png";

namespace {

constexpr int MaxPort = 65535;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

OSCInfo* OSCInfo::create()
{
    return zeng::createAutoreleased<OSCInfo>();
}

// The sign is read so that "-5" is refused as a whole, while "+80" gives 80. Leading zeros do no
// harm: "0080" is 80. Empty text, a lone sign and "0" give nothing.
std::optional<int> OSCInfo::ParsePort(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    bool digits = false;
    // The remaining digits are still consumed once the value has passed 65535, but it stops
    // growing: "99999999" ends at 99999 and is refused. The largest value reachable is 65535 * 10
    // + 9 = 655359, so even a 32-bit long cannot overflow.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        // Past the largest port the exact number no longer matters.
        if (value <= MaxPort)
            value = value * 10 + (text[i] - '0');
    }
    if (!digits || negative || value < 1 || value > MaxPort)
        return std::nullopt;
    return int(value);
}

// Null while there is no parent or when the parent is of another type, so callers check the
// result.
PropertiesPanel* OSCInfo::Panel() const
{
    return dynamic_cast<PropertiesPanel*>(parent);
}

// Asked for anew on each use instead of being stored, so it follows the selection.
MultiSender* OSCInfo::SelectedSender() const
{
    PropertiesPanel* panel = Panel();
    return panel ? panel->GetCurrentSender() : nullptr;
}

// --- Building ----------------------------------------------------------------------

void OSCInfo::CreateControls()
{
    Colors* colors = Colors::Instance();
    const float w = getContentSize().width;
    CreateLabelWithBackground(this, &titleLabel, TitleTag, zeng::Rect(0, 0, w, RowHeight), "OSC",
                              colors->GetFontPath(FONT_PANEL_TITLE), colors->GetFontSize(FONT_PANEL_TITLE), true);
    if (titleLabel)
        addChild(titleLabel, 0);

    // The ON picture is the pressed look in both states; UpdateOSCToggle changes only the normal
    // look.
    oscToggle = zeng::Button::create(OffPicture, OnPicture);
    if (oscToggle) {
        oscToggle->ignoreContentAdaptWithSize(false);
        oscToggle->setContentSize(zeng::Size(RowHeight, RowHeight));
        oscToggle->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
        oscToggle->setTouchEnabled(true);
        oscToggle->addTouchEventListener(
            [this](zeng::Ref* sender, zeng::Widget::TouchEventType type) { TouchEventCallback(sender, type); });
        addChild(oscToggle, 1, TagToggle);
    }

    // Rows are 20 narrower than the sub-panel and PositionElements starts them at x = 10, which
    // leaves 10 free on both sides: a width of 300 gives rows of 280.
    const zeng::Rect row(0, 0, w - GetYPadding(), RowHeight);
    auto input = [&](int tag, const char* placeholder, int z) {
        TextInputWithBackground* field = TextInputWithBackground::CreateText(
            tag, row, placeholder, colors->GetFontPath(FONT_VALUE), colors->GetFontSize(FONT_VALUE));
        if (!field)
            return field;
        field->setBackgroundColor(colors->GetUIColor(UI_HIGHLIGHT));
        field->AddEventListener(
            [this](zeng::Ref* sender, zeng::TextField::EventType type) { TextFieldEventCallback(sender, type); });
        addChild(field, z);
        return field;
    };
    auto caption = [&](int tag, const char* text, int z) {
        TextWithBackground* label = nullptr;
        CreateLabelWithBackground(this, &label, tag, row, text, colors->GetFontPath(FONT_CAPTION),
                                  colors->GetFontSize(FONT_CAPTION), false);
        if (label)
            addChild(label, z);
        return label;
    };
    // A field and its caption share a tag, so OnTouchEventBegan treats both nodes alike. The two
    // OSC TAG labels carry -1, which matches no case there.
    portInput = input(TagPort, "No Port", 2);
    portLabel = caption(TagPort, "UDP PORT", 3);
    ipInput = input(TagIp, "No Ip", 4);
    ipLabel = caption(TagIp, "IP ADDRESS", 5);
    tagLabel = caption(-1, "OSC TAG", 6);
    tagValueLabel = TextWithBackground::CreateText(-1, row, "", colors->GetFontPath(FONT_VALUE),
                                                   colors->GetFontSize(FONT_VALUE));
    if (tagValueLabel) {
        tagValueLabel->setBackgroundColor(colors->GetUIColor(UI_HIGHLIGHT));
        addChild(tagValueLabel, 7);
    }
}

// --- Refreshing -------------------------------------------------------------------------

void OSCInfo::UpdateOSCToggle()
{
    MultiSender* sender = SelectedSender();
    const bool on = sender && sender->IsOscEnabled();
    if (oscToggle)
        oscToggle->loadTextures(on ? OnPicture : OffPicture, OnPicture);
}

void OSCInfo::ShowValues(MultiSender* sender)
{
    if (!sender)
        return;
    // The two fields are checked separately: while the port is being typed, a refresh still
    // updates the address.
    if (portInput && !portInput->GetTextField()->isAttachedWithIME())
        portInput->SetText(std::to_string(sender->GetOscPort()));
    if (ipInput && !ipInput->GetTextField()->isAttachedWithIME())
        ipInput->SetText(sender->GetOscIp());
    if (tagValueLabel)
        tagValueLabel->SetText(sender->GetOscTag());
}

void OSCInfo::Update()
{
    // Refreshed before the selection is checked, so the switch already shows off when the
    // sub-panel is hidden for lack of a control.
    UpdateOSCToggle();
    PropertiesPanel* panel = Panel();
    if (!panel || !panel->GetSelectedItem()) {
        // Nothing to edit: hidden like the other settings.
        if (isVisible())
            setVisible(false);
        return;
    }
    setVisible(true);
    ShowValues(SelectedSender());
}

// The title and the switch are not in the list, so collapsing does not hide them and OSC can still
// be switched.
void OSCInfo::CheckShowElements()
{
    for (zeng::Node* node : std::initializer_list<zeng::Node*>{portLabel, portInput, ipLabel, ipInput, tagLabel,
                                                                tagValueLabel})
        HideElement(node, collapsed);
    UpdateLayout();
}

void OSCInfo::PositionElements()
{
    const float height = getContentSize().height;
    float y = height;
    float x = 0.0f;
    DoPosition(titleLabel, x, y);
    // The anchor is the top left corner, so the switch's own width is subtracted to end it at the
    // right edge: 300 wide with a switch of 32 gives x = 268, level with the title.
    if (oscToggle)
        oscToggle->setPosition(zeng::Vec2(getContentSize().width - oscToggle->getContentSize().width, height));
    x = float(GetYPadding() / 2);
    y -= float(GetYPadding() / 2);
    for (zeng::Node* node : std::initializer_list<zeng::Node*>{portLabel, portInput, ipLabel, ipInput, tagLabel,
                                                                tagValueLabel})
        DoPosition(node, x, y);
}

// --- User input ----------------------------------------------------------------------------

void OSCInfo::OnTouchEventBegan(zeng::Node* node)
{
    // Without a sender there is nothing to edit, so neither the keyboard nor the switch reacts.
    MultiSender* sender = SelectedSender();
    if (!sender || !node)
        return;
    switch (node->getTag()) {
    case TagIp:
        ipInput->OnTouchIndirect();
        break;
    case TagPort:
        portInput->OnTouchIndirect();
        break;
    case TagToggle:
        sender->SetOscEnabled(!sender->IsOscEnabled());
        UpdateOSCToggle();
        break;
    default:
        break;
    }
}

void OSCInfo::OnTextInputStarted(zeng::TextField*)
{
    if (PropertiesPanel* panel = Panel())
        panel->BeginTyping();
}

void OSCInfo::OnTextInput(zeng::TextField* field)
{
    PropertiesPanel* panel = Panel();
    if (!panel || !field)
        return;
    // What was typed belongs to the control selected when typing began, and only
    // while that control is still on the canvas.
    ItemBase* target = panel->TypingTarget();
    // Must come after TypingTarget, which returns null once EndTyping has cleared the remembered
    // control.
    panel->EndTyping();
    ControlUnit* unit = target ? target->GetControlUnit() : nullptr;
    MultiSender* sender = unit ? unit->GetSender() : nullptr;
    if (sender) {
        if (field->getTag() == TagIp) {
            sender->SetOscIp(field->getString());
        } else if (field->getTag() == TagPort) {
            // A refused port leaves the stored one unchanged.
            if (std::optional<int> port = ParsePort(field->getString()))
                sender->SetOscPort(*port);
        }
    }
    // The fields show what is stored (a refused port shows the old one again).
    ShowValues(SelectedSender());
}

} // namespace ZunoCtrl
