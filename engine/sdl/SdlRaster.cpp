#include "engine/sdl/SdlRaster.h"

#include "engine/ResourcePaths.h"
#include "engine/sdl/SdlFontCache.h"
#include "engine/sdl/SdlImage.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace zeng {

// --- Textures ------------------------------------------------------------------

Texture::Texture(Data* data, int w, int h, std::string path)
    : _data(data), _width(w), _height(h), _path(std::move(path)) {}

Texture::~Texture() {
    if (_data) {
        if (_data->texture) SDL_DestroyTexture(_data->texture);
        if (_data->pixels) SDL_FreeSurface(_data->pixels);
        delete _data;
    }
}

} // namespace zeng

namespace zeng {
namespace sdl {

// --- Raster ----------------------------------------------------------------------

namespace {
constexpr size_t kTextCacheLimit = 1024;

SDL_Color toSDL(const Color4B& c, float alphaFactor) {
    return SDL_Color{c.r, c.g, c.b, static_cast<Uint8>(std::lround(c.a * alphaFactor))};
}

Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.getMinX(), b.getMinX());
    float y0 = std::max(a.getMinY(), b.getMinY());
    float x1 = std::min(a.getMaxX(), b.getMaxX());
    float y1 = std::min(a.getMaxY(), b.getMaxY());
    if (x1 <= x0 || y1 <= y0) return Rect(x0, y0, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

SDL_BlendMode sdlBlend(BlendMode m) {
    switch (m) {
    case BlendMode::Additive: return SDL_BLENDMODE_ADD;
    case BlendMode::None: return SDL_BLENDMODE_NONE;
    default: return SDL_BLENDMODE_BLEND;
    }
}
} // namespace

Raster::Raster(SDL_Renderer* sdlRenderer) : _sdl(sdlRenderer) {
    SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(_sdl, &info) == 0)
        _software = (info.flags & SDL_RENDERER_SOFTWARE) != 0 && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
}

Raster::~Raster() {
    clearCaches();
}

void Raster::clearCaches() {
    for (auto& e : _preparedCache) SDL_DestroyTexture(e.second.texture);
    _preparedCache.clear();
    _preparedLru.clear();
    _preparedSeen.clear();
    for (auto& e : _sliceCache) SDL_DestroyTexture(e.second.texture);
    _sliceCache.clear();
    _sliceLru.clear();
    _textures.clear();
    _missingTextures.clear();
    for (auto& e : _textCache) SDL_DestroyTexture(e.second.texture);
    _textCache.clear();
    _textLru.clear();
}

void Raster::setViewport(int targetWidthPx, int targetHeightPx, float scale, const Vec2& offsetPx) {
    _targetW = targetWidthPx;
    _targetH = targetHeightPx;
    _scale = scale > 0.0f ? scale : 1.0f;
    _offset = offsetPx;
}

Vec2 Raster::worldToPixel(const Vec2& p) const {
    return Vec2(_offset.x + p.x * _scale, float(_targetH) - (_offset.y + p.y * _scale));
}

Vec2 Raster::pixelToWorld(const Vec2& p) const {
    return Vec2((p.x - _offset.x) / _scale, (float(_targetH) - p.y - _offset.y) / _scale);
}

void Raster::beginFrame(const Color4B& clearColor) {
    _drawCalls = 0;
    if (_preparedSeen.size() > 4096) _preparedSeen.clear();
    _clips.clear();
    SDL_RenderSetClipRect(_sdl, nullptr);
    SDL_SetRenderDrawColor(_sdl, clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    SDL_RenderClear(_sdl);
    _transform = AffineTransform();
    _alphaFactor = 1.0f;
}

void Raster::endFrame() {
    _clips.clear();
    SDL_RenderSetClipRect(_sdl, nullptr);
    SDL_RenderPresent(_sdl);
}

void Raster::pushClip(const Rect& localRect) {
    // Pixel bounds of the rectangle (y downward).
    Rect world = _transform.applyRect(localRect);
    Vec2 a = worldToPixel(Vec2(world.getMinX(), world.getMaxY()));
    Vec2 b = worldToPixel(Vec2(world.getMaxX(), world.getMinY()));
    Rect px(std::floor(a.x + 0.5f), std::floor(a.y + 0.5f), 0, 0);
    px.size.width = std::floor(b.x + 0.5f) - px.origin.x;
    px.size.height = std::floor(b.y + 0.5f) - px.origin.y;
    if (px.size.width < 0) px.size.width = 0;
    if (px.size.height < 0) px.size.height = 0;
    if (!_clips.empty()) px = intersect(px, _clips.back());
    else px = intersect(px, Rect(0, 0, float(_targetW), float(_targetH)));
    _clips.push_back(px);
    applyClip();
}

void Raster::popClip() {
    if (!_clips.empty()) _clips.pop_back();
    applyClip();
}

void Raster::applyClip() {
    if (_clips.empty()) {
        SDL_RenderSetClipRect(_sdl, nullptr);
        return;
    }
    const Rect& c = _clips.back();
    // An empty clip is handled by skipping the drawing (SDL may read a zero
    // rectangle as "no clipping").
    if (c.size.width <= 0 || c.size.height <= 0) return;
    SDL_Rect r{int(c.origin.x), int(c.origin.y), int(c.size.width), int(c.size.height)};
    SDL_RenderSetClipRect(_sdl, &r);
}

bool Raster::isCulled(const Rect& worldRect) const {
    Vec2 a = worldToPixel(Vec2(worldRect.getMinX(), worldRect.getMaxY()));
    Vec2 b = worldToPixel(Vec2(worldRect.getMaxX(), worldRect.getMinY()));
    Rect px(a.x, a.y, b.x - a.x, b.y - a.y);
    Rect bounds = _clips.empty() ? Rect(0, 0, float(_targetW), float(_targetH)) : _clips.back();
    if (bounds.size.width <= 0 || bounds.size.height <= 0) return true;
    return px.getMaxX() < bounds.getMinX() || px.getMinX() > bounds.getMaxX() ||
           px.getMaxY() < bounds.getMinY() || px.getMinY() > bounds.getMaxY();
}

// Copies a texture part to an axis-aligned pixel rectangle when the current
// transform neither turns nor shears: much faster than triangles in the
// software renderer. Returns false when the caller must use triangles.
static bool copyAxisAligned(SDL_Renderer*, SDL_Texture* texture, const AffineTransform& t, Raster& r,
                            const Rect& src, const Rect& dest, const SDL_Color& c, SDL_BlendMode blend) {
    if (t.b != 0.0f || t.c != 0.0f) return false;
    Vec2 p0 = r.worldToPixel(t.apply(Vec2(dest.getMinX(), dest.getMaxY())));
    Vec2 p1 = r.worldToPixel(t.apply(Vec2(dest.getMaxX(), dest.getMinY())));
    int flip = SDL_FLIP_NONE;
    if (p1.x < p0.x) { std::swap(p0.x, p1.x); flip |= SDL_FLIP_HORIZONTAL; }
    if (p1.y < p0.y) { std::swap(p0.y, p1.y); flip |= SDL_FLIP_VERTICAL; }
    Rect s = src;
    if (s.size.width < 0) { s.origin.x += s.size.width; s.size.width = -s.size.width; flip ^= SDL_FLIP_HORIZONTAL; }
    if (s.size.height < 0) { s.origin.y += s.size.height; s.size.height = -s.size.height; flip ^= SDL_FLIP_VERTICAL; }
    SDL_Rect sr{int(std::lround(s.origin.x)), int(std::lround(s.origin.y)), int(std::lround(s.size.width)),
                int(std::lround(s.size.height))};
    if (sr.w <= 0 || sr.h <= 0) return true;
    // Whole pixels, so that neighbouring pieces (nine-slice) meet without gaps.
    float x0 = std::round(p0.x), y0 = std::round(p0.y), x1 = std::round(p1.x), y1 = std::round(p1.y);
    if (x1 <= x0 || y1 <= y0) return true;
    SDL_FRect dr{x0, y0, x1 - x0, y1 - y0};
    r.copyPixels(texture, sr, dr, 0.0, flip, c, blend);
    return true;
}

// Copies a texture part turned by the transform's rotation when the
// transform is a rotation with (positive) scales and no shear; the renderer's
// own rotated copy is faster than triangles in software.
static bool copyTurned(SDL_Renderer*, SDL_Texture* texture, const AffineTransform& t, Raster& r,
                       const Rect& src, const Rect& dest, const SDL_Color& c, SDL_BlendMode blend) {
    float sx = std::sqrt(t.a * t.a + t.b * t.b), sy = std::sqrt(t.c * t.c + t.d * t.d);
    if (sx <= 0 || sy <= 0) return false;
    float det = t.a * t.d - t.b * t.c;
    if (det <= 0) return false; // mirrored
    if (std::fabs(t.a * t.c + t.b * t.d) > 1e-4f * sx * sy) return false; // sheared
    if (src.size.width <= 0 || src.size.height <= 0) return false;
    // Centre of the destination in pixels; the copy is turned about it.
    Vec2 centre = r.worldToPixel(t.apply(Vec2(dest.getMidX(), dest.getMidY())));
    float w = dest.size.width * sx * r.getPixelScale(), h = dest.size.height * sy * r.getPixelScale();
    SDL_FRect dr{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
    SDL_Rect sr{int(std::lround(src.origin.x)), int(std::lround(src.origin.y)), int(std::lround(src.size.width)),
                int(std::lround(src.size.height))};
    // World angle counter-clockwise = screen angle clockwise negated.
    double angle = -std::atan2(double(t.b), double(t.a)) * 180.0 / 3.14159265358979323846;
    r.copyPixels(texture, sr, dr, angle, SDL_FLIP_NONE, c, blend);
    return true;
}

// Uploads a surface as a texture in the 32-bit format of the targets, so the
// software renderer blits it without a per-pixel format conversion.
static SDL_Texture* upload(SDL_Renderer* sdl, SDL_Surface* surface) {
    SDL_Surface* converted = surface;
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888)
        converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!converted) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(sdl, converted);
    if (converted != surface) SDL_FreeSurface(converted);
    return texture;
}

// Maps a local point to a target pixel.
static inline SDL_FPoint toPixel(const Raster& r, const AffineTransform& t, const Vec2& p) {
    Vec2 q = r.worldToPixel(t.apply(p));
    return SDL_FPoint{q.x, q.y};
}

void Raster::drawLine(const Vec2& from, const Vec2& to, const Color4F& color, float widthPoints) {
    if (!_clips.empty() && (_clips.back().size.width <= 0 || _clips.back().size.height <= 0)) return;
    SDL_FPoint a = toPixel(*this, _transform, from);
    SDL_FPoint b = toPixel(*this, _transform, to);
    SDL_Color c = toSDL(color.toColor4B(), _alphaFactor);
    float widthPx = widthPoints * _scale;
    ++_drawCalls;
    if (widthPx <= 1.5f) {
        SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND);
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

void Raster::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    Color4B c = color.toColor4B();
    if (_transform.b == 0.0f && _transform.c == 0.0f) {
        if (!_clips.empty() && (_clips.back().size.width <= 0 || _clips.back().size.height <= 0)) return;
        Vec2 p0 = worldToPixel(_transform.apply(origin)), p1 = worldToPixel(_transform.apply(destination));
        float x0 = std::round(std::min(p0.x, p1.x)), x1 = std::round(std::max(p0.x, p1.x));
        float y0 = std::round(std::min(p0.y, p1.y)), y1 = std::round(std::max(p0.y, p1.y));
        if (x1 <= x0 || y1 <= y0) return;
        SDL_Color sc = toSDL(c, _alphaFactor);
        SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(_sdl, sc.r, sc.g, sc.b, sc.a);
        SDL_FRect r{x0, y0, x1 - x0, y1 - y0};
        ++_drawCalls;
        SDL_RenderFillRectF(_sdl, &r);
        return;
    }
    Color4B cs[4] = {c, c, c, c};
    Vec2 corners[4] = {Vec2(origin.x, origin.y), Vec2(destination.x, origin.y),
                       Vec2(destination.x, destination.y), Vec2(origin.x, destination.y)};
    drawQuad(corners, cs);
}

void Raster::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    Vec2 p[4] = {Vec2(origin.x, origin.y), Vec2(destination.x, origin.y),
                 Vec2(destination.x, destination.y), Vec2(origin.x, destination.y)};
    for (int i = 0; i < 4; ++i) drawLine(p[i], p[(i + 1) % 4], color);
}

