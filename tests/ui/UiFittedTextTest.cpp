// Text that must fit its place: lines wrapped at word boundaries, fonts shrunk to a
// smallest size, then an ellipsis; the message box that grows for a long message
// and the drop-down value that stays inside its row.
#include "ui/Colors.h"
#include "ui/DropDownMenu.h"
#include "ui/FittedLabel.h"
#include "ui/ModalPanel.h"

#include "engine/Renderer.h"
#include "UiTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace ZunoCtrl;

namespace {

// Every character is as wide as the font size times 0.5 (a monospaced stand-in).
float Mono(const std::string& text, float size)
{
    size_t chars = 0;
    for (unsigned char c : text)
        chars += (c & 0xC0) != 0x80 ? 1 : 0;
    return float(chars) * size * 0.5f;
}

float LineOf(float size) { return size; }

TEST(WrapTextTest, BreaksAtWordsAndInsideWordsOnlyWhenTheyAreTooLong)
{
    struct Case {
        std::string text;
        float width; // at size 2 a character is 1 wide
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"short", 10, {"short"}},
        {"one two three four", 9, {"one two", "three", "four"}},
        {"one two three four", 18, {"one two three four"}},
        {"spaces   between  words ", 14, {"spaces between", "words"}},
        {"first line\nsecond", 20, {"first line", "second"}},
        {"ends with a feed\n", 20, {"ends with a feed", ""}},
        {"/home/user/.local/share/zunoctrl/patches", 16, {"/home/user/.loca", "l/share/zunoctrl", "/patches"}},
        {"a verylongwordhere b", 6, {"a", "verylo", "ngword", "here b"}},
        {"\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9", 3, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, {"\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
        {"", 10, {""}},
        {"x", 0.5f, {"x"}}, // a character wider than the line still shows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapText(c.text, c.width, 2.0f, Mono), c.lines);
    }
}

TEST(FitTextTest, OneLineShrinksToTheSmallestSizeThenEndsInAnEllipsis)
{
    // 18 characters: 180 wide at size 20, 126 at size 14.
    const std::string text = "NO MIDI CONNECTION";
    FittedText f = FitText(text, zeng::Size(200, 32), false, 20, 14, "...", Mono, LineOf);
    EXPECT_EQ(f.lines, std::vector<std::string>{text});
    EXPECT_EQ(f.fontSize, 20);
    f = FitText(text, zeng::Size(150, 32), false, 20, 14, "...", Mono, LineOf);
    EXPECT_EQ(f.lines, std::vector<std::string>{text});
    EXPECT_EQ(f.fontSize, 16); // the largest whole size that fits: 18 * 8 = 144
    f = FitText(text, zeng::Size(100, 32), false, 20, 14, "...", Mono, LineOf);
    EXPECT_EQ(f.fontSize, 14);
    EXPECT_EQ(f.lines, std::vector<std::string>{"NO MIDI CON..."}); // 14 characters * 7 = 98
    EXPECT_LE(Mono(f.lines[0], 14), 100);
    // A space before the dots goes with the word it followed.
    f = FitText(text, zeng::Size(70, 32), false, 20, 14, "...", Mono, LineOf);
    EXPECT_EQ(f.lines, std::vector<std::string>{"NO MIDI..."});
    f = FitText(text, zeng::Size(20, 32), false, 20, 14, "...", Mono, LineOf);
    EXPECT_EQ(f.lines, std::vector<std::string>{"..."});
}

TEST(FitTextTest, WrappedTextShrinksThenKeepsTheLinesThatFitWithAnEllipsis)
{
    const std::string text = "aaaa bbbb cccc dddd eeee ffff";
    // At size 10 a word is 20 wide: one word per line in a width of 30, six lines of 10.
    FittedText f = FitText(text, zeng::Size(30, 60), true, 10, 6, "~", Mono, LineOf);
    EXPECT_EQ(f.fontSize, 10);
    EXPECT_EQ(f.lines.size(), 6u);
    // Half the height: at size 7 two words share a line (9 * 3.5 = 31.5 > 30, so
    // not yet); at 6, "aaaa bbbb" is 27 wide, three lines of 6 fit 30.
    f = FitText(text, zeng::Size(30, 30), true, 10, 6, "~", Mono, LineOf);
    EXPECT_EQ(f.fontSize, 6);
    EXPECT_EQ(f.lines, (std::vector<std::string>{"aaaa bbbb", "cccc dddd", "eeee ffff"}));
    // Too little height even at the smallest size: two lines, the second cut.
    f = FitText(text, zeng::Size(30, 13), true, 10, 6, "~", Mono, LineOf);
    EXPECT_EQ(f.fontSize, 6);
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_EQ(f.lines[0], "aaaa bbbb");
    EXPECT_EQ(f.lines[1], "cccc dddd~"); // fits with the mark: 10 * 3 = 30
    f = FitText(text, zeng::Size(30, 2), true, 10, 6, "~", Mono, LineOf);
    EXPECT_EQ(f.lines, std::vector<std::string>{"aaaa bbbb~"});
}

class FittedWidgetsTest : public uitest::UiTest {
protected:
    ModalPanel* OpenMessage(const std::string& text)
    {
        const size_t before = scene->getChildrenCount();
        ModalPanel::CreateModalPanel(text);
        if (scene->getChildrenCount() != before + 1)
            return nullptr;
        auto* modal = dynamic_cast<ModalPanel*>(scene->getChildren().back());
        harness->advanceSeconds(0.3f); // opened
        return modal;
    }

    static int Lum(const zeng::Color4B& c) { return (c.r + c.g + c.b) / 3; }

    zeng::Color4B Pixel(int x, int y) { return harness->pixelAt(zeng::Vec2(float(x) + 0.5f, float(y) + 0.5f), false); }

    // Scene x range of the pixels in `box` (scene coordinates) that differ from
    // `background`: where something was drawn over it. {-1, -1} when nothing was.
    std::pair<int, int> InkColumns(const zeng::Rect& box, zeng::Color4B background)
    {
        harness->renderFrame();
        int first = -1, last = -1;
        for (int x = int(box.getMinX()); x < int(box.getMaxX()); ++x)
            for (int y = int(box.getMinY()); y < int(box.getMaxY()); ++y) {
                const zeng::Color4B c = Pixel(x, y);
                if (std::abs(c.r - background.r) + std::abs(c.g - background.g) + std::abs(c.b - background.b) > 60) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
            }
        return {first, last};
    }

    // Lines of dark text on light paper drawn in `box` (scene coordinates): runs of
    // rows with a pixel darker than `darkBelow`, apart by at least `gap` rows
    // without (less is the gap above an i's dot).
    int InkBands(const zeng::Rect& box, int darkBelow, int gap)
    {
        harness->renderFrame();
        int bands = 0;
        int blank = gap;
        for (int y = int(box.getMaxY()) - 1; y >= int(box.getMinY()); --y) {
            bool ink = false;
            for (int x = int(box.getMinX()); x < int(box.getMaxX()) && !ink; ++x)
                ink = Lum(Pixel(x, y)) < darkBelow;
            if (ink && blank >= gap)
                ++bands;
            blank = ink ? 0 : blank + 1;
        }
        return bands;
    }
};

TEST_F(FittedWidgetsTest, AShortMessageKeepsTheUsualPopup)
{
    ModalPanel* modal = OpenMessage("No patches to load");
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->GetPopupLayout()->getContentSize(), zeng::Size(ModalPanel::PopupWidth, ModalPanel::PopupHeight));
    EXPECT_EQ(modal->GetPanel()->getPosition(), zeng::Vec2(ScreenW * 0.5f, ScreenH * 2.0f / 3.0f));
    auto* label = dynamic_cast<FittedLabel*>(modal->GetMessageLabel());
    ASSERT_NE(label, nullptr);
    const FittedText shown = label->GetFittedText();
    EXPECT_EQ(shown.lines, std::vector<std::string>{"No patches to load"});
    EXPECT_EQ(shown.fontSize, float(Colors::Instance()->GetFontSize(FONT_MESSAGE)));
}

TEST_F(FittedWidgetsTest, ALongMessageWrapsInsideThePopupWhichGrowsForIt)
{
    const std::string message = "The patch could not be saved: the disk is full or the patches folder "
                                "cannot be written. Your controls are still on the canvas; free some space "
                                "and save again, or save under another name in a folder you can write to. "
                                "Nothing was changed in the file that was there before.";
    ModalPanel* modal = OpenMessage(message);
    ASSERT_NE(modal, nullptr);
    auto* label = dynamic_cast<FittedLabel*>(modal->GetMessageLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), message);
    const FittedText shown = label->GetFittedText();
    ASSERT_GE(shown.lines.size(), 5u);
    EXPECT_EQ(shown.fontSize, float(Colors::Instance()->GetFontSize(FONT_MESSAGE))) << "room enough at full size";
    std::string joined;
    for (const std::string& line : shown.lines) {
        EXPECT_LE(zeng::measureTextPoints(line, label->getFontName(), shown.fontSize).width,
                  label->getContentSize().width)
            << line;
        EXPECT_TRUE(line.empty() || (line.front() != ' ' && line.back() != ' ')) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, message) << "every word is shown, in order";

