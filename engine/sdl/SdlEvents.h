#pragma once
// Translation of SDL input events into the director's touches, text and
// window notifications. The mouse is touch 0 (left button only); fingers go
// through the director's finger map. Interface thread only.
#include <SDL.h>

namespace zeng {

class Director;

namespace sdl {

class EventTranslator {
public:
    // Mouse positions are in window units; the window (null offscreen) says
    // how they map to pixels.
    explicit EventTranslator(SDL_Window* window = nullptr) : _window(window) {}
    void handle(Director& director, const SDL_Event& event);
    // Whether the event, once handled, would reach the widgets (a move of
    // the mouse with no button held would not).
    bool isInput(const SDL_Event& event) const;

private:
    SDL_Window* _window;
    bool _mouseDown = false;
};

} // namespace sdl
} // namespace zeng
