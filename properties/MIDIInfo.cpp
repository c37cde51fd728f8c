/*
 * Shows the MIDI settings of the selected control and writes the user's picks back to its
 * MultiSender and ControlUnit. Update copies their state into the menus; OnDropDownSelectionChange
 * goes the other way and then refreshes the OSC subpanel. The controller, octave and note menus
 * share one place, and the message type together with the kind of control decides which of them
 * shows and how the captions read. Menus speak in row indexes, some of them shifted by one from
 * the stored value. CreateControls must come first, because the other steps use the menus it
 * makes.
 */
#include "properties/MIDIInfo.h"

#include "control/ControlUnit.h"
#include "items/ItemKeyboard.h"
#include "items/ItemPad.h"
#include "items/ItemSlider.h"
#include "platform/MidiOutConnection.h"
#include "platform/UsbHandler.h"
#include "properties/OSCInfo.h"
#include "properties/PropertiesPanel.h"
#include "ui/Colors.h"
#include "ui/ControlWithBackground.h"

#include <vector>

namespace ZunoCtrl {

// Row 0 of the devices menu, which stands for the output index -1.
const char* const MIDIInfo::NoConnectionText = "No MIDI connection";

namespace {

// The message menu's rows, in order.
struct MessageRow {
    MidiMessageType type;
    const char* text;
};
// A type's place in this table is its menu row. MessageTypeOfRow and RowOfMessageType both search
// here, so the numeric values of the enum play no part.
const MessageRow MessageRows[] = {
    {MidiMessageType::NoteOn, "Note On"},
    {MidiMessageType::NoteOff, "Note Off"},
    {MidiMessageType::Aftertouch, "Aftertouch"},
    {MidiMessageType::ControlChange, "Control Change"},
    {MidiMessageType::ProgramChange, "Program Change"},
    {MidiMessageType::PolyKeyPressure, "PolyKeyPressure"},
    {MidiMessageType::PitchBend, "Pitch Bend"},
};
// Taken from the table, so a row added there is covered by the range checks as well.
constexpr int MessageRowCount = int(sizeof(MessageRows) / sizeof(MessageRows[0]));

// Controllers: 0..119 (120 and up are channel mode messages).
constexpr int ControllerCount = 120;
// Notes: every MIDI note, 0..127.
constexpr int NoteCount = 128;
// Octaves of the keyboard: 0..10, shown as -1..9.
constexpr int OctaveCount = 11;
// The channel menu has one row more than this, for "Any".
constexpr int ChannelCount = 16;
constexpr int VelocityCount = 128;

// Keeps the order of the texts, since the handlers read a row's index as its value.
std::vector<DropDownMenuData> TextRows(const std::vector<std::string>& texts)
{
    const zeng::Color3B colour = Colors::Instance()->GetUIColor(UI_MENU_TEXT);
    std::vector<DropDownMenuData> rows;
    rows.reserve(texts.size());
    for (const std::string& text : texts)
        rows.push_back({colour, text, false});
    return rows;
}

} // namespace

MIDIInfo* MIDIInfo::create()
{
    return zeng::createAutoreleased<MIDIInfo>();
}

// --- Tables ------------------------------------------------------------------------

std::string MIDIInfo::GetCCName(int cc)
{
    // The name brings its own separator because InitControlMenuData appends it straight after the
    // number: 7 becomes "CC: 7 - Volume".
    switch (cc) {
    case 0: return " - Bank";
    case 1: return " - Mod Wheel";
    case 2: return " - Breath";
    case 4: return " - Foot";
    case 5: return " - Portamento";
    case 7: return " - Volume";
    case 8: return " - Balance";
    case 10: return " - Pan";
    case 11: return " - Expression";
    case 64: return " - Damper on/off";
    case 65: return " - Portamento on/off";
    case 66: return " - Sostenuto on/off";
    case 67: return " - Soft Pedal on/off";
    case 68: return " - Legato on/off";
    case 69: return " - Hold on/off";
    default: return "";
    }
}

std::string MIDIInfo::GetNoteName(int note)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The remainder of a negative number is negative or zero in C++, so -1 % 12 would index before
    // the table.
    if (note < 0)
        return "";
    // The remainder picks the name and the quotient the octave, counted from -1. Note 60 gives
    // names[0] and 60 / 12 - 1 = 4, so "C4"; note 0 is "C-1" and note 127 is "G9".
    return std::string(names[note % 12]) + std::to_string(note / 12 - 1);
}

