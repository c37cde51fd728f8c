#pragma once
// The base of every control on the canvas (slider, knob, wheel, pad, switch,
// multipad, keyboard): name, colour, group, the owned control unit that turns the
// control's position into MIDI and OSC, the owned layout manager that sizes it, the
// three standard widgets (control area, control-mode icon, name label), the routing
// of touches to the canvas, the fingers that are playing it, the selection mark, the
// red flash of a refused resize, and the observer subject the properties panel
// follows. Everything here runs on the interface thread, except
// ItemUIUpdater::OnValueChanged (see there).
#include "control/ControlUnit.h"
#include "engine/Geometry.h"
#include "engine/Ref.h"
#include "engine/Widget.h"
#include "items/SubjectSimple.h"
#include "ui/Colors.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace zeng {
class Button;
class Renderer;
} // namespace zeng

namespace ZunoCtrl {

class ItemBase;
class ItemCanvas;
class ItemLayoutManager;
class TextWithBackground;
struct SerializableItemData;

// Type ids of the controls, stored in patch files and used as palette button tags.
enum ItemTypeId : int {
    ITEM_ID_SLIDER = 200,
    ITEM_ID_PAD = 300,
    ITEM_ID_KNOB = 400,
    ITEM_ID_SWITCH = 500,
    ITEM_ID_KEYBOARD = 600,
    ITEM_ID_MULTIPAD = 700,
    ITEM_ID_WHEEL = 800,
};

// How each control class sizes and turns itself (see ItemLayoutManager).
class ItemLayoutInterface {
public:
    // The control's size in grid cells at magnification m.
    virtual zeng::Size CalculateNewItemBaseSize(int m) = 0;
    // Turns the widgets to the layout manager's orientation and re-centres the
    // control on centre (canvas coordinates); nothing when they already show it.
    virtual void InitLayoutOrientation(const zeng::Vec2& centre) = 0;

protected:
    ~ItemLayoutInterface() = default;
};

// Handed to the control unit: a sensor-driven unit calls OnValueChanged on the
// sensor thread (with ControlUnit::controlUnitItemLock held) after each value it
// sent. It only marks the control; the control's next frame redraws the value.
class ItemUIUpdater : public ControlUnitInterface {
public:
    explicit ItemUIUpdater(ItemBase* owner) : item(owner) {}
    // Any thread: sets the control's redraw flag (an atomic) and nothing else.
    void OnValueChanged() override;

private:
    ItemBase* item;
};

class ItemBase : public zeng::Layout, public SubjectSimple, public ItemLayoutInterface {
public:
    ~ItemBase() override;

    // --- Creation -------------------------------------------------------------
    // A complete control of class T: T::create(), anchor (0, 1), the standard
    // widgets, magnification 0 and its size, T's own widgets and defaults (Create),
    // colour ITEM_GREEN. Null when the engine cannot initialise the widget.
    template <class T>
    static T* CreateItem()
    {
        T* item = T::create();
        if (!item)
            return nullptr;
        item->InitItem();
        return item;
    }
    // By type id (ItemTypeId); null for any other id.
    static ItemBase* CreateItem(int id);
    // A control rebuilt from a patch record, not yet added to any parent; null when
    // the record's id is unknown (the record's unit is then left to the caller). The
    // control takes the record's unit and clears record->unit; a record without a
    // unit leaves the control its own touch unit. A magnification outside 0..8 is
    // clamped.
    static ItemBase* DeserializeItem(SerializableItemData* record);

    // --- What each control class supplies ---------------------------------------
    virtual void SetControlUnitReceiverType() {}
    // Lays out the class's widgets for a control area of this size.
    virtual void DoSetContentSize(const zeng::Size& size) = 0;
    // Touch phases, called by the canvas (directly, or forwarded from the group's
    // master with the master's widget). True when the control took the touch.
    virtual bool OnItemTouchBegan(zeng::Widget* widget, zeng::Widget::TouchEventType phase);
    virtual bool OnItemTouchMoved(zeng::Widget* widget, zeng::Widget::TouchEventType phase);
    // Ended and cancelled.
    virtual bool OnItemTouchEnded(zeng::Widget* widget, zeng::Widget::TouchEventType phase);
    // Builds the class's widgets and sets its defaults (name, orientation, range).
    virtual void Create() = 0;
    virtual void SetColor(ItemsColorsId color);
    // Size in grid cells at magnification 0.
    virtual zeng::Size GetStaticBaseSize() = 0;
    virtual int GetID() = 0;
    // Redraws the widgets that show the control unit's value.
    virtual void UpdateUI() = 0;

