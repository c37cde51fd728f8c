#pragma once
// The sensor side of the framework: sensor types, the 32-byte sensor buffer record,
// the harvester listener interface and the sensor API singleton.
#include <cstdint>
#include <memory>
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

} // namespace zuno
