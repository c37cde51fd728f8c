#pragma once
// The OSC settings of the selected control: the on/off switch, the UDP port,
// the destination address and the OSC address its messages carry (read only;
// it follows the MIDI settings). The values live in the control's sender; each
// edit is written straight back. Interface thread only.
#include "properties/SubpanelBase.h"

#include <optional>
#include <string>

namespace zeng {
class Button;
}

namespace ZunoCtrl {

class ItemBase;
class MultiSender;
class PropertiesPanel;
class TextInputWithBackground;
class TextWithBackground;

class OSCInfo : public SubpanelBase {
public:
    static constexpr int TagToggle = 7;
    static constexpr int TagPort = 8;
    static constexpr int TagIp = 9;
    static constexpr float RowHeight = 32.0f;
    static const char* const OnPicture;
    static const char* const OffPicture;

    static OSCInfo* create();

    // A port typed by the user: a decimal number after optional white space and
    // sign, up to the first other character ("5555x" is 5555). Nothing when the
    // text holds no number or the number is not a UDP port (1..65535).
    static std::optional<int> ParsePort(const std::string& text);

    void CreateControls() override;
    int GetYPadding() override { return 20; }
    void OnTextInput(zeng::TextField* field) override;
    void OnTextInputStarted(zeng::TextField* field) override;
    void OnTouchEventBegan(zeng::Node* node) override;
    void CheckShowElements() override;
    void PositionElements() override;
    // Shows the selected control's values; hidden while none is selected.
    void Update() override;

    // The switch shows whether the selected control sends OSC.
    void UpdateOSCToggle();

    TextWithBackground* GetTitleLabel() const { return titleLabel; }
    zeng::Button* GetToggle() const { return oscToggle; }
    TextInputWithBackground* GetPortInput() const { return portInput; }
    TextWithBackground* GetPortLabel() const { return portLabel; }
    TextInputWithBackground* GetIpInput() const { return ipInput; }
    TextWithBackground* GetIpLabel() const { return ipLabel; }
    TextWithBackground* GetTagLabel() const { return tagLabel; }
    TextWithBackground* GetTagValueLabel() const { return tagValueLabel; }

private:
    PropertiesPanel* Panel() const;
    MultiSender* SelectedSender() const;
    // Shows the sender's values in the fields (a field being typed into keeps
    // what is typed).
    void ShowValues(MultiSender* sender);

    TextWithBackground* titleLabel = nullptr;
    zeng::Button* oscToggle = nullptr;
    TextInputWithBackground* portInput = nullptr;
    TextWithBackground* portLabel = nullptr;
    TextInputWithBackground* ipInput = nullptr;
    TextWithBackground* ipLabel = nullptr;
    TextWithBackground* tagLabel = nullptr;
    TextWithBackground* tagValueLabel = nullptr;
};

} // namespace ZunoCtrl
