#include "engine/FrameThread.h"

#include "engine/FrameBackend.h"

#include <chrono>

namespace zeng {

namespace {
double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

FrameThread::FrameThread(FrameBackend* backend) : _backend(backend), _thread([this] { run(); }) {}

FrameThread::~FrameThread() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _thread.join();
}

void FrameThread::submit(std::shared_ptr<const DrawList> list, const Damage& damage) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_pending) {
            // The waiting frame was never shown: the new one must redraw what it changed too.
            Damage merged = _pendingDamage;
            merged.addAll(damage, list->width, list->height);
            _pendingDamage = merged;
        } else {
            _pendingDamage = damage;
        }
        _pending = std::move(list);
    }
    _wake.notify_one();
}

void FrameThread::waitIdle() {
    std::unique_lock<std::mutex> lock(_mutex);
    _idle.wait(lock, [this] { return !_pending && !_busy; });
}

std::shared_ptr<DrawList> FrameThread::takeSpareList() {
    std::lock_guard<std::mutex> lock(_mutex);
    return std::move(_spare);
}

void FrameThread::run() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _pending || _stop; });
        if (!_pending) break; // stopping, nothing left to show
        std::shared_ptr<const DrawList> list = std::move(_pending);
        Damage damage = std::move(_pendingDamage);
        _pendingDamage = Damage();
        _busy = true;
        lock.unlock();
        double t0 = seconds();
        _backend->draw(*list, damage);
        double t1 = seconds();
        _backend->present(damage);
        double t2 = seconds();
        _drawSeconds.store(t1 - t0, std::memory_order_relaxed);
        _presentSeconds.store(t2 - t1, std::memory_order_relaxed);
        _shown.fetch_add(1, std::memory_order_relaxed);
        lock.lock();
        _busy = false;
        // The interface thread holds the list too (it compares the next frame
        // with it); when it no longer does, the list can be recorded into again.
        _spare = std::const_pointer_cast<DrawList>(std::move(list));
        if (!_pending) _idle.notify_all();
    }
    _busy = false;
    _idle.notify_all();
}

} // namespace zeng