void Raster::drawQuad(const Vec2 corners[4], const Color4B colors[4]) {
    if (!_clips.empty() && (_clips.back().size.width <= 0 || _clips.back().size.height <= 0)) return;
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {toPixel(*this, _transform, corners[i]), toSDL(colors[i], _alphaFactor), {0, 0}};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND);
    ++_drawCalls;
    SDL_RenderGeometry(_sdl, nullptr, v, 4, idx, 6);
}

void Raster::drawGradientRect(const Rect& rect, const Color4B& start, const Color4B& end, const Vec2& direction) {
    Vec2 dir = direction;
    float len = dir.length();
    if (len <= 0.0f) dir = Vec2(0, -1);
    else dir = dir / len;
    Vec2 corners[4] = {Vec2(rect.getMinX(), rect.getMinY()), Vec2(rect.getMaxX(), rect.getMinY()),
                       Vec2(rect.getMaxX(), rect.getMaxY()), Vec2(rect.getMinX(), rect.getMaxY())};
    Vec2 centre(rect.getMidX(), rect.getMidY());
    float extent = std::fabs(dir.x) * rect.size.width * 0.5f + std::fabs(dir.y) * rect.size.height * 0.5f;
    Color4B cs[4];
    for (int i = 0; i < 4; ++i) {
        float t = extent > 0.0f ? ((corners[i] - centre).dot(dir) / extent + 1.0f) * 0.5f : 0.0f;
        t = std::min(1.0f, std::max(0.0f, t));
        auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        cs[i] = Color4B(mix(start.r, end.r), mix(start.g, end.g), mix(start.b, end.b), mix(start.a, end.a));
    }
    drawQuad(corners, cs);
}

