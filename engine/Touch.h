#pragma once
// One finger (or the mouse) on the screen, in world (scene) coordinates.
#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace zeng {

class Touch : public Ref {
public:
    explicit Touch(int id, const Vec2& location)
        : _id(id), _start(location), _previous(location), _location(location) {}

    int getId() const { return _id; }
    const Vec2& getLocation() const { return _location; }
    const Vec2& getPreviousLocation() const { return _previous; }
    const Vec2& getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }

    void moveTo(const Vec2& location) { _previous = _location; _location = location; }

private:
    int _id;
    Vec2 _start;
    Vec2 _previous;
    Vec2 _location;
};

// Passed along with a touch to the handlers; a handler may stop it from going
// up to the enclosing widgets.
class EventTouch {
public:
    enum class Phase { Began, Moved, Ended, Cancelled };
    explicit EventTouch(Phase phase) : _phase(phase) {}
    Phase getPhase() const { return _phase; }
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }

private:
    Phase _phase;
    bool _stopped = false;
};

} // namespace zeng
