#pragma once
// What the director needs of the surface it shows frames on: a window of the
// platform, or an offscreen picture for tests. Interface thread only (the
// frame backend has its own contract).
#include "engine/FrameBackend.h"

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

    // Whether input (a press, a move of a pressed finger or mouse, a key)
    // waits to be handled; cheap enough to ask while a frame is recorded.
    virtual bool hasPendingInput() { return false; }

    // What draws and shows this view's frames (owned by the view).
    virtual FrameBackend* frameBackend() = 0;
};

// The platform's views (implemented at the platform edge): a resizable window,
// null when none can be made; an offscreen picture of that size in pixels.
std::unique_ptr<View> createPlatformWindowView(const std::string& title, int widthPx, int heightPx);
std::unique_ptr<View> createPlatformOffscreenView(int widthPx, int heightPx);

} // namespace zeng
