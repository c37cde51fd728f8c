/*
 * Draws two small pictures to PNG files and fills a node with controls built from them, giving a
 * benchmark a repeatable scene. writeControlPictures has to run before either add function,
 * because makeControl names the pictures without a directory and relies on the search path added
 * there. Both add functions build the same controls from the index alone and differ only in the
 * grid; the returned pointers are in index order.
 */
#include "bench/support/ControlScene.h"

#include "engine/Label.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"

#include <SDL.h>
#include <SDL_image.h>

#include <functional>
#include <unistd.h>

namespace zunobench {

namespace {

void writePicture(const std::string& path, int w, int h, const std::function<zeng::Color4B(int, int)>& pixel) {
    // RGBA32 names a byte order, red first on little and big endian alike, so the pixel bytes can
    // be stored one by one.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            zeng::Color4B c = pixel(x, y);
            auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

zeng::Layout* makeControl(int i, const std::string& font) {
    zeng::Layout* control = zeng::Layout::create();
    control->setContentSize(zeng::Size(96, 64));
    control->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    control->setBackgroundImage("bench-panel.png");
    control->setBackgroundImageScale9Enabled(true);
    // The insets match the 8 pixel border of the 64 x 64 panel: 8 + 48 = 56, where the right and
    // bottom border begins, so the corners keep their size when the panel is stretched.
    control->setBackgroundImageCapInsets(zeng::Rect(8, 8, 48, 48));
    control->setTouchEnabled(true);
    zeng::Sprite* s = zeng::Sprite::create("bench-knob.png");
    s->setPosition(zeng::Vec2(30, 32));
    // The angle wraps below 270: control 40 gets 280 % 270 = 10.
    s->setRotation(float(i * 7 % 270));
    s->setColor(zeng::Color3B(0, 200, 80));
    control->addChild(s);
    zeng::Label* name = zeng::Label::create("Slider " + std::to_string(i % 50), font, 12);
    name->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    name->setPosition(zeng::Vec2(4, 62));
    name->setTextColor(zeng::Color4B(0, 0, 0, 255));
    control->addChild(name);
    return control;
}

} // namespace

void writeControlPictures(const std::string& directory) {
    writePicture(directory + "/bench-panel.png", 64, 64, [](int x, int y) {
        bool border = x < 8 || y < 8 || x >= 56 || y >= 56;
        return border ? zeng::Color4B(90, 90, 90, 255) : zeng::Color4B(30, 30, 30, 230);
    });
    writePicture(directory + "/bench-knob.png", 48, 48, [](int x, int y) {
        int dx = x - 24, dy = y - 24;
        return dx * dx + dy * dy < 22 * 22 ? zeng::Color4B(200, 200, 200, 255) : zeng::Color4B(0, 0, 0, 0);
    });
    zeng::ResourcePaths::getInstance()->addSearchPath(directory);
}

std::vector<zeng::Layout*> addControls(zeng::Node* parent, int count, const std::string& font) {
    std::vector<zeng::Layout*> out;
    for (int i = 0; i < count; ++i) {
        zeng::Layout* control = makeControl(i, font);
        int layer = i / 250;
        // Control 260 is in layer 1, column 10, row 0, so it lands at x = 500 + 7 and y = 800 - 5.
        control->setPosition(
            zeng::Vec2(float((i % 25) * 50 + layer * 7), float(800 - ((i / 25) % 10) * 78 - layer * 5)));
        parent->addChild(control, 10);
        out.push_back(control);
    }
    return out;
}

std::vector<zeng::Layout*> addControlsAt(zeng::Node* parent, int count, const std::string& font,
                                         const zeng::Vec2& origin) {
    std::vector<zeng::Layout*> out;
    for (int i = 0; i < count; ++i) {
        zeng::Layout* control = makeControl(i, font);
        // Rows go on downwards without layers, so control 30 sits 500 right of and 70 below
        // origin.
        control->setPosition(origin + zeng::Vec2(float((i % 25) * 100), float(-(i / 25) * 70)));
        parent->addChild(control, 10);
        out.push_back(control);
    }
    return out;
}

std::string benchFont() {
    const char* fonts[] = {"/usr/share/fonts/truetype/open-sans/OpenSans-CondLight.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    for (const char* f : fonts)
        if (access(f, R_OK) == 0) return f;
    // With neither file readable the first path is returned anyway, so the result is never empty.
    return fonts[0];
}

} // namespace zunobench
