#pragma once
// Near or far from the proximity sensor's distance reading. A sensor that reports only
// near or far (far being its maximum range) is near whenever the reading is below the
// range. For a sensor that reports distances, near starts below a share of the range
// set by the sensitivity (10 % at 0, 90 % at 100) and ends a quarter above it, so a
// hand held at the edge does not flicker. Each reading gives one frame value, the
// closeness 0 (at or beyond the range) .. 1 (touching).
#include "platform/ade/Detector.h"

namespace ade {

class ProximityDetector : public Detector {
public:
    explicit ProximityDetector(float sensitivity);

    int Configure(float sensitivity) override;
    int Step(const ADE_ZUNO_Input_Int_S& input) override;

    bool Near() const { return near; }

private:
    // Used when a sensor gives no range: 50 mm.
    static constexpr uint32_t kDefaultRangeMm = 50;

    float sensitivity;
    bool near = false;
    bool toggle = false;
};

} // namespace ade
