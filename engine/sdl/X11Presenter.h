#pragma once
// Shows frames in an SDL window under X11 from the render thread, through an
// X connection of its own: SDL's connection stays with the interface thread,
// which waits on it for input (two threads on one connection deadlock in
// Xlib), while the frame goes to the window by shared memory (MIT-SHM) or,
// for a remote display, as a plain image. The back buffer is the shared
// memory itself, so showing copies nothing on our side.
#include "engine/sdl/SdlRaster.h"

#include <memory>

namespace zeng {
namespace sdl {

class X11Presenter : public Presenter {
public:
    // Null when the window is not an X11 window or the display cannot be opened.
    // Interface thread; afterwards the presenter is used by one thread at a time.
    static std::unique_ptr<X11Presenter> create(SDL_Window* window);
    ~X11Presenter() override;

    SDL_Surface* target(int w, int h) override;
    void present(SDL_Surface* surface, const Damage& damage) override;
    bool offThread() const override { return true; }

    struct State;

private:
    explicit X11Presenter(std::unique_ptr<State> state);
    void releaseImage();
    std::unique_ptr<State> _s;
};

} // namespace sdl
} // namespace zeng
