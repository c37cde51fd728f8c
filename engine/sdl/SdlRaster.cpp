/*
 * Replays a DrawList on an SDL software renderer whose target is the presenter's surface or one
 * owned here. For each damaged area, draw clears what will show and then executes the commands in
 * list order, leaving out the parts that a later opaque command hides. The primitives read the
 * transform and alpha from members, so execute stores those first. Pictures are cached by serial,
 * stretched nine-slices by picture and size, and turned, scaled or tinted copies by the address of
 * their source texture. Such copies must go before their source texture does, and the textures
 * before the renderer.
 */
#include "engine/sdl/SdlRaster.h"

#include "engine/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zeng {
namespace sdl {

namespace {

constexpr size_t kSliceCacheLimit = 256;
constexpr size_t kPreparedLimit = 512;
// Pictures not drawn for this many frames give their SDL texture back.
constexpr unsigned long kImageIdleFrames = 600;

SDL_Color toSDL(const Color4B& c, float alphaFactor) {
    return SDL_Color{c.r, c.g, c.b, static_cast<Uint8>(std::lround(c.a * alphaFactor))};
}

SDL_BlendMode sdlBlend(BlendMode m) {
    switch (m) {
    case BlendMode::Additive: return SDL_BLENDMODE_ADD;
    case BlendMode::None: return SDL_BLENDMODE_NONE;
    default: return SDL_BLENDMODE_BLEND;
    }
}

// Fractions are cut off rather than rounded, so 10.7 becomes 10. Code that must cover a fractional
// rectangle completely has to widen it itself, as draw does with floor and ceil.
SDL_Rect toSDLRect(const Rect& r) {
    return SDL_Rect{int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height)};
}

} // namespace

// A stretched nine-slice can itself be the source of prepared copies, which are keyed by its
// texture pointer. They are purged before the texture is destroyed; otherwise a new texture
// allocated at the same address could match a stale copy.
Raster::Raster(std::unique_ptr<Presenter> presenter)
    : _presenter(std::move(presenter)),
      _slices(kSliceCacheLimit, [this](const SliceKey&, SDL_Texture*& t) {
          purgePrepared(t);
          destroyTexture(t);
      }),
      _prepared(kPreparedLimit, [this](const PreparedKey&, Prepared& p) { destroyTexture(p.texture); }) {}

// The textures go first, then the renderer that owns them, then the surface the renderer draws
// into. A surface that came from the presenter is left for the presenter.
Raster::~Raster() {
    clearCaches();
    if (_sdl) SDL_DestroyRenderer(_sdl);
    if (_surface && _ownSurface) SDL_FreeSurface(_surface);
}

SDL_Texture* Raster::textureFrom(SDL_Surface* surface, bool opaque) {
    // Kept with an alpha channel: SDL blends a texture without one, when a
    // draw fades it, more than ten times slower.
    SDL_Texture* texture = SDL_CreateTextureFromSurface(_sdl, surface);
    if (texture && opaque) _opaque.insert(texture);
    return texture;
}

// The pointer leaves the opaque set together with the texture, so that a later texture at the same
// address does not inherit the mark.
void Raster::destroyTexture(SDL_Texture* texture) {
    _opaque.erase(texture);
    SDL_DestroyTexture(texture);
}

// Prepared copies are dropped first because they are made from the slices and pictures released
// after them.
void Raster::clearCaches() {
    _prepared.clear();
    _slices.clear();
    for (auto& e : _images) forgetImage(e.second);
    _images.clear();
}

// Makes the surface and renderer match the size, and returns true at once when they already do.
// After a change of size the caches start out empty and the new surface holds none of the earlier
// frame.
bool Raster::ensureTarget(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    if (_surface && _surface->w == w && _surface->h == h && _sdl) return true;
    // Every SDL texture belongs to the old renderer.
    clearCaches();
    if (_sdl) SDL_DestroyRenderer(_sdl);
    _sdl = nullptr;
    if (_surface && _ownSurface) SDL_FreeSurface(_surface);
    // The presenter is asked first, and its surface is not freed here. With no presenter, or when
    // it returns null, a surface of our own is created and _ownSurface records that it must be
    // freed.
    _surface = _presenter ? _presenter->target(w, h) : nullptr;
    _ownSurface = _surface == nullptr;
    if (!_surface) _surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888);
    if (!_surface) return false;
    _sdl = SDL_CreateSoftwareRenderer(_surface);
    if (!_sdl) return false;
    SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND);
    return true;
}

