#pragma once
// Picture files through SDL_image.
#include <cstdint>
#include <string>

namespace zeng {
namespace sdl {

// Writes RGBA8888 pixels (top row first, 4 * w bytes a row) as a PNG file.
bool writePNG(const std::string& path, int w, int h, const uint8_t* rgba);

} // namespace sdl
} // namespace zeng
