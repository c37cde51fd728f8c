#pragma once
// The SDL views: a resizable window with its renderer and event pump, and an
// offscreen software surface that needs no video driver. Every call on the
// interface thread (SDL's window, events and presenting stay on one thread).
#include "engine/View.h"
#include "engine/sdl/SdlEvents.h"

#include <SDL.h>

#include <memory>
#include <string>

namespace zeng {
namespace sdl {

class SdlView : public View {
public:
    // Null when SDL, the window or its renderer cannot be started.
    static std::unique_ptr<SdlView> createWindow(const std::string& title, int widthPx, int heightPx);
    static std::unique_ptr<SdlView> createOffscreen(int widthPx, int heightPx);
    ~SdlView() override;

    bool isOffscreen() const override { return _window == nullptr; }
    int frameWidth() const override { return _frameW; }
    int frameHeight() const override { return _frameH; }
    int dpi() const override { return _dpi; }
    void setTitle(const std::string& title) override;
    void setTextInput(bool on) override;
    void pumpEvents(Director& director) override;
    bool waitEvents(Director& director, int timeoutMs) override;
    Renderer::Impl* makeRendererBackend() override;

    SDL_Window* window() const { return _window; }
    EventTranslator& events() { return _events; }

private:
    SdlView() = default;

    SDL_Window* _window = nullptr;
    SDL_Renderer* _renderer = nullptr;
    SDL_Surface* _surface = nullptr;
    bool _sdlStarted = false;
    int _frameW = 0, _frameH = 0;
    int _dpi = 0;
    EventTranslator _events;
};

} // namespace sdl
} // namespace zeng