// A row outside the table also yields NoteOn, so a caller that must tell the two apart has to
// check the row itself, as OnDropDownSelectionChange does.
MidiMessageType MIDIInfo::MessageTypeOfRow(int row)
{
    if (row < 0 || row >= MessageRowCount)
        return MidiMessageType::NoteOn;
    return MessageRows[row].type;
}

// Returns -1 for a type that the table does not list; Update then leaves the menu's row alone.
int MIDIInfo::RowOfMessageType(MidiMessageType type)
{
    for (int i = 0; i < MessageRowCount; ++i)
        if (MessageRows[i].type == type)
            return i;
    return -1;
}

// --- Building ----------------------------------------------------------------------

PropertiesPanel* MIDIInfo::Panel() const
{
    // Null unless the direct parent is a PropertiesPanel, which makes SelectedItem and
    // SelectedSender null too.
    return dynamic_cast<PropertiesPanel*>(parent);
}

ItemBase* MIDIInfo::SelectedItem() const
{
    PropertiesPanel* panel = Panel();
    return panel ? panel->GetSelectedItem() : nullptr;
}

// Looked up apart from the item, and either can be null, so users of the sender test it as well as
// the selection.
MultiSender* MIDIInfo::SelectedSender() const
{
    PropertiesPanel* panel = Panel();
    return panel ? panel->GetCurrentSender() : nullptr;
}

TextWithBackground* MIDIInfo::AddCaption(int tag, const std::string& text)
{
    Colors* colors = Colors::Instance();
    TextWithBackground* caption = nullptr;
    // Narrower than the panel by GetYPadding(), half of which PositionElements uses as the left
    // margin.
    CreateLabelWithBackground(this, &caption, tag, zeng::Rect(0, 0, getContentSize().width - GetYPadding(), RowHeight),
                              text, colors->GetFontPath(FONT_CAPTION), colors->GetFontSize(FONT_CAPTION), false);
    if (caption)
        addChild(caption);
    return caption;
}

// The menu starts without rows; the caller fills it through InitData. Null if it could not be
// made.
DropDownMenu* MIDIInfo::AddMenu(const zeng::Size& size)
{
    DropDownMenu* menu = DropDownMenu::CreateMenu<DropDownMenu>(size, GetDropDownCallback());
    if (menu)
        addChild(menu);
    return menu;
}

void MIDIInfo::CreateControls()
{
    Colors* colors = Colors::Instance();
    const float w = getContentSize().width;
    CreateLabelWithBackground(this, &titleLabel, TitleTag, zeng::Rect(0, 0, w, RowHeight), "MIDI",
                              colors->GetFontPath(FONT_PANEL_TITLE), colors->GetFontSize(FONT_PANEL_TITLE), true);
    if (titleLabel)
        addChild(titleLabel);

    const zeng::Size row(w - GetYPadding(), RowHeight);
    devicesLabel = AddCaption(TagDevices, "DEVICES");
    devicesMenu = AddMenu(row);
    // Needs devicesMenu to exist already, or the list would not be filled.
    UpdateDevicesMenu();

    messageTypeLabel = AddCaption(TagMessageType, "MESSAGE");
    messageTypeMenu = AddMenu(row);
    std::vector<std::string> types;
    for (const MessageRow& m : MessageRows)
        types.push_back(m.text);
    if (messageTypeMenu)
        messageTypeMenu->InitData(TextRows(types), RowHeight);

    // One caption serves the three menus below; UpdateControlMenuData rewrites its text to suit
    // the one that shows.
    controlLabel = AddCaption(TagControl, "CONTROL CHANGE");
    ccMenu = AddMenu(row);
    octaveMenu = AddMenu(row);
    noteMenu = AddMenu(row);
    InitControlMenuData();

    channelLabel = AddCaption(TagChannel, "CHANNEL");
    channelMenu = AddMenu(row);
    // "Any" in row 0 pushes channel c to row c. The sender counts from 0 with -1 for "Any", so its
    // value is the row minus 1: channel 10 is row 10 and value 9.
    std::vector<std::string> channels{"Any"};
    for (int c = 1; c <= ChannelCount; ++c)
        channels.push_back(std::to_string(c));
    if (channelMenu)
        channelMenu->InitData(TextRows(channels), RowHeight);

    velocityLabel = AddCaption(TagVelocity, "VELOCITY");
    velocityMenu = AddMenu(row);
    // Row and value are the same number here, 0 to 127.
    std::vector<std::string> velocities;
    for (int v = 0; v < VelocityCount; ++v)
        velocities.push_back(std::to_string(v));
    if (velocityMenu)
        velocityMenu->InitData(TextRows(velocities), RowHeight);
}