void Raster::draw(const DrawList& list, const Damage& damage) {
    _drawCalls = 0;
    ++_draws;
    // Taken before ensureTarget, which replaces the surface and would hide the difference. A new
    // surface has no earlier picture to keep, so the whole target is redrawn whatever the damage
    // says.
    bool resized = !_surface || _surface->w != list.width || _surface->h != list.height;
    if (!ensureTarget(list.width, list.height)) return;
    _targetW = list.width;
    _targetH = list.height;
    _scale = list.scale > 0.0f ? list.scale : 1.0f;
    _offset = list.offset;
    std::vector<Rect> areas;
    if (damage.full || resized) areas.push_back(Rect(0, 0, float(_targetW), float(_targetH)));
    else areas = damage.rects;
    const std::vector<DrawCommand>& commands = list.commands();
    std::vector<InArea> inArea;
    std::vector<Occluder> occluders;
    std::vector<SDL_Rect> parts, scratch;
    for (const Rect& area : areas) {
        const SDL_Rect whole = toSDLRect(area);
        inArea.clear();
        // inArea keeps the list order, so its indices ascend. The occluder tests below rely on
        // that.
        for (size_t i = 0; i < commands.size(); ++i) {
            Rect b = visibleBounds(commands[i], _targetW, _targetH);
            if (b.size.width <= 0 || b.getMaxX() <= area.getMinX() || b.getMinX() >= area.getMaxX() ||
                b.getMaxY() <= area.getMinY() || b.getMinY() >= area.getMaxY())
                continue;
            inArea.push_back({i, b});
        }
        findOccluders(commands, inArea, area, occluders);
        // What lies under an opaque command later in the list never shows: neither
        // the clearing colour nor the commands before it are drawn there.
        SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(_sdl, list.clearColor.r, list.clearColor.g, list.clearColor.b, list.clearColor.a);
        // When the area breaks into too many pieces the list in parts is incomplete, so the whole
        // area is cleared instead. That costs time but changes nothing on screen, as the occluders
        // are painted over it later.
        if (!uncovered(whole, occluders, 0, parts, scratch)) parts.assign(1, whole);
        for (const SDL_Rect& part : parts) {
            SDL_RenderSetClipRect(_sdl, &part);
            SDL_RenderFillRect(_sdl, &part);
        }
        SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND);
        for (const InArea& in : inArea) {
            const size_t i = in.index;
            const DrawCommand& c = commands[i];
            // Occluders are in ascending index order, so the last one decides: if it does not come
            // after this command, nothing later hides the command and it is drawn whole.
            if (occluders.empty() || occluders.back().index <= i) {
                execute(c, area);
                continue;
            }
            // Only the part of the area the command can touch is split.
            const Rect& b = in.bounds;
            // The bounds are widened to whole pixels so that a partly touched pixel is not lost.
            // Bounds from 10.4 to 20.2 give a start of 10 and a width of 11, which reaches up to
            // 21.
            const int bx = int(std::floor(b.getMinX())), by = int(std::floor(b.getMinY()));
            const SDL_Rect reach{bx, by, int(std::ceil(b.getMaxX())) - bx, int(std::ceil(b.getMaxY())) - by};
            const SDL_Rect clip = clipOf(c, area);
            SDL_Rect own{0, 0, 0, 0};
            if (!SDL_IntersectRect(&clip, &reach, &own)) continue;
            // Just the occluders after this command count, hence i + 1: an earlier one lies
            // beneath it, and the command must not hide itself. Too many pieces means drawing it
            // whole.
            if (!uncovered(own, occluders, i + 1, parts, scratch)) {
                execute(c, area);
                continue;
            }
            // The command runs once per visible piece with a narrower clip. If it is completely
            // hidden, parts is empty and it is not drawn.
            for (const SDL_Rect& part : parts) execute(c, area, &part);
        }
    }
    SDL_RenderSetClipRect(_sdl, nullptr);
    SDL_RenderFlush(_sdl);
    // The idle sweep walks every cached picture, so it runs on one draw in 60 rather than on each.
    if (_draws % 60 == 0) sweepImages();
}

void Raster::present(const Damage& damage) {
    if (_presenter && _surface) _presenter->present(_surface, damage);
}

// Gives the command's clip within the area, or the area alone when it has none. An empty result is
// a zero rectangle, which callers must treat as "draw nothing".
SDL_Rect Raster::clipOf(const DrawCommand& c, const Rect& area) {
    Rect clip = c.hasClip ? c.clip.intersectionWithRect(area) : area;
    if (clip.size.width <= 0 || clip.size.height <= 0) return SDL_Rect{0, 0, 0, 0};
    return toSDLRect(clip);
}

// Sets the clip, transform and alpha that the primitives depend on, then picks the primitive. The
// optional part can only shrink the clip; the geometry stays the same, so pieces of one command
// fit together.
void Raster::execute(const DrawCommand& c, const Rect& area, const SDL_Rect* part) {
    // An empty clip is skipped (SDL may read a zero rectangle as "no clipping").
    SDL_Rect r = clipOf(c, area);
    if (part && !SDL_IntersectRect(&r, part, &r)) return;
    if (r.w <= 0 || r.h <= 0) return;
    SDL_RenderSetClipRect(_sdl, &r);
    _transform = c.transform;
    _alphaFactor = c.alpha;
    // The meaning of v[1] depends on the kind. For a solid rectangle it is the opposite corner,
    // but for textures and nine-slices it carries width and height.
    switch (c.kind) {
    case DrawKind::Line: drawLine(c.v[0], c.v[1], c.colors[0], c.width); break;
    case DrawKind::SolidRect: drawSolidRect(c.v[0], c.v[1], c.colors[0]); break;
    case DrawKind::Quad: drawQuad(c.v, c.colors); break;
    case DrawKind::Texture:
        drawTexture(c.image, c.rect, Rect(c.v[0], Size(c.v[1].x, c.v[1].y)), c.colors[0],
                    sdlBlend(BlendMode(c.blend)));
        break;
    case DrawKind::NineSlice: drawNineSlice(c.image, c.rect, Rect(c.v[0], Size(c.v[1].x, c.v[1].y)), c.colors[0]); break;
    case DrawKind::TextLine: drawTextLine(c); break;
    }
}

// --- Occlusion ---------------------------------------------------------------------------

namespace {

// Only large opaque commands are worth the bookkeeping, and only a few of them.
constexpr long kMinOccluderPixels = 64L * 64L;
// Each occluder can split the remaining pieces further, so both the number of occluders and the
// number of pieces are bounded.
constexpr size_t kMaxOccluders = 8;
constexpr size_t kMaxParts = 32;

long pixelsOf(const SDL_Rect& r) { return long(r.w) * long(r.h); }

// `from` without `hole`, as up to four rectangles appended to `out`.
void subtract(const SDL_Rect& from, const SDL_Rect& hole, std::vector<SDL_Rect>& out) {
    SDL_Rect common;
    if (!SDL_IntersectRect(&from, &hole, &common)) {
        out.push_back(from);
        return;
    }
    // The strips above and below take the full width, and those at the sides take just the height
    // of the hole, so the pieces never overlap. Cutting {20, 30, 40, 50} out of {0, 0, 100, 100}
    // leaves {0, 0, 100, 30}, {0, 80, 100, 20}, {0, 30, 20, 50} and {60, 30, 40, 50}: 8000 of
    // 10000 pixels.
    const int fx1 = from.x + from.w, fy1 = from.y + from.h;
    const int cx1 = common.x + common.w, cy1 = common.y + common.h;
    if (common.y > from.y) out.push_back(SDL_Rect{from.x, from.y, from.w, common.y - from.y});
    if (cy1 < fy1) out.push_back(SDL_Rect{from.x, cy1, from.w, fy1 - cy1});
    if (common.x > from.x) out.push_back(SDL_Rect{from.x, common.y, common.x - from.x, common.h});
    if (cx1 < fx1) out.push_back(SDL_Rect{cx1, common.y, fx1 - cx1, common.h});
}

} // namespace

