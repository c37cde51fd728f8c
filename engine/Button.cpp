/*
 * Draws a push button from up to three textures and a centred title, picking the picture from the
 * enabled and highlighted flags. The loaders keep each file name beside its texture, so draw() can
 * fetch a texture that could not be loaded earlier. They also mark the node dirty, because an
 * unchanged button may have its last drawing repeated.
 */
#include "engine/Button.h"

#include "engine/Director.h"

#include <typeinfo>

namespace zeng {

namespace {
// Gives null for an empty name or while the director has no renderer yet; callers keep the name so
// that draw() can try again.
Texture* load(const std::string& name) {
    Renderer* r = Director::getInstance()->getRenderer();
    return r && !name.empty() ? r->getTexture(name) : nullptr;
}
} // namespace

Button* Button::create() {
    return createAutoreleased<Button>();
}

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled) {
    Button* b = create();
    if (b) b->loadTextures(normal, pressed, disabled);
    return b;
}

bool Button::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    _ignoreContentAdapt = true;
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled) {
    loadTextureNormal(normal);
    loadTexturePressed(pressed);
    loadTextureDisabled(disabled);
}

// Compares the exact type: a subclass may draw from state that does not call markDirty(), so it
// gets false here.
bool Button::drawsOnlyTrackedState() const {
    return typeid(*this) == typeid(Button);
}

void Button::loadTextureNormal(const std::string& fileName) {
    markDirty();
    _normalName = fileName;
    _normal.reset(load(fileName));
    // Must follow the texture change, since getAdaptedSize() reads the size of the normal picture.
    adaptSize();
}

void Button::loadTexturePressed(const std::string& fileName) {
    markDirty();
    _pressedName = fileName;
    _pressed.reset(load(fileName));
}

void Button::loadTextureDisabled(const std::string& fileName) {
    markDirty();
    _disabledName = fileName;
    _disabled.reset(load(fileName));
}

Size Button::getNormalTextureSize() const {
    return _normal ? _normal->getContentSize() : Size::ZERO;
}

Size Button::getAdaptedSize() const {
    return getNormalTextureSize();
}

// A state without its own picture falls through: a disabled button with no disabled picture shows
// the pressed one if highlighted, otherwise the normal one.
Texture* Button::currentTexture() const {
    if (!_enabled && _disabled) return _disabled.get();
    if (_highlighted && _pressed) return _pressed.get();
    return _normal.get();
}

void Button::draw(Renderer* renderer, const AffineTransform&) {
    const Size& s = getContentSize();
    Rect box(0, 0, s.width, s.height);
    // Pictures named before the renderer existed are loaded now.
    if (!_normal && !_normalName.empty()) _normal.reset(renderer->getTexture(_normalName));
    if (!_pressed && !_pressedName.empty()) _pressed.reset(renderer->getTexture(_pressedName));
    if (!_disabled && !_disabledName.empty()) _disabled.reset(renderer->getTexture(_disabledName));
    Color3B tint = getDisplayedColor();
    Color4B c(tint, 255);
    Texture* t = currentTexture();
    if (t) {
        if (_scale9) renderer->drawNineSlice(t, _capInsetsSet ? _capInsets : Rect::ZERO, box, c);
        else renderer->drawTexture(t, box, c);
    } else if (!_normalName.empty()) {
        renderer->drawMissing(box);
    }
    if (!_title.empty()) {
        // The tint multiplies the title colour per channel: 200 under a tint of 128 gives 200 *
        // 128 / 255 = 100.
        Color4B tc(uint8_t(_titleColor.r * tint.r / 255), uint8_t(_titleColor.g * tint.g / 255),
                   uint8_t(_titleColor.b * tint.b / 255), 255);
        renderer->drawText(_title, _titleFont, _titleSize, box, TextHAlignment::Center, TextVAlignment::Center, tc);
    }
}

} // namespace zeng
