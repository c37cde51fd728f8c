/*
 * Runs the canvas: it places, moves, plays and removes controls, and swaps whole patches in and
 * out. The list of controls lives in the patch record, so editing, loading and saving work on the
 * same vector. Each touch gets a record in touches when it begins; in play mode its phases go to
 * the control's own handlers, in edit mode to MoveControl. Placement tests share the single
 * collision flag, which holds only the latest result, so code that decides on it runs the test
 * again first. Before the mode or the set of controls changes as a whole, held controls are
 * released and moves are ended.
 */
#include "editor/WorkingPanel.h"

#include "editor/MainScene.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "items/ItemTouchWidget.h"
#include "patch/ControlUnitPatch.h"
#include "properties/PropertiesPanel.h"
#include "items/Items.h"
#include "ui/ModalPanel.h"

#include <algorithm>
#include <cmath>

namespace ZunoCtrl {

// Because touching counts, two controls need a gap between them: one that spans x from 0 to 32
// collides with one that starts at 32, but not with one that starts at 48.
bool RectIntersection(const zeng::Rect& a, const zeng::Rect& b) {
    // Rectangles are anchored at their top-left corner: (x, y) to (x + w, y - h).
    // Strict comparisons, so touching edges count as overlapping.
    return !(a.origin.x > b.origin.x + b.size.width || b.origin.x > a.origin.x + a.size.width ||
             a.origin.y < b.origin.y - b.size.height || b.origin.y < a.origin.y - a.size.height);
}

WorkingPanel* WorkingPanel::create() { return zeng::createAutoreleased<WorkingPanel>(); }

WorkingPanel* WorkingPanel::CreateCustomPanel(MainScene* scene, const zeng::Rect& rect) {
    WorkingPanel* panel = create();
    if (panel && !panel->InitWithContent(scene, rect))
        return nullptr;
    return panel;
}

WorkingPanel::~WorkingPanel() = default;

// Defined here because delete needs the complete ControlUnitPatch type to run its destructor.
void WorkingPanel::PatchDeleter::operator()(ControlUnitPatch* record) const { delete record; }

bool WorkingPanel::InitWithContent(MainScene* scene, const zeng::Rect& rect) {
    mainScene = scene;
    collision = false;
    // The canvas starts in play mode; panning, moving controls and the grid wait for
    // SetActive(false).
    active = true;
    draggingRect = zeng::Rect();
    setContentSize(rect.size);
    // The position is the top-left corner. CanvasStartPosition and the limits in PanelTouchEvent
    // count on this.
    setAnchorPoint(zeng::Vec2(0.0f, 1.0f));
    setPosition(rect.origin);
    if (scene)
        scene->addChild(this, CanvasZOrder);
    setTouchEnabled(true);
    addTouchEventListener([this](zeng::Ref* sender, zeng::Widget::TouchEventType type) { PanelTouchEvent(sender, type); });
    // Controls() dereferences the record without a test, so it must exist before any method that
    // reads the list.
    patch.reset(new ControlUnitPatch(scene));

    // One picture covers the whole canvas. It is drawn as a stretched picture
    // that the renderer prepares once at the canvas's size and then copies, which
    // keeps a frame cheap; the canvas is the bottom layer, so it looks as the
    // picture added onto the empty scene would.
    background = zeng::Layout::create();
    if (background) {
        background->setAnchorPoint(zeng::Vec2(0.0f, 1.0f));
        background->setContentSize(rect.size);
        // The picture is anchored at its top-left corner too, so it has to sit at the full height
        // to cover the canvas down to y = 0.
        background->setPosition(zeng::Vec2(0.0f, rect.size.height));
        background->setBackgroundImage("background.png");
        background->setBackgroundImageScale9Enabled(true);
        // The cap insets span the whole texture, which leaves no fixed borders: the entire picture
        // is the part that stretches.
        const zeng::Size px = background->getBackgroundImageTextureSize();
        background->setBackgroundImageCapInsets(zeng::Rect(0.0f, 0.0f, px.width, px.height));
        addChild(background, BackgroundZOrder);
    }
    return true;
}

// Pans the canvas under the finger, in edit mode only.
void WorkingPanel::PanelTouchEvent(zeng::Ref*, zeng::Widget::TouchEventType type) {
    if (active)
        return;
    switch (type) {
    case zeng::Widget::TouchEventType::BEGAN:
        panLastTouch = getTouchBeganPosition();
        break;
    case zeng::Widget::TouchEventType::MOVED: {
        const zeng::Vec2 current = getTouchMovePosition();
        const float dx = panLastTouch.x - current.x;
        const float dy = panLastTouch.y - current.y;
        const zeng::Size scene = mainScene ? mainScene->getContentSize() : zeng::Size();
        const zeng::Size canvas = getContentSize();
        // No edge of the canvas can be pulled past the centre of the screen. For an 800 x 600
        // scene and a 1600 x 1200 canvas, x stays within -1200 and 400, and y within 300 and 1500.
        const float x = std::max(scene.width * 0.5f - canvas.width, std::min(scene.width * 0.5f, getPositionX() - dx));
        const float y = std::min(scene.height * 0.5f + canvas.height, std::max(scene.height * 0.5f, getPositionY() - dy));
        setPosition(zeng::Vec2(x, y));
        // Updated even when the limits held the canvas back, so it follows again as soon as the
        // finger turns round.
        panLastTouch = current;
        break;
    }
    default:
        break;
    }
}

// An empty rectangle means that there is no ghost: draw then paints nothing for it.
void WorkingPanel::SetDraggingRect(const zeng::Rect& rect) { draggingRect = rect; }

std::vector<ItemBase*>& WorkingPanel::Controls() { return patch->controls; }

const std::vector<ItemBase*>& WorkingPanel::GetControls() const { return patch->controls; }

// In canvas coordinates, with the origin at the control's top-left corner, as RectIntersection
// expects.
zeng::Rect WorkingPanel::ControlRect(ItemBase* item) {
    const zeng::Size size = item->getContentSize();
    return zeng::Rect(item->getPositionX(), item->getPositionY(), size.width, size.height);
}

void WorkingPanel::DetectCollisions(const zeng::Rect& rect) { DoDetectCollisions(nullptr, rect, nullptr); }

void WorkingPanel::DetectCollisions(ItemBase* item) {
    if (!item) {
        // Without a control nothing can collide, so a result left from an earlier test is cleared.
        collision = false;
        return;
    }
    DoDetectCollisions(item, ControlRect(item), nullptr);
}

// Stops at the first overlap. The skipped control is the one being tested, which would otherwise
// always collide with itself. The result goes to out when one is given, and to the shared flag
// when it is null.
void WorkingPanel::DoDetectCollisions(ItemBase* skip, const zeng::Rect& rect, bool* out) {
    bool& result = out ? *out : collision;
    result = false;
    for (ItemBase* item : Controls()) {
        if (item == skip)
            continue;
        if (RectIntersection(ControlRect(item), rect)) {
            result = true;
            return;
        }
    }
}

// Expects r in scene coordinates, unlike the collision test, which works in canvas coordinates;
// callers convert the origin with convertToWorldSpace first. The comparisons include equality, so
// a rectangle may lie exactly on a limit.
bool WorkingPanel::IsInsideVisibleSpace(const zeng::Rect& r) {
    const zeng::Rect box = getBoundingBox();
    const zeng::Size content = getContentSize();
    const double bx = box.origin.x, by = box.origin.y, bw = box.size.width, bh = box.size.height;
    const float left = static_cast<float>(std::max(0.0, bx));
    const float top = static_cast<float>(std::min(static_cast<double>(content.height), by + bh));
    const float bottom = static_cast<float>(std::max(0.0, by));
    const float right = static_cast<float>(left + std::min(static_cast<double>(content.width), bx + bw));
    return r.origin.y <= top && r.origin.x >= left && r.origin.x + r.size.width <= right &&
           r.origin.y - r.size.height >= bottom;
}

// The finger's id is part of the key, so several fingers on one widget keep separate records.
// Widgets that are not an ItemTouchSource use id 0.
WorkingPanel::TouchKey WorkingPanel::KeyOf(zeng::Widget* widget) {
    auto* source = dynamic_cast<ItemTouchSource*>(widget);
    return TouchKey(widget, source ? source->GetCurrentTouchId() : 0);
}

void WorkingPanel::OnItemTouchBegan(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) {
    if (!item || !widget)
        return;
    const TouchKey key = KeyOf(widget);
    TouchRecord record;
    record.item = item;
    // The mode at the start of the touch is stored, so that the later phases of this touch take
    // the same route as its beginning.
    record.play = active;
    touches[key] = record;
    if (active) {
        DoOnItemTouchBegan(item, widget, phase);
        return;
    }
    // One finger moves a control at a time; a second finger on a control that
    // is already moving is taken and ignored.
    for (const auto& entry : touches) {
        if (entry.first != key && entry.second.item == item && entry.second.moving && !entry.second.released) {
            // The record stays in the map so that this finger's later moves are recognised and
            // dropped; its end removes it.
            touches[key].released = true;
            return;
        }
    }
    MoveControl(touches[key], widget->getTouchBeganPosition(), phase);
}

void WorkingPanel::OnItemTouchMoved(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) {
    auto it = touches.find(KeyOf(widget));
    // Ignores fingers whose touch was never recorded, was already ended by the canvas, or belongs
    // to another control.
    if (it == touches.end() || it->second.released || it->second.item != item)
        return;
    if (it->second.play)
        DoOnItemTouchMoved(item, widget, phase);
    else
        MoveControl(it->second, widget->getTouchMovePosition(), phase);
}

void WorkingPanel::OnItemTouchEnded(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) {
    auto it = touches.find(KeyOf(widget));
    if (it == touches.end() || it->second.item != item)
        return;
    // Copied and erased before anything is called. The handler may change the map, and
    // AnyMoveInProgress must no longer count this finger, or the palette's scrolling would stay
    // off. A released touch is erased here as well.
    TouchRecord record = it->second;
    touches.erase(it);
    if (record.released)
        return;
    if (record.play)
        DoOnItemTouchEnded(item, widget, phase);
    else
        MoveControl(record, widget->getTouchEndPosition(), phase);
}

// A second way into MoveControl, for callers that supply the point themselves. Returns false in
// play mode or without a control, and true in edit mode even when no move was begun under this
// key. Without a widget, the control itself serves as the key.
bool WorkingPanel::OnControlMove(ItemBase* item, const zeng::Vec2& point, zeng::Widget::TouchEventType phase,
                                 zeng::Widget* widget) {
    if (active || !item)
        return false;
    const TouchKey key(widget ? widget : static_cast<zeng::Widget*>(item), 0);
    if (phase == zeng::Widget::TouchEventType::BEGAN) {
        TouchRecord record;
        record.item = item;
        touches[key] = record;
    }
    auto it = touches.find(key);
    if (it == touches.end())
        return true;
    MoveControl(it->second, point, phase);
    // Erased by key rather than through the iterator, so it does not depend on the map being
    // unchanged by MoveControl.
    if (phase == zeng::Widget::TouchEventType::ENDED || phase == zeng::Widget::TouchEventType::CANCELED)
        touches.erase(key);
    return true;
}

// Decides whether the palette may scroll again: it stays locked until the last moving finger is
// done.
bool WorkingPanel::AnyMoveInProgress() const {
    for (const auto& entry : touches)
        if (entry.second.moving && !entry.second.released)
            return true;
    return false;
}

// Carries out one step of a move in edit mode. The control follows the finger even over refused
// places, where it is only shown with another opacity; the decision falls at the end of the touch.
void WorkingPanel::MoveControl(TouchRecord& record, const zeng::Vec2& point, zeng::Widget::TouchEventType phase) {
    ItemBase* item = record.item;
    switch (phase) {
    case zeng::Widget::TouchEventType::BEGAN:
        item->NotifyEvent(EVENT_TOUCHED);
        if (mainScene)
            mainScene->EnableScrollView(false);
        record.moving = true;
        record.touchStart = point;
        record.startPosition = item->getPosition();
        break;
    case zeng::Widget::TouchEventType::MOVED: {
        if (!record.moving)
            break;
        // Measured from the start of the touch, not from the previous step, so snapping does not
        // swallow small movements. With a step of 16 and a start at x = 32, a finger 20 points to
        // the right gives 52 and snaps to 48; at 25 points it gives 57 and snaps to 64.
        zeng::Rect rect(point.x - record.touchStart.x + record.startPosition.x,
                        point.y - record.touchStart.y + record.startPosition.y, item->getContentSize().width,
                        item->getContentSize().height);
        MainScene::SnapToGrid(rect);
        item->setPosition(rect.origin);
        DetectCollisions(item);
        // Converted only after the collision test, which needs canvas coordinates;
        // IsInsideVisibleSpace needs scene coordinates.
        rect.origin = convertToWorldSpace(rect.origin);
        item->setOpacity(collision || !IsInsideVisibleSpace(rect) ? RefusedOpacity : 255);
        break;
    }
    case zeng::Widget::TouchEventType::ENDED:
    // Both endings are treated alike and ignore the point: the control stays at its last snapped
    // place if that is allowed.
    case zeng::Widget::TouchEventType::CANCELED: {
        if (!record.moving)
            break;
        // Cleared before AnyMoveInProgress is asked, since the record may still be in the map and
        // would count itself.
        record.moving = false;
        if (mainScene && !AnyMoveInProgress())
            mainScene->EnableScrollView(true);
        // Checked again for this control: another finger's move may have
        // written the flag since this one's last step.
        DetectCollisions(item);
        zeng::Rect rect = ControlRect(item);
        rect.origin = convertToWorldSpace(rect.origin);
        if (collision || !IsInsideVisibleSpace(rect)) {
            // A refused control goes back to where the move began, and the flag is cleared because
            // it described the place just left.
            item->setPosition(record.startPosition);
            item->setOpacity(255);
            collision = false;
        }
        break;
    }
    }
}

// Ends each move at its last step, as if its touch had been cancelled. The records stay, marked as
// released, so later events from fingers still on the screen have no effect.
void WorkingPanel::EndMovesInProgress() {
    for (auto& entry : touches) {
        TouchRecord& record = entry.second;
        if (record.moving && !record.released) {
            MoveControl(record, zeng::Vec2(), zeng::Widget::TouchEventType::CANCELED);
            record.released = true;
        }
    }
}

// Runs one phase on the touched control and, if its handler returns true, repeats it on the
// controls linked to it. Only a master with a group other than -1 forwards, and only to controls
// with the same group and the same ID: a master in group 2 with ID 5 drives the other controls of
// group 2 that have ID 5. These get the handler directly, so a master among them does not forward
// again.
void WorkingPanel::PlayPhase(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase,
                            PhaseHandler handler) {
    if (!(item->*handler)(widget, phase))
        return;
    if (!item->IsMaster() || item->GetGroupID() == -1)
        return;
    // The list may change while the controls play (a message box, a removal):
    // forward to a copy, skipping controls that left meanwhile.
    const std::vector<ItemBase*> others = Controls();
    // A counter instead of a flag, so that a nested call leaves it above zero until the outer one
    // has finished.
    ++forwarding;
    for (ItemBase* other : others)
        if (other != item && other->GetGroupID() == item->GetGroupID() && other->GetID() == item->GetID() &&
            FindControl(other))
            (other->*handler)(widget, phase);
    --forwarding;
}

void WorkingPanel::DoOnItemTouchBegan(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) {
    PlayPhase(item, widget, phase, &ItemBase::OnItemTouchBegan);
}

void WorkingPanel::DoOnItemTouchMoved(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) {
    PlayPhase(item, widget, phase, &ItemBase::OnItemTouchMoved);
}

void WorkingPanel::DoOnItemTouchEnded(ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) {
    PlayPhase(item, widget, phase, &ItemBase::OnItemTouchEnded);
}

// Repeats the collision test instead of trusting the flag, as a finger moving another control may
// have overwritten it since the last drag step.
bool WorkingPanel::CanDropAtGhost() {
    zeng::Rect sceneRect = draggingRect;
    sceneRect.origin = convertToWorldSpace(draggingRect.origin);
    DetectCollisions(draggingRect);
    return IsInsideVisibleSpace(sceneRect) && !collision;
}

template <class T>
void WorkingPanel::CheckAddControl() {
    if (!CanDropAtGhost()) {
        // Nothing is created on a refused place. The flag is cleared because the ghost it
        // described is about to go.
        collision = false;
        return;
    }
    T* item = ItemBase::CreateItem<T>();
    if (!item)
        return;
    // The ghost's origin was already snapped while dragging, so the control lands on the grid
    // without another call.
    item->setPosition(draggingRect.origin);
    AddControl(item);
}

// The template body is in this file, so each type that the scene's OnEndDragging uses must be
// instantiated here, or the program does not link.
template void WorkingPanel::CheckAddControl<ItemSlider>();
template void WorkingPanel::CheckAddControl<ItemPad>();
template void WorkingPanel::CheckAddControl<ItemKnob>();
template void WorkingPanel::CheckAddControl<ItemSwitch>();
template void WorkingPanel::CheckAddControl<ItemWheel>();
template void WorkingPanel::CheckAddControl<ItemKeyboard>();

// The control is in the list and on the canvas before AttachItem, which notifies the properties
// panel at once.
void WorkingPanel::AddControl(ItemBase* item) {
    Controls().push_back(item);
    addChild(item, ControlZOrder);
    if (mainScene)
        mainScene->AttachItem(item);
}

// Turns a node into the listed control that owns it. Null, nodes of other types and controls that
// are not on this canvas all give null, so callers can pass whatever they have.
ItemBase* WorkingPanel::FindControl(zeng::Node* node) const {
    auto* item = dynamic_cast<ItemBase*>(node);
    if (!item)
        return nullptr;
    item = item->GetOwningControl();
    const std::vector<ItemBase*>& list = GetControls();
    return std::find(list.begin(), list.end(), item) != list.end() ? item : nullptr;
}

// Drops the records of a control that is leaving, so that no later touch event reaches it through
// them. If it was being moved, its end will not come through MoveControl any more, so the
// palette's scrolling is turned on here, unless another move still runs.
void WorkingPanel::ForgetTouchesOf(ItemBase* item) {
    bool wasMoving = false;
    for (auto it = touches.begin(); it != touches.end();) {
        if (it->second.item == item) {
            wasMoving = wasMoving || (it->second.moving && !it->second.released);
            it = touches.erase(it);
        } else {
            ++it;
        }
    }
    if (wasMoving && mainScene && !AnyMoveInProgress())
        mainScene->EnableScrollView(true);
}

void WorkingPanel::RemoveControl(zeng::Node* node) {
    ItemBase* item = FindControl(node);
    if (!item)
        return;
    // Holds a reference until the method returns, as the canvas may give up the last one in
    // removeChild.
    zeng::RefPtr<ItemBase> keep(item);
    // Released first, while the control is still listed and attached to the properties panel.
    item->ReleasePlaying();
    ForgetTouchesOf(item);
    if (mainScene)
        mainScene->DetachItem(item);
    std::vector<ItemBase*>& list = Controls();
    list.erase(std::find(list.begin(), list.end(), item));
    removeChild(item, true);
}

// Makes each control send its release, then marks the play touches as released, so that the
// fingers still down do not play or release a second time. Touches that move controls are left to
// EndMovesInProgress.
void WorkingPanel::ReleaseAllPlaying() {
    for (ItemBase* item : Controls())
        item->ReleasePlaying();
    for (auto& entry : touches)
        if (entry.second.play)
            entry.second.released = true;
}

void WorkingPanel::RemoveAllControls() {
    ReleaseAllPlaying();
    EndMovesInProgress();
    // The list is emptied before the controls are detached, so anything that asks for the controls
    // meanwhile finds none instead of a half-removed set. The copy keeps the pointers for the
    // loop.
    const std::vector<ItemBase*> list = Controls();
    Controls().clear();
    touches.clear();
    for (ItemBase* item : list) {
        zeng::RefPtr<ItemBase> keep(item);
        if (mainScene)
            mainScene->DetachItem(item);
        removeChild(item, true);
    }
    if (mainScene)
        mainScene->EnableScrollView(true);
}

// Forgets the name too, so the empty canvas is no longer tied to the patch that was open before.
void WorkingPanel::NewPatch() {
    currentPatchName.clear();
    if (mainScene)
        mainScene->ResetPatchUI();
    RemoveAllControls();
}

void WorkingPanel::OnLoadPatch(std::string name) {
    // Every held control sends its release before anything changes.
    ReleaseAllPlaying();
    EndMovesInProgress();
    // The patch is read completely first: the loaded controls are appended
    // after the current ones, which go only once the patch was read. A patch
    // that cannot be read leaves the canvas, its position and the patch name
    // as they were, so a later Save cannot overwrite the file with less.
    std::vector<ItemBase*>& list = Controls();
    // Marks where the old controls end. With 3 on the canvas and 5 in the file, the list holds 8:
    // entries 0 to 2 are old and 3 to 7 are loaded.
    const size_t before = list.size();
    // The failure path relies on LoadFromFile leaving the list as it found it when it returns
    // false.
    if (!patch->LoadFromFile(name)) {
        ShowMessage(LoadFailedMessage(name));
        return;
    }
    const std::vector<ItemBase*> old(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before));
    const std::vector<ItemBase*> loaded(list.begin() + static_cast<std::ptrdiff_t>(before), list.end());
    // Assigned from the copy, because a vector must not be assigned from a range of its own
    // elements.
    list.assign(loaded.begin(), loaded.end());
    touches.clear();
    for (ItemBase* item : old) {
        zeng::RefPtr<ItemBase> keep(item);
        if (mainScene)
            mainScene->DetachItem(item);
        removeChild(item, true);
    }
    currentPatchName = name;
    // The loaded controls are in the list already, so AddControl, which would append them again,
    // is not used.
    for (ItemBase* item : loaded) {
        addChild(item, ControlZOrder);
        if (mainScene)
            mainScene->AttachItem(item);
    }
    if (mainScene) {
        mainScene->EnableScrollView(true);
        if (PropertiesPanel* properties = mainScene->GetPropertiesPanel())
            properties->UpdateOSCInfo();
    }
}

