// Pixel checks of the software renderer: nine-slice pictures, rotated and
// tinted quads, gradients, clipping, text, letterboxing, missing resources.
#include "engine/Button.h"
#include "engine/DrawNode.h"
#include "engine/Label.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/TestHarness.h"
#include "engine/Widget.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace zeng;

namespace {

// Draws small scenes with the software renderer and compares single pixels with the expected
// colours. A test makes its pictures through the harness, builds a scene, runs it and probes
// points inside and outside the drawn shapes. pixelAt takes design points with y upwards; passing
// false reads the frame already drawn, while leaving it out draws a new one first, as is needed
// after a change. pixelAtPx takes pixels counted from the top left. Colours match when red, green
// and blue each lie within the tolerance; alpha is not compared.
bool near(const Color4B& a, const Color4B& b, int tol = 3) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

::testing::AssertionResult colorIs(const Color4B& got, const Color4B& want, int tol = 3) {
    if (near(got, want, tol)) return ::testing::AssertionSuccess();
    // The int casts print the channels as numbers even where they are stored as bytes, which a
    // stream would write as characters.
    return ::testing::AssertionFailure() << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b)
                                         << ") want (" << int(want.r) << "," << int(want.g) << "," << int(want.b)
                                         << ")";
}

// Black is also what a pixel shows where nothing was drawn, so the tests use it to mean empty
// canvas.
const Color4B BLACK(0, 0, 0, 255);
const Color4B RED(255, 0, 0, 255);
const Color4B GREEN(0, 255, 0, 255);
const Color4B BLUE(0, 0, 255, 255);
const Color4B WHITE(255, 255, 255, 255);

} // namespace

// A 30 x 30 picture with 10-pixel red borders (corners blue) and a green
// centre, stretched by nine-slice to 200 x 100: the borders keep 10 points,
// the centre stretches.
TEST(RenderTest, NineSliceKeepsBordersAndStretchesCentre) {
    TestHarness h(300, 200);
    std::string pic = h.makePicture("nine.png", 30, 30, [](int x, int y) {
        // The pattern is the same from either end in both directions, so the checks do not depend
        // on which picture row ends up on top.
        bool bx = x < 10 || x >= 20, by = y < 10 || y >= 20;
        if (bx && by) return BLUE;
        if (bx || by) return RED;
        return GREEN;
    });
    Scene* scene = Scene::create();
    Layout* box = Layout::create();
    box->setBackgroundImage(pic);
    box->setBackgroundImageScale9Enabled(true);
    box->setBackgroundImageCapInsets(Rect(10, 10, 10, 10));
    box->setContentSize(Size(200, 100));
    box->setPosition(Vec2(50, 50));
    scene->addChild(box);
    h.runScene(scene);
    h.renderFrame();

    // The box covers x 50 to 250 and y 50 to 150, so the green centre runs from 60 to 240 and from
    // 60 to 140. Plain stretching would widen the left border to 10 * 200 / 30, about 67 points,
    // and (62, 100) would be red.
    struct Case { Vec2 p; Color4B want; const char* what; };
    const Case cases[] = {
        {{52, 52}, BLUE, "bottom-left corner"},
        {{247, 147}, BLUE, "top-right corner"},
        {{55, 100}, RED, "left border, middle"},
        {{150, 145}, RED, "top border, middle"},
        {{245, 100}, RED, "right border keeps 10 points"},
        {{62, 100}, GREEN, "centre starts after 10 points"},
        {{150, 100}, GREEN, "centre"},
        {{238, 138}, GREEN, "centre near the top-right corner"},
        {{40, 100}, BLACK, "outside"},
    };
    for (const Case& c : cases) EXPECT_TRUE(colorIs(h.pixelAt(c.p, false), c.want)) << c.what;
}

