#pragma once
// The output side of one control: every integer value its unit produces leaves as one
// OSC bundle over UDP (when OSC is enabled) and as MIDI channel messages on the chosen
// output (when one is open).
#include <cstdint>
#include <string>

#include "platform/MidiOutConnection.h"
#include "platform/UDPSender.h"
#include "platform/WireEncoding.h"

namespace cereal {
class access;
}

namespace ZunoCtrl {

// Kinds of MIDI message a control sends. These numbers are identifiers stored in
// patch files; the wire bytes come from the connection. 160 is channel pressure (one
// value), 208 per-note pressure. Values outside the list can arrive from a patch file
// and send no MIDI.
enum class MidiMessageType : unsigned int {
    NoteOff = 128,
    NoteOn = 144,
    Aftertouch = 160,
    ControlChange = 176,
    ProgramChange = 192,
    PolyKeyPressure = 208,
    PitchBend = 224,
};

class MultiSender : public Zuno::MidiConnectionListener {
public:
    // Size of the buffer an OSC packet is built in.
    static constexpr std::size_t OscBufferSize = zuno::wire::OscPacketCapacity;

    // OSC disabled towards 192.168.1.100:5555, note on, channel 0, control 0, no MIDI output.
    MultiSender();
    // Closes the MIDI output (listener detached first).
    ~MultiSender() override;
    MultiSender(const MultiSender&) = delete;
    MultiSender& operator=(const MultiSender&) = delete;

    // Settings. The setters store without checking. They are called on the interface
    // thread only, and those that change what a send reads (output, type, channel,
    // control, OSC switch and destination) take controlUnitItemLock
    // (control/ControlUnitItemLock.h, ControlUnit::controlUnitItemLock to the units) so
    // they never run during a send of a sensor-driven unit. That lock is not
    // recursive: never call them from code that already holds it (the sensor delivery).
    std::string GetOscIp() const;
    void SetOscIp(std::string address);
    int GetOscPort() const;
    void SetOscPort(int port);
    bool IsOscEnabled() const;
    void SetOscEnabled(bool enabled);
    MidiMessageType GetMidiMessageType() const;
    void SetMidiMessageType(MidiMessageType type);
    // 0..15, or -1 for all sixteen channels ("Any").
    int GetMidiChannel() const;
    void SetMidiChannel(int channel);
    // Controller number, or note number for the note and poly pressure types.
    int GetMidiControl() const;
    void SetMidiControl(int control);

    // The OSC address in use: oscTag when set, else built from type and channel
    // (/noteon/0/, /control/Any/; "[invalid]" for a type without an address word,
    // "[no channel]" for a channel below -1).
    std::string GetOscTag() const;
    // An explicit OSC address (empty: the built one). Only patch files carry one; the
    // settings panels offer no way to set it.
    void SetOscTag(std::string tag);

    // The index of the open output, or -1 (none open, or the open one was lost).
    int GetMidiOutIndex() const;
    // Closes the open output, then opens output `index` (-1 only closes). False when the
    // output cannot be opened; the sender is then left without an output.
    bool SetMidiOutIndex(int index);
    void DestroyMidiConnection();
    // After the list of outputs changed: the open output keeps its device, so its
    // index becomes the one that device has now, or -1 when it is gone. The
    // connection itself is left as it is. Interface thread.
    void FollowMidiOutput();

    // Sends one value: first the OSC bundle if enabled, then MIDI if an output is open
    // (sixteen messages for channel "Any", channels 0..15 in order). Returns the result of
    // the last MIDI send: 1 when it was handed to the device, 0 when it was not or none
    // went out (no output, a type without a message); the OSC datagram does not count.
    // Never throws. Interface thread for touch units; sensor thread, with
    // controlUnitItemLock held, for sensor-driven units.
    int SendValue(int value);
    // One MIDI message of the set type on one channel; 0 when nothing was sent. Every
    // number is first clamped to what the message carries (data bytes 0..127, pitch
    // bend 0..16383, channel 0..15), so a value below the bottom goes out as the bottom
    // and one above the top as the top, never wrapped.
    int DoSendValue(int value, int channel);

    // An OSC bundle with an immediate time tag holding one message `address` with the
    // two 32-bit integers control and value, in a buffer of OscBufferSize bytes that
    // the packet owns. An address too long for the buffer gives an empty packet
    // (Size() 0).
    static zuno::wire::OscPacket PackOSCValue(int control, int value, std::string address);

    // The open output was lost: it is kept (values still go to it) but the index
    // becomes -1 and the user is told once.
    void OnConnectionLost(Zuno::MidiOutConnection* connection) override;

private:
    friend class cereal::access;
    // Patch files: the sender's part of the document, defined with the patch format.
    // Reading ends by opening the MIDI output the file names.
    template <class Archive> void save(Archive& ar, std::uint32_t version) const;
    template <class Archive> void load(Archive& ar, std::uint32_t version);

    Zuno::MidiOutConnection* midiOutConnection = nullptr;
    int32_t lastOpenedMidiOutIndex = -1;
    zuno::UDPSender udpSender;
    std::string oscTag;
    bool oscEnabled = false;
    MidiMessageType midiMsgType = MidiMessageType::NoteOn;
    int32_t midiChannel = 0;
    int32_t midiControl = 0;
    int32_t val = 0; // carried through patch files unchanged

    void CloseConnection();
};

} // namespace ZunoCtrl