// Works out where an unturned, unmirrored nine-slice lands in whole pixels and fetches its
// stretched texture. Both opaqueCover and drawNineSlice use it, so the area taken as covered is
// the area that gets painted. It reads _transform, which must be set beforehand.
bool Raster::plainNineSlice(const Image* image, const Rect& capInsets, const Rect& dest, SDL_Texture** texture,
                            SDL_Rect* to) {
    ImageEntry* e = entryFor(image);
    const AffineTransform& t = _transform;
    if (!e || t.b != 0.0f || t.c != 0.0f || t.a <= 0 || t.d <= 0) return false;
    const float tw = float(image->width()), th = float(image->height());
    Rect caps = capInsets;
    if (caps.size.width <= 0 || caps.size.height <= 0) caps = Rect(0, 0, tw, th); // plain stretch
    // World y grows upwards and pixel y downwards, so the upper left corner of the destination is
    // its smallest x with its largest y.
    Vec2 p0 = worldToPixel(t.apply(Vec2(dest.getMinX(), dest.getMaxY())));
    Vec2 p1 = worldToPixel(t.apply(Vec2(dest.getMaxX(), dest.getMinY())));
    float x0 = std::round(p0.x), y0 = std::round(p0.y), x1 = std::round(p1.x), y1 = std::round(p1.y);
    int w = int(x1 - x0), h = int(y1 - y0);
    *to = SDL_Rect{int(x0), int(y0), std::max(w, 0), std::max(h, 0)};
    // The rectangle has been filled in by now, so a caller can tell an empty destination from a
    // texture that could not be made.
    if (w <= 0 || h <= 0) return false;
    *texture = stretchedNineSlice(image, *e, caps, w, h, _scale * t.a, _scale * t.d);
    return *texture != nullptr;
}

// Decides whether a command paints solid pixels over a whole rectangle, and which one. In doubt it
// answers false, which merely costs some drawing; a wrong true would leave holes where lower
// commands were skipped.
bool Raster::opaqueCover(const DrawCommand& c, const Rect& area, SDL_Rect* covered) {
    // The helpers below read these members. They need no restoring, because execute sets them
    // again before anything is drawn.
    _transform = c.transform;
    _alphaFactor = c.alpha;
    SDL_Rect drawn;
    if (c.kind == DrawKind::NineSlice) {
        const SDL_Color col = toSDL(c.colors[0], _alphaFactor);
        // Besides full alpha the tint must be plain white, so that the stretched texture is drawn
        // as it is.
        if (col.a != 255 || col.r != 255 || col.g != 255 || col.b != 255) return false;
        SDL_Texture* texture = nullptr;
        if (!plainNineSlice(c.image, c.rect, Rect(c.v[0], Size(c.v[1].x, c.v[1].y)), &texture, &drawn) ||
            !isOpaque(texture))
            return false;
    } else if (c.kind == DrawKind::SolidRect) {
        if (toSDL(c.colors[0], _alphaFactor).a != 255 || _transform.b != 0.0f || _transform.c != 0.0f) return false;
        // The rounding has to match drawSolidRect exactly. If this rectangle were a pixel larger
        // than the painted one, a stale row or column would remain at the edge.
        Vec2 p0 = worldToPixel(_transform.apply(c.v[0])), p1 = worldToPixel(_transform.apply(c.v[1]));
        float x0 = std::round(std::min(p0.x, p1.x)), x1 = std::round(std::max(p0.x, p1.x));
        float y0 = std::round(std::min(p0.y, p1.y)), y1 = std::round(std::max(p0.y, p1.y));
        drawn = SDL_Rect{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    } else {
        return false;
    }
    const SDL_Rect clip = clipOf(c, area);
    // The size test uses the clipped rectangle, so a large panel that shows just a 100 by 40 strip
    // in this area (4000 pixels, below 4096) does not count.
    return SDL_IntersectRect(&drawn, &clip, covered) && pixelsOf(*covered) >= kMinOccluderPixels;
}

void Raster::findOccluders(const std::vector<DrawCommand>& commands, const std::vector<InArea>& inArea,
                           const Rect& area, std::vector<Occluder>& out) {
    out.clear();
    for (const InArea& in : inArea) {
        // Too small to be worth it whatever it draws.
        if (double(in.bounds.size.width) * double(in.bounds.size.height) < double(kMinOccluderPixels)) continue;
        Occluder o{in.index, {}};
        if (!opaqueCover(commands[in.index], area, &o.covered)) continue;
        out.push_back(o);
        // The list may reach nine for a moment, and then the smallest is dropped. Erasing in place
        // keeps the rest in ascending index order, which draw needs.
        if (out.size() > kMaxOccluders) {
            // Keep the largest.
            auto smallest = std::min_element(out.begin(), out.end(), [](const Occluder& a, const Occluder& b) {
                return pixelsOf(a.covered) < pixelsOf(b.covered);
            });
            out.erase(smallest);
        }
    }
}

// Cuts the occluders from fromIndex on out of rect, one after another, leaving the visible pieces
// in parts. True with no parts means completely hidden; false means the work was given up and
// parts must not be used. Both vectors belong to the caller, so their memory is reused from one
// command to the next.
bool Raster::uncovered(const SDL_Rect& rect, const std::vector<Occluder>& occluders, size_t fromIndex,
                       std::vector<SDL_Rect>& parts, std::vector<SDL_Rect>& scratch) {
    parts.assign(1, rect);
    if (rect.w <= 0 || rect.h <= 0) {
        parts.clear();
        return true;
    }
    for (const Occluder& o : occluders) {
        if (o.index < fromIndex) continue;
        scratch.clear();
        for (const SDL_Rect& part : parts) subtract(part, o.covered, scratch);
        parts.swap(scratch);
        if (parts.size() > kMaxParts) return false;
        if (parts.empty()) break;
    }
    return true;
}

// --- Pictures --------------------------------------------------------------------------

Raster::ImageEntry* Raster::entryFor(const Image* image) {
    if (!image || image->width() <= 0 || image->height() <= 0) return nullptr;
    auto it = _images.find(image->serial());
    if (it == _images.end()) {
        ImageEntry e;
        // The surface borrows the image's memory instead of copying it; freeing the surface does
        // not free the pixels.
        e.surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(image->pixels()), image->width(),
                                                       image->height(), 32, image->pitch(), SDL_PIXELFORMAT_ARGB8888);
        if (!e.surface) return nullptr;
        const uint32_t* px = image->pixels();
        const size_t count = size_t(image->width()) * size_t(image->height());
        uint32_t alphas = 0xff000000u;
        // ANDing the pixels together keeps the top eight bits set only if each alpha is 255. A
        // single alpha of 0x7f among them leaves 0x7f there, and the picture counts as not opaque.
        for (size_t i = 0; i < count; ++i) alphas &= px[i];
        e.opaque = alphas == 0xff000000u;
        e.texture = textureFrom(e.surface, e.opaque);
        if (!e.texture) {
            SDL_FreeSurface(e.surface);
            return nullptr;
        }
        it = _images.emplace(image->serial(), e).first;
    }
    it->second.lastUsed = _draws;
    return &it->second;
}

