/*
 * Every change of magnification or orientation goes through CalculateNewSize and ends in
 * setContentSize on the control. ZoomPlus and SetVertical first try the new rect with
 * CheckNewSizeCollision and keep the old state when it is refused; SetMagValue and ZoomMinus apply
 * theirs unchecked. The size depends on isVertical as well as on the step passed in, so the
 * orientation must be set before a size is worked out.
 */
#include "items/ItemLayoutManager.h"

#include "editor/MainScene.h"
#include "items/ItemBase.h"
#include "items/ItemCanvas.h"

#include <algorithm>

namespace ZunoCtrl {

zeng::Size ItemLayoutManager::CalculateNewSize(int m) const
{
    zeng::Size s = item->CalculateNewItemBaseSize(m);
    const auto g = static_cast<float>(MainScene::GetGridDistance());
    s = zeng::Size(s.width * g, s.height * g);
    // Oriented before the rows are added: the label and icon rows add to the height in both
    // orientations, so they must not take part in swapping the sides.
    s = GetSizeConsideringOrientation(s);
    const float U = MainScene::GetUnityBase();
    s.height += 2 * U; // the name label's row
    if (ControlIconOnTop(s))
        s.height += 2 * U; // the mode icon's row above the control area
    return s;
}

zeng::Size ItemLayoutManager::GetSizeConsideringOrientation(const zeng::Size& size) const
{
    const float shorter = std::min(size.width, size.height);
    const float longer = std::max(size.width, size.height);
    return isVertical ? zeng::Size(shorter, longer) : zeng::Size(longer, shorter);
}

bool ItemLayoutManager::ControlIconOnTop(const zeng::Size& size)
{
    return size.width < 6 * MainScene::GetUnityBase();
}

void ItemLayoutManager::SetMagValue(int m)
{
    magValue = std::clamp(m, 0, ItemBase::MaxMagnification);
    item->setContentSize(CalculateNewSize(magValue));
}

void ItemLayoutManager::ZoomPlus()
{
    const int n = std::min(ItemBase::MaxMagnification, magValue + 1);
    if (n == magValue)
        return;
    const zeng::Size s = CalculateNewSize(n);
    const zeng::Vec2 position = item->getPosition();
    // The position is the top-left corner and stays put, so the control grows to the right and
    // down.
    if (CheckNewSizeCollision(zeng::Rect(position.x, position.y, s.width, s.height)))
        return;
    magValue = n;
    item->setContentSize(s);
}

void ItemLayoutManager::ZoomMinus()
{
    const int n = std::max(0, magValue - 1);
    if (n == magValue)
        return;
    magValue = n;
    item->setContentSize(CalculateNewSize(n));
}

void ItemLayoutManager::SetVertical(bool v)
{
    if (v == isVertical)
        return;
    const bool old = isVertical;
    // Set before the size is worked out, because CalculateNewSize reads it; put back when the turn
    // is refused.
    isVertical = v;
    const zeng::Size s = CalculateNewSize(magValue);
    const zeng::Vec2 position = item->getPosition();
    const zeng::Size current = item->getContentSize();
    const zeng::Vec2 centre(position.x + current.width / 2, position.y - current.height / 2);
    const zeng::Rect rect(centre.x - s.width / 2, centre.y + s.height / 2, s.width, s.height);
    if (CheckNewSizeCollision(rect)) {
        isVertical = old;
        return;
    }
    // Size first: the InitLayoutOrientation of ItemMultipad and ItemSwitch reads the new content
    // size to place the corner around centre.
    item->setContentSize(s);
    item->InitLayoutOrientation(centre);
}

bool ItemLayoutManager::CheckNewSizeCollision(const zeng::Rect& rect)
{
    zeng::Node* parent = item->getParent();
    auto* canvas = parent ? dynamic_cast<ItemCanvas*>(parent) : nullptr;
    if (!canvas)
        return false;
    bool collided = false;
    canvas->DoDetectCollisions(item, rect, &collided);
    zeng::Node* canvasNode = canvas->GetCanvasNode();
    // The visibility test gets a world origin, while the overlap test above takes canvas
    // coordinates.
    const zeng::Vec2 origin = canvasNode ? canvasNode->convertToWorldSpace(rect.origin) : rect.origin;
    if (!collided && canvas->IsInsideVisibleSpace(zeng::Rect(origin, rect.size)))
        return false;
    item->LaunchCollisionAnimation();
    return true;
}

} // namespace ZunoCtrl
