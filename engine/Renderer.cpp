/*
 * Records drawing calls, given in a node's local coordinates, as commands in a display list, and
 * caches the textures and rendered text they use. Within a frame, beginFrame resets the state,
 * pushClip and popClip nest around the draw calls, and the primitives end in record(), which
 * widens the capture rectangle and drops what lies outside the clip. Clips and captures are in
 * target pixels with y downward, while world y points up. The drawing epoch and the list
 * generation tell repeatDrawing whether earlier commands may be copied instead of recorded again.
 * Pixel reads go to the backend once no frame is being drawn.
 */
#include "engine/Renderer.h"

#include "engine/FrameBackend.h"
#include "engine/LruCache.h"
#include "engine/ResourcePaths.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace zeng {

// The sizes are read from the member _image, because the parameter has been moved from by then;
// this relies on _image being declared before _width and _height in the class. A null image gives
// a texture of 0 by 0.
Texture::Texture(ImageRef image, std::string path)
    : _image(std::move(image)), _width(_image ? _image->width() : 0), _height(_image ? _image->height() : 0),
      _path(std::move(path)) {}

Texture::~Texture() = default;

namespace {

constexpr size_t kTextCacheLimit = 1024;

// Shared by all renderers: bumping it for one viewport or one cache clear stops repeatDrawing in
// the others too.
uint64_t g_drawingEpoch = 1;
// Incremented before use, so the first list gets 1 and beginFrame does not hand out 0 at the
// start.
uint64_t g_listGeneration = 0;

// Compares exactly, without a tolerance: recorded bounds hold pixels, so even a tiny move has to
// be recorded anew.
bool sameTransform(const AffineTransform& a, const AffineTransform& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

// Rendered lines of text, by font, fallback font, colour, pixel size and text.
struct TextEntry {
    // These repeat what went into the hash key, so that drawText can tell a real hit from two
    // texts whose 64-bit keys collide.
    std::string font, fallback, text;
    uint32_t rgb = 0;
    int pixelSize = 0;
    ImageRef image; // null: the font is missing
};

// Hashes of the last strings asked for (font names repeat from call to call).
struct HashMemo {
    std::string text;
    // Must match the initially empty text: of("") on a fresh memo finds the strings equal and
    // returns this value without hashing.
    uint64_t hash = std::hash<std::string_view>()(std::string_view());
    uint64_t of(const std::string& s) {
        if (s != text) {
            text = s;
            hash = std::hash<std::string_view>()(s);
        }
        return hash;
    }
};

// Multiplication binds tighter than ^, so each step scales the key so far and then mixes in the
// next part. The order matters: exchanging font and fallback normally gives another key.
// Collisions remain possible and are caught by the caller's field comparison.
uint64_t textKey(uint64_t fontHash, uint64_t fallbackHash, uint32_t rgb, int pixelSize, const std::string& text) {
    uint64_t k = fontHash;
    k = k * 1000003u ^ fallbackHash;
    k = k * 1000003u ^ std::hash<std::string_view>()(text);
    k = k * 1000003u ^ rgb;
    k = k * 1000003u ^ uint64_t(uint32_t(pixelSize));
    return k;
}

// A negative width means "no rectangle yet", as in Rect(0, 0, -1, -1), and yields to the other
// operand. A width of zero is a real rectangle and takes part in the union.
Rect unite(const Rect& a, const Rect& b) {
    if (a.size.width < 0) return b;
    if (b.size.width < 0) return a;
    return a.unionWithRect(b);
}

// Monotonic time, so changing the system clock cannot upset the intervals in pollInterrupt; the
// value is only meaningful as a difference.
double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Rect grown(const Rect& r, float by) {
    return Rect(r.origin.x - by, r.origin.y - by, r.size.width + 2 * by, r.size.height + 2 * by);
}

// Rectangles that merely touch count as outside: with a clip from x = 0 to 100, one starting at x
// = 100 is dropped. An empty clip leaves everything outside.
bool outside(const Rect& r, const Rect& clip) {
    return clip.size.width <= 0 || clip.size.height <= 0 || r.getMaxX() <= clip.getMinX() ||
           r.getMinX() >= clip.getMaxX() || r.getMaxY() <= clip.getMinY() || r.getMinY() >= clip.getMaxY();
}

} // namespace

struct Renderer::Impl {
    FrameBackend* backend = nullptr;   // the view's; null without one
    std::function<void()> waitDrawn;   // until no frame is being drawn
    // Each entry owns one reference to its texture; getTexture hands out plain pointers into this
    // map.
    std::unordered_map<std::string, RefPtr<Texture>> textures;
    // Names that failed to load, so that the file search and the report are not repeated on every
    // call; clearCaches forgets them.
    std::unordered_set<std::string> missingTextures;
    LruCache<uint64_t, TextEntry> texts{kTextCacheLimit};
    HashMemo fontHash, fallbackHash;
};

// The backend is kept as a plain pointer and not deleted here, so it has to outlive its use by the
// renderer. Both it and waitDrawn may be empty; the callers below test for that.
Renderer* Renderer::create(FrameBackend* backend, std::function<void()> waitDrawn) {
    auto* impl = new Impl();
    impl->backend = backend;
    impl->waitDrawn = std::move(waitDrawn);
    return new Renderer(impl);
}

Renderer::Renderer(Impl* impl) : _impl(impl) {}

Renderer::~Renderer() = default;

void Renderer::setViewport(int targetWidthPx, int targetHeightPx, float scale, const Vec2& offsetPx) {
    // Zero, negative and NaN scales all fall back to 1, because pixelToWorld divides by the scale.
    // The comparison below uses the corrected value, so passing 0 twice does not bump the epoch
    // the second time.
    const float s = scale > 0.0f ? scale : 1.0f;
    // Recorded commands hold pixels (bounds, clips, rendered text sizes):
    // drawing made for another viewport is never repeated.
    if (targetWidthPx != _targetW || targetHeightPx != _targetH || s != _scale || !(offsetPx == _offset))
        bumpDrawingEpoch();
    _targetW = targetWidthPx;
    _targetH = targetHeightPx;
    _scale = scale > 0.0f ? scale : 1.0f;
    _offset = offsetPx;
}

// Flips y as well as undoing offset and scale. With a target 600 pixels high, scale 2 and no
// offset, pixel (100, 500) becomes world (50, 50).
Vec2 Renderer::pixelToWorld(const Vec2& p) const {
    return Vec2((p.x - _offset.x) / _scale, (float(_targetH) - p.y - _offset.y) / _scale);
}

void Renderer::beginFrame(const Color4B& clearColor) {
    _transform = AffineTransform();
    _alphaFactor = 1.0f;
    _clips.clear();
    // The negative size marks the capture as empty for unite(); a zero-sized rectangle would pull
    // the origin into the bounds.
    _capture = Rect(0, 0, -1, -1);
    _recorded = 0;
    _interrupted = false;
    _sinceCheck = 0;
    _lastCheck = seconds();
    // Without a list the frame still runs: record() then gathers capture bounds but stores no
    // commands.
    if (_list) {
        _list->clear();
        // A fresh number for the new contents, so a range remembered from an earlier filling of
        // this list no longer matches in repeatDrawing.
        _list->generation = ++g_listGeneration;
        _list->width = _targetW;
        _list->height = _targetH;
        _list->scale = _scale;
        _list->offset = _offset;
        _list->clearColor = clearColor;
    }
}

void Renderer::endFrame() {
    _clips.clear();
}

uint64_t Renderer::drawingEpoch() { return g_drawingEpoch; }
void Renderer::bumpDrawingEpoch() { ++g_drawingEpoch; }

// Copies the commands [from, to) of the previous list into the current one when they would come
// out the same. On failure nothing is changed, newFrom and newTo included, and the caller has to
// draw normally. On success those two give the range in the new list, to be remembered for the
// next frame.
bool Renderer::repeatDrawing(uint64_t generation, uint32_t from, uint32_t to, uint64_t epoch,
                             const AffineTransform& then, const AffineTransform& now, bool clipped, const Rect& clip,
                             const Rect& capture, uint32_t* newFrom, uint32_t* newTo) {
    // The order of the tests matters: _clips.back() is reached only when clipped is true and has
    // already been found equal to !_clips.empty(), so the stack has an entry.
    if (!_list || !_reuseFrom || _reuseFrom->generation != generation || epoch != g_drawingEpoch ||
        to > _reuseFrom->size() || from > to || clipped != !_clips.empty() || !sameTransform(then, now) ||
        (clipped && clip != _clips.back()))
        return false;
    // The copied commands do not pass through record(), so their bounds are added here; otherwise
    // an enclosing capture would come out too small.
    _capture = unite(_capture, capture);
    *newFrom = uint32_t(_list->size());
    _list->appendFrom(*_reuseFrom, from, to);
    *newTo = uint32_t(_list->size());
    // Repeated commands count as draw calls too: a range from 10 to 14 adds 4.
    _recorded += int(to - from);
    return true;
}

// Asks the interrupt check at most once per kCheckSeconds. A call that comes sooner returns false
// and costs only a clock reading; _interrupted then keeps its earlier value.
bool Renderer::pollInterrupt() {
    _sinceCheck = 0;
    double now = seconds();
    if (now - _lastCheck < kCheckSeconds) return false;
    _lastCheck = now;
    _interrupted = _interruptCheck();
    return _interrupted;
}

// --- Clipping and culling ------------------------------------------------------------

Rect Renderer::pixelBounds(const AffineTransform& t, const Rect& local) const {
    Rect w = t.applyRect(local);
    // World y points up and pixel y down, so the corner with the smallest x and the largest y is
    // the top left in pixels. Taking it first keeps width and height from turning negative.
    Vec2 a = worldToPixel(Vec2(w.getMinX(), w.getMaxY()));
    Vec2 b = worldToPixel(Vec2(w.getMaxX(), w.getMinY()));
    return Rect(a.x, a.y, b.x - a.x, b.y - a.y);
}

Rect Renderer::pixelBounds(const Rect& local) const {
    return pixelBounds(_transform, local);
}

// Pushes the intersection with the enclosing clip, or with the target if there is none. The top
// entry therefore already includes all outer clips, and the other methods look only at that one.
void Renderer::pushClip(const Rect& localRect) {
    // Pixel bounds of the rectangle (y downward), in whole pixels.
    Rect world = _transform.applyRect(localRect);
    Vec2 a = worldToPixel(Vec2(world.getMinX(), world.getMaxY()));
    Vec2 b = worldToPixel(Vec2(world.getMaxX(), world.getMinY()));
    // Edges are rounded rather than the size: 10.4 to 20.6 becomes 10 to 21, width 11. Two
    // neighbouring clips that share an edge round it alike and leave neither gap nor overlap.
    Rect px(std::floor(a.x + 0.5f), std::floor(a.y + 0.5f), 0, 0);
    px.size.width = std::floor(b.x + 0.5f) - px.origin.x;
    px.size.height = std::floor(b.y + 0.5f) - px.origin.y;
    if (px.size.width < 0) px.size.width = 0;
    if (px.size.height < 0) px.size.height = 0;
    if (!_clips.empty()) px = px.intersectionWithRect(_clips.back());
    else px = px.intersectionWithRect(Rect(0, 0, float(_targetW), float(_targetH)));
    // Pushed even when empty, so that every pushClip has an entry for its popClip to remove.
    _clips.push_back(px);
}

void Renderer::popClip() {
    if (!_clips.empty()) _clips.pop_back();
}

bool Renderer::hasClip() const {
    return !_clips.empty();
}

// Takes world coordinates and leaves the capture alone. Unlike outside(), it keeps a rectangle
// that only touches the border, for example one ending exactly at pixel 0.
bool Renderer::isCulled(const Rect& worldRect) const {
    Vec2 a = worldToPixel(Vec2(worldRect.getMinX(), worldRect.getMaxY()));
    Vec2 b = worldToPixel(Vec2(worldRect.getMaxX(), worldRect.getMinY()));
    Rect px(a.x, a.y, b.x - a.x, b.y - a.y);
    Rect bounds = _clips.empty() ? Rect(0, 0, float(_targetW), float(_targetH)) : _clips.back();
    if (bounds.size.width <= 0 || bounds.size.height <= 0) return true;
    return px.getMaxX() < bounds.getMinX() || px.getMinX() > bounds.getMaxX() || px.getMaxY() < bounds.getMinY() ||
           px.getMinY() > bounds.getMaxY();
}

// Returns true when the whole subtree may be skipped. The bounds are widened by a pixel first, so
// that edges rounded outward are not lost.
bool Renderer::cullSubtree(const AffineTransform& t, const Rect& localBounds) {
    if (localBounds.size.width < 0) return false; // nothing known: visit it
    Rect px = grown(pixelBounds(t, localBounds), 1.0f);
    const Rect clip = _clips.empty() ? Rect(0, 0, float(_targetW), float(_targetH)) : _clips.back();
    if (!outside(px, clip)) return false;
    // A skipped subtree still counts towards the enclosing capture; otherwise the bounds saved for
    // its ancestors would leave it out.
    _capture = unite(_capture, px);
    return true;
}

void Renderer::captureLocal(const AffineTransform& t, const Rect& local) {
    _capture = unite(_capture, grown(pixelBounds(t, local), 1.0f));
}

// Gives the visible area in the node's own coordinates. With scale 2, no offset and an identity
// transform, a clip from x = 0 to 100 pixels becomes -0.5 to 50.5, the extra pixel on each side
// included. A negative size means nothing is visible.
Rect Renderer::clipInLocal(const AffineTransform& t) const {
    const Rect clip = _clips.empty() ? Rect(0, 0, float(_targetW), float(_targetH)) : _clips.back();
    if (clip.size.width <= 0 || clip.size.height <= 0) return Rect(0, 0, -1, -1);
    const float det = t.a * t.d - t.b * t.c;
    if (det == 0.0f) return Rect(-1e30f, -1e30f, 2e30f, 2e30f); // flattened: do not cull by it
    // Pixels to world, then world to the node; a pixel of margin on each side.
    Vec2 a = pixelToWorld(Vec2(clip.getMinX() - 1, clip.getMinY() - 1));
    Vec2 b = pixelToWorld(Vec2(clip.getMaxX() + 1, clip.getMaxY() + 1));
    // The y flip puts a above b in the world, so the lower corner and the size are taken with min
    // and fabs.
    Rect world(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    return t.inverse().applyRect(world);
}

// Starts measuring a subtree. The caller keeps the returned rectangle and passes it to the
// matching endCapture, which is what lets captures nest.
Rect Renderer::beginCapture() {
    Rect enclosing = _capture;
    _capture = Rect(0, 0, -1, -1);
    return enclosing;
}

// Returns only what was captured since beginCapture, with a negative width if that was nothing,
// and merges it back into the enclosing capture.
Rect Renderer::endCapture(const Rect& enclosing) {
    Rect mine = _capture;
    _capture = unite(enclosing, mine);
    return mine;
}

// Returns null when there is no list or the bounds lie outside the clip, so callers must test the
// result before filling in their own fields.
DrawCommand* Renderer::record(DrawKind kind, const Rect& bounds) {
    // Done before either early return, so captures cover clipped drawing as well.
    _capture = unite(_capture, bounds);
    if (!_list) return nullptr;
    const Rect clip = _clips.empty() ? Rect(0, 0, float(_targetW), float(_targetH)) : _clips.back();
    if (outside(bounds, clip)) return nullptr;
    DrawCommand& c = _list->add();
    c.kind = kind;
    c.alpha = _alphaFactor;
    c.transform = _transform;
    if (!_clips.empty()) {
        c.hasClip = 1;
        c.clip = _clips.back();
    }
    c.bounds = bounds;
    ++_recorded;
    return &c;
}

// --- Primitives ----------------------------------------------------------------------

void Renderer::drawLine(const Vec2& from, const Vec2& to, const Color4F& color, float widthPoints) {
    Vec2 a = worldToPixel(_transform.apply(from)), b = worldToPixel(_transform.apply(to));
    // Half the line width in pixels, at least 1, plus a pixel of margin: 4 points at scale 2 give
    // a pad of 5, and 1 point at scale 1 gives 2.
    float pad = std::max(1.0f, widthPoints * _scale * 0.5f) + 1.0f;
    Rect bounds(std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad, std::fabs(b.x - a.x) + 2 * pad,
                std::fabs(b.y - a.y) + 2 * pad);
    if (DrawCommand* c = record(DrawKind::Line, bounds)) {
        // The points stay in local coordinates, since the command carries the transform; the pixel
        // positions above serve only for the bounds.
        c->v[0] = from;
        c->v[1] = to;
        c->colors[0] = color.toColor4B();
        c->width = widthPoints;
    }
}

void Renderer::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    // The two corners may come in any order. Only the bounds are put in order; the command keeps
    // the corners as given.
    Rect local(std::min(origin.x, destination.x), std::min(origin.y, destination.y),
               std::fabs(destination.x - origin.x), std::fabs(destination.y - origin.y));
    if (DrawCommand* c = record(DrawKind::SolidRect, grown(pixelBounds(local), 1.0f))) {
        c->v[0] = origin;
        c->v[1] = destination;
        c->colors[0] = color.toColor4B();
    }
}

void Renderer::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    Vec2 p[4] = {Vec2(origin.x, origin.y), Vec2(destination.x, origin.y), Vec2(destination.x, destination.y),
                 Vec2(origin.x, destination.y)};
    // The remainder closes the outline from the last corner to the first. The sides are separate
    // commands, each clipped and counted on its own.
    for (int i = 0; i < 4; ++i) drawLine(p[i], p[(i + 1) % 4], color);
}