    zeng::Layout* popup = modal->GetPopupLayout();
    const zeng::Size size = popup->getContentSize();
    EXPECT_EQ(size.width, ModalPanel::PopupWidth);
    EXPECT_GT(size.height, ModalPanel::PopupHeight);
    EXPECT_GE(label->getContentSize().height, float(shown.lines.size()) * shown.lineHeight);
    const zeng::Rect box = popup->getBoundingBox();
    EXPECT_LE(box.getMaxY(), float(ScreenH)) << "the pop-up stays in the window";
    EXPECT_GE(box.getMinY(), 0.0f);

    // On screen: as many bands of dark text as lines, and every line inside the
    // light paper of the pop-up's picture (whose shadow makes it narrower than
    // the pop-up): between the text and the picture's edge there is paper only.
    harness->renderFrame();
    const zeng::Rect text = label->getBoundingBox();
    const zeng::Rect inWorld(popup->convertToWorldSpace(text.origin), text.size);
    const int ink = Lum(zeng::Color4B(Colors::Instance()->GetUIColor(UI_MODAL_TEXT), 255));
    const int y = int(inWorld.getMidY());
    const int middle = int(inWorld.getMidX());
    int paperLeft = middle, paperRight = middle;
    while (paperLeft > 0 && Lum(Pixel(paperLeft - 1, y)) > ink / 2)
        --paperLeft;
    while (paperRight < ScreenW - 1 && Lum(Pixel(paperRight + 1, y)) > ink / 2)
        ++paperRight;
    // The paper's colour and its height, at its left edge where no text is.
    const int edge = paperLeft + 3;
    const int paper = Lum(Pixel(edge, y));
    ASSERT_GT(paper, ink + 60);
    const int darkBelow = (paper + ink) / 2;
    int paperBottom = y, paperTop = y;
    while (paperBottom > 0 && Lum(Pixel(edge, paperBottom - 1)) >= darkBelow)
        --paperBottom;
    while (paperTop < ScreenH - 1 && Lum(Pixel(edge, paperTop + 1)) >= darkBelow)
        ++paperTop;
    // Inside the picture's outline and its coloured top bar.
    constexpr int Inset = 8;
    paperLeft += Inset;
    paperRight -= Inset;
    paperBottom += Inset;
    paperTop -= Inset;
    const zeng::Rect onPaper(float(paperLeft), float(paperBottom), float(paperRight - paperLeft + 1),
                             float(paperTop - paperBottom + 1));
    EXPECT_EQ(InkBands(onPaper, darkBelow, int(shown.lineHeight * 0.12f)), int(shown.lines.size()));
    int inkLeft = ScreenW, inkRight = -1;
    for (int row = paperBottom; row <= paperTop; ++row)
        for (int x = paperLeft; x <= paperRight; ++x)
            if (Lum(Pixel(x, row)) < darkBelow) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    EXPECT_GT(inkLeft, paperLeft) << "paper from " << paperLeft << " to " << paperRight;
    EXPECT_LT(inkRight, paperRight) << "paper from " << paperLeft << " to " << paperRight;
}

