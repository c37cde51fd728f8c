#pragma once
// The scene the engine benchmarks draw: controls of three nodes each (a
// nine-slice panel, a turned and tinted knob picture, a name label), as a
// canvas full of sliders and knobs would be.
#include "engine/Node.h"
#include "engine/Widget.h"

#include <string>
#include <vector>

namespace zunobench {

// Writes the panel and knob pictures into `directory` and adds it to the
// engine's search paths.
void writeControlPictures(const std::string& directory);

// Adds `count` controls to `parent`, laid out on a grid of 25 x 10 cells over
// a 1280 x 800 view (further layers slightly shifted, so every control is on
// screen), or at `origin` and to the right of it when `origin` is given.
std::vector<zeng::Layout*> addControls(zeng::Node* parent, int count, const std::string& font);
std::vector<zeng::Layout*> addControlsAt(zeng::Node* parent, int count, const std::string& font,
                                         const zeng::Vec2& origin);

// A font every machine of ours has.
std::string benchFont();

} // namespace zunobench
