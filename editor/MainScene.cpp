/*
 * Connects the canvas, the palette and the properties panel, and routes input between them.
 * Toolbar and tongue events arrive in touchEvent, which acts on the canvas, opens a dialog or
 * slides a side panel. A palette drag runs through OnDragging, where a ghost rectangle is snapped
 * and tested on the canvas, and finishes in OnEndDragging, where the canvas may turn it into a
 * control. Snapping reads the static gridUnity, so init fills it from the canvas's size before
 * anything is dragged. Most methods test the panel pointers first, since these stay null until
 * init has run.
 */
#include "editor/MainScene.h"

#include "editor/ItemScrollView.h"
#include "editor/PaletteEntry.h"
#include "editor/WorkingPanel.h"
#include "engine/Director.h"
#include "items/Items.h"
#include "properties/PanelBase.h"
#include "properties/PropertiesPanel.h"
#include "patch/PatchesDirectory.h"
#include "patch/SerializablePatchData.h"
#include "platform/FileUtils.h"
#include "ui/LoadSavePanel.h"
#include "ui/ModalPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace ZunoCtrl {

const char* const MainScene::NoPatchesText = "No patches to load";

zeng::Vec2 MainScene::tongueLastTouch;
bool MainScene::tongueDragged = false;

zeng::Scene* MainScene::createScene() {
    zeng::Scene* scene = zeng::Scene::create();
    if (!scene)
        return nullptr;
    MainScene* layer = MainScene::create();
    if (layer)
        scene->addChild(layer);
    return scene;
}

MainScene* MainScene::create() { return zeng::createAutoreleased<MainScene>(); }

MainScene::~MainScene() {
    // Clears the listener that init registered, so a change of the MIDI outputs cannot call into a
    // destroyed layer.
    Zuno::MidiOutConnection::AttachMidiDeviceMenuListener(nullptr);
}

// The canvas is anchored at its top-left corner, so y is its upper edge. For an 800 x 600 scene
// this gives (-400, 900); the 1600 x 1200 canvas then spans x from -400 to 1200 and y from -300 to
// 900, with the screen in the middle.
zeng::Vec2 MainScene::CanvasStartPosition(const zeng::Size& sceneSize) {
    return zeng::Vec2(-sceneSize.width * 0.5f, static_cast<float>(static_cast<double>(sceneSize.height) * 3.0 * 0.5));
}

bool MainScene::init() {
    if (!zeng::Layer::init())
        return false;
    // Registered before the panels exist, which is why UpdateMIDIDevicesMenu has to accept a null
    // properties panel.
    Zuno::MidiOutConnection::AttachMidiDeviceMenuListener(this);
    if (zeng::Director* director = zeng::Director::peekInstance())
        director->setDisplayStats(false);

    const zeng::Size size = getContentSize();
    const zeng::Vec2 canvasOrigin = CanvasStartPosition(size);
    canvas = WorkingPanel::CreateCustomPanel(
        this, zeng::Rect(canvasOrigin.x, canvasOrigin.y, size.width * 2.0f, size.height * 2.0f));
    // The grid depends only on the canvas's size; it is there before the side
    // panels are built, as they measure in it.
    CalculateGrid(canvas ? canvas->getContentSize() : zeng::Size(size.width * 2.0f, size.height * 2.0f));
    // Both side panels are created at their hidden position, with only the strip for the tongue on
    // screen: the palette starts 0.052 * 96 = 4.992 points from the right edge. The
    // HideShow(false) calls below then set their state.
    palette = ItemScrollView::CreateCustomScrollView(
        this, zeng::Rect(size.width - PaletteWidth * PaletteShownWhenHidden, size.height, PaletteWidth, size.height));
    properties = dynamic_cast<PropertiesPanel*>(PanelBase::CreatePanel<PropertiesPanel>(
        this, zeng::Rect(PropertiesWidth * PropertiesShownWhenHidden - PropertiesWidth, size.height, PropertiesWidth,
                         size.height)));
    if (properties) {
        properties->HideShow(false, nullptr);
        properties->Update(nullptr, EVENT_REFRESH);
    }
    if (palette)
        palette->HideShow(false);
    return true;
}

void MainScene::touchEvent(zeng::Ref* sender, zeng::Widget::TouchEventType type) {
    auto* widget = dynamic_cast<zeng::Widget*>(sender);
    if (!widget)
        return;
    const int tag = widget->getTag();
    // Tongues need each phase of the touch, so they are handled before the phase is filtered
    // below.
    if (tag == TagPaletteTongue || tag == TagPropertiesTongue) {
        OnTongueTouch(widget, type);
        return;
    }
    // The mode switches on the press itself, while the other buttons wait for ENDED, so a
    // cancelled press on those does nothing.
    if (tag == TagEditPlay) {
        if (type == zeng::Widget::TouchEventType::BEGAN && canvas)
            canvas->SetActive(!canvas->IsActive());
        return;
    }
    if (type != zeng::Widget::TouchEventType::ENDED)
        return;
    switch (tag) {
    case TagNew:
        if (SaveAfterNewPanel* dialog = SaveAfterNewPanel::create())
            dialog->SetCallback(canvas);
        break;
    case TagSave:
        if (SavePanel* dialog = SavePanel::create())
            dialog->SetCallback(canvas);
        break;
    case TagLoad:
        OnLoadCommand();
        break;
    case TagDelete:
        // RemoveControl ignores a null pointer and a control that is not on the canvas, so an
        // empty selection needs no test here.
        if (canvas && properties)
            canvas->RemoveControl(properties->GetSelectedItem());
        break;
    default:
        break;
    }
}

