/*
 * Maps each SDL event to a call on the director, after converting its position from SDL's units to
 * frame pixels and then to world coordinates. The pressed state of the mouse links the events:
 * handle sets it on a left press and clears it on release, and both the move handling and isInput
 * depend on it.
 */
#include "engine/sdl/SdlEvents.h"

#include "engine/Director.h"

namespace zeng {
namespace sdl {

bool EventTranslator::isInput(const SDL_Event& e) const {
    switch (e.type) {
    // SDL also reports touches as mouse events under this special id. Skipping them keeps one
    // finger from counting twice.
    case SDL_MOUSEMOTION: return _mouseDown && e.motion.which != SDL_TOUCH_MOUSEID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.which != SDL_TOUCH_MOUSEID;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
    case SDL_QUIT: return true;
    default: return false;
    }
}

void EventTranslator::handle(Director& d, const SDL_Event& e) {
    const Size frame = d.getFrameSize();
    // SDL gives finger positions as fractions of the window, so 0.5 on a frame 1080 wide becomes
    // pixel 540.
    auto fingerPoint = [&](float nx, float ny) { return d.convertToWorld(Vec2(nx * frame.width, ny * frame.height)); };
    auto mousePoint = [&](int x, int y) {
        // Mouse coordinates are in window units, which may differ from pixels.
        int ww = int(frame.width), wh = int(frame.height);
        if (_window) SDL_GetWindowSize(_window, &ww, &wh);
        // A window 800 units wide with a frame of 1600 pixels gives a factor of 2, so x = 100
        // becomes 200. The factor is 1 without a window, and also for a zero window size, which
        // avoids dividing by zero.
        float kx = ww > 0 ? frame.width / float(ww) : 1.0f, ky = wh > 0 ? frame.height / float(wh) : 1.0f;
        return d.convertToWorld(Vec2(x * kx, y * ky));
    };
    switch (e.type) {
    case SDL_QUIT: d.end(); break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        _mouseDown = true;
        d.dispatchTouchBegan(0, mousePoint(e.button.x, e.button.y));
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !_mouseDown) break;
        d.dispatchTouchMoved(0, mousePoint(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONUP:
        // A release counts only after a press seen here, so the director gets no end for a touch
        // that never began.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !_mouseDown) break;
        _mouseDown = false;
        d.dispatchTouchEnded(0, mousePoint(e.button.x, e.button.y));
        break;
    case SDL_FINGERDOWN: d.dispatchFingerBegan(e.tfinger.fingerId, fingerPoint(e.tfinger.x, e.tfinger.y)); break;
    case SDL_FINGERMOTION: d.dispatchFingerMoved(e.tfinger.fingerId, fingerPoint(e.tfinger.x, e.tfinger.y)); break;
    case SDL_FINGERUP: d.dispatchFingerEnded(e.tfinger.fingerId, fingerPoint(e.tfinger.x, e.tfinger.y)); break;
    case SDL_TEXTINPUT: d.dispatchTextInput(e.text.text); break;
    case SDL_KEYDOWN:
        // SDL repeats this event while a key is held, so holding backspace keeps deleting.
        // Characters come through SDL_TEXTINPUT instead.
        if (e.key.keysym.sym == SDLK_BACKSPACE) d.dispatchDeleteBackward();
        else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) d.dispatchReturn();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) d.dispatchBackground();
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED) d.dispatchForeground();
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) d.requestFullRedraw();
        else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && _window) {
            int w = 0, h = 0;
            // The frame is measured in pixels, which can differ from the window units that the
            // mouse code asks for.
            SDL_GetWindowSizeInPixels(_window, &w, &h);
            d.setFrameSize(w, h);
        }
        break;
    case SDL_APP_WILLENTERBACKGROUND: d.dispatchBackground(); break;
    case SDL_APP_WILLENTERFOREGROUND: d.dispatchForeground(); break;
    default: break;
    }
}

} // namespace sdl
} // namespace zeng