// The same at two pixels per point, scaled by a parent and turned: borders
// stay 10 points of the node wide.
TEST(RenderTest, NineSliceUnderScaleAndRotation) {
    TestHarness h(600, 400, 320, Size(300, 200));
    std::string pic = h.makePicture("nine.png", 30, 30, [](int x, int y) {
        bool bx = x < 10 || x >= 20, by = y < 10 || y >= 20;
        return bx || by ? RED : GREEN;
    });
    Scene* scene = Scene::create();
    Node* holder = Node::create();
    holder->setPosition(Vec2(150, 100));
    scene->addChild(holder);
    Layout* box = Layout::create();
    box->setBackgroundImage(pic);
    box->setBackgroundImageScale9Enabled(true);
    box->setBackgroundImageCapInsets(Rect(10, 10, 10, 10));
    box->setContentSize(Size(100, 60));
    // With its middle on the holder's origin, the box turns and scales about (150, 100), which is
    // why the probes are written as offsets from that point.
    box->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    holder->addChild(box);
    h.runScene(scene);
    struct Case { float rotation; float scale; Vec2 p; Color4B want; };
    // The box is 100 wide, so its left edge is 50 points from the centre and the border reaches in
    // to 40: 46 is red and 38 green. At scale 2 the edge is at 100 and the border ends at 80,
    // which puts 86 and 78 on either side.
    const Case cases[] = {
        {0, 1, {150 - 46, 100}, RED},   // 4 points in from the left edge
        {0, 1, {150 - 38, 100}, GREEN}, // 12 points in
        {0, 2, {150 - 86, 100}, RED},   // 2x: the 10-point border is 20 points
        {0, 2, {150 - 78, 100}, GREEN},
        {90, 1, {150, 100 + 46}, RED},  // turned clockwise: the left edge is on top
        {90, 1, {150, 100 + 38}, GREEN},
    };
    for (const Case& c : cases) {
        holder->setRotation(c.rotation);
        holder->setScale(c.scale);
        EXPECT_TRUE(colorIs(h.pixelAt(c.p), c.want)) << c.rotation << " deg, scale " << c.scale;
    }
}

// A white picture on a sprite rotated 45 degrees clockwise and tinted red,
// at half opacity over a blue background.
TEST(RenderTest, RotatedTintedTranslucentQuad) {
    TestHarness h(200, 200);
    std::string pic = h.makePicture("white.png", 100, 20, [](int, int) { return WHITE; });
    Scene* scene = Scene::create();
    Layout* bg = Layout::create();
    bg->setContentSize(Size(200, 200));
    bg->setBackgroundColor(Color3B(0, 0, 255));
    scene->addChild(bg);
    Sprite* s = Sprite::create(pic);
    ASSERT_NE(s, nullptr);
    s->setPosition(Vec2(100, 100));
    s->setRotation(45.0f);
    s->setColor(Color3B(255, 0, 0));
    s->setOpacity(128);
    scene->addChild(s);
    h.runScene(scene);
    h.renderFrame();

    // Clockwise: the bar's right end goes down-right, its left end up-left.
    Color4B mix(128, 0, 127, 255);
    // The bar reaches 50 points along its length and 10 across from the centre. (130, 70) is about
    // 42 along it and so covered; (130, 130) is 42 across it, and (140, 100) about 28 across, so
    // both stay blue.
    EXPECT_TRUE(colorIs(h.pixelAt({100, 100}, false), mix, 4));
    EXPECT_TRUE(colorIs(h.pixelAt({130, 70}, false), mix, 4)) << "down-right along the bar";
    EXPECT_TRUE(colorIs(h.pixelAt({70, 130}, false), mix, 4)) << "up-left along the bar";
    EXPECT_TRUE(colorIs(h.pixelAt({130, 130}, false), BLUE)) << "a counter-clockwise bar would cover this";
    EXPECT_TRUE(colorIs(h.pixelAt({140, 100}, false), BLUE)) << "an unturned bar would cover this";

    // Changing angle, tint and opacity shows at once.
    s->setRotation(0);
    s->setColor(Color3B(0, 255, 0));
    s->setOpacity(255);
    // Leaving out the second argument draws the changed sprite; the next check then reads that
    // same frame.
    EXPECT_TRUE(colorIs(h.pixelAt({140, 100}), GREEN));
    EXPECT_TRUE(colorIs(h.pixelAt({130, 70}, false), BLUE));
}