void MainScene::OnLoadCommand() {
    // The same list as the load dialog's: a directory that holds nothing the
    // dialog would offer (no patch file, only links or other entries) has nothing
    // to load.
    std::vector<std::string> names;
    ListPatchNames(names);
    if (names.empty()) {
        ModalPanel::CreateModalPanel(NoPatchesText);
        return;
    }
    if (LoadPanel* dialog = LoadPanel::create())
        dialog->SetCallback(canvas);
}

// Slides a side panel with the finger and decides on release whether it opens or closes. HideShow
// gets true to hide and false to show. A touch without any MOVED event is a tap and toggles the
// panel.
void MainScene::OnTongueTouch(zeng::Widget* tongue, zeng::Widget::TouchEventType type) {
    const bool isPalette = tongue->getTag() == TagPaletteTongue;
    zeng::Node* panel = isPalette ? static_cast<zeng::Node*>(palette) : static_cast<zeng::Node*>(properties);
    if (!panel)
        return;
    const float sceneWidth = getContentSize().width;
    const float width = panel->getContentSize().width;
    switch (type) {
    case zeng::Widget::TouchEventType::BEGAN:
        tongueLastTouch = tongue->getTouchBeganPosition();
        tongueDragged = false;
        break;
    case zeng::Widget::TouchEventType::MOVED: {
        tongueDragged = true;
        const zeng::Vec2 current = tongue->getTouchMovePosition();
        const float dx = tongueLastTouch.x - current.x;
        // Only the change since the last event is applied. The clamp keeps the panel between fully
        // open and hidden: with a scene 800 wide and a palette of 96, x stays within 704 and
        // 795.008; a properties panel of 256 stays within -234.24 and 0.
        float x = panel->getPositionX() - dx;
        if (isPalette)
            x = std::min(std::max(x, sceneWidth - width), sceneWidth - PaletteShownWhenHidden * width);
        else
            x = std::min(std::max(x, PropertiesShownWhenHidden * width - width), 0.0f);
        panel->setPositionX(x);
        tongueLastTouch = current;
        break;
    }
    case zeng::Widget::TouchEventType::ENDED:
    case zeng::Widget::TouchEventType::CANCELED:
        // A drag must cover about a quarter of the panel's width to change its state. For the
        // 96-wide palette in an 800-wide scene, an open one at 704 hides from x = 728 on, and a
        // hidden one at 795.008 opens only below x = 771.008.
        if (isPalette) {
            const float x = panel->getPositionX();
            if (!tongueDragged)
                palette->HideShow(palette->IsOpen());
            else if (palette->IsOpen())
                palette->HideShow(x >= sceneWidth - 0.75f * width);
            else
                palette->HideShow(x + PaletteShownWhenHidden * width >= sceneWidth - 0.25f * width);
        } else {
            // The same quarter rule mirrored for the left side. With a width of 256, an open panel
            // hides at x = -64 or less, and a hidden one at -234.24 stays hidden up to x =
            // -170.24.
            const float x = panel->getPositionX();
            if (!tongueDragged)
                properties->HideShow(x == 0.0f, nullptr);
            else if (properties->IsOpen())
                properties->HideShow(x <= -0.25f * width, nullptr);
            else
                properties->HideShow(x - PropertiesShownWhenHidden * width <= -0.75f * width, nullptr);
            properties->Update(nullptr, EVENT_REFRESH);
        }
        break;
    }
}

void MainScene::AttachItem(ItemBase* item) {
    if (!item || !properties)
        return;
    // Attached first, so that the properties panel is already an observer when Notify runs.
    item->Attach(properties);
    item->Notify();
}

void MainScene::DetachItem(ItemBase* item) {
    if (!item || !properties)
        return;
    item->Detach(properties);
    properties->Update(nullptr, EVENT_DETACHED);
}

void MainScene::EnableScrollView(bool enable) {
    if (palette)
        palette->SetDirection(enable ? zeng::ScrollView::Direction::VERTICAL : zeng::ScrollView::Direction::NONE);
}

void MainScene::UpdateEditButton() {
    // The button gets the inverse of IsActive: true stands for edit mode. The canvas calls this
    // after changing its mode, because the value is read back from it.
    if (properties && canvas)
        properties->UpdateEditButton(!canvas->IsActive());
}

void MainScene::ResetPatchUI() {
    if (canvas)
        canvas->setPosition(CanvasStartPosition(getContentSize()));
    if (properties)
        properties->UpdateOSCInfo();
}

