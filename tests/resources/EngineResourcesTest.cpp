// The built pictures as the engine sees them: found through its search paths,
// uploaded at their manifest size, and tinted pictures showing the control colour.
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/TestHarness.h"
#include "engine/Widget.h"
#include "tests/resources/PictureManifest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::vector<zunotest::PictureEntry> LoadManifest() {
    std::vector<zunotest::PictureEntry> e;
    std::string error;
    EXPECT_TRUE(zunotest::LoadPictureManifest(ZUNO_PICTURE_MANIFEST, e, error)) << error;
    return e;
}

} // namespace

TEST(EngineResources, RendererLoadsEveryPictureAtItsSize) {
    zeng::TestHarness h(320, 240);
    zeng::Renderer* r = h.director()->getRenderer();
    ASSERT_NE(r, nullptr);
    const auto manifest = LoadManifest();
    ASSERT_FALSE(manifest.empty());
    for (const auto& e : manifest) {
        SCOPED_TRACE(e.name);
        zeng::Texture* t = r->getTexture(e.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getPixelsWide(), e.width);
        EXPECT_EQ(t->getPixelsHigh(), e.height);
    }
}

// Tinted pictures drawn with a control colour show that colour: a knob's full
// ring overlay and a pad, stretched the way the controls stretch them.
TEST(EngineResources, TintedPicturesShowTheControlColour) {
    struct Case {
        const char* picture;
        zeng::Color3B colour;
        zeng::Vec2 probe;  // a point on the drawn shape, in the 128 x 128 widget
    };
    const Case cases[] = {
        {"knobVOL17.png", zeng::Color3B(0, 170, 211), zeng::Vec2(64.0f, 64.0f + 128.0f * 168.0f / 384.0f)},
        {"knobVOL17.png", zeng::Color3B(243, 80, 172), zeng::Vec2(64.0f - 128.0f * 168.0f / 384.0f, 64.0f)},
        {"padDefault.png", zeng::Color3B(231, 0, 76), zeng::Vec2(64.0f, 40.0f)},
        {"switchSlider.png", zeng::Color3B(166, 206, 57), zeng::Vec2(30.0f, 64.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        zeng::TestHarness h(256, 256, 160, zeng::Size(128, 128));
        auto* scene = zeng::Scene::create();
        auto* w = zeng::Layout::create();
        w->setAnchorPoint(zeng::Vec2(0, 0));
        w->setPosition(zeng::Vec2(0, 0));
        w->setContentSize(zeng::Size(128, 128));
        w->setBackgroundImage(c.picture);
        w->setBackgroundImageScale9Enabled(true);
        w->setColor(c.colour);
        scene->addChild(w);
        h.runScene(scene);
        const zeng::Color4B px = h.pixelAt(c.probe);
        // Light greys multiplied by the colour: the hue of the colour, at most as
        // bright, and not much darker.
        EXPECT_LE(px.r, c.colour.r + 2);
        EXPECT_LE(px.g, c.colour.g + 2);
        EXPECT_LE(px.b, c.colour.b + 2);
        EXPECT_GE(px.r + px.g + px.b, (c.colour.r + c.colour.g + c.colour.b) * 6 / 10);
    }
}
