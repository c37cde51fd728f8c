#pragma once
// A text label that keeps its text inside its content size: one line that shrinks
// its font down to a smallest size and then ends in an ellipsis, or a block of
// lines wrapped at word boundaries that does the same once the lines no longer fit
// the height. getString() keeps the whole text; only what is drawn is fitted.
#include "engine/Label.h"

#include <functional>
#include <string>
#include <vector>

namespace ZunoCtrl {

// Width in points of a line of text at a font size.
using TextMeasure = std::function<float(const std::string& text, float fontSize)>;

// The lines of `text` within `width`: broken at spaces, at every line feed, and
// inside a word only when the word alone is wider than `width` (between whole
// UTF-8 characters). Spaces where a line breaks are dropped.
std::vector<std::string> WrapText(const std::string& text, float width, float fontSize, const TextMeasure& measure);

// `text` cut after a whole character so that it and `ellipsis` fit `width`;
// `text` itself when it fits.
std::string EllipsizeText(const std::string& text, float width, float fontSize, const std::string& ellipsis,
                          const TextMeasure& measure);

// What is drawn: the lines, at which font size, each line's height.
struct FittedText {
    std::vector<std::string> lines;
    float fontSize = 0.0f;
    float lineHeight = 0.0f;
};

// Fits `text` into `area`. One line: the largest font size from `fontSize` down to
// `minFontSize` (steps of one point) at which it fits the width, else the smallest
// with an ellipsis. Wrapped: the largest size at which the wrapped lines fit the
// width and the height; else the smallest size, as many lines as fit (at least
// one), the last ending in an ellipsis when text was left out.
// `lineHeight(size)` is the height of one line at a size.
FittedText FitText(const std::string& text, const zeng::Size& area, bool wrap, float fontSize, float minFontSize,
                   const std::string& ellipsis, const TextMeasure& measure,
                   const std::function<float(float fontSize)>& lineHeight);

class FittedLabel : public zeng::Label {
public:
    static FittedLabel* create(const std::string& text, const std::string& fontFile, float fontSize);

    // Several lines broken at word boundaries (off: a single line).
    void SetWrapping(bool wrap) { wrapping = wrap; }
    bool IsWrapping() const { return wrapping; }
    // The smallest font size the text shrinks to before it is cut (at most the
    // label's font size).
    void SetMinimumFontSize(float size) { minimumFontSize = size; }
    float GetMinimumFontSize() const { return minimumFontSize; }
    // What ends cut text ("…" unless set).
    void SetEllipsis(const std::string& text) { ellipsis = text; }

    // What is drawn in the current content size, measured at `pixelsPerPoint`
    // (0: the screen's content scale). A drawing measures at its renderer's
    // pixel scale, as the text's pixels are rounded at that size.
    FittedText GetFittedText(float pixelsPerPoint = 0.0f) const;
    // Height the wrapped text needs at the full font size within `width`.
    float GetWrappedHeight(float width) const;
    // Height of one line at a font size, in points.
    float LineHeight(float fontSize, float pixelsPerPoint = 0.0f) const;

    void draw(zeng::Renderer* renderer, const zeng::AffineTransform& transform) override;

private:
    TextMeasure Measure(float pixelsPerPoint) const;

    // The last fitting and what it was made for: a frame draws what it drew before
    // without measuring again.
    struct FitKey {
        std::string text, font, ellipsis;
        float fontSize = 0.0f, minimumFontSize = 0.0f, width = -1.0f, height = -1.0f, pixelsPerPoint = 0.0f;
        bool wrapping = false;
        bool operator==(const FitKey& o) const
        {
            return text == o.text && font == o.font && ellipsis == o.ellipsis && fontSize == o.fontSize &&
                   minimumFontSize == o.minimumFontSize && width == o.width && height == o.height &&
                   pixelsPerPoint == o.pixelsPerPoint &&
                   wrapping == o.wrapping;
        }
    };
    mutable FitKey fitKey;
    mutable FittedText fitted;

    bool wrapping = false;
    float minimumFontSize = 0.0f;
    std::string ellipsis = "\xE2\x80\xA6";
};

} // namespace ZunoCtrl