void Raster::drawTexture(Texture* texture, const Rect& dest, const Color4B& color, BlendMode blend) {
    if (!texture) {
        drawMissing(dest);
        return;
    }
    drawTexture(texture, Rect(0, 0, float(texture->getPixelsWide()), float(texture->getPixelsHigh())), dest,
                color, blend);
}

void Raster::drawTexture(Texture* texture, const Rect& src, const Rect& dest, const Color4B& color,
                           BlendMode blend) {
    if (!texture) {
        drawMissing(dest);
        return;
    }
    if (!_clips.empty() && (_clips.back().size.width <= 0 || _clips.back().size.height <= 0)) return;
    SDL_Color c = toSDL(color, _alphaFactor);
    ++_drawCalls;
    if (copyAxisAligned(_sdl, texture->data()->texture, _transform, *this, src, dest, c, sdlBlend(blend))) return;
    if (copyTurned(_sdl, texture->data()->texture, _transform, *this, src, dest, c, sdlBlend(blend))) return;
    --_drawCalls;
    float tw = float(texture->getPixelsWide()), th = float(texture->getPixelsHigh());
    float u0 = src.getMinX() / tw, u1 = src.getMaxX() / tw;
    float v0 = src.getMinY() / th, v1 = src.getMaxY() / th; // v0 = top
    SDL_Vertex v[4] = {
        {toPixel(*this, _transform, Vec2(dest.getMinX(), dest.getMinY())), c, {u0, v1}},
        {toPixel(*this, _transform, Vec2(dest.getMaxX(), dest.getMinY())), c, {u1, v1}},
        {toPixel(*this, _transform, Vec2(dest.getMaxX(), dest.getMaxY())), c, {u1, v0}},
        {toPixel(*this, _transform, Vec2(dest.getMinX(), dest.getMaxY())), c, {u0, v0}},
    };
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetTextureBlendMode(texture->data()->texture, sdlBlend(blend));
    ++_drawCalls;
    SDL_RenderGeometry(_sdl, texture->data()->texture, v, 4, idx, 6);
}

