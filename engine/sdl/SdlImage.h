#pragma once
// Pictures between SDL surfaces and the engine's images.
#include "engine/Image.h"

#include <SDL.h>

namespace zeng {
namespace sdl {

// A copy of the surface's pixels (converted to 32-bit ARGB); null when it fails.
ImageRef imageFromSurface(SDL_Surface* surface);

} // namespace sdl
} // namespace zeng
