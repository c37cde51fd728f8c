#include "editor/MainScene.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

using ZunoCtrl::MainScene;

namespace {

class GridTest : public ::testing::Test {
protected:
    void TearDown() override { MainScene::gridUnity.clear(); }
};

TEST_F(GridTest, StepIsTheSmallestCommonHalfPointDivisorFromTen) {
    struct Case {
        float width, height;
        int step;
    };
    const std::vector<Case> cases = {
        {2560, 1600, 10},
        {2112, 1320, 11},   // 16.5 divides too but comes later
        {2048, 1536, 16},
        {2376, 1336, 16},   // no common divisor from 10 up: the fallback
        {21, 31.5f, 10},    // 10.5 is the first divisor, truncated to 10
        {0, 0, 10},         // every step divides zero
        {7, 7, 16},         // smaller than every step
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        MainScene::CalculateGrid(zeng::Size(c.width, c.height));
        EXPECT_EQ(MainScene::GetGridDistance(), c.step);
    }
}

TEST_F(GridTest, ListHoldsEveryCommonDivisorInOrder) {
    MainScene::CalculateGrid(zeng::Size(2112, 1320));
    // Common divisors of 2112 and 1320 in half-point steps from 10 to below 1000.
    const std::vector<float> expected = {11, 12, 16.5f, 22, 24, 33, 44, 66, 88, 132, 264};
    EXPECT_EQ(MainScene::gridUnity, expected);

    MainScene::CalculateGrid(zeng::Size(2376, 1336));
    EXPECT_EQ(MainScene::gridUnity, std::vector<float>{16.0f}) << "refilled, not appended";

    // 1000 itself is not a candidate.
    MainScene::CalculateGrid(zeng::Size(3000, 2000));
    EXPECT_EQ(MainScene::gridUnity.back(), 500.0f);
}

TEST_F(GridTest, UnityBaseIsFixed) {
    EXPECT_EQ(MainScene::GetUnityBase(), 16.0f);
    MainScene::CalculateGrid(zeng::Size(2560, 1600));
    EXPECT_EQ(MainScene::GetUnityBase(), 16.0f);
}

TEST_F(GridTest, SnapsTheOriginAndKeepsTheSize) {
    MainScene::CalculateGrid(zeng::Size(2048, 1536)); // step 16
    ASSERT_EQ(MainScene::GetGridDistance(), 16);
    struct Case {
        float in, out;
    };
    const std::vector<Case> cases = {
        {0, 0},     {8, 0},      {8.9f, 0},   {9, 16},   {24, 16},    {24.9f, 16},
        {25, 32},   {47.9f, 48}, {32, 32},    {-9, 0},   {-20, -16},  {-31.9f, -16},
        {-32, -32}, {1000, 992}, {1001, 1008},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "coordinate " << c.in);
        zeng::Rect r(c.in, c.in, 64, 48);
        MainScene::SnapToGrid(r);
        EXPECT_EQ(r.origin.x, c.out);
        EXPECT_EQ(r.origin.y, c.out);
        EXPECT_EQ(r.size, zeng::Size(64, 48));
    }
    // x and y are snapped on their own.
    zeng::Rect r(25, 24, 1, 1);
    MainScene::SnapToGrid(r);
    EXPECT_EQ(r.origin, zeng::Vec2(32, 16));
}

TEST_F(GridTest, SnapsWithAnOddStep) {
    MainScene::CalculateGrid(zeng::Size(2112, 1320)); // step 11, half step 5
    zeng::Rect a(5, 6, 10, 10);
    MainScene::SnapToGrid(a);
    EXPECT_EQ(a.origin, zeng::Vec2(0, 11));
}

using GridDeathTest = GridTest;

TEST_F(GridDeathTest, GridDistanceWithoutGridSaysSoOnStandardOutputAndExits) {
    MainScene::gridUnity.clear();
    // The death test reads standard error, so the child's standard output is sent there.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            MainScene::GetGridDistance();
        },
        testing::ExitedWithCode(1), "^Error creating grid\n$");
    zeng::Rect r(24, 24, 1, 1);
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            MainScene::SnapToGrid(r);
        },
        testing::ExitedWithCode(1), "Error creating grid");
}

} // namespace
