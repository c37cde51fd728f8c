#pragma once
// What the director needs of the surface it shows frames on: a window of the
// platform, or an offscreen picture for tests. Interface thread only.
#include "engine/Renderer.h"

#include <memory>
#include <string>

namespace zeng {

class Director;

class View {
public:
    virtual ~View() = default;

    virtual bool isOffscreen() const = 0;
    // Size of the frame in pixels, and the screen density (0 when unknown).
    virtual int frameWidth() const = 0;
    virtual int frameHeight() const = 0;
    virtual int dpi() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    // Typed text arrives only while text input is on.
    virtual void setTextInput(bool on) = 0;

    // Handles every pending event of the window (none offscreen).
    virtual void pumpEvents(Director& director) = 0;
    // Waits up to `timeoutMs` for one event and handles it, with what came
    // along; false when none came.
    virtual bool waitEvents(Director& director, int timeoutMs) = 0;

    // The drawing backend of a renderer for this view.
    virtual Renderer::Impl* makeRendererBackend() = 0; // owned by the caller
};

} // namespace zeng