TEST(RenderTest, GradientRunsFromTopToBottom) {
    TestHarness h(100, 100);
    Scene* scene = Scene::create();
    Layout* g = Layout::create();
    g->setContentSize(Size(100, 100));
    g->setBackgroundColor(Color3B(255, 0, 0), Color3B(0, 0, 255));
    scene->addChild(g);
    h.runScene(scene);
    h.renderFrame();
    // Over 100 points red and blue change by about 2.5 per point, so samples next to an edge are
    // already slightly off the pure colour. The wider tolerances below allow for that.
    Color4B top = h.pixelAt({50, 99}, false), mid = h.pixelAt({50, 50}, false), bottom = h.pixelAt({50, 1}, false);
    EXPECT_TRUE(colorIs(top, RED, 8));
    EXPECT_TRUE(colorIs(bottom, BLUE, 8));
    EXPECT_TRUE(colorIs(mid, Color4B(128, 0, 128, 255), 10));
}

TEST(RenderTest, OpacityAndTintCascadeIntoChildren) {
    TestHarness h(100, 100);
    Scene* scene = Scene::create();
    Layout* parent = Layout::create();
    parent->setContentSize(Size(100, 100));
    parent->setOpacity(0); // invisible parent, child fully transparent too
    Layout* child = Layout::create();
    child->setContentSize(Size(50, 50));
    child->setBackgroundColor(Color3B(255, 255, 255));
    parent->addChild(child);
    Layout* other = Layout::create();
    other->setContentSize(Size(50, 50));
    other->setPosition(Vec2(50, 50));
    other->setColor(Color3B(255, 0, 0)); // tint cascades: white child shows red
    Layout* otherChild = Layout::create();
    otherChild->setContentSize(Size(50, 50));
    otherChild->setBackgroundColor(Color3B(255, 255, 255));
    other->addChild(otherChild);
    scene->addChild(parent);
    scene->addChild(other);
    h.runScene(scene);
    h.renderFrame();
    EXPECT_TRUE(colorIs(h.pixelAt({25, 25}, false), BLACK));
    EXPECT_TRUE(colorIs(h.pixelAt({75, 75}, false), RED));
    // Shows that the black seen before came from the parent's opacity alone: the child itself is
    // untouched and turns white once the parent is opaque again.
    parent->setOpacity(255);
    EXPECT_TRUE(colorIs(h.pixelAt({25, 25}), WHITE));
}

TEST(RenderTest, ClippingLayoutHidesChildrenOutsideIt) {
    TestHarness h(100, 100);
    Scene* scene = Scene::create();
    Layout* clip = Layout::create();
    clip->setContentSize(Size(40, 40));
    clip->setPosition(Vec2(10, 10));
    clip->setClippingEnabled(true);
    Layout* big = Layout::create();
    big->setContentSize(Size(80, 80));
    big->setBackgroundColor(Color3B(0, 255, 0));
    clip->addChild(big);
    scene->addChild(clip);
    h.runScene(scene);
    h.renderFrame();
    // The clip area runs from 10 to 50 on both axes while the child reaches to 90. The point (30,
    // 55) is outside only vertically and (60, 60) on both axes; both would be green without
    // clipping.
    EXPECT_TRUE(colorIs(h.pixelAt({30, 30}, false), GREEN));
    EXPECT_TRUE(colorIs(h.pixelAt({60, 60}, false), BLACK));
    EXPECT_TRUE(colorIs(h.pixelAt({30, 55}, false), BLACK));
}

TEST(RenderTest, ImmediateLinesAndRectanglesInNodeCoordinates) {
    TestHarness h(100, 100);
    Scene* scene = Scene::create();
    DrawNode* d = DrawNode::create();
    d->setPosition(Vec2(20, 20));
    // With the node at (20, 20) the rectangle covers x 20 to 50 and y 20 to 30, so (55, 25) is
    // just past its right end.
    d->drawSolidRect(Vec2(0, 0), Vec2(30, 10), Color4F(1, 0, 0, 1));
    d->drawLine(Vec2(0, 40), Vec2(60, 40), Color4F(0, 1, 0, 1));
    scene->addChild(d);
    h.runScene(scene);
    h.renderFrame();
    EXPECT_TRUE(colorIs(h.pixelAt({35, 25}, false), RED));
    EXPECT_TRUE(colorIs(h.pixelAt({55, 25}, false), BLACK));
    // The one-pixel line lies at y = 60 (pixel row 39 or 40 from the top).
    Color4B a = h.pixelAtPx(50, 40), b = h.pixelAtPx(50, 39);
    // The line lies exactly on the border between the two pixel rows, so whichever one the
    // rounding picks is accepted.
    EXPECT_TRUE(near(a, GREEN) || near(b, GREEN));
}

