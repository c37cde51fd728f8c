#pragma once
// Control units: the value source behind one control. A unit turns a normalised
// position (0..1) into an integer of its range and hands it to the multi sender it
// owns. Touch units are fed by the control's touch handling; sensor-driven units
// (ControlUnitDsp.h) by the sensor harvester, through one listener unit per type that
// the static registry below keeps attached to the sensor API.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "control/ControlUnitItemLock.h"
#include "control/MultiSender.h"
#include "platform/SensorAPI.h"
#include "platform/ThreadUtils.h"

namespace ZunoCtrl {

// Told by a sensor-driven unit after each value it sent. Called on the sensor thread
// with ControlUnit::controlUnitItemLock held: an implementation only marks its control
// for a redraw. Never deleted through this interface.
class ControlUnitInterface {
public:
    virtual void OnValueChanged() = 0;

protected:
    ~ControlUnitInterface() = default;
};

class ControlUnit : public zuno::HarvesterListener {
public:
    // Stored in patch files as an unsigned integer.
    enum class Type : unsigned int {
        Wire = 0,      // touch
        Blow = 1,
        Snap = 2,
        Proximity = 3,
    };

    enum class TouchEvent : int {
        Began = 0,
        Ended = 1,
        Moved = 2,
        Reset = 3,
    };

    // What kind of control receives sensor values (receiverType).
    enum ReceiverType : int32_t {
        ReceiverContinuous = 0, // slider, knob, wheel and every control that does not say
        ReceiverMomentary = 1,  // pad
        ReceiverToggle = 2,     // switch
    };

    ControlUnit();
    ~ControlUnit() override;
    ControlUnit(const ControlUnit&) = delete;
    ControlUnit& operator=(const ControlUnit&) = delete;

    // Harvester listener: nothing for units that do not listen to sensors.
    void OnHarvesterBufferReady(std::vector<zuno::SensorData*>* buffers) override;
    void Init(int a, int b) override;
    void Release() override;

    virtual bool OnTouch(TouchEvent event, float value) = 0;
    virtual float GetNormalizedValue() = 0;
    // GetNormalizedValue() mapped onto min..max, truncated toward zero.
    virtual int GetValue();
    // The range setters take controlUnitItemLock (the sensor thread reads the range
    // while it sends); call them on the interface thread only.
    virtual void SetMin(int value);
    virtual void SetMax(int value);
    virtual int GetMin();
    virtual int GetMax();
    virtual void SetRange(int minValue, int maxValue);
    virtual bool SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() = 0;
    virtual Type GetType() = 0;
    virtual bool IsDSP() = 0;

    // A new unit of the type, owned by the caller; null for a value outside 0..3.
    static ControlUnit* Create(Type type);
    static void Destroy(ControlUnit* unit);

    // Register and unregister a unit of a live control (interface thread; null is
    // ignored). The first unit of a type creates that type's listener unit and attaches
    // it to the sensor API; detaching the last unit of the type detaches and deletes it.
    // A unit is deleted only after DetachUnit returned.
    static void AttachUnit(ControlUnit* unit);
    static void DetachUnit(ControlUnit* unit);

    MultiSender* GetSender() { return sender.get(); }
    // Hands the sender over to another unit (a control that changes the kind of its
    // unit keeps its output settings and its open MIDI output). Interface thread, on
    // units that are not attached; a unit left without a sender gets a new default one.
    std::unique_ptr<MultiSender> TakeSender();
    // Replaces the sender (null gives a new default one); the old one is destroyed.
    void SetSender(std::unique_ptr<MultiSender> newSender);
    // Sets max to 16384 for pitch bend (so 0.5 gives the centre 8192) and 127 for every
    // other type, then sets the sender's type.
    void SetMidiMessageType(MidiMessageType type);

    ControlUnitInterface* GetControlUnitInterface() const { return controlUnitInterface; }
    // Set by the owning control before it attaches the unit, cleared before it goes.
    // Takes controlUnitItemLock, as a sensor delivery may be telling the old one.
    void SetControlUnitInterface(ControlUnitInterface* target);

    int32_t GetReceiverType() const { return receiverType; }
    // Takes controlUnitItemLock: the control sets it after attaching the unit.
    void SetReceiverType(int32_t type);

    // The registry. activeUnits (interface thread only) holds for each type with
    // attached units the listener unit registered with the sensor API, owned here.
    // activeItemsUnits holds the attached units in attach order (not owned); it is read
    // on the sensor thread, and every change to it and every sensor delivery hold
    // controlUnitItemLock. The lock is not recursive; it lives in
    // control/ControlUnitItemLock.h, shared with the multi sender.
    static std::map<Type, ControlUnit*> activeUnits;
    static std::vector<ControlUnit*> activeItemsUnits;
    static inline ThreadUtils::CustomMutex& controlUnitItemLock = ZunoCtrl::controlUnitItemLock;

protected:
    friend class cereal::access;
    // Patch files: the unit's part of the document, defined with the patch format.
    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);

    ControlUnitInterface* controlUnitInterface = nullptr;
    std::unique_ptr<MultiSender> sender;
    int32_t min = 0;
    int32_t max = 127;
    int32_t receiverType = ReceiverContinuous;
};

// The touch unit: every touch stores the position and sends.
class ControlUnitWire : public ControlUnit {
public:
    // Stores value unchanged (callers pass 0..1) and sends GetValue(), even when the
    // integer did not change. The event is not looked at.
    bool OnTouch(TouchEvent event, float value) override;
    float GetNormalizedValue() override;
    bool SetEnabled(bool enabled) override; // changes nothing, false
    bool IsEnabled() override;              // always true
    Type GetType() override;
    bool IsDSP() override;

protected:
    friend class cereal::access;
    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);

    float normVal = 0.0f;
};

} // namespace ZunoCtrl
