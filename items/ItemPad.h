#pragma once
// The two-state controls: the pad (momentary: a press sends the unit's maximum,
// letting go its minimum) and the switch (a toggle: each press flips it between on
// and off; letting go sends nothing).
#include "items/ItemBase.h"

namespace ZunoCtrl {

class ItemPad : public ItemBase {
public:
    static constexpr int TypeId = ITEM_ID_PAD;
    static ItemPad* create() { return zeng::createAutoreleased<ItemPad>(); }
    ~ItemPad() override;

    // Sets the default name and builds the button.
    virtual void Init();
    zeng::Size CalculateNewItemBaseSize(int m) override;
    void InitLayoutOrientation(const zeng::Vec2&) override {}

    void SetControlUnitReceiverType() override;
    void DoSetContentSize(const zeng::Size& size) override;
    // The first finger down presses the pad; the last one up releases it. The
    // release sends the unit's minimum, except for Program Change (nothing: the
    // program stays chosen) and Pitch Bend (the centre, 8192).
    bool OnItemTouchBegan(zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;
    void Create() override;
    void SetColor(ItemsColorsId color) override;
    // The size in grid cells at magnification 0, known before any control of the
    // class exists (the palette's drag ghost); GetStaticBaseSize returns it.
    static zeng::Size BaseCells() { return zeng::Size(5, 5); }
    zeng::Size GetStaticBaseSize() override { return BaseCells(); }
    int GetID() override { return TypeId; }
    void UpdateUI() override;

    zeng::Button* GetPadButton() const { return padButton; }

    // Pitch-bend centre, sent when a pad on Pitch Bend is let go.
    static constexpr int PitchBendCentre = 8192;

protected:
    friend class ItemMultipad;

    // Stores and shows the colour (the multipad tints its pads with this).
    void ApplyColor(ItemsColorsId color);
    // Press and release through the unit that plays the pad. A pad of a multipad
    // plays the multipad's unit with the controller or note number offset by its
    // index; a number beyond 0..127 for a type that carries one sends nothing.
    void SendPress();
    void SendRelease();
    void ReleaseFinger(Finger& finger) override;
    // Sets the unit's sender to this pad's number for one send; false when that
    // number is outside 0..127. Restores the sender's own number afterwards.
    template <class Send>
    void SendWithPadNumber(Send send);

    zeng::Button* padButton = nullptr;
    // The index within the multipad that holds the pad (-1 for a standalone pad).
    int padIndex = -1;

    static int nameCounter;
};

class ItemSwitch : public ItemPad {
public:
    static constexpr int TypeId = ITEM_ID_SWITCH;
    static ItemSwitch* create() { return zeng::createAutoreleased<ItemSwitch>(); }
    ~ItemSwitch() override;

    void Init() override;
    zeng::Size CalculateNewItemBaseSize(int m) override;
    void InitLayoutOrientation(const zeng::Vec2& centre) override;

    void SetControlUnitReceiverType() override;
    void DoSetContentSize(const zeng::Size& size) override;
    // A press while off sends the maximum, a press while on the minimum (letting
    // go sends nothing). Forwarded from the group's master, the press brings the
    // switch to the master's state.
    bool OnItemTouchBegan(zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;
    static zeng::Size BaseCells() { return zeng::Size(6, 2); }
    zeng::Size GetStaticBaseSize() override { return BaseCells(); }
    int GetID() override { return TypeId; }
    void UpdateUI() override;

    zeng::Layout* GetSwitchBody() const { return switchBody; }
    // On when the unit's integer value is 1 or more.
    bool IsOn() const;

protected:
    // Letting go sends nothing.
    void ReleaseFinger(Finger&) override {}

    zeng::Layout* switchBody = nullptr;

    static int switchNameCounter;
};

} // namespace ZunoCtrl
