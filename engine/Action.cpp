/*
 * Changes node properties over time and runs call-backs in between. ActionManager starts an action
 * when it is added, steps it on each update and stops it once it reports done. Interval actions
 * read their start value from the target when they start, turn elapsed time into progress from 0
 * to 1 in step, and write the interpolated value in update. Sequence and Spawn drive their
 * children themselves, so the manager sees just the outer action. stop clears _target, and steps
 * test it because a call-back may stop an action while it is running.
 */
#include "engine/Action.h"

#include "engine/Node.h"

#include <algorithm>
#include <cmath>

namespace zeng {

namespace {
// The create functions pass their new objects through here, so the caller owns no reference;
// whoever keeps an action must retain it, as adopt and addAction do.
template <typename T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}
float lerp(float a, float b, float t) { return a + (b - a) * t; }
// Rounds to the nearest step instead of cutting off: halfway from 0 to 255 is 127.5, which gives
// 128. With t within 0..1 the result lies between a and b, so the cast cannot overflow.
uint8_t lerp8(uint8_t a, uint8_t b, float t) {
    return static_cast<uint8_t>(std::lround(lerp(float(a), float(b), t)));
}
} // namespace

// --- Base classes ------------------------------------------------------------

void Action::startWithTarget(Node* target) {
    _target = target;
}

// Only forgets the target; the references to action and target belong to the manager's entry and
// are released in purgeRemoved.
void Action::stop() {
    _target = nullptr;
}

// A negative duration becomes 0, which makes the action jump to its end on the first step.
bool ActionInterval::initWithDuration(float duration) {
    _duration = duration > 0.0f ? duration : 0.0f;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
}

// Progress is clamped, so the last update gets exactly 1 however long the frame was: at 0.48 s of
// 0.5 s, a step of 0.04 s gives 1, not 1.04. A zero duration goes straight to 1, which also avoids
// dividing by zero.
void ActionInterval::step(float dt) {
    _firstTick = false;
    _elapsed += dt;
    float t = _duration > 0.0f ? std::min(1.0f, std::max(0.0f, _elapsed / _duration)) : 1.0f;
    update(t);
}

// The first-tick test keeps a zero-length action from counting as done before it has run. Without
// it Spawn::step would skip such a child and its end value would not be set.
bool ActionInterval::isDone() const {
    return !_firstTick && _elapsed >= _duration;
}

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float) {
    // Set before update runs, so the action already counts as done inside a call-back made from
    // there.
    _done = true;
    update(1.0f);
}

// --- Property actions ----------------------------------------------------------

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo();
    a->initWithDuration(duration);
    a->_end = position;
    return autoreleased(a);
}

// The start is read here and not in create, so a MoveTo later in a sequence sets out from wherever
// the earlier actions left the node.
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void MoveTo::update(float t) {
    if (_target) _target->setPosition(Vec2(lerp(_start.x, _end.x, t), lerp(_start.y, _end.y, t)));
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(duration);
    a->_delta = delta;
    return autoreleased(a);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

// Computed from the start position each time, not added to the current one, so rounding does not
// build up; a position set by other code meanwhile is overwritten. From (10, 0) by (20, 0),
// progress 0.5 gives (20, 0).
void MoveBy::update(float t) {
    if (_target) _target->setPosition(_start + _delta * t);
}

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* a = new ScaleTo();
    a->initWithDuration(duration);
    a->_endX = scaleX;
    a->_endY = scaleY;
    return autoreleased(a);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!_target) return;
    _target->setScaleX(lerp(_startX, _endX, t));
    _target->setScaleY(lerp(_startY, _endY, t));
}

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* a = new RotateTo();
    a->initWithDuration(duration);
    a->_end = degrees;
    return autoreleased(a);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}

// Interpolates the plain numbers and does not look for the shorter way round: from 350 to 10
// degrees the node passes through 180.
void RotateTo::update(float t) {
    if (_target) _target->setRotation(lerp(_start, _end, t));
}

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(duration);
    a->_end = opacity;
    return autoreleased(a);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getOpacity();
}

void FadeTo::update(float t) {
    // The ends are kept as floats, so fading down subtracts without wrapping around; only the
    // result is rounded to a byte.
    if (_target) _target->setOpacity(static_cast<uint8_t>(std::lround(lerp(_start, _end, t))));
}

FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    a->initWithDuration(duration);
    a->_end = 255;
    return autoreleased(a);
}

