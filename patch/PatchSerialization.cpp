#include "patch/PatchSerialization.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <cereal/archives/xml.hpp>
#include <cereal/types/vector.hpp>

#include "control/ControlUnit.h"
#include "control/ControlUnitDsp.h"
#include "control/MultiSender.h"
#include "patch/PatchInputArchive.h"
#include "patch/PatchOutputArchive.h"
#include "patch/PatchNumbers.h"
#include "patch/SerializablePatchData.h"
#include "platform/UDPSender.h"
#include "ui/Colors.h"

using cereal::make_nvp;
using cereal::XMLOutputArchive;

namespace ZunoCtrl {

namespace {

// The element of each unit part in an item record, named as the document has
// always named them.
constexpr const char* WireUnitElement = "*((ControlUnitWire*)unit)";
constexpr const char* BlowUnitElement = "*((ControlUnitBlow*)unit)";
constexpr const char* SnapUnitElement = "*((ControlUnitSnap*)unit)";
constexpr const char* ProximityUnitElement = "*((ControlUnitProximity*)unit)";

// cereal writes a std::unique_ptr to a polymorphic class as polymorphic_id, then
// ptr_wrapper holding valid and data; bit 30 of the id says the object is of exactly
// the pointer's class. The sender is written in that form by hand, so that the id
// does not pass through a stream that follows the process's locale.
constexpr std::uint32_t PlainObjectId = 1u << 30;

// What the settings panels can show and the controls can use.
constexpr long long MaxMagnification = 8;
constexpr long long MaxGroup = 10;
constexpr long long MaxOctave = 10;
constexpr long long MaxMidiChannel = 15;
constexpr long long MaxMidiControl = 127;
constexpr int DefaultOscPort = 5555;
// Positions of controls and of the canvas lie within a few thousand points; far
// beyond that a position only risks overflow when it is turned into pixels.
constexpr float MaxPosition = 1.0e6f;

template <class T>
std::string Int(T value)
{
    return FormatPatchInt(static_cast<long long>(value));
}

long long Clamp(long long value, long long low, long long high)
{
    return std::min(std::max(value, low), high);
}

float SanePosition(float value)
{
    if (!std::isfinite(value))
        return 0.0f;
    return std::min(std::max(value, -MaxPosition), MaxPosition);
}

float SaneNormalized(float value)
{
    if (!std::isfinite(value))
        return 0.0f;
    return std::min(std::max(value, 0.0f), 1.0f);
}

bool IsKnownMessageType(std::uint32_t type)
{
    switch (static_cast<MidiMessageType>(type)) {
    case MidiMessageType::NoteOff:
    case MidiMessageType::NoteOn:
    case MidiMessageType::Aftertouch:
    case MidiMessageType::ControlChange:
    case MidiMessageType::ProgramChange:
    case MidiMessageType::PolyKeyPressure:
    case MidiMessageType::PitchBend:
        return true;
    }
    return false;
}

// A base-class part, written as the next unnamed element (value0) with the base
// class's own functions and class version.
template <class Base, class Derived>
const Base& BasePart(const Derived& object)
{
    return static_cast<const Base&>(object);
}
template <class Base, class Derived>
Base& BasePart(Derived& object)
{
    return static_cast<Base&>(object);
}

} // namespace

} // namespace ZunoCtrl

// ---- UDP sender ---------------------------------------------------------------

namespace zuno {

template <class Archive>
void save(Archive& ar, const UDPSender& sender, std::uint32_t)
{
    using ZunoCtrl::FormatPatchInt;
    ar(make_nvp("address", sender.GetAddress()), make_nvp("portBase", FormatPatchInt(sender.GetPort())),
       make_nvp("numEndpoints", FormatPatchInt(sender.GetNumEndpoints())));
}

void load(ZunoCtrl::PatchInputArchive& ar, UDPSender& sender, std::uint32_t)
{
    std::string address;
    int32_t port = 0;
    int32_t endpoints = 0;
    ar(make_nvp("address", address), make_nvp("portBase", port), make_nvp("numEndpoints", endpoints));
    if (port < 1 || port > 65535)
        port = ZunoCtrl::DefaultOscPort;
    sender.InitEndpoints(port, endpoints, std::move(address));
}

} // namespace zuno

