/*
 * Records a frame's commands together with the pictures they point to, and works out which pixels
 * differ between two recorded frames. diffFrames pairs off equal commands, takes the visible
 * bounds of those left over, old and new, and feeds them to Damage::add, which rounds them to
 * whole pixels and merges them into disjoint rectangles or gives up and marks the whole target.
 * Commands are compared by their raw bytes, so DrawList::add zeroes each one before the caller
 * fills it.
 */
#include "engine/DrawList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zeng {

// With an 8-byte pointer the fields add up to 8 + 4 + 24 + 16 + 16 + 32 + 16 + 4 + 16 + 8 + 8 =
// 152. Padding would hold arbitrary bytes and make equal commands look different to memcmp; a new
// field must keep the sum equal to the size.
static_assert(sizeof(DrawCommand) == 152, "a draw command has no padding");

DrawCommand& DrawList::add() {
    _commands.emplace_back();
    DrawCommand& c = _commands.back();
    // Wipes the constructors' defaults as well: the transform is all zeros, not the identity, and
    // the colours are transparent black. The caller fills in what it needs before the next add,
    // which may move the commands and leave this reference dangling.
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    return c;
}

void DrawList::clear() {
    _commands.clear();
    _images.clear();
    _imageOf.clear();
}

void DrawList::appendFrom(const DrawList& other, size_t from, size_t to) {
    const std::vector<DrawCommand>& src = other._commands;
    if (from == 0 && to == src.size() && _commands.empty()) {
        // The whole frame again (nothing changed): its pictures, all of them.
        _commands = src;
        _images = other._images;
        _imageOf = other._imageOf;
        return;
    }
    _commands.insert(_commands.end(), src.begin() + long(from), src.begin() + long(to));
    const size_t end = std::min(to, other._imageOf.size());
    for (size_t i = from; i < end; ++i) {
        const uint32_t k = other._imageOf[i];
        if (k == kNoImage) continue;
        const ImageRef& ref = other._images[k];
        // Counts back from the end of the grown list. Appending [2, 6) to 5 commands gives 9, so
        // source command 3 sits at 9 - (6 - 3) = 6.
        const size_t at = _commands.size() - (to - i);
        _imageOf.resize(_commands.size(), kNoImage);
        _imageOf[at] = keptIndex(ref.get(), ref);
    }
}

namespace {

// Rounds outward to whole pixels and limits to the target.
Rect pixelAligned(const Rect& r, int w, int h) {
    // A span from x = 1.2 to 4.7 becomes 1 to 5, so partly covered edge pixels are redrawn too.
    float x0 = std::max(0.0f, std::floor(r.getMinX())), y0 = std::max(0.0f, std::floor(r.getMinY()));
    float x1 = std::min(float(w), std::ceil(r.getMaxX())), y1 = std::min(float(h), std::ceil(r.getMaxY()));
    if (x1 <= x0 || y1 <= y0) return Rect(0, 0, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool overlapsOrTouches(const Rect& a, const Rect& b) {
    return a.getMinX() <= b.getMaxX() && b.getMinX() <= a.getMaxX() && a.getMinY() <= b.getMaxY() &&
           b.getMinY() <= a.getMaxY();
}

bool sameCommand(const DrawCommand& a, const DrawCommand& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// More rectangles than this are merged into their bounds.
constexpr size_t kMaxRects = 12;

} // namespace

void Damage::add(const Rect& px, int targetW, int targetH) {
    if (full) return;
    Rect r = pixelAligned(px, targetW, targetH);
    if (r.size.width <= 0 || r.size.height <= 0) return;
    // Merge with every rectangle it touches, repeatedly, so the list stays disjoint.
    for (size_t i = 0; i < rects.size();) {
        if (overlapsOrTouches(rects[i], r)) {
            r = r.unionWithRect(rects[i]);
            rects.erase(rects.begin() + long(i));
            // The grown rectangle may now touch ones already passed over, so the scan starts
            // again.
            i = 0;
        } else {
            ++i;
        }
    }
    rects.push_back(r);
    if (rects.size() > kMaxRects) {
        Rect all = rects[0];
        for (const Rect& q : rects) all = all.unionWithRect(q);
        rects.assign(1, all);
    }
    // Most of the target: draw it all, in one piece.
    if (area(targetW, targetH) > 0.6 * double(targetW) * double(targetH)) setFull();
}

void Damage::addAll(const Damage& other, int targetW, int targetH) {
    if (other.full) {
        setFull();
        return;
    }
    for (const Rect& r : other.rects) add(r, targetW, targetH);
}

double Damage::area(int targetW, int targetH) const {
    if (full) return double(targetW) * double(targetH);
    double a = 0;
    for (const Rect& r : rects) a += double(r.size.width) * double(r.size.height);
    return a;
}

// Stays in fractional pixels, as Damage::add does the rounding. A command wholly outside its clip
// or the target yields an empty rectangle, which add ignores.
Rect visibleBounds(const DrawCommand& c, int targetW, int targetH) {
    Rect b = c.bounds;
    float x0 = std::max(b.getMinX(), 0.0f), y0 = std::max(b.getMinY(), 0.0f);
    float x1 = std::min(b.getMaxX(), float(targetW)), y1 = std::min(b.getMaxY(), float(targetH));
    if (c.hasClip) {
        x0 = std::max(x0, c.clip.getMinX());
        y0 = std::max(y0, c.clip.getMinY());
        x1 = std::min(x1, c.clip.getMaxX());
        y1 = std::min(y1, c.clip.getMaxY());
    }
    if (x1 <= x0 || y1 <= y0) return Rect(0, 0, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Damage diffFrames(const DrawList* previous, const DrawList& next) {
    Damage d;
    const int w = next.width, h = next.height;
    if (!previous || previous->width != w || previous->height != h || previous->clearColor != next.clearColor ||
        previous->scale != next.scale || previous->offset != next.offset) {
        d.setFull();
        return d;
    }
    const std::vector<DrawCommand>& a = previous->commands();
    const std::vector<DrawCommand>& b = next.commands();
    // The same commands at the start and at the end drew the same pixels.
    size_t prefix = 0;
    const size_t common = std::min(a.size(), b.size());
    while (prefix < common && sameCommand(a[prefix], b[prefix])) ++prefix;
    // Limited to what the prefix left, so no command is matched twice. For old A, B, C and new A,
    // X, B, C the prefix is 1 and the suffix 2, which leaves only X as damage.
    size_t suffix = 0;
    while (suffix < common - prefix && sameCommand(a[a.size() - 1 - suffix], b[b.size() - 1 - suffix])) ++suffix;
    const size_t aEnd = a.size() - suffix, bEnd = b.size() - suffix;
    if (aEnd - prefix == bEnd - prefix) {
        // As many commands between: those that differ, where they were and where they are.
        for (size_t i = prefix; i < aEnd; ++i)
            if (!sameCommand(a[i], b[i])) {
                // The old place must be redrawn to uncover what lay beneath, the new one to show
                // the command.
                d.add(visibleBounds(a[i], w, h), w, h);
                d.add(visibleBounds(b[i], w, h), w, h);
                if (d.full) return d;
            }
        return d;
    }
    // Commands came or went: everything between, old and new.
    for (size_t i = prefix; i < aEnd && !d.full; ++i) d.add(visibleBounds(a[i], w, h), w, h);
    for (size_t i = prefix; i < bEnd && !d.full; ++i) d.add(visibleBounds(b[i], w, h), w, h);
    return d;
}

} // namespace zeng
