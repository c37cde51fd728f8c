// Director: frame loop pieces, hooks, background / foreground, design
// resolution, and the translation of desktop input events.
#include "engine/Action.h"
#include "engine/TestHarness.h"
#include "engine/TextField.h"
#include "engine/Widget.h"
#include "engine/sdl/SdlEvents.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace zeng;

namespace {

// Device 0 stands for a real mouse. Coordinates are window pixels with y growing downwards.
SDL_Event mouseButton(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Leaves the button state field empty, so the translator has to remember by itself whether the
// button is held.
SDL_Event mouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = 0;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL gives finger positions as fractions of the window, from 0 to 1, with y growing downwards.
SDL_Event finger(Uint32 type, SDL_FingerID id, float nx, float ny) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = nx;
    e.tfinger.y = ny;
    return e;
}

SDL_Event key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return e;
}

// Writes touches of several widgets into one list as "name:phase", so the order between widgets is
// checked too. The listeners keep a pointer to this object, so it must not move or die before the
// widgets.
struct Log {
    std::vector<std::string> entries;
    void listen(Widget* w, const std::string& name) {
        w->addTouchEventListener([this, name](Ref*, Widget::TouchEventType t) {
            // Indexed by the event type's number, so the order has to match the enum.
            static const char* phases[] = {"began", "moved", "ended", "cancelled"};
            entries.push_back(name + ":" + phases[int(t)]);
        });
    }
};

// Touch has to be switched on explicitly for the layout to report anything.
Layout* pad(Scene* scene, const Rect& r) {
    Layout* l = Layout::create();
    l->setContentSize(r.size);
    l->setPosition(r.origin);
    l->setTouchEnabled(true);
    scene->addChild(l);
    return l;
}

} // namespace

// Frame 400 x 200 pixels, design 200 x 100: two pixels per point.
class DirectorTest : public ::testing::Test {
protected:
    // The two pads split the design width: left takes x 0 to 100 and right 100 to 200, which is
    // pixels 0 to 200 and 200 to 400.
    void SetUp() override {
        scene = Scene::create();
        h.runScene(scene);
        left = pad(scene, Rect(0, 0, 100, 100));
        right = pad(scene, Rect(100, 0, 100, 100));
        log.listen(left, "left");
        log.listen(right, "right");
    }
    // Translates desktop events as the window does (offscreen: window units are pixels).
    void send(const SDL_Event& e) { events.handle(*h.director(), e); }
    // Declared before the harness and so destroyed after it, which keeps the log alive for
    // listeners called during tear-down.
    Log log;
    TestHarness h{400, 200, 160, Size(200, 100)};
    // One translator serves the whole test because it carries state from event to event, such as
    // the held button.
    sdl::EventTranslator events;
    Scene* scene = nullptr;
    Layout* left = nullptr;
    Layout* right = nullptr;
};

TEST_F(DirectorTest, MouseIsOneTouchInWindowPixels) {
    send(mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100)); // point (50, 50)
    // Pixel 300 is point 150, over the right pad. The touch still belongs to the pad where it
    // began, and the release outside that pad becomes "cancelled".
    send(mouseMotion(300, 100));
    send(mouseButton(SDL_MOUSEBUTTONUP, 300, 100));
    send(mouseMotion(310, 100)); // no button held: nothing
    EXPECT_EQ(log.entries, (std::vector<std::string>{"left:began", "left:moved", "left:cancelled"}));
    EXPECT_EQ(left->getTouchBeganPosition(), Vec2(50, 50));
    EXPECT_EQ(left->getTouchEndPosition(), Vec2(150, 50));
    // Mouse events that SDL made up from a finger are ignored.
    SDL_Event synthetic = mouseButton(SDL_MOUSEBUTTONDOWN, 100, 100);
    // SDL marks mouse events derived from a finger with this device number. Handling them would
    // count each finger twice.
    synthetic.button.which = SDL_TOUCH_MOUSEID;
    send(synthetic);
    EXPECT_EQ(log.entries.size(), 3u);
}

// Finger 11 lands at 0.25 x 200 = 50, on the left pad, and finger 12 at 150, on the right.
TEST_F(DirectorTest, FingersAreSeparateTouches) {
    Director* d = h.director();
    send(finger(SDL_FINGERDOWN, 11, 0.25f, 0.5f));
    send(finger(SDL_FINGERDOWN, 12, 0.75f, 0.5f));
    EXPECT_EQ(d->getActiveTouchCount(), 2u);
    send(finger(SDL_FINGERMOTION, 12, 0.70f, 0.4f));
    send(finger(SDL_FINGERUP, 11, 0.25f, 0.5f));
    send(finger(SDL_FINGERUP, 12, 0.70f, 0.4f));
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"left:began", "right:began", "right:moved", "left:ended", "right:ended"}));
    // 0.70 x 200 = 140, and y is flipped: (1 - 0.4) x 100 = 60.
    EXPECT_EQ(right->getTouchEndPosition(), Vec2(140, 60));
    EXPECT_EQ(d->getActiveTouchCount(), 0u);
}

TEST_F(DirectorTest, KeyboardTypesIntoTheAttachedField) {
    TextField* f = TextField::create("", TestHarness::testFontPath(), 12);
    scene->addChild(f);
    // Typed text goes to the field attached at the moment.
    f->attachWithIME();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "hi!");
    send(text);
    // Takes away the "!", leaving "hi".
    send(key(SDLK_BACKSPACE));
    EXPECT_EQ(f->getString(), "hi");
    send(key(SDLK_RETURN));
    EXPECT_FALSE(f->isAttachedWithIME());
}

