/*
 * Maps a control's normalised position to an integer of its range, and keeps the registry through
 * which sensor results reach attached units. A touch goes straight from ControlUnitWire::OnTouch
 * through GetValue to the sender. For sensors, AttachUnit creates a separate listener unit per
 * type, which is not itself put in activeItemsUnits. The range, interface and receiver type
 * setters take controlUnitItemLock themselves, so they must not be called with it held.
 */
#include "control/ControlUnit.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "control/ControlUnitDsp.h"

namespace ZunoCtrl {

std::map<ControlUnit::Type, ControlUnit*> ControlUnit::activeUnits;
std::vector<ControlUnit*> ControlUnit::activeItemsUnits;

ControlUnit::ControlUnit() : sender(std::make_unique<MultiSender>()) {}

ControlUnit::~ControlUnit() = default;

void ControlUnit::OnHarvesterBufferReady(std::vector<zuno::SensorData*>*) {}
void ControlUnit::Init(int, int) {}
void ControlUnit::Release() {}

int ControlUnit::GetValue()
{
    // For example 0.5 on 0..127 gives 63.5 and returns 63, while 0.5 on 0..16384 gives exactly
    // 8192.
    const float n = GetNormalizedValue();
    // The span is taken in 64 bits so that extreme ranges from a hand-edited patch
    // cannot overflow; the product is computed in single precision.
    const auto span = static_cast<float>(static_cast<int64_t>(GetMax()) - static_cast<int64_t>(GetMin()));
    const float v = n * span + static_cast<float>(GetMin());
    // Out-of-range and NaN results would be undefined in the conversion.
    if (std::isnan(v))
        return GetMin();
    // INT_MAX has no exact float and would round up to 2147483648, so the test uses that value.
    // -2147483648 is exact and still fits an int, hence the strict comparison below.
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v < -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v); // truncation toward zero
}

void ControlUnit::SetMin(int value)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    min = value;
}

void ControlUnit::SetMax(int value)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    max = value;
}

int ControlUnit::GetMin() { return min; }
int ControlUnit::GetMax() { return max; }

void ControlUnit::SetRange(int minValue, int maxValue)
{
    SetMin(minValue);
    SetMax(maxValue);
}

void ControlUnit::SetMidiMessageType(MidiMessageType type)
{
    SetMax(type == MidiMessageType::PitchBend ? 16384 : 127);
    sender->SetMidiMessageType(type);
}

std::unique_ptr<MultiSender> ControlUnit::TakeSender()
{
    std::unique_ptr<MultiSender> taken = std::move(sender);
    // The sender is used without a null check when a value is sent, so a taken one is replaced at
    // once.
    sender = std::make_unique<MultiSender>();
    return taken;
}

void ControlUnit::SetSender(std::unique_ptr<MultiSender> newSender)
{
    sender = newSender ? std::move(newSender) : std::make_unique<MultiSender>();
}

void ControlUnit::SetControlUnitInterface(ControlUnitInterface* target)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    controlUnitInterface = target;
}

void ControlUnit::SetReceiverType(int32_t type)
{
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    receiverType = type;
}

ControlUnit* ControlUnit::Create(Type type)
{
    switch (type) {
    case Type::Wire: return new ControlUnitWire();
    case Type::Blow: return new ControlUnitBlow();
    case Type::Snap: return new ControlUnitSnap();
    case Type::Proximity: return new ControlUnitProximity();
    }
    return nullptr;
}

void ControlUnit::Destroy(ControlUnit* unit)
{
    delete unit;
}

namespace {

std::vector<zuno::SensorType> SensorsFor(ControlUnit::Type type)
{
    switch (type) {
    case ControlUnit::Type::Blow:
    case ControlUnit::Type::Snap: return {zuno::AudioInput};
    case ControlUnit::Type::Proximity: return {zuno::Proximity};
    // A touch unit needs no sensor; its type still gets a listener, attached with an empty list.
    case ControlUnit::Type::Wire: break;
    }
    return {};
}

} // namespace

void ControlUnit::AttachUnit(ControlUnit* unit)
{
    if (unit == nullptr)
        return;
    const Type type = unit->GetType();
    if (activeUnits.find(type) == activeUnits.end()) {
        ControlUnit* listener = Create(type);
        if (listener != nullptr) {
            activeUnits[type] = listener;
            zuno::theSensorAPI().AttachHarvesterListener(listener, SensorsFor(type));
        }
    }
    // The lock covers only the list change; a delivery that comes before it does not find the unit
    // yet.
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    activeItemsUnits.push_back(unit);
}

void ControlUnit::DetachUnit(ControlUnit* unit)
{
    if (unit == nullptr)
        return;
    // Only the interface thread changes the list, so it can be read here unlocked.
    const Type type = unit->GetType();
    auto position = activeItemsUnits.end();
    int sameType = 0;
    for (auto it = activeItemsUnits.begin(); it != activeItemsUnits.end(); ++it) {
        if ((*it)->GetType() == type)
            ++sameType;
        if (*it == unit && position == activeItemsUnits.end())
            position = it;
    }
    if (position == activeItemsUnits.end())
        return;
    // A count of 1 is the given unit itself: with two Blow units attached, the first detach keeps
    // the listener and the second removes it.
    if (sameType == 1) {
        auto listener = activeUnits.find(type);
        if (listener != activeUnits.end()) {
            // Returns only when no delivery to the listener runs any more; the lock must
            // not be held here, as a running delivery holds it.
            zuno::theSensorAPI().DetachHarvesterListener(listener->second);
            delete listener->second;
            activeUnits.erase(listener);
        }
    }
    // Waits for a running delivery to finish its walk over the list, so that it cannot meet the
    // unit after this returns.
    ThreadUtils::AutoLock lock(controlUnitItemLock);
    activeItemsUnits.erase(position);
}

bool ControlUnitWire::OnTouch(TouchEvent, float value)
{
    // Stored first, because GetValue reads it back through GetNormalizedValue.
    normVal = value;
    sender->SendValue(GetValue());
    return true;
}

float ControlUnitWire::GetNormalizedValue() { return normVal; }
bool ControlUnitWire::SetEnabled(bool) { return false; }
bool ControlUnitWire::IsEnabled() { return true; }
ControlUnit::Type ControlUnitWire::GetType() { return Type::Wire; }
// False keeps a sensor delivery from casting this unit to ControlUnitDsp.
bool ControlUnitWire::IsDSP() { return false; }

} // namespace ZunoCtrl