void WorkingPanel::OnSavePatch(std::string name, bool newAfterSave) {
    // A save that fails says so and changes nothing: the canvas is not cleared
    // for a new patch and the name stays the one of the last patch on disk.
    if (!patch->SaveToFile(name)) {
        ShowMessage(SaveFailedMessage(name));
        return;
    }
    // Set before NewPatch, which clears it again when a new patch was asked for.
    currentPatchName = name;
    if (newAfterSave)
        NewPatch();
}

std::string WorkingPanel::SaveFailedMessage(const std::string& name) {
    return "Could not save \"" + name + "\"";
}

std::string WorkingPanel::LoadFailedMessage(const std::string& name) {
    return "Could not load \"" + name + "\"";
}

void WorkingPanel::OnDiscardPatch() { NewPatch(); }

std::string WorkingPanel::GetCurrentPatchName() { return currentPatchName; }

// True is play mode, false is edit mode.
void WorkingPanel::SetActive(bool value) {
    // Every held control sends its release before the mode changes, and a move
    // in progress ends where it stands.
    ReleaseAllPlaying();
    EndMovesInProgress();
    active = value;
    // Comes after the assignment, because UpdateEditButton reads the mode back through IsActive.
    if (mainScene)
        mainScene->UpdateEditButton();
}

