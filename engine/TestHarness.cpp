/*
 * Drives the singleton director without a window, so tests can send touches, step time in fixed
 * frames and read pixels back. Construction and destruction both reset the shared state: director,
 * autorelease pool, search paths and fallback font. Because of that sharing, only one harness can
 * be live at a time. Input and queries go straight to the current director, while fixture pictures
 * go through a temporary directory created on first use.
 */
#include "engine/TestHarness.h"

#include "engine/Renderer.h"


#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace zeng {

namespace {
void addResourcePaths() {
    ResourcePaths* files = ResourcePaths::getInstance();
    // Start from an empty list, so that paths added by an earlier test can't resolve names in this
    // one.
    files->setSearchPaths({});
    if (const char* dir = std::getenv("ZUNOCTRL_RESOURCES"))
        if (*dir) files->addSearchPath(dir);
}
} // namespace

TestHarness::TestHarness(int w, int h, int dpi) : TestHarness(w, h, dpi, Size::ZERO) {}

TestHarness::TestHarness(int w, int h, int dpi, const Size& designSize) {
    Director::destroyInstance(); // a fresh director for every harness
    AutoreleasePool::getInstance()->clear();
    addResourcePaths();
    // As the program does: characters a font lacks come from the interface font.
    fontCache().setFallbackFont(testFontPath());
    Director* d = Director::getInstance();
    d->createOffscreenView(w, h, dpi);
    // Size::ZERO, which the three-argument constructor passes, means that no design resolution is
    // set.
    if (designSize != Size::ZERO) d->setDesignResolutionSize(designSize.width, designSize.height);
}

TestHarness::~TestHarness() {
    Director::destroyInstance();
    AutoreleasePool::getInstance()->clear();
    ResourcePaths::getInstance()->setSearchPaths({});
    fontCache().setFallbackFont(std::string());
    if (!_tempDir.empty()) {
        // The error_code overload reports failure without throwing, which matters in a destructor;
        // the result is ignored.
        std::error_code ec;
        std::filesystem::remove_all(_tempDir, ec);
    }
}

void TestHarness::runScene(Scene* scene) {
    director()->runWithScene(scene);
}

Scene* TestHarness::scene() const {
    return director()->getRunningScene();
}

void TestHarness::touchBegan(const Vec2& p, int id) { director()->dispatchTouchBegan(id, p); }
void TestHarness::touchMoved(const Vec2& p, int id) { director()->dispatchTouchMoved(id, p); }
void TestHarness::touchEnded(const Vec2& p, int id) { director()->dispatchTouchEnded(id, p); }
void TestHarness::touchCancelled(const Vec2& p, int id) { director()->dispatchTouchCancelled(id, p); }

void TestHarness::tap(const Vec2& p, int id) {
    touchBegan(p, id);
    touchEnded(p, id);
}

void TestHarness::drag(const Vec2& from, const Vec2& to, int steps, int id, bool release) {
    touchBegan(from, id);
    // Zero or negative steps become one, which also keeps the division below defined.
    if (steps < 1) steps = 1;
    for (int i = 1; i <= steps; ++i) {
        // With 4 steps t runs 0.25, 0.5, 0.75, 1, so the last move lands on the end point before
        // the release.
        float t = float(i) / float(steps);
        touchMoved(from + (to - from) * t, id);
        advanceFrames(1);
    }
    if (release) touchEnded(to, id);
}

void TestHarness::advanceFrames(int frames, bool draw) {
    for (int i = 0; i < frames; ++i) director()->step(FRAME, draw);
}

void TestHarness::advanceSeconds(float seconds, bool draw) {
    // Rounds to the nearest whole frame: 0.03 s is 1.8 frames and advances 2, while 0.005 s is 0.3
    // and advances none.
    int frames = int(seconds / FRAME + 0.5f);
    advanceFrames(frames, draw);
}

void TestHarness::renderFrame() {
    director()->step(FRAME, true);
}

Color4B TestHarness::pixelAt(const Vec2& scenePoint, bool renderFirst) {
    // Calls render() rather than step(), so reading a pixel passes no frame time to the scene.
    if (renderFirst) director()->render();
    Vec2 px = director()->convertToPixel(scenePoint);
    return pixelAtPx(int(px.x), int(px.y));
}

Color4B TestHarness::pixelAtPx(int x, int y) const {
    Color4B c(0, 0, 0, 0);
    Renderer* r = director()->getRenderer();
    // A missing renderer or failed read gives transparent black, the same value as a truly empty
    // pixel.
    if (!r || !r->readPixel(x, y, &c)) return Color4B(0, 0, 0, 0);
    return c;
}

bool TestHarness::saveScreenshot(const std::string& pngPath) {
    Renderer* r = director()->getRenderer();
    return r && r->savePNG(pngPath);
}

const std::string& TestHarness::tempDir() {
    if (_tempDir.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zeng-test-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated
        // copy.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) _tempDir = buf.data();
        // Registered as a search path so that the bare name returned by makePicture can be loaded.
        if (!_tempDir.empty()) ResourcePaths::getInstance()->addSearchPath(_tempDir);
    }
    return _tempDir;
}

std::string TestHarness::makePicture(const std::string& name, int w, int h,
                                     const std::function<Color4B(int x, int y)>& pixel) {
    const std::string& dir = tempDir();
    if (w <= 0 || h <= 0) return std::string();
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4B c = pixel(x, y);
            // Rows are packed top to bottom, 4 bytes a pixel: with w = 4, pixel (1, 2) starts at
            // byte (2 * 4 + 1) * 4 = 36.
            uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    if (!writePNGFile(dir + "/" + name, w, h, rgba.data())) return std::string();
    return name;
}

std::string TestHarness::testFontPath() {
    if (const char* dir = std::getenv("ZUNOCTRL_RESOURCES")) {
        std::string p = std::string(dir) + "/OpenSans-CondLight.ttf";
        if (access(p.c_str(), R_OK) == 0) return p;
    }
    return "/usr/share/fonts/truetype/open-sans/OpenSans-CondLight.ttf";
}

} // namespace zeng
