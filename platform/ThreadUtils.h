#pragma once
// Locking primitives of the framework: a plain non-recursive mutex and a scoped lock.
#include <mutex>

namespace ThreadUtils {

class CustomMutex {
public:
    CustomMutex() = default;
    CustomMutex(const CustomMutex&) = delete;
    CustomMutex& operator=(const CustomMutex&) = delete;

    void Lock() { mutex.lock(); }
    void Unlock() { mutex.unlock(); }
    bool TryLock() { return mutex.try_lock(); }

    // BasicLockable, so std::lock_guard and std::unique_lock work too.
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

private:
    std::mutex mutex;
};

class AutoLock {
public:
    explicit AutoLock(CustomMutex& m) : mutex(m) { mutex.Lock(); }
    ~AutoLock() { mutex.Unlock(); }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    CustomMutex& mutex;
};

} // namespace ThreadUtils
