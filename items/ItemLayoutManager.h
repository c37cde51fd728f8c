#pragma once
// Sizes one control on the canvas grid: its magnification step (0 to 8) and its
// orientation, turned into a size in points, with the refusal of a change that
// would overlap another control or leave the visible part of the canvas. Owned by
// its control. Interface thread only.
#include "engine/Geometry.h"

namespace ZunoCtrl {

class ItemBase;

class ItemLayoutManager {
public:
    explicit ItemLayoutManager(ItemBase* owner) : item(owner) {}

    // The control's size in points at magnification m: its cells times the grid
    // step, oriented, plus a 2U row for the name label and, for a control narrower
    // than 6U, a second 2U row for the mode icon.
    zeng::Size CalculateNewSize(int m) const;
    // Vertical: the shorter side across, the longer along; horizontal: the reverse.
    zeng::Size GetSizeConsideringOrientation(const zeng::Size& size) const;
    // Sets the magnification (clamped to 0..8) and resizes the control, without a
    // collision check (patch loading).
    void SetMagValue(int m);
    // One step up (refused, with the red flash, when the larger control would
    // collide or leave the visible space) or down; nothing at the ends.
    void ZoomPlus();
    void ZoomMinus();
    // Turns the control about its centre; refused like ZoomPlus. Nothing when the
    // orientation is already v.
    void SetVertical(bool v);
    // Whether the control may not take rect (canvas coordinates, top-left anchored):
    // it would overlap another control or leave the visible space. Starts the red
    // flash when so. A control that is not on a canvas accepts every rect.
    bool CheckNewSizeCollision(const zeng::Rect& rect);
    // The narrow rule: a control narrower than 6U shows its mode icon on top.
    static bool ControlIconOnTop(const zeng::Size& size);

    int GetMagValue() const { return magValue; }
    bool IsVertical() const { return isVertical; }

private:
    ItemBase* item;
    int magValue = 0;
    bool isVertical = false;
};

} // namespace ZunoCtrl
