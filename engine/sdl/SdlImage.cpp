/*
 * Loads picture files into the engine's 32-bit ARGB images and writes RGBA bytes out as PNG, using
 * an SDL surface in between that is freed before each call returns.
 */
#include "engine/sdl/SdlImage.h"

#include <SDL_image.h>

#include <cstring>

namespace zeng {

namespace sdl {

ImageRef imageFromSurface(SDL_Surface* surface) {
    if (!surface) return nullptr;
    SDL_Surface* converted = surface;
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888)
        converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!converted) return nullptr;
    auto image = std::make_shared<Image>(converted->w, converted->h);
    const auto* src = static_cast<const uint8_t*>(converted->pixels);
    auto* dst = reinterpret_cast<uint8_t*>(image->pixels());
    // Rows are copied one by one because an SDL surface may pad its rows, so its pitch can be
    // larger than the image's.
    for (int y = 0; y < converted->h; ++y)
        std::memcpy(dst + size_t(y) * size_t(image->pitch()), src + size_t(y) * size_t(converted->pitch),
                    size_t(image->pitch()));
    // The surface passed in still belongs to the caller; just the converted copy is freed.
    if (converted != surface) SDL_FreeSurface(converted);
    return image;
}

} // namespace sdl

ImageRef loadImageFile(const std::string& path) {
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (!surface) return nullptr;
    ImageRef image = sdl::imageFromSurface(surface);
    SDL_FreeSurface(surface);
    return image;
}

bool writePNGFile(const std::string& path, int w, int h, const uint8_t* rgba) {
    if (w <= 0 || h <= 0 || !rgba) return false;
    // SDL borrows the caller's buffer here, so freeing the surface leaves those bytes alone.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), w, h, 32, w * 4,
                                                        SDL_PIXELFORMAT_ABGR8888);
    if (!s) return false;
    bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

} // namespace zeng
