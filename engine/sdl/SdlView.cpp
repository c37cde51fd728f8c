#include "engine/sdl/SdlView.h"

#include "engine/sdl/SdlFontCache.h"
#include "engine/sdl/SdlRaster.h"

#include <SDL_image.h>

#include <cmath>
#include <cstdio>

namespace zeng {
namespace sdl {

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
    view->_sdlStarted = true;
    IMG_Init(IMG_INIT_PNG);
    if (!TTF_WasInit()) TTF_Init();
    view->_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, widthPx,
                                     heightPx, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!view->_window) {
        std::fprintf(stderr, "zeng: cannot create window: %s\n", SDL_GetError());
        return nullptr;
    }
    view->_renderer = SDL_CreateRenderer(view->_window, -1, SDL_RENDERER_ACCELERATED);
    if (!view->_renderer) view->_renderer = SDL_CreateRenderer(view->_window, -1, SDL_RENDERER_SOFTWARE);
    if (!view->_renderer) {
        std::fprintf(stderr, "zeng: cannot create renderer: %s\n", SDL_GetError());
        return nullptr;
    }
    view->_events = EventTranslator(view->_window);
    SDL_GetRendererOutputSize(view->_renderer, &view->_frameW, &view->_frameH);
    // Text input runs only while a text field is attached.
    SDL_StopTextInput();
    float ddpi = 0;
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
    view->_surface = SDL_CreateRGBSurfaceWithFormat(0, widthPx, heightPx, 32, SDL_PIXELFORMAT_RGB888);
    if (!view->_surface) return nullptr;
    view->_renderer = SDL_CreateSoftwareRenderer(view->_surface);
    if (!view->_renderer) return nullptr;
    view->_frameW = widthPx;
    view->_frameH = heightPx;
    return view;
}

SdlView::~SdlView() {
    if (_renderer) SDL_DestroyRenderer(_renderer);
    if (_surface) SDL_FreeSurface(_surface);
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
        SDL_Delay(Uint32(timeoutMs > 0 ? timeoutMs : 0));
        return false;
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, timeoutMs)) return false;
    _events.handle(director, e);
    return true;
}

Renderer::Impl* SdlView::makeRendererBackend() {
    return new Renderer::Impl(_renderer);
}

} // namespace sdl
} // namespace zeng