// Fills the three menus that share a place. In each of them the row index is the value itself, so
// note 60 is row 60 and controller 7 is row 7, and no conversion is needed when a pick is stored.
void MIDIInfo::InitControlMenuData()
{
    std::vector<std::string> notes;
    for (int n = 0; n < NoteCount; ++n)
        notes.push_back(GetNoteName(n));
    if (noteMenu)
        noteMenu->InitData(TextRows(notes), RowHeight);

    std::vector<std::string> controllers;
    for (int n = 0; n < ControllerCount; ++n)
        controllers.push_back("CC: " + std::to_string(n) + GetCCName(n));
    if (ccMenu)
        ccMenu->InitData(TextRows(controllers), RowHeight);

    // Just the text is shifted: row 0 reads "-1" and row 10 reads "9", in step with the octaves of
    // GetNoteName.
    std::vector<std::string> octaves;
    for (int r = 0; r < OctaveCount; ++r)
        octaves.push_back(std::to_string(r - 1));
    if (octaveMenu)
        octaveMenu->InitData(TextRows(octaves), RowHeight);

    // Leaves the controller menu showing, to match the caption's first text, until a refresh
    // decides by message type.
    HideElement(noteMenu, true);
    HideElement(octaveMenu, true);
    HideElement(ccMenu, false);
}

void MIDIInfo::UpdateDevicesMenu()
{
    // Each control keeps its device; its index follows the device in the new list.
    if (PropertiesPanel* panel = Panel()) {
        // Goes through the controls of the whole canvas, not just the selected one, since a
        // changed list can move the index of each. With outputs A and B, losing A moves B from 1
        // to 0. This runs before the menu is touched, because the row chosen at the end is read
        // from the updated index.
        for (ItemBase* control : panel->GetCanvasControls()) {
            ControlUnit* unit = control->GetControlUnit();
            if (unit && unit->GetSender())
                unit->GetSender()->FollowMidiOutput();
        }
    }
    if (!devicesMenu)
        return;
    // "No MIDI connection" takes row 0, so output i lands in row i + 1.
    std::vector<std::string> names{NoConnectionText};
    const int outputs = Zuno::MidiOutConnection::GetNumAvailableOutputs();
    for (int i = 0; i < outputs; ++i)
        names.push_back(Zuno::MidiOutConnection::GetOutputName(i));
    devicesMenu->InitData(TextRows(names), RowHeight);
    // Rebuilding the rows calls for a new selection; an index of -1 gives row 0, no connection.
    if (MultiSender* sender = SelectedSender())
        devicesMenu->SetSelectedIndex(sender->GetMidiOutIndex() + 1);
}

// --- Refreshing -----------------------------------------------------------------------

void MIDIInfo::Update()
{
    ItemBase* item = SelectedItem();
    if (!item) {
        if (isVisible())
            setVisible(false);
        return;
    }
    setVisible(true);
    MultiSender* sender = SelectedSender();
    // The subpanel stays visible here, with its menus as they were.
    if (!sender)
        return;
    devicesMenu->SetSelectedIndex(sender->GetMidiOutIndex() + 1);
    const int typeRow = RowOfMessageType(sender->GetMidiMessageType());
    // A type without a row keeps the menu's last row instead of selecting -1.
    if (typeRow >= 0)
        messageTypeMenu->SetSelectedIndex(typeRow);
    // Chooses among the note, controller and octave menus and sets the row of the one it shows.
    UpdateElementsVisibilityOnMessageTypeChanged();
    channelMenu->SetSelectedIndex(sender->GetMidiChannel() + 1);
    UpdateVelocity();
}

void MIDIInfo::UpdateElementsVisibilityOnMessageTypeChanged()
{
    // Everything that depends on the message type is hidden first and then shown as needed, so
    // nothing is left over from the previous type or control. The devices rows are not in this
    // list, as they depend on the collapsed state alone.
    for (zeng::Node* node : std::initializer_list<zeng::Node*>{messageTypeMenu, messageTypeLabel, channelLabel,
                                                                channelMenu, controlLabel, velocityLabel,
                                                                velocityMenu, octaveMenu, ccMenu, noteMenu})
        HideElement(node, true);
    MultiSender* sender = SelectedSender();
    // If collapsed, or without a selection or sender, the rows stay hidden.
    if (!collapsed && SelectedItem() && sender)
        CheckMessageTypeDependentElementsVisibility(sender->GetMidiMessageType());
    UpdateLayout();
}

