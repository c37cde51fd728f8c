// The desktop sensor API: a registry of harvester listeners and one harvester thread
// that hands every reading of the running sources to the listeners that asked for its
// type, one reading per delivery.
//
// Locks. `sourceMutex` serialises starting and stopping sources (interface thread
// only); `mutex` guards the listener list, the queue of readings and the delivery in
// progress. Listeners are called with neither held, so a listener may take its own
// locks, and a thread may detach a listener while the harvester is inside it: Detach
// takes the listener out of the list and then waits for the running call to end.
// Sources push readings with only `mutex` held briefly, so stopping a source (which
// waits for its thread or audio callback) never waits on a listener. A source tells
// of a lost device on its own thread without taking either lock.
#include "platform/SensorAPI.h"

#include "platform/Alert.h"
#include "platform/AudioCapture.h"
#include "platform/SensorSource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace zuno {
namespace {

// About 1.3 s of 10 ms audio buffers; older readings are dropped when the listeners
// fall behind, so a slow listener never makes the sources wait.
constexpr size_t kMaxQueuedReadings = 128;

class DesktopSensorAPI final : public ZunoSensorAPI {
public:
    DesktopSensorAPI() = default;
    ~DesktopSensorAPI() override { Shutdown(); }

    void InitFramework() override {
        std::lock_guard<std::mutex> lock(mutex);
        EnsureThreadLocked();
        frameworkInitialised = true;
    }

    bool IsFrameworkInitialised() override {
        std::lock_guard<std::mutex> lock(mutex);
        return frameworkInitialised;
    }

    bool SensorExists(SensorType type) override {
        std::lock_guard<std::mutex> lock(sourceMutex);
        std::shared_ptr<SensorSource> source = SourceForLocked(type);
        return source && source->Available();
    }

    void AttachHarvesterListener(HarvesterListener* listener, std::vector<SensorType> types) override {
        if (!listener)
            return;
        std::lock_guard<std::mutex> sources(sourceMutex);
        {
            std::lock_guard<std::mutex> lock(mutex);
            EnsureThreadLocked();
            auto it = FindLocked(listener);
            if (it != entries.end()) {
                it->types = std::move(types);
            } else {
                Entry entry;
                entry.id = ++lastEntryId;
                entry.listener = listener;
                entry.types = std::move(types);
                entries.push_back(std::move(entry));
            }
        }
        UpdateSourcesLocked();
    }

    void DetachHarvesterListener(HarvesterListener* listener) override {
        if (!listener)
            return;
        bool initialised = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            auto it = FindLocked(listener);
            if (it == entries.end())
                return;
            initialised = it->initialised;
            entries.erase(it);
            // A listener that detaches itself from inside its own call must not wait
            // for that call; nothing follows it once it returns.
            if (std::this_thread::get_id() != harvesterId)
                deliveryEnded.wait(lock, [&] { return currentListener != listener; });
        }
        if (initialised)
            listener->Release();
        std::lock_guard<std::mutex> sources(sourceMutex);
        UpdateSourcesLocked();
    }

    std::vector<std::pair<HarvesterListener*, std::vector<SensorType>>> AttachedListeners() override {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<HarvesterListener*, std::vector<SensorType>>> result;
        result.reserve(entries.size());
        for (const Entry& e : entries)
            result.emplace_back(e.listener, e.types);
        return result;
    }

    void SetSource(SensorType type, std::shared_ptr<SensorSource> source) {
        std::lock_guard<std::mutex> sources(sourceMutex);
        if (source)
            overrides[type] = std::move(source);
        else
            overrides.erase(type);
        UpdateSourcesLocked();
    }

    void SetSensitivity(int value) {
        std::lock_guard<std::mutex> lock(mutex);
        sensitivity = std::clamp(value, 0, 100);
    }

    int Sensitivity() {
        std::lock_guard<std::mutex> lock(mutex);
        return sensitivity;
    }

    bool WaitIdle(int timeoutMs) {
        std::unique_lock<std::mutex> lock(mutex);
        const uint64_t target = enqueued;
        return readingDone.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                    [&] { return finished >= target; });
    }

