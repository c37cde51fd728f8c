#pragma once
// Drawing. Nodes draw through the Renderer in their own coordinates; it maps
// them through the current node-to-world transform and the view transform
// (world points to target pixels, y flipped) and records each primitive in
// the frame's draw list, which the backend rasterises afterwards (on the
// render thread in a window, in-thread offscreen). Recording culls what lies
// outside the current clip and notes the pixels every primitive touches.
// Interface thread only.
#include "engine/DrawList.h"
#include "engine/FontCache.h"
#include "engine/Geometry.h"
#include "engine/Ref.h"
#include "engine/ResourcePaths.h"
#include "engine/Texture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zeng {

class FrameBackend;

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class Renderer {
public:
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Target size in pixels, and the mapping of world points onto it: pixel =
    // (offset + point * scale) with y flipped so that world y grows upward.
    void setViewport(int targetWidthPx, int targetHeightPx, float scale, const Vec2& offsetPx);
    float getPixelScale() const { return _scale; }
    int getTargetWidth() const { return _targetW; }
    int getTargetHeight() const { return _targetH; }
    Vec2 worldToPixel(const Vec2& world) const {
        return Vec2(_offset.x + world.x * _scale, float(_targetH) - (_offset.y + world.y * _scale));
    }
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
    bool hasClip() const;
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
    size_t getTextCacheSize() const;

    // Statistics of the last frame.
    int getDrawCalls() const;

    // Reads the last frame back (RGBA8888, top row first); waits until it is drawn.
    bool readPixels(std::vector<uint8_t>& rgba, int* w, int* h) const;
    // One pixel of the last frame (top-left origin); false outside it.
    bool readPixel(int x, int y, Color4B* out) const;
    // Writes the last frame as a PNG file.
    bool savePNG(const std::string& path) const;

    // --- Used by Node::visit -----------------------------------------------------
    // Whether a subtree whose drawing lies within `localBounds` (coordinates of
    // a node with transform `t`) is wholly outside the current clip and
    // target; when it is, its bounds still count for the enclosing subtree.
    bool cullSubtree(const AffineTransform& t, const Rect& localBounds);
    // Collecting the pixels a subtree touches: begin returns the enclosing
    // collection, end returns this subtree's (empty: width < 0) and merges it
    // into the enclosing one.
    Rect beginCapture();
    Rect endCapture(const Rect& enclosing);
    // Adds the pixels of a rectangle of a node with transform `t` to the collection.
    void captureLocal(const AffineTransform& t, const Rect& local);
    // The current clip (or the target) in the coordinates of a node with
    // transform `t`: a rectangle holding every point of it, a little larger.
    Rect clipInLocal(const AffineTransform& t) const;

    // Recording can be cut short when input waits: `check` (null: never) is
    // asked now and then while the scene is visited; once it says yes, the
    // visit stops (`interrupted` tells visits to return at once) and the
    // caller handles the input and records the frame again.
    void setInterruptCheck(std::function<bool()> check) { _interruptCheck = std::move(check); }
    bool interrupted() {
        if (_interrupted) return true;
        if (!_interruptCheck || ++_sinceCheck < kCheckEvery) return false;
        return pollInterrupt();
    }
    bool wasInterrupted() const { return _interrupted; }

    // Repeating the last frame's drawing of a subtree that did not change:
    // commands [from, to) of the list of generation `generation` are copied
    // when that list is the reuse source, nothing that drawing depends on
    // changed (`epoch`), and the subtree sits under the same transform and
    // clip as then. Their pixels count for the enclosing subtree; the new
    // place of the commands comes back in `newFrom`, `newTo`.
    bool repeatDrawing(uint64_t generation, uint32_t from, uint32_t to, uint64_t epoch, const AffineTransform& then,
                       const AffineTransform& now, bool clipped, const Rect& clip, const Rect& capture,
                       uint32_t* newFrom, uint32_t* newTo);
    // The last complete frame, whose drawing may be repeated (null: none).
    void setReuseSource(const DrawList* list) { _reuseFrom = list; }
    uint32_t commandCount() const { return _list ? uint32_t(_list->size()) : 0u; }
    Rect currentClip() const { return _clips.empty() ? Rect() : _clips.back(); }
    // Changes whenever something every drawing depends on changes (a colour
    // or opacity anywhere, the fallback font, the caches).
    static uint64_t drawingEpoch();
    static void bumpDrawingEpoch();

    // Records into `list` (null: primitives are dropped).
    void setDrawList(DrawList* list) { _list = list; }
    DrawList* getDrawList() const { return _list; }

    // Resources and the frame's backend (opaque here).
    struct Impl;
    Impl& impl() const { return *_impl; }

private:
    friend class Director;
    // A renderer recording for `backend` (owned by the view; null for none);
    // `waitDrawn` returns once no frame is being drawn on the render thread.
    static Renderer* create(FrameBackend* backend, std::function<void()> waitDrawn);
    explicit Renderer(Impl* impl); // takes ownership

    // Pixel rectangle of a local rectangle under the current transform.
    Rect pixelBounds(const Rect& local) const;
    Rect pixelBounds(const AffineTransform& t, const Rect& local) const;
    // The command for a primitive with these pixel bounds; null when it is clipped away.
    DrawCommand* record(DrawKind kind, const Rect& bounds);
    bool pollInterrupt();

    std::unique_ptr<Impl> _impl;
    DrawList* _list = nullptr;
    int _targetW = 0, _targetH = 0;
    float _scale = 1.0f;
    Vec2 _offset;
    AffineTransform _transform;
    float _alphaFactor = 1.0f;
    std::vector<Rect> _clips; // pixels, y downward
    Rect _capture{0, 0, -1, -1};
    int _recorded = 0;
    // Visits between looks at the clock, and seconds between asking the check.
    static constexpr int kCheckEvery = 8;
    static constexpr double kCheckSeconds = 100e-6;
    const DrawList* _reuseFrom = nullptr;
    std::function<bool()> _interruptCheck;
    bool _interrupted = false;
    int _sinceCheck = 0;
    double _lastCheck = 0.0;
};

// Size of one line of text in points, measured at the screen's pixel scale
// (zero when the font is missing).
Size measureTextPoints(const std::string& text, const std::string& fontFile, float fontSize);

} // namespace zeng