void MIDIInfo::CheckMessageTypeDependentElementsVisibility(MidiMessageType type)
{
    HideElement(channelLabel, false);
    HideElement(channelMenu, false);
    HideElement(controlLabel, false);
    // Has to follow the line that shows controlLabel, because it hides the caption again for types
    // without a number to choose.
    UpdateControlMenuData(type);
    // Pitch Bend is the one type that gets no value row.
    if (type != MidiMessageType::PitchBend) {
        HideElement(velocityLabel, false);
        HideElement(velocityMenu, false);
    }
}

void MIDIInfo::UpdateControlMenuData(MidiMessageType type)
{
    // The starting text for the paths that set none of their own, the keyboard and Pitch Bend; it
    // also clears "PRESSURE" or "PROGRAM" left by an earlier type.
    velocityLabel->SetText("VELOCITY");
    HideElement(controlLabel, false);
    ItemBase* item = SelectedItem();
    // A keyboard offers an octave in place of a single note. It returns before the message type
    // rows are shown, so they stay hidden as the caller left them.
    if (auto* keyboard = dynamic_cast<ItemKeyboard*>(item)) {
        HideElement(octaveMenu, false);
        controlLabel->SetText("OCTAVE");
        octaveMenu->SetSelectedIndex(keyboard->GetOctave());
        return;
    }
    HideElement(messageTypeMenu, false);
    HideElement(messageTypeLabel, false);

    DropDownMenu* shown = nullptr;
    switch (type) {
    case MidiMessageType::NoteOn:
    case MidiMessageType::NoteOff:
        controlLabel->SetText("NOTE");
        shown = noteMenu;
        velocityLabel->SetText("VELOCITY");
        break;
    // In MIDI this message holds for the whole channel and carries no note number, so there is
    // nothing to choose in the control row.
    case MidiMessageType::Aftertouch:
        HideElement(controlLabel, true);
        velocityLabel->SetText("PRESSURE");
        break;
    case MidiMessageType::ControlChange:
        controlLabel->SetText("CONTROL CHANGE");
        shown = ccMenu;
        velocityLabel->SetText("VALUE");
        break;
    case MidiMessageType::ProgramChange:
        HideElement(controlLabel, true);
        velocityLabel->SetText("PROGRAM");
        break;
    // Pressure on a single key needs that key's number, hence the note menu.
    case MidiMessageType::PolyKeyPressure:
        controlLabel->SetText("PRESSURE");
        shown = noteMenu;
        velocityLabel->SetText("PRESSURE");
        break;
    case MidiMessageType::PitchBend:
    default:
        HideElement(controlLabel, true);
        break;
    }
    // Stays null for types without a number. The note and controller menus read the same stored
    // number: 60 shows as "C4" in one and as "CC: 60" in the other.
    if (shown) {
        HideElement(shown, false);
        if (MultiSender* sender = SelectedSender())
            shown->SetSelectedIndex(sender->GetMidiControl());
    }
}

void MIDIInfo::UpdateVelocity()
{
    ItemBase* item = SelectedItem();
    if (!item || !item->GetControlUnit())
        return;
    ControlUnit* unit = item->GetControlUnit();
    const bool pad = dynamic_cast<ItemPad*>(item) != nullptr;
    // A pad shows its maximum, the value that a pick in this menu sets through SetMax; other
    // controls show their current value.
    velocityMenu->SetSelectedIndex(pad ? unit->GetMax() : unit->GetValue());
    // Continuous controls and keyboards show the live value, which the finger sets.
    const bool live = dynamic_cast<ItemSlider*>(item) != nullptr || dynamic_cast<ItemKeyboard*>(item) != nullptr;
    EnableElement(velocityMenu, !live);
    EnableElement(velocityLabel, !live);
}

// --- Collapse and stacking -------------------------------------------------------------

void MIDIInfo::CheckShowElements()
{
    // The device rows follow the collapsed state directly, while the others are left to the
    // message type.
    HideElement(devicesLabel, collapsed);
    HideElement(devicesMenu, collapsed);
    UpdateElementsVisibilityOnMessageTypeChanged();
    UpdateLayout();
}

void MIDIInfo::PositionElements()
{
    float y = getContentSize().height;
    float x = 0.0f;
    DoPosition(titleLabel, x, y);
    // The title sits at the left edge; the rows below are set in by half the padding.
    x = float(GetYPadding() / 2);
    y -= float(GetYPadding() / 2);
    // The three control menus stand next to each other in this list; at most one of them shows at
    // a time, so they take one place between the caption and the channel.
    for (zeng::Node* node : std::initializer_list<zeng::Node*>{
             devicesLabel, devicesMenu, messageTypeLabel, messageTypeMenu, controlLabel, ccMenu, octaveMenu, noteMenu,
             channelLabel, channelMenu, velocityLabel, velocityMenu})
        DoPosition(node, x, y);
}