    // --- Playing --------------------------------------------------------------
    // Ends the playing gesture of every finger on the control: each sends its
    // release with the control's current settings (a held pad its release value, a
    // held key its note off, a held wheel the centre), and later phases of those
    // fingers are ignored. Safe at any time; nothing happens when no finger is down.
    // The control calls it itself before its unit changes and when it leaves the
    // scene; call it before changing a held control's output, channel, note, octave
    // or message type, before the edit/play switch, New, Load and removal.
    void ReleasePlaying();
    // Whether a finger is playing the control now.
    bool IsPlaying() const { return !fingers.empty(); }

    // --- Properties -----------------------------------------------------------
    // A pad of a multipad has no settings of its own: its name, colour, group,
    // master flag, unit and layout manager are those of the multipad that holds it
    // (GetOwningControl), and these accessors read and write the multipad's.
    void SetName(const std::string& name);
    std::string GetName() const;
    ItemsColorsId GetColor() const;
    // Group -1 is "No Group": a control moved there is no longer a master.
    void SetGroupID(int group);
    int GetGroupID() const;
    // Stored as given; a master forwards its touches only within a group.
    void SetMaster(bool master);
    bool IsMaster() const;
    zeng::Size GetControlContentSize() const;
    zeng::Layout* GetControlContent() const { return controlContent; }
    TextWithBackground* GetNameLabel() const { return itemNameLabel; }
    zeng::Layout* GetControlModeIcon() const { return controlModeIcon; }
    // The selection mark: the name label on the highlight colour.
    void Select(bool selected);
    bool IsSelected() const { return selected; }

    // The control that stands on the canvas for this one: the multipad for one of
    // its pads, else the control itself. Removing a selected pad means removing this.
    ItemBase* GetOwningControl();
    const ItemBase* GetOwningControl() const;
    // The unit that plays the control (the multipad's for one of its pads); may be
    // null only while a control is being torn down.
    ControlUnit* GetControlUnit() const;
    ItemLayoutManager* GetLayoutManager() const;

    // --- Control unit -----------------------------------------------------------
    // Takes ownership of unit (null allowed): releases the fingers, detaches and
    // deletes the old unit, then attaches the new one and shows its mode.
    void SetControlUnit(ControlUnit* unit);
    // Gives the control a unit of another kind (touch, blow, snap, proximity). The
    // multi sender (output, message type, channel, controller or note, OSC) and the
    // range move over to the new unit; nothing happens for the current kind.
    void ChangeControlUnit(ControlUnit::Type type);
    // A proximity unit on a device without the sensor: says so and falls back to touch.
    void CheckForSensorExists();

    // --- Standard widgets and layout --------------------------------------------
    // The red flash of a refused resize, on every child but the name label.
    void LaunchCollisionAnimation();
    // Touch listener of every widget of the control: hands the phase to the nearest
    // canvas ancestor, on behalf of the owning control. Ignored without a canvas.
    void ItemsTouchCallback(zeng::Ref* sender, zeng::Widget::TouchEventType phase);
    void CreateItemBaseElements();
    void PlaceItemBaseElements();
    void SetControlModeImage();
    // The whole control's size; the control area, the label and the icon follow.
    void setContentSize(const zeng::Size& size) override;
    using zeng::Layout::setContentSize;

    // The canvas this control sits in (the nearest ItemCanvas ancestor), or null.
    ItemCanvas* GetCanvas() const;

    // Per frame: shows a value a sensor-driven unit changed, ends fingers whose
    // touch was lost, then draws.
    void visit(zeng::Renderer* renderer, const zeng::AffineTransform& parentTransform) override;
    // Leaving the scene ends every finger.
    void onExit() override;

