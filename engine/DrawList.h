#pragma once
// What a frame draws, as a list of commands: the interface thread records it
// by visiting the scene (cheap), the render thread (or the harness, in-thread)
// rasterises it. Commands keep the node's transform and opacity and the clip
// in pixels, so the backend draws exactly what immediate drawing would; and
// each knows the pixels it may touch, so two frames can be compared and only
// what changed drawn and shown again.
#include "engine/Geometry.h"
#include "engine/Image.h"

#include <cstdint>
#include <vector>

namespace zeng {

enum class DrawKind : uint8_t { Line, SolidRect, Quad, Texture, NineSlice, TextLine };

// Plain data without padding, compared byte by byte between frames.
struct DrawCommand {
    DrawKind kind;
    uint8_t blend;    // BlendMode
    uint8_t hasClip;  // `clip` applies
    uint8_t hAlign;   // text: TextHAlignment
    uint8_t vAlign;   // text: TextVAlignment
    uint8_t reserved[3];
    float alpha;      // multiplies every colour's alpha
    AffineTransform transform; // node to world
    Rect clip;        // pixels, y downward
    Rect bounds;      // pixels the command may touch, before clipping
    // Line: from, to. SolidRect: origin, destination. Quad: the corners.
    // Texture, NineSlice: destination origin and size (v[0], v[1]).
    Vec2 v[4];
    Color4B colors[4]; // Quad: per corner; others: colors[0]
    float width;       // Line: width in points; TextLine: font size
    Rect rect;         // Texture: source pixels; NineSlice: cap insets; TextLine: box
    int32_t imageW, imageH; // TextLine: rendered size in pixels
    const Image* image;     // kept alive by the list
};

class DrawList {
public:
    // A zeroed command at the end of the list.
    DrawCommand& add();
    // Keeps the image of the last command added alive as long as the list.
    void keep(const ImageRef& image) {
        _imageOf.resize(_commands.size(), kNoImage);
        _imageOf.back() = keptIndex(image.get(), image);
    }
    void clear();
    // Appends commands [from, to) of another list, keeping their pictures alive.
    void appendFrom(const DrawList& other, size_t from, size_t to);

    const std::vector<DrawCommand>& commands() const { return _commands; }
    size_t size() const { return _commands.size(); }

    uint64_t generation = 0;   // new for every frame recorded
    int width = 0, height = 0; // target pixels
    // World points to target pixels: pixel = offset + point * scale, y flipped.
    float scale = 1.0f;
    Vec2 offset;
    Color4B clearColor = Color4B(0, 0, 0, 255);

private:
    static constexpr uint32_t kNoImage = ~0u;
    // The place of `image` among the kept pictures, kept now if it is not
    // among the last few (pictures repeat: a panel under every control).
    uint32_t keptIndex(const Image* image, const ImageRef& ref) {
        for (size_t i = _images.size(), n = 0; i > 0 && n < 4; --i, ++n)
            if (_images[i - 1].get() == image) return uint32_t(i - 1);
        _images.push_back(ref);
        return uint32_t(_images.size() - 1);
    }

    std::vector<DrawCommand> _commands;
    std::vector<ImageRef> _images;
    // For each command, the index of its picture in _images (kNoImage: none);
    // may be shorter than _commands (the rest have none).
    std::vector<uint32_t> _imageOf;
};

// Where two frames differ, in whole target pixels: a few rectangles, or the
// whole target.
struct Damage {
    std::vector<Rect> rects;
    bool full = false;

    bool empty() const { return !full && rects.empty(); }
    // Adds a rectangle (pixels), merging it with those it overlaps.
    void add(const Rect& px, int targetW, int targetH);
    void addAll(const Damage& other, int targetW, int targetH);
    void setFull() { full = true; rects.clear(); }
    // Covered pixels (the whole target when full).
    double area(int targetW, int targetH) const;
};

// The pixels a command can change: its bounds within its clip and the target.
Rect visibleBounds(const DrawCommand& c, int targetW, int targetH);

// What must be drawn again to turn `previous` into `next` (all of it when
// there is no previous frame or the target, its size or its clear colour differ).
Damage diffFrames(const DrawList* previous, const DrawList& next);

} // namespace zeng
