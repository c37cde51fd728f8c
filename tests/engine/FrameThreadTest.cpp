// The render thread: frames handed over while one is drawn are merged into
// the newest, none is lost or drawn twice, and waiting for the screen returns
// only when everything handed over is shown.
#include "engine/FrameBackend.h"
#include "engine/FrameThread.h"
#include "engine/LruCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zeng;

namespace {

// Draws nothing; remembers which frames it drew, with their damage, slowly.
class SlowBackend : public FrameBackend {
public:
    void draw(const DrawList& list, const Damage& damage) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        std::lock_guard<std::mutex> lock(mutex);
        drawn.push_back(int(list.offset.x)); // the frame's number
        damages.push_back(damage);
    }
    void present(const Damage&) override { ++presented; }
    bool presentsOffThread() const override { return true; }
    bool readPixels(std::vector<uint8_t>&, int*, int*) override { return false; }
    bool readPixel(int, int, Color4B*) override { return false; }
    void clearCaches() override {}

    int delayMs = 5;
    std::mutex mutex;
    std::vector<int> drawn;
    std::vector<Damage> damages;
    std::atomic<int> presented{0};
};

std::shared_ptr<DrawList> frame(int number) {
    auto list = std::make_shared<DrawList>();
    list->width = 100000;
    list->height = 1000;
    list->offset.x = float(number); // frames told apart by this
    return list;
}

Damage damageAt(float x) {
    Damage d;
    d.add(Rect(x, 0, 1, 1), 100000, 1000);
    return d;
}

} // namespace

TEST(FrameThreadTest, FramesHandedOverDuringADrawMergeIntoTheNewest) {
    SlowBackend backend;
    FrameThread thread(&backend);
    for (int i = 1; i <= 20; ++i) thread.submit(frame(1000 + i), damageAt(float(i * 10)));
    thread.waitIdle();
    std::lock_guard<std::mutex> lock(backend.mutex);
    ASSERT_FALSE(backend.drawn.empty());
    EXPECT_LT(backend.drawn.size(), 20u) << "frames waiting were drawn one by one";
    EXPECT_EQ(backend.drawn.back(), 1020) << "the newest frame is on screen";
    EXPECT_EQ(backend.presented.load(), int(backend.drawn.size()));
    EXPECT_EQ(thread.shownFrames(), backend.drawn.size());
    for (size_t i = 1; i < backend.drawn.size(); ++i) EXPECT_LT(backend.drawn[i - 1], backend.drawn[i]);
    // Every frame's damage was drawn: by its own frame or by a newer one.
    for (int i = 1; i <= 20; ++i) {
        const Vec2 p(float(i * 10) + 0.5f, 0.5f);
        bool covered = false;
        for (const Damage& d : backend.damages) {
            covered = covered || d.full;
            for (const Rect& r : d.rects) covered = covered || r.containsPoint(p);
        }
        EXPECT_TRUE(covered) << "the damage of frame " << i << " was never drawn";
    }
}

TEST(FrameThreadTest, StoppingFinishesTheFrameHandedOver) {
    SlowBackend backend;
    backend.delayMs = 20;
    {
        FrameThread thread(&backend);
        thread.submit(frame(1), damageAt(1));
        thread.submit(frame(2), damageAt(2));
    }
    std::lock_guard<std::mutex> lock(backend.mutex);
    ASSERT_FALSE(backend.drawn.empty());
    EXPECT_EQ(backend.drawn.back(), 2);
}

TEST(FrameThreadTest, ListsComeBackForReuseOnlyWhenDrawn) {
    SlowBackend backend;
    backend.delayMs = 1;
    FrameThread thread(&backend);
    EXPECT_EQ(thread.takeSpareList(), nullptr);
    auto first = frame(1);
    thread.submit(first, damageAt(1));
    thread.waitIdle();
    std::shared_ptr<DrawList> spare = thread.takeSpareList();
    EXPECT_EQ(spare, first);
    EXPECT_EQ(thread.takeSpareList(), nullptr) << "a list is handed back once";
}

TEST(LruCacheTest, ForgetsTheLeastRecentlyUsedAndSaysSo) {
    std::vector<std::string> evicted;
    LruCache<int, std::string> cache(3, [&](const int& k, std::string& v) {
        evicted.push_back(std::to_string(k) + "=" + v);
    });
    cache.put(1, "a");
    cache.put(2, "b");
    cache.put(3, "c");
    ASSERT_NE(cache.find(1), nullptr); // 1 is now the most recent
    cache.put(4, "d");                 // 2 goes
    EXPECT_EQ(evicted, (std::vector<std::string>{"2=b"}));
    EXPECT_EQ(cache.find(2), nullptr);
    cache.put(3, "C"); // replaced in place: the old value leaves
    EXPECT_EQ(*cache.find(3), "C");
    cache.eraseIf([](const int& k, std::string&) { return k == 1; });
    EXPECT_EQ(cache.size(), 2u);
    cache.clear();
    EXPECT_EQ(evicted, (std::vector<std::string>{"2=b", "3=c", "1=a", "3=C", "4=d"}));
    EXPECT_EQ(cache.size(), 0u);
}