    // Whether the unit is a touch unit (a sensor-driven control ignores touches).
    bool IsTouchUnit() const;
    // The redraw flag a sensor-driven unit sets (see ItemUIUpdater).
    bool NeedsUIUpdate() const { return needsUIUpdate.load(std::memory_order_relaxed); }

    static constexpr int MaxMagnification = 8;

protected:
    friend class ItemUIUpdater;
    friend class ItemMultipad;

    ItemBase();

    // Steps 2 to 6 of CreateItem<T>.
    void InitItem();
    // "prefix" followed by the counter, which then steps on modulo 50.
    static std::string NextDefaultName(const char* prefix, int& counter);

    // A touch-enabled widget of the control with ItemsTouchCallback as listener.
    zeng::Layout* NewItemLayout();
    zeng::Button* NewItemButton();

    // One finger playing the control. `source` is the widget the finger began on
    // (this control's, or its master's when the touch was forwarded); the finger
    // ends when that widget reports it up or leaves the scene. `slot` and `note`
    // belong to the classes (held key, held pad, sounding note).
    struct Finger {
        int id = 0;
        zeng::RefPtr<zeng::Widget> source;
        zeng::Vec2 began;
        zeng::Vec2 last;
        int slot = -1;
        int note = -1;
    };
    // The id of the finger whose phase the widget is delivering now (0 for a
    // widget that does not tell).
    static int TouchIdOf(zeng::Widget* widget);
    Finger* FindFinger(int id);
    Finger* FingerOf(zeng::Widget* widget) { return FindFinger(TouchIdOf(widget)); }
    // Records the finger the widget is delivering (an older record of the same id,
    // a lost release, is ended first) and loads its positions into
    // touchBeganPosition and lastTouchPosition.
    Finger& AddFinger(zeng::Widget* widget);
    // Loads the finger's positions into touchBeganPosition and lastTouchPosition.
    void LoadFinger(const Finger& finger);
    // Removes the record of the finger the widget is delivering; false when there
    // was none. The removed record goes to *out when given.
    bool RemoveFinger(zeng::Widget* widget, Finger* out = nullptr);
    // Removes the record of finger id and sends its release; nothing when unknown.
    void EndFinger(int id);
    // Ends the fingers whose widget no longer holds them (a release that went
    // elsewhere: the master stopped forwarding, or the widget left the scene).
    void EndLostFingers();
    // Sends what the end of this finger's gesture sends; the record is removed by
    // the caller. The base sends nothing.
    virtual void ReleaseFinger(Finger& finger);
    // Swaps this control's own unit (detach and delete the old one, attach the new
    // one) without releasing fingers or forwarding to a multipad.
    void ReplaceUnit(ControlUnit* unit);
    // The control (an ItemBase ancestor or the widget's own control) that owns a
    // widget; null for a widget outside any control.
    static ItemBase* ItemOfWidget(zeng::Node* widget);
    // Whether the widget is one of this control's own (or of its pads), not one of
    // another control whose touch the canvas forwards.
    bool IsOwnWidget(zeng::Widget* widget) const;
    // EVENT_TOUCHED for a touch on the control's own widgets; a touch forwarded from
    // the group's master tells the observers nothing.
    void NotifyTouched(zeng::Widget* widget);

    TextWithBackground* itemNameLabel = nullptr;
    zeng::Layout* controlModeIcon = nullptr;
    std::unique_ptr<ItemUIUpdater> uiUpdater;
    std::atomic<bool> needsUIUpdate{false};
    ControlUnit* controlUnit = nullptr;
    std::unique_ptr<ItemLayoutManager> layoutManager;
    std::string name;
    ItemsColorsId color = ItemsColorsId(0);
    int32_t groupId = -1;
    bool isMaster = false;
    zeng::Layout* controlContent = nullptr;
    zeng::Vec2 touchBeganPosition;
    zeng::Vec2 lastTouchPosition;

    std::vector<Finger> fingers;
    // The multipad that holds this pad, or null.
    ItemBase* owner = nullptr;
    bool selected = false;
};

} // namespace ZunoCtrl
