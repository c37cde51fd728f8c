/*
 * Keeps the process-wide choice of MIDI backend and implements a backend that records messages
 * instead of sending them. Lookup prefers the installed backend and otherwise falls back to a
 * system one built on demand; one mutex guards both. The recording backend and the ports it opens
 * co-own a single State, whose mutex guards it once construction is done. A port's Send appends to
 * the list there, and the backend's accessors copy, take or clear it.
 */
#include "platform/MidiBackend.h"

#include <algorithm>

namespace Zuno {

namespace {

std::mutex& BackendMutex() {
    static std::mutex m;
    return m;
}

// The installed backend; empty means the system backend.
std::shared_ptr<MidiBackend>& InstalledBackend() {
    static std::shared_ptr<MidiBackend> backend;
    return backend;
}

} // namespace

// The previous backend loses this reference while the non-recursive mutex is held, so a backend's
// destructor must not call this function or GetMidiBackend.
void SetMidiBackend(std::shared_ptr<MidiBackend> backend) {
    std::lock_guard<std::mutex> lock(BackendMutex());
    InstalledBackend() = std::move(backend);
}

std::shared_ptr<MidiBackend> GetMidiBackend() {
    std::lock_guard<std::mutex> lock(BackendMutex());
    if (InstalledBackend())
        return InstalledBackend();
    // Created on first use and kept for the life of the process: its device
    // connections may still be in use while static objects are destroyed.
    static std::shared_ptr<MidiBackend>* systemBackend = new std::shared_ptr<MidiBackend>(CreateSystemMidiBackend());
    // Installing null later leads back to this same instance, not to a new one.
    return *systemBackend;
}

// ---------------------------------------------------------------------------
// RecordingMidiBackend

struct RecordingMidiBackend::State {
    std::mutex mutex;
    std::vector<std::string> outputs;
    std::vector<Message> messages;
    int openCount = 0;
};

class RecordingMidiBackend::Port : public MidiPort {
public:
    Port(std::shared_ptr<State> state, int index, std::string name)
        : state(std::move(state)), index(index), name(std::move(name)) {}

    // Records the message while the output is still listed under its name, the way a
    // device port stops delivering once the device is gone.
    bool Send(const uint8_t* bytes, size_t size) override {
        std::lock_guard<std::mutex> lock(state->mutex);
        const auto& outs = state->outputs;
        // Matched by name, not position: a port opened on "A" at index 0 still records after the
        // list becomes B, A, and its messages keep index 0.
        if (std::find(outs.begin(), outs.end(), name) == outs.end())
            return false;
        state->messages.push_back(Message{index, std::vector<uint8_t>(bytes, bytes + size)});
        return true;
    }

private:
    std::shared_ptr<State> state;
    int index;
    std::string name;
};

RecordingMidiBackend::RecordingMidiBackend(std::vector<std::string> outputs)
    : state(std::make_shared<State>()) {
    state->outputs = std::move(outputs);
}

void RecordingMidiBackend::SetOutputs(std::vector<std::string> outputs) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->outputs = std::move(outputs);
}

std::vector<RecordingMidiBackend::Message> RecordingMidiBackend::Messages() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->messages;
}

std::vector<RecordingMidiBackend::Message> RecordingMidiBackend::TakeMessages() {
    std::lock_guard<std::mutex> lock(state->mutex);
    std::vector<Message> taken;
    // Swapping under one lock means a message sent meanwhile lands either in this batch or the
    // next; Messages followed by Clear could drop it.
    taken.swap(state->messages);
    return taken;
}

void RecordingMidiBackend::Clear() {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->messages.clear();
}

int RecordingMidiBackend::OpenCount() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->openCount;
}

std::vector<std::string> RecordingMidiBackend::ListOutputs() {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->outputs;
}

std::unique_ptr<MidiPort> RecordingMidiBackend::OpenOutput(int index) {
    std::lock_guard<std::mutex> lock(state->mutex);
    // With two outputs, 0 and 1 pass; 2 or -1 gives null and leaves the open count unchanged.
    if (index < 0 || index >= static_cast<int>(state->outputs.size()))
        return nullptr;
    ++state->openCount;
    return std::make_unique<Port>(state, index, state->outputs[index]);
}

} // namespace Zuno
