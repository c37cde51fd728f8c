#pragma once
// Immediate drawing. Inside any node's `draw` override the renderer's
// primitives draw in that node's coordinates:
//
//   void Canvas::draw(zeng::Renderer* r, const zeng::AffineTransform& t) {
//       r->drawLine({0, 0}, {100, 0}, zeng::Color4F(0.1f, 0.1f, 0.1f, 1));
//       r->drawSolidRect({10, 10}, {40, 30}, zeng::Color4F(1, 0, 0, 1));
//   }
//
// DrawNode keeps a list of such primitives and draws them every frame.
#include "engine/Node.h"
#include "engine/Renderer.h"

#include <vector>

namespace zeng {

class DrawNode : public Node {
public:
    static DrawNode* create();

    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color, float width = 1.0f);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void clear() {
        _items.clear();
        invalidateBounds();
    }
    size_t getPrimitiveCount() const { return _items.size(); }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    bool drawsOnlyTrackedState() const override;

private:
    enum class Kind { Line, SolidRect, Rect };
    struct Item {
        Kind kind;
        Vec2 a, b;
        Color4F color;
        float width;
    };
    std::vector<Item> _items;
};

} // namespace zeng