// Releases what the entry holds but leaves the entry in the map; the caller removes it. The
// prepared copies go first, while the texture pointer in their keys still names this texture.
void Raster::forgetImage(ImageEntry& e) {
    if (e.texture) {
        purgePrepared(e.texture);
        destroyTexture(e.texture);
    }
    if (e.surface) SDL_FreeSurface(e.surface);
    e.texture = nullptr;
    e.surface = nullptr;
}

void Raster::sweepImages() {
    for (auto it = _images.begin(); it != _images.end();) {
        if (_draws - it->second.lastUsed > kImageIdleFrames) {
            const uint64_t serial = it->first;
            // Stretched slices are keyed by the picture's serial and would otherwise outlast it.
            // Erasing them here gives back their memory along with the picture's.
            _slices.eraseIf([serial](const SliceKey& k, SDL_Texture*&) { return k.image == serial; });
            forgetImage(it->second);
            it = _images.erase(it);
        } else {
            ++it;
        }
    }
}

// --- Primitives --------------------------------------------------------------------------

void Raster::drawLine(const Vec2& from, const Vec2& to, const Color4B& color, float widthPoints) {
    SDL_FPoint a = toPixel(from);
    SDL_FPoint b = toPixel(to);
    SDL_Color c = toSDL(color, _alphaFactor);
    float widthPx = widthPoints * _scale;
    ++_drawCalls;
    // Thin lines use SDL's own line drawing; wider ones are built as a four-cornered strip, since
    // SDL's line has no width.
    if (widthPx <= 1.5f) {
        SDL_SetRenderDrawBlendMode(_sdl, effectiveBlend(SDL_BLENDMODE_BLEND, c.a));
        SDL_SetRenderDrawColor(_sdl, c.r, c.g, c.b, c.a);
        SDL_RenderDrawLineF(_sdl, a.x, a.y, b.x, b.y);
        return;
    }
    float dx = b.x - a.x, dy = b.y - a.y;
    float len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0.0f) return;
    float nx = -dy / len * widthPx * 0.5f, ny = dx / len * widthPx * 0.5f;
    SDL_Vertex v[4] = {{{a.x + nx, a.y + ny}, c, {0, 0}}, {{b.x + nx, b.y + ny}, c, {0, 0}},
                       {{b.x - nx, b.y - ny}, c, {0, 0}}, {{a.x - nx, a.y - ny}, c, {0, 0}}};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(_sdl, nullptr, v, 4, idx, 6);
}

void Raster::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4B& c) {
    // Without rotation or shear the edges are rounded to whole pixels, so rectangles that share an
    // edge neither overlap nor leave a gap. Taking min and max lets the corners come in either
    // order and copes with mirroring. Other transforms go through drawQuad.
    if (_transform.b == 0.0f && _transform.c == 0.0f) {
        Vec2 p0 = worldToPixel(_transform.apply(origin)), p1 = worldToPixel(_transform.apply(destination));
        float x0 = std::round(std::min(p0.x, p1.x)), x1 = std::round(std::max(p0.x, p1.x));
        float y0 = std::round(std::min(p0.y, p1.y)), y1 = std::round(std::max(p0.y, p1.y));
        if (x1 <= x0 || y1 <= y0) return;
        SDL_Color sc = toSDL(c, _alphaFactor);
        SDL_SetRenderDrawBlendMode(_sdl, effectiveBlend(SDL_BLENDMODE_BLEND, sc.a));
        SDL_SetRenderDrawColor(_sdl, sc.r, sc.g, sc.b, sc.a);
        SDL_FRect r{x0, y0, x1 - x0, y1 - y0};
        ++_drawCalls;
        SDL_RenderFillRectF(_sdl, &r);
        return;
    }
    Color4B cs[4] = {c, c, c, c};
    Vec2 corners[4] = {Vec2(origin.x, origin.y), Vec2(destination.x, origin.y), Vec2(destination.x, destination.y),
                       Vec2(origin.x, destination.y)};
    drawQuad(corners, cs);
}

// The corners must go round the outline in order, because the two triangles share the diagonal
// from corner 0 to corner 2.
void Raster::drawQuad(const Vec2 corners[4], const Color4B colors[4]) {
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {toPixel(corners[i]), toSDL(colors[i], _alphaFactor), {0, 0}};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND);
    ++_drawCalls;
    SDL_RenderGeometry(_sdl, nullptr, v, 4, idx, 6);
}