TEST(RenderTest, LetterboxedShowAllMapsDesignPointsIntoTheFrame) {
    // Design 100 x 100 into 300 x 200: scale 2, 50-pixel bars left and right.
    TestHarness h(300, 200, 160, Size(100, 100));
    EXPECT_EQ(h.director()->getVisibleSize(), Size(100, 100));
    Scene* scene = Scene::create();
    EXPECT_EQ(scene->getContentSize(), Size(100, 100));
    Layout* full = Layout::create();
    full->setContentSize(Size(140, 100)); // reaches beyond the design area
    // Without clipping to the design area this would cover pixels 50 - 2 * 20 = 10 to 50 + 2 * 120
    // = 290, so the probes at 25 and 275 would be white.
    full->setPosition(Vec2(-20, 0));
    full->setBackgroundColor(Color3B(255, 255, 255));
    scene->addChild(full);
    h.runScene(scene);
    h.renderFrame();
    EXPECT_TRUE(colorIs(h.pixelAtPx(25, 100), BLACK)) << "left bar";
    EXPECT_TRUE(colorIs(h.pixelAtPx(275, 100), BLACK)) << "right bar";
    EXPECT_TRUE(colorIs(h.pixelAtPx(55, 5), WHITE));
    EXPECT_TRUE(colorIs(h.pixelAtPx(245, 195), WHITE));
    // The bar is taken off before the scale: (150 - 50) / 2 = 50. The point is the middle of the
    // frame, so its y is the same counted from the top or from the bottom.
    Vec2 w = h.director()->convertToWorld(Vec2(150, 100));
    EXPECT_NEAR(w.x, 50.0f, 0.01f);
    EXPECT_NEAR(w.y, 50.0f, 0.01f);
}

TEST(RenderTest, TextIsDrawnInsideItsBoxWithAlignment) {
    TestHarness h(200, 60);
    Scene* scene = Scene::create();
    Label* l = Label::create("WWWW", TestHarness::testFontPath(), 30);
    ASSERT_NE(l, nullptr);
    Size text = l->getTextSize();
    // A font that cannot be loaded gives an empty text size, and the pixel counts below would then
    // say nothing about alignment.
    ASSERT_GT(text.width, 20.0f);
    EXPECT_EQ(l->getContentSize(), text) << "sized to its text by default";
    // Adapting has to be off before a size is set, since an adapting label takes its size from its
    // text. The wide box leaves the free space that alignment needs.
    l->ignoreContentAdaptWithSize(false);
    l->setContentSize(Size(200, 60));
    l->setTextHorizontalAlignment(TextHAlignment::Right);
    l->setTextVerticalAlignment(TextVAlignment::Center);
    l->setTextColor(Color4B(255, 255, 0, 255));
    scene->addChild(l);
    h.runScene(scene);
    h.renderFrame();
    int litLeft = 0, litRight = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            Color4B c = h.pixelAtPx(x, y);
            // The thresholds count clearly yellow pixels and skip the faint ones at glyph edges.
            // The conditional picks which of the two counters is raised.
            if (c.r > 128 && c.g > 128 && c.b < 64) (x < 100 ? litLeft : litRight)++;
        }
    EXPECT_GT(litRight, 50) << "right-aligned text in the right half";
    // Holds only as long as the text is narrower than 100 points, so a longer string or a larger
    // size would reach into the left half.
    EXPECT_EQ(litLeft, 0);
}

