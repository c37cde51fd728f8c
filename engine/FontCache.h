#pragma once
// TrueType fonts by file name and pixel size: measuring text, and the
// fallback font for characters a font lacks. Interface thread only.
#include "engine/Geometry.h"
#include "engine/Image.h"

#include <memory>
#include <string>

namespace zeng {

// Opens TrueType fonts at pixel sizes and measures text.
class FontCache {
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Size of one line of text in pixels at the given pixel size; false (the
    // font reported once) when the font cannot be opened.
    bool measure(const std::string& fontFile, int pixelSize, const std::string& text, int* w, int* h);
    // One line of text in the font, the colour in the glyphs, taking the
    // characters the font has no glyph for from the fallback font; null when
    // the font cannot be opened.
    ImageRef renderLine(const std::string& fontFile, int pixelSize, const std::string& text, const Color3B& color);
    // A font that supplies the characters another font lacks (a digital face
    // without '#' or brackets, say); empty for none. Cached fonts stay open.
    void setFallbackFont(const std::string& fontFile);
    const std::string& getFallbackFont() const { return _fallbackFile; }
    void clear();

    // The font backend's state (opaque here).
    struct Impl;
    Impl& impl() { return *_impl; }

private:
    std::string _fallbackFile;
    std::unique_ptr<Impl> _impl;
};

// The fonts of the program.
FontCache& fontCache();

} // namespace zeng
