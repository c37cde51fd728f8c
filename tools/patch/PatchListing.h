#pragma once
// What `zunoctrl-patch show` prints: one line per control of a patch, then the
// canvas position.
#include <string>
#include <vector>

#include "patch/SerializablePatchData.h"

namespace ZunoCtrl {

// One line per record: kind, name, position, magnification, orientation, colour,
// group and master flag, unit type, range, MIDI output index, message type, channel,
// controller or note, OSC switch, address and port.
std::string DescribeControl(const SerializableItemData& record);
// "canvas at (x, y)".
std::string DescribeCanvas(const SerializablePatchData& patch);

} // namespace ZunoCtrl
