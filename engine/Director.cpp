/*
 * Runs the engine's frame cycle around one lazily created instance and routes window input to
 * touches and the attached text field. A view must be attached before anything can be drawn; it
 * supplies the frame size and the backend from which the renderer is made. Each step runs hooks,
 * node updates and actions, then render() records the scene into a draw list and compares it with
 * the previous list. The resulting damage goes either to the frame thread or straight to the
 * backend. Frame size, design size and policy together determine the scale and offset shared by
 * drawing and coordinate conversion.
 */
#include "engine/Director.h"

#include "engine/Action.h"
#include "engine/DrawList.h"
#include "engine/FrameBackend.h"
#include "engine/FrameThread.h"
#include "engine/Renderer.h"
#include "engine/TextField.h"
#include "engine/TouchDispatcher.h"
#include "engine/View.h"
#include "engine/Widget.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

namespace zeng {

// --- Director --------------------------------------------------------------------

namespace {
Director* g_director = nullptr;

// A steady clock does not jump when the system time is changed; only differences between two
// readings have a meaning.
double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

Director* Director::getInstance() {
    if (!g_director) g_director = new Director();
    return g_director;
}

Director* Director::peekInstance() {
    return g_director;
}

// The pointer is cleared after the destructor has run, so teardown code that calls getInstance()
// still finds this director instead of creating a second one.
void Director::destroyInstance() {
    delete g_director;
    g_director = nullptr;
}

Director::Director() : _actions(new ActionManager()), _touches(new TouchDispatcher()) {}

Director::~Director() {
    _touches->cancelAll();
    if (TextField* f = TextField::getAttachedField()) f->detachWithIME();
    _actions->removeAllActions();
    if (_scene) {
        _scene->onExit();
        _scene->cleanup();
        // The member is cleared before the release, so code run by the scene's destruction sees no
        // running scene rather than a dying one.
        Scene* scene = _scene;
        _scene = nullptr;
        scene->release();
    }
    // Pooled objects are let go while the action manager, renderer and view still exist, as their
    // destructors may use them.
    AutoreleasePool::getInstance()->clear();
    // Drops actions that were started during the teardown above, after the first removal.
    _actions->removeAllActions();
    _updateNodes.clear();
    shutdownView();
    fontCache().clear();
}

bool Director::hasView() const {
    return _view != nullptr;
}

bool Director::isOffscreen() const {
    return _view && _view->isOffscreen();
}

// The order matters: the thread works with a backend obtained from the view, so it must end before
// the view goes. With the thread already gone, the renderer's wait callback returns at once.
void Director::shutdownView() {
    _frameThread.reset(); // finishes the frame being drawn
    _lastList.reset();
    _renderer.reset();
    _view.reset();
}

bool Director::attachView(std::unique_ptr<View> view) {
    if (!view) return false;
    _view = std::move(view);
    _frameW = _view->frameWidth();
    _frameH = _view->frameHeight();
    if (_view->dpi() > 0) _dpi = _view->dpi();
    FrameBackend* backend = _view->frameBackend();
    // Only an on-screen view whose backend can present off the calling thread gets a frame thread;
    // otherwise render() draws and presents inline.
    if (backend && !_view->isOffscreen() && backend->presentsOffThread()) _frameThread.reset(new FrameThread(backend));
    _renderer.reset(Renderer::create(backend, [this] { waitFramesShown(); }));
    // Without a design resolution, the first frame size becomes one, giving a scale of 1. A later
    // resize keeps that design size and changes the scale instead.
    if (_designSize == Size::ZERO) _designSize = Size(float(_frameW), float(_frameH));
    updateViewport();
    return true;
}

bool Director::createWindowView(const std::string& title, int widthPx, int heightPx) {
    // An existing view counts as success and is left untouched, whatever size or title is asked
    // for.
    if (hasView()) return true;
    _title = title;
    return attachView(createPlatformWindowView(title, widthPx, heightPx));
}

bool Director::createOffscreenView(int widthPx, int heightPx, int dpi) {
    if (hasView()) return true;
    if (!attachView(createPlatformOffscreenView(widthPx, heightPx))) return false;
    // Set after attaching, so the caller's density overrides one reported by the view.
    _dpi = dpi;
    return true;
}

void Director::setTitle(const std::string& title) {
    _title = title;
    if (_view) _view->setTitle(title);
}

void Director::setFrameSize(int widthPx, int heightPx) {
    if (widthPx <= 0 || heightPx <= 0) return;
    _frameW = widthPx;
    _frameH = heightPx;
    updateViewport();
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0 || height <= 0) return;
    _designSize = Size(width, height);
    _policy = policy;
    updateViewport();
}

// Must run after a change of frame size, design size or policy. For a 1920x1080 frame and a
// 960x640 design the ratios are 2 and 1.6875. SHOW_ALL takes 1.6875 and leaves 150 pixel bars left
// and right; NO_BORDER takes 2 and gets a vertical offset of -100, cutting off the top and bottom.
void Director::updateViewport() {
    if (_frameW <= 0 || _frameH <= 0 || _designSize.width <= 0 || _designSize.height <= 0) {
        // A scale of 1 keeps the divisions in convertToWorld() valid while a size is still
        // unknown.
        _scaleX = _scaleY = 1.0f;
        _offsetPx = Vec2();
    } else {
        float sx = _frameW / _designSize.width, sy = _frameH / _designSize.height;
        float s = _policy == ResolutionPolicy::NO_BORDER ? std::max(sx, sy) : std::min(sx, sy);
        _scaleX = _scaleY = s;
        // Show-all: the design area scaled uniformly and centred (letterboxed).
        _offsetPx = Vec2((_frameW - _designSize.width * s) * 0.5f, (_frameH - _designSize.height * s) * 0.5f);
    }
    if (_renderer) _renderer->setViewport(_frameW, _frameH, _scaleX, _offsetPx);
}

Size Director::getVisibleSize() const {
    if (_designSize != Size::ZERO) {
        // With NO_BORDER part of the design area lies outside the frame: at scale 2, a 1920x1080
        // frame shows 960x540 points of a 960x640 design.
        if (_policy == ResolutionPolicy::NO_BORDER && _scaleX > 0)
            return Size(std::min(_designSize.width, _frameW / _scaleX), std::min(_designSize.height, _frameH / _scaleY));
        return _designSize;
    }
    return getFrameSize();
}

Vec2 Director::getVisibleOrigin() const {
    if (_policy == ResolutionPolicy::NO_BORDER && _scaleX > 0) {
        Size v = getVisibleSize();
        // The cropped part is split evenly, so 540 visible points out of 640 start at y = 50.
        return Vec2((_designSize.width - v.width) * 0.5f, (_designSize.height - v.height) * 0.5f);
    }
    return Vec2::ZERO;
}

// Pixels count down from the top and world points up from the bottom, hence the flip by the frame
// height. With SHOW_ALL, a 1920x1080 frame and a 960x640 design, pixel (960, 540) becomes (480,
// 320). convertToPixel() is the inverse, so the two must change together.
Vec2 Director::convertToWorld(const Vec2& pixel) const {
    return Vec2((pixel.x - _offsetPx.x) / _scaleX, (float(_frameH) - pixel.y - _offsetPx.y) / _scaleY);
}

Vec2 Director::convertToPixel(const Vec2& world) const {
    return Vec2(_offsetPx.x + world.x * _scaleX, float(_frameH) - (_offsetPx.y + world.y * _scaleY));
}

// --- Scenes ------------------------------------------------------------------------

void Director::runWithScene(Scene* scene) {
    replaceScene(scene);
}

// The new scene is retained before the old one is released, and enters only after the old one has
// exited and been cleaned up. Touches are cancelled first, while the old scene is still whole.
// Null leaves no scene running; passing the running scene does nothing.
void Director::replaceScene(Scene* scene) {
    if (scene == _scene) return;
    _touches->cancelAll();
    if (scene) scene->retain();
    Scene* old = _scene;
    _scene = scene;
    if (old) {
        old->onExit();
        old->cleanup();
        old->release();
    }
    if (_scene) _scene->onEnter();
}

// --- Frame loop --------------------------------------------------------------------

int Director::addFrameHook(std::function<void()> hook) {
    int id = _nextHookId++;
    _hooks.emplace_back(id, std::move(hook));
    return id;
}

// Only empties the entry, because step() may be walking the vector by index; step() erases empty
// entries after its loop.
void Director::removeFrameHook(int id) {
    for (auto& h : _hooks)
        if (h.first == id) h.second = nullptr;
}

void Director::scheduleUpdate(Node* node) {
    // The search keeps a node from being listed twice and so updated twice per frame.
    if (std::find(_updateNodes.begin(), _updateNodes.end(), node) == _updateNodes.end()) _updateNodes.push_back(node);
}

void Director::unscheduleUpdate(Node* node) {
    // Only cleared here; runUpdates compacts, so removal while updating is safe.
    for (Node*& n : _updateNodes)
        if (n == node) n = nullptr;
}

void Director::runUpdates(float dt) {
    size_t count = _updateNodes.size(); // nodes scheduled meanwhile start next frame
    // The second bound covers an update that calls advance(): the nested pass compacts the vector
    // and may leave it shorter than count.
    for (size_t i = 0; i < count && i < _updateNodes.size(); ++i) {
        Node* n = _updateNodes[i];
        if (!n) continue;
        // Holds the node through its own update, which may drop the last other reference to it.
        n->retain();
        n->update(dt);
        n->release();
    }
    _updateNodes.erase(std::remove(_updateNodes.begin(), _updateNodes.end(), nullptr), _updateNodes.end());
}

void Director::advance(float dt) {
    runUpdates(dt);
    _actions->update(dt);
}

void Director::step(float dt, bool draw) {
    if (!_animating) return;
    _lastDt = dt;
    // The size is read again on each turn, so a hook added by another hook already runs in this
    // frame.
    for (size_t i = 0; i < _hooks.size(); ++i) {
        auto hook = _hooks[i].second; // a hook may add or remove hooks
        if (hook) hook();
    }
    _hooks.erase(std::remove_if(_hooks.begin(), _hooks.end(), [](const auto& h) { return !h.second; }), _hooks.end());
    advance(dt);
    if (draw) render();
    // Comes after drawing, so objects autoreleased by hooks, updates or actions last through the
    // recording of this frame.
    AutoreleasePool::getInstance()->clear();
    ++_frames;
}

void Director::runFrame(float dt) {
    if (_view && !_view->isOffscreen()) pumpEvents();
    step(dt, true);
    // A stopped step() returns before its own clearing, and objects autoreleased by event handlers
    // would otherwise pile up.
    if (!_animating) AutoreleasePool::getInstance()->clear();
}

void Director::render() {
    if (!_renderer) return;
    double t0 = nowSeconds();
    // A list the render thread is done with, unless it is the last frame
    // (the next one is compared with it).
    std::shared_ptr<DrawList> list = _frameThread ? _frameThread->takeSpareList() : std::move(_spareList);
    // The last list must not be recorded over: it is both the source for repeated drawing and the
    // base of the comparison below.
    if (!list || list == _lastList) list = std::make_shared<DrawList>();
    // Input that arrives while the frame is recorded is handled at once: the
    // recording stops, the input goes to the widgets, and the frame is
    // recorded again (at most twice, so that a stream of input still lets
    // frames through).
    for (int attempt = 0;; ++attempt) {
        // Attempts 0 and 1 can be interrupted; attempt 2 runs without a check, which bounds the
        // loop.
        if (_view && !_view->isOffscreen() && attempt < 2)
            _renderer->setInterruptCheck([this] { return _view->hasPendingInput(); });
        else
            _renderer->setInterruptCheck(nullptr);
        _renderer->setDrawList(list.get());
        _renderer->setReuseSource(_repeatUnchanged ? _lastList.get() : nullptr);
        _renderer->beginFrame(_clearColor);
        if (_scene) {
            // Keeps the scene alive during the visit even if it is replaced meanwhile. It is read
            // anew on each attempt, since the events pumped in between may have changed it.
            RefPtr<Scene> keep(_scene);
            // Nothing is drawn outside the design area (the letterbox bars stay clear).
            _renderer->setTransform(AffineTransform::IDENTITY);
            _renderer->pushClip(Rect(Vec2::ZERO, getVisibleSize()));
            _scene->visit(_renderer.get(), AffineTransform::IDENTITY);
            _renderer->popClip();
        }
        if (!_renderer->wasInterrupted()) break;
        ++_interruptedFrames;
        pumpEvents();
    }
    _renderer->setInterruptCheck(nullptr);
    // Covers all attempts and the events handled between them, but not the statistics overlay,
    // which prints this value.
    _lastDrawTime = nowSeconds() - t0;
    if (_displayStats) drawStats();
    _renderer->endFrame();
    _renderer->setDrawList(nullptr);
    _renderer->setReuseSource(nullptr);
    Damage damage = diffFrames(_lastList.get(), *list);
    if (_fullRedraw) damage.setFull();
    _fullRedraw = false;
    // In-thread the list before last is free again.
    if (!_frameThread) _spareList = std::move(_lastList);
    // Done before the early returns below, so the next comparison uses the newest recording even
    // when nothing was shown.
    _lastList = list;
    // Nothing changed: nothing to draw, nothing to show.
    if (damage.empty()) return;
    _lastDamagedPixels = damage.area(list->width, list->height);
    FrameBackend* backend = _view ? _view->frameBackend() : nullptr;
    if (!backend) return;
    if (_frameThread) {
        _frameThread->submit(list, damage);
    } else {
        backend->draw(*list, damage);
        backend->present(damage);
        ++_shownInline;
    }
}

void Director::waitFramesShown() {
    // Without a frame thread, render() has already presented by the time it returns, so there is
    // nothing to wait for.
    if (_frameThread) _frameThread->waitIdle();
}

unsigned long Director::getShownFrames() const {
    return _frameThread ? _frameThread->shownFrames() : _shownInline;
}

double Director::getLastRasterTime() const {
    return _frameThread ? _frameThread->lastDrawSeconds() : 0.0;
}

double Director::getLastPresentTime() const {
    return _frameThread ? _frameThread->lastPresentSeconds() : 0.0;
}

void Director::drawStats() {
    // Frame rate, draw time and draw calls in the bottom-left corner.
    static const char* fonts[] = {"OpenSans-CondLight.ttf",
                                  "/usr/share/fonts/truetype/open-sans/OpenSans-CondLight.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    std::string font;
    for (const char* f : fonts)
        if (ResourcePaths::getInstance()->isFileExist(f)) { font = f; break; }
    char text[128];
    double fps = _lastDt > 0 ? 1.0 / _lastDt : 0.0;
    // The draw count is read before the overlay issues its own calls. A step of 0.02 s prints as
    // 50.0 fps.
    std::snprintf(text, sizeof text, "%.1f fps  %.2f ms  %d draws", fps, _lastDrawTime * 1000.0,
                  _renderer->getDrawCalls());
    _renderer->setTransform(AffineTransform::IDENTITY);
    _renderer->setAlphaFactor(1.0f);
    _renderer->drawSolidRect(Vec2(0, 0), Vec2(180, 18), Color4F(0, 0, 0, 0.6f));
    // If none of the fonts is found, the dark panel appears without text.
    if (!font.empty())
        _renderer->drawText(text, font, 12, Rect(4, 0, 176, 18), TextHAlignment::Left, TextVAlignment::Center,
                            Color4B(255, 255, 255, 255));
}

// Clears the quit flag on entry, so an end() called earlier has no effect. The first frame is due
// at once, with a step close to zero.
void Director::mainLoop() {
    _quit = false;
    double last = nowSeconds();
    double due = last;
    while (!_quit) {
        double now = nowSeconds();
        if (now >= due) {
            pumpEvents();
            // An event may have called end(); leaving here avoids one more frame after the window
            // closes.
            if (_quit) break;
            if (_animating) {
                // The cap limits the jump after a stall: after 3 seconds of blocking, animations
                // move on by 0.25.
                float dt = float(std::min(0.25, now - last));
                step(dt, true);
            } else {
                AutoreleasePool::getInstance()->clear();
            }
            // Also updated while stopped, so restarting the animation does not count the pause as
            // elapsed time.
            last = now;
            // Frames keep their beat; one that came late does not make the next ones hurry.
            due += _animating ? _interval : 0.05;
            // At 1/60 s, a frame due at 1.000 but run at 1.005 leaves the next due at 1.0167. If
            // it runs at 1.050, that moment has passed, and the next is due at 1.0667.
            if (due < now) due = now + (_animating ? _interval : 0.05);
            continue;
        }
        // Until the next frame is due, events are handled the moment they
        // arrive: the drawing of the last frame runs meanwhile on the render thread.
        int ms = int(std::ceil((due - now) * 1000.0));
        // The wait is rounded up to whole milliseconds, 2.3 becoming 3, so the loop does not wake
        // just before the frame is due.
        if (_view) _view->waitEvents(*this, std::max(ms, 1));
    }
}

// --- Input -------------------------------------------------------------------------

void Director::dispatchTouchBegan(int id, const Vec2& world) { _touches->began(_scene, id, world); }
// Only the began calls pass the running scene; later events are matched to their touch by id.
void Director::dispatchTouchMoved(int id, const Vec2& world) { _touches->moved(id, world); }
void Director::dispatchTouchEnded(int id, const Vec2& world) { _touches->ended(id, world, false); }
void Director::dispatchTouchCancelled(int id, const Vec2& world) { _touches->ended(id, world, true); }
void Director::dispatchFingerBegan(int64_t finger, const Vec2& world) { _touches->fingerBegan(_scene, finger, world); }
void Director::dispatchFingerMoved(int64_t finger, const Vec2& world) { _touches->fingerMoved(finger, world); }
void Director::dispatchFingerEnded(int64_t finger, const Vec2& world) { _touches->fingerEnded(finger, world); }
void Director::cancelAllTouches() { _touches->cancelAll(); }
size_t Director::getActiveTouchCount() const { return _touches->count(); }

// Text arriving while no field is attached is dropped.
void Director::dispatchTextInput(const std::string& utf8) {
    if (TextField* f = TextField::getAttachedField()) f->insertText(utf8);
}

void Director::dispatchDeleteBackward() {
    if (TextField* f = TextField::getAttachedField()) f->deleteBackward();
}

void Director::dispatchReturn() {
    if (TextField* f = TextField::getAttachedField()) f->detachWithIME();
}

void Director::setKeyboardVisible(bool visible) {
    if (visible == _keyboardVisible) return;
    // Stored before the view and field are told, so a nested call with the same value returns at
    // once.
    _keyboardVisible = visible;
    if (_view) _view->setTextInput(visible);
    if (!visible)
        if (TextField* f = TextField::getAttachedField()) f->detachWithIME();
}

void Director::dispatchBackground() {
    if (_onBackground) _onBackground();
}

void Director::dispatchForeground() {
    if (_onForeground) _onForeground();
}

void Director::pumpEvents() {
    if (_view) _view->pumpEvents(*this);
}

} // namespace zeng
