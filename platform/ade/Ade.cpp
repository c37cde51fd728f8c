// The C interface of the detection engine.
#include "platform/ade/ADE.h"

#include "platform/ade/BlowDetector.h"
#include "platform/ade/ProximityDetector.h"
#include "platform/ade/SnapDetector.h"

#include <new>

namespace {

// Handles carry a mark so that a pointer that is not one of ours (or one already
// released) is refused rather than used, in the common cases.
struct Instance {
    static constexpr uint32_t kLive = 0x41444531;  // "ADE1"
    uint32_t mark = kLive;
    // Owned by the instance, which has no destructor: ADE_Release deletes it separately.
    ade::Detector* detector = nullptr;
};

// Gate for the calls that take an existing handle. Returns the detector with ADE_OK in *result, or
// null with the error code the caller passes on.
ade::Detector* Lookup(ADE_Handle handle, int flag, int* result) {
    auto* instance = static_cast<Instance*>(handle);
    if (!instance || instance->mark != Instance::kLive || !instance->detector) {
        *result = ADE_ERROR_ARGUMENT;
        return nullptr;
    }
    if (instance->detector->Flag() != flag) {
        *result = ADE_ERROR_FLAG;
        return nullptr;
    }
    *result = ADE_OK;
    return instance->detector;
}

// 0 tells a detector to take the rate from its first buffer: 48000 passes unchanged, 3999 becomes
// 0.
int RateFrom(int a) { return a >= 4000 && a <= 384000 ? a : 0; }

} // namespace

extern "C" {

int ADE_Init(ADE_Handle* handle, int flag, int a, float b) {
    if (!handle)
        return ADE_ERROR_ARGUMENT;
    *handle = nullptr;
    // Exactly one kind per handle: the flags do not combine, so blow | snap (3) is refused.
    if (flag != ADE_FLAG_BLOW && flag != ADE_FLAG_SNAP && flag != ADE_FLAG_PROXIMITY)
        return ADE_ERROR_FLAG;
    try {
        auto* instance = new Instance;
        switch (flag) {
        case ADE_FLAG_BLOW:
            instance->detector = new ade::BlowDetector(RateFrom(a), b);
            break;
        case ADE_FLAG_SNAP:
            instance->detector = new ade::SnapDetector(RateFrom(a), b);
            break;
        // Only proximity can get here, as the check above has refused unknown flags.
        default:
            instance->detector = new ade::ProximityDetector(b);
            break;
        }
        *handle = instance;
        return ADE_OK;
    } catch (...) {
        return ADE_ERROR_MEMORY;
    }
}

int ADE_Configure_params(ADE_Handle handle, int flag, float b) {
    int result;
    ade::Detector* d = Lookup(handle, flag, &result);
    return d ? d->Configure(b) : result;
}

int ADE_Step(ADE_Handle handle, int flag, const ADE_ZUNO_Input_Int_S* input) {
    int result;
    ade::Detector* d = Lookup(handle, flag, &result);
    if (!d)
        return result;
    if (!input)
        return ADE_ERROR_ARGUMENT;
    // No exception may cross the C interface, so anything thrown in the step comes back as
    // ADE_ERROR_MEMORY, whatever its cause.
    try {
        return d->Step(*input);
    } catch (...) {
        return ADE_ERROR_MEMORY;
    }
}

ADE_ZUNO_Output_Int_S* ADE_GetOutBuff(ADE_Handle handle, int flag) {
    int result;
    ade::Detector* d = Lookup(handle, flag, &result);
    // The error code is dropped here: a bad handle and a wrong kind both give null.
    return d ? d->Output() : nullptr;
}

int ADE_Release(ADE_Handle handle, int flag) {
    // Tested before Lookup, which would answer a null handle with ADE_ERROR_ARGUMENT.
    if (!handle)
        return ADE_OK;
    int result;
    ade::Detector* d = Lookup(handle, flag, &result);
    // A wrong kind frees nothing; the handle stays usable and still has to be released with its
    // own flag.
    if (!d)
        return result;
    auto* instance = static_cast<Instance*>(handle);
    instance->mark = 0;
    delete d;
    delete instance;
    return ADE_OK;
}

} // extern "C"
