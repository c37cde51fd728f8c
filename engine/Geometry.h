/*
 * Supplies the small value types that the rest of the engine passes by value or reference, with
 * their arithmetic done inline. Rect is built from Vec2 and Size, and AffineTransform maps points
 * and rectangles from one coordinate system to another. Vec2, Rect, Color4B and AffineTransform
 * are also stored in DrawCommand, which is compared byte by byte, so a field added to one of them
 * changes that command's size and trips the static_assert in DrawList.cpp.
 */
#pragma once
// Basic value types of the engine: points, sizes, rectangles and colours.
// Coordinates are points with the origin at the bottom-left and y growing upward.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zeng {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Exact comparison without tolerance: two results that differ by a rounding error are unequal,
    // and a NaN is unequal even to itself.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    constexpr float dot(const Vec2& o) const { return x * o.x + y * o.y; }

    // Only declared here, because Vec2 is still incomplete inside its own body; the constexpr
    // values follow the class. The other types below do the same.
    static const Vec2 ZERO;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
};

inline constexpr Vec2 Vec2::ZERO{0.0f, 0.0f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0.0f, 0.0f};
// With y growing upward, 1 is the top edge and 0 the bottom.
inline constexpr Vec2 Vec2::ANCHOR_TOP_LEFT{0.0f, 1.0f};

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}

    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator/(float s) const { return {width / s, height / s}; }
    constexpr Size operator+(const Size& o) const { return {width + o.width, height + o.height}; }
    // May go negative; nothing here clamps a size at zero.
    constexpr Size operator-(const Size& o) const { return {width - o.width, height - o.height}; }
    constexpr bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }

    static const Size ZERO;
};

inline constexpr Size Size::ZERO{0.0f, 0.0f};

// Keeps a corner and a size as given. The tests and combinations below expect width and height not
// to be negative, since otherwise getMinX would lie beyond getMaxX. Where y points down, as in the
// pixel rectangles of a draw list, getMinY is the top edge instead of the bottom.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    constexpr float getMinX() const { return origin.x; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMidX() const { return origin.x + size.width * 0.5f; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMaxY() const { return origin.y + size.height; }
    constexpr float getMidY() const { return origin.y + size.height * 0.5f; }

    // Inclusive on all edges.
    constexpr bool containsPoint(const Vec2& p) const {
        // A point on a shared edge belongs to both neighbours: Rect(0, 0, 10, 10) and Rect(10, 0,
        // 10, 10) both contain (10, 5).
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    // True when the rectangles share interior area or touch edges.
    constexpr bool intersectsRect(const Rect& r) const {
        // Apart only when a strict gap lies between them on some axis. Two rectangles that merely
        // touch pass this test although intersectionWithRect returns an empty one for them.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() ||
                 getMaxY() < r.getMinY() || r.getMaxY() < getMinY());
    }
    Rect unionWithRect(const Rect& r) const {
        // An empty rectangle still counts with its origin: ZERO joined with Rect(5, 5, 1, 1) gives
        // Rect(0, 0, 6, 6). Damage::add therefore drops empty rectangles before merging.
        float x0 = std::min(getMinX(), r.getMinX());
        float y0 = std::min(getMinY(), r.getMinY());
        float x1 = std::max(getMaxX(), r.getMaxX());
        float y1 = std::max(getMaxY(), r.getMaxY());
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    // The area both rectangles cover; when they share none, an empty rectangle at
    // the corner where the overlap would begin.
    Rect intersectionWithRect(const Rect& r) const {
        float x0 = std::max(getMinX(), r.getMinX());
        float y0 = std::max(getMinY(), r.getMinY());
        float x1 = std::min(getMaxX(), r.getMaxX());
        float y1 = std::min(getMaxY(), r.getMaxY());
        // Without this, rectangles that lie apart would give a negative size. Rect(0, 0, 10, 10)
        // and Rect(10, 0, 10, 10) end here with Rect(10, 0, 0, 0).
        if (x1 <= x0 || y1 <= y0) return Rect(x0, y0, 0, 0);
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    constexpr bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }
    constexpr bool operator!=(const Rect& o) const { return !(*this == o); }

    static const Rect ZERO;
};

