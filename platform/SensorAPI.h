#pragma once
// The sensor side of the framework: sensor types, the 32-byte sensor buffer record,
// the harvester listener interface and the sensor API singleton.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zuno {

enum SensorType : int32_t {
    Accelerometer = 0,
    Gyroscope = 1,
    Magnetometer = 2,
    Proximity = 3,
    Light = 4,
    AudioInput = 5,
};

// One buffer handed to a harvester listener: the type, then a 32-bit word, a 64-bit
// word and four 32-bit words (32 bytes). What the words mean depends on the type;
// see SensorSource.h for the layouts this framework produces.
struct SensorData {
    SensorType type;
    uint32_t word0;
    uint64_t word1;
    uint32_t word2;
    uint32_t word3;
    uint32_t word4;
    uint32_t word5;
};
static_assert(sizeof(SensorData) == 32, "SensorData is 32 bytes");

class HarvesterListener {
public:
    virtual ~HarvesterListener() = default;
    // Called on the harvester thread with the buffers of one delivery.
    virtual void OnHarvesterBufferReady(std::vector<SensorData*>* buffers) = 0;
    // Called on the harvester thread once before the first buffer is delivered.
    virtual void Init(int a, int b) = 0;
    virtual void Release() = 0;
};

class ZunoSensorAPI {
public:
    virtual ~ZunoSensorAPI() = default;

    virtual void InitFramework() = 0;
    // Whether InitFramework has run (the start-up of the program calls it once).
    virtual bool IsFrameworkInitialised() = 0;
    virtual bool SensorExists(SensorType type) = 0;
    // Starts delivering buffers of the given types to the listener.
    virtual void AttachHarvesterListener(HarvesterListener* listener, std::vector<SensorType> types) = 0;
    // Ends all calls to the listener: returns only when no call to it runs or will follow.
    virtual void DetachHarvesterListener(HarvesterListener* listener) = 0;

    // The listeners attached now, in attach order, with the types each asked for.
    virtual std::vector<std::pair<HarvesterListener*, std::vector<SensorType>>> AttachedListeners() = 0;
};

// The process-wide sensor API.
ZunoSensorAPI& theSensorAPI();

// ---- Desktop sources -------------------------------------------------------------
// The desktop sensor API delivers the readings of one source per sensor type on a
// harvester thread of its own. AudioInput comes from the default capture device
// (SDL2, mono, 16-bit, 10 ms buffers) unless a file or another source is set; there is
// no proximity sensor unless a source is set. A source runs only while a listener
// asks for its type: the capture device opens when the first listener of AudioInput
// attaches and closes when the last one detaches; listeners that come and go in
// between share the open device. A capture device that cannot be opened, or that goes
// away while open, is told to the user once through showTestAlert (again only after
// it has worked in between); it is tried again at the next attach or detach, and the
// listeners stay attached meanwhile.
//
// Init(a, b) reaches each listener on the harvester thread right before its first
// buffer: a is the sample rate in Hz when that buffer is audio (0 when it is another
// sensor's), b the detector sensitivity 0..100 (see SetDetectorSensitivity).
// DetachHarvesterListener may be called on any thread, also while the harvester is
// inside the listener: it waits for that call to end, so the caller must not hold a
// lock that the listener takes during its call. A listener may detach itself from
// inside its own call.
// Release() reaches a listener that got Init when it is detached, after its last
// buffer, on the thread that detaches it.
class SensorSource;

// Replaces the source of `type`; null returns to the default (the capture device for
// AudioInput, nothing for the others). Listeners stay attached and receive Init again
// only if they never got it.
void SetSensorSource(SensorType type, std::shared_ptr<SensorSource> source);
// Plays a WAV file in real time as the AudioInput stream, in place of the capture
// device; with `loop` it starts again at its end. The file is read as
// ReadAudioInputFile (SensorSource.h) reads it. Returns false with a message in
// *error when the file cannot be read or cannot feed the detectors; the source is
// then unchanged.
bool SetAudioInputFile(const std::string& path, bool loop = false, std::string* error = nullptr);
// The sensitivity handed to listeners as b of Init: 0 (least) .. 100 (most), 50 by
// default; values outside are clamped.
void SetDetectorSensitivity(int sensitivity);
int GetDetectorSensitivity();
// Blocks until every reading handed to the harvester so far has been delivered, or
// the timeout in milliseconds has passed; returns whether it was delivered. For tests
// and tools that push readings and then look at what the listeners did.
bool WaitForSensorDeliveries(int timeoutMs = 5000);

} // namespace zuno
