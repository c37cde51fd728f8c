#include "engine/Director.h"

#include "engine/Action.h"
#include "engine/Renderer.h"
#include "engine/TextField.h"
#include "engine/Touch.h"
#include "engine/Widget.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

namespace zeng {

// --- Touch dispatch ------------------------------------------------------------
//
// A touch belongs to the topmost widget under it that can take it (visible,
// touch-enabled, enabled, inside its clipping ancestors) and whose
// onTouchBegan accepts it. That widget then gets every phase of the touch;
// the release arrives as ended when it happens on the widget and as
// cancelled otherwise.

class TouchDispatcher {
public:
    void began(Scene* scene, int id, const Vec2& p);
    void moved(int id, const Vec2& p);
    void ended(int id, const Vec2& p, bool cancelled);
    void cancelAll();
    size_t count() const { return _touches.size(); }

private:
    struct State {
        RefPtr<Touch> touch;
        RefPtr<Widget> target;
    };
    void collect(Node* node, const Vec2& p, std::vector<RefPtr<Widget>>& out) const;
    std::map<int, State> _touches;
};

void TouchDispatcher::collect(Node* node, const Vec2& p, std::vector<RefPtr<Widget>>& out) const {
    if (!node->isVisible()) return;
    auto* layout = dynamic_cast<Layout*>(node);
    // Nothing of a clipping layout is touchable outside its rectangle.
    if (layout && layout->isClippingEnabled() && !layout->Widget::hitTest(p)) return;
    node->sortChildrenIfNeeded();
    const std::vector<Node*>& children = node->_children;
    // Topmost first: the reverse of the drawing order.
    size_t i = children.size();
    while (i > 0 && children[i - 1]->getLocalZOrder() >= 0) collect(children[--i], p, out);
    if (auto* w = dynamic_cast<Widget*>(node))
        if (w->canTakeTouchAt(p)) out.emplace_back(w);
    while (i > 0) collect(children[--i], p, out);
}

void TouchDispatcher::began(Scene* scene, int id, const Vec2& p) {
    if (_touches.count(id)) ended(id, p, true); // a lost release: end the old touch first
    State& state = _touches[id];
    state.touch = RefPtr<Touch>(new Touch(id, p));
    state.touch->release(); // the RefPtr holds the only reference
    if (!scene) return;
    std::vector<RefPtr<Widget>> candidates;
    collect(scene, p, candidates);
    RefPtr<Touch> touch = state.touch;
    for (RefPtr<Widget>& w : candidates) {
        if (!w->isRunning() || !w->canTakeTouchAt(p)) continue; // changed by an earlier candidate
        // A touch that begins anywhere but on the attached text field closes the keyboard.
        TextField* attached = TextField::getAttachedField();
        if (attached && attached != w.get()) attached->detachWithIME();
        EventTouch event(EventTouch::Phase::Began);
        if (w->onTouchBegan(touch.get(), &event)) {
            auto it = _touches.find(id);
            if (it != _touches.end() && it->second.touch.get() == touch.get()) it->second.target = w;
            return;
        }
    }
    TextField* attached = TextField::getAttachedField();
    if (attached) attached->detachWithIME();
}

void TouchDispatcher::moved(int id, const Vec2& p) {
    auto it = _touches.find(id);
    if (it == _touches.end()) return;
    RefPtr<Touch> touch = it->second.touch;
    RefPtr<Widget> target = it->second.target;
    touch->moveTo(p);
    if (!target || !target->isRunning()) return;
    EventTouch event(EventTouch::Phase::Moved);
    target->onTouchMoved(touch.get(), &event);
}

void TouchDispatcher::ended(int id, const Vec2& p, bool cancelled) {
    auto it = _touches.find(id);
    if (it == _touches.end()) return;
    RefPtr<Touch> touch = it->second.touch;
    RefPtr<Widget> target = it->second.target;
    _touches.erase(it);
    if (touch->getLocation() != p) touch->moveTo(p);
    if (!target || !target->isRunning()) return;
    bool inside = target->hitTest(p) && target->isClippingParentContainsPoint(p);
    if (!cancelled && inside) {
        EventTouch event(EventTouch::Phase::Ended);
        target->onTouchEnded(touch.get(), &event);
    } else {
        EventTouch event(EventTouch::Phase::Cancelled);
        target->onTouchCancelled(touch.get(), &event);
    }
}

void TouchDispatcher::cancelAll() {
    std::vector<std::pair<int, Vec2>> ids;
    for (auto& t : _touches) ids.emplace_back(t.first, t.second.touch->getLocation());
    for (auto& t : ids) ended(t.first, t.second, true);
}

// --- Director --------------------------------------------------------------------

namespace {
Director* g_director = nullptr;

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
        Scene* scene = _scene;
        _scene = nullptr;
        scene->release();
    }
    AutoreleasePool::getInstance()->clear();
    _actions->removeAllActions();
    _updateNodes.clear();
    shutdownView();
    fontCache().clear();
}

