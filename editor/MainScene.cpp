#include "editor/MainScene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ZunoCtrl {

std::vector<float> MainScene::gridUnity;

float MainScene::GetUnityBase() { return 16.0f; }

void MainScene::CalculateGrid(const zeng::Size& size) {
    gridUnity.clear();
    for (float d = 10.0f; d < 1000.0f; d += 0.5f) {
        if (std::fmod(size.width, d) == 0.0f && std::fmod(size.height, d) == 0.0f)
            gridUnity.push_back(d);
    }
    if (gridUnity.empty())
        gridUnity.push_back(16.0f);
}

int MainScene::GetGridDistance() {
    if (gridUnity.empty()) {
        std::fputs("Error creating grid\n", stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    return static_cast<int>(gridUnity.front());
}

namespace {

float SnapCoordinate(float value, int g) {
    // Beyond the range of int there is no grid line to compute; such a coordinate
    // is left where it is rather than turned into garbage.
    constexpr float limit = static_cast<float>(std::numeric_limits<int>::max() / 2);
    if (!std::isfinite(value) || std::fabs(value) >= limit)
        return value;
    int q = static_cast<int>(value / static_cast<float>(g));
    const int r = static_cast<int>(value) % g;
    if (r > g / 2)
        ++q;
    return static_cast<float>(q * g);
}

} // namespace

void MainScene::SnapToGrid(zeng::Rect& rect) {
    const int g = GetGridDistance();
    if (g <= 0)
        return;
    rect.origin.x = SnapCoordinate(rect.origin.x, g);
    rect.origin.y = SnapCoordinate(rect.origin.y, g);
}

} // namespace ZunoCtrl
