#pragma once
// The render thread: draws and shows the frames the interface thread
// records, so that the interface thread goes back to waiting for input at
// once. A frame handed over while the previous one is still being drawn
// waits; a newer one replaces it (with the damage of both), so the interface
// thread never waits for the render thread and the screen shows the latest
// frame as soon as the backend can.
#include "engine/DrawList.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zeng {

class FrameBackend;

class FrameThread {
public:
    // Starts the thread; the backend is used only on it from now on.
    explicit FrameThread(FrameBackend* backend);
    // Finishes the frames handed over, then stops.
    ~FrameThread();
    FrameThread(const FrameThread&) = delete;
    FrameThread& operator=(const FrameThread&) = delete;

    // Interface thread: hands over a recorded frame and what changed since the
    // frame handed over before it. Never blocks for the drawing.
    void submit(std::shared_ptr<const DrawList> list, const Damage& damage);
    // Interface thread: returns once every frame handed over is shown; the
    // backend is then free for the caller until the next submit.
    void waitIdle();
    // Interface thread: a list the render thread is done with, for reuse (null if none).
    std::shared_ptr<DrawList> takeSpareList();

    // Any thread. Frames shown, and the seconds the last one took to draw and to show.
    unsigned long shownFrames() const { return _shown.load(std::memory_order_relaxed); }
    double lastDrawSeconds() const { return _drawSeconds.load(std::memory_order_relaxed); }
    double lastPresentSeconds() const { return _presentSeconds.load(std::memory_order_relaxed); }

private:
    void run();

    FrameBackend* _backend;
    std::mutex _mutex;                 // guards everything below it
    std::condition_variable _wake;     // a frame waits, or stop
    std::condition_variable _idle;     // nothing waits or is being drawn
    std::shared_ptr<const DrawList> _pending;
    Damage _pendingDamage;
    std::shared_ptr<DrawList> _spare;
    bool _busy = false;
    bool _stop = false;
    std::atomic<unsigned long> _shown{0};
    std::atomic<double> _drawSeconds{0.0};
    std::atomic<double> _presentSeconds{0.0};
    std::thread _thread; // last: starts once the rest is ready
};

} // namespace zeng
