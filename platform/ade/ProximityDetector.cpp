/*
 * Turns each distance reading into a near or far state, flips the toggle on each change from far
 * to near, and publishes the closeness as the step's single frame value.
 */
#include "platform/ade/ProximityDetector.h"

#include <algorithm>

namespace ade {

ProximityDetector::ProximityDetector(float sensitivityIn)
    : Detector(ADE_FLAG_PROXIMITY), sensitivity(ClampSensitivity(sensitivityIn)) {}

int ProximityDetector::Configure(float value) {
    sensitivity = ClampSensitivity(value);
    return ADE_OK;
}

int ProximityDetector::Step(const ADE_ZUNO_Input_Int_S& input) {
    if (input.sensorType != kSensorProximity)
        return ADE_ERROR_INPUT;
    const double distance = input.word0;
    const bool binary = input.word4 != 0;
    const double range = input.word2 ? double(input.word2) : double(kDefaultRangeMm);

    bool nowNear;
    if (binary) {
        nowNear = distance < range;
    } else {
        // At sensitivity 50 and range 100, near starts below 50 and ends at 62.5. At sensitivity
        // 100 the end would be 112.5; the cap makes it 100, so a reading at the full range still
        // counts as far.
        const double on = range * (0.1 + 0.8 * sensitivity / 100.0);
        const double off = std::min(on * 1.25, range);
        nowNear = near ? distance < off : distance < on;
    }
    if (nowNear && !near)
        toggle = !toggle;
    near = nowNear;

    BeginStep();
    AddFrameValue(float(1.0 - std::min(distance, range) / range));
    Publish(near, toggle);
    return ADE_OK;
}

} // namespace ade
