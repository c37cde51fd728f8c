/*
 * Carries what all controls share: the name label, mode icon and content area, the control unit
 * that the control owns, and the list of fingers playing it. A control with an owner passes its
 * name, colour, group, unit and layout manager calls on to that owner, so a pad uses its
 * multipad's state. Touches go from the widgets through ItemsTouchCallback to the canvas, while
 * the OnItemTouch methods record, move and release fingers. Fingers must be released before the
 * unit changes, and value changes are only flagged by the updater until visit brings the UI up to
 * date.
 */
#include "items/ItemBase.h"

#include "editor/MainScene.h"
#include "engine/Action.h"
#include "engine/Button.h"
#include "items/ItemCanvas.h"
#include "items/ItemTouchWidget.h"
#include "items/Items.h"
#include "patch/SerializablePatchData.h"
#include "platform/SensorAPI.h"
#include "ui/ControlWithBackground.h"
#include "ui/ModalPanel.h"

#include <algorithm>

namespace ZunoCtrl {

namespace {

// Tag of the red flash's actions, so a new flash replaces one still running.
constexpr int CollisionFlashTag = 0x2e1f;

float Unit() { return MainScene::GetUnityBase(); }

} // namespace

// Only raises a flag and touches no widget, so the thread that delivers a value does no UI work.
// Several changes between two frames cost one UpdateUI. Relaxed order is enough for a flag that
// publishes no other data.
void ItemUIUpdater::OnValueChanged() { item->needsUIUpdate.store(true, std::memory_order_relaxed); }

// --- Construction -------------------------------------------------------------------

ItemBase::ItemBase() : uiUpdater(std::make_unique<ItemUIUpdater>(this))
{
    // Every control starts with a touch unit. The updater exists first, so the unit
    // is told where to report from the start.
    controlUnit = ControlUnit::Create(ControlUnit::Type::Wire);
    controlUnit->SetControlUnitInterface(uiUpdater.get());
    // Comes last, because from here on sensor deliveries can reach the unit.
    ControlUnit::AttachUnit(controlUnit);
    layoutManager = std::make_unique<ItemLayoutManager>(this);
}

// Clearing the list sends no releases. A virtual call from this destructor would no longer reach a
// derived class, so a derived destructor has to release its fingers itself.
ItemBase::~ItemBase()
{
    // The classes have released their fingers in their own destructors.
    fingers.clear();
    // The unit holds a raw pointer to the updater, so it is disconnected and deleted before
    // uiUpdater is reset.
    if (controlUnit)
        controlUnit->SetControlUnitInterface(nullptr);
    ReplaceUnit(nullptr);
    // The touch listeners of the widgets captured this, so the widgets are taken out while the
    // object still exists.
    if (controlContent)
        controlContent->removeAllChildren();
    removeAllChildren();
    layoutManager.reset();
    uiUpdater.reset();
    observers.clear();
}

void ItemBase::InitItem()
{
    setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    // Until controlContent exists, setContentSize only stores the size, so the parts are made
    // before anything below sizes the control.
    CreateItemBaseElements();
    layoutManager->SetMagValue(0);
    Create();
    SetColor(ITEM_GREEN);
}

// Returns the prefix with the counter's present value and then advances the counter, which wraps
// after 49. With "Pad" and 49 the result is "Pad49" and the counter goes back to 0, so names can
// repeat.
std::string ItemBase::NextDefaultName(const char* prefix, int& counter)
{
    std::string result = prefix + std::to_string(counter);
    counter = (counter + 1) % 50;
    return result;
}

ItemBase* ItemBase::CreateItem(int id)
{
    switch (id) {
    case ITEM_ID_SLIDER:
        return CreateItem<ItemSlider>();
    case ITEM_ID_PAD:
        return CreateItem<ItemPad>();
    case ITEM_ID_KNOB:
        return CreateItem<ItemKnob>();
    case ITEM_ID_SWITCH:
        return CreateItem<ItemSwitch>();
    case ITEM_ID_KEYBOARD:
        return CreateItem<ItemKeyboard>();
    case ITEM_ID_MULTIPAD:
        return CreateItem<ItemMultipad>();
    case ITEM_ID_WHEEL:
        return CreateItem<ItemWheel>();
    default:
        return nullptr;
    }
}

// Makes a default control of the record's kind and then overwrites its properties. A null record
// or an unknown id gives null, and the record then keeps its unit.
ItemBase* ItemBase::DeserializeItem(SerializableItemData* record)
{
    if (!record)
        return nullptr;
    ItemBase* item = CreateItem(record->id);
    if (!item)
        return nullptr;
    item->SetName(record->name);
    item->SetColor(static_cast<ItemsColorsId>(record->color));
    item->layoutManager->SetMagValue(record->magValue);
    item->layoutManager->SetVertical(record->isVertical);
    item->setPosition(zeng::Vec2(record->x, record->y));
    item->groupId = record->groupId;
    // A master outside every group is a state only older files hold; it means nothing.
    item->isMaster = record->isMaster && record->groupId != -1;
    // The item takes over the unit, and clearing the record's pointer leaves it a single owner. A
    // record without a unit leaves the touch unit from the constructor in place.
    if (record->unit) {
        item->SetControlUnit(record->unit);
        record->unit = nullptr;
    }
    // Must follow the unit: a proximity unit on a device without that sensor is exchanged here for
    // a touch unit.
    item->CheckForSensorExists();
    if (item->GetID() == ITEM_ID_KEYBOARD)
        static_cast<ItemKeyboard*>(item)->SetOctave(record->octave);
    item->UpdateUI();
    return item;
}

// --- Standard widgets ---------------------------------------------------------------

zeng::Layout* ItemBase::NewItemLayout()
{
    // The touch widget type matters: it can tell which finger it holds and whether that finger is
    // still down, which TouchIdOf and EndLostFingers ask.
    zeng::Layout* widget = ItemTouchWidget<zeng::Layout>::create();
    widget->setTouchEnabled(true);
    widget->addTouchEventListener([this](zeng::Ref* sender, zeng::Widget::TouchEventType phase) {
        ItemsTouchCallback(sender, phase);
    });
    return widget;
}

zeng::Button* ItemBase::NewItemButton()
{
    zeng::Button* button = ItemTouchWidget<zeng::Button>::create();
    button->setTouchEnabled(true);
    button->ignoreContentAdaptWithSize(false);
    button->addTouchEventListener([this](zeng::Ref* sender, zeng::Widget::TouchEventType phase) {
        ItemsTouchCallback(sender, phase);
    });
    return button;
}

void ItemBase::CreateItemBaseElements()
{
    const float U = Unit();
    const zeng::Size size = getContentSize();
    Colors* colors = Colors::Instance();

    auto* label = ItemTouchWidget<TextWithBackground>::create();
    label->InitWithContent(-1, zeng::Rect(0, size.height, size.width, 2 * U), name,
                           colors->GetFontPath(FONT_ITEM_NAME), colors->GetFontSize(FONT_ITEM_NAME));
    label->SetTextColor(zeng::Color3B::BLACK);
    label->setTouchEnabled(true);
    label->addTouchEventListener([this](zeng::Ref* sender, zeng::Widget::TouchEventType phase) {
        ItemsTouchCallback(sender, phase);
    });
    itemNameLabel = label;
    addChild(itemNameLabel, 1);

    controlModeIcon = NewItemLayout();
    controlModeIcon->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    addChild(controlModeIcon, 1);
    // Also gives the icon its size, which PlaceItemBaseElements reads later.
    SetControlModeImage();

    controlContent = NewItemLayout();
    addChild(controlContent, 1);
    controlContent->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    controlContent->setContentSize(size);
    // The anchor is the top left corner and y grows upwards, so y = height lines up the top edges.
    controlContent->setPosition(zeng::Vec2(0, size.height));
}

void ItemBase::SetControlModeImage()
{
    ControlUnit* unit = GetControlUnit();
    if (!controlModeIcon || !unit)
        return;
    switch (unit->GetType()) {
    case ControlUnit::Type::Wire:
        controlModeIcon->setBackgroundImage("modeTouch.png");
        break;
    case ControlUnit::Type::Blow:
        controlModeIcon->setBackgroundImage("modeBlow.png");
        break;
    case ControlUnit::Type::Snap:
        controlModeIcon->setBackgroundImage("modeSnap.png");
        break;
    case ControlUnit::Type::Proximity:
        controlModeIcon->setBackgroundImage("modeGesture.png");
        break;
    }
    controlModeIcon->setBackgroundImageScale9Enabled(true);
    controlModeIcon->setBackgroundImageCapInsets(zeng::Rect(0, 0, 200, 200));
    const float U = Unit();
    // Five thirds of a unit square, the same height as the name label: 50 when U is 30.
    controlModeIcon->setContentSize(zeng::Size(2 * U - U / 3, 2 * U - U / 3));
}

// Gives the content area what the name and icon leave, then passes that area, not the whole
// control, to DoSetContentSize. With U = 30, a control 240 high keeps 180 for content when icon
// and name share a row, and 120 when the icon sits on top.
void ItemBase::setContentSize(const zeng::Size& size)
{
    zeng::Layout::setContentSize(size);
    if (!controlContent)
        return;
    if (owner) {
        // A pad of a multipad is all control area: the multipad shows the name and mode.
        controlContent->setContentSize(size);
        controlContent->setPosition(zeng::Vec2(0, size.height));
        DoSetContentSize(size);
        return;
    }
    const float U = Unit();
    const bool narrow = ItemLayoutManager::ControlIconOnTop(size);
    controlContent->setContentSize(narrow ? zeng::Size(size.width, size.height - 4 * U)
                                          : zeng::Size(size.width, size.height - 2 * U));
    // In a shared row the name gives up 2 U of width: 5/3 U for the icon and 1/3 U for the gap.
    itemNameLabel->setContentSize(narrow ? zeng::Size(size.width, 2 * U - U / 3)
                                         : zeng::Size(size.width - 2 * U, 2 * U - U / 3));
    // Reads the sizes set above, so it has to follow them.
    PlaceItemBaseElements();
    DoSetContentSize(controlContent->getContentSize());
}

void ItemBase::PlaceItemBaseElements()
{
    if (!controlContent || !itemNameLabel || !controlModeIcon)
        return;
    const float U = Unit();
    const float W = getContentSize().width;
    const float H = getContentSize().height;
    const float iw = controlModeIcon->getContentSize().width;
    const float lw = itemNameLabel->getContentSize().width;
    const float ch = controlContent->getContentSize().height;
    if (ItemLayoutManager::ControlIconOnTop(getContentSize())) {
        // Stacked from the top: icon, content, name. With U = 30, H = 240 and content 120 high,
        // their y positions are 240, 180 and 50.
        controlModeIcon->setPosition(zeng::Vec2(W / 2 - iw / 2, H));
        controlContent->setPosition(zeng::Vec2(0, H - 2 * U));
        itemNameLabel->setPosition(zeng::Vec2(W / 2 - lw / 2, H - 2 * U - ch - U / 3));
    } else {
        controlContent->setPosition(zeng::Vec2(0, H));
        // Half the width of icon, gap and name together, which centres the row. With U = 30 and W
        // = 300 the icon is 50 and the name 240 wide, so r is 150, the icon starts at 0 and the
        // name at 60.
        const float r = (iw + lw + U / 3) / 2;
        controlModeIcon->setPosition(zeng::Vec2(W / 2 - r, H - ch - U / 3));
        itemNameLabel->setPosition(zeng::Vec2(W / 2 - r + iw + U / 3, H - ch - U / 3));
    }
}

void ItemBase::LaunchCollisionAnimation()
{
    for (zeng::Node* child : getChildren()) {
        if (dynamic_cast<TextWithBackground*>(child))
            continue;
        // The old flash may stop halfway, leaving a reddish tint; the new one ends on white, the
        // neutral tint, and so clears it.
        child->stopActionByTag(CollisionFlashTag);
        zeng::Action* flash = zeng::Sequence::create(zeng::TintTo::create(0.05f, 180, 20, 20),
                                                     zeng::TintTo::create(0.2f, 255, 255, 255), nullptr);
        flash->setTag(CollisionFlashTag);
        child->runAction(flash);
    }
}

void ItemBase::Select(bool select)
{
    // Stored before the label check, so the state is right even when there is no label yet to show
    // it.
    selected = select;
    if (!itemNameLabel)
        return;
    if (select)
        itemNameLabel->setBackgroundColor(Colors::Instance()->GetUIColor(UI_HIGHLIGHT));
    else
        itemNameLabel->setBackgroundColorType(zeng::Layout::BackgroundColorType::NONE);
}

// --- Properties ---------------------------------------------------------------------

ItemBase* ItemBase::GetOwningControl() { return owner ? owner->GetOwningControl() : this; }
// Climbs to the outermost control; a control without an owner returns itself.
const ItemBase* ItemBase::GetOwningControl() const { return owner ? owner->GetOwningControl() : this; }

// Can be null, for instance after SetControlUnit(nullptr), so callers have to check.
ControlUnit* ItemBase::GetControlUnit() const { return owner ? owner->GetControlUnit() : controlUnit; }

ItemLayoutManager* ItemBase::GetLayoutManager() const
{
    return owner ? owner->GetLayoutManager() : layoutManager.get();
}

void ItemBase::SetName(const std::string& text)
{
    if (owner) {
        owner->SetName(text);
        return;
    }
    name = text;
    if (itemNameLabel)
        itemNameLabel->SetText(name);
}

std::string ItemBase::GetName() const { return owner ? owner->GetName() : name; }

void ItemBase::SetColor(ItemsColorsId id)
{
    if (owner) {
        owner->SetColor(id);
        return;
    }
    color = id;
}

ItemsColorsId ItemBase::GetColor() const { return owner ? owner->GetColor() : color; }

void ItemBase::SetGroupID(int group)
{
    if (owner) {
        owner->SetGroupID(group);
        return;
    }
    groupId = group;
    // Leaving the group gives up the master role too, the same rule DeserializeItem applies to
    // records.
    if (group == -1)
        isMaster = false;
}

int ItemBase::GetGroupID() const { return owner ? owner->GetGroupID() : groupId; }

void ItemBase::SetMaster(bool master)
{
    if (owner) {
        owner->SetMaster(master);
        return;
    }
    isMaster = master;
}

bool ItemBase::IsMaster() const { return owner ? owner->IsMaster() : isMaster; }

zeng::Size ItemBase::GetControlContentSize() const
{
    return controlContent ? controlContent->getContentSize() : zeng::Size::ZERO;
}

// Wire is the type played by fingers; with the others, touches are announced but add no finger.
bool ItemBase::IsTouchUnit() const
{
    ControlUnit* unit = GetControlUnit();
    return unit && unit->GetType() == ControlUnit::Type::Wire;
}

// --- Control unit -------------------------------------------------------------------

void ItemBase::ReplaceUnit(ControlUnit* unit)
{
    // Without this check the unit would be deleted below and then attached again.
    if (unit == controlUnit)
        return;
    ControlUnit* old = controlUnit;
    if (old) {
        // ChangeControlUnit has already detached the old unit when it arrives here, so a second
        // detach must stay harmless.
        ControlUnit::DetachUnit(old);
        // Detached: no sensor delivery reaches it any more, so it can go.
        old->SetControlUnitInterface(nullptr);
        delete old;
    }
    controlUnit = unit;
    if (!unit)
        return;
    unit->SetControlUnitInterface(uiUpdater.get());
    ControlUnit::AttachUnit(unit);
}

void ItemBase::SetControlUnit(ControlUnit* unit)
{
    if (owner) {
        owner->SetControlUnit(unit);
        return;
    }
    // Checked before the release, so setting the present unit again does not cut off fingers that
    // are playing.
    if (unit == controlUnit)
        return;
    // Fingers end while the old unit is still in place, so whatever a release sends goes through
    // the unit the touch began with.
    ReleasePlaying();
    ReplaceUnit(unit);
    if (!unit)
        return;
    SetControlModeImage();
    SetControlUnitReceiverType();
    UpdateUI();
}

void ItemBase::ChangeControlUnit(ControlUnit::Type type)
{
    if (owner) {
        owner->ChangeControlUnit(type);
        return;
    }
    // The same type keeps the present unit, with its sender and range, and leaves playing fingers
    // alone.
    if (controlUnit && controlUnit->GetType() == type)
        return;
    ControlUnit* unit = ControlUnit::Create(type);
    if (!unit)
        return;
    // Must come before TakeSender: once the sender has moved, a release could no longer send
    // through the old unit.
    ReleasePlaying();
    if (controlUnit) {
        // Detached first, so no sensor delivery is sending through the sender
        // while it moves to the new unit.
        ControlUnit::DetachUnit(controlUnit);
        unit->SetSender(controlUnit->TakeSender());
        unit->SetRange(controlUnit->GetMin(), controlUnit->GetMax());
    }
    // Deletes the old unit and refreshes icon and UI. Its own ReleasePlaying finds the finger list
    // already empty.
    SetControlUnit(unit);
}

void ItemBase::CheckForSensorExists()
{
    ControlUnit* unit = GetControlUnit();
    if (!unit || unit->GetType() != ControlUnit::Type::Proximity)
        return;
    if (zuno::theSensorAPI().SensorExists(zuno::Proximity))
        return;
    ModalPanel::CreateModalPanel("Proximity sensor isn't available on this device");
    ChangeControlUnit(ControlUnit::Type::Wire);
}

// --- Touches ------------------------------------------------------------------------

ItemCanvas* ItemBase::GetCanvas() const
{
    // Searched anew on each call, so moving the control to another parent needs no update; outside
    // a canvas the result is null and the touch is dropped.
    for (zeng::Node* node = getParent(); node; node = node->getParent()) {
        if (auto* canvas = dynamic_cast<ItemCanvas*>(node))
            return canvas;
    }
    return nullptr;
}

void ItemBase::ItemsTouchCallback(zeng::Ref* sender, zeng::Widget::TouchEventType phase)
{
    auto* widget = dynamic_cast<zeng::Widget*>(sender);
    if (!widget)
        return;
    // The canvas is told of the outermost control, while widget still identifies the part that was
    // touched.
    ItemBase* item = GetOwningControl();
    ItemCanvas* canvas = item->GetCanvas();
    if (!canvas)
        return;
    // The canvas may remove the control while it handles the touch.
    zeng::RefPtr<ItemBase> keep(item);
    switch (phase) {
    case zeng::Widget::TouchEventType::BEGAN:
        canvas->OnItemTouchBegan(item, widget, phase);
        break;
    case zeng::Widget::TouchEventType::MOVED:
        canvas->OnItemTouchMoved(item, widget, phase);
        break;
    // A cancelled touch takes the same path as a lifted finger, so it does not leave a finger
    // playing.
    case zeng::Widget::TouchEventType::ENDED:
    case zeng::Widget::TouchEventType::CANCELED:
        canvas->OnItemTouchEnded(item, widget, phase);
        break;
    }
}

// Widgets that are no touch source all give 0, so a second finger on such a widget ends the first
// in AddFinger.
int ItemBase::TouchIdOf(zeng::Widget* widget)
{
    auto* source = dynamic_cast<ItemTouchSource*>(widget);
    return source ? source->GetCurrentTouchId() : 0;
}

// Finds the innermost control, so a widget inside a pad gives the pad and not its multipad.
ItemBase* ItemBase::ItemOfWidget(zeng::Node* widget)
{
    for (zeng::Node* node = widget; node; node = node->getParent()) {
        if (auto* item = dynamic_cast<ItemBase*>(node))
            return item;
    }
    return nullptr;
}

// The result points into the list and is invalid once a finger is added or removed.
ItemBase::Finger* ItemBase::FindFinger(int id)
{
    for (Finger& finger : fingers) {
        if (finger.id == id)
            return &finger;
    }
    return nullptr;
}

ItemBase::Finger& ItemBase::AddFinger(zeng::Widget* widget)
{
    const int id = TouchIdOf(widget);
    // The same finger beginning again means its release was lost: end it first.
    EndFinger(id);
    Finger finger;
    finger.id = id;
    // The source is kept only when it can be asked about the touch later; EndLostFingers skips
    // fingers without one.
    if (dynamic_cast<ItemTouchSource*>(widget))
        finger.source = widget;
    finger.began = widget->getTouchBeganPosition();
    finger.last = finger.began;
    fingers.push_back(finger);
    LoadFinger(fingers.back());
    return fingers.back();
}

// Copies one finger's positions into the single pair of touch fields, which therefore describe the
// finger handled last.
void ItemBase::LoadFinger(const Finger& finger)
{
    touchBeganPosition = finger.began;
    lastTouchPosition = finger.last;
}

bool ItemBase::RemoveFinger(zeng::Widget* widget, Finger* out)
{
    // Takes the finger out without releasing it: the caller gets a copy and has to call
    // ReleaseFinger. False means the finger is not in the list, perhaps because it has already
    // been ended.
    const int id = TouchIdOf(widget);
    auto it = std::find_if(fingers.begin(), fingers.end(), [id](const Finger& f) { return f.id == id; });
    if (it == fingers.end())
        return false;
    if (out)
        *out = *it;
    fingers.erase(it);
    return true;
}

void ItemBase::EndFinger(int id)
{
    auto it = std::find_if(fingers.begin(), fingers.end(), [id](const Finger& f) { return f.id == id; });
    if (it == fingers.end())
        return;
    // Copied and erased before the release, so ReleaseFinger sees only the other fingers and may
    // change the list.
    Finger finger = *it;
    fingers.erase(it);
    ReleaseFinger(finger);
}

// Runs after the finger has left the list; the base has nothing to undo.
void ItemBase::ReleaseFinger(Finger&) {}

void ItemBase::ReleasePlaying()
{
    // One at a time: a release can look at the fingers still down (a note that
    // another finger holds goes on sounding until the last one is released).
    while (!fingers.empty()) {
        Finger finger = fingers.back();
        fingers.pop_back();
        ReleaseFinger(finger);
    }
}

void ItemBase::EndLostFingers()
{
    for (size_t i = 0; i < fingers.size();) {
        const Finger& finger = fingers[i];
        bool lost = false;
        if (finger.source) {
            auto* source = dynamic_cast<ItemTouchSource*>(finger.source.get());
            // A finger is lost when its widget has left the running scene or no longer reports
            // this touch as down; waiting for its end event would leave it playing.
            lost = !finger.source->isRunning() || (source && !source->IsTouchDown(finger.id));
        }
        if (lost)
            EndFinger(finger.id); // removes it: the next finger moved to i
        else
            ++i;
    }
}

bool ItemBase::IsOwnWidget(zeng::Widget* widget) const
{
    // Compares the outermost controls, so a widget in any pad counts as the multipad's own.
    const ItemBase* item = ItemOfWidget(widget);
    return item && item->GetOwningControl() == GetOwningControl();
}

void ItemBase::NotifyTouched(zeng::Widget* widget)
{
    // A touch forwarded from the group's master is the master's: the properties
    // panel keeps following the master.
    if (IsOwnWidget(widget))
        NotifyEvent(EVENT_TOUCHED);
}

bool ItemBase::OnItemTouchBegan(zeng::Widget* widget, zeng::Widget::TouchEventType)
{
    NotifyTouched(widget);
    // The touch has been announced above even for a sensor unit, but only a touch unit records the
    // finger. The result tells whether the control is being played by touch.
    if (!IsTouchUnit())
        return false;
    AddFinger(widget);
    return true;
}

bool ItemBase::OnItemTouchMoved(zeng::Widget* widget, zeng::Widget::TouchEventType)
{
    if (!IsTouchUnit())
        return false;
    Finger* finger = FingerOf(widget);
    if (!finger)
        return false; // not begun here while playing (or already released)
    // Stored in the finger's own entry before it is loaded, so two fingers moving in turn do not
    // mix their positions.
    finger->last = widget->getTouchMovePosition();
    LoadFinger(*finger);
    return true;
}

bool ItemBase::OnItemTouchEnded(zeng::Widget* widget, zeng::Widget::TouchEventType)
{
    NotifyTouched(widget);
    Finger finger;
    // Does not depend on the unit type: a finger still in the list is ended in any case. One that
    // a unit change has already released is not found, so nothing is released twice.
    if (RemoveFinger(widget, &finger))
        ReleaseFinger(finger);
    return IsTouchUnit();
}

// --- Frames -------------------------------------------------------------------------

void ItemBase::visit(zeng::Renderer* renderer, const zeng::AffineTransform& parentTransform)
{
    // Before drawing, so a value a sensor sent shows in this very frame.
    if (needsUIUpdate.exchange(false, std::memory_order_relaxed))
        UpdateUI();
    // Checked at every drawn frame, so a finger whose end never arrived stops without needing
    // another touch.
    if (!fingers.empty())
        EndLostFingers();
    zeng::Layout::visit(renderer, parentTransform);
}

void ItemBase::onExit()
{
    // Done on the way out, because a control outside the scene is no longer visited and
    // EndLostFingers would not run for it.
    ReleasePlaying();
    zeng::Layout::onExit();
}

} // namespace ZunoCtrl