private:
    struct Entry {
        uint64_t id = 0;
        HarvesterListener* listener = nullptr;
        std::vector<SensorType> types;
        bool initialised = false;
    };

    std::vector<Entry>::iterator FindLocked(HarvesterListener* listener) {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const Entry& e) { return e.listener == listener; });
    }

    static bool Wants(const Entry& e, SensorType type) {
        return std::find(e.types.begin(), e.types.end(), type) != e.types.end();
    }

    std::shared_ptr<SensorSource> SourceForLocked(SensorType type) {
        auto it = overrides.find(type);
        if (it != overrides.end())
            return it->second;
        if (type == AudioInput) {
            if (!microphone)
                microphone = std::make_shared<MicrophoneSource>();
            return microphone;
        }
        return nullptr;
    }

    // Starts the source of every type a listener asks for and stops the others.
    // Called with sourceMutex held and mutex free.
    void UpdateSourcesLocked() {
        std::map<SensorType, bool> wanted;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (shuttingDown)
                return;
            for (const Entry& e : entries)
                for (SensorType t : e.types)
                    wanted[t] = true;
        }
        // A source that stopped on its own (its device went away) is started afresh:
        // the device may be back, or another one may have become the default.
        for (auto it = running.begin(); it != running.end();) {
            if (!wanted[it->first] || SourceForLocked(it->first) != it->second || it->second->Lost()) {
                it->second->Stop();
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [type, want] : wanted) {
            if (!want || running.count(type))
                continue;
            std::shared_ptr<SensorSource> source = SourceForLocked(type);
            if (!source)
                continue;
            source->SetLostHandler([this, type = type](const std::string& reason) { OnSourceLost(type, reason); });
            if (source->Start([this](SensorPacket&& p) { Enqueue(std::move(p)); })) {
                running[type] = source;
                if (type == AudioInput)
                    audioTroubleTold = false;
            } else {
                TellTrouble(type, "cannot be opened (" + source->StartError() + ")");
            }
        }
    }

    // What the user is told when the audio input fails: once, until it works again.
    // Controls that listen to it keep working by touch. Other sensors come only from
    // sources set by tests and tools, which report nothing. Any thread: the flag is
    // atomic and showTestAlert may be called anywhere.
    void TellTrouble(SensorType type, const std::string& what) {
        if (type != AudioInput || audioTroubleTold.exchange(true))
            return;
        showTestAlert("The microphone " + what + ": blow and snap controls hear nothing.");
    }

    // A running source lost its device: on the source's own thread, with none of
    // the API's locks held. It is started afresh at the next change of listeners.
    void OnSourceLost(SensorType type, const std::string& reason) { TellTrouble(type, "stopped (" + reason + ")"); }

    void Enqueue(SensorPacket&& packet) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (shuttingDown)
                return;
            EnsureThreadLocked();
            if (queue.size() >= kMaxQueuedReadings) {
                queue.pop_front();
                ++finished;
            }
            queue.push_back(std::move(packet));
            ++enqueued;
        }
        readingReady.notify_one();
    }

    void EnsureThreadLocked() {
        if (!thread.joinable() && !shuttingDown) {
            thread = std::thread([this] { Run(); });
            harvesterId = thread.get_id();
        }
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            readingReady.wait(lock, [&] { return stopRequested || !queue.empty(); });
            if (stopRequested)
                break;
            SensorPacket packet = std::move(queue.front());
            queue.pop_front();
            const SensorData record = packet.ToSensorData();
            const int a = packet.type == AudioInput ? static_cast<int>(packet.sampleRate) : 0;
            // Walk the list by attach id rather than by position: the list may change
            // while a listener runs, and a listener detached meanwhile is skipped.
            uint64_t lastId = 0;
            for (;;) {
                auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
                    return e.id > lastId && Wants(e, packet.type);
                });
                if (it == entries.end())
                    break;
                lastId = it->id;
                HarvesterListener* listener = it->listener;
                const bool needsInit = !it->initialised;
                it->initialised = true;
                const int b = sensitivity;
                currentListener = listener;
                lock.unlock();
                if (needsInit)
                    listener->Init(a, b);
                // Each listener gets its own copy of the record.
                SensorData data = record;
                std::vector<SensorData*> buffers{&data};
                listener->OnHarvesterBufferReady(&buffers);
                lock.lock();
                currentListener = nullptr;
                deliveryEnded.notify_all();
            }
            ++finished;
            readingDone.notify_all();
        }
    }

    void Shutdown() {
        std::lock_guard<std::mutex> sources(sourceMutex);
        {
            std::lock_guard<std::mutex> lock(mutex);
            shuttingDown = true;
        }
        for (auto& [type, source] : running)
            source->Stop();
        running.clear();
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopRequested = true;
        }
        readingReady.notify_all();
        if (thread.joinable())
            thread.join();
    }

    // Guarded by sourceMutex.
    std::mutex sourceMutex;
    std::map<SensorType, std::shared_ptr<SensorSource>> overrides;
    std::map<SensorType, std::shared_ptr<SensorSource>> running;
    std::shared_ptr<SensorSource> microphone;
    std::atomic<bool> audioTroubleTold{false};  // see TellTrouble

    // Guarded by mutex.
    std::mutex mutex;
    bool frameworkInitialised = false; // guarded by mutex
    std::condition_variable readingReady;
    std::condition_variable deliveryEnded;
    std::condition_variable readingDone;
    std::vector<Entry> entries;
    uint64_t lastEntryId = 0;
    std::deque<SensorPacket> queue;
    uint64_t enqueued = 0;
    uint64_t finished = 0;
    HarvesterListener* currentListener = nullptr;
    int sensitivity = 50;
    bool stopRequested = false;
    bool shuttingDown = false;
    std::thread thread;
    std::thread::id harvesterId;
};

DesktopSensorAPI& Desktop() {
    static DesktopSensorAPI api;
    return api;
}

} // namespace

ZunoSensorAPI& theSensorAPI() { return Desktop(); }

void SetSensorSource(SensorType type, std::shared_ptr<SensorSource> source) {
    Desktop().SetSource(type, std::move(source));
}

bool SetAudioInputFile(const std::string& path, bool loop, std::string* error) {
    WavAudio audio;
    if (!ReadAudioInputFile(path, audio, error))
        return false;
    Desktop().SetSource(AudioInput, std::make_shared<WavFileSource>(std::move(audio), loop));
    return true;
}

void SetDetectorSensitivity(int sensitivity) { Desktop().SetSensitivity(sensitivity); }

int GetDetectorSensitivity() { return Desktop().Sensitivity(); }

bool WaitForSensorDeliveries(int timeoutMs) { return Desktop().WaitIdle(timeoutMs); }

} // namespace zuno
