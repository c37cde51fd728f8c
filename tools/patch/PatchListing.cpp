/*
 * Describes a patch as text, one line per control and one for the canvas. DescribeControl() builds
 * its line from left to right: first the fields stored in the record itself, then those of its
 * unit, then the MIDI and OSC settings of the unit's sender. The small helpers turn ids and enum
 * values into words and have a fallback text for unknown values, so an unexpected id is still
 * listed with its number.
 */
#include "PatchListing.h"

#include <charconv>

#include "control/MultiSender.h"
#include "items/ItemBase.h"
#include "ui/Colors.h"

namespace ZunoCtrl {

namespace {

// The shortest text that reads back as the same float.
std::string Number(float value)
{
    // Without a precision argument, to_chars gives the shortest form that round-trips, which fits
    // easily in 32 characters for a float. It writes no terminator, so the string is built up to
    // result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Kind(int id)
{
    switch (id) {
    case ITEM_ID_SLIDER: return "Slider";
    case ITEM_ID_PAD: return "Pad";
    case ITEM_ID_KNOB: return "Knob";
    case ITEM_ID_SWITCH: return "Switch";
    case ITEM_ID_KEYBOARD: return "Keyboard";
    case ITEM_ID_MULTIPAD: return "Multipad";
    case ITEM_ID_WHEEL: return "Wheel";
    }
    return "Unknown control " + std::to_string(id) + " (not loaded)";
}

std::string Colour(int id)
{
    // Indexed directly by the colour id, so the order must follow the enum from ITEM_VIOLET, as 0,
    // to ITEM_DARK_GREY.
    static const char* const names[] = {"violet", "pink",  "red",  "orange",     "yellow",
                                        "lime",   "green", "blue", "light grey", "dark grey"};
    if (id >= ITEM_VIOLET && id <= ITEM_DARK_GREY)
        return names[id];
    return "colour " + std::to_string(id);
}

std::string UnitKind(const ControlUnit* unit)
{
    if (unit == nullptr)
        return "no unit";
    // The cast is needed because GetType() cannot be called on a const unit.
    switch (const_cast<ControlUnit*>(unit)->GetType()) {
    case ControlUnit::Type::Wire: return "touch";
    case ControlUnit::Type::Blow: return "blow";
    case ControlUnit::Type::Snap: return "snap";
    case ControlUnit::Type::Proximity: return "proximity";
    }
    return "unknown unit";
}

// The message type as the MIDI settings name it, and what its number is.
struct MessageWords {
    const char* name;
    const char* number; // "note", "controller" or null for a type without one
};

MessageWords Message(MidiMessageType type)
{
    switch (type) {
    case MidiMessageType::NoteOff: return {"Note Off", "note"};
    case MidiMessageType::NoteOn: return {"Note On", "note"};
    case MidiMessageType::Aftertouch: return {"Aftertouch", nullptr};
    case MidiMessageType::ControlChange: return {"Control Change", "controller"};
    case MidiMessageType::ProgramChange: return {"Program Change", nullptr};
    case MidiMessageType::PolyKeyPressure: return {"PolyKeyPressure", "note"};
    case MidiMessageType::PitchBend: return {"Pitch Bend", nullptr};
    }
    return {"unknown message", nullptr};
}

// Quoted, with the characters that would break the line escaped.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not compare as negative; they
    // pass through unchanged. A newline becomes \x0a.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace

std::string DescribeControl(const SerializableItemData& record)
{
    std::string line = Kind(record.id) + " " + Quoted(record.name);
    line += " at (" + Number(record.x) + ", " + Number(record.y) + ")";
    line += ", size " + std::to_string(record.magValue);
    line += record.isVertical ? ", vertical" : ", horizontal";
    line += ", " + Colour(record.color);
    // -1 means that the control is in no group; the master mark is then left out whatever isMaster
    // says.
    if (record.groupId == -1)
        line += ", No Group";
    else
        line += ", group " + std::to_string(record.groupId) + (record.isMaster ? " master" : "");
    ControlUnit* unit = record.unit;
    line += ", " + UnitKind(unit);
    // Everything below reads the unit, so a control without one ends its line here.
    if (unit == nullptr)
        return line;
    // Only a unit that reports IsDSP() can be marked as off; for others the enabled state is not
    // shown.
    if (unit->IsDSP() && !unit->IsEnabled())
        line += " (off)";
    line += ", range " + std::to_string(unit->GetMin()) + ".." + std::to_string(unit->GetMax());

    const MultiSender* sender = unit->GetSender();
    const int output = sender->GetMidiOutIndex();
    line += output < 0 ? ", no MIDI output" : ", MIDI output " + std::to_string(output);
    const MessageWords message = Message(sender->GetMidiMessageType());
    line += std::string(", ") + message.name;
    const int channel = sender->GetMidiChannel();
    // Channels are stored from 0 and shown from 1, so 0 prints as "channel 1"; -1 stands for any
    // channel.
    line += channel == -1 ? ", channel Any" : ", channel " + std::to_string(channel + 1);
    // A keyboard shows its octave in place of a note or controller number. For other controls the
    // number appears only if the message type has one, so Pitch Bend prints none.
    if (record.id == ITEM_ID_KEYBOARD)
        line += ", octave " + std::to_string(record.octave);
    else if (message.number != nullptr)
        line += std::string(", ") + message.number + " " + std::to_string(sender->GetMidiControl());
    // The tag and destination are listed even when OSC is off, so the stored settings remain
    // visible.
    line += sender->IsOscEnabled() ? ", OSC on " : ", OSC off ";
    line += sender->GetOscTag() + " to " + sender->GetOscIp() + ":" + std::to_string(sender->GetOscPort());
    return line;
}

std::string DescribeCanvas(const SerializablePatchData& patch)
{
    return "canvas at (" + Number(patch.patch_x) + ", " + Number(patch.patch_y) + ")";
}

} // namespace ZunoCtrl
