#pragma once
// The one lock between the interface thread and the sensor thread in the control
// layer. A sensor delivery holds it from the detector step to the end of its fan-out
// (every send of a sensor-driven unit runs inside it); the interface thread takes it
// to change the list of attached units and any setting such a send reads. Control
// units reach it as ControlUnit::controlUnitItemLock; the multi sender includes this
// header instead of the unit's, so the lower piece does not depend on the higher.
// Not recursive: code that runs inside a delivery never takes it again.
#include "platform/ThreadUtils.h"

namespace ZunoCtrl {

// Constant-initialised (the mutex has a constexpr constructor), so it is usable from
// any static initialiser.
inline ThreadUtils::CustomMutex controlUnitItemLock;

} // namespace ZunoCtrl
