#pragma once
// A grid of pads in one control. The pads are ItemPads inside the multipad's control
// area; they have no settings of their own but play the multipad's unit: pad i (row
// by row from the top, left to right, from 0) sends the multipad's controller or
// note number plus i, so a patch that stores the multipad alone plays the same when
// loaded. The grid fills the control area with whole pitches of 5U; the multipad's
// size follows its magnification (4 x 2 pads at 0, one more column at every odd
// step and one more row at every even step, up to 8 x 6) and its orientation
// (vertical: the longer side runs down).
#include "items/ItemBase.h"

#include <vector>

namespace ZunoCtrl {

class ItemPad;

class ItemMultipad : public ItemBase {
public:
    static constexpr int TypeId = ITEM_ID_MULTIPAD;
    static ItemMultipad* create() { return zeng::createAutoreleased<ItemMultipad>(); }
    ~ItemMultipad() override;

    zeng::Size CalculateNewItemBaseSize(int m) override;
    // Re-centres the control on centre after its size changed with the orientation.
    void InitLayoutOrientation(const zeng::Vec2& centre) override;

    // Rebuilds the pad grid when the control area holds another number of pads.
    void DoSetContentSize(const zeng::Size& size) override;
    // A touch on a pad selects that pad and plays it; a touch between the pads
    // does nothing.
    bool OnItemTouchBegan(zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;
    bool OnItemTouchEnded(zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;
    void Create() override;
    // Tints every pad.
    void SetColor(ItemsColorsId color) override;
    zeng::Size GetStaticBaseSize() override { return zeng::Size(12, 8); }
    int GetID() override { return TypeId; }
    // Redraws every pad.
    void UpdateUI() override;

    void CreatePads();
    void ClearPads();
    void UpdateSelectedPadIndex(ItemPad* pad);
    // The pad touched last (the first after creation), or null when there is none.
    ItemPad* GetSelectedPad() const;
    const std::vector<ItemPad*>& GetPads() const { return pads; }
    int GetSelectedPadIndex() const { return selectedPadIndex; }
    // The pad that holds the widget, or null.
    ItemPad* PadOfWidget(zeng::Node* widget) const;

    // Pads across and down at magnification m, for a horizontal multipad.
    static int ColumnsAt(int m);
    static int RowsAt(int m);
    // The pad pitch in points.
    float PadPitch() const;

protected:
    // Ends the finger on the pad it plays.
    void ReleaseFinger(Finger& finger) override;

    int padScale = 1;
    std::vector<ItemPad*> pads;
    int selectedPadIndex = -1;
    int gridColumns = 0;
    int gridRows = 0;
    bool created = false;

    static int nameCounter;
};

} // namespace ZunoCtrl
