/*
 * Creates zero-filled pictures, each numbered from one atomic counter so that threads creating
 * them concurrently get different serials.
 */
#include "engine/Image.h"

#include <atomic>

namespace zeng {

namespace {
std::atomic<uint64_t> g_nextSerial{1};
} // namespace

// Negative sizes become 0. _pixels is sized from the clamped members, so they must stay declared
// before it.
Image::Image(int width, int height)
    : _serial(g_nextSerial.fetch_add(1, std::memory_order_relaxed)), _width(width > 0 ? width : 0),
      _height(height > 0 ? height : 0), _pixels(size_t(_width) * size_t(_height), 0u) {}

} // namespace zeng
