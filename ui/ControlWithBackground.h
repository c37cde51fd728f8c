#pragma once
// Small widgets shared by the panels: a container placed by its top-left
// corner, a line of text on such a container, and a one-line text input on
// such a container. The background (solid colour, gradient or none) is chosen
// by whoever creates the widget.
#include "engine/Label.h"
#include "engine/TextField.h"
#include "engine/Widget.h"

#include <string>

namespace ZunoCtrl {

class ControlWithBackground : public zeng::Layout {
public:
    static ControlWithBackground* create();
    ~ControlWithBackground() override;

    // The rectangle's origin becomes the widget's top-left corner in the
    // parent's coordinates; its size becomes the content size.
    void InitWithContent(const zeng::Rect& rect);
};

class TextWithBackground : public ControlWithBackground {
public:
    static TextWithBackground* create();
    // create, then InitWithContent.
    static TextWithBackground* CreateText(int tag, const zeng::Rect& rect, const std::string& text,
                                          const std::string& fontName, int fontSize);

    using ControlWithBackground::InitWithContent;
    // Places the widget and adds its label (z-order 1, carrying the tag, which
    // identifies it in touch callbacks): left-aligned, centred vertically,
    // 2 points in from the left edge, filling the rest of the widget.
    void InitWithContent(int tag, const zeng::Rect& rect, const std::string& text,
                         const std::string& fontName, int fontSize);

    // Moving keeps the label's top edge on the widget's top edge; resizing
    // resizes the label with the widget.
    using ControlWithBackground::setPosition;
    void setPosition(const zeng::Vec2& position) override;
    void setContentSize(const zeng::Size& size) override;

    void SetTextColor(const zeng::Color3B& color);
    // The label, not the container, becomes touch-enabled and gets the callback.
    void AddTouchCallback(const zeng::Widget::TouchCallback& callback);
    void SetText(const std::string& text);
    std::string GetText() const;
    void SetAlignement(zeng::TextHAlignment horizontal, zeng::TextVAlignment vertical);

    zeng::Label* GetLabel() const { return label; }

protected:
    zeng::Label* label = nullptr;
};

class TextInputWithBackground : public ControlWithBackground {
public:
    static constexpr int MaxTextLength = 15;

    static TextInputWithBackground* create();
    // create, then InitWithContent.
    static TextInputWithBackground* CreateText(int tag, const zeng::Rect& rect, const std::string& placeholder,
                                               const std::string& fontName, int fontSize);

    using ControlWithBackground::InitWithContent;
    // Places the widget and adds its text field (z-order 1, carrying the tag):
    // left-aligned, centred vertically, 5 points in from the left edge, at most
    // 15 characters.
    void InitWithContent(int tag, const zeng::Rect& rect, const std::string& placeholder,
                         const std::string& fontName, int fontSize);

    // Keyboard attached / detached, text inserted / deleted.
    void AddEventListener(const zeng::TextField::EventCallback& callback);
    // Opens the keyboard on the field as if the field itself had been touched.
    void OnTouchIndirect();
    void SetText(const std::string& text);
    std::string GetText() const;

    zeng::TextField* GetTextField() const { return textField; }

protected:
    zeng::TextField* textField = nullptr;
};

} // namespace ZunoCtrl
