#pragma once
// Actions: changes of a node over time, advanced by the main loop.
//
//   node->runAction(Sequence::create(FadeOut::create(0.2f),
//                                    CallFunc::create([node] { node->removeFromParent(); }),
//                                    nullptr));
//
// A running action is retained by the action manager, and so is its target,
// until the action is done or stopped; removing a node with clean-up stops its
// actions. Every action object may be run once.
#include "engine/Geometry.h"
#include "engine/Ref.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace zeng {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual void startWithTarget(Node* target);
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    // Called once when the action leaves the manager (done or stopped).
    virtual void stop();

    Node* getTarget() const { return _target; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

protected:
    Action() = default;
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
};

// An action with a duration; `update(t)` receives the progress 0..1.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    virtual void update(float t) = 0;

protected:
    float _duration = 0.0f;
};

class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float getElapsed() const { return _elapsed; }

protected:
    bool initWithDuration(float duration);
    float _elapsed = 0.0f;
    bool _firstTick = true;
};

// Finishes on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return _done; }

protected:
    bool _done = false;
};

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 _start, _end;
};

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 _start, _delta;
};

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _startX = 1, _startY = 1, _endX = 1, _endY = 1;
};

class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _start = 0, _end = 0;
};

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float _start = 0, _end = 0;
};

// Fades from the node's current opacity to 255.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
};

// Fades from the node's current opacity to 0.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b);
    static TintTo* create(float duration, const Color3B& color);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Color3B _start, _end;
};

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    void update(float) override {}
};

// An action made of other actions, which it holds (retained) for its lifetime.
class ActionGroup : public ActionInterval {
public:
    ~ActionGroup() override;

protected:
    // Holds the actions of the list in order, leaving out null entries.
    void adopt(const std::vector<FiniteTimeAction*>& actions);

    std::vector<FiniteTimeAction*> _actions;
};

// Runs its actions one after the other. A trailing nullptr in the list is allowed and ignored.
class Sequence : public ActionGroup {
public:
    template <typename... Rest>
    static Sequence* create(FiniteTimeAction* first, Rest... rest) {
        return create(std::vector<FiniteTimeAction*>{first, static_cast<FiniteTimeAction*>(rest)...});
    }
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    void update(float) override {}
    void stop() override;

protected:
    size_t _current = 0;
    bool _started = false;
};

// Runs its actions at the same time. A trailing nullptr in the list is allowed and ignored.
class Spawn : public ActionGroup {
public:
    template <typename... Rest>
    static Spawn* create(FiniteTimeAction* first, Rest... rest) {
        return create(std::vector<FiniteTimeAction*>{first, static_cast<FiniteTimeAction*>(rest)...});
    }
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    void update(float) override {}
    void stop() override;
};

// Calls a function once.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> function);
    void update(float t) override;

protected:
    std::function<void()> _function;
};

// Removes the target from its parent with clean-up.
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create();
    void update(float t) override;
};

// Receives the steps of an ActionTween run on it.
class ActionTweenDelegate {
public:
    virtual ~ActionTweenDelegate() = default;
    virtual void updateTweenAction(float value, const std::string& key) = 0;
};

// Tweens a value by key from `from` to `to`, calling the target's
// `updateTweenAction(value, key)` every step (the target must also be an
// ActionTweenDelegate; otherwise the tween only runs its time).
class ActionTween : public ActionInterval {
public:
    static ActionTween* create(float duration, const std::string& key, float from, float to);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    const std::string& getKey() const { return _key; }

protected:
    std::string _key;
    float _from = 0, _to = 0;
    ActionTweenDelegate* _delegate = nullptr;
};

// Runs every action of every node; the director steps it each frame.
class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    void addAction(Action* action, Node* target);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;
    void removeAllActions();

    // Steps every running action by dt; actions started during the step run
    // from the next step on.
    void update(float dt);

private:
    struct Entry {
        Action* action;
        Node* target;
        bool removed;
    };
    std::vector<Entry> _entries;
    bool _updating = false;
    void purgeRemoved();
};

} // namespace zeng