bool Director::hasView() const {
    return _sdlRenderer != nullptr;
}

bool Director::isOffscreen() const {
    return _surface != nullptr;
}

void Director::shutdownView() {
    _renderer.reset();
    if (_sdlRenderer) SDL_DestroyRenderer(_sdlRenderer);
    _sdlRenderer = nullptr;
    if (_surface) SDL_FreeSurface(_surface);
    _surface = nullptr;
    if (_window) SDL_DestroyWindow(_window);
    _window = nullptr;
    if (_sdlStarted) {
        fontCache().clear();
        if (TTF_WasInit()) TTF_Quit();
        IMG_Quit();
        SDL_Quit();
        _sdlStarted = false;
    }
}

bool Director::createWindowView(const std::string& title, int widthPx, int heightPx) {
    if (hasView()) return true;
    // One finger must not also arrive as a mouse press, and the mouse must not
    // arrive as a finger.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "zeng: SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    _sdlStarted = true;
    IMG_Init(IMG_INIT_PNG);
    if (!TTF_WasInit()) TTF_Init();
    _title = title;
    _window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, widthPx, heightPx,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!_window) {
        std::fprintf(stderr, "zeng: cannot create window: %s\n", SDL_GetError());
        return false;
    }
    _sdlRenderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED);
    if (!_sdlRenderer) _sdlRenderer = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
    if (!_sdlRenderer) {
        std::fprintf(stderr, "zeng: cannot create renderer: %s\n", SDL_GetError());
        return false;
    }
    SDL_GetRendererOutputSize(_sdlRenderer, &_frameW, &_frameH);
    // Text input runs only while a text field is attached.
    SDL_StopTextInput();
    float ddpi = 0;
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(_window), &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
        _dpi = int(std::lround(ddpi));
    _renderer.reset(new Renderer(_sdlRenderer));
    if (_designSize == Size::ZERO) _designSize = Size(float(_frameW), float(_frameH));
    updateViewport();
    return true;
}

bool Director::createOffscreenView(int widthPx, int heightPx, int dpi) {
    if (hasView()) return true;
    if (!_sdlStarted) {
        // The software renderer needs no video driver.
        if (SDL_Init(0) != 0) return false;
        _sdlStarted = true;
    }
    IMG_Init(IMG_INIT_PNG);
    if (!TTF_WasInit()) TTF_Init();
    _surface = SDL_CreateRGBSurfaceWithFormat(0, widthPx, heightPx, 32, SDL_PIXELFORMAT_RGB888);
    if (!_surface) return false;
    _sdlRenderer = SDL_CreateSoftwareRenderer(_surface);
    if (!_sdlRenderer) return false;
    _frameW = widthPx;
    _frameH = heightPx;
    _dpi = dpi;
    _renderer.reset(new Renderer(_sdlRenderer));
    if (_designSize == Size::ZERO) _designSize = Size(float(_frameW), float(_frameH));
    updateViewport();
    return true;
}

void Director::setTitle(const std::string& title) {
    _title = title;
    if (_window) SDL_SetWindowTitle(_window, title.c_str());
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    if (width <= 0 || height <= 0) return;
    _designSize = Size(width, height);
    _policy = policy;
    updateViewport();
}