// Copies a picture under a transform with no rotation or shear. False means the transform does not
// fit and another way must be tried; true also covers the case where nothing is left to draw, so
// that callers stop there.
bool Raster::copyAxisAligned(SDL_Texture* texture, const Rect& src, const Rect& dest, const SDL_Color& c,
                             SDL_BlendMode blend) {
    const AffineTransform& t = _transform;
    if (t.b != 0.0f || t.c != 0.0f) return false;
    Vec2 p0 = worldToPixel(t.apply(Vec2(dest.getMinX(), dest.getMaxY())));
    Vec2 p1 = worldToPixel(t.apply(Vec2(dest.getMaxX(), dest.getMinY())));
    int flip = SDL_FLIP_NONE;
    if (p1.x < p0.x) {
        std::swap(p0.x, p1.x);
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (p1.y < p0.y) {
        std::swap(p0.y, p1.y);
        flip |= SDL_FLIP_VERTICAL;
    }
    Rect s = src;
    if (s.size.width < 0) {
        s.origin.x += s.size.width;
        s.size.width = -s.size.width;
        // A source of negative size asks for mirroring. The flag is toggled, not set, so that it
        // cancels a mirroring already found in the transform. A source at x = 30 with width -10
        // becomes x = 20 with width 10.
        flip ^= SDL_FLIP_HORIZONTAL;
    }
    if (s.size.height < 0) {
        s.origin.y += s.size.height;
        s.size.height = -s.size.height;
        flip ^= SDL_FLIP_VERTICAL;
    }
    SDL_Rect sr{int(std::lround(s.origin.x)), int(std::lround(s.origin.y)), int(std::lround(s.size.width)),
                int(std::lround(s.size.height))};
    if (sr.w <= 0 || sr.h <= 0) return true;
    // Whole pixels, so that neighbouring pieces (nine-slice) meet without gaps.
    float x0 = std::round(p0.x), y0 = std::round(p0.y), x1 = std::round(p1.x), y1 = std::round(p1.y);
    if (x1 <= x0 || y1 <= y0) return true;
    SDL_FRect dr{x0, y0, x1 - x0, y1 - y0};
    copyPixels(texture, sr, dr, 0.0, flip, c, blend);
    return true;
}

// Handles rotation with scaling by splitting the matrix into two axis lengths and an angle, which
// SDL's rotated copy can express. It refuses mirrored, sheared or degenerate transforms, and
// drawTexture then falls back to triangles.
bool Raster::copyTurned(SDL_Texture* texture, const Rect& src, const Rect& dest, const SDL_Color& c,
                        SDL_BlendMode blend) {
    const AffineTransform& t = _transform;
    float sx = std::sqrt(t.a * t.a + t.b * t.b), sy = std::sqrt(t.c * t.c + t.d * t.d);
    if (sx <= 0 || sy <= 0) return false;
    float det = t.a * t.d - t.b * t.c;
    if (det <= 0) return false;                                           // mirrored
    // The dot product of the two axes, relative to their lengths, is the cosine of the angle
    // between them. It is zero for a pure rotation, and the tolerance absorbs rounding errors.
    if (std::fabs(t.a * t.c + t.b * t.d) > 1e-4f * sx * sy) return false; // sheared
    if (src.size.width <= 0 || src.size.height <= 0) return false;
    // Centre of the destination in pixels; the copy is turned about it.
    Vec2 centre = worldToPixel(t.apply(Vec2(dest.getMidX(), dest.getMidY())));
    float w = dest.size.width * sx * _scale, h = dest.size.height * sy * _scale;
    SDL_FRect dr{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
    SDL_Rect sr{int(std::lround(src.origin.x)), int(std::lround(src.origin.y)), int(std::lround(src.size.width)),
                int(std::lround(src.size.height))};
    // World angle counter-clockwise = screen angle clockwise negated.
    double angle = -std::atan2(double(t.b), double(t.a)) * 180.0 / 3.14159265358979323846;
    copyPixels(texture, sr, dr, angle, SDL_FLIP_NONE, c, blend);
    return true;
}

// Tries the cheapest way first: an upright copy, then a turned one, and last two textured
// triangles for sheared or mirrored and turned pictures.
void Raster::drawTexture(const Image* image, const Rect& src, const Rect& dest, const Color4B& color,
                         SDL_BlendMode blend) {
    ImageEntry* e = entryFor(image);
    if (!e) return;
    SDL_Color c = toSDL(color, _alphaFactor);
    ++_drawCalls;
    if (copyAxisAligned(e->texture, src, dest, c, blend)) return;
    if (copyTurned(e->texture, src, dest, c, blend)) return;
    float tw = float(image->width()), th = float(image->height());
    float u0 = src.getMinX() / tw, u1 = src.getMaxX() / tw;
    float v0 = src.getMinY() / th, v1 = src.getMaxY() / th; // v0 = top
    // Picture rows run from the top down while world y runs upwards, so the lower corners take v1
    // and the upper ones v0.
    SDL_Vertex v[4] = {
        {toPixel(Vec2(dest.getMinX(), dest.getMinY())), c, {u0, v1}},
        {toPixel(Vec2(dest.getMaxX(), dest.getMinY())), c, {u1, v1}},
        {toPixel(Vec2(dest.getMaxX(), dest.getMaxY())), c, {u1, v0}},
        {toPixel(Vec2(dest.getMinX(), dest.getMaxY())), c, {u0, v0}},
    };
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetTextureBlendMode(e->texture, blend);
    SDL_RenderGeometry(_sdl, e->texture, v, 4, idx, 6);
}

void Raster::drawNineSlice(const Image* image, const Rect& capInsets, const Rect& dest, const Color4B& color) {
    ImageEntry* e = entryFor(image);
    if (!e) return;
    float tw = float(image->width()), th = float(image->height());
    Rect caps = capInsets;
    if (caps.size.width <= 0 || caps.size.height <= 0) caps = Rect(0, 0, tw, th); // plain stretch
    // Border widths in pixels (= points) of the picture.
    float left = std::max(0.0f, caps.getMinX()), top = std::max(0.0f, caps.getMinY());
    float right = std::max(0.0f, tw - caps.getMaxX()), bottom = std::max(0.0f, th - caps.getMaxY());
    // If the borders do not fit they are shrunk together. Borders of 10 and 10 in a width of 10
    // give kx = 0.5, so each becomes 5 and the middle column has no width.
    float kx = (left + right) > dest.size.width && left + right > 0 ? dest.size.width / (left + right) : 1.0f;
    float ky = (top + bottom) > dest.size.height && top + bottom > 0 ? dest.size.height / (top + bottom) : 1.0f;
    float xs[4] = {dest.getMinX(), dest.getMinX() + left * kx, dest.getMaxX() - right * kx, dest.getMaxX()};
    // Rows from the top edge down.
    float ys[4] = {dest.getMaxY(), dest.getMaxY() - top * ky, dest.getMinY() + bottom * ky, dest.getMinY()};
    float us[4] = {0.0f, left / tw, (tw - right) / tw, 1.0f};
    float vs[4] = {0.0f, top / th, (th - bottom) / th, 1.0f};
    SDL_Color c = toSDL(color, _alphaFactor);
    const AffineTransform& t = _transform;
    if (t.b == 0.0f && t.c == 0.0f && t.a > 0 && t.d > 0) {
        SDL_Texture* stretched = nullptr;
        SDL_Rect to{0, 0, 0, 0};
        if (plainNineSlice(image, capInsets, dest, &stretched, &to)) {
            ++_drawCalls;
            copyPixels(stretched, SDL_Rect{0, 0, to.w, to.h}, SDL_FRect{float(to.x), float(to.y), float(to.w), float(to.h)},
                       0.0, SDL_FLIP_NONE, c, SDL_BLENDMODE_BLEND);
            return;
        }
        // The rectangle tells why it failed: with no size there is nothing to draw, otherwise the
        // texture could not be made.
        if (to.w <= 0 || to.h <= 0) return;
        // Too large to stretch once: drawn in pieces below.
    }
    {
        // Turned (rotation and scales, no shear or mirroring): stretch, then turn.
        float sx = std::sqrt(t.a * t.a + t.b * t.b), sy = std::sqrt(t.c * t.c + t.d * t.d);
        float det = t.a * t.d - t.b * t.c;
        if (sx > 0 && sy > 0 && det > 0 && std::fabs(t.a * t.c + t.b * t.d) <= 1e-4f * sx * sy) {
            // The stretched size comes from the axis lengths and not from the angle, so a spinning
            // panel can go on using one stretched picture.
            int w = int(std::lround(dest.size.width * sx * _scale)), h = int(std::lround(dest.size.height * sy * _scale));
            if (w <= 0 || h <= 0) return;
            if (SDL_Texture* stretched = stretchedNineSlice(image, *e, caps, w, h, _scale * sx, _scale * sy)) {
                Vec2 centre = worldToPixel(t.apply(Vec2(dest.getMidX(), dest.getMidY())));
                double angle = -std::atan2(double(t.b), double(t.a)) * 180.0 / 3.14159265358979323846;
                ++_drawCalls;
                copyPixels(stretched, SDL_Rect{0, 0, w, h},
                           SDL_FRect{centre.x - w * 0.5f, centre.y - h * 0.5f, float(w), float(h)}, angle,
                           SDL_FLIP_NONE, c, SDL_BLENDMODE_BLEND);
                return;
            }
        }
    }
    // Reached by mirrored panels, and by upright ones for which no stretched texture could be had.
    // Each copy rounds its edges to whole pixels, so cells that share an edge meet exactly.
    if (t.b == 0.0f && t.c == 0.0f) {
        // Nine axis-aligned copies.
        float pxs[4] = {0.0f, left, tw - right, tw};
        float pys[4] = {0.0f, top, th - bottom, th};
        ++_drawCalls;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                Rect src(pxs[col], pys[row], pxs[col + 1] - pxs[col], pys[row + 1] - pys[row]);
                Rect dst(xs[col], ys[row + 1], xs[col + 1] - xs[col], ys[row] - ys[row + 1]);
                if (src.size.width <= 0 || src.size.height <= 0 || dst.size.width <= 0 || dst.size.height <= 0)
                    continue;
                copyAxisAligned(e->texture, src, dst, c, SDL_BLENDMODE_BLEND);
            }
        return;
    }
    // The general case is a mesh of 16 shared vertices. Its nine cells have two triangles each,
    // hence 54 indices.
    SDL_Vertex v[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) v[row * 4 + col] = {toPixel(Vec2(xs[col], ys[row])), c, {us[col], vs[row]}};
    int idx[54];
    int n = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Corners go round the cell: in row 1, column 1 they are 5, 6, 10 and 9.
            int i0 = row * 4 + col, i1 = i0 + 1, i2 = i0 + 5, i3 = i0 + 4;
            idx[n++] = i0;
            idx[n++] = i1;
            idx[n++] = i2;
            idx[n++] = i0;
            idx[n++] = i2;
            idx[n++] = i3;
        }
    SDL_SetTextureBlendMode(e->texture, SDL_BLENDMODE_BLEND);
    ++_drawCalls;
    SDL_RenderGeometry(_sdl, e->texture, v, 16, idx, n);
}

