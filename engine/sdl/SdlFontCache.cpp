/*
 * Opens fonts on demand, one per file and pixel size, and measures or renders single lines with
 * them. Text is first split into runs, each drawn wholly by the main font or by the fallback font;
 * measuring adds up the run widths, and rendering joins the run pictures on one baseline. The
 * fonts belong to the cache, so font pointers held in runs are valid only until clear.
 */
#include "engine/sdl/SdlFontCache.h"

#include "engine/Renderer.h"
#include "engine/ResourcePaths.h"
#include "engine/sdl/SdlImage.h"

#include <algorithm>

namespace zeng {

FontCache::FontCache() : _impl(new Impl()) {
    if (!TTF_WasInit()) TTF_Init();
}

FontCache::~FontCache() {
    clear();
}

void FontCache::clear() {
    // Fonts must not be closed once SDL_ttf has shut down, which can already be the case when the
    // static cache is destroyed at exit. The map is then just emptied.
    if (TTF_WasInit())
        for (auto& f : _impl->fonts)
            if (f.second) TTF_CloseFont(f.second);
    _impl->fonts.clear();
}

void FontCache::setFallbackFont(const std::string& fontFile) {
    if (fontFile != _fallbackFile) Renderer::bumpDrawingEpoch(); // every text may look different
    _fallbackFile = fontFile;
    // Only the name is stored; splitRuns opens the fallback at whatever size the text needs.
    _impl->fallbackFile = fontFile;
}

TTF_Font* FontCache::Impl::getFont(const std::string& fontFile, int pixelSize) {
    // Sizes below 1 share the entry for size 1, such as "a.ttf#1".
    if (pixelSize < 1) pixelSize = 1;
    if (!TTF_WasInit()) TTF_Init();
    std::string key = fontFile + "#" + std::to_string(pixelSize);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    TTF_Font* font = nullptr;
    std::string path = ResourcePaths::getInstance()->fullPathForFilename(fontFile);
    if (!path.empty()) font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font) reportMissingResource("font", fontFile);
    // A missing font is remembered as null so it is not looked for every frame.
    fonts[key] = font;
    return font;
}

namespace sdl {

// Needs i < text.size(). Each continuation byte adds six bits: for C3 A9 the lead gives 3, and (3
// << 6) | 0x29 is 233, the letter é.
uint32_t nextCodepoint(const std::string& text, size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t extra;
    uint32_t cp;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07u;
    } else {
        ++i;
        return 0xFFFD;
    }
    // i + extra is the index of the sequence's last byte, so it has to lie inside the text before
    // the loop reads it.
    if (i + extra >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            // Skipping only the lead byte lets the next call decode what follows: C3 41 gives
            // U+FFFD and then A.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    i += extra + 1;
    return cp;
}

} // namespace sdl

std::vector<FontCache::Impl::Run> FontCache::Impl::splitRuns(TTF_Font* font, int pixelSize, const std::string& text) {
    TTF_Font* fallback = fallbackFile.empty() ? nullptr : getFont(fallbackFile, pixelSize);
    // Both pointers are equal when the fallback is the same file as the main font, since they come
    // from one cache entry.
    if (!fallback || fallback == font) return {Run{font, text}};
    std::vector<Run> runs;
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        uint32_t cp = sdl::nextCodepoint(text, i);
        // Spaces and controls stay with the main font; so does a character neither font has.
        bool useFallback = cp > 0x20 && !TTF_GlyphIsProvided32(font, cp) && TTF_GlyphIsProvided32(fallback, cp);
        TTF_Font* runFont = useFallback ? fallback : font;
        if (runs.empty() || runs.back().font != runFont) runs.push_back(Run{runFont, std::string()});
        runs.back().text.append(text, start, i - start);
    }
    // Empty text still yields one run, so callers can rely on at least one.
    if (runs.empty()) runs.push_back(Run{font, text});
    return runs;
}

bool FontCache::measure(const std::string& fontFile, int pixelSize, const std::string& text, int* w, int* h) {
    *w = 0;
    *h = 0;
    TTF_Font* font = _impl->getFont(fontFile, pixelSize);
    if (!font) return false;
    // An empty line has no width but keeps the height of the font.
    if (text.empty()) {
        *h = TTF_FontHeight(font);
        return true;
    }
    for (const Impl::Run& run : _impl->splitRuns(font, pixelSize, text)) {
        int rw = 0, rh = 0;
        if (TTF_SizeUTF8(run.font, run.text.c_str(), &rw, &rh) != 0) return false;
        *w += rw;
        *h = std::max(*h, rh);
    }
    return true;
}

namespace sdl {

SDL_Surface* renderText(FontCache& cache, const std::string& fontFile, int pixelSize, const std::string& text,
                        const Color3B& color) {
    FontCache::Impl& fonts = cache.impl();
    TTF_Font* font = fonts.getFont(fontFile, pixelSize);
    if (!font) return nullptr;
    const SDL_Color c{color.r, color.g, color.b, 255};
    std::vector<FontCache::Impl::Run> runs = fonts.splitRuns(font, pixelSize, text);
    // The only run holds the whole text, though its font may be the fallback.
    if (runs.size() == 1) return TTF_RenderUTF8_Blended(runs[0].font, text.c_str(), c);

    // Render each run in its font and set them side by side on a common baseline.
    int ascent = 0, descent = 0, width = 0;
    std::vector<SDL_Surface*> parts;
    for (const FontCache::Impl::Run& run : runs) {
        ascent = std::max(ascent, TTF_FontAscent(run.font));
        // SDL_ttf reports the descent as a negative number. Ascents of 20 and 24 with descents of
        // -5 and -6 give 24 + 6 = 30 rows, and the first run starts at row 24 - 20 = 4.
        descent = std::max(descent, -TTF_FontDescent(run.font));
        SDL_Surface* part = TTF_RenderUTF8_Blended(run.font, run.text.c_str(), c);
        // A failed part is stored as null too, which keeps parts and runs at matching indexes.
        parts.push_back(part);
        if (part) width += part->w;
    }
    int height = std::max(ascent + descent, TTF_FontHeight(font));
    SDL_Surface* out = width > 0 ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888)
                                 : nullptr;
    if (out) {
        // Transparent pixels carry the text colour, so smoothing at the glyph edges does not mix
        // in black.
        SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, color.r, color.g, color.b, 0));
        int x = 0;
        for (size_t k = 0; k < parts.size(); ++k) {
            SDL_Surface* part = parts[k];
            if (!part) continue;
            // Copies the pixels with their alpha as they are instead of blending them onto the
            // target.
            SDL_SetSurfaceBlendMode(part, SDL_BLENDMODE_NONE);
            SDL_Rect dst{x, ascent - TTF_FontAscent(runs[k].font), part->w, part->h};
            SDL_BlitSurface(part, nullptr, out, &dst);
            x += part->w;
        }
    }
    for (SDL_Surface* part : parts)
        if (part) SDL_FreeSurface(part);
    return out;
}

} // namespace sdl

ImageRef FontCache::renderLine(const std::string& fontFile, int pixelSize, const std::string& text,
                               const Color3B& color) {
    SDL_Surface* surface = sdl::renderText(*this, fontFile, pixelSize, text, color);
    if (!surface) return nullptr;
    ImageRef image = sdl::imageFromSurface(surface);
    // renderText hands over ownership of the surface, so it is released here once the image is
    // made.
    SDL_FreeSurface(surface);
    return image;
}

FontCache& fontCache() {
    // Created on the first call, which also starts SDL_ttf if nothing else has.
    static FontCache cache;
    return cache;
}

} // namespace zeng
