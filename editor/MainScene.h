#pragma once
// The root layer of the editor. It builds the three panels (the canvas, the
// palette on the right and the properties panel on the left), is the one touch
// listener of the toolbar buttons and of the two tongues that slide the side
// panels, relays a drag from the palette to the canvas, links each control to
// the properties panel and tells the properties panel when the MIDI outputs
// change. It also holds the canvas grid: the step every control is placed and
// sized on, and the base unit the panels measure in. Interface thread only.
#include "engine/Geometry.h"
#include "engine/Node.h"
#include "engine/Widget.h"
#include "platform/MidiOutConnection.h"

#include <vector>

namespace zeng {
class Scene;
}

namespace ZunoCtrl {

class ItemBase;
class ItemScrollView;
class PropertiesPanel;
class WorkingPanel;
struct SerializablePatchData;

class MainScene : public zeng::Layer, public Zuno::MidiDeviceMenuListener {
public:
    // Tags of the toolbar buttons and tongues; touchEvent dispatches on them.
    static constexpr int TagNew = 101;
    static constexpr int TagSave = 102;
    static constexpr int TagLoad = 103;
    static constexpr int TagEditPlay = 104;
    static constexpr int TagPaletteTongue = 105;
    static constexpr int TagPropertiesTongue = 106;
    static constexpr int TagDelete = 107;

    // Widths of the side panels and the part of each that stays on screen when
    // hidden, as a fraction of its width.
    static constexpr float PaletteWidth = 96.0f;
    static constexpr float PaletteShownWhenHidden = 0.052f;
    static constexpr float PropertiesWidth = 256.0f;
    static constexpr float PropertiesShownWhenHidden = 0.085f;

    // The message of the Load command when no patch can be loaded.
    static const char* const NoPatchesText;

    // An engine scene with a new MainScene as its child.
    static zeng::Scene* createScene();
    static MainScene* create();
    // Builds the panels; false only when the layer itself cannot be set up.
    bool init() override;
    ~MainScene() override;

    // Listener of every toolbar button and of both tongues.
    void touchEvent(zeng::Ref* sender, zeng::Widget::TouchEventType type);

    // Makes the properties panel observe the control and selects it.
    void AttachItem(ItemBase* item);
    // Stops the properties panel observing the control and clears its selection.
    void DetachItem(ItemBase* item);
    // Lets the palette scroll vertically (true) or not at all (false).
    void EnableScrollView(bool enable);
    // Shows the mode of the canvas on the edit/play button.
    void UpdateEditButton();
    // Puts the canvas back at its start position and refreshes the OSC settings.
    void ResetPatchUI();
    // Moves the canvas to the position stored in the patch record.
    void Deserialize(SerializablePatchData* data);

    // The drag from the palette, per control type (the six palette types).
    // OnDragging takes the ghost's origin in scene coordinates; it snaps it,
    // gives it the type's size and shows it on the canvas. OnEndDragging asks
    // the canvas to create the control at the ghost if the place is free and
    // visible, then clears the ghost.
    template <class T>
    void OnStartDragging(const zeng::Vec2& point);
    template <class T>
    void OnDragging(const zeng::Rect& rect);
    template <class T>
    void OnEndDragging();

    // MidiDeviceMenuListener: the list of MIDI outputs changed.
    void UpdateMIDIDevicesMenu() override;

    // The panels; null until init has created them (the properties panel stays
    // null while the program has none).
    WorkingPanel* GetWorkingPanel() const { return canvas; }
    PropertiesPanel* GetPropertiesPanel() const { return properties; }
    ItemScrollView* GetItemScrollView() const { return palette; }

    // The canvas's start position for a scene of this size: the screen shows
    // the centre of a canvas twice its size.
    static zeng::Vec2 CanvasStartPosition(const zeng::Size& sceneSize);

    // ---- Canvas grid ---------------------------------------------------------
    // The admissible grid steps in points, ascending; the first is the one in use.
    // Filled once at start-up by CalculateGrid.
    static std::vector<float> gridUnity;

    // The base unit in points, whatever the grid step.
    static float GetUnityBase();

    // Fills gridUnity for a canvas of this size: every half-point step from 10 up to
    // (not including) 1000 that divides both width and height exactly, or 16 alone
    // when none does.
    static void CalculateGrid(const zeng::Size& size);

    // The grid step in use, truncated to whole points. Without a grid (CalculateGrid
    // never ran) the program cannot lay anything out: it says so and exits with 1.
    static int GetGridDistance();

    // Moves the rectangle's origin to a grid point; its size is unchanged. Positive
    // coordinates go to the nearest line (an exact half step goes down), negative ones
    // toward zero.
    static void SnapToGrid(zeng::Rect& rect);

private:
    // The ghost of a control of that base size (grid cells) for a drag whose
    // ghost origin is at rect's origin (scene coordinates).
    void DoOnDragging(const zeng::Rect& rect, const zeng::Size& baseSize);
    void OnTongueTouch(zeng::Widget* tongue, zeng::Widget::TouchEventType type);
    void OnLoadCommand();

    ItemScrollView* palette = nullptr;
    WorkingPanel* canvas = nullptr;
    PropertiesPanel* properties = nullptr;

    // The tongue drag in progress: last touch position and whether it moved.
    static zeng::Vec2 tongueLastTouch;
    static bool tongueDragged;
};

} // namespace ZunoCtrl