// Places an already rendered line of text in its box so that one picture pixel falls on one screen
// pixel. The size in local units is therefore the pixel size divided by the total scale: 100
// pixels at scale 2 in an unscaled node take up 50 units.
void Raster::drawTextLine(const DrawCommand& cmd) {
    ImageEntry* e = entryFor(cmd.image);
    if (!e) return;
    const AffineTransform& t = _transform;
    float det = std::fabs(t.a * t.d - t.b * t.c);
    float nodeScale = std::sqrt(det);
    // A node scaled almost to nothing is skipped, as the sizes below divide by this scale.
    if (nodeScale <= 0.001f) return;
    float pxPerUnit = _scale * nodeScale;
    const int w = cmd.imageW, hh = cmd.imageH;
    const Rect& box = cmd.rect;
    float tw = w / pxPerUnit, th = hh / pxPerUnit;
    float x = box.getMinX();
    if (TextHAlignment(cmd.hAlign) == TextHAlignment::Center) x = box.getMidX() - tw * 0.5f;
    else if (TextHAlignment(cmd.hAlign) == TextHAlignment::Right) x = box.getMaxX() - tw;
    float y = box.getMaxY() - th;
    if (TextVAlignment(cmd.vAlign) == TextVAlignment::Center) y = box.getMidY() - th * 0.5f;
    else if (TextVAlignment(cmd.vAlign) == TextVAlignment::Bottom) y = box.getMinY();
    // Snap the text's top-left corner to a whole pixel when not rotated.
    SDL_FPoint p0 = toPixel(Vec2(x, y + th));
    float sx = 0, sy = 0;
    if (t.b == 0.0f && t.c == 0.0f) {
        sx = std::round(p0.x) - p0.x;
        sy = std::round(p0.y) - p0.y;
    }
    SDL_Color c = toSDL(cmd.colors[0], _alphaFactor);
    SDL_Texture* texture = e->texture;
    if (t.b == 0.0f && t.c == 0.0f && t.a > 0 && t.d > 0) {
        // Unturned text: one pixel-exact copy of the rendered line.
        SDL_FRect dr{std::round(p0.x), std::round(p0.y), float(w) * (t.a * _scale) / pxPerUnit,
                     float(hh) * (t.d * _scale) / pxPerUnit};
        SDL_SetTextureAlphaMod(texture, c.a);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        ++_drawCalls;
        SDL_RenderCopyF(_sdl, texture, nullptr, &dr);
        // The texture is shared with other commands, so its alpha is put back to full.
        SDL_SetTextureAlphaMod(texture, 255);
        return;
    }
    auto vert = [&](float lx, float ly, float u, float vv) {
        SDL_FPoint p = toPixel(Vec2(lx, ly));
        // The vertices are white, so the text keeps the picture's colours and takes just the alpha
        // from the command.
        return SDL_Vertex{{p.x + sx, p.y + sy}, SDL_Color{255, 255, 255, c.a}, {u, vv}};
    };
    SDL_Vertex vs[4] = {vert(x, y, 0, 1), vert(x + tw, y, 1, 1), vert(x + tw, y + th, 1, 0), vert(x, y + th, 0, 0)};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    ++_drawCalls;
    SDL_RenderGeometry(_sdl, texture, vs, 4, idx, 6);
}