// Sets just the end value; FadeTo::startWithTarget supplies the start, so a half-transparent node
// fades from where it is.
FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->initWithDuration(duration);
    a->_end = 0;
    return autoreleased(a);
}

TintTo* TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b) {
    return create(duration, Color3B(r, g, b));
}

TintTo* TintTo::create(float duration, const Color3B& color) {
    auto* a = new TintTo();
    a->initWithDuration(duration);
    a->_end = color;
    return autoreleased(a);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getColor();
}

void TintTo::update(float t) {
    if (_target)
        _target->setColor(Color3B(lerp8(_start.r, _end.r, t), lerp8(_start.g, _end.g, t), lerp8(_start.b, _end.b, t)));
}

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->initWithDuration(duration);
    return autoreleased(a);
}

// --- Composition -----------------------------------------------------------------

ActionGroup::~ActionGroup() {
    // Balances the retain that adopt took for each child.
    for (FiniteTimeAction* a : _actions) a->release();
}

void ActionGroup::adopt(const std::vector<FiniteTimeAction*>& actions) {
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        _actions.push_back(a);
    }
}

// The duration is the sum of the children, with instants counting 0, and serves an enclosing group
// that adds up or compares durations. The sequence's own end is decided by isDone, which counts
// finished children.
Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Sequence();
    s->adopt(actions);
    float total = 0.0f;
    for (FiniteTimeAction* a : s->_actions) total += a->getDuration();
    s->initWithDuration(total);
    return autoreleased(s);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    _started = false;
}

void Sequence::step(float dt) {
    // When one action finishes, the next starts in the same step (with no
    // time of its own yet), so call-backs after an interval run on the frame
    // the interval ends.
    retain(); // a call-back may stop this sequence
    // A call-back that stops this sequence clears _target, which ends the loop before another
    // child is started.
    while (_current < _actions.size() && _target) {
        FiniteTimeAction* a = _actions[_current];
        if (!_started) {
            a->startWithTarget(_target);
            _started = true;
        }
        a->step(dt);
        if (!a->isDone()) break;
        a->stop();
        ++_current;
        _started = false;
        // Time left over is dropped, not passed on: if a 0.2 s child stands at 0.19 s and dt is
        // 0.03 s, the extra 0.02 s is lost and the next child begins at 0.
        dt = 0.0f;
    }
    release();
}

bool Sequence::isDone() const {
    return _current >= _actions.size();
}

// Only the child in progress needs stopping: earlier ones were stopped in step and later ones have
// not been started.
void Sequence::stop() {
    if (_started && _current < _actions.size()) _actions[_current]->stop();
    _started = false;
    ActionInterval::stop();
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Spawn();
    s->adopt(actions);
    float longest = 0.0f;
    for (FiniteTimeAction* a : s->_actions) longest = std::max(longest, a->getDuration());
    s->initWithDuration(longest);
    return autoreleased(s);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    for (FiniteTimeAction* a : _actions) a->startWithTarget(target);
}

// A child's target doubles as its running mark: it is set at the start and cleared as soon as the
// child finishes, so finished children are skipped while longer ones go on. The retain keeps this
// object alive if a call-back stops it, and the _target test then ends the loop.
void Spawn::step(float dt) {
    retain();
    for (FiniteTimeAction* a : _actions) {
        if (!_target) break;
        if (a->getTarget() && !a->isDone()) {
            a->step(dt);
            if (a->isDone()) a->stop();
        }
    }
    release();
}

// A child without a target has finished or been stopped and does not hold the group back; an empty
// group is done at once.
bool Spawn::isDone() const {
    for (FiniteTimeAction* a : _actions)
        if (a->getTarget() && !a->isDone()) return false;
    return true;
}

void Spawn::stop() {
    for (FiniteTimeAction* a : _actions)
        if (a->getTarget()) a->stop();
    ActionInterval::stop();
}

// --- Instants ----------------------------------------------------------------------

CallFunc* CallFunc::create(std::function<void()> function) {
    auto* a = new CallFunc();
    a->_function = std::move(function);
    return autoreleased(a);
}

void CallFunc::update(float) {
    if (_function) {
        // The call may stop this action; keep the function alive for the call.
        auto f = _function;
        f();
    }
}

RemoveSelf* RemoveSelf::create() {
    return autoreleased(new RemoveSelf());
}

