#pragma once
// The audio/sensor detection engine: blow, snap and proximity detectors behind a
// small C interface. One handle is one detector instance of one kind (the flag).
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

// Creates a detector of kind `flag` and stores it in *handle (null on failure).
// See the implementation header comment for what a and b mean.
int ADE_Init(ADE_Handle* handle, int flag, int a, float b);
int ADE_Configure_params(ADE_Handle handle, int flag, float b);
int ADE_Step(ADE_Handle handle, int flag, const ADE_ZUNO_Input_Int_S* input);
ADE_ZUNO_Output_Int_S* ADE_GetOutBuff(ADE_Handle handle, int flag);
// Frees a detector made by ADE_Init; null is ignored.
int ADE_Release(ADE_Handle handle, int flag);

} // extern "C"
