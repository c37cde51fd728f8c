#pragma once
// What a control needs of the canvas it sits on. The editing canvas
// (WorkingPanel) implements it; a control routes its touches to the nearest
// ancestor node that implements it, and its layout manager asks it whether a new
// size is free and visible. A control with no such ancestor ignores its touches
// and accepts every size. Interface thread only.
#include "engine/Geometry.h"
#include "engine/Widget.h"

namespace zeng {
class Node;
}

namespace ZunoCtrl {

class ItemBase;

class ItemCanvas {
public:
    // A touch phase on one of the control's widgets (item: the control itself, or
    // the multipad that holds the touched pad).
    virtual void OnItemTouchBegan(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) = 0;
    virtual void OnItemTouchMoved(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) = 0;
    // Ended and cancelled.
    virtual void OnItemTouchEnded(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) = 0;

    // Whether rect (canvas coordinates, top-left anchored) overlaps any control
    // but skip (null: none skipped). The result goes to *out, or to the canvas's
    // own collision flag when out is null.
    virtual void DoDetectCollisions(ItemBase* skip, const zeng::Rect& rect, bool* out) = 0;
    // Whether rect (scene coordinates, top-left anchored) lies within the part of
    // the canvas the screen can show.
    virtual bool IsInsideVisibleSpace(const zeng::Rect& rect) = 0;
    // The canvas as a node, to convert canvas coordinates to scene coordinates.
    virtual zeng::Node* GetCanvasNode() = 0;

protected:
    ~ItemCanvas() = default;
};

} // namespace ZunoCtrl