inline constexpr Rect Rect::ZERO{0.0f, 0.0f, 0.0f, 0.0f};

struct Color3B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;

    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }

    static const Color3B WHITE;
    static const Color3B BLACK;
    static const Color3B RED;
    static const Color3B GREEN;
    static const Color3B BLUE;
    static const Color3B GRAY;
};

inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::GRAY{166, 166, 166};

// Opaque white by default, whereas a zero-filled one, as in a fresh draw command, is transparent
// black.
struct Color4B {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;

    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Not explicit, so a Color3B can stand where a Color4B is expected and is then opaque.
    constexpr Color4B(const Color3B& c, uint8_t a_ = 255) : r(c.r), g(c.g), b(c.b), a(a_) {}
    constexpr bool operator==(const Color4B& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4B& o) const { return !(*this == o); }
};

// Colour with float channels in 0..1, as used by immediate drawing.
struct Color4F {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color4F(const Color4B& c)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}
    Color4B toColor4B() const {
        auto ch = [](float v) {
            // Clamped first, because a value outside 0..255 would not fit the byte. Rounding to
            // nearest turns 0.5 (127.5) into 128, and lets a colour that came from bytes return to
            // the same bytes.
            v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            return static_cast<uint8_t>(std::lround(v * 255.0f));
        };
        return Color4B(ch(r), ch(g), ch(b), ch(a));
    }
    constexpr bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4F& o) const { return !(*this == o); }
};

// 2-D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    // (a, b) is where the unit x vector lands, (c, d) where the unit y vector lands, and (tx, ty)
    // where the origin goes. The defaults form the identity.
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(float a_, float b_, float c_, float d_, float tx_, float ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}

    constexpr Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Applies only the linear part (for directions and distances).
    constexpr Vec2 applyVector(const Vec2& v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }

    // (*this * o) maps p to this(o(p)): o is applied first.
    constexpr AffineTransform operator*(const AffineTransform& o) const {
        // Order matters: translation(10, 0) * scaling(2, 2) takes (3, 0) to (16, 0), while the
        // reverse product takes it to (26, 0).
        return {a * o.a + c * o.b, b * o.a + d * o.b,
                a * o.c + c * o.d, b * o.c + d * o.d,
                a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    AffineTransform inverse() const {
        float det = a * d - b * c;
        // A transform that flattens the plane cannot be undone; the caller gets the identity and
        // no other sign of it. Only an exact zero is caught.
        if (det == 0.0f) return AffineTransform();
        float inv = 1.0f / det;
        // The linear part is inverted, then the translation is carried back through it. For a
        // scale of 2 with tx = 10, det is 4, a becomes 0.5 and tx becomes -5, so 16 goes back to
        // 3.
        return {d * inv, -b * inv, -c * inv, a * inv,
                (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
    }
    // Axis-aligned bounds of a rectangle after the transform.
    Rect applyRect(const Rect& r) const {
        if (b == 0.0f && c == 0.0f) {
            // Neither turned nor sheared: two corners are enough.
            float x0 = a * r.getMinX() + tx, x1 = a * r.getMaxX() + tx;
            float y0 = d * r.getMinY() + ty, y1 = d * r.getMaxY() + ty;
            // A negative scale mirrors the rectangle and swaps its edges; putting them back in
            // order keeps the size from going negative.
            if (x1 < x0) std::swap(x0, x1);
            if (y1 < y0) std::swap(y0, y1);
            return Rect(x0, y0, x1 - x0, y1 - y0);
        }
        // Once turned or sheared, any corner can be the outermost, so all four are tried. A
        // quarter turn (a = 0, b = 1, c = -1, d = 0) takes Rect(0, 0, 2, 1) to Rect(-1, 0, 1, 2).
        // For other angles the bounds cover more than the turned shape itself.
        Vec2 p[4] = {apply({r.getMinX(), r.getMinY()}), apply({r.getMaxX(), r.getMinY()}),
                     apply({r.getMinX(), r.getMaxY()}), apply({r.getMaxX(), r.getMaxY()})};
        float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (const Vec2& q : p) {
            x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
        }
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    static AffineTransform translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }

    static const AffineTransform IDENTITY;
};

inline constexpr AffineTransform AffineTransform::IDENTITY{};

} // namespace zeng
