#pragma once
// TrueType fonts through SDL_ttf: the open fonts of a FontCache, and text
// rendered into a surface. Interface thread only (SDL_ttf fonts are not shared
// between threads).
#include "engine/FontCache.h"
#include "engine/Geometry.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct zeng::FontCache::Impl {
    // Null (reported once per name) when the font cannot be opened.
    TTF_Font* getFont(const std::string& fontFile, int pixelSize);
    struct Run {
        TTF_Font* font;
        std::string text;
    };
    // Splits text into runs of one font each; a single run when no fallback is needed.
    std::vector<Run> splitRuns(TTF_Font* font, int pixelSize, const std::string& text);

    std::string fallbackFile;
    std::unordered_map<std::string, TTF_Font*> fonts;
};

namespace zeng {
namespace sdl {

// Renders one line in the font, taking the characters the font has no glyph
// for from the fallback font; null when the font cannot be opened. The
// caller frees the surface.
SDL_Surface* renderText(FontCache& fonts, const std::string& fontFile, int pixelSize, const std::string& text,
                        const Color3B& color);

// Decodes the UTF-8 sequence at text[i] and advances i past it. A malformed
// or cut-off sequence decodes as U+FFFD and skips one byte.
uint32_t nextCodepoint(const std::string& text, size_t& i);

} // namespace sdl
} // namespace zeng
