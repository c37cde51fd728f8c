#include "platform/MidiOutConnection.h"

#include "platform/MidiBackend.h"
#include "platform/WireEncoding.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace Zuno {

namespace wire = zuno::wire;

namespace {

// A device is known by its name and, when several outputs carry the same name, by
// how many of them come before it in the list.
std::string DeviceKey(const std::vector<std::string>& outputs, size_t index) {
    const auto& name = outputs[index];
    auto earlier = std::count(outputs.begin(), outputs.begin() + static_cast<std::ptrdiff_t>(index), name);
    return name + '\n' + std::to_string(earlier);
}

std::vector<std::string> ListOutputsOf(MidiBackend& backend) {
    try {
        return backend.ListOutputs();
    } catch (...) {
        return {};
    }
}

// One opened device port, shared by every connection to that device. Sends from the
// interface thread and the sensor thread are serialised here.
struct SharedPort {
    std::shared_ptr<MidiBackend> backend;
    std::string key;
    std::unique_ptr<MidiPort> port;
    std::mutex sendMutex;

    bool Send(const uint8_t* bytes, size_t size) {
        std::lock_guard<std::mutex> lock(sendMutex);
        try {
            return port->Send(bytes, size);
        } catch (...) {
            return false;
        }
    }
};

// Everything below is guarded by RegistryMutex(). It is recursive because the
// listeners that the watcher calls may close or open connections, or ask for the
// output list, from inside their callbacks.
std::recursive_mutex& RegistryMutex() {
    static std::recursive_mutex m;
    return m;
}

struct Registry {
    std::vector<std::weak_ptr<SharedPort>> ports;
    std::set<MidiOutConnection*> connections;
    MidiDeviceMenuListener* menuListener = nullptr;
    // The output list last seen, and by which backend; compared by the watcher.
    bool haveKnownOutputs = false;
    const MidiBackend* knownBackend = nullptr;
    std::vector<std::string> knownOutputs;
    std::chrono::steady_clock::time_point lastPoll{};
    bool polledOnce = false;
};

Registry& TheRegistry() {
    // Never destroyed: connections may be closed from static destructors.
    static Registry* registry = new Registry();
    return *registry;
}

// The first look at the outputs becomes the list changes are counted from. Later
// looks outside the watcher leave it alone, so that the watcher still sees a change
// that happened in between (another backend included).
void RememberOutputs(Registry& reg, const MidiBackend* backend, std::vector<std::string> outputs) {
    reg.haveKnownOutputs = true;
    reg.knownBackend = backend;
    reg.knownOutputs = std::move(outputs);
}

std::shared_ptr<SharedPort> FindPort(Registry& reg, const MidiBackend* backend, const std::string& key) {
    std::shared_ptr<SharedPort> found;
    auto& ports = reg.ports;
    ports.erase(std::remove_if(ports.begin(), ports.end(),
                               [&](const std::weak_ptr<SharedPort>& w) {
                                   auto p = w.lock();
                                   if (!p)
                                       return true;
                                   if (p->backend.get() == backend && p->key == key)
                                       found = p;
                                   return false;
                               }),
                ports.end());
    return found;
}

} // namespace

struct MidiOutConnection::Impl {
    std::shared_ptr<SharedPort> port;
    int outputIndex = -1;
    std::string name;
    // Guarded by RegistryMutex().
    MidiConnectionListener* listener = nullptr;
    bool lost = false;

    // An empty message (a number outside what the wire carries) is not sent.
    bool Send(const wire::MidiMessage& message) {
        return !message.Empty() && port->Send(message.Data(), message.Size());
    }
};

MidiOutConnection::MidiOutConnection(std::unique_ptr<Impl> impl_) : impl(std::move(impl_)) {}

MidiOutConnection::~MidiOutConnection() = default;

MidiOutConnection* MidiOutConnection::Create(int outputIndex) {
    if (outputIndex < 0)
        return nullptr;
    auto backend = GetMidiBackend();
    if (!backend)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    auto& reg = TheRegistry();
    auto outputs = ListOutputsOf(*backend);
    if (!reg.haveKnownOutputs)
        RememberOutputs(reg, backend.get(), outputs);
    if (outputIndex >= static_cast<int>(outputs.size()))
        return nullptr;

    const std::string key = DeviceKey(outputs, static_cast<size_t>(outputIndex));
    auto shared = FindPort(reg, backend.get(), key);
    if (!shared) {
        std::unique_ptr<MidiPort> port;
        try {
            port = backend->OpenOutput(outputIndex);
        } catch (...) {
            port.reset();
        }
        if (!port)
            return nullptr;
        shared = std::make_shared<SharedPort>();
        shared->backend = backend;
        shared->key = key;
        shared->port = std::move(port);
        reg.ports.push_back(shared);
    }

    auto impl = std::make_unique<Impl>();
    impl->port = std::move(shared);
    impl->outputIndex = outputIndex;
    impl->name = outputs[static_cast<size_t>(outputIndex)];
    auto* connection = new MidiOutConnection(std::move(impl));
    reg.connections.insert(connection);
    return connection;
}

void MidiOutConnection::Destroy(MidiOutConnection* connection) {
    if (!connection)
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        TheRegistry().connections.erase(connection);
    }
    // The device port closes with its last connection.
    delete connection;
}

int MidiOutConnection::GetNumAvailableOutputs() {
    auto backend = GetMidiBackend();
    if (!backend)
        return 0;
    auto outputs = ListOutputsOf(*backend);
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    auto& reg = TheRegistry();
    if (!reg.haveKnownOutputs)
        RememberOutputs(reg, backend.get(), outputs);
    return static_cast<int>(outputs.size());
}