// A digital face has no '#' or brackets; those come from the fallback font,
// on the same line and baseline, so "C#4" and "[invalid]" stay readable.
TEST(RenderTest, CharactersMissingFromAFontComeFromTheFallbackFont) {
    const std::string digital = "/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf";
    // The file is opened only to learn whether it exists. GTEST_SKIP returns from the test, so
    // nothing below runs without the font.
    if (std::FILE* f = std::fopen(digital.c_str(), "rb")) std::fclose(f);
    else GTEST_SKIP() << "no digital font installed";
    TestHarness h(200, 60);
    const std::string fallback = TestHarness::testFontPath();
    // The expected widths below are measured in this font, so they mean something only if the
    // harness has set it as the fallback.
    ASSERT_EQ(fontCache().getFallbackFont(), fallback);

    auto inkOf = [&](const std::string& text) {
        Scene* scene = Scene::create();
        Label* l = Label::create(text, digital, 40);
        l->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        l->setPosition(Vec2(5, 5));
        scene->addChild(l);
        h.runScene(scene);
        h.renderFrame();
        // The widest run of lit columns, in pixels (one pixel per point here).
        int first = -1, last = -1;
        // Dark columns between the first and the last lit one count too, so gaps between
        // characters do not shorten the result: first 7 and last 90 give 84. The inner break
        // leaves a column at its first lit pixel, and a blank canvas gives 0.
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 60; ++y)
                if (h.pixelAtPx(x, y).r > 128) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };

    const float hashInFallback = measureTextPoints("#", fallback, 40).width;
    EXPECT_NEAR(measureTextPoints("#", digital, 40).width, hashInFallback, 0.5f);
    const float one = measureTextPoints("1", digital, 40).width;
    // The fallback character takes its own width between the two digits, so the line is the sum of
    // the three; the tolerance leaves room for rounding.
    EXPECT_NEAR(measureTextPoints("1#1", digital, 40).width, 2 * one + hashInFallback, 1.0f);
    const float hashOneHash = measureTextPoints("#1#", digital, 40).width;
    // Ink is a little narrower than the measured width because glyphs have empty space at their
    // sides, hence the factor 0.8. Losing either outer character would leave much less.
    EXPECT_GT(inkOf("#1#"), hashOneHash * 0.8f) << "all three characters are drawn, side by side";
    EXPECT_LE(inkOf("#1#"), hashOneHash + 1.0f);

    // Two different widths show that these are real glyphs and not one box used for both, the
    // opposite of what is checked once the fallback is gone.
    EXPECT_NE(measureTextPoints("#", digital, 40).width, measureTextPoints("[", digital, 40).width);

    // Without a fallback both are the digital face's same placeholder box.
    fontCache().setFallbackFont(std::string());
    EXPECT_EQ(measureTextPoints("#", digital, 40).width, measureTextPoints("[", digital, 40).width);
    EXPECT_NEAR(measureTextPoints("1", digital, 40).width, one, 0.01f) << "characters it has are unchanged";
}

TEST(RenderTest, MissingPictureAndFontAreDrawnAsEmptyBoxes) {
    TestHarness h(100, 100);
    Scene* scene = Scene::create();
    // A missing picture still yields a sprite, only one with an empty texture size, so callers get
    // a usable node and not null.
    Sprite* s = Sprite::create("no-such-picture.png");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTextureSize(), Size::ZERO);
    Button* b = Button::create("no-such-button.png");
    // There is no picture to take a size from, so the button gets one by hand; otherwise there
    // would be no box to look for.
    b->ignoreContentAdaptWithSize(false);
    b->setContentSize(Size(40, 40));
    Label* l = Label::create("text", "no-such-font.ttf", 12);
    EXPECT_EQ(l->getTextSize(), Size::ZERO);
    scene->addChild(s);
    scene->addChild(b);
    scene->addChild(l);
    h.runScene(scene);
    h.renderFrame();
    // Drawing twice also covers the case where the missing files have already been met in an
    // earlier frame.
    h.renderFrame();
    // The box outline is grey; the inside stays clear.
    EXPECT_TRUE(colorIs(h.pixelAt({20, 20}, false), BLACK));
    // Column 0 of row 99 is the bottom-left pixel of the canvas, where the corner of the button's
    // outline lies.
    Color4B edge = h.pixelAtPx(0, 99);
    EXPECT_GT(edge.r, 60);
}

TEST(RenderTest, ScreenshotIsWritten) {
    TestHarness h(64, 32);
    Scene* scene = Scene::create();
    h.runScene(scene);
    h.renderFrame();
    std::string path = h.tempDir() + "/shot.png";
    ASSERT_TRUE(h.saveScreenshot(path));
    // Loading the file back proves that it is a readable picture of the full canvas size, not
    // merely that something was written.
    Sprite* s = Sprite::create(path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTextureSize(), Size(64, 32));
}

