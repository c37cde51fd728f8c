#include "editor/WorkingPanel.h"

#include "editor/MainScene.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "ui/ModalPanel.h"

#include <algorithm>

namespace ZunoCtrl {

const char* const WorkingPanel::SaveFailedText = "The patch could not be saved";
const char* const WorkingPanel::LoadFailedText = "The patch could not be loaded";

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

void WorkingPanel::PatchDeleter::operator()(ControlUnitPatch* record) const {
    // No record is created before the patch files exist.
    (void)record;
}

bool WorkingPanel::InitWithContent(MainScene* scene, const zeng::Rect& rect) {
    mainScene = scene;
    collision = false;
    active = true;
    draggingRect = zeng::Rect();
    setContentSize(rect.size);
    setAnchorPoint(zeng::Vec2(0.0f, 1.0f));
    setPosition(rect.origin);
    if (scene)
        scene->addChild(this, CanvasZOrder);
    setTouchEnabled(true);
    addTouchEventListener([this](zeng::Ref* sender, zeng::Widget::TouchEventType type) { PanelTouchEvent(sender, type); });

    background = zeng::Sprite::create("background.png");
    if (background) {
        const zeng::Size px = background->getTextureSize();
        background->setAnchorPoint(zeng::Vec2(0.0f, 1.0f));
        background->setPosition(zeng::Vec2(0.0f, rect.size.height));
        if (px.width > 0.0f && px.height > 0.0f)
            background->setScale(rect.size.width / px.width, rect.size.height / px.height);
        background->setBlendMode(zeng::BlendMode::Additive);
        addChild(background, BackgroundZOrder);
    }
    return true;
}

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
        const float x = std::max(scene.width * 0.5f - canvas.width, std::min(scene.width * 0.5f, getPositionX() - dx));
        const float y = std::min(scene.height * 0.5f + canvas.height, std::max(scene.height * 0.5f, getPositionY() - dy));
        setPosition(zeng::Vec2(x, y));
        panLastTouch = current;
        break;
    }
    default:
        break;
    }
}

void WorkingPanel::SetDraggingRect(const zeng::Rect& rect) { draggingRect = rect; }

void WorkingPanel::DetectCollisions(const zeng::Rect& rect) { DoDetectCollisions(nullptr, rect, nullptr); }

void WorkingPanel::DetectCollisions(ItemBase* item) { (void)item; collision = false; }

void WorkingPanel::DoDetectCollisions(ItemBase* skip, const zeng::Rect& rect, bool* out) {
    (void)skip;
    (void)rect;
    bool& result = out ? *out : collision;
    result = false;
}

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

void WorkingPanel::OnItemTouchBegan(ItemBase*, zeng::Widget*, zeng::Widget::TouchEventType) {}
void WorkingPanel::OnItemTouchMoved(ItemBase*, zeng::Widget*, zeng::Widget::TouchEventType) {}
void WorkingPanel::OnItemTouchEnded(ItemBase*, zeng::Widget*, zeng::Widget::TouchEventType) {}

bool WorkingPanel::OnControlMove(ItemBase*, const zeng::Vec2&, zeng::Widget::TouchEventType) { return !active; }

void WorkingPanel::DoOnItemTouchBegan(ItemBase*, zeng::Widget*, zeng::Widget::TouchEventType) {}
void WorkingPanel::DoOnItemTouchMoved(ItemBase*, zeng::Widget*, zeng::Widget::TouchEventType) {}
void WorkingPanel::DoOnItemTouchEnded(ItemBase*, zeng::Widget*, zeng::Widget::TouchEventType) {}

bool WorkingPanel::CanDropAtGhost() {
    zeng::Rect sceneRect = draggingRect;
    sceneRect.origin = convertToWorldSpace(draggingRect.origin);
    DetectCollisions(draggingRect);
    return IsInsideVisibleSpace(sceneRect) && !collision;
}

void WorkingPanel::RemoveControl(zeng::Node*) {}

void WorkingPanel::NewPatch() {
    currentPatchName.clear();
    if (mainScene)
        mainScene->ResetPatchUI();
}

void WorkingPanel::OnLoadPatch(std::string name) { (void)name; }

void WorkingPanel::OnSavePatch(std::string name, bool newAfterSave) {
    currentPatchName = name;
    if (newAfterSave)
        NewPatch();
}

void WorkingPanel::OnDiscardPatch() { NewPatch(); }

std::string WorkingPanel::GetCurrentPatchName() { return currentPatchName; }

void WorkingPanel::SetActive(bool value) {
    active = value;
    if (mainScene)
        mainScene->UpdateEditButton();
}

const std::vector<ItemBase*>& WorkingPanel::GetControls() const {
    static const std::vector<ItemBase*> none;
    return none;
}

void WorkingPanel::DrawGrid(zeng::Renderer* renderer, const zeng::AffineTransform&) {
    const zeng::Size size = getContentSize();
    const zeng::Color4F color(0.1f, 0.1f, 0.1f, 1.0f);
    for (float x = 0.0f; x < size.width; x += static_cast<float>(MainScene::GetGridDistance()))
        renderer->drawLine(zeng::Vec2(x, size.height), zeng::Vec2(x, 0.0f), color);
    for (float y = 0.0f; y < size.height; y += static_cast<float>(MainScene::GetGridDistance()))
        renderer->drawLine(zeng::Vec2(0.0f, y), zeng::Vec2(size.width, y), color);
}

void WorkingPanel::draw(zeng::Renderer* renderer, const zeng::AffineTransform& transform) {
    zeng::Layout::draw(renderer, transform);
    if (!active)
        DrawGrid(renderer, transform);
    if (draggingRect.size.width > 0.0f || draggingRect.size.height > 0.0f) {
        zeng::Rect sceneRect = draggingRect;
        sceneRect.origin = convertToWorldSpace(draggingRect.origin);
        const bool refused = collision || !IsInsideVisibleSpace(sceneRect);
        const zeng::Color4F color = refused ? zeng::Color4F(1.0f, 0.0f, 0.0f, 1.0f) : zeng::Color4F(0.1f, 0.1f, 0.1f, 1.0f);
        renderer->drawSolidRect(draggingRect.origin,
                                zeng::Vec2(draggingRect.origin.x + draggingRect.size.width,
                                           draggingRect.origin.y - draggingRect.size.height),
                                color);
    }
}

void WorkingPanel::ShowMessage(const std::string& text) { ModalPanel::CreateModalPanel(text); }

} // namespace ZunoCtrl