void Renderer::drawQuad(const Vec2 corners[4], const Color4B colors[4]) {
    // The bounds are gathered from all four transformed corners, because the quad need not be an
    // upright rectangle.
    Vec2 p0 = worldToPixel(_transform.apply(corners[0]));
    float x0 = p0.x, x1 = p0.x, y0 = p0.y, y1 = p0.y;
    for (int i = 1; i < 4; ++i) {
        Vec2 p = worldToPixel(_transform.apply(corners[i]));
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    if (DrawCommand* c = record(DrawKind::Quad, grown(Rect(x0, y0, x1 - x0, y1 - y0), 1.0f))) {
        for (int i = 0; i < 4; ++i) {
            c->v[i] = corners[i];
            c->colors[i] = colors[i];
        }
    }
}

void Renderer::drawGradientRect(const Rect& rect, const Color4B& start, const Color4B& end, const Vec2& direction) {
    Vec2 dir = direction;
    float len = dir.length();
    // A zero direction means downward, with start at the top and end at the bottom.
    if (len <= 0.0f) dir = Vec2(0, -1);
    else dir = dir / len;
    Vec2 corners[4] = {Vec2(rect.getMinX(), rect.getMinY()), Vec2(rect.getMaxX(), rect.getMinY()),
                       Vec2(rect.getMaxX(), rect.getMaxY()), Vec2(rect.getMinX(), rect.getMaxY())};
    Vec2 centre(rect.getMidX(), rect.getMidY());
    // The distance from the centre to the farthest corner along dir. For a 100 by 50 rectangle and
    // direction (0, -1) it is 25: the top corners project to -25 and get t = 0, the bottom ones to
    // 25 and get t = 1. An extent of zero gives the start colour throughout.
    float extent = std::fabs(dir.x) * rect.size.width * 0.5f + std::fabs(dir.y) * rect.size.height * 0.5f;
    Color4B cs[4];
    for (int i = 0; i < 4; ++i) {
        float t = extent > 0.0f ? ((corners[i] - centre).dot(dir) / extent + 1.0f) * 0.5f : 0.0f;
        // Rounding can push t slightly past 0 or 1, which would overflow the 8-bit channels in
        // mix.
        t = std::min(1.0f, std::max(0.0f, t));
        auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        cs[i] = Color4B(mix(start.r, end.r), mix(start.g, end.g), mix(start.b, end.b), mix(start.a, end.a));
    }
    drawQuad(corners, cs);
}

void Renderer::drawTexture(Texture* texture, const Rect& dest, const Color4B& color, BlendMode blend) {
    if (!texture) {
        drawMissing(dest);
        return;
    }
    drawTexture(texture, Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh())), dest, color,
                blend);
}

