/*
 * Tracks which control is being edited and keeps the settings sub-panels in step with it. Events
 * from the canvas arrive in Update, which picks the control, moves the selection mark through
 * SetCurrentItem and, while the panel is open, refreshes either everything or just the velocity.
 * The sub-panels ask back through GetCurrentSender and the typing methods. The edited control and
 * the one being typed for are remembered separately, so the selection can change while the
 * keyboard is open.
 */
#include "properties/PropertiesPanel.h"

#include "control/ControlUnit.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Button.h"
#include "engine/ScrollView.h"
#include "items/ItemBase.h"
#include "items/ItemMultipad.h"
#include "items/ItemPad.h"
#include "properties/ItemSettings.h"
#include "properties/MIDIInfo.h"
#include "properties/OSCInfo.h"

#include <algorithm>

namespace ZunoCtrl {

namespace {

const char* const BackgroundPicture = "panelLeft.png";
const char* const TongueClosedPicture = "leftPanelTongueClosed.png";
const char* const TongueOpenedPicture = "leftPanelTongueOpened.png";
const char* const EditModePicture = "moveDefaultNew.png";
const char* const PlayModePicture = "moveActiveNew.png";

zeng::Button* MakeButton(const std::string& normal, const std::string& pressed, const zeng::Size& size)
{
    zeng::Button* button = zeng::Button::create(normal, pressed);
    if (!button)
        return nullptr;
    button->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    button->setTouchEnabled(true);
    // Lets the size set next hold instead of the size of the picture.
    button->ignoreContentAdaptWithSize(false);
    button->setContentSize(size);
    return button;
}

} // namespace

PropertiesPanel* PropertiesPanel::create()
{
    return zeng::createAutoreleased<PropertiesPanel>();
}

PropertiesPanel::~PropertiesPanel() = default;

void PropertiesPanel::InitPanel()
{
    const float w = getContentSize().width;
    const float h = getContentSize().height;
    // The same fraction as HiddenFraction. The tongue is placed at this x, so when the panel
    // slides out by that distance the tongue lands at the screen's left edge and can still be
    // touched.
    const float reach = w * 0.915f;
    const float b = reach * 0.25f * 0.7f;
    const zeng::Size tongueSize(b * 1.22f * 1.3f, b * 1.26f * 1.3f);
    // Four buttons and five equal gaps fill the reach. For a width of 400, the reach is 366, b is
    // 64.05 and the gap 21.96; the last button ends at 344.04, one gap before 366.
    const float gap = (reach - 4.0f * b) / 5.0f;
    const float y0 = h * 0.99f - h * 0.058f * 0.1f;

    setBackgroundImage(BackgroundPicture);
    setBackgroundImageScale9Enabled(true);
    const zeng::Size picture = getBackgroundImageTextureSize();
    setBackgroundImageCapInsets(zeng::Rect(0.0f, 0.0f, picture.width, picture.height));

    scrollArea->setContentSize(zeng::Size(reach - 2.0f * gap, h * 0.82f));
    scrollArea->setPosition(zeng::Vec2(gap, y0 - 1.5f * b));
    // Resizing the view left its content where it was; the stack starts at its top.
    scrollArea->jumpToTop();

    currentItem = nullptr;

    // The sub-panels, stacked from the top in this order.
    const zeng::Size inner = scrollArea->getContentSize();
    // Each create may return null; the loop skips it, and later uses of these pointers check for
    // that.
    oscInfo = OSCInfo::create();
    midiInfo = MIDIInfo::create();
    itemSettings = ItemSettings::create();
    for (SubpanelBase* subpanel : std::initializer_list<SubpanelBase*>{oscInfo, midiInfo, itemSettings}) {
        if (!subpanel)
            continue;
        subpanel->InitWithContent(this, inner);
        scrollArea->addChild(subpanel);
    }

    // The scene's touchEvent is the listener of the tongue and the buttons.
    MainScene* scene = mainScene;
    auto toScene = [scene](zeng::Ref* sender, zeng::Widget::TouchEventType type) {
        if (scene)
            scene->touchEvent(sender, type);
    };

    tongue = MakeButton(TongueClosedPicture, TongueClosedPicture, tongueSize);
    if (tongue) {
        tongue->setPosition(zeng::Vec2(reach, h * 0.99f + tongueSize.height * 0.087f));
        tongue->addTouchEventListener(toScene);
        addChild(tongue, ButtonZOrder, TagTongue);
    }

    struct ButtonSpec {
        int tag;
        const char* normal;
        const char* pressed;
    };
    const ButtonSpec specs[] = {
        {TagNew, "newDefaultNew.png", "newActiveNew.png"},
        {TagSave, "saveDefaultNew.png", "saveActiveNew.png"},
        {TagLoad, "loadDefaultNew.png", "loadActiveNew.png"},
        {TagEditPlay, PlayModePicture, PlayModePicture},
    };
    for (int i = 0; i < 4; ++i) {
        zeng::Button* button = MakeButton(specs[i].normal, specs[i].pressed, zeng::Size(b, b));
        if (!button)
            continue;
        button->setPosition(zeng::Vec2(gap + float(i) * (gap + b), y0));
        button->addTouchEventListener(toScene);
        addChild(button, ButtonZOrder, specs[i].tag);
        if (specs[i].tag == TagEditPlay)
            editButton = button;
    }

    // Nothing is selected yet, so this first refresh hides the OSC settings and lays out the stack
    // accordingly.
    UpdateSubpanels();
}

void PropertiesPanel::UpdateSubpanels()
{
    if (oscInfo)
        oscInfo->Update();
    if (midiInfo)
        midiInfo->Update();
    if (itemSettings)
        itemSettings->Update();
    // Comes last because the updates above can show or hide a sub-panel, and the layout counts
    // only visible ones.
    InitLayout();
}

void PropertiesPanel::OnHideShow()
{
    if (!tongue)
        return;
    const char* picture = open ? TongueOpenedPicture : TongueClosedPicture;
    tongue->loadTextures(picture, picture);
}

// The old mark is removed before the new one is set. When the selection moves between two pads of
// one multipad, both calls reach the same control, and the reverse order would leave it unmarked.
// The old control is also unmarked before its reference is dropped, since that may be the last
// one.
bool PropertiesPanel::SetCurrentItem(ItemBase* item)
{
    if (item == currentItem)
        return false;
    // The mark goes on the control that stands on the canvas (a multipad for
    // one of its pads).
    if (currentItem)
        currentItem->GetOwningControl()->Select(false);
    currentItem = item;
    currentItemRef.reset(item);
    if (currentItem)
        currentItem->GetOwningControl()->Select(true);
    return true;
}

// Keeps the selection current even while the panel is closed, but refreshes the sub-panels only
// while it is open. A call without a subject leaves the selection alone unless the event is a
// detach.
void PropertiesPanel::Update(SubjectSimple* subject, ZUNOC_EVENTS event)
{
    bool changed = false;
    if (subject) {
        auto* item = dynamic_cast<ItemBase*>(subject);
        // The controls a group master drives play along; the panel keeps
        // editing the control the finger is on.
        WorkingPanel* canvas = mainScene ? mainScene->GetWorkingPanel() : nullptr;
        if (item != currentItem && canvas && canvas->IsForwardingGroupTouch())
            return;
        if (auto* multipad = dynamic_cast<ItemMultipad*>(item)) {
            // A multipad is edited through the pad that was touched.
            changed = SetCurrentItem(multipad->GetSelectedPad());
        } else {
            // Touching the control already shown changes nothing, so the refresh is skipped. A
            // changed value goes on to the velocity update below.
            if (item == currentItem && event != EVENT_VALUE_CHANGED)
                return;
            changed = SetCurrentItem(item);
        }
    }
    if (!open) {
        if (event == EVENT_DETACHED)
            SetCurrentItem(nullptr);
        return;
    }
    if (event == EVENT_DETACHED) {
        SetCurrentItem(nullptr);
    } else if (event == EVENT_VALUE_CHANGED && !changed) {
        // The value of the control shown: only the velocity follows it.
        if (midiInfo)
            midiInfo->UpdateVelocity();
        return;
    }
    UpdateSubpanels();
}

void PropertiesPanel::UpdateEditButton(bool editMode)
{
    if (!editButton)
        return;
    // Normal and pressed use one picture, so the button looks the same while held.
    const char* picture = editMode ? EditModePicture : PlayModePicture;
    editButton->loadTextures(picture, picture);
}

void PropertiesPanel::UpdateDevicesMenu()
{
    if (midiInfo)
        midiInfo->UpdateDevicesMenu();
}

void PropertiesPanel::UpdateOSCInfo()
{
    if (oscInfo)
        oscInfo->Update();
}

// Null also for a control without a unit, so callers check the result even when something is
// selected.
MultiSender* PropertiesPanel::GetCurrentSender() const
{
    if (!currentItem)
        return nullptr;
    ControlUnit* unit = currentItem->GetControlUnit();
    return unit ? unit->GetSender() : nullptr;
}

void PropertiesPanel::BeginTyping()
{
    // Called with nothing selected, this remembers null, and TypingTarget then returns null too.
    typingItem = currentItem;
    typingItemRef.reset(currentItem);
}

ItemBase* PropertiesPanel::TypingTarget() const
{
    return IsOnCanvas(typingItem) ? typingItem : nullptr;
}

void PropertiesPanel::EndTyping()
{
    typingItem = nullptr;
    typingItemRef.reset();
}

std::vector<ItemBase*> PropertiesPanel::GetCanvasControls() const
{
    WorkingPanel* canvas = mainScene ? mainScene->GetWorkingPanel() : nullptr;
    if (!canvas)
        return {};
    return canvas->GetControls();
}

bool PropertiesPanel::IsOnCanvas(const ItemBase* item) const
{
    if (!item)
        return false;
    // A pad is not in the canvas list itself, so its multipad is looked up instead. Without a
    // scene or canvas the list is empty and the answer is false, which makes OSCInfo discard typed
    // text.
    const ItemBase* control = item->GetOwningControl();
    const std::vector<ItemBase*> controls = GetCanvasControls();
    return std::find(controls.begin(), controls.end(), control) != controls.end();
}

} // namespace ZunoCtrl
