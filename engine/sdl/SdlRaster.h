#pragma once
// The SDL drawing backend: draws primitives with an SDL renderer (a window's
// or a software one on a surface), keeping the SDL textures of pictures and
// text and the prepared copies that make the software renderer fast. Used by
// one thread at a time; the primitives take coordinates of the node being
// drawn, mapped through the current transform and the viewport.
#include "engine/Renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <list>
#include <unordered_map>
#include <unordered_set>

struct zeng::Texture::Data {
    SDL_Texture* texture = nullptr;
    // The pixels (32-bit ARGB), kept for building stretched nine-slice copies.
    SDL_Surface* pixels = nullptr;
};

namespace zeng {
namespace sdl {

class Raster {
public:
    // The renderer does not own the SDL renderer.
    explicit Raster(SDL_Renderer* sdlRenderer);
    ~Raster();
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;

    SDL_Renderer* getSDLRenderer() const { return _sdl; }

    // Target size in pixels, and the mapping of world points onto it: pixel =
    // (offset + point * scale) with y flipped so that world y grows upward.
    void setViewport(int targetWidthPx, int targetHeightPx, float scale, const Vec2& offsetPx);
    float getPixelScale() const { return _scale; }
    int getTargetWidth() const { return _targetW; }
    int getTargetHeight() const { return _targetH; }
    Vec2 worldToPixel(const Vec2& world) const;
    Vec2 pixelToWorld(const Vec2& pixel) const;

    void beginFrame(const Color4B& clearColor);
    void endFrame();

    // Node-to-world transform used by the primitives below; visit sets it.
    void setTransform(const AffineTransform& nodeToWorld) { _transform = nodeToWorld; }
    const AffineTransform& getTransform() const { return _transform; }
    // Multiplies drawn alpha; visit sets it to the node's displayed opacity for
    // immediate drawing.
    void setAlphaFactor(float f) { _alphaFactor = f; }
    float getAlphaFactor() const { return _alphaFactor; }

    // Restricts drawing to a rectangle of the current node's coordinates (the
    // pixel bounds of the rectangle under the transform), intersected with the
    // enclosing clip.
    void pushClip(const Rect& localRect);
    void popClip();
    bool hasClip() const { return !_clips.empty(); }
    // True when a rectangle in world coordinates lies entirely outside the
    // current clip and target (the caller may skip it).
    bool isCulled(const Rect& worldRect) const;

    // --- Primitives, in current node coordinates ------------------------------
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color, float widthPoints = 1.0f);
    // Filled rectangle with corners `origin` and `destination`.
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // Quad with one colour per corner (bottom-left, bottom-right, top-right, top-left).
    void drawQuad(const Vec2 corners[4], const Color4B colors[4]);
    // Linear gradient across `rect` from `start` to `end` along `direction`
    // (0, -1) goes from top to bottom, (1, 0) from left to right.
    void drawGradientRect(const Rect& rect, const Color4B& start, const Color4B& end,
                          const Vec2& direction = Vec2(0.0f, -1.0f));
    // A part of a texture (`sourcePx`, in texture pixels, y downward as in the
    // file) drawn onto `dest`, tinted by `color` (alpha included).
    void drawTexture(Texture* texture, const Rect& sourcePx, const Rect& dest, const Color4B& color,
                     BlendMode blend = BlendMode::Alpha);
    void drawTexture(Texture* texture, const Rect& dest, const Color4B& color,
                     BlendMode blend = BlendMode::Alpha);
    // Nine-slice: `capInsetsPx` is the stretchable centre of the texture in
    // pixels (x, y from the top-left). The corners keep their size (shrunk
    // proportionally when `dest` is smaller than both corners together).
    void drawNineSlice(Texture* texture, const Rect& capInsetsPx, const Rect& dest, const Color4B& color);
    // Stand-in for a missing picture: a thin outline of the rectangle.
    void drawMissing(const Rect& dest);
    // One line of text placed in `box` with the given alignment; rendered at
    // the target's pixel scale.
    void drawText(const std::string& text, const std::string& fontFile, float fontSize,
                  const Rect& box, TextHAlignment h, TextVAlignment v, const Color4B& color);

    // --- Resources ------------------------------------------------------------
    // Cached; null (reported once) when the picture cannot be loaded.
    Texture* getTexture(const std::string& name);
    void clearCaches();
    size_t getTextCacheSize() const { return _textCache.size(); }

    // Statistics of the last frame.
    int getDrawCalls() const { return _drawCalls; }

