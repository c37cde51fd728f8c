#pragma once
// Drawing on SDL2: one Renderer draws into either a real window (accelerated)
// or an offscreen software surface. Primitives take coordinates of the node
// being drawn; the renderer maps them through the current node-to-world
// transform and the view transform (world points to target pixels, y flipped).
#include "engine/Geometry.h"
#include "engine/Ref.h"

#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct _TTF_Font;
struct SDL_Rect;
struct SDL_FRect;
struct SDL_Color;

namespace zeng {

enum class BlendMode { Alpha, Additive, None };
enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

// Resolves relative file names of pictures and fonts against search directories.
class FileUtils {
public:
    static FileUtils* getInstance();
    void addSearchPath(const std::string& directory);
    void setSearchPaths(const std::vector<std::string>& directories);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }
    // Absolute or existing relative names are returned as they are; otherwise the
    // first search directory holding the file wins. Empty when nothing is found.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }

private:
    std::vector<std::string> _searchPaths;
};

// A picture uploaded to the renderer. Its size in points equals its size in pixels.
class Texture : public Ref {
public:
    ~Texture() override;
    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const { return Size(float(_width), float(_height)); }
    SDL_Texture* getSDLTexture() const { return _texture; }
    const std::string& getPath() const { return _path; }

private:
    friend class Renderer;
    Texture(SDL_Texture* texture, int w, int h, std::string path)
        : _texture(texture), _width(w), _height(h), _path(std::move(path)) {}
    SDL_Texture* _texture;
    int _width;
    int _height;
    std::string _path;
    // The pixels (32-bit ARGB), kept for building stretched nine-slice copies.
    SDL_Surface* _pixels = nullptr;
};

// Opens TrueType fonts at pixel sizes and measures text.
class FontCache {
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Null (reported once per name) when the font cannot be opened.
    _TTF_Font* getFont(const std::string& fontFile, int pixelSize);
    // Size of one line of text in pixels at the given pixel size.
    bool measure(const std::string& fontFile, int pixelSize, const std::string& text, int* w, int* h);
    // Renders one line in the font, taking the characters the font has no glyph
    // for from the fallback font; null when the font cannot be opened.
    SDL_Surface* render(const std::string& fontFile, int pixelSize, const std::string& text, const Color3B& color);
    // A font that supplies the characters another font lacks (a digital face
    // without '#' or brackets, say); empty for none. Cached fonts stay open.
    void setFallbackFont(const std::string& fontFile);
    const std::string& getFallbackFont() const { return _fallbackFile; }
    void clear();

private:
    struct Run {
        _TTF_Font* font;
        std::string text;
    };
    // Splits text into runs of one font each; a single run when no fallback is needed.
    std::vector<Run> splitRuns(_TTF_Font* font, int pixelSize, const std::string& text);

    std::string _fallbackFile;
    std::unordered_map<std::string, _TTF_Font*> _fonts;
    std::unordered_set<std::string> _reported;
};

// Reports a missing resource on standard error, once per name.
void reportMissingResource(const char* kind, const std::string& name);

class Renderer {
public:
    // The renderer does not own the SDL renderer.
    explicit Renderer(SDL_Renderer* sdlRenderer);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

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

FontCache& fontCache();
// Size of one line of text in points, measured at the screen's pixel scale
// (zero when the font is missing).
Size measureTextPoints(const std::string& text, const std::string& fontFile, float fontSize);

} // namespace zeng