namespace ZunoCtrl {

// ---- Multi sender -----------------------------------------------------------

template <class Archive>
void MultiSender::save(Archive& ar, std::uint32_t) const
{
    ar(make_nvp("oscTag", oscTag), make_nvp("oscEnabled", std::string(FormatPatchBool(oscEnabled))),
       make_nvp("midiMsgType", Int(static_cast<std::uint32_t>(midiMsgType))), make_nvp("midiChannel", Int(midiChannel)),
       make_nvp("midiControl", Int(midiControl)), make_nvp("val", Int(val)), make_nvp("udpSender", udpSender),
       make_nvp("lastOpenedMidiOutIndex", Int(lastOpenedMidiOutIndex)));
}

template <>
void MultiSender::load<PatchInputArchive>(PatchInputArchive& ar, std::uint32_t)
{
    std::uint32_t type = 0;
    int32_t channel = 0;
    int32_t control = 0;
    int32_t index = -1;
    ar(make_nvp("oscTag", oscTag), make_nvp("oscEnabled", oscEnabled), make_nvp("midiMsgType", type),
       make_nvp("midiChannel", channel), make_nvp("midiControl", control), make_nvp("val", val),
       make_nvp("udpSender", udpSender), make_nvp("lastOpenedMidiOutIndex", index));
    midiMsgType = IsKnownMessageType(type) ? static_cast<MidiMessageType>(type) : MidiMessageType::NoteOn;
    midiChannel = static_cast<int32_t>(Clamp(channel, -1, MaxMidiChannel));
    midiControl = static_cast<int32_t>(Clamp(control, 0, MaxMidiControl));
    // Reopens the output that was open when the patch was saved; one that is gone
    // leaves the sender without MIDI output.
    SetMidiOutIndex(index < -1 ? -1 : index);
}

namespace {

// The sender entry of a control unit part, and its ptr_wrapper.
struct SenderEntryOut {
    const MultiSender* sender;
};
struct SenderWrapperOut {
    const MultiSender* sender;
};
struct SenderEntryIn {
    std::unique_ptr<MultiSender>* sender;
};
struct SenderWrapperIn {
    std::unique_ptr<MultiSender>* sender;
};

template <class Archive>
void save(Archive& ar, const SenderWrapperOut& entry)
{
    ar(make_nvp("valid", std::string("1")));
    ar(make_nvp("data", *entry.sender));
}

template <class Archive>
void save(Archive& ar, const SenderEntryOut& entry)
{
    if (entry.sender == nullptr) {
        ar(make_nvp("polymorphic_id", std::string("0")));
        return;
    }
    ar(make_nvp("polymorphic_id", Int(PlainObjectId)));
    ar(make_nvp("ptr_wrapper", SenderWrapperOut{entry.sender}));
}

void load(PatchInputArchive& ar, SenderWrapperIn& entry)
{
    std::uint32_t valid = 0;
    ar(make_nvp("valid", valid));
    // valid 0 is an empty entry: the unit keeps its new default sender.
    if (valid == 0)
        return;
    // The unit was just made, so its sender is a new default one: it is read into.
    if (*entry.sender == nullptr)
        *entry.sender = std::make_unique<MultiSender>();
    ar(make_nvp("data", **entry.sender));
}

void load(PatchInputArchive& ar, SenderEntryIn& entry)
{
    std::uint32_t id = 0;
    ar(make_nvp("polymorphic_id", id));
    if ((id & PlainObjectId) != 0) {
        SenderWrapperIn wrapper{entry.sender};
        ar(make_nvp("ptr_wrapper", wrapper));
        return;
    }
    // Id 0 is an empty entry: the unit keeps its new default sender. Any other id
    // names a class registered under a name, which no sender of this program is.
    if (id != 0)
        ar.Fail("sender of an unknown kind (polymorphic_id " + Int(id) + ")");
}

} // namespace

// ---- Control units ----------------------------------------------------------

template <class Archive>
void ControlUnit::save(Archive& ar, std::uint32_t) const
{
    ar(make_nvp("sender", SenderEntryOut{sender.get()}), make_nvp("min", Int(min)), make_nvp("max", Int(max)));
}

template <>
void ControlUnit::load<PatchInputArchive>(PatchInputArchive& ar, std::uint32_t)
{
    SenderEntryIn entry{&sender};
    ar(make_nvp("sender", entry), make_nvp("min", min), make_nvp("max", max));
}

template <class Archive>
void ControlUnitWire::save(Archive& ar, std::uint32_t) const
{
    ar(BasePart<ControlUnit>(*this), make_nvp("normVal", FormatPatchFloat(normVal)));
}

template <>
void ControlUnitWire::load<PatchInputArchive>(PatchInputArchive& ar, std::uint32_t)
{
    ar(BasePart<ControlUnit>(*this), make_nvp("normVal", normVal));
    normVal = SaneNormalized(normVal);
}

template <class Archive>
void ControlUnitDsp::save(Archive& ar, std::uint32_t) const
{
    ar(BasePart<ControlUnit>(*this), make_nvp("isEnabled", std::string(FormatPatchBool(isEnabled))),
       make_nvp("lastValue", FormatPatchFloat(lastValue.load())));
}

template <>
void ControlUnitDsp::load<PatchInputArchive>(PatchInputArchive& ar, std::uint32_t)
{
    float value = 0.0f;
    ar(BasePart<ControlUnit>(*this), make_nvp("isEnabled", isEnabled), make_nvp("lastValue", value));
    lastValue.store(SaneNormalized(value));
}

// The sensor units write only their sensor part.
template <class Archive>
void ControlUnitBlow::save(Archive& ar, std::uint32_t) const
{
    ar(BasePart<ControlUnitDsp>(*this));
}
template <>
void ControlUnitBlow::load<PatchInputArchive>(PatchInputArchive& ar, std::uint32_t)
{
    ar(BasePart<ControlUnitDsp>(*this));
}
template <class Archive>
void ControlUnitSnap::save(Archive& ar, std::uint32_t) const
{
    ar(BasePart<ControlUnitDsp>(*this));
}
template <>
void ControlUnitSnap::load<PatchInputArchive>(PatchInputArchive& ar, std::uint32_t)
{
    ar(BasePart<ControlUnitDsp>(*this));
}
template <class Archive>
void ControlUnitProximity::save(Archive& ar, std::uint32_t) const
{
    ar(BasePart<ControlUnitDsp>(*this));
}
template <>
void ControlUnitProximity::load<PatchInputArchive>(PatchInputArchive& ar, std::uint32_t)
{
    ar(BasePart<ControlUnitDsp>(*this));
}

// ---- Records ------------------------------------------------------------------

template <class Archive>
void save(Archive& ar, const SerializableItemData& item, std::uint32_t)
{
    ar(make_nvp("id", Int(item.id)), make_nvp("name", item.name),
       make_nvp("type", Int(static_cast<std::uint32_t>(item.type))));
    // The unit part follows the unit the record borrows, which the type names.
    if (auto* wire = dynamic_cast<const ControlUnitWire*>(item.unit); wire && item.type == ControlUnit::Type::Wire)
        ar(make_nvp(WireUnitElement, *wire));
    else if (auto* blow = dynamic_cast<const ControlUnitBlow*>(item.unit); blow && item.type == ControlUnit::Type::Blow)
        ar(make_nvp(BlowUnitElement, *blow));
    else if (auto* snap = dynamic_cast<const ControlUnitSnap*>(item.unit); snap && item.type == ControlUnit::Type::Snap)
        ar(make_nvp(SnapUnitElement, *snap));
    else if (auto* proximity = dynamic_cast<const ControlUnitProximity*>(item.unit);
             proximity && item.type == ControlUnit::Type::Proximity)
        ar(make_nvp(ProximityUnitElement, *proximity));
    ar(make_nvp("x", FormatPatchFloat(item.x)), make_nvp("y", FormatPatchFloat(item.y)),
       make_nvp("magValue", Int(item.magValue)), make_nvp("isVertical", std::string(FormatPatchBool(item.isVertical))),
       make_nvp("color", Int(item.color)), make_nvp("groupId", Int(item.groupId)),
       make_nvp("isMaster", std::string(FormatPatchBool(item.isMaster))), make_nvp("octave", Int(item.octave)));
}

// The fields after the unit part: place, look and group.
static void LoadItemPlacement(PatchInputArchive& ar, SerializableItemData& item);

void load(PatchInputArchive& ar, SerializableItemData& item, std::uint32_t)
{
    // Read wide, so that a negative type is not taken for 0.
    long long type = 0;
    ar(make_nvp("id", item.id), make_nvp("name", item.name), make_nvp("type", type));
    if (type < 0 || type > static_cast<long long>(ControlUnit::Type::Proximity)) {
        // A type this program does not know: the control is kept, with a touch unit
        // of default settings (no unit part is read).
        item.type = ControlUnit::Type::Wire;
        item.unit = ControlUnit::Create(item.type);
        LoadItemPlacement(ar, item);
        return;
    }
    item.type = static_cast<ControlUnit::Type>(type);
    item.unit = ControlUnit::Create(item.type);
    switch (item.type) {
    case ControlUnit::Type::Wire:
        ar(make_nvp(WireUnitElement, *static_cast<ControlUnitWire*>(item.unit)));
        break;
    case ControlUnit::Type::Blow:
        ar(make_nvp(BlowUnitElement, *static_cast<ControlUnitBlow*>(item.unit)));
        break;
    case ControlUnit::Type::Snap:
        // Older documents hold no snap or proximity part: default settings then.
        if (ar.HasChild(SnapUnitElement))
            ar(make_nvp(SnapUnitElement, *static_cast<ControlUnitSnap*>(item.unit)));
        break;
    case ControlUnit::Type::Proximity:
        if (ar.HasChild(ProximityUnitElement))
            ar(make_nvp(ProximityUnitElement, *static_cast<ControlUnitProximity*>(item.unit)));
        break;
    }
    LoadItemPlacement(ar, item);
}

static void LoadItemPlacement(PatchInputArchive& ar, SerializableItemData& item)
{
    ar(make_nvp("x", item.x), make_nvp("y", item.y), make_nvp("magValue", item.magValue),
       make_nvp("isVertical", item.isVertical), make_nvp("color", item.color), make_nvp("groupId", item.groupId),
       make_nvp("isMaster", item.isMaster), make_nvp("octave", item.octave));

    item.x = SanePosition(item.x);
    item.y = SanePosition(item.y);
    item.magValue = static_cast<int32_t>(Clamp(item.magValue, 0, MaxMagnification));
    if (item.color < ITEM_VIOLET || item.color > ITEM_DARK_GREY)
        item.color = ITEM_GREEN;
    // A group the settings cannot show is no group; without a group there is no master.
    if (item.groupId < -1 || item.groupId > MaxGroup)
        item.groupId = -1;
    if (item.groupId == -1)
        item.isMaster = false;
    item.octave = static_cast<int32_t>(Clamp(item.octave, 0, MaxOctave));
}

template <class Archive>
void save(Archive& ar, const SerializablePatchData& patch, std::uint32_t)
{
    ar(make_nvp("patch_x", FormatPatchFloat(patch.patch_x)), make_nvp("patch_y", FormatPatchFloat(patch.patch_y)),
       make_nvp("SerializableItemData", patch.items));
}

void load(PatchInputArchive& ar, SerializablePatchData& patch, std::uint32_t)
{
    ar(make_nvp("patch_x", patch.patch_x), make_nvp("patch_y", patch.patch_y),
       make_nvp("SerializableItemData", patch.items));
    patch.patch_x = SanePosition(patch.patch_x);
    patch.patch_y = SanePosition(patch.patch_y);
}

void SavePatchRecords(PatchOutputArchive& ar, const SerializablePatchData& patch)
{
    ar(patch);
}

void SavePatchRecords(XMLOutputArchive& ar, const SerializablePatchData& patch)
{
    ar(patch);
}

void LoadPatchRecords(PatchInputArchive& ar, SerializablePatchData& patch)
{
    ar(patch);
}

} // namespace ZunoCtrl

