/*
 * Builds the panels' small text widgets: a container placed by its top-left corner, with a label
 * or a text field as its child. CreateText makes the widget, InitWithContent places the container
 * and then adds and styles the child, and the pointer to that child is stored last. Later calls go
 * through that pointer and do nothing, or return an empty string, while it is null. A widget made
 * with create alone therefore has no text until InitWithContent has run.
 */
#include "ui/ControlWithBackground.h"

#include "ui/Colors.h"

namespace ZunoCtrl {

namespace {

// Widens the theme's three-channel label colour to an opaque one; labels and input fields both
// start with it.
zeng::Color4B LabelTextColor()
{
    return zeng::Color4B(Colors::Instance()->GetUIColor(UI_LABEL_TEXT), 255);
}

} // namespace

// --- ControlWithBackground ---------------------------------------------------

ControlWithBackground* ControlWithBackground::create()
{
    return zeng::createAutoreleased<ControlWithBackground>();
}

ControlWithBackground::~ControlWithBackground()
{
    // Derived destructors have already run here, so the children are released through the node
    // itself, not through label or textField.
    removeAllChildren();
}

void ControlWithBackground::InitWithContent(const zeng::Rect& rect)
{
    setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    setContentSize(rect.size);
    setPosition(rect.origin);
}

// --- TextWithBackground ------------------------------------------------------

TextWithBackground* TextWithBackground::create()
{
    return zeng::createAutoreleased<TextWithBackground>();
}

TextWithBackground* TextWithBackground::CreateText(int tag, const zeng::Rect& rect, const std::string& text,
                                                   const std::string& fontName, int fontSize)
{
    TextWithBackground* widget = create();
    // Null comes back only when the widget itself could not be made; if just its label failed, the
    // caller gets a placed widget whose GetLabel is null.
    if (widget)
        widget->InitWithContent(tag, rect, text, fontName, fontSize);
    return widget;
}

void TextWithBackground::InitWithContent(int tag, const zeng::Rect& rect, const std::string& text,
                                         const std::string& fontName, int fontSize)
{
    // This reaches the setContentSize and setPosition overrides below, which skip the label
    // because it is still null on the first call. Call this once per widget, since each call adds
    // another label.
    ControlWithBackground::InitWithContent(rect);

    // The label fills the widget, so its text is never measured: a list of many
    // rows is built without laying out each text once.
    zeng::Label* newLabel = zeng::Label::create();
    if (!newLabel)
        return;
    // Set before the font and text, so that neither is applied to a label that still sizes itself
    // to its content.
    newLabel->ignoreContentAdaptWithSize(false);
    newLabel->setFontName(fontName);
    newLabel->setFontSize(float(fontSize));
    newLabel->setString(text);
    addChild(newLabel, 1, tag);

    newLabel->setTextHorizontalAlignment(zeng::TextHAlignment::Left);
    newLabel->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    newLabel->setTextVerticalAlignment(zeng::TextVAlignment::Center);
    newLabel->setContentSize(zeng::Size(rect.size.width - 2.0f, rect.size.height));
    // Positions count upwards from the widget's bottom edge, so y is the full height. In a 100 by
    // 20 widget the label is 98 wide at (2, 20) and ends exactly at the right edge.
    newLabel->setPosition(zeng::Vec2(2.0f, rect.size.height));
    newLabel->setTextColor(LabelTextColor());
    label = newLabel;
}

void TextWithBackground::setPosition(const zeng::Vec2& position)
{
    ControlWithBackground::setPosition(position);
    // The label is placed by the widget's current height, so when both size and position change,
    // set the size first, as the base InitWithContent does.
    if (label)
        label->setPosition(zeng::Vec2(2.0f, getContentSize().height));
}

void TextWithBackground::setContentSize(const zeng::Size& size)
{
    ControlWithBackground::setContentSize(size);
    if (label)
        label->setContentSize(zeng::Size(size.width - 2.0f, size.height));
}

void TextWithBackground::SetTextColor(const zeng::Color3B& color)
{
    if (label)
        label->setTextColor(zeng::Color4B(color, 255));
}

void TextWithBackground::AddTouchCallback(const zeng::Widget::TouchCallback& callback)
{
    if (!label)
        return;
    label->setTouchEnabled(true);
    label->addTouchEventListener(callback);
}

void TextWithBackground::SetText(const std::string& text)
{
    if (label)
        label->setString(text);
}

std::string TextWithBackground::GetText() const
{
    return label ? label->getString() : std::string();
}

void TextWithBackground::SetAlignement(zeng::TextHAlignment horizontal, zeng::TextVAlignment vertical)
{
    if (!label)
        return;
    // Only the text moves inside the label, whose 2 point inset stays: in a 100 wide widget,
    // centred text has its middle at 51, not 50.
    label->setTextVerticalAlignment(vertical);
    label->setTextHorizontalAlignment(horizontal);
}

// --- TextInputWithBackground -------------------------------------------------

TextInputWithBackground* TextInputWithBackground::create()
{
    return zeng::createAutoreleased<TextInputWithBackground>();
}

TextInputWithBackground* TextInputWithBackground::CreateText(int tag, const zeng::Rect& rect,
                                                             const std::string& placeholder,
                                                             const std::string& fontName, int fontSize)
{
    TextInputWithBackground* widget = create();
    if (widget)
        widget->InitWithContent(tag, rect, placeholder, fontName, fontSize);
    return widget;
}

void TextInputWithBackground::InitWithContent(int tag, const zeng::Rect& rect, const std::string& placeholder,
                                              const std::string& fontName, int fontSize)
{
    // This class has no overrides for size or position, so the field keeps the geometry computed
    // below from rect.
    ControlWithBackground::InitWithContent(rect);

    zeng::TextField* field = zeng::TextField::create();
    if (!field)
        return;
    field->setPlaceHolder(placeholder);
    field->setFontName(fontName);
    field->setFontSize(float(fontSize));
    addChild(field, 1, tag);

    field->ignoreContentAdaptWithSize(false);
    field->setTextHorizontalAlignment(zeng::TextHAlignment::Left);
    field->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    field->setTextVerticalAlignment(zeng::TextVAlignment::Center);
    // The width loses the same 5 points that the position adds: a 120 wide widget gets a 115 wide
    // field from x = 5 to its right edge.
    field->setContentSize(zeng::Size(rect.size.width - 5.0f, rect.size.height));
    field->setPosition(zeng::Vec2(5.0f, rect.size.height));
    field->setTextColor(LabelTextColor());
    field->setMaxLengthEnabled(true);
    field->setMaxLength(MaxTextLength);
    textField = field;
}

void TextInputWithBackground::AddEventListener(const zeng::TextField::EventCallback& callback)
{
    if (textField)
        textField->addEventListener(callback);
}

void TextInputWithBackground::OnTouchIndirect()
{
    if (!textField)
        return;
    textField->setAttachWithIME(true);
    // Runs an update by hand with no elapsed time, so the attach request is handled now and not at
    // the next regular update.
    textField->update(0.0f);
}

void TextInputWithBackground::SetText(const std::string& text)
{
    if (textField)
        textField->setString(text);
}

std::string TextInputWithBackground::GetText() const
{
    return textField ? textField->getString() : std::string();
}

} // namespace ZunoCtrl
