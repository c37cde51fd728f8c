/*
 * Handles a touch phase in fixed steps: the position is stored, the pressed look updated, the
 * listener called, and the phase offered to the enclosing widget, from where it climbs until a
 * widget with propagation off ends the chain. canTakeTouchAt decides beforehand whether a point
 * may start a touch, combining the widget's own flags, the visibility of its ancestors and their
 * clipping. The container part paints a tinted background colour, then a picture whose texture is
 * fetched when set or, failing that, while drawing.
 */
#include "engine/Widget.h"

#include "engine/Director.h"

#include <typeinfo>

namespace zeng {

// --- Widget ------------------------------------------------------------------

Widget* Widget::create() {
    return createAutoreleased<Widget>();
}

bool Widget::init() {
    return Node::init();
}

// The flag is stored before the highlight is dropped, so onPressStateChanged already sees the new
// value. That hook runs on every call, even without a change, and runs twice when a pressed widget
// is disabled.
void Widget::setEnabled(bool enabled) {
    if (enabled != _enabled) markDirty();
    _enabled = enabled;
    if (!enabled) setHighlighted(false);
    onPressStateChanged();
}

void Widget::setHighlighted(bool highlighted) {
    if (highlighted == _highlighted) return;
    _highlighted = highlighted;
    markDirty();
    onPressStateChanged();
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    // Testing in node coordinates makes the check follow the widget's rotation and scale. A width
    // of 100 accepts both x = 0 and x = 100.
    Vec2 p = convertToNodeSpace(worldPoint);
    const Size& s = getContentSize();
    return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

bool Widget::drawsOnlyTrackedState() const {
    // Compares the exact runtime type, so a subclass, which may draw from state that does not mark
    // itself dirty, answers false unless it overrides this.
    return typeid(*this) == typeid(Widget);
}

bool Widget::getHitArea(Rect* area) const {
    *area = Rect(0, 0, getContentSize().width, getContentSize().height);
    return true;
}

bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
    for (const Node* n = getParent(); n; n = n->getParent()) {
        const auto* layout = dynamic_cast<const Layout*>(n);
        // The qualified call tests the layout's plain content rectangle, even when a subclass
        // overrides hitTest to accept another shape.
        if (layout && layout->isClippingEnabled() && !layout->Widget::hitTest(worldPoint)) return false;
    }
    return true;
}

bool Widget::canTakeTouchAt(const Vec2& worldPoint) const {
    if (!_touchEnabled || !_enabled) return false;
    // Hiding any ancestor blocks the touch, whereas a disabled ancestor does not: only this
    // widget's own enabled flag counts.
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return hitTest(worldPoint) && isClippingParentContainsPoint(worldPoint);
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
    _ignoreContentAdapt = ignore;
    if (ignore) adaptSize();
}

void Widget::adaptSize() {
    if (_ignoreContentAdapt) Node::setContentSize(getAdaptedSize());
}

void Widget::setContentSize(const Size& size) {
    // While adapting, the requested size is dropped and the content's size applied again. With the
    // default getAdaptedSize that leaves the current size as it is.
    if (_ignoreContentAdapt) {
        Node::setContentSize(getAdaptedSize());
        return;
    }
    Node::setContentSize(size);
}

Widget* Widget::getWidgetParent() const {
    for (Node* n = getParent(); n; n = n->getParent())
        if (auto* w = dynamic_cast<Widget*>(n)) return w;
    return nullptr;
}

void Widget::fireTouchEvent(TouchEventType type) {
    if (!_touchCallback) return;
    // The listener may remove the widget from its parent; this reference keeps it alive until the
    // call returns.
    RefPtr<Widget> keep(this);
    TouchCallback callback = _touchCallback; // the listener may replace itself
    callback(this, type);
}

void Widget::propagateTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    if (!_propagateTouchEvents) return;
    if (Widget* parent = getWidgetParent()) {
        RefPtr<Widget> keep(parent);
        parent->interceptTouchEvent(type, sender, touch);
    }
}

void Widget::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    // Each level checks its own propagation flag, so a widget with propagation off still receives
    // the phase from below but passes nothing further up.
    propagateTouchEvent(type, sender, touch);
}

bool Widget::onTouchBegan(Touch* touch, EventTouch* event) {
    RefPtr<Widget> keep(this);
    _touchBeganPosition = touch->getLocation();
    // Starting the move position here means a tap without movement does not report a position from
    // the previous touch.
    _touchMovePosition = _touchBeganPosition;
    setHighlighted(true);
    fireTouchEvent(TouchEventType::BEGAN);
    // A null event counts as not stopped, so the phase is still offered upward.
    if (!event || !event->isStopped()) propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    return true;
}

void Widget::onTouchMoved(Touch* touch, EventTouch* event) {
    RefPtr<Widget> keep(this);
    _touchMovePosition = touch->getLocation();
    // A disabled widget does not look pressed, whatever the finger does.
    setHighlighted(_enabled && hitTest(_touchMovePosition) && isClippingParentContainsPoint(_touchMovePosition));
    fireTouchEvent(TouchEventType::MOVED);
    if (!event || !event->isStopped()) propagateTouchEvent(TouchEventType::MOVED, this, touch);
}