void Renderer::drawTexture(Texture* texture, const Rect& src, const Rect& dest, const Color4B& color,
                           BlendMode blend) {
    if (!texture || !texture->getImage()) {
        drawMissing(dest);
        return;
    }
    // Turned copies are rounded to whole pixels about their centre.
    if (DrawCommand* c = record(DrawKind::Texture, grown(pixelBounds(dest), 3.0f))) {
        c->blend = uint8_t(blend);
        c->rect = src;
        c->v[0] = dest.origin;
        c->v[1] = Vec2(dest.size.width, dest.size.height);
        c->colors[0] = color;
        c->image = texture->getImage().get();
        // The command holds only a raw pointer, so the list is given the reference too; the
        // texture may leave the cache before the list is drawn.
        _list->keep(texture->getImage());
    }
}

void Renderer::drawNineSlice(Texture* texture, const Rect& capInsets, const Rect& dest, const Color4B& color) {
    if (!texture || !texture->getImage()) {
        drawMissing(dest);
        return;
    }
    if (DrawCommand* c = record(DrawKind::NineSlice, grown(pixelBounds(dest), 3.0f))) {
        // The rect field depends on the kind of command: cap insets here, the source area for
        // Texture and the layout box for TextLine.
        c->rect = capInsets;
        c->v[0] = dest.origin;
        c->v[1] = Vec2(dest.size.width, dest.size.height);
        c->colors[0] = color;
        c->image = texture->getImage().get();
        _list->keep(texture->getImage());
    }
}

