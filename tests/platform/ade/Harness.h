#pragma once
// Runs a detector of the engine over synthetic PCM through the C interface, buffer by
// buffer as the framework would deliver it, and records what the output said.
#include "platform/ade/ADE.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sigs {

using std::size_t;

struct Run {
    std::vector<double> triggerOn;    // end time of each buffer where the trigger rose
    std::vector<double> triggerOff;   // end time of each buffer where it fell
    int toggles = 0;                  // flips of the toggle
    std::vector<float> frameValues;   // all frame values in order
    std::vector<uint8_t> triggers;    // the trigger of each buffer
    std::vector<uint32_t> countsPerStep;
    int failedSteps = 0;
};

inline Run RunDetector(int flag, const std::vector<int16_t>& pcm, uint32_t rate, float sensitivity = 50,
                       double bufferMs = 10) {
    Run run;
    ADE_Handle h = nullptr;
    if (ADE_Init(&h, flag, static_cast<int>(rate), sensitivity) != ADE_OK || !h) {
        run.failedSteps = -1;
        return run;
    }
    const size_t per = std::max<size_t>(1, static_cast<size_t>(rate * bufferMs / 1000.0));
    uint8_t lastTrigger = 0, lastToggle = 0;
    for (size_t pos = 0; pos < pcm.size(); pos += per) {
        const size_t n = std::min(per, pcm.size() - pos);
        ADE_ZUNO_Input_Int_S in{};
        in.sensorType = 5;
        in.word0 = static_cast<uint32_t>(n);
        in.word1 = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pcm.data() + pos));
        in.word2 = rate;
        if (ADE_Step(h, flag, &in) != ADE_OK) {
            ++run.failedSteps;
            continue;
        }
        const ADE_ZUNO_Output_Int_S* out = ADE_GetOutBuff(h, flag);
        const double end = double(pos + n) / rate;
        if (out->triggerFlag && !lastTrigger)
            run.triggerOn.push_back(end);
        if (!out->triggerFlag && lastTrigger)
            run.triggerOff.push_back(end);
        if (out->toggleFlag != lastToggle)
            ++run.toggles;
        lastTrigger = out->triggerFlag;
        lastToggle = out->toggleFlag;
        run.triggers.push_back(out->triggerFlag);
        run.countsPerStep.push_back(out->frameValueCount);
        for (uint32_t i = 0; i < out->frameValueCount; ++i)
            run.frameValues.push_back(out->frameValues[i]);
    }
    ADE_Release(h, flag);
    return run;
}

// How many of the true onsets have a trigger rise within [onset, onset + window], and
// how many rises match no onset.
struct Score {
    int hits = 0;
    int falseAlarms = 0;
};

inline Score Match(const std::vector<double>& onsets, const std::vector<double>& rises, double window) {
    Score s;
    std::vector<bool> used(rises.size(), false);
    for (double t : onsets) {
        for (size_t i = 0; i < rises.size(); ++i) {
            if (!used[i] && rises[i] >= t - 0.005 && rises[i] <= t + window) {
                used[i] = true;
                ++s.hits;
                break;
            }
        }
    }
    for (bool u : used)
        if (!u)
            ++s.falseAlarms;
    return s;
}

} // namespace sigs