// --- User choices ------------------------------------------------------------------------

void MIDIInfo::ReleaseSelected()
{
    // Works on the owning control, so a pad inside a larger control is released through that
    // control. Callers run it before they change a setting, so that what is held is let go under
    // the old type, number, channel or output.
    if (ItemBase* item = SelectedItem())
        if (ItemBase* control = item->GetOwningControl())
            control->ReleasePlaying();
}

void MIDIInfo::RefreshOSCInfo()
{
    if (PropertiesPanel* panel = Panel())
        if (OSCInfo* osc = panel->GetOSCInfo())
            osc->Update();
}

void MIDIInfo::OnDropDownSelectionChange(DropDownMenu* menu)
{
    ItemBase* item = SelectedItem();
    MultiSender* sender = SelectedSender();
    if (!item || !sender || !menu)
        return;
    // Menus are told apart by pointer below, and each branch rejects a negative row, which means
    // no pick.
    ControlUnit* unit = item->GetControlUnit();
    const int r = menu->getCurSelectedIndex();
    if (menu == messageTypeMenu) {
        const MidiMessageType type = MessageTypeOfRow(r);
        // The type in use picked again changes nothing (a new type resets the range).
        if (r >= 0 && r < MessageRowCount && type != sender->GetMidiMessageType()) {
            // The release comes before the new type is set. The rows and the value are refreshed
            // afterwards, as both depend on the type.
            ReleaseSelected();
            unit->SetMidiMessageType(type);
            UpdateElementsVisibilityOnMessageTypeChanged();
            UpdateVelocity();
        }
    } else if (menu == ccMenu || menu == noteMenu) {
        // Picking the number in use again does nothing, so a note being held is not cut off.
        if (r >= 0 && r != sender->GetMidiControl()) {
            ReleaseSelected();
            sender->SetMidiControl(r);
        }
    } else if (menu == octaveMenu) {
        if (auto* keyboard = dynamic_cast<ItemKeyboard*>(item))
            if (r >= 0 && r != keyboard->GetOctave())
                keyboard->SetOctave(r);
    } else if (menu == channelMenu) {
        // Row 0, "Any", is stored as -1 and row 1 as 0; the comparison uses the same shift.
        if (r >= 0 && r - 1 != sender->GetMidiChannel()) {
            ReleaseSelected();
            sender->SetMidiChannel(r - 1);
        }
    } else if (menu == velocityMenu) {
        if (r >= 0)
            unit->SetMax(r);
    } else if (menu == devicesMenu) {
        // The output in use picked again stays open as it is.
        const int index = r - 1;
        // With output 1 in use, picking row 2 gives index 1 and is skipped. Row 0 gives -1, which
        // passes the test even when there is no output yet.
        if (r >= 0 && !(index >= 0 && index == sender->GetMidiOutIndex())) {
            ReleaseSelected();
            sender->SetMidiOutIndex(index);
        }
        // Reads the output back from the sender, so the menu shows the one it reports and not
        // merely the one picked.
        Update();
    } else {
        // An unknown menu changed nothing, so the OSC subpanel is not refreshed.
        return;
    }
    RefreshOSCInfo();
}

void MIDIInfo::OnTouchEventBegan(zeng::Node* node)
{
    if (!SelectedItem() || !node)
        return;
    // Lets a touch on a caption act as a touch on the menu that belongs to it.
    auto tap = [](DropDownMenu* menu) {
        if (menu)
            menu->OnControlTouch(menu, zeng::ListView::EventType::ON_SELECTED_ITEM_END);
    };
    switch (node->getTag()) {
    case TagDevices:
        // Tried before the menu gets the tap, so the attempt to open a USB device comes ahead of
        // the user's choice.
        zuno::UsbHandler::TryOpeningFirstUsbDevice();
        tap(devicesMenu);
        break;
    case TagMessageType:
        tap(messageTypeMenu);
        break;
    case TagControl:
        // The caption is shared, so the tap goes to whichever menu is in view, with the note menu
        // as the remaining case.
        if (ccMenu->isVisible())
            tap(ccMenu);
        else if (octaveMenu->isVisible())
            tap(octaveMenu);
        else
            tap(noteMenu);
        break;
    case TagChannel:
        tap(channelMenu);
        break;
    case TagVelocity:
        tap(velocityMenu);
        break;
    default:
        break;
    }
}

} // namespace ZunoCtrl
