#pragma once
// The audio/sensor detection engine: blow, snap and proximity detectors behind a
// small C interface. One handle is one detector instance of one kind (the flag); every
// call names the kind again and fails with ADE_ERROR_FLAG when it does not match.
// A handle may be used by one thread at a time.
//
// Input (see ADE_ZUNO_Input_Int_S), as the framework's sensor record lays it out:
//   AudioInput (sensorType 5), for blow and snap:
//     word0 number of samples, word1 address of the samples (signed 16-bit mono,
//     native byte order), word2 sample rate in Hz (0: the rate in use); word3
//     (time stamp in ms), word4 (buffer sequence number) and word5 are not read.
//     Buffers of any length are taken; the framework sends 10 ms ones. A change of
//     the sample rate starts the analysis afresh (the toggle keeps its state).
//   Proximity (sensorType 3):
//     word0 distance in mm, word2 the sensor's maximum range in mm (0: unknown,
//     taken as 50 mm), word4 1 when the sensor reports only near or far.
//
// Output (see ADE_ZUNO_Output_Int_S), per step:
//   blow:      one intensity per 10 ms frame completed in the step, 0 in silence
//              and for sounds that are not blows, smoothed; triggerFlag 1 while a
//              blow lasts (also for a step in which one began); toggleFlag flips
//              at each new blow.
//   snap:      one value per 10 ms frame, the strength of a snap recognised in that
//              frame, else 0; triggerFlag 1 for 100 ms after each snap (also for a
//              step in which one was recognised); toggleFlag flips at each snap.
//   proximity: one value per reading, the closeness 0 (far) .. 1 (touching);
//              triggerFlag 1 while near; toggleFlag flips at each approach.
// The record and its frame values stay valid until the next call on the handle.
#include <cstdint>

extern "C" {

// Algorithm flags.
enum {
    ADE_FLAG_BLOW = 1,
    ADE_FLAG_SNAP = 2,
    ADE_FLAG_PROXIMITY = 4,
};

// One sensor buffer as the detector sees it: the sensor type, then the seven words of
// the framework's sensor record, copied unchanged and in order.
typedef struct ADE_ZUNO_Input_Int_S {
    int32_t sensorType;
    uint32_t word0;
    uint64_t word1;
    uint32_t word2;
    uint32_t word3;
    uint32_t word4;
    uint32_t word5;
} ADE_ZUNO_Input_Int_S;

// The result of the last step.
typedef struct ADE_ZUNO_Output_Int_S {
    int32_t algoFlag;          // which detector produced this record
    float* frameValues;        // intensities 0..1, one per analysis frame of the step
    uint32_t frameValueCount;  // number of floats at frameValues
    uint8_t triggerFlag;       // 1 while the event lasts, else 0
    uint8_t reserved0[3];
    float peakValue;           // the highest frame value of the step
    uint8_t toggleFlag;        // flips at each new event
    uint8_t reserved1[3];
} ADE_ZUNO_Output_Int_S;

#if UINTPTR_MAX == 0xffffffffu
static_assert(sizeof(ADE_ZUNO_Input_Int_S) == 32, "input record layout");
static_assert(__builtin_offsetof(ADE_ZUNO_Output_Int_S, frameValues) == 4, "output record layout");
static_assert(__builtin_offsetof(ADE_ZUNO_Output_Int_S, frameValueCount) == 8, "output record layout");
static_assert(__builtin_offsetof(ADE_ZUNO_Output_Int_S, triggerFlag) == 12, "output record layout");
static_assert(__builtin_offsetof(ADE_ZUNO_Output_Int_S, toggleFlag) == 20, "output record layout");
#endif

typedef void* ADE_Handle;

// Results of the calls that return int.
enum {
    ADE_OK = 0,
    ADE_ERROR_ARGUMENT = -1,  // a null handle or record
    ADE_ERROR_FLAG = -2,      // an unknown kind, or not the kind of the handle
    ADE_ERROR_INPUT = -3,     // a record of the wrong sensor type, or unusable samples
    ADE_ERROR_MEMORY = -4,
};

// Creates a detector of kind `flag` and stores it in *handle (null on failure).
// a: the sample rate in Hz of the audio to come (blow and snap; 0 or out of
//    4000..384000: taken from the first buffer); not used by proximity.
// b: the sensitivity, 0 (least) .. 100 (most), 50 a middle setting; values
//    outside are clamped. Higher values detect quieter blows and snaps (lower level
//    thresholds; for a snap a smaller jump and fall, and less standing out against
//    the sound around it, so snaps under louder talk count) and make proximity near
//    from farther away; they also raise more false alarms.
int ADE_Init(ADE_Handle* handle, int flag, int a, float b);
// Changes the sensitivity b (as in ADE_Init) of a running detector.
int ADE_Configure_params(ADE_Handle handle, int flag, float b);
// Analyses one input record.
int ADE_Step(ADE_Handle handle, int flag, const ADE_ZUNO_Input_Int_S* input);
// The output of the last step (all zero before the first); null for a null handle or
// a kind that does not match.
ADE_ZUNO_Output_Int_S* ADE_GetOutBuff(ADE_Handle handle, int flag);
// Frees a detector made by ADE_Init; null is ignored.
int ADE_Release(ADE_Handle handle, int flag);

} // extern "C"
