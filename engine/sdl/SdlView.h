#pragma once
// The SDL views: a resizable window whose frames the render thread draws and
// shows (through the X server directly under X11; on the interface thread
// through SDL's window surface elsewhere), and an offscreen picture that needs
// no video driver. The window, its events and SDL's own presenting stay on the
// interface thread.
#include "engine/View.h"
#include "engine/sdl/SdlEvents.h"
#include "engine/sdl/SdlRaster.h"

#include <SDL.h>

#include <memory>
#include <string>

namespace zeng {
namespace sdl {

class SdlView : public View {
public:
    // Null when SDL or the window cannot be started.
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
    bool hasPendingInput() override;
    FrameBackend* frameBackend() override { return _raster.get(); }

    SDL_Window* window() const { return _window; }
    EventTranslator& events() { return _events; }
    // Whether frames are shown from the render thread.
    bool presentsOffThread() const { return _raster && _raster->presentsOffThread(); }

private:
    SdlView() = default;

    SDL_Window* _window = nullptr;
    std::unique_ptr<Raster> _raster;
    bool _sdlStarted = false;
    int _frameW = 0, _frameH = 0;
    int _dpi = 0;
    EventTranslator _events;
    int _xFd = -1;            // the X connection's socket (X11), for a cheap look
    void* _xDisplay = nullptr; // SDL's X display (X11)
};

} // namespace sdl
} // namespace zeng
