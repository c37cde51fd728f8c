/*
 * Shrinks, wraps or cuts text until it fits a box, then draws it. The free functions see only
 * strings and measuring callbacks: FitText tries font sizes from large to small, using WrapText or
 * the text as one line, and cuts what still does not fit. FittedLabel supplies the callbacks,
 * which ask the font cache at whole pixel sizes and convert to points. draw() goes through
 * GetFittedText, which keeps its last result and fits again when an input has changed.
 */
#include "ui/FittedLabel.h"

#include "engine/Director.h"
#include "engine/FontCache.h"
#include "engine/Image.h"
#include "engine/Renderer.h"

#include <algorithm>
#include <cmath>

namespace ZunoCtrl {

namespace {

// Length in bytes of the UTF-8 character that starts at `at` (1 for a stray byte).
size_t CharLength(const std::string& text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t n = 1;
    if (lead >= 0xF0)
        n = 4;
    else if (lead >= 0xE0)
        n = 3;
    else if (lead >= 0xC0)
        n = 2;
    // A character cut short by the end of the text, or followed by what is not a
    // continuation byte, ends where it ends.
    size_t len = 1;
    // The result is at least 1 and stays inside the text, so loops that step by it move on even
    // over broken UTF-8. With E2 82 at the very end, three bytes are announced and 2 is returned.
    while (len < n && at + len < text.size() && (static_cast<unsigned char>(text[at + len]) & 0xC0) == 0x80)
        ++len;
    return len;
}

// Byte offset where the last whole character of `text` begins.
size_t LastCharStart(const std::string& text)
{
    // Steps back over continuation bytes (10xxxxxx). For "a" and a three-byte character, `at` goes
    // 3, 2, 1 and 1 is returned; empty text gives 0.
    size_t at = text.size();
    while (at > 0) {
        --at;
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            break;
    }
    return at;
}

// `text` cut so that it and `ellipsis` fit; with `always`, the ellipsis is added
// even when `text` fits by itself (text was left out after it).
std::string CutToFit(std::string text, float width, float fontSize, const std::string& ellipsis, bool always,
                     const TextMeasure& measure)
{
    if (!always && measure(text, fontSize) <= width)
        return text;
    // Text and ellipsis are measured together, after trailing spaces are dropped so that the
    // ellipsis directly follows a word. When no character fits, the ellipsis alone is returned,
    // even if it is wider than `width`.
    while (!text.empty()) {
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (text.empty() || measure(text + ellipsis, fontSize) <= width)
            break;
        text.erase(LastCharStart(text));
    }
    return text + ellipsis;
}

void WrapParagraph(const std::string& paragraph, float width, float fontSize, const TextMeasure& measure,
                   std::vector<std::string>& lines)
{
    std::string line;
    size_t at = 0;
    while (at < paragraph.size()) {
        if (paragraph[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = paragraph.find(' ', at);
        if (end == std::string::npos)
            end = paragraph.size();
        std::string word = paragraph.substr(at, end - at);
        at = end;

        const std::string joined = line.empty() ? word : line + " " + word;
        if (measure(joined, fontSize) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty())
            lines.push_back(line);
        line.clear();
        // A word wider than a line by itself (a file path, a long number) is broken
        // between characters; each piece holds at least one character.
        while (measure(word, fontSize) > width) {
            // The first character is taken without measuring, so each round shortens the word and
            // the loop ends even at a width of 0.
            size_t cut = CharLength(word, 0);
            while (cut < word.size()) {
                const size_t next = cut + CharLength(word, cut);
                if (measure(word.substr(0, next), fontSize) > width)
                    break;
                cut = next;
            }
            if (cut >= word.size())
                break;
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        // The rest of a broken word stays open for the words after it. At one unit per character
        // and a width of 4, "abcdefghij k" gives "abcd", "efgh" and "ij k".
        line = word;
    }
    lines.push_back(line);
}

} // namespace

// The result always holds at least one line: an empty paragraph becomes an empty line, which keeps
// its height. "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> WrapText(const std::string& text, float width, float fontSize, const TextMeasure& measure)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t feed = text.find('\n', start);
        std::string paragraph = text.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        WrapParagraph(paragraph, width, fontSize, measure, lines);
        if (feed == std::string::npos)
            break;
        start = feed + 1;
    }
    return lines;
}

std::string EllipsizeText(const std::string& text, float width, float fontSize, const std::string& ellipsis,
                          const TextMeasure& measure)
{
    return CutToFit(text, width, fontSize, ellipsis, false, measure);
}

FittedText FitText(const std::string& text, const zeng::Size& area, bool wrap, float fontSize, float minFontSize,
                   const std::string& ellipsis, const TextMeasure& measure,
                   const std::function<float(float fontSize)>& lineHeight)
{
    // A minimum of 0, the label's default, turns shrinking off. The clamp in the loop makes the
    // smallest size itself the last one tried: from 12 down to 9.5 the sizes are 12, 11, 10 and
    // 9.5.
    const float smallest = minFontSize > 0.0f ? std::min(minFontSize, fontSize) : fontSize;
    FittedText fitted;
    for (float size = fontSize;; size = std::max(smallest, size - 1.0f)) {
        fitted.fontSize = size;
        fitted.lineHeight = lineHeight(size);
        if (wrap) {
            fitted.lines = WrapText(text, area.width, size, measure);
            if (float(fitted.lines.size()) * fitted.lineHeight <= area.height)
                return fitted;
        } else {
            fitted.lines = {text};
            if (measure(text, size) <= area.width)
                return fitted;
        }
        if (size <= smallest)
            break;
    }
    // At the smallest size and still too large: cut.
    if (!wrap) {
        fitted.lines = {EllipsizeText(text, area.width, fitted.fontSize, ellipsis, measure)};
        return fitted;
    }
    // Counts whole lines: a height of 50 with lines of 12 gives 4. A lower area still gets one
    // line, and a line height of 0 is not divided by.
    const size_t fit =
        fitted.lineHeight > 0.0f ? size_t(std::max(1.0f, std::floor(area.height / fitted.lineHeight))) : 1;
    if (fitted.lines.size() > fit) {
        fitted.lines.resize(fit);
        // The last line kept may fit by itself, so `always` is passed to mark that lines after it
        // were dropped.
        fitted.lines.back() = CutToFit(fitted.lines.back(), area.width, fitted.fontSize, ellipsis, true, measure);
    }
    return fitted;
}

FittedLabel* FittedLabel::create(const std::string& text, const std::string& fontFile, float fontSize)
{
    FittedLabel* label = zeng::createAutoreleased<FittedLabel>();
    if (!label)
        return nullptr;
    label->setFontName(fontFile);
    label->setFontSize(fontSize);
    label->setString(text);
    return label;
}

namespace {

float PixelsPerPoint(float asked)
{
    if (asked > 0.0f)
        return asked;
    const float scale = zeng::Director::getInstance()->getContentScale();
    return scale > 0.0f ? scale : 1.0f;
}

} // namespace

TextMeasure FittedLabel::Measure(float pixelsPerPoint) const
{
    const std::string font = getFontName();
    const float ppu = PixelsPerPoint(pixelsPerPoint);
    // The width of the line as the renderer draws it: the picture of the line
    // (glyphs that reach past their advance, characters from the fallback font)
    // can be wider than the font's own measure says.
    return [font, ppu](const std::string& text, float size) {
        if (font.empty() || text.empty())
            return 0.0f;
        // Rounded to the whole pixel size: 11.25 points at a scale of 2 is 22.5 and becomes 23
        // pixels.
        const int px = std::max(1, int(std::lround(size * ppu)));
        const zeng::ImageRef line = zeng::fontCache().renderLine(font, px, text, zeng::Color3B(255, 255, 255));
        return line ? float(line->width()) / ppu : 0.0f;
    };
}

float FittedLabel::LineHeight(float size, float pixelsPerPoint) const
{
    const float ppu = PixelsPerPoint(pixelsPerPoint);
    int w = 0, h = 0;
    const int px = std::max(1, int(std::lround(size * ppu)));
    // A fixed sample with a capital and a descender gives lines one height whatever their text. If
    // it cannot be measured, a size of 10 gives 12.
    if (!getFontName().empty() && zeng::fontCache().measure(getFontName(), px, "Ag", &w, &h) && h > 0)
        return float(h) / ppu;
    return size * 1.2f;
}

FittedText FittedLabel::GetFittedText(float pixelsPerPoint) const
{
    const zeng::Size& area = getContentSize();
    const float ppu = PixelsPerPoint(pixelsPerPoint);
    // The key holds whatever the fitting depends on, so setters need not clear the stored result;
    // a new input must be added to FitKey as well. The scale is stored resolved, never as 0, so a
    // new label's default key cannot match.
    FitKey key{getString(), getFontName(), ellipsis, getFontSize(), minimumFontSize, area.width, area.height, ppu,
               wrapping};
    if (!(key == fitKey)) {
        fitted = FitText(key.text, area, wrapping, key.fontSize, minimumFontSize, ellipsis, Measure(ppu),
                         [this, ppu](float size) { return LineHeight(size, ppu); });
        fitKey = std::move(key);
    }
    return fitted;
}

float FittedLabel::GetWrappedHeight(float width) const
{
    return float(WrapText(getString(), width, getFontSize(), Measure(0.0f)).size()) * LineHeight(getFontSize());
}

void FittedLabel::draw(zeng::Renderer* renderer, const zeng::AffineTransform&)
{
    const zeng::Size& s = getContentSize();
    const zeng::Color3B tint = getDisplayedColor();
    const zeng::Color4B& own = getTextColor();
    const zeng::Color4B c(uint8_t(own.r * tint.r / 255), uint8_t(own.g * tint.g / 255), uint8_t(own.b * tint.b / 255),
                          own.a);
    const FittedText shown = GetFittedText(renderer->getPixelScale());
    if (shown.lines.size() <= 1) {
        if (!shown.lines.empty())
            renderer->drawText(shown.lines[0], getFontName(), shown.fontSize, zeng::Rect(0, 0, s.width, s.height),
                               getTextHorizontalAlignment(), getTextVerticalAlignment(), c);
        return;
    }
    // The block of lines takes the label's vertical alignment; each line its
    // horizontal one.
    const float block = float(shown.lines.size()) * shown.lineHeight;
    // `top` is the upper edge of the block, with y growing upwards. For a height of 100 and three
    // lines of 20 it is 100, 80 or 60 for top, centre or bottom; centred lines then start at y 60,
    // 40 and 20.
    float top = s.height;
    if (getTextVerticalAlignment() == zeng::TextVAlignment::Center)
        top = (s.height + block) * 0.5f;
    else if (getTextVerticalAlignment() == zeng::TextVAlignment::Bottom)
        top = block;
    for (size_t i = 0; i < shown.lines.size(); ++i) {
        const float y = top - float(i + 1) * shown.lineHeight;
        renderer->drawText(shown.lines[i], getFontName(), shown.fontSize, zeng::Rect(0, y, s.width, shown.lineHeight),
                           getTextHorizontalAlignment(), zeng::TextVAlignment::Center, c);
    }
}

} // namespace ZunoCtrl
