#pragma once
// Headless harness for tests: starts the director offscreen with a frame size
// and density, runs a scene, injects touches in scene coordinates, advances
// time frame by frame and reads pixels.
//
//   zeng::TestHarness h(800, 600);          // frame 800 x 600 px, 160 dpi
//   auto* scene = zeng::Scene::create();
//   h.runScene(scene);
//   h.tap({100, 100});
//   h.advanceSeconds(0.2f);
//   zeng::Color4B c = h.pixelAt({10, 10});  // renders first
//
// Resource search paths: $ZUNOCTRL_RESOURCES plus any the test adds.
#include "engine/Director.h"
#include "engine/Geometry.h"

#include <functional>
#include <string>
#include <vector>

namespace zeng {

class Scene;

class TestHarness {
public:
    static constexpr float FRAME = 1.0f / 60.0f;

    TestHarness(int frameWidthPx, int frameHeightPx, int dpi = 160);
    // With a design resolution (show-all).
    TestHarness(int frameWidthPx, int frameHeightPx, int dpi, const Size& designSize);
    ~TestHarness();
    TestHarness(const TestHarness&) = delete;
    TestHarness& operator=(const TestHarness&) = delete;

    Director* director() const { return Director::getInstance(); }
    void runScene(Scene* scene);
    Scene* scene() const;

    // Touches, in scene coordinates (design points).
    void touchBegan(const Vec2& p, int id = 0);
    void touchMoved(const Vec2& p, int id = 0);
    void touchEnded(const Vec2& p, int id = 0);
    void touchCancelled(const Vec2& p, int id = 0);
    // Began and ended at the same place.
    void tap(const Vec2& p, int id = 0);
    // Began at `from`, `steps` moves to `to` (one frame each), ended at `to`.
    void drag(const Vec2& from, const Vec2& to, int steps = 10, int id = 0, bool release = true);

    // Advances whole frames of FRAME seconds (updates, actions, autorelease),
    // without drawing unless `draw` is set.
    void advanceFrames(int frames, bool draw = false);
    void advanceSeconds(float seconds, bool draw = false);
    // One complete frame with drawing.
    void renderFrame();

    // Pixel under a scene point (renders a frame first unless told not to).
    Color4B pixelAt(const Vec2& scenePoint, bool renderFirst = true);
    // Pixel at target pixel coordinates (top-left origin), of the last frame.
    Color4B pixelAtPx(int x, int y) const;
    bool saveScreenshot(const std::string& pngPath);

    // A fresh temporary directory (removed with the harness), added to the
    // search paths, for fixture pictures.
    const std::string& tempDir();
    // Writes a PNG of w x h filled by `pixel(x, y)` (top-left origin) into the
    // temp dir; returns its file name.
    std::string makePicture(const std::string& name, int w, int h,
                            const std::function<Color4B(int x, int y)>& pixel);
    // A font file usable by tests: the resource font if built, else a system one.
    static std::string testFontPath();

private:
    std::string _tempDir;
};

} // namespace zeng
