#include "editor/ItemScrollView.h"

#include "editor/MainScene.h"
#include "engine/Action.h"
#include "engine/Button.h"

#include <cmath>

namespace ZunoCtrl {

zeng::Vec2 ItemScrollView::dragStartPoint;

namespace {

// Products are formed in double precision and stored as floats.
float F(double value) { return static_cast<float>(value); }

} // namespace

ItemScrollView* ItemScrollView::create() { return zeng::createAutoreleased<ItemScrollView>(); }

ItemScrollView* ItemScrollView::CreateCustomScrollView(MainScene* scene, const zeng::Rect& rect) {
    ItemScrollView* view = create();
    if (view && !view->InitWithContent(scene, rect))
        return nullptr;
    return view;
}

void ItemScrollView::DoInit(MainScene* scene, const zeng::Rect& rect) {
    mainScene = scene;
    setContentSize(rect.size);
    setAnchorPoint(zeng::Vec2(0.0f, 1.0f));
    setPosition(rect.origin);
    scrollArea = zeng::ScrollView::create();
    if (!scrollArea)
        return;
    scrollArea->setBackgroundColorType(zeng::Layout::BackgroundColorType::NONE);
    scrollArea->setInertiaScrollEnabled(true);
    scrollArea->setAnchorPoint(zeng::Vec2(0.0f, 1.0f));
    addChild(scrollArea);
}

bool ItemScrollView::InitWithContent(MainScene* scene, const zeng::Rect& rect) {
    open = false;
    ready = true;
    DoInit(scene, rect);
    if (!scrollArea)
        return false;
    if (scene)
        scene->addChild(this, ZOrder);

    setBackgroundImage("panelRight.png");
    setBackgroundImageScale9Enabled(true);
    const zeng::Size picture = getBackgroundImageTextureSize();
    setBackgroundImageCapInsets(zeng::Rect(0.0f, 0.0f, picture.width, picture.height));

    const double W = rect.size.width;
    const double H = rect.size.height;
    const float m = F(W * 0.948 * 0.1);
    const float e = F(W * 0.948 - 2.0 * m);
    const float f = F(H * 0.9904 - H * 0.056 * 0.1);
    scrollArea->setContentSize(zeng::Size(e, F(f - 1.2 * e - 0.025 * H)));
    scrollArea->setPosition(zeng::Vec2(F(m + 0.052 * W), F(f - 1.1 * e)));
    scrollArea->setDirection(zeng::ScrollView::Direction::VERTICAL);

    auto sceneListener = [scene](zeng::Ref* sender, zeng::Widget::TouchEventType type) {
        if (scene)
            scene->touchEvent(sender, type);
    };

    const float k = F(W * 0.948 * 0.25 * 0.7);
    tongue = zeng::Button::create("rightPanelTongueClosed.png", "rightPanelTongueClosed.png");
    if (tongue) {
        tongue->setAnchorPoint(zeng::Vec2(0.0f, 1.0f));
        tongue->setTouchEnabled(true);
        tongue->ignoreContentAdaptWithSize(false);
        const zeng::Size size(F(k * 1.22 * 3.0), F(k * 1.26 * 3.0));
        tongue->setContentSize(size);
        tongue->setPosition(zeng::Vec2(F(0.052 * W - size.width), F(H * 0.9904 + size.height * 0.033)));
        tongue->addTouchEventListener(sceneListener);
        addChild(tongue, ButtonZOrder, TongueTag);
    }

    deleteButton = zeng::Button::create("deleteDefault.png", "deleteHover.png");
    if (deleteButton) {
        deleteButton->setAnchorPoint(zeng::Vec2(0.0f, 1.0f));
        deleteButton->setTouchEnabled(true);
        deleteButton->ignoreContentAdaptWithSize(false);
        deleteButton->setContentSize(zeng::Size(e, e));
        deleteButton->setPosition(zeng::Vec2(F(W * 1.052 * 0.5 - e * 0.5), f));
        deleteButton->addTouchEventListener(sceneListener);
        addChild(deleteButton, ButtonZOrder, DeleteTag);
    }
    return true;
}

void ItemScrollView::SetDirection(zeng::ScrollView::Direction direction) {
    if (scrollArea)
        scrollArea->setDirection(direction);
}

void ItemScrollView::HideShow(bool hide) {
    if (!ready)
        return;
    ready = false;
    const float parentWidth = getParent() ? getParent()->getContentSize().width : 0.0f;
    const float width = getContentSize().width;
    zeng::Vec2 target(0.0f, getPositionY());
    const char* picture;
    if (hide) {
        target.x = F(parentWidth - 0.052 * width);
        picture = "rightPanelTongueClosed.png";
        open = false;
    } else {
        target.x = parentWidth - width;
        picture = "rightPanelTongueOpened.png";
        open = true;
    }
    if (tongue)
        tongue->loadTextures(picture, picture);
    runAction(zeng::Sequence::create(zeng::MoveTo::create(SlideDuration, target),
                                     zeng::CallFunc::create([this] { ready = true; }), nullptr));
}

void ItemScrollView::SubscribeButton(zeng::Button* button, bool drag) {
    if (!button || !drag)
        return;
    button->addTouchEventListener(
        [this](zeng::Ref* sender, zeng::Widget::TouchEventType type) { DragItemOnTouchEvent(sender, type); });
}

float ItemScrollView::RetrieveButtonYCoordInScrollview(zeng::Widget* button) {
    if (!button || !scrollArea)
        return 0.0f;
    return button->getPositionY() + scrollArea->getInnerContainer()->getBoundingBox().origin.y;
}

zeng::Button* ItemScrollView::GetTypeButton(int tag) const {
    return scrollArea ? dynamic_cast<zeng::Button*>(scrollArea->getChildByTag(tag)) : nullptr;
}

void ItemScrollView::DragItemOnTouchEvent(zeng::Ref* sender, zeng::Widget::TouchEventType type) {
    (void)sender;
    (void)type;
}

} // namespace ZunoCtrl