// The canvas background: a picture stretched over the canvas, added onto
// what lies below it.
TEST(RenderTest, AdditiveSpriteAddsItsColour) {
    TestHarness h(100, 100);
    std::string pic = h.makePicture("dim.png", 10, 10, [](int, int) { return Color4B(100, 0, 0, 255); });
    Scene* scene = Scene::create();
    Layout* bg = Layout::create();
    bg->setContentSize(Size(100, 100));
    bg->setBackgroundColor(Color3B(0, 0, 100));
    scene->addChild(bg);
    Sprite* s = Sprite::create(pic);
    s->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    s->setPosition(Vec2(0, 100));
    // The factors 50 / 10 = 5 and 100 / 10 = 10 stretch the picture over the left half only, so
    // the right half keeps the plain background for comparison.
    s->setScale(50.0f / s->getTextureSize().width, 100.0f / s->getTextureSize().height);
    s->setBlendMode(BlendMode::Additive);
    scene->addChild(s);
    h.runScene(scene);
    // Adding gives (100, 0, 0) + (0, 0, 100) = (100, 0, 100); ordinary drawing of this opaque
    // picture would have replaced the blue and left (100, 0, 0).
    EXPECT_TRUE(colorIs(h.pixelAt({25, 50}), Color4B(100, 0, 100, 255)));
    EXPECT_TRUE(colorIs(h.pixelAt({75, 50}, false), Color4B(0, 0, 100, 255)));
}

TEST(RenderTest, ButtonShowsPressedAndDisabledPictures) {
    TestHarness h(100, 100);
    std::string normal = h.makePicture("n.png", 8, 8, [](int, int) { return RED; });
    std::string pressed = h.makePicture("p.png", 8, 8, [](int, int) { return GREEN; });
    std::string disabled = h.makePicture("d.png", 8, 8, [](int, int) { return BLUE; });
    Scene* scene = Scene::create();
    Button* b = Button::create(normal, pressed, disabled);
    EXPECT_EQ(b->getContentSize(), Size(8, 8)) << "sized to its picture while adapting";
    b->ignoreContentAdaptWithSize(false);
    b->setContentSize(Size(40, 40));
    b->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    b->setPosition(Vec2(50, 50));
    scene->addChild(b);
    h.runScene(scene);
    EXPECT_TRUE(colorIs(h.pixelAt({50, 50}), RED));
    // The button covers 30 to 70 on both axes. One touch is followed from here to touchEnded: it
    // has to begin on the button for the later move back inside to show the pressed picture again.
    h.touchBegan({50, 50});
    EXPECT_TRUE(colorIs(h.pixelAt({50, 50}), GREEN));
    h.touchMoved({95, 95}); // off the button: normal again while still held
    EXPECT_TRUE(colorIs(h.pixelAt({50, 50}), RED));
    h.touchMoved({55, 50});
    EXPECT_TRUE(colorIs(h.pixelAt({50, 50}), GREEN));
    h.touchEnded({55, 50});
    EXPECT_TRUE(colorIs(h.pixelAt({50, 50}), RED));
    b->setEnabled(false);
    EXPECT_TRUE(colorIs(h.pixelAt({50, 50}), BLUE));
    h.touchBegan({50, 50});
    EXPECT_TRUE(colorIs(h.pixelAt({50, 50}), BLUE)) << "a disabled button takes no touch";
    h.touchEnded({50, 50});
}

TEST(RenderTest, MirroredPicturesByFlagOrNegativeScale) {
    TestHarness h(100, 100);
    std::string pic = h.makePicture("halves.png", 20, 10, [](int x, int) { return x < 10 ? RED : GREEN; });
    struct Case { bool flagX; float scaleX; float scaleY; Color4B left; };
    // The flag and a negative scale each mirror once, so both together cancel and red is on the
    // left again. The size and sign of the scale must not affect each other.
    const Case cases[] = {
        {false, 1, 1, RED},
        {true, 1, 1, GREEN},
        {false, -1, 1, GREEN},
        {true, -1, 1, RED},
        {false, 2, 3, RED},
        {false, -2, 3, GREEN},
    };
    for (const Case& c : cases) {
        Scene* scene = Scene::create();
        Sprite* s = Sprite::create(pic);
        s->setPosition(Vec2(50, 50));
        s->setFlippedX(c.flagX);
        s->setScale(c.scaleX, c.scaleY);
        scene->addChild(s);
        h.runScene(scene);
        // Half the drawn width is 10 * |scaleX|, so this is the middle of each half: for -2 it is
        // 10, which probes x = 40 and x = 60. The absolute value keeps the first probe on the left
        // of the screen.
        float quarter = 5.0f * std::fabs(c.scaleX);
        EXPECT_TRUE(colorIs(h.pixelAt({50 - quarter, 50}), c.left)) << c.flagX << " " << c.scaleX;
        EXPECT_TRUE(colorIs(h.pixelAt({50 + quarter, 50}, false), near(c.left, RED) ? GREEN : RED))
            << c.flagX << " " << c.scaleX;
    }
}

