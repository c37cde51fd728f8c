#pragma once
// The widgets a control is made of remember which finger is touching them. The
// engine gives a widget's touch listener only the widget and the phase; a control
// that is played by several fingers at once (or that follows the finger of its
// group's master) needs to tell the fingers apart, so every touchable widget of a
// control is an ItemTouchWidget<Base>: during a listener call it reports the id of
// the finger being handled, and at any time whether a given finger is still down
// on it. Interface thread only.
#include "engine/Touch.h"
#include "engine/Widget.h"

#include <algorithm>
#include <vector>

namespace ZunoCtrl {

class ItemTouchSource {
public:
    // Id of the finger whose phase is being delivered now (the last one delivered
    // when called outside a delivery); 0 before any touch.
    virtual int GetCurrentTouchId() const = 0;
    // Whether the finger with this id began on the widget and has not been
    // released or cancelled yet.
    virtual bool IsTouchDown(int touchId) const = 0;

protected:
    ~ItemTouchSource() = default;
};

template <class Base>
class ItemTouchWidget : public Base, public ItemTouchSource {
public:
    static ItemTouchWidget* create() { return zeng::createAutoreleased<ItemTouchWidget>(); }

    int GetCurrentTouchId() const override { return currentTouch; }
    bool IsTouchDown(int touchId) const override
    {
        return std::find(down.begin(), down.end(), touchId) != down.end();
    }

    bool onTouchBegan(zeng::Touch* touch, zeng::EventTouch* event) override
    {
        currentTouch = touch->getId();
        if (!IsTouchDown(currentTouch))
            down.push_back(currentTouch);
        const bool taken = Base::onTouchBegan(touch, event);
        if (!taken)
            Forget(touch->getId());
        return taken;
    }
    void onTouchMoved(zeng::Touch* touch, zeng::EventTouch* event) override
    {
        currentTouch = touch->getId();
        Base::onTouchMoved(touch, event);
    }
    // The finger counts as down until its listener call is over, so whatever the
    // release does can still see it.
    void onTouchEnded(zeng::Touch* touch, zeng::EventTouch* event) override
    {
        currentTouch = touch->getId();
        Base::onTouchEnded(touch, event);
        Forget(touch->getId());
    }
    void onTouchCancelled(zeng::Touch* touch, zeng::EventTouch* event) override
    {
        currentTouch = touch->getId();
        Base::onTouchCancelled(touch, event);
        Forget(touch->getId());
    }

private:
    void Forget(int touchId) { down.erase(std::remove(down.begin(), down.end(), touchId), down.end()); }

    int currentTouch = 0;
    std::vector<int> down;
};

} // namespace ZunoCtrl
