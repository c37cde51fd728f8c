#include "engine/Renderer.h"

#include "engine/sdl/SdlRaster.h"

namespace zeng {

Renderer::Renderer(Impl* impl) : _impl(impl) {}

Renderer::~Renderer() = default;

void Renderer::setViewport(int targetWidthPx, int targetHeightPx, float scale, const Vec2& offsetPx) {
    _targetW = targetWidthPx;
    _targetH = targetHeightPx;
    _scale = scale > 0.0f ? scale : 1.0f;
    _offset = offsetPx;
    _impl->raster.setViewport(targetWidthPx, targetHeightPx, scale, offsetPx);
}

Vec2 Renderer::pixelToWorld(const Vec2& p) const {
    return Vec2((p.x - _offset.x) / _scale, (float(_targetH) - p.y - _offset.y) / _scale);
}

void Renderer::beginFrame(const Color4B& clearColor) {
    _transform = AffineTransform();
    _alphaFactor = 1.0f;
    _impl->raster.beginFrame(clearColor);
}

void Renderer::endFrame() { _impl->raster.endFrame(); }

namespace {
sdl::Raster& at(Renderer::Impl& impl, const AffineTransform& t, float alpha) {
    impl.raster.setTransform(t);
    impl.raster.setAlphaFactor(alpha);
    return impl.raster;
}
} // namespace

void Renderer::pushClip(const Rect& localRect) { at(*_impl, _transform, _alphaFactor).pushClip(localRect); }
void Renderer::popClip() { _impl->raster.popClip(); }
bool Renderer::hasClip() const { return _impl->raster.hasClip(); }
bool Renderer::isCulled(const Rect& worldRect) const { return _impl->raster.isCulled(worldRect); }

void Renderer::drawLine(const Vec2& from, const Vec2& to, const Color4F& color, float widthPoints) {
    at(*_impl, _transform, _alphaFactor).drawLine(from, to, color, widthPoints);
}
void Renderer::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    at(*_impl, _transform, _alphaFactor).drawSolidRect(origin, destination, color);
}
void Renderer::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    at(*_impl, _transform, _alphaFactor).drawRect(origin, destination, color);
}
void Renderer::drawQuad(const Vec2 corners[4], const Color4B colors[4]) {
    at(*_impl, _transform, _alphaFactor).drawQuad(corners, colors);
}
void Renderer::drawGradientRect(const Rect& rect, const Color4B& start, const Color4B& end, const Vec2& direction) {
    at(*_impl, _transform, _alphaFactor).drawGradientRect(rect, start, end, direction);
}
void Renderer::drawTexture(Texture* texture, const Rect& sourcePx, const Rect& dest, const Color4B& color,
                           BlendMode blend) {
    at(*_impl, _transform, _alphaFactor).drawTexture(texture, sourcePx, dest, color, blend);
}
void Renderer::drawTexture(Texture* texture, const Rect& dest, const Color4B& color, BlendMode blend) {
    at(*_impl, _transform, _alphaFactor).drawTexture(texture, dest, color, blend);
}
void Renderer::drawNineSlice(Texture* texture, const Rect& capInsetsPx, const Rect& dest, const Color4B& color) {
    at(*_impl, _transform, _alphaFactor).drawNineSlice(texture, capInsetsPx, dest, color);
}
void Renderer::drawMissing(const Rect& dest) { at(*_impl, _transform, _alphaFactor).drawMissing(dest); }
void Renderer::drawText(const std::string& text, const std::string& fontFile, float fontSize, const Rect& box,
                        TextHAlignment h, TextVAlignment v, const Color4B& color) {
    at(*_impl, _transform, _alphaFactor).drawText(text, fontFile, fontSize, box, h, v, color);
}

Texture* Renderer::getTexture(const std::string& name) { return _impl->raster.getTexture(name); }
void Renderer::clearCaches() { _impl->raster.clearCaches(); }
size_t Renderer::getTextCacheSize() const { return _impl->raster.getTextCacheSize(); }
int Renderer::getDrawCalls() const { return _impl->raster.getDrawCalls(); }
bool Renderer::readPixels(std::vector<uint8_t>& rgba, int* w, int* h) const {
    return _impl->raster.readPixels(rgba, w, h);
}
bool Renderer::readPixel(int x, int y, Color4B* out) const { return _impl->raster.readPixel(x, y, out); }
bool Renderer::savePNG(const std::string& path) const { return _impl->raster.savePNG(path); }

} // namespace zeng
