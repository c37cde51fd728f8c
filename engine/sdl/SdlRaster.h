#pragma once
// The SDL drawing backend: rasterises draw lists with SDL's software renderer
// into a surface that a presenter shows (a window) or keeps (offscreen). It
// keeps, per picture, the SDL texture made from it, nine-slice pictures
// stretched to the sizes they are drawn at, and copies prepared at their
// final size, angle and tint: the software blitter is fast only at plain
// copies. One thread at a time (the render thread in a window).
#include "engine/FrameBackend.h"
#include "engine/LruCache.h"

#include <SDL.h>

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace zeng {
namespace sdl {

// Shows the back buffer. It may provide the back buffer's memory (shared with
// the display server) or leave it to the raster.
class Presenter {
public:
    virtual ~Presenter() = default;
    // A surface of that size to draw into, or null to let the raster make its own.
    virtual SDL_Surface* target(int w, int h) = 0;
    // Shows the damaged parts of `surface` (the target, or the raster's own).
    virtual void present(SDL_Surface* surface, const Damage& damage) = 0;
    virtual bool offThread() const = 0;
};

class Raster : public FrameBackend {
public:
    // Without a presenter the frames stay in memory (offscreen, tests).
    explicit Raster(std::unique_ptr<Presenter> presenter);
    ~Raster() override;
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;

    void draw(const DrawList& list, const Damage& damage) override;
    void present(const Damage& damage) override;
    bool presentsOffThread() const override { return !_presenter || _presenter->offThread(); }
    bool readPixels(std::vector<uint8_t>& rgba, int* w, int* h) override;
    bool readPixel(int x, int y, Color4B* out) override;
    void clearCaches() override;

    // Statistics of the last draw: commands drawn, and pixels of the damage.
    int drawnCommands() const { return _drawCalls; }

private:
    // (Re)makes the back buffer and its SDL renderer for this size.
    bool ensureTarget(int w, int h);
    // Draws one command into `area`; with `part`, only into that part of it.
    void execute(const DrawCommand& c, const Rect& area, const SDL_Rect* part = nullptr);
    // The pixels of `area` that a command writes opaquely whatever lies below
    // (an unturned opaque picture or colour at full alpha), if any.
    bool opaqueCover(const DrawCommand& c, const Rect& area, SDL_Rect* covered);
    // The pixel rectangle the command's clip leaves of `area` (what execute clips to).
    static SDL_Rect clipOf(const DrawCommand& c, const Rect& area);
    struct Occluder {
        size_t index;       // in the list
        SDL_Rect covered;   // pixels it writes opaquely
    };
    // A command that reaches into the area being drawn, with its visible bounds.
    struct InArea {
        size_t index;
        Rect bounds;
    };
    // The largest opaque commands among those drawn into `area`, in list order.
    void findOccluders(const std::vector<DrawCommand>& commands, const std::vector<InArea>& inArea, const Rect& area,
                       std::vector<Occluder>& out);
    // `rect` without what the occluders from `fromIndex` on cover, in `parts`
    // (`scratch` is working space); false when that would take too many pieces.
    static bool uncovered(const SDL_Rect& rect, const std::vector<Occluder>& occluders, size_t fromIndex,
                          std::vector<SDL_Rect>& parts, std::vector<SDL_Rect>& scratch);
    // An unturned nine-slice drawn as one plain copy: the stretched picture and
    // the pixels it goes to. False when it is drawn otherwise.
    bool plainNineSlice(const Image* image, const Rect& capInsets, const Rect& dest, SDL_Texture** texture,
                        SDL_Rect* to);

    Vec2 worldToPixel(const Vec2& world) const {
        return Vec2(_offset.x + world.x * _scale, float(_targetH) - (_offset.y + world.y * _scale));
    }
    SDL_FPoint toPixel(const Vec2& local) const {
        Vec2 q = worldToPixel(_transform.apply(local));
        return SDL_FPoint{q.x, q.y};
    }

    // The primitives, in the current command's node coordinates.
    void drawLine(const Vec2& from, const Vec2& to, const Color4B& color, float widthPoints);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4B& color);
    void drawQuad(const Vec2 corners[4], const Color4B colors[4]);
    void drawTexture(const Image* image, const Rect& sourcePx, const Rect& dest, const Color4B& color,
                     SDL_BlendMode blend);
    void drawNineSlice(const Image* image, const Rect& capInsetsPx, const Rect& dest, const Color4B& color);
    void drawTextLine(const DrawCommand& c);

    // Copies a texture part to an axis-aligned pixel rectangle when the
    // transform neither turns nor shears; false when triangles are needed.
    bool copyAxisAligned(SDL_Texture* texture, const Rect& src, const Rect& dest, const SDL_Color& c,
                         SDL_BlendMode blend);
    // Copies a texture part turned by the transform's rotation (scales, no
    // shear or mirroring); false otherwise.
    bool copyTurned(SDL_Texture* texture, const Rect& src, const Rect& dest, const SDL_Color& c, SDL_BlendMode blend);
    // Copies part of a texture into the pixel rectangle `dest` (before
    // turning), turned clockwise on screen by `angle` degrees about its centre.
    void copyPixels(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dest, double angle, int flip,
                    const SDL_Color& color, SDL_BlendMode blend);
    // Blending an opaque colour, or an unturned copy of an opaque texture at
    // full alpha, gives the source's own pixels: such draws copy instead, which
    // the software renderer does several times faster.
    SDL_BlendMode effectiveBlend(SDL_BlendMode blend, Uint8 alpha) const {
        return blend == SDL_BLENDMODE_BLEND && alpha == 255 ? SDL_BLENDMODE_NONE : blend;
    }
    bool isOpaque(const SDL_Texture* texture) const { return _opaque.count(texture) != 0; }
    // A texture of a surface's pixels, known as opaque when it is.
    SDL_Texture* textureFrom(SDL_Surface* surface, bool opaque);
    // Destroys a texture the raster made, forgetting what it knew of it.
    void destroyTexture(SDL_Texture* texture);

    // The SDL texture and surface of a picture, made on first use.
    struct ImageEntry {
        SDL_Texture* texture = nullptr;
        SDL_Surface* surface = nullptr; // over the picture's own pixels
        bool opaque = false;            // every pixel has full alpha
        unsigned long lastUsed = 0;
    };
    ImageEntry* entryFor(const Image* image);
    void forgetImage(ImageEntry& e);
    // Drops the textures of pictures not drawn for a while.
    void sweepImages();

    // `kx`, `ky`: output pixels per picture pixel for the borders.
    SDL_Texture* stretchedNineSlice(const Image* image, ImageEntry& entry, const Rect& caps, int w, int h, float kx,
                                    float ky);
    // Forgets prepared copies made from a texture that is going away.
    void purgePrepared(const SDL_Texture* texture);

    std::unique_ptr<Presenter> _presenter;
    SDL_Surface* _surface = nullptr; // the back buffer
    bool _ownSurface = false;
    SDL_Renderer* _sdl = nullptr;
    int _targetW = 0, _targetH = 0;
    float _scale = 1.0f;
    Vec2 _offset;
    AffineTransform _transform;
    float _alphaFactor = 1.0f;
    int _drawCalls = 0;
    unsigned long _draws = 0;

    std::unordered_map<uint64_t, ImageEntry> _images; // by picture serial
    // Textures whose every pixel has full alpha: pictures so drawn, nine-slices
    // stretched from them, unturned copies prepared from them.
    std::unordered_set<const SDL_Texture*> _opaque;

    struct SliceKey {
        uint64_t image;
        int capX, capY, capW, capH, w, h;
        bool operator==(const SliceKey& o) const {
            return image == o.image && capX == o.capX && capY == o.capY && capW == o.capW && capH == o.capH &&
                   w == o.w && h == o.h;
        }
    };
    struct SliceKeyHash {
        size_t operator()(const SliceKey& k) const {
            size_t h = std::hash<uint64_t>()(k.image);
            for (int v : {k.capX, k.capY, k.capW, k.capH, k.w, k.h}) h = h * 1000003u ^ std::hash<int>()(v);
            return h;
        }
    };
    // Nine-slice pictures pre-stretched to the pixel size they are drawn at:
    // one plain copy instead of nine stretched ones.
    LruCache<SliceKey, SDL_Texture*, SliceKeyHash> _slices;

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
    struct Prepared {
        SDL_Texture* texture;
        int w, h;
    };
    // Pictures drawn stretched, turned or tinted, prepared once at their final
    // pixel size, angle and tint, then copied plainly.
    LruCache<PreparedKey, Prepared, PreparedKeyHash> _prepared;
};

} // namespace sdl
} // namespace zeng
