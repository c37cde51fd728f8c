/*
 * Runs the ADE algorithms on sensor buffers and turns their output into sent values. A type's
 * listener unit performs one algorithm step per buffer on its own handle and passes the result to
 * each attached unit of that type, which picks what its receiver type calls for and sends through
 * TrySendValue. Init has to create the handle first; without one, buffers are ignored.
 */
#include "control/ControlUnitDsp.h"

namespace ZunoCtrl {

// Copies the first record of the wanted type and ignores later ones. Null entries are skipped, and
// on false the output record is left untouched.
bool GetSensorData(std::vector<zuno::SensorData*>* buffers, zuno::SensorType type, ADE_ZUNO_Input_Int_S& record)
{
    if (buffers == nullptr)
        return false;
    for (const zuno::SensorData* data : *buffers) {
        if (data == nullptr || data->type != type)
            continue;
        record.sensorType = data->type;
        record.word0 = data->word0;
        record.word1 = data->word1;
        record.word2 = data->word2;
        record.word3 = data->word3;
        record.word4 = data->word4;
        record.word5 = data->word5;
        return true;
    }
    return false;
}

ControlUnitDsp::~ControlUnitDsp()
{
    if (adeHandle != nullptr)
        ADE_Release(adeHandle, adeFlag);
}

void ControlUnitDsp::Init(int a, int b)
{
    // A repeated Init keeps the existing handle, since overwriting it would lose the only pointer
    // to release.
    if (adeHandle != nullptr)
        return;
    const int flag = GetAlgoFlag();
    ADE_Init(&adeHandle, flag, a, static_cast<float>(b));
    if (adeHandle == nullptr)
        return;
    // Set only once the handle exists, so the destructor releases it with the flag it was created
    // with.
    adeFlag = flag;
    ADE_Configure_params(adeHandle, flag, static_cast<float>(b));
}

void ControlUnitDsp::Release() {}

void ControlUnitDsp::OnHarvesterBufferReady(std::vector<zuno::SensorData*>* buffers)
{
    if (adeHandle == nullptr)
        return;
    // Held until the last unit is served. OnValueChanged runs inside it and so must not call a
    // setter that takes this lock.
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    ADE_ZUNO_Input_Int_S record{};
    if (!GetSensorData(buffers, GetSensorTypeRequired(), record))
        return;
    const int flag = GetAlgoFlag();
    ADE_Step(adeHandle, flag, &record);
    ADE_ZUNO_Output_Int_S* out = ADE_GetOutBuff(adeHandle, flag);
    if (out == nullptr)
        return;
    const Type type = GetType();
    for (ControlUnit* unit : activeItemsUnits) {
        if (unit->GetType() == type && unit->IsDSP())
            static_cast<ControlUnitDsp*>(unit)->OnHarvesterBufferReadyInstance(out);
    }
}

bool ControlUnitDsp::OnTouch(TouchEvent event, float)
{
    // Acting on the release alone makes one tap toggle once, however many moves it had.
    if (event != TouchEvent::Ended)
        return false;
    SetEnabled(!IsEnabled());
    return true;
}

float ControlUnitDsp::GetNormalizedValue() { return lastValue.load(std::memory_order_relaxed); }

bool ControlUnitDsp::SetEnabled(bool enabled)
{
    isEnabled = enabled;
    return true;
}

bool ControlUnitDsp::IsEnabled() { return isEnabled; }
bool ControlUnitDsp::IsDSP() { return true; }

// Clamps to 0..1 and sends only when the integer changes: on 0..127 both 0.5 and 0.503 give 63, so
// the second is stored but not sent.
void ControlUnitDsp::TrySendValue(float x)
{
    // Lower bound first; a NaN fails the comparison and becomes 0 as well.
    if (!(x > 0.0f))
        x = 0.0f;
    if (x > 1.0f)
        x = 1.0f;
    // Must precede GetValue, which reads this value back through GetNormalizedValue.
    lastValue.store(x, std::memory_order_relaxed);
    const int v = GetValue();
    if (v == lastSentValue)
        return;
    lastSentValue = v;
    sender->SendValue(v);
    if (controlUnitInterface != nullptr)
        controlUnitInterface->OnValueChanged();
}

namespace {

// The momentary and toggle receivers of every sensor-driven type.
void SendFlags(ControlUnitDsp& unit, int32_t receiverType, const ADE_ZUNO_Output_Int_S& out)
{
    // A flag of 1 becomes the range's maximum and 0 its minimum; a continuous receiver matches
    // neither test and sends nothing.
    if (receiverType == ControlUnit::ReceiverMomentary)
        unit.TrySendValue(static_cast<float>(out.triggerFlag));
    else if (receiverType == ControlUnit::ReceiverToggle)
        unit.TrySendValue(static_cast<float>(out.toggleFlag));
}

} // namespace

ControlUnit::Type ControlUnitBlow::GetType() { return Type::Blow; }
int ControlUnitBlow::GetAlgoFlag() { return ADE_FLAG_BLOW; }
zuno::SensorType ControlUnitBlow::GetSensorTypeRequired() { return zuno::AudioInput; }

void ControlUnitBlow::OnHarvesterBufferReadyInstance(ADE_ZUNO_Output_Int_S* out)
{
    if (out == nullptr)
        return;
    if (receiverType == ReceiverContinuous) {
        if (out->frameValues == nullptr)
            return;
        // Each frame value passes the change test in turn: 0.1, 0.1, 0.2 on 0..127 give 12, 12,
        // 25, so the repeated 12 is dropped.
        for (uint32_t i = 0; i < out->frameValueCount; ++i)
            TrySendValue(out->frameValues[i]);
        return;
    }
    SendFlags(*this, receiverType, *out);
}

ControlUnit::Type ControlUnitSnap::GetType() { return Type::Snap; }
int ControlUnitSnap::GetAlgoFlag() { return ADE_FLAG_SNAP; }
zuno::SensorType ControlUnitSnap::GetSensorTypeRequired() { return zuno::AudioInput; }

void ControlUnitSnap::OnHarvesterBufferReadyInstance(ADE_ZUNO_Output_Int_S* out)
{
    if (out != nullptr)
        SendFlags(*this, receiverType, *out);
}

ControlUnit::Type ControlUnitProximity::GetType() { return Type::Proximity; }
int ControlUnitProximity::GetAlgoFlag() { return ADE_FLAG_PROXIMITY; }
zuno::SensorType ControlUnitProximity::GetSensorTypeRequired() { return zuno::Proximity; }

void ControlUnitProximity::OnHarvesterBufferReadyInstance(ADE_ZUNO_Output_Int_S* out)
{
    if (out != nullptr)
        SendFlags(*this, receiverType, *out);
}

} // namespace ZunoCtrl
