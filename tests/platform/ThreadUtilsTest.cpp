#include "platform/ThreadUtils.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ThreadUtils, AutoLockExcludesOtherThreads) {
    ThreadUtils::CustomMutex mutex;
    long counter = 0; // guarded only by the mutex: a gap shows as a race or a wrong sum
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                ThreadUtils::AutoLock lock(mutex);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(ThreadUtils, AutoLockHoldsForItsScopeOnly) {
    ThreadUtils::CustomMutex mutex;
    {
        ThreadUtils::AutoLock lock(mutex);
        bool tookIt = true;
        std::thread other([&] {
            tookIt = mutex.TryLock();
            if (tookIt)
                mutex.Unlock();
        });
        other.join();
        EXPECT_FALSE(tookIt);
    }
    ASSERT_TRUE(mutex.TryLock());
    mutex.Unlock();
    // Usable with the standard scoped locks too.
    std::lock_guard<ThreadUtils::CustomMutex> guard(mutex);
}

} // namespace