TEST_F(DirectorTest, MinimiseAndRestoreAreBackgroundAndForeground) {
    Director* d = h.director();
    // The program stops the loop in the background and starts it again.
    d->setBackgroundHandler([d] { d->stopAnimation(); });
    d->setForegroundHandler([d] { d->startAnimation(); });
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    send(e);
    EXPECT_FALSE(d->isAnimating());
    unsigned long frames = d->getTotalFrames();
    h.advanceFrames(5);
    // While stopped, advancing time does not even count frames.
    EXPECT_EQ(d->getTotalFrames(), frames);
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    send(e);
    EXPECT_TRUE(d->isAnimating());
    h.advanceFrames(5);
    // Exactly five more: the time spent in the background is not caught up.
    EXPECT_EQ(d->getTotalFrames(), frames + 5);
}

TEST_F(DirectorTest, FrameHooksRunEveryFrameUntilRemoved) {
    Director* d = h.director();
    int calls = 0, other = 0;
    int id = d->addFrameHook([&] { ++calls; });
    d->addFrameHook([&] {
        // On the second frame the first hook has already run, since it was added earlier. It
        // therefore stops at 2 while this one goes on, and removing a hook during the pass must
        // not skip others.
        ++other;
        if (other == 2) d->removeFrameHook(id); // removal from inside a hook
    });
    h.advanceFrames(4);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(other, 4);
    d->runFrame(1.0f / 60); // the full frame with drawing runs hooks too
    EXPECT_EQ(other, 5);
}

TEST_F(DirectorTest, DesignResolutionAndDensity) {
    Director* d = h.director();
    EXPECT_EQ(d->getFrameSize(), Size(400, 200));
    EXPECT_EQ(d->getDpi(), 160);
    EXPECT_FLOAT_EQ(d->getContentScale(), 2.0f);
    // Taller design than the frame: bars above and below.
    d->setDesignResolutionSize(100, 100);
    // The smaller ratio wins: 400 / 100 = 4 across and 200 / 100 = 2 upwards give 2. The picture
    // is then 200 pixels wide, with 100 pixels left over on each side.
    EXPECT_FLOAT_EQ(d->getContentScale(), 2.0f);
    // The top left design corner: x is 0 x 2 plus the 100 pixel offset, and y is 0 because pixels
    // count from the top.
    Vec2 px = d->convertToPixel(Vec2(0, 100));
    EXPECT_FLOAT_EQ(px.x, 100.0f);
    EXPECT_FLOAT_EQ(px.y, 0.0f);
    // The way back: (300 - 100) / 2 = 100, and the bottom pixel edge 200 is world y 0.
    EXPECT_EQ(d->convertToWorld(Vec2(300, 200)), Vec2(100, 0));
}

TEST_F(DirectorTest, StatisticsOverlayDrawsInTheCorner) {
    Director* d = h.director();
    // A white background makes the dark box measurable.
    d->setClearColor(Color4B(255, 255, 255, 255));
    h.renderFrame();
    // Row 199 is the last of 200, so this is the lower left corner.
    EXPECT_EQ(h.pixelAtPx(2, 199), Color4B(255, 255, 255, 255));
    d->setDisplayStats(true);
    h.renderFrame();
    Color4B on = h.pixelAtPx(2, 199);
    EXPECT_LT(on.r, 200) << "the overlay's dark box";
    d->setDisplayStats(false);
    h.renderFrame();
    EXPECT_EQ(h.pixelAtPx(2, 199), Color4B(255, 255, 255, 255));
    d->setTitle("My Game");
    EXPECT_EQ(d->getTitle(), "My Game");
}

// mainLoop blocks until end() is called, so the third run of the hook is the only way out. The
// short interval of 1/240 s keeps the wait small.
TEST_F(DirectorTest, MainLoopRunsFramesUntilEnded) {
    Director* d = h.director();
    int frames = 0;
    d->addFrameHook([&] {
        if (++frames == 3) d->end();
    });
    d->setAnimationInterval(1.0 / 240.0);
    d->mainLoop();
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(d->isEnding());
}

// A real window, on SDL's offscreen video driver.
TEST(DirectorWindowTest, WindowViewRunsFramesAndTakesItsTitle) {
#if defined(__SANITIZE_ADDRESS__)
    // SDL's offscreen video driver loads the system's EGL and GL drivers,
    // which keep allocations the leak checker reports; the window path is
    // checked in the plain build.
    GTEST_SKIP() << "the system GL drivers are not leak-clean";
#endif
    // The director is a singleton, and this test needs one without the harness's offscreen view.
    Director::destroyInstance();
    // Has to be set before SDL starts its video part. The final 0 keeps a driver already chosen in
    // the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Director* d = Director::getInstance();
    // Without a usable driver the test is skipped, not failed, and the half-made director is
    // removed first.
    if (!d->createWindowView("My Game", 320, 240)) {
        Director::destroyInstance();
        GTEST_SKIP() << "no video driver available";
    }
    EXPECT_TRUE(d->hasView());
    EXPECT_FALSE(d->isOffscreen());
    EXPECT_EQ(d->getTitle(), "My Game");
    EXPECT_EQ(d->getFrameSize(), Size(320, 240));
    Scene* scene = Scene::create();
    Layout* l = Layout::create();
    l->setContentSize(Size(50, 50));
    l->setBackgroundColor(Color3B(255, 0, 0));
    scene->addChild(l);
    d->runWithScene(scene);
    d->runFrame(1.0f / 60);
    d->runFrame(1.0f / 60);
    EXPECT_EQ(d->getTotalFrames(), 2u);
    d->setKeyboardVisible(true);
    EXPECT_TRUE(d->isKeyboardVisible());
    d->setKeyboardVisible(false);
    // Leaves no window behind for a later test that asks for the instance.
    Director::destroyInstance();
}
