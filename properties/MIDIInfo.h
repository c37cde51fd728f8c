#pragma once
// The MIDI settings of the selected control: which output it uses, which kind
// of message it sends, the controller or note number (for a keyboard its
// octave), the channel and the velocity or value. Every setting lives in the
// control's sender or unit (or in the keyboard); nothing is copied here. Which
// rows show depends on the message type and on the kind of control.
// Interface thread only.
#include "control/MultiSender.h"
#include "properties/SubpanelBase.h"

#include <string>

namespace ZunoCtrl {

class ItemBase;
class PropertiesPanel;
class TextWithBackground;

class MIDIInfo : public SubpanelBase {
public:
    // Caption tags.
    static constexpr int TagDevices = 44;
    static constexpr int TagMessageType = 45;
    static constexpr int TagControl = 46;
    static constexpr int TagChannel = 47;
    static constexpr int TagVelocity = 48;
    static constexpr float RowHeight = 32.0f;
    static const char* const NoConnectionText;

    static MIDIInfo* create();

    // The name suffix of a controller number (" - Volume" for 7), or empty.
    static std::string GetCCName(int cc);
    // The name of a note number: 60 is "C4", 0 "C-1".
    static std::string GetNoteName(int note);
    // Message types by row of the message menu, and back (-1: no row).
    static MidiMessageType MessageTypeOfRow(int row);
    static int RowOfMessageType(MidiMessageType type);

    void CreateControls() override;
    int GetYPadding() override { return 20; }
    void OnTouchEventBegan(zeng::Node* node) override;
    void CheckShowElements() override;
    void PositionElements() override;
    void OnDropDownSelectionChange(DropDownMenu* menu) override;
    void Update() override;

    // Rebuilds the list of outputs after the device list changed. Every
    // control on the canvas keeps the device it uses (its index follows the
    // device), and the list shows the selected control's output.
    void UpdateDevicesMenu();
    void InitControlMenuData();
    void UpdateControlMenuData(MidiMessageType type);
    void UpdateElementsVisibilityOnMessageTypeChanged();
    void CheckMessageTypeDependentElementsVisibility(MidiMessageType type);
    // Shows the velocity (a pad's maximum, else the live value); only pads
    // can change it.
    void UpdateVelocity();

    TextWithBackground* GetTitleLabel() const { return titleLabel; }
    TextWithBackground* GetDevicesLabel() const { return devicesLabel; }
    DropDownMenu* GetDevicesMenu() const { return devicesMenu; }
    TextWithBackground* GetMessageTypeLabel() const { return messageTypeLabel; }
    DropDownMenu* GetMessageTypeMenu() const { return messageTypeMenu; }
    TextWithBackground* GetControlLabel() const { return controlLabel; }
    DropDownMenu* GetCcMenu() const { return ccMenu; }
    DropDownMenu* GetOctaveMenu() const { return octaveMenu; }
    DropDownMenu* GetNoteMenu() const { return noteMenu; }
    TextWithBackground* GetChannelLabel() const { return channelLabel; }
    DropDownMenu* GetChannelMenu() const { return channelMenu; }
    TextWithBackground* GetVelocityLabel() const { return velocityLabel; }
    DropDownMenu* GetVelocityMenu() const { return velocityMenu; }

private:
    PropertiesPanel* Panel() const;
    ItemBase* SelectedItem() const;
    MultiSender* SelectedSender() const;
    DropDownMenu* AddMenu(const zeng::Size& size);
    TextWithBackground* AddCaption(int tag, const std::string& text);
    // Ends the playing gesture of the selected control before its setup changes.
    void ReleaseSelected();
    void RefreshOSCInfo();

    TextWithBackground* titleLabel = nullptr;
    TextWithBackground* devicesLabel = nullptr;
    DropDownMenu* devicesMenu = nullptr;
    TextWithBackground* messageTypeLabel = nullptr;
    DropDownMenu* messageTypeMenu = nullptr;
    TextWithBackground* controlLabel = nullptr;
    DropDownMenu* ccMenu = nullptr;
    DropDownMenu* octaveMenu = nullptr;
    DropDownMenu* noteMenu = nullptr;
    TextWithBackground* channelLabel = nullptr;
    DropDownMenu* channelMenu = nullptr;
    TextWithBackground* velocityLabel = nullptr;
    DropDownMenu* velocityMenu = nullptr;
};

} // namespace ZunoCtrl