    // Reads the target back (RGBA8888, top row first).
    bool readPixels(std::vector<uint8_t>& rgba, int* w, int* h) const;
    bool readPixel(int x, int y, Color4B* out) const;
    bool savePNG(const std::string& path) const;

private:
    struct TextEntry {
        SDL_Texture* texture;
        int w, h;
        std::list<std::string>::iterator lru;
    };
    SDL_Texture* textTexture(const std::string& text, const std::string& fontFile, int pixelSize,
                             const Color3B& color, int* w, int* h);
    void applyClip();

    SDL_Renderer* _sdl;
    int _targetW = 0, _targetH = 0;
    float _scale = 1.0f;
    Vec2 _offset;
    AffineTransform _transform;
    float _alphaFactor = 1.0f;
    std::vector<Rect> _clips; // in pixels
    int _drawCalls = 0;

    std::unordered_map<std::string, RefPtr<Texture>> _textures;
    std::unordered_set<std::string> _missingTextures;
    std::unordered_map<std::string, TextEntry> _textCache;
    std::list<std::string> _textLru;

    // Nine-slice pictures pre-stretched to the pixel size they are drawn at:
    // one plain copy per frame instead of nine stretched ones.
    struct SliceKey {
        const Texture* texture;
        int capX, capY, capW, capH, w, h;
        bool operator==(const SliceKey& o) const {
            return texture == o.texture && capX == o.capX && capY == o.capY && capW == o.capW && capH == o.capH &&
                   w == o.w && h == o.h;
        }
    };
    struct SliceKeyHash {
        size_t operator()(const SliceKey& k) const {
            size_t h = std::hash<const void*>()(k.texture);
            for (int v : {k.capX, k.capY, k.capW, k.capH, k.w, k.h}) h = h * 1000003u ^ std::hash<int>()(v);
            return h;
        }
    };
    struct SliceEntry {
        SDL_Texture* texture;
        std::list<SliceKey>::iterator lru;
    };
    // `kx`, `ky`: output pixels per picture pixel for the borders.
    SDL_Texture* stretchedNineSlice(Texture* texture, const Rect& caps, int w, int h, float kx, float ky);
    std::unordered_map<SliceKey, SliceEntry, SliceKeyHash> _sliceCache;
    std::list<SliceKey> _sliceLru;

    // Software rendering only: pictures that are drawn stretched, turned or
    // tinted are prepared once at their final pixel size, angle and tint,
    // then copied plainly (the fast path of the software blitter).
    struct PreparedKey {
        const SDL_Texture* texture;
        int sx, sy, sw, sh, w, h, angle; // angle in 1/100 degree
        uint32_t rgb;
        int flip;
        bool operator==(const PreparedKey& o) const {
            return texture == o.texture && sx == o.sx && sy == o.sy && sw == o.sw && sh == o.sh && w == o.w &&
                   h == o.h && angle == o.angle && rgb == o.rgb && flip == o.flip;
        }
    };
    struct PreparedKeyHash {
        size_t operator()(const PreparedKey& k) const {
            size_t h = std::hash<const void*>()(k.texture);
            for (int v : {k.sx, k.sy, k.sw, k.sh, k.w, k.h, k.angle, int(k.rgb), k.flip})
                h = h * 1000003u ^ std::hash<int>()(v);
            return h;
        }
    };
    struct PreparedEntry {
        SDL_Texture* texture;
        int w, h;
        std::list<PreparedKey>::iterator lru;
    };
public:
    // Copies part of a texture into the pixel rectangle `dest` (before
    // turning), turned clockwise on screen by `angle` degrees about its centre.
    void copyPixels(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dest, double angle, int flip,
                    const SDL_Color& color, int blendMode);
private:
    // Forgets prepared copies made from a texture that is going away.
    void purgePrepared(const SDL_Texture* texture);
    bool _software = false;
    std::unordered_map<PreparedKey, PreparedEntry, PreparedKeyHash> _preparedCache;
    std::list<PreparedKey> _preparedLru;
    // Copies asked for once: prepared only when asked for again, so pictures
    // that change every frame (a knob being turned) are drawn directly.
    std::unordered_set<PreparedKey, PreparedKeyHash> _preparedSeen;
};

} // namespace sdl
} // namespace zeng

// The renderer's backend in this build.
struct zeng::Renderer::Impl {
    explicit Impl(SDL_Renderer* sdl) : raster(sdl) {}
    sdl::Raster raster;
};
