/*
 * Draws a texture stretched over the node's content rectangle, fetching it by file name from a
 * renderer. setTexture loads at once and takes on the picture's size; if no texture comes back,
 * the stored name lets draw try again.
 */
#include "engine/Sprite.h"

#include "engine/Director.h"

#include <typeinfo>

namespace zeng {

Sprite* Sprite::create() {
    return createAutoreleased<Sprite>();
}

Sprite* Sprite::create(const std::string& fileName) {
    Sprite* s = create();
    if (s) s->setTexture(fileName);
    return s;
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

bool Sprite::drawsOnlyTrackedState() const {
    // Exact type match: a subclass may draw from state whose changes never call markDirty, so it
    // gets false.
    return typeid(*this) == typeid(Sprite);
}

bool Sprite::setTexture(const std::string& fileName) {
    _fileName = fileName;
    markDirty();
    Renderer* r = Director::getInstance()->getRenderer();
    _texture.reset(r ? r->getTexture(fileName) : nullptr);
    if (_texture) setContentSize(_texture->getContentSize());
    return bool(_texture);
}

Size Sprite::getTextureSize() const {
    return _texture ? _texture->getContentSize() : Size::ZERO;
}

void Sprite::draw(Renderer* renderer, const AffineTransform&) {
    const Size& s = getContentSize();
    if (!_texture && !_fileName.empty()) {
        _texture.reset(renderer->getTexture(_fileName));
        // Only a zero size is replaced, so a size set before this late load survives.
        if (_texture && s == Size::ZERO) setContentSize(_texture->getContentSize());
    }
    Rect box(0, 0, getContentSize().width, getContentSize().height);
    if (!_texture) {
        if (!_fileName.empty()) renderer->drawMissing(box);
        return;
    }
    Rect src(0, 0, float(_texture->getPixelsWide()), float(_texture->getPixelsHigh()));
    // A negative extent mirrors: for 64 pixels, x starts at 64 and the width is -64.
    if (_flipX) { src.origin.x = src.size.width; src.size.width = -src.size.width; }
    if (_flipY) { src.origin.y = src.size.height; src.size.height = -src.size.height; }
    renderer->drawTexture(_texture.get(), src, box, Color4B(getDisplayedColor(), 255), _blend);
}

} // namespace zeng