void Raster::purgePrepared(const SDL_Texture* texture) {
    _prepared.eraseIf([texture](const PreparedKey& k, Prepared&) { return k.texture == texture; });
}

// Draws one piece of a texture, straight away or through a cached copy that already has its size,
// angle, flip and tint. Alpha is left out of the key and applied when the copy is drawn, so a
// fading picture does not need a new copy for each step.
void Raster::copyPixels(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dest, double angle, int flip,
                        const SDL_Color& c, SDL_BlendMode blend) {
    int w = int(std::lround(dest.w)), h = int(std::lround(dest.h));
    bool plain =
        angle == 0.0 && flip == SDL_FLIP_NONE && w == src.w && h == src.h && c.r == 255 && c.g == 255 && c.b == 255;
    constexpr long kMaxPreparedPixels = 1024L * 1024L;
    // Angles to 1/100 degree: finer than a pixel for any picture on screen.
    int angleKey = int(std::lround(std::fmod(angle, 360.0) * 100.0));
    PreparedKey key{texture, src.x, src.y, src.w, src.h, w, h, angleKey,
                    (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b, flip};
    // Turned, stretched or tinted copies always go through a prepared copy,
    // kept for the next frames: the same picture comes out the same whether
    // it is drawn for the first time or again, whole or in part.
    bool direct = plain || long(w) * long(h) > kMaxPreparedPixels || w <= 0 || h <= 0;
    if (direct) {
        SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(texture, c.a);
        SDL_SetTextureBlendMode(texture, angle == 0.0 && isOpaque(texture) ? effectiveBlend(blend, c.a) : blend);
        if (angle == 0.0 && flip == SDL_FLIP_NONE) SDL_RenderCopyF(_sdl, texture, &src, &dest);
        else SDL_RenderCopyExF(_sdl, texture, &src, &dest, angle, nullptr, SDL_RendererFlip(flip));
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        return;
    }
    Prepared* found = _prepared.find(key);
    Prepared prepared{nullptr, w, h};
    if (found) {
        prepared = *found;
    } else {
        // Size of the turned rectangle's bounds.
        double rad = angleKey / 100.0 * 3.14159265358979323846 / 180.0;
        // These are the bounds of the turned rectangle plus a margin of one pixel on each side. At
        // 100 by 50 and 30 degrees the width is 111.6, rounded up to 112 and then 114; the height
        // is 93.3, giving 94 and then 96.
        double cs = std::fabs(std::cos(rad)), sn = std::fabs(std::sin(rad));
        prepared.w = int(std::ceil(w * cs + h * sn)) + (angleKey ? 2 : 0);
        prepared.h = int(std::ceil(w * sn + h * cs)) + (angleKey ? 2 : 0);
        prepared.texture =
            SDL_CreateTexture(_sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, prepared.w, prepared.h);
        if (!prepared.texture) {
            // Cannot prepare: draw directly.
            SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(texture, c.a);
            SDL_SetTextureBlendMode(texture, blend);
            SDL_RenderCopyExF(_sdl, texture, &src, &dest, angle, nullptr, SDL_RendererFlip(flip));
            SDL_SetTextureColorMod(texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(texture, 255);
            return;
        }
        // This happens in the middle of drawing a command, so the target and its clip are
        // remembered here and put back afterwards. The clip is lifted for the copy, which has to
        // be complete even if just a part is being drawn now.
        SDL_Texture* oldTarget = SDL_GetRenderTarget(_sdl);
        SDL_Rect oldClip;
        SDL_RenderGetClipRect(_sdl, &oldClip);
        bool clipped = SDL_RenderIsClipEnabled(_sdl);
        SDL_SetRenderTarget(_sdl, prepared.texture);
        SDL_RenderSetClipRect(_sdl, nullptr);
        SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(_sdl, 0, 0, 0, 0);
        SDL_RenderClear(_sdl);
        SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(texture, 255);
        // Without blending, the picture's own alpha is written into the copy unchanged. Blending
        // it here and again on screen would apply that alpha twice.
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_FRect inner{(prepared.w - w) * 0.5f, (prepared.h - h) * 0.5f, float(w), float(h)};
        if (angleKey == 0 && flip == SDL_FLIP_NONE) SDL_RenderCopyF(_sdl, texture, &src, &inner);
        else SDL_RenderCopyExF(_sdl, texture, &src, &inner, angleKey / 100.0, nullptr, SDL_RendererFlip(flip));
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetRenderTarget(_sdl, oldTarget);
        if (clipped) SDL_RenderSetClipRect(_sdl, &oldClip);
        SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND);
        // A turned copy has transparent corners, so only an unturned copy of an opaque picture
        // counts as opaque.
        if (angleKey == 0 && isOpaque(texture)) _opaque.insert(prepared.texture);
        _prepared.put(key, prepared);
    }
    // The copy is centred on the destination and moved to whole pixels, so it is drawn one to one
    // with no second resampling.
    float cx = dest.x + dest.w * 0.5f, cy = dest.y + dest.h * 0.5f;
    SDL_FRect out{std::round(cx - prepared.w * 0.5f), std::round(cy - prepared.h * 0.5f), float(prepared.w),
                  float(prepared.h)};
    SDL_SetTextureAlphaMod(prepared.texture, c.a);
    SDL_SetTextureBlendMode(prepared.texture, isOpaque(prepared.texture) ? effectiveBlend(blend, c.a) : blend);
    SDL_RenderCopyF(_sdl, prepared.texture, nullptr, &out);
}

// Builds the nine-slice once in memory at its final pixel size and keeps the texture for later
// frames. Null means it is too large or SDL failed, and callers then draw it another way. The
// cache owns the returned texture.
SDL_Texture* Raster::stretchedNineSlice(const Image* image, ImageEntry& entry, const Rect& caps, int w, int h,
                                        float kx, float ky) {
    constexpr int kMaxPixels = 2048 * 2048;
    if (long(w) * long(h) > kMaxPixels) return nullptr;
    SliceKey key{image->serial(), int(caps.origin.x), int(caps.origin.y), int(caps.size.width), int(caps.size.height),
                 w, h};
    if (SDL_Texture** found = _slices.find(key)) return *found;
    SDL_Surface* src = entry.surface;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    float tw = float(src->w), th = float(src->h);
    float left = std::max(0.0f, caps.getMinX()), top = std::max(0.0f, caps.getMinY());
    float right = std::max(0.0f, tw - caps.getMaxX()), bottom = std::max(0.0f, th - caps.getMaxY());
    // Borders in output pixels: the picture's pixels at the target's scale,
    // shrunk together when they do not fit.
    float bl = left * kx, br = right * kx, bt = top * ky, bb = bottom * ky;
    // Borders of 10 and 10 at scale 2 need 40 pixels. In a width of 30 the factor is 0.75, so each
    // gets 15 and the middle column vanishes.
    if (bl + br > w && bl + br > 0) {
        float k = w / (bl + br);
        bl *= k;
        br *= k;
    }
    if (bt + bb > h && bt + bb > 0) {
        float k = h / (bt + bb);
        bt *= k;
        bb *= k;
    }
    int xs[4] = {0, int(std::lround(bl)), w - int(std::lround(br)), w};
    int ys[4] = {0, int(std::lround(bt)), h - int(std::lround(bb)), h};
    int us[4] = {0, int(left), int(tw - right), int(tw)};
    int vs[4] = {0, int(top), int(th - bottom), int(th)};
    // With blending off the blit copies colour and alpha as they are, instead of mixing them with
    // the blank output.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    // Opaque when the picture is and every piece of the output got pixels.
    bool opaque = entry.opaque;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            SDL_Rect sr{us[col], vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row]};
            SDL_Rect dr{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
            // A cell without area in the output is skipped and does not affect opacity. A visible
            // cell with no source pixels, or a failed blit, stays transparent, so the result must
            // not be marked opaque.
            if (dr.w <= 0 || dr.h <= 0) continue;
            if (sr.w <= 0 || sr.h <= 0 || SDL_BlitScaled(src, &sr, out, &dr) != 0) opaque = false;
        }
    SDL_Texture* result = textureFrom(out, opaque);
    SDL_FreeSurface(out);
    if (!result) return nullptr;
    SDL_SetTextureBlendMode(result, SDL_BLENDMODE_BLEND);
    _slices.put(key, result);
    return result;
}

