#pragma once
// The bytes on the wire as pure functions of numbers: the MIDI channel messages and
// the OSC bundle a control sends. Nothing here knows a socket, a device or a setting;
// connections and senders only route what these functions build.
//
// Each MIDI function takes numbers that are already inside what its message carries:
// data bytes 0..127, pitch bend 0..16383, channel 0..15. Its callers clamp them (the
// multi sender does, before any cast). A number outside gives an empty message, never
// bytes that mean something else (a data byte of 128 would read as a status byte).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zuno::wire {

constexpr uint16_t MaxChannel = 15;
constexpr uint16_t MaxDataByte = 127;
// Pitch bend carries 14 bits; 8192 is the centre.
constexpr uint16_t MaxPitchBend = 16383;

// One MIDI channel message: a status byte and one or two data bytes, or nothing.
struct MidiMessage {
    std::array<uint8_t, 3> bytes{};
    uint8_t size = 0;

    constexpr bool Empty() const { return size == 0; }
    const uint8_t* Data() const { return bytes.data(); }
    constexpr size_t Size() const { return size; }
};

namespace detail {

constexpr bool Fits(uint16_t channel) { return channel <= MaxChannel; }
constexpr bool Fits(uint16_t channel, uint16_t a) { return Fits(channel) && a <= MaxDataByte; }
constexpr bool Fits(uint16_t channel, uint16_t a, uint16_t b) { return Fits(channel, a) && b <= MaxDataByte; }

constexpr uint8_t StatusOf(uint8_t kind, uint16_t channel) { return static_cast<uint8_t>(kind | channel); }

constexpr MidiMessage Two(uint8_t kind, uint16_t channel, uint16_t a)
{
    if (!Fits(channel, a))
        return {};
    return MidiMessage{{StatusOf(kind, channel), static_cast<uint8_t>(a), 0}, 2};
}

constexpr MidiMessage Three(uint8_t kind, uint16_t channel, uint16_t a, uint16_t b)
{
    if (!Fits(channel, a, b))
        return {};
    return MidiMessage{{StatusOf(kind, channel), static_cast<uint8_t>(a), static_cast<uint8_t>(b)}, 3};
}

} // namespace detail

// The argument order is that of the connection's send operations: channel last.
constexpr MidiMessage NoteOff(uint16_t note, uint16_t velocity, uint16_t channel)
{
    return detail::Three(0x80, channel, note, velocity);
}

constexpr MidiMessage NoteOn(uint16_t note, uint16_t velocity, uint16_t channel)
{
    return detail::Three(0x90, channel, note, velocity);
}

constexpr MidiMessage PolyKeyPressure(uint16_t note, uint16_t pressure, uint16_t channel)
{
    return detail::Three(0xA0, channel, note, pressure);
}

constexpr MidiMessage ControlChange(uint16_t control, uint16_t value, uint16_t channel)
{
    return detail::Three(0xB0, channel, control, value);
}

constexpr MidiMessage ProgramChange(uint16_t program, uint16_t channel)
{
    return detail::Two(0xC0, channel, program);
}

// Channel pressure: one value for the whole channel (the controls' "aftertouch").
constexpr MidiMessage ChannelPressure(uint16_t pressure, uint16_t channel)
{
    return detail::Two(0xD0, channel, pressure);
}

// Low seven bits first, then the high seven.
constexpr MidiMessage PitchBend(uint16_t value, uint16_t channel)
{
    if (!detail::Fits(channel) || value > MaxPitchBend)
        return {};
    return MidiMessage{{detail::StatusOf(0xE0, channel), static_cast<uint8_t>(value & 0x7F),
                        static_cast<uint8_t>(value >> 7)},
                       3};
}

// Room for one OSC packet: the address and everything around it.
constexpr size_t OscPacketCapacity = 1000;

// An encoded OSC packet in a buffer of its own (so it stays valid for as long as the
// caller keeps it, on any thread). Size() 0: nothing was encoded.
class OscPacket {
public:
    const char* Data() const { return buffer.data(); }
    size_t Size() const { return size; }

private:
    friend OscPacket OscBundle(const std::string& address, int32_t first, int32_t second);

    std::array<char, OscPacketCapacity> buffer; // only the first `size` bytes are set
    size_t size = 0;
};

// An OSC 1.0 bundle with the immediate time tag (1) holding one message: `address`,
// the type tags ",ii", then `first` and `second` as big-endian 32-bit integers. With
// the address /noteon/0/ it is 44 bytes. Empty when the address does not fit in
// OscPacketCapacity.
OscPacket OscBundle(const std::string& address, int32_t first, int32_t second);

} // namespace zuno::wire
