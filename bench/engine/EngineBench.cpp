// One frame (visit and draw, software renderer) of a scene of 500 widgets
// with pictures and text, as a full canvas of controls would be.
#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/TestHarness.h"
#include "engine/Widget.h"

#include <benchmark/benchmark.h>

using namespace zeng;

namespace {

enum Parts { PANELS = 1, PICTURES = 2, LABELS = 4, ALL = 7, UNTURNED = 8 };

void buildScene(TestHarness& h, Scene* scene, int parts = ALL) {
    std::string panel = h.makePicture("panel.png", 64, 64, [](int x, int y) {
        bool border = x < 8 || y < 8 || x >= 56 || y >= 56;
        return border ? Color4B(90, 90, 90, 255) : Color4B(30, 30, 30, 230);
    });
    std::string knob = h.makePicture("knob.png", 48, 48, [](int x, int y) {
        int dx = x - 24, dy = y - 24;
        return dx * dx + dy * dy < 22 * 22 ? Color4B(200, 200, 200, 255) : Color4B(0, 0, 0, 0);
    });
    std::string font = TestHarness::testFontPath();
    // 250 controls of two widgets each: a nine-slice panel with a picture
    // (sprite) and a name label inside.
    for (int i = 0; i < 250; ++i) {
        Layout* control = Layout::create();
        control->setContentSize(Size(96, 64));
        control->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        control->setPosition(Vec2(float((i % 25) * 50), float(800 - (i / 25) * 78)));
        if (parts & PANELS) control->setBackgroundImage(panel);
        control->setBackgroundImageScale9Enabled(true);
        control->setBackgroundImageCapInsets(Rect(8, 8, 48, 48));
        control->setTouchEnabled(true);
        Sprite* s = Sprite::create(knob);
        s->setPosition(Vec2(30, 32));
        if (!(parts & UNTURNED)) s->setRotation(float(i * 7 % 270));
        s->setColor(Color3B(0, 200, 80));
        if (parts & PICTURES) control->addChild(s);
        Label* name = Label::create("Slider " + std::to_string(i % 50), font, 12);
        name->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        name->setPosition(Vec2(4, 62));
        name->setTextColor(Color4B(0, 0, 0, 255));
        if (parts & LABELS) control->addChild(name);
        scene->addChild(control, 10);
    }
}

void BM_FrameOf500Widgets(benchmark::State& state) {
    TestHarness h(1280, 800);
    Scene* scene = Scene::create();
    buildScene(h, scene);
    h.runScene(scene);
    h.renderFrame(); // warm the picture and text caches
    for (auto _ : state) {
        h.director()->render();
    }
    state.counters["draw_calls"] = h.director()->getRenderer()->getDrawCalls();
}
BENCHMARK(BM_FrameOf500Widgets)->Unit(benchmark::kMillisecond);

// The worst case for the caches: every picture turns to a new angle every
// frame (as if all 250 knobs were played at once).
void BM_FrameAllPicturesTurning(benchmark::State& state) {
    TestHarness h(1280, 800);
    Scene* scene = Scene::create();
    buildScene(h, scene);
    h.runScene(scene);
    h.renderFrame();
    std::vector<Node*> pictures;
    for (Node* control : scene->getChildren()) pictures.push_back(control->getChildren().front());
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 1.3f;
        float a = angle;
        for (Node* p : pictures) p->setRotation(a += 7.0f);
        h.director()->render();
    }
}
BENCHMARK(BM_FrameAllPicturesTurning)->Unit(benchmark::kMillisecond);

// The same frame with only one kind of content, to see where the time goes.
void BM_FrameParts(benchmark::State& state) {
    TestHarness h(1280, 800);
    Scene* scene = Scene::create();
    buildScene(h, scene, int(state.range(0)));
    h.runScene(scene);
    h.renderFrame();
    for (auto _ : state) h.director()->render();
}
BENCHMARK(BM_FrameParts)->Arg(0)->Arg(PANELS)->Arg(PICTURES)->Arg(PICTURES | UNTURNED)->Arg(LABELS)->Unit(benchmark::kMillisecond);

} // namespace
