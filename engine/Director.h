#pragma once
// The director: owns the view (a window or an offscreen surface), the
// renderer, the running scene, the action manager and the frame loop.
//
// Frame: per-frame hooks, scheduled updates, actions, then the visit records
// the frame's drawing; compared with the last frame it tells what changed,
// and only that is drawn and shown (nothing at all when nothing changed),
// drain the autorelease pool. In a window the drawing and showing run on the
// render thread, and the frame loop waits for input between frames: an event
// is handled the moment it arrives, whatever the frame is doing. Touch
// callbacks, actions and the scene graph stay on the interface thread (the
// one running the loop); offscreen everything runs in the caller's thread.
//
// Coordinates: the program sets a design resolution; with the show-all
// policy the whole design area is scaled uniformly into the frame and
// letterboxed, and world (scene) coordinates are design points.
#include "engine/Geometry.h"
#include "engine/Node.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zeng {

class ActionManager;
class Renderer;
class Scene;
class DrawList;
class FrameThread;
class TouchDispatcher;
class View;

enum class ResolutionPolicy { SHOW_ALL, EXACT_FIT, NO_BORDER };

class Director {
public:
    static Director* getInstance();
    // The director if one exists, without creating it.
    static Director* peekInstance();
    // Ends everything: scene, caches, view. Safe to call twice.
    static void destroyInstance();

    // --- View -------------------------------------------------------------
    bool hasView() const;
    // A resizable accelerated window of that size in pixels (density read
    // from the display, 160 when unknown).
    bool createWindowView(const std::string& title, int widthPx, int heightPx);
    // A software surface of that size; needs no video driver.
    bool createOffscreenView(int widthPx, int heightPx, int dpi);
    bool isOffscreen() const;
    void setTitle(const std::string& title);
    const std::string& getTitle() const { return _title; }

    // Frame size in pixels.
    Size getFrameSize() const { return Size(float(_frameW), float(_frameH)); }
    // Screen density in dots per inch.
    int getDpi() const { return _dpi; }
    void setDpi(int dpi) { _dpi = dpi; }

