#pragma once
// The continuous controls: the slider (a fader: the value moves by the distance
// dragged), the pitch wheel (a slider that springs back to the middle when let go)
// and the knob (the value follows the finger's angle around the centre, over 310
// degrees, with a dead sector at the bottom).
#include "items/ItemBase.h"

#include <vector>

namespace ZunoCtrl {

class ItemSlider : public ItemBase {
public:
    static constexpr int TypeId = ITEM_ID_SLIDER;
    static ItemSlider* create() { return zeng::createAutoreleased<ItemSlider>(); }
    ~ItemSlider() override;

    virtual bool IsKnob() { return false; }
    virtual void DoCreateThumb();
    // Thumb size for a control area of this size.
    virtual zeng::Size GetThumbSize(const zeng::Size& size);
    // Turns the move of the widget's touch into a new value; returns the point
    // that becomes the finger's last position.
    virtual zeng::Vec2 OnMove(zeng::Widget* widget);
    // Sets the default name.
    virtual void Init();
    virtual bool IsPitchWheel() { return false; }
    // Places what shows the value (thumb and bar; the knob's pointer and ring).
    virtual void SetPositionOfValueDependentComponent();
    zeng::Size CalculateNewItemBaseSize(int m) override;
    void InitLayoutOrientation(const zeng::Vec2& centre) override;

    // Builds the thumb, sets the range 0..127 and the value 0.5.
    void CreateThumb();

    void SetControlUnitReceiverType() override;
    void DoSetContentSize(const zeng::Size& size) override;
    bool OnItemTouchMoved(zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;
    void Create() override;
    void SetColor(ItemsColorsId color) override;
    // The size in grid cells at magnification 0, known before any control of the
    // class exists (the palette's drag ghost); GetStaticBaseSize returns it.
    static zeng::Size BaseCells() { return zeng::Size(2, 10); }
    zeng::Size GetStaticBaseSize() override { return BaseCells(); }
    int GetID() override { return TypeId; }
    void UpdateUI() override;

    zeng::Layout* GetThumb() const { return thumb; }
    zeng::Layout* GetTrack() const { return track; }
    zeng::Layout* GetBar() const { return bar; }

protected:
    // Height of the thumb along the control (the travel is the length minus it).
    float ThumbLength() const;

    zeng::Layout* thumb = nullptr;
    zeng::Layout* track = nullptr;
    zeng::Layout* bar = nullptr;

    static int nameCounter;
};

class ItemKnob : public ItemSlider {
public:
    static constexpr int TypeId = ITEM_ID_KNOB;
    static ItemKnob* create() { return zeng::createAutoreleased<ItemKnob>(); }
    ~ItemKnob() override;

    bool IsKnob() override { return true; }
    void DoCreateThumb() override;
    zeng::Size GetThumbSize(const zeng::Size& size) override;
    zeng::Vec2 OnMove(zeng::Widget* widget) override;
    void SetPositionOfValueDependentComponent() override;
    zeng::Size CalculateNewItemBaseSize(int m) override;
    void InitLayoutOrientation(const zeng::Vec2&) override {}

    void CreateONPoints();
    // Shows the one ring overlay that matches the value.
    void UpdateOnPointVisibility();
    // The angular mapping of the widget's current touch onto the value.
    void AngularMode(zeng::Widget* widget);
    // The value (before clamping to 0..1) for a point in the coordinates of a
    // knob area of this size: 0 at 50 degrees clockwise from straight below the
    // centre, rising clockwise to 1 straight below.
    static double AngleToValue(const zeng::Vec2& point, const zeng::Size& area);

    void DoSetContentSize(const zeng::Size& size) override;
    void Create() override;
    void SetColor(ItemsColorsId color) override;
    static zeng::Size BaseCells() { return zeng::Size(8, 8); }
    zeng::Size GetStaticBaseSize() override { return BaseCells(); }
    int GetID() override { return TypeId; }

    zeng::Layout* GetKnobBody() const { return knobBody; }
    const std::vector<zeng::Layout*>& GetOnPoints() const { return onPoints; }

protected:
    zeng::Layout* knobBody = nullptr;
    std::vector<zeng::Layout*> onPoints;

    static int knobNameCounter;
};

class ItemWheel : public ItemSlider {
public:
    static constexpr int TypeId = ITEM_ID_WHEEL;
    static ItemWheel* create() { return zeng::createAutoreleased<ItemWheel>(); }
    ~ItemWheel() override;

    void Init() override;
    bool IsPitchWheel() override { return true; }
    // Letting go springs back to the middle (the pitch-bend centre).
    bool OnItemTouchEnded(zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;
    int GetID() override { return TypeId; }

protected:
    void ReleaseFinger(Finger& finger) override;
    void SpringBack();

    static int wheelNameCounter;
};

} // namespace ZunoCtrl