void MainScene::Deserialize(SerializablePatchData* data) {
    if (!canvas || !data)
        return;
    // The stored position is applied as it is; the limits of panning apply only from the next pan
    // on.
    canvas->setPositionX(data->patch_x);
    canvas->setPositionY(data->patch_y);
}

void MainScene::UpdateMIDIDevicesMenu() {
    if (properties)
        properties->UpdateDevicesMenu();
}

// Only rect's origin is used. It is converted to canvas coordinates before snapping, because the
// grid lines belong to the canvas and move with it.
void MainScene::DoOnDragging(const zeng::Rect& rect, const zeng::Size& baseSize) {
    if (!canvas)
        return;
    const zeng::Vec2 local = canvas->convertToNodeSpace(rect.origin);
    zeng::Rect ghost(local.x, local.y, 0.0f, 0.0f);
    SnapToGrid(ghost);
    const float g = static_cast<float>(GetGridDistance());
    // Base sizes count grid cells, while the extra 64 points of height do not depend on the step.
    // With a step of 16, a base size of 4 x 3 gives a ghost of 64 x 112.
    ghost.size = zeng::Size(baseSize.width * g, baseSize.height * g + 32.0f + 32.0f);
    // Sets the collision flag that the canvas reads when it draws the ghost.
    canvas->DetectCollisions(ghost);
    canvas->SetDraggingRect(ghost);
}

template <class T>
void MainScene::OnStartDragging(const zeng::Vec2& point) {
    (void)point;
}

template <class T>
void MainScene::OnDragging(const zeng::Rect& rect) {
    DoOnDragging(rect, PaletteEntry<T>::BaseSize());
}

template <class T>
void MainScene::OnEndDragging() {
    if (!canvas)
        return;
    // Must come before the ghost is cleared, as the canvas takes the place of the new control from
    // it.
    canvas->CheckAddControl<T>();
    canvas->SetDraggingRect(zeng::Rect());
}

// The template bodies live in this file, so each palette type is instantiated here for callers
// elsewhere to link. A new type also needs its PaletteEntry and its CheckAddControl instantiation
// in the canvas.
#define ZUNO_PALETTE_TYPE(T)                                                \
    template void MainScene::OnStartDragging<T>(const zeng::Vec2&);        \
    template void MainScene::OnDragging<T>(const zeng::Rect&);             \
    template void MainScene::OnEndDragging<T>();
ZUNO_PALETTE_TYPE(ItemSlider)
ZUNO_PALETTE_TYPE(ItemPad)
ZUNO_PALETTE_TYPE(ItemKnob)
ZUNO_PALETTE_TYPE(ItemSwitch)
ZUNO_PALETTE_TYPE(ItemWheel)
ZUNO_PALETTE_TYPE(ItemKeyboard)
#undef ZUNO_PALETTE_TYPE

// ---- Canvas grid -------------------------------------------------------------
std::vector<float> MainScene::gridUnity;

float MainScene::GetUnityBase() { return 16.0f; }

void MainScene::CalculateGrid(const zeng::Size& size) {
    gridUnity.clear();
    // Halves are exact in binary, so d gathers no rounding error and the comparison of fmod with
    // zero is reliable. A 1600 x 1200 canvas yields 10 first, then 12.5; a 2732 x 1536 canvas has
    // no common step from 10 up and falls back to 16.
    for (float d = 10.0f; d < 1000.0f; d += 0.5f) {
        if (std::fmod(size.width, d) == 0.0f && std::fmod(size.height, d) == 0.0f)
            gridUnity.push_back(d);
    }
    if (gridUnity.empty())
        gridUnity.push_back(16.0f);
}

int MainScene::GetGridDistance() {
    if (gridUnity.empty()) {
        std::fputs("Error creating grid\n", stdout);
        std::fflush(stdout);
        std::exit(1);
    }
    return static_cast<int>(gridUnity.front());
}

namespace {

// The fraction is dropped before the remainder is tested. With g = 16, 40 leaves 8, which is not
// above half, and goes to 32; 41 leaves 9 and goes to 48; -41 leaves -9 and goes to -32.
float SnapCoordinate(float value, int g) {
    // Beyond the range of int there is no grid line to compute; such a coordinate
    // is left where it is rather than turned into garbage.
    constexpr float limit = static_cast<float>(std::numeric_limits<int>::max() / 2);
    if (!std::isfinite(value) || std::fabs(value) >= limit)
        return value;
    int q = static_cast<int>(value / static_cast<float>(g));
    const int r = static_cast<int>(value) % g;
    if (r > g / 2)
        ++q;
    return static_cast<float>(q * g);
}

} // namespace

void MainScene::SnapToGrid(zeng::Rect& rect) {
    const int g = GetGridDistance();
    // A step of zero would make the division and the remainder in SnapCoordinate undefined.
    if (g <= 0)
        return;
    rect.origin.x = SnapCoordinate(rect.origin.x, g);
    rect.origin.y = SnapCoordinate(rect.origin.y, g);
}

} // namespace ZunoCtrl