// --- Reading back -------------------------------------------------------------------------

bool Raster::readPixels(std::vector<uint8_t>& rgba, int* w, int* h) {
    *w = _surface ? _surface->w : 0;
    *h = _surface ? _surface->h : 0;
    // The buffer is sized and zeroed before anything can fail, so on a false return it still
    // matches the reported width and height.
    rgba.assign(size_t(*w) * size_t(*h) * 4, 0);
    if (!_sdl || *w <= 0 || *h <= 0) return false;
    return SDL_ConvertPixels(*w, *h, _surface->format->format, _surface->pixels, _surface->pitch,
                             SDL_PIXELFORMAT_ABGR8888, rgba.data(), *w * 4) == 0;
}

bool Raster::readPixel(int x, int y, Color4B* out) {
    if (!_surface || x < 0 || y < 0 || x >= _surface->w || y >= _surface->h) return false;
    Uint32 value = 0;
    // The offset takes four bytes per pixel and y counted from the top row. The surface's own
    // format then decodes the value; a format without alpha reads back as 255.
    std::memcpy(&value, static_cast<uint8_t*>(_surface->pixels) + y * _surface->pitch + x * 4, 4);
    Uint8 r, g, b, a;
    SDL_GetRGBA(value, _surface->format, &r, &g, &b, &a);
    *out = Color4B(r, g, b, a);
    return true;
}

} // namespace sdl
} // namespace zeng
