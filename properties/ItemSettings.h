#pragma once
// The general settings of the selected control: name, colour, control mode
// (touch or one of the sensors), group and master flag, orientation and size.
// Each refresh reads the control again and each edit is written to it at once;
// what the control refuses (a turn or a zoom into a neighbour) shows as
// unchanged after the refresh that follows. Interface thread only.
#include "properties/SubpanelBase.h"

#include <string>

namespace zeng {
class Button;
}

namespace ZunoCtrl {

class DropDownColorMenu;
class ItemBase;
class PropertiesPanel;
class TextInputWithBackground;
class TextWithBackground;

class ItemSettings : public SubpanelBase {
public:
    // Tags of the captions and buttons.
    static constexpr int TagName = 1;
    static constexpr int TagColorMenu = 2;
    static constexpr int TagZoomOut = 3;
    static constexpr int TagZoomIn = 4;
    static constexpr int TagControlMode = 39;
    static constexpr int TagMaster = 40;
    static constexpr int TagGroup = 41;
    static constexpr int TagColor = 42;
    static constexpr int TagOrientation = 43;
    static constexpr float RowHeight = 32.0f;
    // Groups offered: "No Group" (-1) and 0..MaxGroup.
    static constexpr int MaxGroup = 10;

    static ItemSettings* create();

    void CreateControls() override;
    int GetYPadding() override { return 20; }
    void OnTextInput(zeng::TextField* field) override;
    void OnTextInputStarted(zeng::TextField* field) override;
    void OnTouchEventBegan(zeng::Node* node) override;
    void CheckShowElements() override;
    void PositionElements() override;
    void OnDropDownSelectionChange(DropDownMenu* menu) override;
    void Update() override;

    // Offers only the control modes the control can use: sliders, knobs and
    // wheels no Snap, and nothing offers Proximity without the sensor.
    void CheckAlgoTypePerItem(ItemBase* item);

    // The size shown for a magnification step: "Min", "+ 3", "Max".
    static std::string SizeText(int magnification);

    TextWithBackground* GetTitleLabel() const { return titleLabel; }
    TextWithBackground* GetNameLabel() const { return nameLabel; }
    TextInputWithBackground* GetNameInput() const { return nameInput; }
    TextWithBackground* GetColorLabel() const { return colorLabel; }
    DropDownColorMenu* GetColorMenu() const { return colorMenu; }
    TextWithBackground* GetControlModeLabel() const { return controlModeLabel; }
    DropDownMenu* GetControlModeMenu() const { return controlModeMenu; }
    TextWithBackground* GetGroupLabel() const { return groupLabel; }
    DropDownMenu* GetGroupMenu() const { return groupMenu; }
    zeng::Button* GetGroupMasterButton() const { return groupMasterButton; }
    TextWithBackground* GetOrientationLabel() const { return orientationLabel; }
    DropDownMenu* GetOrientationMenu() const { return orientationMenu; }
    TextWithBackground* GetSizeLabel() const { return sizeLabel; }
    zeng::Button* GetZoomOutButton() const { return zoomOutButton; }
    TextWithBackground* GetSizeValueLabel() const { return sizeValueLabel; }
    zeng::Button* GetZoomInButton() const { return zoomInButton; }

private:
    PropertiesPanel* Panel() const;
    ItemBase* SelectedItem() const;
    TextWithBackground* AddCaption(int tag, const std::string& text, int z);
    DropDownMenu* AddTextMenu(const std::vector<std::string>& texts, int z);
    zeng::Button* AddButton(const char* normal, const char* pressed, const zeng::Size& size, int tag, int z);

    TextWithBackground* titleLabel = nullptr;
    TextWithBackground* nameLabel = nullptr;
    TextInputWithBackground* nameInput = nullptr;
    TextWithBackground* colorLabel = nullptr;
    DropDownColorMenu* colorMenu = nullptr;
    TextWithBackground* controlModeLabel = nullptr;
    DropDownMenu* controlModeMenu = nullptr;
    TextWithBackground* groupLabel = nullptr;
    DropDownMenu* groupMenu = nullptr;
    zeng::Button* groupMasterButton = nullptr;
    TextWithBackground* orientationLabel = nullptr;
    DropDownMenu* orientationMenu = nullptr;
    TextWithBackground* sizeLabel = nullptr;
    zeng::Button* zoomOutButton = nullptr;
    TextWithBackground* sizeValueLabel = nullptr;
    zeng::Button* zoomInButton = nullptr;
};

} // namespace ZunoCtrl