    // Design resolution in points; before one is set, points equal pixels.
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy = ResolutionPolicy::SHOW_ALL);
    Size getDesignResolutionSize() const { return _designSize; }
    // Visible area in points and its origin in world coordinates.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Size getWinSize() const { return _designSize; }
    // Pixels per point.
    float getContentScale() const { return _scaleX; }
    // Window pixel position (top-left origin) to world coordinates and back.
    Vec2 convertToWorld(const Vec2& pixel) const;
    Vec2 convertToPixel(const Vec2& world) const;

    // --- Loop -------------------------------------------------------------
    void setAnimationInterval(double seconds) { _interval = seconds; }
    double getAnimationInterval() const { return _interval; }
    void setDisplayStats(bool on) { _displayStats = on; }
    bool isDisplayStats() const { return _displayStats; }
    // Stopped: frames are not advanced or drawn (events still pumped).
    void stopAnimation() { _animating = false; }
    void startAnimation() { _animating = true; }
    bool isAnimating() const { return _animating; }

    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _scene; }

    // One frame advanced by dt seconds (pumps events when a window exists).
    void runFrame(float dt);
    // One frame without pumping events: hooks, updates, actions, drawing
    // when `draw` is set, autorelease pool. Does nothing while stopped.
    void step(float dt, bool draw);
    // Advances time only (updates and actions, no drawing).
    void advance(float dt);
    // Records the running scene's drawing and has what changed since the last
    // frame drawn and shown (in a window on the render thread; offscreen at once).
    void render();
    // Returns once every frame drawn so far is on the screen.
    void waitFramesShown();
    // The next frame draws and shows everything (the window lost its picture).
    void requestFullRedraw() { _fullRedraw = true; }
    // On (the default), subtrees of the engine's own nodes that did not change
    // repeat their last drawing instead of being visited; off, every frame is
    // recorded afresh (tests compare the two).
    void setRepeatUnchanged(bool on) { _repeatUnchanged = on; }
    // Frames drawn and shown so far; a frame where nothing changed is neither.
    unsigned long getShownFrames() const;
    // Pixels the last changed frame drew again.
    double getLastDamagedPixels() const { return _lastDamagedPixels; }
    // Recordings cut short so far by input that came meanwhile.
    unsigned long getInterruptedFrames() const { return _interruptedFrames; }
    // Seconds the render thread took to draw and to show its last frame (zero offscreen).
    double getLastRasterTime() const;
    double getLastPresentTime() const;
    // Runs frames in real time at the animation interval until `end()` or the
    // window closes. Returns when done.
    void mainLoop();
    void end() { _quit = true; }
    bool isEnding() const { return _quit; }
    unsigned long getTotalFrames() const { return _frames; }
    // Seconds spent in the last visit (recording the frame).
    double getLastDrawTime() const { return _lastDrawTime; }

    // Called at the start of every frame; returns an id for removal.
    int addFrameHook(std::function<void()> hook);
    void removeFrameHook(int id);
    // Called when the program goes to the background / comes back.
    void setBackgroundHandler(std::function<void()> handler) { _onBackground = std::move(handler); }
    void setForegroundHandler(std::function<void()> handler) { _onForeground = std::move(handler); }
    void dispatchBackground();
    void dispatchForeground();

    // --- Input ------------------------------------------------------------
    // Touches in world coordinates, by finger id; dispatched at once.
    void dispatchTouchBegan(int id, const Vec2& world);
    void dispatchTouchMoved(int id, const Vec2& world);
    void dispatchTouchEnded(int id, const Vec2& world);
    void dispatchTouchCancelled(int id, const Vec2& world);
    // Cancels every touch in progress (e.g. when the scene changes).
    void cancelAllTouches();
    size_t getActiveTouchCount() const;
    // Text typed while a text field is attached; Return detaches it.
    void dispatchTextInput(const std::string& utf8);
    void dispatchDeleteBackward();
    void dispatchReturn();
    // Touches from a platform that names its fingers (any 64-bit id); each
    // finger down becomes a new touch with an id from 1 on.
    void dispatchFingerBegan(int64_t platformFinger, const Vec2& world);
    void dispatchFingerMoved(int64_t platformFinger, const Vec2& world);
    void dispatchFingerEnded(int64_t platformFinger, const Vec2& world);
    // Pumps and handles all pending window events.
    void pumpEvents();
    // The view's frame changed size (window resized).
    void setFrameSize(int widthPx, int heightPx);

    // On-screen keyboard (text input) state.
    void setKeyboardVisible(bool visible);
    bool isKeyboardVisible() const { return _keyboardVisible; }

    // --- Services ---------------------------------------------------------
    ActionManager* getActionManager() const { return _actions.get(); }
    Renderer* getRenderer() const { return _renderer.get(); }
    void setClearColor(const Color4B& c) { _clearColor = c; }

    // Scheduled updates (see Node::scheduleUpdate).
    void scheduleUpdate(Node* node);
    void unscheduleUpdate(Node* node);

private:
    Director();
    ~Director();
    bool attachView(std::unique_ptr<View> view);
    void updateViewport();
    void drawStats();
    void shutdownView();
    void runUpdates(float dt);

    std::string _title;
    std::unique_ptr<View> _view;
    std::unique_ptr<Renderer> _renderer;
    std::unique_ptr<FrameThread> _frameThread; // a window's render thread
    std::shared_ptr<DrawList> _lastList;       // the last frame recorded
    std::shared_ptr<DrawList> _spareList;      // offscreen: the one before
    bool _fullRedraw = false;
    bool _repeatUnchanged = true;
    unsigned long _shownInline = 0;
    unsigned long _interruptedFrames = 0;
    double _lastDamagedPixels = 0.0;
    std::unique_ptr<ActionManager> _actions;
    std::unique_ptr<TouchDispatcher> _touches;
    int _frameW = 0, _frameH = 0;
    int _dpi = 160;
    Size _designSize;
    ResolutionPolicy _policy = ResolutionPolicy::SHOW_ALL;
    float _scaleX = 1.0f, _scaleY = 1.0f;
    Vec2 _offsetPx;
    double _interval = 1.0 / 60.0;
    bool _displayStats = false;
    bool _animating = true;
    bool _quit = false;
    bool _keyboardVisible = false;
    unsigned long _frames = 0;
    double _lastDrawTime = 0.0;
    float _lastDt = 0.0f;
    Scene* _scene = nullptr;
    Color4B _clearColor = Color4B(0, 0, 0, 255);
    std::vector<std::pair<int, std::function<void()>>> _hooks;
    int _nextHookId = 1;
    std::function<void()> _onBackground, _onForeground;
    std::vector<Node*> _updateNodes; // retained
};

} // namespace zeng