std::string MidiOutConnection::GetOutputName(int outputIndex) {
    auto backend = GetMidiBackend();
    if (!backend || outputIndex < 0)
        return {};
    auto outputs = ListOutputsOf(*backend);
    if (outputIndex >= static_cast<int>(outputs.size()))
        return {};
    return outputs[static_cast<size_t>(outputIndex)];
}

void MidiOutConnection::AttachMidiDeviceMenuListener(MidiDeviceMenuListener* listener) {
    auto backend = GetMidiBackend();
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    auto& reg = TheRegistry();
    reg.menuListener = listener;
    // The listener builds its menu from the list as it is now; changes count from here.
    if (backend)
        RememberOutputs(reg, backend.get(), ListOutputsOf(*backend));
}

bool MidiOutConnection::SendNoteOn(uint16_t note, uint16_t velocity, uint16_t channel) {
    return impl->Send(wire::NoteOn(note, velocity, channel));
}

bool MidiOutConnection::SendNoteOff(uint16_t note, uint16_t velocity, uint16_t channel) {
    return impl->Send(wire::NoteOff(note, velocity, channel));
}

bool MidiOutConnection::SendControlChange(uint16_t control, uint16_t value, uint16_t channel) {
    return impl->Send(wire::ControlChange(control, value, channel));
}

bool MidiOutConnection::SendProgramChange(uint16_t program, uint16_t channel) {
    return impl->Send(wire::ProgramChange(program, channel));
}

bool MidiOutConnection::SendAftertouch(uint16_t value, uint16_t channel) {
    return impl->Send(wire::ChannelPressure(value, channel));
}

bool MidiOutConnection::SendPolyKeyPressure(uint16_t note, uint16_t value, uint16_t channel) {
    return impl->Send(wire::PolyKeyPressure(note, value, channel));
}

bool MidiOutConnection::SendPitchBend(uint16_t value, uint16_t channel) {
    // The controls' range tops at 16384 so that 0.5 gives the centre 8192; the wire
    // carries 14 bits, so that top goes out as 16383.
    if (value == PitchBendTop)
        value = wire::MaxPitchBend;
    return impl->Send(wire::PitchBend(value, channel));
}

void MidiOutConnection::AttachConnectionListener(MidiConnectionListener* listener) {
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    impl->listener = listener;
}

void MidiOutConnection::DetachConnectionListener() {
    // The watcher calls listeners while holding the registry lock, so once the lock
    // is ours no callback is running on another thread, and none can start later.
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    impl->listener = nullptr;
}

int MidiOutConnection::GetOutputIndex() const { return impl->outputIndex; }

std::string MidiOutConnection::GetName() const { return impl->name; }

int MidiOutConnection::FindCurrentOutputIndex() const {
    const auto outputs = ListOutputsOf(*impl->port->backend);
    for (size_t i = 0; i < outputs.size(); ++i)
        if (DeviceKey(outputs, i) == impl->port->key)
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// MidiDeviceWatcher

void MidiDeviceWatcher::Poll() {
    {
        std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
        auto& reg = TheRegistry();
        const auto now = std::chrono::steady_clock::now();
        if (reg.polledOnce && now - reg.lastPoll < std::chrono::milliseconds(PollIntervalMs))
            return;
    }
    PollNow();
}

void MidiDeviceWatcher::PollNow() {
    auto backend = GetMidiBackend();
    std::lock_guard<std::recursive_mutex> lock(RegistryMutex());
    auto& reg = TheRegistry();
    reg.polledOnce = true;
    reg.lastPoll = std::chrono::steady_clock::now();

    // Open outputs that have gone away. Each connection asks its own backend, which
    // is the current one except for connections opened before a backend change.
    std::map<const MidiBackend*, std::set<std::string>> presentKeys;
    auto keysOf = [&](MidiBackend& b, const std::vector<std::string>* outputs) -> const std::set<std::string>& {
        auto it = presentKeys.find(&b);
        if (it != presentKeys.end())
            return it->second;
        std::vector<std::string> listed = outputs ? *outputs : ListOutputsOf(b);
        std::set<std::string> keys;
        for (size_t i = 0; i < listed.size(); ++i)
            keys.insert(DeviceKey(listed, i));
        return presentKeys.emplace(&b, std::move(keys)).first->second;
    };

    std::vector<std::string> outputs;
    if (backend) {
        outputs = ListOutputsOf(*backend);
        keysOf(*backend, &outputs);
    }

    std::vector<MidiOutConnection*> lostNow;
    for (auto* connection : reg.connections) {
        auto& impl = *connection->impl;
        if (impl.lost)
            continue;
        const auto& keys = keysOf(*impl.port->backend, nullptr);
        if (!keys.count(impl.port->key)) {
            impl.lost = true;
            lostNow.push_back(connection);
        }
    }

    const bool listChanged =
        backend && reg.haveKnownOutputs && (reg.knownBackend != backend.get() || reg.knownOutputs != outputs);
    if (backend)
        RememberOutputs(reg, backend.get(), outputs);

    // Callbacks last, once the state is consistent; a listener may close connections,
    // so each one is looked up again before it is told.
    for (auto* connection : lostNow) {
        if (!reg.connections.count(connection))
            continue;
        if (auto* listener = connection->impl->listener)
            listener->OnConnectionLost(connection);
    }
    if (listChanged && reg.menuListener)
        reg.menuListener->UpdateMIDIDevicesMenu();
}

} // namespace Zuno
