/*
 * Keeps a list of lines and rectangles and replays it through the renderer in the order added, so
 * later items are drawn after earlier ones. Each change to the list also invalidates the node's
 * bounds, which depend on the items.
 */
#include "engine/DrawNode.h"

#include <typeinfo>

namespace zeng {

bool DrawNode::drawsOnlyTrackedState() const {
    // Compares the exact type: a subclass answers false, since its own draw may depend on state
    // that is not tracked here.
    return typeid(*this) == typeid(DrawNode);
}

DrawNode* DrawNode::create() {
    return createAutoreleased<DrawNode>();
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color, float width) {
    _items.push_back({Kind::Line, from, to, color, width});
    invalidateBounds();
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    // The width is only a filler; draw passes it on for lines alone.
    _items.push_back({Kind::SolidRect, origin, destination, color, 1.0f});
    invalidateBounds();
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    _items.push_back({Kind::Rect, origin, destination, color, 1.0f});
    invalidateBounds();
}

void DrawNode::draw(Renderer* renderer, const AffineTransform&) {
    for (const Item& item : _items) {
        switch (item.kind) {
        case Kind::Line: renderer->drawLine(item.a, item.b, item.color, item.width); break;
        case Kind::SolidRect: renderer->drawSolidRect(item.a, item.b, item.color); break;
        case Kind::Rect: renderer->drawRect(item.a, item.b, item.color); break;
        }
    }
}

} // namespace zeng
