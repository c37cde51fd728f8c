#pragma once
// What rasterises and shows frames: the drawing backend of a view. It keeps
// the back buffer (the last frame) and whatever it builds from the frames'
// pictures. One thread at a time: the render thread while frames run there,
// else the interface thread; the director never calls it while a frame is
// being drawn on the render thread, except through that thread.
#include "engine/DrawList.h"

#include <cstdint>
#include <vector>

namespace zeng {

class FrameBackend {
public:
    virtual ~FrameBackend() = default;

    // Draws the damaged parts of the list into the back buffer (resized to
    // the list's size first, which damages everything).
    virtual void draw(const DrawList& list, const Damage& damage) = 0;
    // Shows the damaged parts of the back buffer.
    virtual void present(const Damage& damage) = 0;
    // Whether `present` may run on a thread other than the window's (when
    // not, frames are drawn and shown on the interface thread).
    virtual bool presentsOffThread() const = 0;

    // The back buffer: RGBA8888, top row first.
    virtual bool readPixels(std::vector<uint8_t>& rgba, int* w, int* h) = 0;
    virtual bool readPixel(int x, int y, Color4B* out) = 0;
    // Forgets what it built from pictures (they are made again when drawn).
    virtual void clearCaches() = 0;
};

} // namespace zeng