void Director::updateViewport() {
    if (_frameW <= 0 || _frameH <= 0 || _designSize.width <= 0 || _designSize.height <= 0) {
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
        if (_policy == ResolutionPolicy::NO_BORDER && _scaleX > 0)
            return Size(std::min(_designSize.width, _frameW / _scaleX), std::min(_designSize.height, _frameH / _scaleY));
        return _designSize;
    }
    return getFrameSize();
}

Vec2 Director::getVisibleOrigin() const {
    if (_policy == ResolutionPolicy::NO_BORDER && _scaleX > 0) {
        Size v = getVisibleSize();
        return Vec2((_designSize.width - v.width) * 0.5f, (_designSize.height - v.height) * 0.5f);
    }
    return Vec2::ZERO;
}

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

void Director::removeFrameHook(int id) {
    for (auto& h : _hooks)
        if (h.first == id) h.second = nullptr;
}

void Director::scheduleUpdate(Node* node) {
    if (std::find(_updateNodes.begin(), _updateNodes.end(), node) == _updateNodes.end()) _updateNodes.push_back(node);
}

void Director::unscheduleUpdate(Node* node) {
    // Only cleared here; runUpdates compacts, so removal while updating is safe.
    for (Node*& n : _updateNodes)
        if (n == node) n = nullptr;
}

void Director::runUpdates(float dt) {
    size_t count = _updateNodes.size(); // nodes scheduled meanwhile start next frame
    for (size_t i = 0; i < count && i < _updateNodes.size(); ++i) {
        Node* n = _updateNodes[i];
        if (!n) continue;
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
    for (size_t i = 0; i < _hooks.size(); ++i) {
        auto hook = _hooks[i].second; // a hook may add or remove hooks
        if (hook) hook();
    }
    _hooks.erase(std::remove_if(_hooks.begin(), _hooks.end(), [](const auto& h) { return !h.second; }), _hooks.end());
    advance(dt);
    if (draw) render();
    AutoreleasePool::getInstance()->clear();
    ++_frames;
}

void Director::runFrame(float dt) {
    if (_window) pumpEvents();
    step(dt, true);
    if (!_animating) AutoreleasePool::getInstance()->clear();
}

void Director::render() {
    if (!_renderer) return;
    double t0 = nowSeconds();
    _renderer->beginFrame(_clearColor);
    if (_scene) {
        RefPtr<Scene> keep(_scene);
        // Nothing is drawn outside the design area (the letterbox bars stay clear).
        _renderer->setTransform(AffineTransform::IDENTITY);
        _renderer->pushClip(Rect(Vec2::ZERO, getVisibleSize()));
        _scene->visit(_renderer.get(), AffineTransform::IDENTITY);
        _renderer->popClip();
    }
    _lastDrawTime = nowSeconds() - t0;
    if (_displayStats) drawStats();
    _renderer->endFrame();
}

void Director::drawStats() {
    // Frame rate, draw time and draw calls in the bottom-left corner.
    static const char* fonts[] = {"OpenSans-CondLight.ttf",
                                  "/usr/share/fonts/truetype/open-sans/OpenSans-CondLight.ttf",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    std::string font;
    for (const char* f : fonts)
        if (FileUtils::getInstance()->isFileExist(f)) { font = f; break; }
    char text[128];
    double fps = _lastDt > 0 ? 1.0 / _lastDt : 0.0;
    std::snprintf(text, sizeof text, "%.1f fps  %.2f ms  %d draws", fps, _lastDrawTime * 1000.0,
                  _renderer->getDrawCalls());
    _renderer->setTransform(AffineTransform::IDENTITY);
    _renderer->setAlphaFactor(1.0f);
    _renderer->drawSolidRect(Vec2(0, 0), Vec2(180, 18), Color4F(0, 0, 0, 0.6f));
    if (!font.empty())
        _renderer->drawText(text, font, 12, Rect(4, 0, 176, 18), TextHAlignment::Left, TextVAlignment::Center,
                            Color4B(255, 255, 255, 255));
}

void Director::mainLoop() {
    _quit = false;
    double last = nowSeconds();
    while (!_quit) {
        double start = nowSeconds();
        pumpEvents();
        if (_quit) break;
        if (_animating) {
            float dt = float(std::min(0.25, start - last));
            step(dt, true);
        } else {
            AutoreleasePool::getInstance()->clear();
        }
        last = start;
        // Until the next frame is due, events are handled the moment they
        // arrive, so a touch reaches the controls without waiting for the frame.
        double due = start + (_animating ? _interval : 0.05);
        for (double now = nowSeconds(); now < due && !_quit; now = nowSeconds()) {
            int ms = int((due - now) * 1000.0);
            if (!_window) {
                SDL_Delay(Uint32(std::max(ms, 1)));
                continue;
            }
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, std::max(ms, 1))) handleSDLEvent(e);
        }
    }
}