// Opaque pictures and colours at full alpha are copied rather than blended;
// whatever is faded, turned, partly transparent or stretched from a faded
// picture must still let the blue below show through, as blending gives it.
TEST(RenderTest, OpaqueDrawsGiveWhatBlendingGives) {
    TestHarness h(100, 100);
    const std::string opaque = h.makePicture("opaque.png", 40, 40, [](int, int) { return RED; });
    const std::string halfClear =
        h.makePicture("half.png", 40, 40, [](int, int) { return Color4B(255, 0, 0, 128); });
    const Color4B mix(128, 0, 127, 255);
    struct Case {
        const char* what;
        // A function and not a ready node, because created nodes are autoreleased and live on only
        // if something holds them when the pool is drained. Each is made right where it is added
        // to its scene.
        std::function<Node*()> make;
        Vec2 probe;
        Color4B want;
    };
    auto sprite = [](const std::string& pic, uint8_t opacity, float rotation) {
        Sprite* s = Sprite::create(pic);
        s->setPosition(Vec2(50, 50));
        s->setOpacity(opacity);
        s->setRotation(rotation);
        return s;
    };
    auto nineSlice = [&](uint8_t opacity) {
        Layout* box = Layout::create();
        box->setBackgroundImage(opaque);
        box->setBackgroundImageScale9Enabled(true);
        // Leaves 10-pixel borders around a 20-pixel middle. The box spans 10 to 90 by 20 to 80, so
        // the probe at (50, 50) lands in the stretched middle.
        box->setBackgroundImageCapInsets(Rect(10, 10, 20, 20));
        box->setContentSize(Size(80, 60));
        box->setPosition(Vec2(10, 20));
        box->setOpacity(opacity);
        return box;
    };
    auto rect = [](float alpha) {
        DrawNode* d = DrawNode::create();
        d->drawSolidRect(Vec2(20, 20), Vec2(80, 80), Color4F(1, 0, 0, alpha));
        return d;
    };
    // The probe beside a corner, (67, 67), is 17 from the centre on each axis. The unturned square
    // reaches 20 and would cover it, but after 45 degrees its side faces that way and the distance
    // is about 24, so blue must show.
    const Case cases[] = {
        {"opaque picture", [&] { return sprite(opaque, 255, 0); }, {50, 50}, RED},
        {"opaque picture faded", [&] { return sprite(opaque, 128, 0); }, {50, 50}, mix},
        {"opaque picture turned: its centre", [&] { return sprite(opaque, 255, 45); }, {50, 50}, RED},
        {"opaque picture turned: beside a corner", [&] { return sprite(opaque, 255, 45); }, {67, 67}, BLUE},
        {"opaque picture turned and faded", [&] { return sprite(opaque, 128, 45); }, {50, 50}, mix},
        {"half-transparent picture", [&] { return sprite(halfClear, 255, 0); }, {50, 50}, mix},
        {"nine-slice of an opaque picture", [&] { return nineSlice(255); }, {50, 50}, RED},
        {"nine-slice of an opaque picture, faded", [&] { return nineSlice(128); }, {50, 50}, mix},
        {"opaque rectangle", [&] { return rect(1.0f); }, {50, 50}, RED},
        {"half-transparent rectangle", [&] { return rect(0.5f); }, {50, 50}, mix},
    };
    for (const Case& c : cases) {
        Scene* scene = Scene::create();
        Layout* bg = Layout::create();
        bg->setContentSize(Size(100, 100));
        bg->setBackgroundColor(Color3B(0, 0, 255));
        scene->addChild(bg);
        scene->addChild(c.make());
        h.runScene(scene);
        EXPECT_TRUE(colorIs(h.pixelAt(c.probe), c.want, 4)) << c.what;
    }
    // One-pixel lines, opaque and half-transparent, across the blue.
    Scene* scene = Scene::create();
    Layout* bg = Layout::create();
    bg->setContentSize(Size(100, 100));
    bg->setBackgroundColor(Color3B(0, 0, 255));
    scene->addChild(bg);
    DrawNode* d = DrawNode::create();
    // The half puts the line on the centre of pixel column 30, away from the border between two
    // columns.
    d->drawLine(Vec2(30.5f, 0), Vec2(30.5f, 100), Color4F(1, 0, 0, 1));
    d->drawLine(Vec2(70.5f, 0), Vec2(70.5f, 100), Color4F(1, 0, 0, 0.5f));
    scene->addChild(d);
    h.runScene(scene);
    h.renderFrame();
    // Takes the pixel with the most red among the three columns around x0, so a line that lands
    // one column to the side still passes.
    auto darkestRed = [&](int x0) {
        Color4B best = h.pixelAtPx(x0 - 1, 50);
        for (int x = x0 - 1; x <= x0 + 1; ++x)
            if (h.pixelAtPx(x, 50).r > best.r) best = h.pixelAtPx(x, 50);
        return best;
    };
    EXPECT_TRUE(colorIs(darkestRed(30), RED)) << "opaque line";
    EXPECT_TRUE(colorIs(darkestRed(70), mix, 4)) << "half-transparent line";
}

