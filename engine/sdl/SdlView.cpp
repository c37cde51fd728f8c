/*
 * Starts SDL with its image and font libraries, opens the window and builds the raster behind one
 * view, and hands SDL events to the director through the event translator. A window view uses the
 * X11 presenter when one can be made and otherwise copies frames into the window's own surface; an
 * offscreen view has neither window nor presenter, so the window operations check _window first.
 * pumpEvents and waitEvents take events off the queue, while hasPendingInput leaves them there.
 * The destructor undoes the start-up in reverse and also cleans up after a factory that gives up
 * halfway.
 */
#include "engine/sdl/SdlView.h"

#include "engine/sdl/SdlFontCache.h"
#include "engine/sdl/X11Presenter.h"

#include <SDL_image.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace zeng {
namespace sdl {

namespace {

// Where SDL cannot show frames from another thread: the interface thread
// copies the damaged parts into the window's own surface.
class WindowSurfacePresenter : public Presenter {
public:
    explicit WindowSurfacePresenter(SDL_Window* window) : _window(window) {}
    // Null makes the raster draw into memory of its own, which survives when SDL replaces the
    // window surface.
    SDL_Surface* target(int, int) override { return nullptr; }
    void present(SDL_Surface* surface, const Damage& damage) override {
        // Fetched for each frame: after a resize SDL makes a new window surface and the old
        // pointer is invalid.
        SDL_Surface* ws = SDL_GetWindowSurface(_window);
        if (!ws) return;
        // Plain overwrite: with blending, any alpha in the back buffer would let the window's
        // previous picture show through.
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
        if (damage.full) {
            SDL_BlitSurface(surface, nullptr, ws, nullptr);
            SDL_UpdateWindowSurface(_window);
            return;
        }
        std::vector<SDL_Rect> rects;
        for (const Rect& r : damage.rects) {
            SDL_Rect sr{int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height)};
            // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so
            // it gets a copy.
            SDL_Rect dr = sr;
            SDL_BlitSurface(surface, &sr, ws, &dr);
            rects.push_back(sr);
        }
        if (!rects.empty()) SDL_UpdateWindowSurfaceRects(_window, rects.data(), int(rects.size()));
    }
    bool offThread() const override { return false; }

private:
    SDL_Window* _window;
};

} // namespace

std::unique_ptr<SdlView> SdlView::createWindow(const std::string& title, int widthPx, int heightPx) {
    std::unique_ptr<SdlView> view(new SdlView());
    // One finger must not also arrive as a mouse press, and the mouse must not
    // arrive as a finger.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "zeng: SDL_Init failed: %s\n", SDL_GetError());
        return nullptr;
    }
    // Set only after SDL_Init succeeded, so the destructor does not shut down what never started.
    view->_sdlStarted = true;
    IMG_Init(IMG_INIT_PNG);
    if (!TTF_WasInit()) TTF_Init();
    view->_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, widthPx,
                                     heightPx, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!view->_window) {
        std::fprintf(stderr, "zeng: cannot create window: %s\n", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<Presenter> presenter = X11Presenter::create(view->_window);
    if (!presenter) presenter.reset(new WindowSurfacePresenter(view->_window));
    view->_raster.reset(new Raster(std::move(presenter)));
    view->_events = EventTranslator(view->_window);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo fails unless the caller fills in the version it was built with.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(view->_window, &info) && info.subsystem == SDL_SYSWM_X11) {
        view->_xDisplay = info.info.x11.display;
        view->_xFd = ConnectionNumber(info.info.x11.display);
    }
    // Asked in pixels, because with high DPI allowed the window's own units can be larger than a
    // pixel.
    SDL_GetWindowSizeInPixels(view->_window, &view->_frameW, &view->_frameH);
    // Text input runs only while a text field is attached.
    SDL_StopTextInput();
    float ddpi = 0;
    // Rounded to the nearest whole number, so 95.8 gives 96; without a positive answer _dpi stays
    // 0.
    if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(view->_window), &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
        view->_dpi = int(std::lround(ddpi));
    return view;
}

std::unique_ptr<SdlView> SdlView::createOffscreen(int widthPx, int heightPx) {
    std::unique_ptr<SdlView> view(new SdlView());
    // The software renderer needs no video driver.
    if (SDL_Init(0) != 0) return nullptr;
    view->_sdlStarted = true;
    IMG_Init(IMG_INIT_PNG);
    if (!TTF_WasInit()) TTF_Init();
    // SDL is already running here; returning null destroys the view, which shuts it down again.
    if (widthPx <= 0 || heightPx <= 0) return nullptr;
    view->_raster.reset(new Raster(nullptr));
    view->_frameW = widthPx;
    view->_frameH = heightPx;
    return view;
}

SdlView::~SdlView() {
    // The raster and its presenter depend on the window and on SDL, so they go before both.
    _raster.reset();
    if (_window) SDL_DestroyWindow(_window);
    if (_sdlStarted) {
        fontCache().clear();
        if (TTF_WasInit()) TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }
}

void SdlView::setTitle(const std::string& title) {
    if (_window) SDL_SetWindowTitle(_window, title.c_str());
}

void SdlView::setTextInput(bool on) {
    if (!_window) return;
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
}

void SdlView::pumpEvents(Director& director) {
    if (!_window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) _events.handle(director, e);
}

bool SdlView::waitEvents(Director& director, int timeoutMs) {
    if (!_window) {
        // No events can come without a window, so the wait is slept away; a negative timeout
        // sleeps 0 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0));
        return false;
    }
    SDL_Event e;
    // Here a timeout of -1 waits without limit, unlike the sleep above.
    if (!SDL_WaitEventTimeout(&e, timeoutMs)) return false;
    _events.handle(director, e);
    // With it, whatever else is already there.
    while (SDL_PollEvent(&e)) _events.handle(director, e);
    return true;
}

bool SdlView::hasPendingInput() {
    if (!_window) return false;
    // Under X11 a look at the connection tells whether anything came at all;
    // only then are the events read (which costs more).
    if (_xDisplay) {
        auto* display = static_cast<Display*>(_xDisplay);
        pollfd p{_xFd, POLLIN, 0};
        // Xlib may have read events into its own queue already, where the socket no longer shows
        // them, so both places are checked. The timeout of 0 keeps poll from waiting.
        if (XEventsQueued(display, QueuedAlready) == 0 && poll(&p, 1, 0) <= 0) return false;
    }
    SDL_PumpEvents();
    SDL_Event events[32];
    // Peeking leaves the events for pumpEvents; one call looks at no more than the first 32.
    int n = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < n; ++i)
        if (_events.isInput(events[i])) return true;
    return false;
}

} // namespace sdl

std::unique_ptr<View> createPlatformWindowView(const std::string& title, int widthPx, int heightPx) {
    return sdl::SdlView::createWindow(title, widthPx, heightPx);
}

std::unique_ptr<View> createPlatformOffscreenView(int widthPx, int heightPx) {
    return sdl::SdlView::createOffscreen(widthPx, heightPx);
}

} // namespace zeng