// --- Input -------------------------------------------------------------------------

void Director::dispatchTouchBegan(int id, const Vec2& world) { _touches->began(_scene, id, world); }
void Director::dispatchTouchMoved(int id, const Vec2& world) { _touches->moved(id, world); }
void Director::dispatchTouchEnded(int id, const Vec2& world) { _touches->ended(id, world, false); }
void Director::dispatchTouchCancelled(int id, const Vec2& world) { _touches->ended(id, world, true); }
void Director::cancelAllTouches() { _touches->cancelAll(); }
size_t Director::getActiveTouchCount() const { return _touches->count(); }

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
    _keyboardVisible = visible;
    if (_window) {
        if (visible) SDL_StartTextInput();
        else SDL_StopTextInput();
    }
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
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleSDLEvent(e);
}

void Director::handleSDLEvent(const SDL_Event& e) {
    // Fingers get ids from 1 on; the mouse is touch 0.
    static std::map<SDL_FingerID, int> fingers;
    static int nextFinger = 1;
    auto fingerPoint = [this](float nx, float ny) {
        return convertToWorld(Vec2(nx * float(_frameW), ny * float(_frameH)));
    };
    auto mousePoint = [this](int x, int y) {
        // Mouse coordinates are in window units, which may differ from pixels.
        int ww = _frameW, wh = _frameH;
        if (_window) SDL_GetWindowSize(_window, &ww, &wh);
        float kx = ww > 0 ? float(_frameW) / float(ww) : 1.0f, ky = wh > 0 ? float(_frameH) / float(wh) : 1.0f;
        return convertToWorld(Vec2(x * kx, y * ky));
    };
    switch (e.type) {
    case SDL_QUIT: _quit = true; break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        _mouseDown = true;
        dispatchTouchBegan(0, mousePoint(e.button.x, e.button.y));
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !_mouseDown) break;
        dispatchTouchMoved(0, mousePoint(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !_mouseDown) break;
        _mouseDown = false;
        dispatchTouchEnded(0, mousePoint(e.button.x, e.button.y));
        break;
    case SDL_FINGERDOWN: {
        int id = nextFinger++;
        fingers[e.tfinger.fingerId] = id;
        dispatchTouchBegan(id, fingerPoint(e.tfinger.x, e.tfinger.y));
        break;
    }
    case SDL_FINGERMOTION: {
        auto it = fingers.find(e.tfinger.fingerId);
        if (it != fingers.end()) dispatchTouchMoved(it->second, fingerPoint(e.tfinger.x, e.tfinger.y));
        break;
    }
    case SDL_FINGERUP: {
        auto it = fingers.find(e.tfinger.fingerId);
        if (it == fingers.end()) break;
        int id = it->second;
        fingers.erase(it);
        dispatchTouchEnded(id, fingerPoint(e.tfinger.x, e.tfinger.y));
        break;
    }
    case SDL_TEXTINPUT: dispatchTextInput(e.text.text); break;
    case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_BACKSPACE) dispatchDeleteBackward();
        else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) dispatchReturn();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) dispatchBackground();
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED) dispatchForeground();
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && _sdlRenderer) {
            SDL_GetRendererOutputSize(_sdlRenderer, &_frameW, &_frameH);
            updateViewport();
        }
        break;
    case SDL_APP_WILLENTERBACKGROUND: dispatchBackground(); break;
    case SDL_APP_WILLENTERFOREGROUND: dispatchForeground(); break;
    default: break;
    }
}

} // namespace zeng
