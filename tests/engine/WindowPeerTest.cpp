// A real window under a private X server (Xvfb): the frames the render
// thread shows reach the window, only changes are shown again, and a click
// sent through the X server reaches the widget under it.
#include "bench/support/XDisplay.h"

#include "engine/Director.h"
#include "engine/Widget.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

using namespace zeng;

namespace {

const char* kTitle = "zeng window peer test";

class WindowPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY"); // our own server, whatever the session has
        xvfb.reset(new zunobench::XDisplay(640, 480));
        if (!xvfb->ok()) GTEST_SKIP() << "Xvfb cannot be started";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        Director::destroyInstance();
        d = Director::getInstance();
        ASSERT_TRUE(d->createWindowView(kTitle, 320, 240));
        scene = Scene::create();
        square = Layout::create();
        square->setContentSize(Size(40, 40));
        square->setPosition(Vec2(10, 10));
        square->setBackgroundColor(Color3B(250, 0, 0));
        square->setTouchEnabled(true);
        scene->addChild(square);
        d->runWithScene(scene);
        x = XOpenDisplay(xvfb->name().c_str());
        ASSERT_NE(x, nullptr);
        for (int i = 0; i < 300 && !window; ++i) {
            d->runFrame(1.0f / 60);
            window = zunobench::findWindowByTitle(x, kTitle);
        }
        ASSERT_NE(window, 0u);
        settle();
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        Director::destroyInstance();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        xvfb.reset();
    }
    // Frames run until the window has been mapped and what was drawn is shown.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            d->runFrame(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        d->waitFramesShown();
        XSync(x, False);
    }
    // The window's pixel at (px, py), top-left origin, as the X server has it.
    uint32_t windowPixel(int px, int py) {
        XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xdeadbeef;
        uint32_t v = uint32_t(XGetPixel(image, 0, 0)) & 0xffffffu;
        XDestroyImage(image);
        return v;
    }
    std::unique_ptr<zunobench::XDisplay> xvfb;
    Director* d = nullptr;
    Scene* scene = nullptr;
    Layout* square = nullptr;
    Display* x = nullptr;
    Window window = 0;
};

} // namespace

TEST_F(WindowPeerTest, ShownFramesReachTheWindowAndOnlyChangesAreShownAgain) {
    // The square sits 10 points from the bottom-left corner (points are pixels here).
    EXPECT_EQ(windowPixel(20, 240 - 20), 0xfa0000u);
    EXPECT_EQ(windowPixel(100, 100), 0x000000u);
    const unsigned long shown = d->getShownFrames();
    settle();
    EXPECT_EQ(d->getShownFrames(), shown) << "frames without changes were shown";
    square->setPosition(Vec2(200, 150));
    settle();
    EXPECT_EQ(d->getShownFrames(), shown + 1);
    EXPECT_LT(d->getLastDamagedPixels(), 320.0 * 240.0 / 4) << "only the square's old and new places";
    EXPECT_EQ(windowPixel(20, 240 - 20), 0x000000u) << "the old place is cleared";
    EXPECT_EQ(windowPixel(210, 240 - 160), 0xfa0000u) << "the new place is shown";
}

TEST_F(WindowPeerTest, AClickThroughTheXServerReachesTheWidgetUnderIt) {
    std::vector<Widget::TouchEventType> phases;
    square->addTouchEventListener([&](Ref*, Widget::TouchEventType t) { phases.push_back(t); });
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 30, 240 - 30, &rx, &ry, &child);
    XTestFakeMotionEvent(x, -1, rx, ry, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XFlush(x);
    for (int i = 0; i < 200 && phases.size() < 2; ++i) {
        d->runFrame(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(phases, (std::vector<Widget::TouchEventType>{Widget::TouchEventType::BEGAN,
                                                           Widget::TouchEventType::ENDED}));
}

namespace {
// A node whose drawing takes a while: frames of many of them take long.
class SlowNode : public Node {
public:
    static SlowNode* create() { return createAutoreleased<SlowNode>(); }
    void draw(Renderer* r, const AffineTransform&) override {
        started->store(true);
        ++*draws;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        r->drawSolidRect(Vec2(0, 0), Vec2(4, 4), Color4F(0, 0.5f, 0, 1));
    }
    std::atomic<bool>* started = nullptr;
    int* draws = nullptr;
};
} // namespace

// Input that arrives while a frame is being recorded is handled before the
// frame is done: the recording stops, the click reaches the widget, the frame
// is recorded again.
TEST_F(WindowPeerTest, AClickDuringALongFrameIsHandledBeforeTheFrameEnds) {
    std::atomic<bool> started{false};
    int draws = 0;
    const int kSlow = 25; // a frame of about 100 ms
    for (int i = 0; i < kSlow; ++i) {
        SlowNode* n = SlowNode::create();
        n->started = &started;
        n->draws = &draws;
        n->setContentSize(Size(4, 4));
        n->setPosition(Vec2(float(100 + i * 5), 200));
        scene->addChild(n);
    }
    int drawsAtClick = -1;
    square->addTouchEventListener([&](Ref*, Widget::TouchEventType t) {
        if (t == Widget::TouchEventType::BEGAN) drawsAtClick = draws;
    });
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 30, 240 - 30, &rx, &ry, &child);
    XTestFakeMotionEvent(x, -1, rx, ry, 0);
    XFlush(x);
    d->runFrame(1.0f / 60); // the motion is handled; the slow nodes are drawn once
    draws = 0;
    started = false;
    const unsigned long interrupted = d->getInterruptedFrames();
    std::thread clicker([&] {
        while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Display* own = XOpenDisplay(xvfb->name().c_str());
        XTestFakeButtonEvent(own, 1, True, 0);
        XFlush(own);
        XCloseDisplay(own);
    });
    d->render();
    clicker.join();
    EXPECT_GE(drawsAtClick, 1);
    EXPECT_LT(drawsAtClick, kSlow) << "the click waited for the whole frame";
    EXPECT_GT(d->getInterruptedFrames(), interrupted);
    EXPECT_EQ(draws, drawsAtClick + kSlow) << "the frame is recorded again, whole";
    XTestFakeButtonEvent(x, 1, False, 0);
    XFlush(x);
}