TEST_F(FittedWidgetsTest, AMessageTooLongForTheWindowShrinksThenEndsInAnEllipsis)
{
    std::string message;
    for (int i = 0; i < 400; ++i)
        message += "word" + std::to_string(i) + " ";
    ModalPanel* modal = OpenMessage(message);
    ASSERT_NE(modal, nullptr);
    auto* label = dynamic_cast<FittedLabel*>(modal->GetMessageLabel());
    ASSERT_NE(label, nullptr);
    const zeng::Rect box = modal->GetPopupLayout()->getBoundingBox();
    EXPECT_FLOAT_EQ(box.size.height, ScreenH - 2 * ModalPanel::WindowMargin) << "as tall as the window allows";
    EXPECT_FLOAT_EQ(box.getMaxY(), ScreenH - ModalPanel::WindowMargin);
    const FittedText shown = label->GetFittedText();
    EXPECT_EQ(shown.fontSize, label->GetMinimumFontSize());
    EXPECT_LT(shown.fontSize, label->getFontSize());
    EXPECT_LE(float(shown.lines.size()) * shown.lineHeight, label->getContentSize().height);
    ASSERT_FALSE(shown.lines.empty());
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::string& last = shown.lines.back();
    ASSERT_GE(last.size(), ellipsis.size());
    EXPECT_EQ(last.substr(last.size() - ellipsis.size()), ellipsis);
}