void WorkingPanel::DrawGrid(zeng::Renderer* renderer, const zeng::AffineTransform&) {
    const zeng::Size size = getContentSize();
    const zeng::Color4F color(0.1f, 0.1f, 0.1f, 1.0f);
    const float g = static_cast<float>(MainScene::GetGridDistance());
    if (g <= 0.0f)
        return;
    // Only the part of the grid the screen shows is drawn: the lines of the
    // whole canvas, cut to the visible area (the canvas is twice the screen).
    float left = 0.0f, bottom = 0.0f, right = size.width, top = size.height;
    if (zeng::Director* director = zeng::Director::peekInstance()) {
        const zeng::Vec2 origin = director->getVisibleOrigin();
        const zeng::Size visible = director->getVisibleSize();
        const zeng::Vec2 a = convertToNodeSpace(origin);
        const zeng::Vec2 b = convertToNodeSpace(origin + zeng::Vec2(visible.width, visible.height));
        // The smaller and larger of the two corners are taken, so the range holds whichever way
        // the conversion orders them.
        left = std::max(left, std::min(a.x, b.x));
        right = std::min(right, std::max(a.x, b.x));
        bottom = std::max(bottom, std::min(a.y, b.y));
        top = std::min(top, std::max(a.y, b.y));
    }
    // The canvas lies wholly outside the visible area, so there is nothing to draw.
    if (left > right || bottom > top)
        return;
    // Starts at the first line at or after the visible edge: with a step of 16, a left edge at 410
    // gives ceil(25.625) * 16 = 416. The line on the canvas's far edge is left out.
    for (float x = std::ceil(left / g) * g; x < size.width && x <= right; x += g)
        renderer->drawLine(zeng::Vec2(x, top), zeng::Vec2(x, bottom), color);
    for (float y = std::ceil(bottom / g) * g; y < size.height && y <= top; y += g)
        renderer->drawLine(zeng::Vec2(left, y), zeng::Vec2(right, y), color);
}

