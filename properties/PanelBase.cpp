/*
 * Lays out a scrolling stack of sub-panels and animates the panel that holds it. InitWithContent
 * prepares the scroll area and the scene link before it calls InitPanel, so the concrete panel can
 * use both there. InitLayout sizes the scroll content first and then places the children from its
 * top. HideShow uses the ready flag to let one slide run at a time and can pass the request on to
 * a second panel.
 */
#include "properties/PanelBase.h"

#include "editor/MainScene.h"
#include "engine/Action.h"
#include "engine/ScrollView.h"
#include "properties/SubpanelBase.h"

namespace ZunoCtrl {

void PanelBase::InitWithContent(MainScene* scene, const zeng::Rect& rect)
{
    open = false;
    ready = true;
    mainScene = scene;
    scrollArea = zeng::ScrollView::create();
    addChild(scrollArea);

    setContentSize(rect.size);
    setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    setPosition(rect.origin);

    scrollArea->setBackgroundColorType(zeng::Layout::BackgroundColorType::NONE);
    scrollArea->setInertiaScrollEnabled(true);
    scrollArea->setContentSize(rect.size);
    scrollArea->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    scrollArea->setPosition(zeng::Vec2(0.0f, rect.size.height));

    if (mainScene)
        mainScene->addChild(this);
    InitPanel();
}

void PanelBase::InitLayout()
{
    CalculateInnerHeight();
    PlaceSubPanels();
}

void PanelBase::CalculateInnerHeight()
{
    if (!scrollArea)
        return;
    const float u = MainScene::GetUnityBase();
    float sum = 0.0f;
    for (zeng::Node* child : scrollArea->getChildren()) {
        auto* subpanel = dynamic_cast<SubpanelBase*>(child);
        if (!subpanel || !subpanel->isVisible())
            continue;
        // Truncated to whole units at each step. With a unit of 10.5 and heights of 100.4 and 50,
        // the sum goes 110, then 170, and the final height is 180.
        sum = float(int(float(int(sum + u)) + subpanel->getContentSize().height));
    }
    scrollArea->setInnerContainerSize(zeng::Size(getContentSize().width, float(int(sum + u))));
}

void PanelBase::PlaceSubPanels()
{
    if (!scrollArea)
        return;
    const float u = MainScene::GetUnityBase();
    // The y axis points up, so the stack starts at the content height and y falls. It depends on
    // the height set by CalculateInnerHeight, which therefore has to run first.
    float y = scrollArea->getInnerContainerSize().height;
    for (zeng::Node* child : scrollArea->getChildren()) {
        if (!child->isVisible())
            continue;
        child->setPosition(zeng::Vec2(0.0f, y));
        y = y - child->getContentSize().height - u;
    }
}

bool PanelBase::HideShow(bool hide, PanelBase* other)
{
    // A dropped request also drops its `other` panel and returns the current state.
    if (!ready)
        return open;
    ready = false;
    open = false;
    zeng::Vec2 target(0.0f, getPositionY());
    if (hide) {
        // A panel 400 wide moves to x = -366, which leaves 34 on screen; showing it moves it back
        // to x = 0.
        target.x = -HiddenFraction * getContentSize().width;
    } else {
        open = true;
    }
    // The other panel is held until this slide has finished.
    zeng::RefPtr<PanelBase> next(other);
    zeng::Action* slide = zeng::Sequence::create(zeng::MoveTo::create(SlideDuration, target),
                                                 zeng::CallFunc::create([this, hide, next] {
                                                     ready = true;
                                                     // Ready is set again before this call. The second
                                                     // panel gets no follower, so the chain ends there,
                                                     // and it drops the request if it is sliding itself.
                                                     if (next)
                                                         next->HideShow(hide, nullptr);
                                                 }),
                                                 nullptr);
    slide->setTag(SlideActionTag);
    runAction(slide);
    OnHideShow();
    return open;
}

void PanelBase::CollapseAllSubpanelsButThis(SubpanelBase* keep)
{
    if (!scrollArea)
        return;
    // A sub-panel's CheckShowElements re-stacks the panel, which does not change
    // the set of children; the list is copied all the same.
    const std::vector<zeng::Node*> children = scrollArea->getChildren();
    for (zeng::Node* child : children) {
        auto* subpanel = dynamic_cast<SubpanelBase*>(child);
        // A null `keep` collapses every expanded sub-panel.
        if (!subpanel || subpanel == keep || subpanel->IsCollapsed())
            continue;
        subpanel->SetCollapsed(true);
        subpanel->CheckShowElements();
    }
}

} // namespace ZunoCtrl
