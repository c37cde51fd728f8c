#pragma once
// The editing canvas: a panel twice the screen in each direction, behind the
// side panels, holding the controls of the current patch.
//
// Play mode (active): touches on a control play it, and a group master drives
// every other control of its group and type; the canvas does not pan and no
// grid is drawn. Edit mode: touches on a control move it in grid steps (it
// shows translucent where it may not stay and goes back when released there),
// the empty canvas pans under the finger and the grid is drawn.
//
// It also carries out the commands of the patch dialogs (new, save, load,
// discard). A patch is read completely before the canvas is emptied, so a
// patch that cannot be read leaves the canvas, its position and the current
// patch name as they were; a failed save says so and clears nothing.
//
// Interface thread only.
#include "engine/Geometry.h"
#include "engine/Widget.h"
#include "items/ItemCanvas.h"
#include "ui/LoadSavePanel.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zeng {
class Renderer;
}

namespace ZunoCtrl {

class ControlUnitPatch;
class ItemBase;
class MainScene;

// Whether two top-left-anchored rectangles overlap. Rectangles that only touch
// along an edge or at a corner count as overlapping.
bool RectIntersection(const zeng::Rect& a, const zeng::Rect& b);

class WorkingPanel : public zeng::Layout, public ItemCanvas, public LoadSavePanelBaseCallback {
public:
    // Z-orders of the canvas's children and of the canvas in the scene.
    static constexpr int ControlZOrder = 10;
    static constexpr int BackgroundZOrder = -3;
    static constexpr int CanvasZOrder = -2;
    // Opacity of a control moved to a place where it may not stay.
    static constexpr uint8_t RefusedOpacity = 80;

    // The messages shown when a patch cannot be saved or loaded.
    static std::string SaveFailedMessage(const std::string& name);
    static std::string LoadFailedMessage(const std::string& name);

    static WorkingPanel* create();
    // create, then InitWithContent; null when the panel cannot be created.
    static WorkingPanel* CreateCustomPanel(MainScene* scene, const zeng::Rect& rect);
    // rect: top-left corner in the scene and size. Adds itself to the scene.
    bool InitWithContent(MainScene* scene, const zeng::Rect& rect);
    ~WorkingPanel() override;

    // Listener of the canvas itself: panning in edit mode.
    void PanelTouchEvent(zeng::Ref* sender, zeng::Widget::TouchEventType type);

    // The drop ghost in canvas coordinates; all zero when nothing is dragged.
    void SetDraggingRect(const zeng::Rect& rect);
    const zeng::Rect& GetDraggingRect() const { return draggingRect; }

    // Collision checks that write the collision flag: a free rectangle (canvas
    // coordinates), or a control's own rectangle against all the others.
    void DetectCollisions(const zeng::Rect& rect);
    void DetectCollisions(ItemBase* item);
    bool GetCollision() const { return collision; }

