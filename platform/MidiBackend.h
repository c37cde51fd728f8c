#pragma once
// The MIDI system beneath the connections. The default backend is RtMidi (the ALSA
// sequencer where it works, else JACK); tests install a RecordingMidiBackend instead.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zuno {

// One opened device port. Send is called under the port's own lock, so a port
// implementation need not be thread safe.
class MidiPort {
public:
    virtual ~MidiPort() = default;
    virtual bool Send(const uint8_t* bytes, size_t size) = 0;
};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    // Names of the outputs present now, by index.
    virtual std::vector<std::string> ListOutputs() = 0;
    // Opens the output at index; null on failure.
    virtual std::unique_ptr<MidiPort> OpenOutput(int index) = 0;
};

// Installs the backend the connections use from now on; null restores the default.
// Connections open at that moment keep the port they have.
void SetMidiBackend(std::shared_ptr<MidiBackend> backend);
std::shared_ptr<MidiBackend> GetMidiBackend();

// A backend without a MIDI system: a configurable list of outputs, and every message
// sent to any of them recorded with the index of the output.
class RecordingMidiBackend : public MidiBackend {
public:
    struct Message {
        int outputIndex;
        std::vector<uint8_t> bytes;
    };

    explicit RecordingMidiBackend(std::vector<std::string> outputs = {"Recording Output 1", "Recording Output 2"});

    // Replaces the list of outputs, as when devices are plugged in or removed.
    void SetOutputs(std::vector<std::string> outputs);
    std::vector<Message> Messages() const;
    std::vector<Message> TakeMessages();
    void Clear();
    int OpenCount() const; // how many device ports were opened so far

    std::vector<std::string> ListOutputs() override;
    std::unique_ptr<MidiPort> OpenOutput(int index) override;

private:
    class Port;
    struct State;
    // Shared with the ports, so an open port keeps working (and recording) after
    // the backend itself has been replaced or released.
    std::shared_ptr<State> state;
};

// The backend on the system's MIDI services (RtMidi), used when none was installed.
std::shared_ptr<MidiBackend> CreateSystemMidiBackend();

} // namespace Zuno