// Paints the grid in edit mode and then the ghost of a palette drag above it, red where a drop
// would be refused.
void WorkingPanel::draw(zeng::Renderer* renderer, const zeng::AffineTransform& transform) {
    zeng::Layout::draw(renderer, transform);
    if (!active)
        DrawGrid(renderer, transform);
    if (draggingRect.size.width > 0.0f || draggingRect.size.height > 0.0f) {
        zeng::Rect sceneRect = draggingRect;
        sceneRect.origin = convertToWorldSpace(draggingRect.origin);
        // The flag comes from the last collision test, made at the drag step, while the visible
        // area is tested on each draw.
        const bool refused = collision || !IsInsideVisibleSpace(sceneRect);
        const zeng::Color4F color = refused ? zeng::Color4F(1.0f, 0.0f, 0.0f, 1.0f) : zeng::Color4F(0.1f, 0.1f, 0.1f, 1.0f);
        // The origin is the top-left corner, so the opposite corner lies at y minus the height.
        renderer->drawSolidRect(draggingRect.origin,
                                zeng::Vec2(draggingRect.origin.x + draggingRect.size.width,
                                           draggingRect.origin.y - draggingRect.size.height),
                                color);
    }
}

void WorkingPanel::ShowMessage(const std::string& text) { ModalPanel::CreateModalPanel(text); }

} // namespace ZunoCtrl
