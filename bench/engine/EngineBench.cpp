// Frames of the engine at several scene sizes: drawing offscreen (the
// software renderer of the tests), drawing and showing in a window under X
// (a private Xvfb when no display is set), a frame where nothing changed,
// the cost of controls outside the view, and the touch-down dispatch.
#include "bench/support/ControlScene.h"
#include "bench/support/XDisplay.h"

#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/Renderer.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "engine/TestHarness.h"
#include "engine/Widget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace zeng;

namespace {

double minOf(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }
// With --benchmark_repetitions=N the min and max of the runs come with the median.
#define ZENG_BENCH(fn) BENCHMARK(fn)->ComputeStatistics("min", minOf)->ComputeStatistics("max", maxOf)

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

// Every picture changes every frame, so every frame draws everything.
void BM_FrameOf500Widgets(benchmark::State& state) {
    TestHarness h(1280, 800);
    Scene* scene = Scene::create();
    buildScene(h, scene);
    h.runScene(scene);
    h.renderFrame(); // warm the picture and text caches
    std::vector<Node*> controls(scene->getChildren().begin(), scene->getChildren().end());
    int frame = 0;
    for (auto _ : state) {
        // The same pictures, moved by a pixel and back: drawn as before, but
        // nothing can be kept from the last frame.
        ++frame;
        for (Node* c : controls) c->setPositionX(c->getPositionX() + ((frame & 1) ? 1.0f : -1.0f));
        h.director()->render();
    }
    state.counters["draw_calls"] = h.director()->getRenderer()->getDrawCalls();
}
ZENG_BENCH(BM_FrameOf500Widgets)->Unit(benchmark::kMillisecond);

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
ZENG_BENCH(BM_FrameAllPicturesTurning)->Unit(benchmark::kMillisecond);

// The same full frame with only one kind of content, to see where the time goes.
void BM_FrameParts(benchmark::State& state) {
    TestHarness h(1280, 800);
    Scene* scene = Scene::create();
    buildScene(h, scene, int(state.range(0)));
    h.runScene(scene);
    h.renderFrame();
    std::vector<Node*> controls(scene->getChildren().begin(), scene->getChildren().end());
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (Node* c : controls) c->setPositionX(c->getPositionX() + ((frame & 1) ? 1.0f : -1.0f));
        h.director()->render();
    }
}
ZENG_BENCH(BM_FrameParts)->Arg(0)->Arg(PANELS)->Arg(PICTURES)->Arg(PICTURES | UNTURNED)->Arg(LABELS)->Unit(benchmark::kMillisecond);

// --- Scenes of N controls -------------------------------------------------------

struct ControlBench {
    explicit ControlBench(int controls, int extraOffscreen = 0) : h(1280, 800) {
        zunobench::writeControlPictures(h.tempDir());
        scene = Scene::create();
        all = zunobench::addControls(scene, controls, zunobench::benchFont());
        if (extraOffscreen > 0)
            zunobench::addControlsAt(scene, extraOffscreen, zunobench::benchFont(), Vec2(1400, 780));
        mover = zunobench::addControls(scene, 1, zunobench::benchFont()).front();
        h.runScene(scene);
        h.renderFrame();
    }
    void moveOne(int frame) { mover->setPosition(Vec2(float(200 + (frame * 4) % 600), 400.0f)); }
    TestHarness h;
    Scene* scene = nullptr;
    std::vector<Layout*> all;
    Layout* mover = nullptr;
};

// Nothing changed since the last frame.
void BM_IdleFrame(benchmark::State& state) {
    ControlBench b(int(state.range(0)));
    for (auto _ : state) b.h.director()->render();
}
ZENG_BENCH(BM_IdleFrame)->Arg(0)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One control moves every frame; drawn offscreen.
void BM_FrameOneMoving(benchmark::State& state) {
    ControlBench b(int(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        b.moveOne(++frame);
        b.h.director()->render();
    }
}
ZENG_BENCH(BM_FrameOneMoving)->Arg(0)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMicrosecond);

// 50 controls on screen, one of them moving, and N more beside the view.
void BM_OffscreenControls(benchmark::State& state) {
    ControlBench b(50, int(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        b.moveOne(++frame);
        b.h.director()->render();
    }
    state.counters["offscreen"] = double(state.range(0));
}
ZENG_BENCH(BM_OffscreenControls)->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// A press and release on the topmost of N controls.
void BM_TouchDown(benchmark::State& state) {
    ControlBench b(int(state.range(0)));
    Layout* target = b.all.empty() ? b.mover : b.all.back();
    Vec2 p = target->convertToWorldSpace(Vec2(48, 32));
    int taps = 0;
    target->addTouchEventListener([&](Ref*, Widget::TouchEventType t) {
        if (t == Widget::TouchEventType::BEGAN) ++taps;
    });
    for (auto _ : state) {
        b.h.touchBegan(p, 1);
        b.h.touchEnded(p, 1);
    }
    if (taps == 0) state.SkipWithError("the control got no touch");
}
ZENG_BENCH(BM_TouchDown)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// --- In a window: drawn and shown -------------------------------------------------

zunobench::XDisplay* display() {
    static std::unique_ptr<zunobench::XDisplay> d;
    if (!d) {
        d.reset(new zunobench::XDisplay());
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    return d->ok() ? d.get() : nullptr;
}

struct WindowBench {
    explicit WindowBench(int controls) {
        Director::destroyInstance();
        d = Director::getInstance();
        ok = display() && d->createWindowView("zeng frame bench", 1280, 800);
        if (!ok) return;
        d->setDesignResolutionSize(1280, 800);
        dir = (std::filesystem::temp_directory_path() / ("zeng-frame-bench-" + std::to_string(getpid()))).string();
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        zunobench::writeControlPictures(dir);
        scene = Scene::create();
        all = zunobench::addControls(scene, controls, zunobench::benchFont());
        mover = zunobench::addControls(scene, 1, zunobench::benchFont()).front();
        d->runWithScene(scene);
        for (int i = 0; i < 3; ++i) d->runFrame(1.0f / 60);
        d->waitFramesShown();
    }
    ~WindowBench() {
        Director::destroyInstance();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    Director* d = nullptr;
    bool ok = false;
    std::string dir;
    Scene* scene = nullptr;
    std::vector<Layout*> all;
    Layout* mover = nullptr;
};

void BM_WindowFrameOneMoving(benchmark::State& state) {
    WindowBench b(int(state.range(0)));
    if (!b.ok) {
        state.SkipWithError("no window");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        b.mover->setPosition(Vec2(float(200 + (frame * 4) % 600), 400.0f));
        b.d->render();
        b.d->waitFramesShown();
    }
}
ZENG_BENCH(BM_WindowFrameOneMoving)->Arg(0)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole canvas pans by a point every frame: everything is drawn and shown.
void BM_WindowFramePanning(benchmark::State& state) {
    WindowBench b(int(state.range(0)));
    if (!b.ok) {
        state.SkipWithError("no window");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (Layout* c : b.all) c->setPositionX(c->getPositionX() + ((frame & 1) ? 1.0f : -1.0f));
        b.mover->setPositionX(b.mover->getPositionX() + ((frame & 1) ? 1.0f : -1.0f));
        b.d->render();
        b.d->waitFramesShown();
    }
}
ZENG_BENCH(BM_WindowFramePanning)->Arg(0)->Arg(50)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowIdleFrame(benchmark::State& state) {
    WindowBench b(int(state.range(0)));
    if (!b.ok) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        b.d->render();
        b.d->waitFramesShown();
    }
}
ZENG_BENCH(BM_WindowIdleFrame)->Arg(250)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
