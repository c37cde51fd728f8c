#pragma once
// One line of text in a TrueType font. By default the label sizes itself to
// its text; with content adaptation off the text is aligned inside the
// content size set by the program.
#include "engine/Widget.h"

namespace zeng {

class Label : public Widget {
public:
    static Label* create();
    static Label* create(const std::string& text, const std::string& fontFile, float fontSize);
    bool init() override;

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    // Font file name, resolved through the resource search paths.
    void setFontName(const std::string& fontFile);
    const std::string& getFontName() const { return _fontFile; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setTextColor(const Color4B& color) {
        _textColor = color;
        markDirty();
    }
    const Color4B& getTextColor() const { return _textColor; }
    void setTextHorizontalAlignment(TextHAlignment a) {
        _hAlign = a;
        markDirty();
    }
    TextHAlignment getTextHorizontalAlignment() const { return _hAlign; }
    void setTextVerticalAlignment(TextVAlignment a) {
        _vAlign = a;
        markDirty();
    }
    TextVAlignment getTextVerticalAlignment() const { return _vAlign; }
    // Content adaptation off, with this content size.
    void setTextAreaSize(const Size& size);

    // Size of the text itself in points (one line at the font size).
    Size getTextSize() const;

    void draw(Renderer* renderer, const AffineTransform& transform) override;

protected:
    Size getAdaptedSize() const override { return getTextSize(); }
    bool drawsOnlyTrackedState() const override;

    std::string _text;
    std::string _fontFile;
    float _fontSize = 12.0f;
    Color4B _textColor = Color4B(255, 255, 255, 255);
    TextHAlignment _hAlign = TextHAlignment::Left;
    TextVAlignment _vAlign = TextVAlignment::Top;
};

} // namespace zeng
