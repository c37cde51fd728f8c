#pragma once
// A full-screen dark veil with a centred pop-up that blocks the rest of the
// interface until it is closed. Shown from the moment it is created; used
// directly as a message box and as the base of the load and save dialogs.
#include "engine/Label.h"
#include "engine/Widget.h"

#include <string>

namespace ZunoCtrl {

class LoadSavePanelBaseCallback;

class ModalPanel : public zeng::Layout {
public:
    // Tag of a dialog's own pop-up: a touch on it does not close the panel.
    static constexpr int PopupTag = 1;

    static constexpr float FadeDuration = 0.2f;
    static constexpr float ScaleDuration = 0.15f;
    // The message box's pop-up: its width, the height it has for a short message,
    // the margin its text keeps from its edges, and the margin the pop-up keeps
    // from the window's edges when a long message makes it taller.
    static constexpr float PopupWidth = 378.0f;
    static constexpr float PopupHeight = 250.0f;
    static constexpr float TextMargin = 10.0f;
    // A message's lines keep this far from the pop-up's sides: the picture's own
    // shadow takes some of its width.
    static constexpr float LineMargin = 26.0f;
    static constexpr float WindowMargin = 16.0f;
    // A message too long even for the tallest pop-up shrinks its font down to this
    // share of the message font's size, and is cut short after that.
    static constexpr float MinimumFontScale = 0.65f;

    static ModalPanel* create();
    // Creates a message box showing the message.
    static void CreateModalPanel(const std::string& message);
    // Shows `message` in the message box: wrapped at word boundaries within the
    // pop-up's width; the pop-up grows taller for it up to the window's height
    // less its margins (and moves down when it would leave the window); beyond
    // that the text gets smaller, and at its smallest the last line shown ends in
    // an ellipsis. Nothing for the dialogs built on this panel.
    void SetMessage(const std::string& message);

    // Builds the veil and the pop-up, adds itself to the running scene and
    // starts the opening animation.
    bool init() override;

    // Builds the pop-up and returns it; the base builds the message box.
    virtual zeng::Node* CreatePanel();
    // The dialogs store their callback; the message box ignores it.
    virtual void SetCallback(LoadSavePanelBaseCallback* callback);

    // Listener of the veil and of the pop-up: a touch that begins on anything
    // but a node tagged PopupTag closes the panel.
    void OnTouch(zeng::Ref* sender, zeng::Widget::TouchEventType type);
    // Closes the keyboard, shrinks the pop-up, fades the veil out and removes
    // the panel. Only the first call has an effect.
    void Close();
    bool IsClosing() const { return closing; }

    zeng::Node* GetPanel() const { return panel; }
    zeng::Layout* GetPopupLayout() const { return popupLayout; }
    zeng::Label* GetMessageLabel() const { return messageLabel; }

protected:
    zeng::Layout* popupLayout = nullptr;
    zeng::Node* panel = nullptr;
    zeng::Label* messageLabel = nullptr;
    bool closing = false;
};

} // namespace ZunoCtrl
