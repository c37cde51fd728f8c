#pragma once
// The main scene of the editor. For now it holds the canvas grid: the step every
// control is placed and sized on, and the base unit the panels measure in.
#include "engine/Geometry.h"

#include <vector>

namespace ZunoCtrl {

class MainScene {
public:
    // The admissible grid steps in points, ascending; the first is the one in use.
    // Filled once at start-up by CalculateGrid.
    static std::vector<float> gridUnity;

    // The base unit in points, whatever the grid step.
    static float GetUnityBase();

    // Fills gridUnity for a canvas of this size: every half-point step from 10 up to
    // (not including) 1000 that divides both width and height exactly, or 16 alone
    // when none does.
    static void CalculateGrid(const zeng::Size& size);

    // The grid step in use, truncated to whole points. Without a grid (CalculateGrid
    // never ran) the program cannot lay anything out: it says so and exits with 1.
    static int GetGridDistance();

    // Moves the rectangle's origin to a grid point; its size is unchanged. Positive
    // coordinates go to the nearest line (an exact half step goes down), negative ones
    // toward zero.
    static void SnapToGrid(zeng::Rect& rect);
};

} // namespace ZunoCtrl