// When the clean-up stops the node's actions, a sequence holding this one loses its target too, so
// children placed after it do not run.
void RemoveSelf::update(float) {
    if (_target) _target->removeFromParentAndCleanup(true);
}

// --- Tween ---------------------------------------------------------------------------

ActionTween* ActionTween::create(float duration, const std::string& key, float from, float to) {
    auto* a = new ActionTween();
    a->initWithDuration(duration);
    a->_key = key;
    a->_from = from;
    a->_to = to;
    return autoreleased(a);
}

void ActionTween::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Null when the target does not implement the delegate interface; update then does nothing
    // while the time still runs. stop leaves this pointer set, which is why update tests _target
    // as well.
    _delegate = dynamic_cast<ActionTweenDelegate*>(target);
}

void ActionTween::update(float t) {
    if (_delegate && _target) _delegate->updateTweenAction(lerp(_from, _to, t), _key);
}

// --- Manager -------------------------------------------------------------------------

ActionManager::~ActionManager() {
    removeAllActions();
}

// An action that is still running is ignored even when the target differs. The start happens right
// here, so start values are read now although the first step comes with a later update.
void ActionManager::addAction(Action* action, Node* target) {
    if (!action || !target) return;
    for (const Entry& e : _entries)
        if (e.action == action && !e.removed) return; // already running
    action->retain();
    target->retain();
    _entries.push_back({action, target, false});
    action->startWithTarget(target);
}

// Entries are only marked and stopped inside the loop; erasing them is left to purgeRemoved, since
// that would upset the iteration.
void ActionManager::removeAction(Action* action) {
    for (Entry& e : _entries) {
        if (e.action == action && !e.removed) {
            e.removed = true;
            e.action->stop();
        }
    }
    purgeRemoved();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    for (Entry& e : _entries) {
        if (e.target == target && !e.removed) {
            e.removed = true;
            e.action->stop();
        }
    }
    purgeRemoved();
}

// Removes just the first match in the order of adding; further actions with the same tag keep
// running.
void ActionManager::removeActionByTag(int tag, Node* target) {
    for (Entry& e : _entries) {
        if (e.target == target && !e.removed && e.action->getTag() == tag) {
            e.removed = true;
            e.action->stop();
            break;
        }
    }
    purgeRemoved();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    for (const Entry& e : _entries)
        if (e.target == target && !e.removed && e.action->getTag() == tag) return e.action;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    size_t n = 0;
    for (const Entry& e : _entries)
        if (e.target == target && !e.removed) ++n;
    return n;
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (const Entry& e : _entries)
        if (!e.removed) ++n;
    return n;
}

void ActionManager::removeAllActions() {
    for (Entry& e : _entries) {
        if (!e.removed) {
            e.removed = true;
            e.action->stop();
        }
    }
    purgeRemoved();
}

void ActionManager::purgeRemoved() {
    if (_updating) return; // the update loop purges when it ends
    // Releasing may destroy nodes whose destructors touch the manager again,
    // so take the removed entries out first and release them afterwards.
    std::vector<Entry> removed;
    // A stable partition keeps the remaining actions in the order they were added, which is the
    // order update steps them: A, B (removed), C becomes A, C.
    auto it = std::stable_partition(_entries.begin(), _entries.end(), [](const Entry& e) { return !e.removed; });
    removed.assign(it, _entries.end());
    _entries.erase(it, _entries.end());
    for (Entry& e : removed) {
        e.action->release();
        e.target->release();
    }
}

void ActionManager::update(float dt) {
    bool outer = !_updating;
    // While this is set, purgeRemoved leaves the list alone, so index i keeps naming the same
    // entry, and an action removed during its own step stays retained until the loop is over.
    _updating = true;
    size_t count = _entries.size(); // actions added meanwhile start next frame
    for (size_t i = 0; i < count && i < _entries.size(); ++i) {
        if (_entries[i].removed) continue;
        Action* action = _entries[i].action;
        action->step(dt);
        // The entry may have moved if actions were added; find it by index again.
        Entry& e = _entries[i];
        // An entry removed during the step has already been stopped by the remove function, so it
        // is left out here.
        if (!e.removed && action->isDone()) {
            e.removed = true;
            action->stop();
        }
    }
    // A nested update must not clear the flag or purge, because the outer loop is still walking
    // the list by index.
    if (outer) {
        _updating = false;
        purgeRemoved();
    }
}

} // namespace zeng
