#pragma once
// MIDI output connections of the framework: one connection per control that chose an
// output; connections to the same output share one device port.
#include <cstdint>
#include <memory>
#include <string>

namespace Zuno {

class MidiOutConnection;

// Told when the output of a connection has gone away. Called on the interface thread.
class MidiConnectionListener {
public:
    virtual ~MidiConnectionListener() = default;
    virtual void OnConnectionLost(MidiOutConnection* connection) = 0;
};

// Told when the list of outputs has changed. Called on the interface thread.
class MidiDeviceMenuListener {
public:
    virtual ~MidiDeviceMenuListener() = default;
    virtual void UpdateMIDIDevicesMenu() = 0;
};

class MidiOutConnection {
public:
    // Opens output `outputIndex`; null when there is no such output or it cannot be opened.
    static MidiOutConnection* Create(int outputIndex);
    static void Destroy(MidiOutConnection* connection);
    static int GetNumAvailableOutputs();
    static std::string GetOutputName(int outputIndex);
    // One listener is told of output list changes; null removes it.
    static void AttachMidiDeviceMenuListener(MidiDeviceMenuListener* listener);

    // Channel messages, built by platform/WireEncoding.h. Numbers arrive as unsigned
    // 16-bit values that must already be inside what the message carries (data bytes
    // 0..127, channel 0..15, always last); a message with a number outside is not sent
    // and the result is false, as callers clamp (the multi sender does). Sends to one
    // device are serialised, so any thread may send. The result tells whether the
    // message was handed to the device.
    virtual bool SendNoteOn(uint16_t note, uint16_t velocity, uint16_t channel);
    virtual bool SendNoteOff(uint16_t note, uint16_t velocity, uint16_t channel);
    virtual bool SendControlChange(uint16_t control, uint16_t value, uint16_t channel);
    virtual bool SendProgramChange(uint16_t program, uint16_t channel);
    virtual bool SendAftertouch(uint16_t value, uint16_t channel);
    virtual bool SendPolyKeyPressure(uint16_t note, uint16_t value, uint16_t channel);
    // value 0..PitchBendTop, 8192 is the centre; the top goes out as 16383, the
    // highest the wire carries.
    virtual bool SendPitchBend(uint16_t value, uint16_t channel);
    static constexpr uint16_t PitchBendTop = 16384;
    virtual void AttachConnectionListener(MidiConnectionListener* listener);
    // No callbacks reach the listener after this returns.
    virtual void DetachConnectionListener();

    int GetOutputIndex() const;
    std::string GetName() const;
    // The index its device has in the output list now (found by name, and among
    // outputs of the same name by their order), or -1 when the device is gone.
    int FindCurrentOutputIndex() const;

    virtual ~MidiOutConnection();

protected:
    struct Impl;
    explicit MidiOutConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl;
    friend class MidiDeviceWatcher;
};

// Polls the output list and the open outputs, and tells the listeners of changes and
// losses. The interface thread's main loop calls Poll(); it is cheap when nothing
// changed and never calls back from another thread.
class MidiDeviceWatcher {
public:
    // Looks at the outputs at most every PollInterval of wall time; calls in between
    // return at once.
    static void Poll();
    // Looks at the outputs now, whatever the time since the last look (tests).
    static void PollNow();
    static constexpr int PollIntervalMs = 500;
};

} // namespace Zuno