void Renderer::drawMissing(const Rect& dest) {
    drawRect(dest.origin, Vec2(dest.getMaxX(), dest.getMaxY()), Color4F(0.5f, 0.5f, 0.5f, 1.0f));
}

void Renderer::drawText(const std::string& text, const std::string& fontFile, float fontSize, const Rect& box,
                        TextHAlignment h, TextVAlignment v, const Color4B& color) {
    if (text.empty()) return;
    // Rendered at the pixel size the text will have on the target, including
    // the node's own scale, so it stays sharp.
    float det = std::fabs(_transform.a * _transform.d - _transform.b * _transform.c);
    float nodeScale = std::sqrt(det);
    // A node shrunk to almost nothing draws no text; this also keeps pxPerUnit from being zero in
    // the divisions below.
    if (nodeScale <= 0.001f) return;
    float pxPerUnit = _scale * nodeScale;
    int pixelSize = std::max(1, int(std::lround(fontSize * pxPerUnit)));
    // Measured against the clip before rendering: text outside is not rendered.
    const Color3B rgb(color.r, color.g, color.b);
    const std::string& fallback = fontCache().getFallbackFont();
    const uint32_t rgbKey = (uint32_t(rgb.r) << 16) | (uint32_t(rgb.g) << 8) | rgb.b;
    const uint64_t key =
        textKey(_impl->fontHash.of(fontFile), _impl->fallbackHash.of(fallback), rgbKey, pixelSize, text);
    TextEntry* entry = _impl->texts.find(key);
    if (!entry || entry->font != fontFile || entry->fallback != fallback || entry->text != text ||
        entry->rgb != rgbKey || entry->pixelSize != pixelSize) {
        TextEntry e;
        e.font = fontFile;
        e.fallback = fallback;
        e.text = text;
        e.rgb = rgbKey;
        e.pixelSize = pixelSize;
        // A null result is cached as well, so a missing font is not tried again on each draw while
        // the entry lasts.
        e.image = fontCache().renderLine(fontFile, pixelSize, text, rgb);
        entry = &_impl->texts.put(key, std::move(e));
    }
    if (!entry->image) {
        drawMissing(box);
        return;
    }
    const ImageRef& image = entry->image;
    // Back from pixels to local units: at 3 pixels per unit, an image 300 pixels wide covers 100
    // units.
    float tw = image->width() / pxPerUnit, th = image->height() / pxPerUnit;
    float x = box.getMinX();
    if (h == TextHAlignment::Center) x = box.getMidX() - tw * 0.5f;
    else if (h == TextHAlignment::Right) x = box.getMaxX() - tw;
    // Local y points up, so Top, the default, is the box's upper edge less the text height. In a
    // box from 0 to 100, text 20 high starts at 80 for Top, 40 for Center and 0 for Bottom.
    float y = box.getMaxY() - th;
    if (v == TextVAlignment::Center) y = box.getMidY() - th * 0.5f;
    else if (v == TextVAlignment::Bottom) y = box.getMinY();
    // The x and y worked out above serve only for the bounds; the command carries the box, the
    // alignments and the image size instead.
    if (DrawCommand* c = record(DrawKind::TextLine, grown(pixelBounds(Rect(x, y, tw, th)), 2.0f))) {
        c->hAlign = uint8_t(h);
        c->vAlign = uint8_t(v);
        c->rect = box;
        c->width = fontSize;
        c->colors[0] = color;
        c->imageW = image->width();
        c->imageH = image->height();
        c->image = image.get();
        _list->keep(image);
    }
}

