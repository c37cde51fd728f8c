/*
 * Keeps one string with its font and colour, measures it and hands it to the renderer. The text
 * and font setters call adaptSize after storing their value; getTextSize, through getAdaptedSize,
 * supplies the measured size. setTextAreaSize turns adaptation off and fixes the size instead.
 */
#include "engine/Label.h"

#include "engine/Director.h"

#include <cmath>
#include <typeinfo>

namespace zeng {

Label* Label::create() {
    return createAutoreleased<Label>();
}

Label* Label::create(const std::string& text, const std::string& fontFile, float fontSize) {
    Label* l = create();
    if (!l) return nullptr;
    l->_text = text;
    l->_fontFile = fontFile;
    l->_fontSize = fontSize;
    l->adaptSize();
    return l;
}

bool Label::init() {
    if (!Widget::init()) return false;
    _ignoreContentAdapt = true;
    return true;
}

bool Label::drawsOnlyTrackedState() const {
    // Exact type, not dynamic_cast: a derived class may draw from state that never reaches
    // markDirty.
    return typeid(*this) == typeid(Label);
}

void Label::setString(const std::string& text) {
    if (text != _text) markDirty();
    _text = text;
    adaptSize();
}

void Label::setFontName(const std::string& fontFile) {
    _fontFile = fontFile;
    markDirty();
    adaptSize();
}

void Label::setFontSize(float size) {
    _fontSize = size;
    markDirty();
    adaptSize();
}

void Label::setTextAreaSize(const Size& size) {
    _ignoreContentAdapt = false;
    markDirty();
    setContentSize(size);
}

Size measureTextPoints(const std::string& text, const std::string& fontFile, float fontSize) {
    // Measured at the screen's pixel size, expressed in points.
    float scale = Director::getInstance()->getContentScale();
    if (scale <= 0.0f) scale = 1.0f;
    // At scale 1.5, 12 points become 18 pixels, and a measured width of 90 pixels returns as 60
    // points. The minimum of 1 keeps tiny sizes from rounding to zero.
    int px = std::max(1, int(std::lround(fontSize * scale)));
    int w = 0, h = 0;
    if (fontFile.empty() || !fontCache().measure(fontFile, px, text, &w, &h)) return Size::ZERO;
    return Size(w / scale, h / scale);
}

Size Label::getTextSize() const {
    return measureTextPoints(_text, _fontFile, _fontSize);
}

void Label::draw(Renderer* renderer, const AffineTransform&) {
    const Size& s = getContentSize();
    Color3B tint = getDisplayedColor();
    // Channels multiply and truncate: 200 under tint 128 gives 100. Alpha stays the text's own, as
    // Node::visit sets the node's opacity separately.
    Color4B c(uint8_t(_textColor.r * tint.r / 255), uint8_t(_textColor.g * tint.g / 255),
              uint8_t(_textColor.b * tint.b / 255), _textColor.a);
    renderer->drawText(_text, _fontFile, _fontSize, Rect(0, 0, s.width, s.height), _hAlign, _vAlign, c);
}

} // namespace zeng