TEST_F(FittedWidgetsTest, ALongDropDownValueFitsItsRow)
{
    // Narrower than the value at the full font size, wide enough for it at the
    // smallest.
    const std::string value = "NO MIDI CONNECTION";
    const std::string font = Colors::Instance()->GetFontPath(FONT_VALUE);
    const float full = float(Colors::Instance()->GetFontSize(FONT_VALUE));
    const float smallest = std::floor(full * DropDownMenu::MinimumFontScale);
    const float width = std::floor(zeng::measureTextPoints(value, font, full).width * 0.85f);
    ASSERT_LT(zeng::measureTextPoints(value, font, smallest).width, width - 6);
    DropDownMenu* menu = DropDownMenu::CreateMenu<DropDownMenu>(zeng::Size(width, 32), nullptr);
    ASSERT_NE(menu, nullptr);
    menu->setPosition(zeng::Vec2(100, 500));
    scene->addChild(menu);
    const zeng::Color3B white(255, 255, 255);
    menu->InitData({{white, value, false}, {white, "MIDI THROUGH PORT-0 SYNTH OUTPUT 14:0", false},
                    {white, "IN", false}},
                   32);
    harness->advanceSeconds(0.3f);
    const auto& items = menu->getItems();
    ASSERT_EQ(items.size(), 3u);
    std::vector<FittedText> shown;
    for (zeng::Widget* item : items) {
        auto* label = dynamic_cast<FittedLabel*>(item);
        ASSERT_NE(label, nullptr);
        shown.push_back(label->GetFittedText());
        EXPECT_LE(zeng::measureTextPoints(shown.back().lines.at(0), label->getFontName(), shown.back().fontSize).width,
                  label->getContentSize().width);
        EXPECT_EQ(label->GetMinimumFontSize(), smallest);
        EXPECT_GE(shown.back().fontSize, smallest);
    }
    EXPECT_EQ(dynamic_cast<zeng::Label*>(items[0])->getString(), "NO MIDI CONNECTION") << "the row keeps its text";
    // Smaller, but whole.
    EXPECT_EQ(shown[0].lines, std::vector<std::string>{"NO MIDI CONNECTION"});
    EXPECT_LT(shown[0].fontSize, full);
    // Too long even at the smallest size: cut, with an ellipsis.
    const std::string& cut = shown[1].lines.at(0);
    const std::string ellipsis = "\xE2\x80\xA6";
    EXPECT_EQ(shown[1].fontSize, smallest);
    ASSERT_GT(cut.size(), ellipsis.size());
    const size_t kept = cut.size() - ellipsis.size();
    EXPECT_EQ(cut.substr(kept), ellipsis);
    EXPECT_EQ(cut.compare(0, kept, "MIDI THROUGH PORT-0 SYNTH OUTPUT 14:0", 0, kept), 0);
    // Short values as before.
    EXPECT_EQ(shown[2].lines, std::vector<std::string>{"IN"});
    EXPECT_EQ(shown[2].fontSize, full);

    // On screen, the closed menu's text ends inside the menu, with room to spare
    // at its right edge.
    const zeng::Rect box = menu->getBoundingBox();
    const zeng::Color4B background(Colors::Instance()->GetUIColor(UI_HIGHLIGHT), 255);
    const auto ink = InkColumns(box, background);
    ASSERT_GE(ink.first, 0) << "the value is drawn";
    EXPECT_LT(ink.second, int(box.getMaxX()) - 3);
}

} // namespace