    // ItemCanvas.
    void DoDetectCollisions(ItemBase* skip, const zeng::Rect& rect, bool* out) override;
    bool IsInsideVisibleSpace(const zeng::Rect& rect) override;
    zeng::Node* GetCanvasNode() override { return this; }
    void OnItemTouchBegan(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;
    void OnItemTouchMoved(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;
    void OnItemTouchEnded(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) override;

    // Edit-mode move of a control by the finger at point (world coordinates).
    // False in play mode (the touch is not consumed), true in edit mode. Each
    // finger (widget) keeps its own start point and start position, so two
    // fingers can move two controls at once.
    bool OnControlMove(ItemBase* item, const zeng::Vec2& point, zeng::Widget::TouchEventType phase,
                       zeng::Widget* widget = nullptr);

    // Play-mode delivery to the control and, when it is a master, to every
    // other control of its group and type.
    void DoOnItemTouchBegan(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase);
    void DoOnItemTouchMoved(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase);
    void DoOnItemTouchEnded(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase);

    // Whether a control may be dropped at the ghost: the ghost lies inside the
    // visible space and overlaps no control. Checks again rather than trusting
    // the flag of the last drag.
    bool CanDropAtGhost();
    // Creates a control of type T at the ghost when CanDropAtGhost; otherwise
    // creates nothing and clears the collision flag. The six palette types.
    template <class T>
    void CheckAddControl();

    // Appends a control made elsewhere (created or loaded) at its position,
    // adds it as a child and selects it.
    void AddControl(ItemBase* item);
    // Removes one control (null or not on the canvas: nothing). A pad of a
    // multipad stands for its whole multipad.
    void RemoveControl(zeng::Node* node);
    // Empties the canvas, clears the patch name and recentres the canvas.
    void NewPatch();

    // LoadSavePanelBaseCallback.
    void OnLoadPatch(std::string name) override;
    void OnSavePatch(std::string name, bool newAfterSave) override;
    void OnDiscardPatch() override;
    std::string GetCurrentPatchName() override;

    // Play (true) or edit (false) mode; every held control is released first.
    void SetActive(bool active);
    bool IsActive() const { return active; }

    ControlUnitPatch* GetPatch() const { return patch.get(); }
    // True while a master's touch is being handed to the rest of its group
    // (those controls play along; they are not what the finger touched).
    bool IsForwardingGroupTouch() const { return forwarding > 0; }
    // The controls on the canvas in the order they were added or loaded.
    const std::vector<ItemBase*>& GetControls() const;
    MainScene* GetMainScene() const { return mainScene; }

    void DrawGrid(zeng::Renderer* renderer, const zeng::AffineTransform& transform);
    void draw(zeng::Renderer* renderer, const zeng::AffineTransform& transform) override;

protected:
    // A control's rectangle on the canvas: position and content size.
    static zeng::Rect ControlRect(ItemBase* item);
    // The control that holds node: node itself when it is a control on the
    // canvas, the multipad of a pad; null when node is no control here.
    ItemBase* FindControl(zeng::Node* node) const;
    // Detaches and removes every control and empties the list.
    void RemoveAllControls();
    // Ends every playing gesture on the canvas, sending the releases.
    void ReleaseAllPlaying();
    // Tells the user in a message box.
    void ShowMessage(const std::string& text);

    // One finger on one control: whether it began in play mode, and for an
    // edit-mode move where it began and where the control stood. A touch keeps
    // the mode it began in until it ends.
    struct TouchRecord {
        ItemBase* item = nullptr;
        bool play = false;
        bool moving = false;   // an edit-mode move of item
        bool released = false; // ended early by a mode change: later phases are ignored
        zeng::Vec2 touchStart;
        zeng::Vec2 startPosition;
    };
    // A finger on a widget: the widget and the finger's id (a control's widget
    // can hold several fingers).
    using TouchKey = std::pair<zeng::Widget*, int>;
    static TouchKey KeyOf(zeng::Widget* widget);
    std::map<TouchKey, TouchRecord> touches;
    // Forgets every record of that control (it leaves the canvas).
    void ForgetTouchesOf(ItemBase* item);
    // One play-mode phase (one of ItemBase's touch operations) on the control
    // and, when it took the touch and is a group master, on every other control
    // of its group and type, with the same widget.
    using PhaseHandler = bool (ItemBase::*)(zeng::Widget*, zeng::Widget::TouchEventType);
    void PlayPhase(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase, PhaseHandler handler);
    // The edit-mode part of a finger's touch.
    void MoveControl(TouchRecord& record, const zeng::Vec2& point, zeng::Widget::TouchEventType phase);
    // Ends every edit-mode move in progress where it stands (or back at its
    // start when the place is refused); later phases of those fingers are ignored.
    void EndMovesInProgress();
    bool AnyMoveInProgress() const;
    std::vector<ItemBase*>& Controls();

    // Frees the patch record where its type is complete.
    struct PatchDeleter {
        void operator()(ControlUnitPatch* record) const;
    };

    MainScene* mainScene = nullptr;
    zeng::Rect draggingRect;
    bool collision = false;
    bool active = true;
    std::unique_ptr<ControlUnitPatch, PatchDeleter> patch;
    std::string currentPatchName;
    zeng::Layout* background = nullptr;
    zeng::Vec2 panLastTouch;
    int forwarding = 0;
};

} // namespace ZunoCtrl