// What an opaque panel covers is not drawn at all; what lies beside it, above it
// in the list, or under it while it is faded, still shows.
TEST(RenderTest, AnOpaquePanelHidesOnlyWhatIsBelowIt) {
    TestHarness h(200, 100);
    const std::string red = h.makePicture("red.png", 120, 80, [](int, int) { return RED; });
    const std::string green = h.makePicture("green.png", 16, 16, [](int, int) { return GREEN; });
    const std::string veil = h.makePicture("veil.png", 40, 40, [](int, int) { return Color4B(255, 255, 255, 128); });
    // The same scene is drawn with an opaque and a faded panel, so skipping covered pictures must
    // depend on the panel's opacity and not just on its place in the list.
    for (const uint8_t panelOpacity : {uint8_t(255), uint8_t(128)}) {
        Scene* scene = Scene::create();
        Sprite* below = Sprite::create(red);
        below->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        below->setPosition(Vec2(0, 10));
        scene->addChild(below);
        Layout* panel = Layout::create();
        panel->setBackgroundImage(green);
        panel->setBackgroundImageScale9Enabled(true);
        panel->setContentSize(Size(140, 100));
        // The panel covers x 60 to 200 over the full height, and the red picture x 0 to 120 and y
        // 10 to 90. They overlap from 60 to 120, so the red must stay visible left of 60 in both
        // passes.
        panel->setPosition(Vec2(60, 0));
        panel->setOpacity(panelOpacity);
        scene->addChild(panel);
        Sprite* above = Sprite::create(veil);
        above->setPosition(Vec2(120, 50));
        scene->addChild(above);
        h.runScene(scene);
        const bool opaque = panelOpacity == 255;
        const std::string what = opaque ? "opaque panel: " : "faded panel: ";
        EXPECT_TRUE(colorIs(h.pixelAt({30, 50}), RED)) << what << "beside the panel";
        EXPECT_TRUE(colorIs(h.pixelAt({30, 95}, false), BLACK)) << what << "nothing drawn there";
        // Faded green over red leaves 255 - 128 = 127 of the red and adds 128 of green.
        EXPECT_TRUE(colorIs(h.pixelAt({80, 50}, false), opaque ? GREEN : Color4B(127, 128, 0, 255), 4))
            << what << "under the panel";
        // The red picture ends at x = 120, so only the panel lies under the veil here. Half-clear
        // white over full green gives (128, 255, 128); over the faded panel's green of 128 it
        // gives 128 + 128 * 127 / 255, about 192.
        EXPECT_TRUE(colorIs(h.pixelAt({120, 50}, false), opaque ? Color4B(128, 255, 128, 255) : Color4B(128, 192, 128, 255), 4))
            << what << "above the panel";
    }
}
