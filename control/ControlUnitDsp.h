#pragma once
// Sensor-driven control units: blow and snap (microphone) and proximity. Units of one
// type share one listener unit, registered with the sensor API by ControlUnit::AttachUnit;
// it owns the detector, runs one detector step per delivery and fans the result out to
// every attached unit of its type, all on the sensor thread under
// ControlUnit::controlUnitItemLock.
#include <atomic>
#include <vector>

#include "control/ControlUnit.h"
#include "platform/SensorAPI.h"
#include "platform/ade/ADE.h"

namespace ZunoCtrl {

// Finds the first buffer of `type` in the delivery and copies its type and seven words
// into `record`. False when the delivery holds none.
bool GetSensorData(std::vector<zuno::SensorData*>* buffers, zuno::SensorType type, ADE_ZUNO_Input_Int_S& record);

class ControlUnitDsp : public ControlUnit {
public:
    ControlUnitDsp() = default;
    // Releases the detector of a listener unit.
    ~ControlUnitDsp() override;

    // On the listener unit, on the sensor thread: one detector step, then the fan-out.
    void OnHarvesterBufferReady(std::vector<zuno::SensorData*>* buffers) override;
    // Creates the detector once: ADE_Init(&adeHandle, flag, a, b), then configures it with b.
    void Init(int a, int b) override;
    void Release() override;

    // The end of a touch toggles isEnabled; other events do nothing.
    bool OnTouch(TouchEvent event, float value) override;
    // The last value, 0..1. Readable on the interface thread while the sensor thread sends.
    float GetNormalizedValue() override;
    bool SetEnabled(bool enabled) override;
    bool IsEnabled() override;
    bool IsDSP() override;

    virtual int GetAlgoFlag() = 0;
    virtual zuno::SensorType GetSensorTypeRequired() = 0;
    // Turns one detector result into values, by receiverType. Sensor thread, lock held.
    virtual void OnHarvesterBufferReadyInstance(ADE_ZUNO_Output_Int_S* out) = 0;

    // Clamps x to 0..1 (NaN counts as 0), and sends the integer of it unless it equals
    // the last one sent; then tells controlUnitInterface.
    void TrySendValue(float x);

protected:
    friend class cereal::access;
    // Patch files, defined with the patch format.
    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);

    // Written on the sensor thread, read by the control's frame refresh.
    std::atomic<float> lastValue{0.0f};
    int32_t lastSentValue = -1;
    ADE_Handle adeHandle = nullptr;
    bool isEnabled = true;

private:
    // The flag the detector was made with, for releasing it in the destructor (where
    // GetAlgoFlag can no longer be called).
    int adeFlag = 0;
};

class ControlUnitBlow : public ControlUnitDsp {
public:
    Type GetType() override;
    int GetAlgoFlag() override;
    zuno::SensorType GetSensorTypeRequired() override;
    // Continuous: every frame value in order; momentary: the trigger; toggle: the toggle.
    void OnHarvesterBufferReadyInstance(ADE_ZUNO_Output_Int_S* out) override;

private:
    friend class cereal::access;
    // Patch files: the sensor part, defined with the patch format.
    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);
};

class ControlUnitSnap : public ControlUnitDsp {
public:
    Type GetType() override;
    int GetAlgoFlag() override;
    zuno::SensorType GetSensorTypeRequired() override;
    // Momentary: the trigger; toggle: the toggle; continuous controls get nothing.
    void OnHarvesterBufferReadyInstance(ADE_ZUNO_Output_Int_S* out) override;

private:
    friend class cereal::access;
    // Patch files: the sensor part, defined with the patch format.
    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);
};

class ControlUnitProximity : public ControlUnitDsp {
public:
    Type GetType() override;
    int GetAlgoFlag() override;
    zuno::SensorType GetSensorTypeRequired() override;
    // Momentary: the trigger; toggle: the toggle; continuous controls get nothing.
    void OnHarvesterBufferReadyInstance(ADE_ZUNO_Output_Int_S* out) override;

private:
    friend class cereal::access;
    // Patch files: the sensor part, defined with the patch format.
    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);
};

} // namespace ZunoCtrl
