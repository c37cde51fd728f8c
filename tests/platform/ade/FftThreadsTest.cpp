// FFTs made, used and released on several threads at once (detectors are made on
// the sensor thread while the tools score clips on threads of their own): FFTW's
// planner is shared, so making and freeing plans must not race.
#include "platform/ade/Fft.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

TEST(FftThreadsTest, PlansMadeAndUsedOnManyThreadsGiveTheSameSpectra) {
    const size_t n = 256;
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float(std::sin(0.3 * double(i)) + 0.25 * std::cos(1.7 * double(i)));
    std::vector<float> want(n / 2 + 1);
    ade::RealFft(n).PowerSpectrum(x.data(), want.data());

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // Sizes differ between threads, so plans are made and freed all along.
                ade::RealFft other(size_t(64) << ((round + t) % 4));
                ade::RealFft fft(n);
                std::vector<float> got(n / 2 + 1);
                fft.PowerSpectrum(x.data(), got.data());
                for (size_t k = 0; k <= n / 2; ++k)
                    if (std::fabs(got[k] - want[k]) > 1e-3f * (1.0f + want[k]))
                        ++mismatches;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
