#include "engine/TestHarness.h"

#include "engine/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace zeng {

namespace {
void addResourcePaths() {
    FileUtils* files = FileUtils::getInstance();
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
    if (designSize != Size::ZERO) d->setDesignResolutionSize(designSize.width, designSize.height);
}

TestHarness::~TestHarness() {
    Director::destroyInstance();
    AutoreleasePool::getInstance()->clear();
    FileUtils::getInstance()->setSearchPaths({});
    fontCache().setFallbackFont(std::string());
    if (!_tempDir.empty()) {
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
    if (steps < 1) steps = 1;
    for (int i = 1; i <= steps; ++i) {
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
    int frames = int(seconds / FRAME + 0.5f);
    advanceFrames(frames, draw);
}

void TestHarness::renderFrame() {
    director()->step(FRAME, true);
}

Color4B TestHarness::pixelAt(const Vec2& scenePoint, bool renderFirst) {
    if (renderFirst) director()->render();
    Vec2 px = director()->convertToPixel(scenePoint);
    return pixelAtPx(int(px.x), int(px.y));
}

Color4B TestHarness::pixelAtPx(int x, int y) const {
    SDL_Surface* s = director()->getOffscreenSurface();
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return Color4B(0, 0, 0, 0);
    Uint32 value = 0;
    std::memcpy(&value, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    Uint8 r, g, b, a;
    SDL_GetRGBA(value, s->format, &r, &g, &b, &a);
    return Color4B(r, g, b, a);
}

bool TestHarness::saveScreenshot(const std::string& pngPath) {
    SDL_Surface* s = director()->getOffscreenSurface();
    return s && IMG_SavePNG(s, pngPath.c_str()) == 0;
}

const std::string& TestHarness::tempDir() {
    if (_tempDir.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zeng-test-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) _tempDir = buf.data();
        if (!_tempDir.empty()) FileUtils::getInstance()->addSearchPath(_tempDir);
    }
    return _tempDir;
}

std::string TestHarness::makePicture(const std::string& name, int w, int h,
                                     const std::function<Color4B(int x, int y)>& pixel) {
    const std::string& dir = tempDir();
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return std::string();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4B c = pixel(x, y);
            Uint32 v = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
            std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, &v, 4);
        }
    IMG_SavePNG(s, (dir + "/" + name).c_str());
    SDL_FreeSurface(s);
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