void Widget::onTouchEnded(Touch* touch, EventTouch* event) {
    RefPtr<Widget> keep(this);
    _touchEndPosition = touch->getLocation();
    // Cleared before the listener runs, so a listener that asks isHighlighted on release gets
    // false.
    setHighlighted(false);
    fireTouchEvent(TouchEventType::ENDED);
    if (!event || !event->isStopped()) propagateTouchEvent(TouchEventType::ENDED, this, touch);
}

void Widget::onTouchCancelled(Touch* touch, EventTouch* event) {
    RefPtr<Widget> keep(this);
    _touchEndPosition = touch->getLocation();
    setHighlighted(false);
    fireTouchEvent(TouchEventType::CANCELED);
    if (!event || !event->isStopped()) propagateTouchEvent(TouchEventType::CANCELED, this, touch);
}

// --- Layout ------------------------------------------------------------------

Layout* Layout::create() {
    return createAutoreleased<Layout>();
}

bool Layout::init() {
    return Widget::init();
}

bool Layout::drawsOnlyTrackedState() const {
    return typeid(*this) == typeid(Layout);
}

void Layout::setBackgroundColor(const Color3B& color) {
    _bgColor = color;
    _colorType = BackgroundColorType::SOLID;
    markDirty();
}

void Layout::setBackgroundColor(const Color3B& start, const Color3B& end) {
    _bgStart = start;
    _bgEnd = end;
    _colorType = BackgroundColorType::GRADIENT;
    markDirty();
}

void Layout::setBackgroundImage(const std::string& fileName) {
    _bgImageName = fileName;
    markDirty();
    Renderer* r = Director::getInstance()->getRenderer();
    // Without a renderer the texture stays null and only the name is kept; draw then fetches it by
    // that name.
    _bgTexture.reset(r ? r->getTexture(fileName) : nullptr);
}

void Layout::removeBackgroundImage() {
    _bgImageName.clear();
    _bgTexture.reset();
    markDirty();
}

Size Layout::getBackgroundImageTextureSize() const {
    return _bgTexture ? _bgTexture->getContentSize() : Size::ZERO;
}

void Layout::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    // Clipping (getClipRect) and culling happen in the node's visit.
    Widget::visit(renderer, parentTransform);
}

bool Layout::getClipRect(Rect* rect) const {
    if (!_clipping) return false;
    *rect = Rect(0, 0, getContentSize().width, getContentSize().height);
    return true;
}

void Layout::draw(Renderer* renderer, const AffineTransform&) {
    const Size& s = getContentSize();
    Rect box(0, 0, s.width, s.height);
    Color3B tint = getDisplayedColor();
    auto tinted = [&](const Color3B& c, uint8_t alpha) {
        // Multiplies each channel by the displayed colour: 200 under a tint of 128 gives 200 * 128
        // / 255 = 100. Alpha is passed through untouched.
        return Color4B(uint8_t(c.r * tint.r / 255), uint8_t(c.g * tint.g / 255), uint8_t(c.b * tint.b / 255), alpha);
    };
    if (_colorType == BackgroundColorType::SOLID) {
        Color4B c = tinted(_bgColor, _bgOpacity);
        renderer->drawSolidRect(Vec2(0, 0), Vec2(s.width, s.height), Color4F(c));
    } else if (_colorType == BackgroundColorType::GRADIENT) {
        renderer->drawGradientRect(box, tinted(_bgStart, _bgOpacity), tinted(_bgEnd, _bgOpacity), _bgVector);
    }
    if (_bgImageName.empty()) return;
    if (!_bgTexture) {
        // Loaded lazily when the widget was set up before the renderer existed.
        _bgTexture.reset(renderer->getTexture(_bgImageName));
        // The texture stays null after a failed load, so each later draw asks for it again and
        // shows the missing mark until it succeeds.
        if (!_bgTexture) {
            renderer->drawMissing(box);
            return;
        }
    }
    // The picture takes the tint but not the background opacity, which applies to the colour fill
    // only.
    Color4B c = tinted(Color3B::WHITE, 255);
    if (_bgScale9) {
        renderer->drawNineSlice(_bgTexture.get(), _bgCapInsetsSet ? _bgCapInsets : Rect::ZERO, box, c);
    } else {
        Size ts = _bgTexture->getContentSize();
        // Centred at its own size: a picture 40 wide in a box of 100 starts at 50 - 20 = 30. One
        // 140 wide starts at -20 and sticks out equally on both sides.
        Rect dest(s.width * 0.5f - ts.width * 0.5f, s.height * 0.5f - ts.height * 0.5f, ts.width, ts.height);
        renderer->drawTexture(_bgTexture.get(), dest, c);
    }
}

} // namespace zeng