// --- Resources -----------------------------------------------------------------------

Texture* Renderer::getTexture(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = _impl->textures.find(name);
    if (it != _impl->textures.end()) return it->second.get();
    if (_impl->missingTextures.count(name)) return nullptr;
    std::string path = ResourcePaths::getInstance()->fullPathForFilename(name);
    ImageRef image = path.empty() ? nullptr : loadImageFile(path);
    if (!image) {
        _impl->missingTextures.insert(name);
        reportMissingResource("picture", name);
        return nullptr;
    }
    auto* texture = new Texture(std::move(image), path);
    // The new texture starts with a count of 1 and the RefPtr raises it to 2, so the release that
    // follows leaves the cache's reference.
    _impl->textures[name] = RefPtr<Texture>(texture);
    texture->release(); // the cache holds the only reference
    return texture;
}

void Renderer::clearCaches() {
    // Earlier commands refer to images from these caches, so the epoch changes to keep them from
    // being repeated.
    bumpDrawingEpoch();
    _impl->textures.clear();
    _impl->missingTextures.clear();
    _impl->texts.clear();
    if (_impl->backend) {
        // The backend's caches may be in use by a frame still being drawn, so that has to finish
        // first.
        if (_impl->waitDrawn) _impl->waitDrawn();
        _impl->backend->clearCaches();
    }
}

size_t Renderer::getTextCacheSize() const { return _impl->texts.size(); }

// Counts the commands recorded or repeated since the last beginFrame; clipped ones are not
// included.
int Renderer::getDrawCalls() const { return _recorded; }

// Fails without a backend and then leaves the outputs untouched. The wait ensures that a frame
// still being drawn is not read half done.
bool Renderer::readPixels(std::vector<uint8_t>& rgba, int* w, int* h) const {
    if (!_impl->backend) return false;
    if (_impl->waitDrawn) _impl->waitDrawn();
    return _impl->backend->readPixels(rgba, w, h);
}

bool Renderer::readPixel(int x, int y, Color4B* out) const {
    if (!_impl->backend) return false;
    if (_impl->waitDrawn) _impl->waitDrawn();
    return _impl->backend->readPixel(x, y, out);
}

bool Renderer::savePNG(const std::string& path) const {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    // The && runs readPixels first, so w, h and rgba are filled before they are passed on, and no
    // file is written if reading fails.
    return readPixels(rgba, &w, &h) && writePNGFile(path, w, h, rgba.data());
}

} // namespace zeng