void Raster::drawNineSlice(Texture* texture, const Rect& capInsets, const Rect& dest, const Color4B& color) {
    if (!texture) {
        drawMissing(dest);
        return;
    }
    if (!_clips.empty() && (_clips.back().size.width <= 0 || _clips.back().size.height <= 0)) return;
    float tw = float(texture->getPixelsWide()), th = float(texture->getPixelsHigh());
    Rect caps = capInsets;
    if (caps.size.width <= 0 || caps.size.height <= 0) caps = Rect(0, 0, tw, th); // plain stretch
    // Border widths in pixels (= points) of the picture.
    float left = std::max(0.0f, caps.getMinX()), top = std::max(0.0f, caps.getMinY());
    float right = std::max(0.0f, tw - caps.getMaxX()), bottom = std::max(0.0f, th - caps.getMaxY());
    float kx = (left + right) > dest.size.width && left + right > 0 ? dest.size.width / (left + right) : 1.0f;
    float ky = (top + bottom) > dest.size.height && top + bottom > 0 ? dest.size.height / (top + bottom) : 1.0f;
    float xs[4] = {dest.getMinX(), dest.getMinX() + left * kx, dest.getMaxX() - right * kx, dest.getMaxX()};
    // Rows from the top edge down.
    float ys[4] = {dest.getMaxY(), dest.getMaxY() - top * ky, dest.getMinY() + bottom * ky, dest.getMinY()};
    float us[4] = {0.0f, left / tw, (tw - right) / tw, 1.0f};
    float vs[4] = {0.0f, top / th, (th - bottom) / th, 1.0f};
    SDL_Color c = toSDL(color, _alphaFactor);
    if (_transform.b == 0.0f && _transform.c == 0.0f && _transform.a > 0 && _transform.d > 0 && texture->data()->pixels) {
        Vec2 p0 = worldToPixel(_transform.apply(Vec2(dest.getMinX(), dest.getMaxY())));
        Vec2 p1 = worldToPixel(_transform.apply(Vec2(dest.getMaxX(), dest.getMinY())));
        float x0 = std::round(p0.x), y0 = std::round(p0.y), x1 = std::round(p1.x), y1 = std::round(p1.y);
        int w = int(x1 - x0), h = int(y1 - y0);
        if (w <= 0 || h <= 0) return;
        if (SDL_Texture* stretched =
                stretchedNineSlice(texture, caps, w, h, _scale * _transform.a, _scale * _transform.d)) {
            ++_drawCalls;
            copyPixels(stretched, SDL_Rect{0, 0, w, h}, SDL_FRect{x0, y0, float(w), float(h)}, 0.0, SDL_FLIP_NONE, c,
                       SDL_BLENDMODE_BLEND);
            return;
        }
    }
    {
        // Turned (rotation and scales, no shear or mirroring): stretch, then turn.
        const AffineTransform& t = _transform;
        float sx = std::sqrt(t.a * t.a + t.b * t.b), sy = std::sqrt(t.c * t.c + t.d * t.d);
        float det = t.a * t.d - t.b * t.c;
        if (texture->data()->pixels && sx > 0 && sy > 0 && det > 0 && std::fabs(t.a * t.c + t.b * t.d) <= 1e-4f * sx * sy) {
            int w = int(std::lround(dest.size.width * sx * _scale)), h = int(std::lround(dest.size.height * sy * _scale));
            if (w <= 0 || h <= 0) return;
            if (SDL_Texture* stretched = stretchedNineSlice(texture, caps, w, h, _scale * sx, _scale * sy)) {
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
    if (_transform.b == 0.0f && _transform.c == 0.0f) {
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
                copyAxisAligned(_sdl, texture->data()->texture, _transform, *this, src, dst, c, SDL_BLENDMODE_BLEND);
            }
        return;
    }
    SDL_Vertex v[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            v[row * 4 + col] = {toPixel(*this, _transform, Vec2(xs[col], ys[row])), c, {us[col], vs[row]}};
    int idx[54];
    int n = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            int i0 = row * 4 + col, i1 = i0 + 1, i2 = i0 + 5, i3 = i0 + 4;
            idx[n++] = i0; idx[n++] = i1; idx[n++] = i2;
            idx[n++] = i0; idx[n++] = i2; idx[n++] = i3;
        }
    SDL_SetTextureBlendMode(texture->data()->texture, SDL_BLENDMODE_BLEND);
    ++_drawCalls;
    SDL_RenderGeometry(_sdl, texture->data()->texture, v, 16, idx, n);
}

void Raster::purgePrepared(const SDL_Texture* texture) {
    for (auto it = _preparedCache.begin(); it != _preparedCache.end();) {
        if (it->first.texture == texture) {
            SDL_DestroyTexture(it->second.texture);
            _preparedLru.erase(it->second.lru);
            it = _preparedCache.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _preparedSeen.begin(); it != _preparedSeen.end();)
        it = it->texture == texture ? _preparedSeen.erase(it) : std::next(it);
}

void Raster::copyPixels(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dest, double angle, int flip,
                          const SDL_Color& c, int blendMode) {
    SDL_BlendMode blend = SDL_BlendMode(blendMode);
    int w = int(std::lround(dest.w)), h = int(std::lround(dest.h));
    bool plain = angle == 0.0 && flip == SDL_FLIP_NONE && w == src.w && h == src.h && c.r == 255 && c.g == 255 &&
                 c.b == 255;
    constexpr size_t kPreparedLimit = 512;
    constexpr long kMaxPreparedPixels = 1024L * 1024L;
    // Angles to 1/100 degree: finer than a pixel for any picture on screen.
    int angleKey = int(std::lround(std::fmod(angle, 360.0) * 100.0));
    PreparedKey key{texture, src.x, src.y, src.w, src.h, w, h, angleKey,
                    (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b, flip};
    bool direct = !_software || plain || long(w) * long(h) > kMaxPreparedPixels || w <= 0 || h <= 0;
    if (!direct && !_preparedCache.count(key) && _preparedSeen.insert(key).second) direct = true;
    if (direct) {
        SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(texture, c.a);
        SDL_SetTextureBlendMode(texture, blend);
        if (angle == 0.0 && flip == SDL_FLIP_NONE) SDL_RenderCopyF(_sdl, texture, &src, &dest);
        else SDL_RenderCopyExF(_sdl, texture, &src, &dest, angle, nullptr, SDL_RendererFlip(flip));
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        return;
    }
    _preparedSeen.erase(key);
    SDL_Texture* prepared = nullptr;
    int pw = w, ph = h;
    auto it = _preparedCache.find(key);
    if (it != _preparedCache.end()) {
        _preparedLru.splice(_preparedLru.begin(), _preparedLru, it->second.lru);
        prepared = it->second.texture;
        pw = it->second.w;
        ph = it->second.h;
    } else {
        // Size of the turned rectangle's bounds.
        double rad = angleKey / 100.0 * 3.14159265358979323846 / 180.0;
        double cs = std::fabs(std::cos(rad)), sn = std::fabs(std::sin(rad));
        pw = int(std::ceil(w * cs + h * sn)) + (angleKey ? 2 : 0);
        ph = int(std::ceil(w * sn + h * cs)) + (angleKey ? 2 : 0);
        prepared = SDL_CreateTexture(_sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pw, ph);
        if (!prepared) {
            _software = false; // cannot prepare: draw directly from now on
            copyPixels(texture, src, dest, angle, flip, c, blendMode);
            _software = true;
            return;
        }
        SDL_Texture* oldTarget = SDL_GetRenderTarget(_sdl);
        SDL_Rect oldClip;
        SDL_RenderGetClipRect(_sdl, &oldClip);
        bool clipped = SDL_RenderIsClipEnabled(_sdl);
        SDL_SetRenderTarget(_sdl, prepared);
        SDL_RenderSetClipRect(_sdl, nullptr);
        SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(_sdl, 0, 0, 0, 0);
        SDL_RenderClear(_sdl);
        SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(texture, 255);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_FRect inner{(pw - w) * 0.5f, (ph - h) * 0.5f, float(w), float(h)};
        if (angleKey == 0 && flip == SDL_FLIP_NONE) SDL_RenderCopyF(_sdl, texture, &src, &inner);
        else SDL_RenderCopyExF(_sdl, texture, &src, &inner, angleKey / 100.0, nullptr, SDL_RendererFlip(flip));
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetRenderTarget(_sdl, oldTarget);
        if (clipped) SDL_RenderSetClipRect(_sdl, &oldClip);
        SDL_SetRenderDrawBlendMode(_sdl, SDL_BLENDMODE_BLEND);
        while (_preparedCache.size() >= kPreparedLimit && !_preparedLru.empty()) {
            auto old = _preparedCache.find(_preparedLru.back());
            if (old != _preparedCache.end()) {
                SDL_DestroyTexture(old->second.texture);
                _preparedCache.erase(old);
            }
            _preparedLru.pop_back();
        }
        _preparedLru.push_front(key);
        _preparedCache[key] = PreparedEntry{prepared, pw, ph, _preparedLru.begin()};
    }
    float cx = dest.x + dest.w * 0.5f, cy = dest.y + dest.h * 0.5f;
    SDL_FRect out{std::round(cx - pw * 0.5f), std::round(cy - ph * 0.5f), float(pw), float(ph)};
    SDL_SetTextureAlphaMod(prepared, c.a);
    SDL_SetTextureBlendMode(prepared, blend);
    SDL_RenderCopyF(_sdl, prepared, nullptr, &out);
}

SDL_Texture* Raster::stretchedNineSlice(Texture* texture, const Rect& caps, int w, int h, float kx, float ky) {
    constexpr size_t kSliceCacheLimit = 256;
    constexpr int kMaxPixels = 2048 * 2048;
    if (long(w) * long(h) > kMaxPixels) return nullptr;
    SliceKey key{texture, int(caps.origin.x), int(caps.origin.y), int(caps.size.width), int(caps.size.height), w, h};
    auto it = _sliceCache.find(key);
    if (it != _sliceCache.end()) {
        _sliceLru.splice(_sliceLru.begin(), _sliceLru, it->second.lru);
        return it->second.texture;
    }
    SDL_Surface* src = texture->data()->pixels;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    float tw = float(src->w), th = float(src->h);
    float left = std::max(0.0f, caps.getMinX()), top = std::max(0.0f, caps.getMinY());
    float right = std::max(0.0f, tw - caps.getMaxX()), bottom = std::max(0.0f, th - caps.getMaxY());
    // Borders in output pixels: the picture's pixels at the target's scale,
    // shrunk together when they do not fit.
    float bl = left * kx, br = right * kx, bt = top * ky, bb = bottom * ky;
    if (bl + br > w && bl + br > 0) { float k = w / (bl + br); bl *= k; br *= k; }
    if (bt + bb > h && bt + bb > 0) { float k = h / (bt + bb); bt *= k; bb *= k; }
    int xs[4] = {0, int(std::lround(bl)), w - int(std::lround(br)), w};
    int ys[4] = {0, int(std::lround(bt)), h - int(std::lround(bb)), h};
    int us[4] = {0, int(left), int(tw - right), int(tw)};
    int vs[4] = {0, int(top), int(th - bottom), int(th)};
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            SDL_Rect sr{us[col], vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row]};
            SDL_Rect dr{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
            if (sr.w <= 0 || sr.h <= 0 || dr.w <= 0 || dr.h <= 0) continue;
            SDL_BlitScaled(src, &sr, out, &dr);
        }
    SDL_Texture* result = SDL_CreateTextureFromSurface(_sdl, out);
    SDL_FreeSurface(out);
    if (!result) return nullptr;
    SDL_SetTextureBlendMode(result, SDL_BLENDMODE_BLEND);
    while (_sliceCache.size() >= kSliceCacheLimit && !_sliceLru.empty()) {
        auto old = _sliceCache.find(_sliceLru.back());
        if (old != _sliceCache.end()) {
            purgePrepared(old->second.texture);
            SDL_DestroyTexture(old->second.texture);
            _sliceCache.erase(old);
        }
        _sliceLru.pop_back();
    }
    _sliceLru.push_front(key);
    _sliceCache[key] = SliceEntry{result, _sliceLru.begin()};
    return result;
}

void Raster::drawMissing(const Rect& dest) {
    drawRect(dest.origin, Vec2(dest.getMaxX(), dest.getMaxY()), Color4F(0.5f, 0.5f, 0.5f, 1.0f));
}

SDL_Texture* Raster::textTexture(const std::string& text, const std::string& fontFile, int pixelSize,
                                   const Color3B& color, int* w, int* h) {
    std::string key = fontFile;
    key += '\x1f';
    key += fontCache().getFallbackFont();
    key += '\x1f';
    key += std::to_string((int(color.r) << 16) | (int(color.g) << 8) | int(color.b));
    key += '\x1f';
    key += std::to_string(pixelSize);
    key += '\x1f';
    key += text;
    auto it = _textCache.find(key);
    if (it != _textCache.end()) {
        _textLru.splice(_textLru.begin(), _textLru, it->second.lru);
        *w = it->second.w;
        *h = it->second.h;
        return it->second.texture;
    }
    // The colour is rendered into the glyphs (no colour modulation when drawn).
    SDL_Surface* surface = renderText(fontCache(), fontFile, pixelSize, text, color);
    if (!surface) return nullptr;
    SDL_Texture* texture = upload(_sdl, surface);
    *w = surface->w;
    *h = surface->h;
    SDL_FreeSurface(surface);
    if (!texture) return nullptr;
    while (_textCache.size() >= kTextCacheLimit && !_textLru.empty()) {
        auto old = _textCache.find(_textLru.back());
        if (old != _textCache.end()) {
            SDL_DestroyTexture(old->second.texture);
            _textCache.erase(old);
        }
        _textLru.pop_back();
    }
    _textLru.push_front(key);
    _textCache[key] = TextEntry{texture, *w, *h, _textLru.begin()};
    return texture;
}

void Raster::drawText(const std::string& text, const std::string& fontFile, float fontSize, const Rect& box,
                        TextHAlignment h, TextVAlignment v, const Color4B& color) {
    if (text.empty()) return;
    // Render at the pixel size the text will have on the target, including
    // the node's own scale, so it stays sharp.
    float det = std::fabs(_transform.a * _transform.d - _transform.b * _transform.c);
    float nodeScale = std::sqrt(det);
    if (nodeScale <= 0.001f) return;
    float pxPerUnit = _scale * nodeScale;
    int pixelSize = std::max(1, int(std::lround(fontSize * pxPerUnit)));
    int w = 0, hh = 0;
    SDL_Texture* texture = textTexture(text, fontFile, pixelSize, Color3B(color.r, color.g, color.b), &w, &hh);
    if (!texture) {
        drawMissing(box);
        return;
    }
    float tw = w / pxPerUnit, th = hh / pxPerUnit;
    float x = box.getMinX();
    if (h == TextHAlignment::Center) x = box.getMidX() - tw * 0.5f;
    else if (h == TextHAlignment::Right) x = box.getMaxX() - tw;
    float y = box.getMaxY() - th;
    if (v == TextVAlignment::Center) y = box.getMidY() - th * 0.5f;
    else if (v == TextVAlignment::Bottom) y = box.getMinY();
    if (!_clips.empty() && (_clips.back().size.width <= 0 || _clips.back().size.height <= 0)) return;
    // Snap the text's top-left corner to a whole pixel when not rotated.
    SDL_FPoint p0 = toPixel(*this, _transform, Vec2(x, y + th));
    float sx = 0, sy = 0;
    if (_transform.b == 0.0f && _transform.c == 0.0f) {
        sx = std::round(p0.x) - p0.x;
        sy = std::round(p0.y) - p0.y;
    }
    SDL_Color c = toSDL(color, _alphaFactor);
    if (_transform.b == 0.0f && _transform.c == 0.0f && _transform.a > 0 && _transform.d > 0) {
        // Unturned text: one pixel-exact copy of the rendered line.
        SDL_FRect dr{std::round(p0.x), std::round(p0.y), float(w) * (_transform.a * _scale) / pxPerUnit,
                     float(hh) * (_transform.d * _scale) / pxPerUnit};
        SDL_SetTextureAlphaMod(texture, c.a);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        ++_drawCalls;
        SDL_RenderCopyF(_sdl, texture, nullptr, &dr);
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        return;
    }
    auto vert = [&](float lx, float ly, float u, float vv) {
        SDL_FPoint p = toPixel(*this, _transform, Vec2(lx, ly));
        return SDL_Vertex{{p.x + sx, p.y + sy}, SDL_Color{255, 255, 255, c.a}, {u, vv}};
    };
    SDL_Vertex vs[4] = {vert(x, y, 0, 1), vert(x + tw, y, 1, 1), vert(x + tw, y + th, 1, 0), vert(x, y + th, 0, 0)};
    int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    ++_drawCalls;
    SDL_RenderGeometry(_sdl, texture, vs, 4, idx, 6);
}

Texture* Raster::getTexture(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = _textures.find(name);
    if (it != _textures.end()) return it->second.get();
    if (_missingTextures.count(name)) return nullptr;
    std::string path = ResourcePaths::getInstance()->fullPathForFilename(name);
    SDL_Surface* surface = path.empty() ? nullptr : IMG_Load(path.c_str());
    if (!surface) {
        _missingTextures.insert(name);
        reportMissingResource("picture", name);
        return nullptr;
    }
    SDL_Texture* sdlTexture = upload(_sdl, surface);
    int w = surface->w, h = surface->h;
    SDL_Surface* pixels = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    if (!sdlTexture) {
        if (pixels) SDL_FreeSurface(pixels);
        _missingTextures.insert(name);
        reportMissingResource("picture", name);
        return nullptr;
    }
    auto* texture = new Texture(new Texture::Data{sdlTexture, pixels}, w, h, path);
    _textures[name] = RefPtr<Texture>(texture);
    texture->release(); // the cache holds the only reference
    return texture;
}

bool Raster::readPixels(std::vector<uint8_t>& rgba, int* w, int* h) const {
    *w = _targetW;
    *h = _targetH;
    rgba.assign(size_t(_targetW) * size_t(_targetH) * 4, 0);
    if (_targetW <= 0 || _targetH <= 0) return false;
    return SDL_RenderReadPixels(_sdl, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(), _targetW * 4) == 0;
}

bool Raster::readPixel(int x, int y, Color4B* out) const {
    if (x < 0 || y < 0 || x >= _targetW || y >= _targetH) return false;
    uint8_t rgba[4] = {0, 0, 0, 0};
    SDL_Rect r{x, y, 1, 1};
    if (SDL_RenderReadPixels(_sdl, &r, SDL_PIXELFORMAT_ABGR8888, rgba, 4) != 0) return false;
    *out = Color4B(rgba[0], rgba[1], rgba[2], rgba[3]);
    return true;
}

bool Raster::savePNG(const std::string& path) const {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!readPixels(rgba, &w, &h)) return false;
    return writePNG(path, w, h, rgba.data());
}

} // namespace sdl
} // namespace zeng
