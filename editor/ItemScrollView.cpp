/*
 * Lays out the palette panel and turns touches on its type buttons into start, move and end calls
 * on the main scene. InitWithContent creates the scroll area through DoInit, places the tongue and
 * delete button, then appends one button per control type. A touch on a type button goes through
 * DragItemOnTouchEvent, which filters it and picks the type by tag, to DoDragItemOnTouchEvent,
 * which runs the drag. dragStartPoint and dragLeftColumn carry the state of a touch from its BEGAN
 * to its end, and ready keeps slides from overlapping.
 */
#include "editor/ItemScrollView.h"

#include "editor/MainScene.h"
#include "editor/PaletteEntry.h"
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
    // Both failures end as null: a null from create passes straight through, and an init that
    // fails does so before the view is added to the scene.
    if (view && !view->InitWithContent(scene, rect))
        return nullptr;
    return view;
}

void ItemScrollView::DoInit(MainScene* scene, const zeng::Rect& rect) {
    mainScene = scene;
    setContentSize(rect.size);
    // With the anchor at the top-left corner, setPosition places that corner. Heights still count
    // upwards from the bottom, here and for the children.
    setAnchorPoint(zeng::Vec2(0.0f, 1.0f));
    setPosition(rect.origin);
    scrollArea = zeng::ScrollView::create();
    // There is no return value to report this, so InitWithContent tests scrollArea itself after
    // the call.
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
    // A null scene is accepted: the palette is then built without a parent, and the button
    // listener and the drag code check for null themselves.
    if (scene)
        scene->addChild(this, ZOrder);

    setBackgroundImage("panelRight.png");
    setBackgroundImageScale9Enabled(true);
    const zeng::Size picture = getBackgroundImageTextureSize();
    setBackgroundImageCapInsets(zeng::Rect(0.0f, 0.0f, picture.width, picture.height));

    const double W = rect.size.width;
    const double H = rect.size.height;
    // m is the side margin, e the width left for the buttons and f the top edge of the delete
    // button. For a palette of 100 by 400, m is 9.48, e is 75.84 and f is 393.92.
    const float m = F(W * 0.948 * 0.1);
    const float e = F(W * 0.948 - 2.0 * m);
    const float f = F(H * 0.9904 - H * 0.056 * 0.1);
    // The area's top lies 1.1 e below f, which leaves a gap of 0.1 e under the delete button of
    // height e. In the 100 by 400 example the top is at about 310.5 and the height about 292.9, so
    // the bottom ends near 17.6.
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
        // The right edge of the tongue falls at 0.052 W, so most of it sticks out to the left of
        // the panel. HideShow leaves just that strip of the panel on screen, so the two factors
        // must change together.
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
        // Centring on 1.052 W / 2 gives the same left edge as the scroll area: for W = 100, 52.6 -
        // 37.92 = 14.68, which is also m + 0.052 W.
        deleteButton->setPosition(zeng::Vec2(F(W * 1.052 * 0.5 - e * 0.5), f));
        deleteButton->addTouchEventListener(sceneListener);
        addChild(deleteButton, ButtonZOrder, DeleteTag);
    }

    // The order of these calls is the order of the column from top to bottom, since each call
    // appends below the buttons already there.
    AddButtonToScrollView<ItemSlider>();
    AddButtonToScrollView<ItemPad>();
    AddButtonToScrollView<ItemKnob>();
    AddButtonToScrollView<ItemSwitch>();
    AddButtonToScrollView<ItemWheel>();
    AddButtonToScrollView<ItemKeyboard>();
    return true;
}

template <class T>
void ItemScrollView::AddButtonToScrollView() {
    if (!scrollArea)
        return;
    // The count before the new button is added serves as its index in the column.
    const size_t n = scrollArea->getChildrenCount();
    const float c = scrollArea->getContentSize().width;
    const float d = c * 0.5f;
    // Each button takes a slot of 1.5 times its width. With c = 80 the third button (n = 2) makes
    // the container 360 high; the top edges are then at 360, 240 and 120, with a gap of 40 under
    // each button.
    scrollArea->setInnerContainerSize(zeng::Size(c, static_cast<float>(n + 1) * (c + d)));
    // The height is read back rather than reused, so the positions follow what the scroll area
    // really holds.
    const float E = scrollArea->getInnerContainerSize().height;
    const std::vector<zeng::Node*> children = scrollArea->getChildren();
    // Positions count from the bottom of the container, so when it grows the earlier buttons must
    // move up to stay at its top.
    for (size_t i = 0; i < children.size(); ++i) {
        const float fi = static_cast<float>(i);
        children[i]->setPosition(zeng::Vec2(0.0f, E - d * fi - fi * children[i]->getContentSize().height));
    }
    zeng::Button* button = zeng::Button::create(PaletteEntry<T>::NormalPicture(), PaletteEntry<T>::PressedPicture());
    if (!button)
        return;
    button->setAnchorPoint(zeng::Vec2(0.0f, 1.0f));
    button->ignoreContentAdaptWithSize(false);
    button->setContentSize(zeng::Size(c, c));
    button->setTouchEnabled(true);
    const float fn = static_cast<float>(n);
    button->setPosition(zeng::Vec2(0.0f, E - fn * d - fn * c));
    SubscribeButton(button, true);
    // DragItemOnTouchEvent switches on this tag, so it must equal the TypeId of T; otherwise
    // touches on the button do nothing.
    scrollArea->addChild(button, 0, PaletteEntry<T>::Tag);
    // A scroll puts the column at its top; the container starts there too.
    scrollArea->jumpToTop();
}

void ItemScrollView::SetDirection(zeng::ScrollView::Direction direction) {
    if (scrollArea)
        scrollArea->setDirection(direction);
}

void ItemScrollView::HideShow(bool hide) {
    if (!ready)
        return;
    // Cleared until the slide ends, so a call in between is dropped and not queued. In contrast,
    // open takes its new value as the slide starts.
    ready = false;
    const float parentWidth = getParent() ? getParent()->getContentSize().width : 0.0f;
    const float width = getContentSize().width;
    zeng::Vec2 target(0.0f, getPositionY());
    const char* picture;
    if (hide) {
        // With a parent 1000 wide and a palette 100 wide, the hidden palette stands at x = 994.8
        // and the shown one at 900.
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
    // The callback follows the move in the sequence, so ready returns only once the palette has
    // arrived.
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
    // The button's position is relative to the inner container, whose origin moves as the column
    // scrolls; adding that origin gives the place in the area. The result is the top edge because
    // the type buttons are anchored there.
    return button->getPositionY() + scrollArea->getInnerContainer()->getBoundingBox().origin.y;
}

zeng::Button* ItemScrollView::GetTypeButton(int tag) const {
    // The cast also covers a tag that matches no child, since a dynamic_cast of null gives null.
    return scrollArea ? dynamic_cast<zeng::Button*>(scrollArea->getChildByTag(tag)) : nullptr;
}

void ItemScrollView::DragItemOnTouchEvent(zeng::Ref* sender, zeng::Widget::TouchEventType type) {
    auto* button = dynamic_cast<zeng::Button*>(sender);
    if (!button || !scrollArea)
        return;
    const zeng::Vec2 P = scrollArea->convertToWorldSpace(
        zeng::Vec2(0.0f, scrollArea->getContentSize().height)); // the area's top-left corner on screen
    // While the finger stays over the column it scrolls; no drag happens.
    if (type == zeng::Widget::TouchEventType::MOVED && button->getTouchMovePosition().x >= P.x)
        return;
    // Only MOVED was filtered above. BEGAN, ENDED and CANCELED get here wherever the finger is, so
    // the picture and the scroll direction are restored at the end of each touch.
    switch (button->getTag()) {
    case ItemSlider::TypeId: DoDragItemOnTouchEvent<ItemSlider>(type, button); break;
    case ItemPad::TypeId: DoDragItemOnTouchEvent<ItemPad>(type, button); break;
    case ItemKnob::TypeId: DoDragItemOnTouchEvent<ItemKnob>(type, button); break;
    case ItemSwitch::TypeId: DoDragItemOnTouchEvent<ItemSwitch>(type, button); break;
    case ItemKeyboard::TypeId: DoDragItemOnTouchEvent<ItemKeyboard>(type, button); break;
    case ItemWheel::TypeId: DoDragItemOnTouchEvent<ItemWheel>(type, button); break;
    default: break;
    }
}

template <class T>
void ItemScrollView::DoDragItemOnTouchEvent(zeng::Widget::TouchEventType type, zeng::Button* button) {
    if (!mainScene || !scrollArea)
        return;
    const zeng::Vec2 P = scrollArea->convertToWorldSpace(zeng::Vec2(0.0f, scrollArea->getContentSize().height));
    // The y stored in B is the button's top edge, not its bottom, and the start point below
    // depends on that.
    const zeng::Rect B(button->getPositionX(), RetrieveButtonYCoordInScrollview(button), button->getContentSize().width,
                       button->getContentSize().height);
    const double g = MainScene::GetGridDistance();
    const zeng::Size base = PaletteEntry<T>::BaseSize();
    switch (type) {
    case zeng::Widget::TouchEventType::BEGAN: {
        button->loadTextureNormal(PaletteEntry<T>::PressedPicture());
        // Cleared on each press, so a touch cannot inherit the state of the one before.
        dragLeftColumn = false;
        // The button's top edge is measured down from the area's top-left corner: with P.y = 500,
        // an area 300 high and the button at 240, the start is at 500 - 60 = 440.
        zeng::Vec2 start(P.x + B.origin.x, P.y - (scrollArea->getContentSize().height - B.origin.y));
        // The ghost of the type's base size is centred on the button.
        start.x -= static_cast<float>(std::trunc(base.width * g - B.size.width) * 0.5);
        // The start is the ghost's top-left corner, so a ghost larger than the button moves it
        // left and up by half the difference. A base 200 wide over a button 80 wide moves it 60 to
        // the left.
        start.y += static_cast<float>(std::trunc(base.height * g - B.size.height) * 0.5);
        dragStartPoint = start;
        // This runs on every press, before it is known whether a drag, a tap or a scroll follows.
        // A scroll ends without OnEndDragging, so the next start may come without an end in
        // between.
        mainScene->OnStartDragging<T>(start);
        break;
    }
    case zeng::Widget::TouchEventType::MOVED: {
        // Scrolling is switched off so that the column does not follow the finger while the ghost
        // does.
        SetDirection(zeng::ScrollView::Direction::NONE);
        dragLeftColumn = true;
        // The movement is measured from the start of the touch, not from the last event, so the
        // MOVED events dropped over the column leave no error. From a start of (300, 440), a
        // finger 200 to the left and 50 up gives (100, 490).
        const zeng::Vec2 moved = button->getTouchMovePosition() - button->getTouchBeganPosition();
        mainScene->OnDragging<T>(zeng::Rect(dragStartPoint.x + moved.x, dragStartPoint.y + moved.y, B.size.width,
                                            B.size.height + 2.0f * MainScene::GetUnityBase()));
        break;
    }
    case zeng::Widget::TouchEventType::ENDED:
    case zeng::Widget::TouchEventType::CANCELED: {
        // The picture and direction are restored before the early break below, so a scroll or a
        // cancelled touch also leaves the column ready for use.
        button->loadTextureNormal(PaletteEntry<T>::NormalPicture());
        SetDirection(zeng::ScrollView::Direction::VERTICAL);
        const bool scrolled = scrollArea->isScrolledThisTouch();
        if (!dragLeftColumn) {
            // A tap (released on the button without scrolling the column) drops
            // the control where its ghost starts, through the same check as a
            // drop; a scroll of the column or a finger that slid off drops
            // nothing.
            if (type != zeng::Widget::TouchEventType::ENDED || scrolled)
                break;
            mainScene->OnDragging<T>(zeng::Rect(dragStartPoint.x, dragStartPoint.y, B.size.width,
                                                B.size.height + 2.0f * MainScene::GetUnityBase()));
        }
        dragLeftColumn = false;
        // A touch that had left the column gets here on CANCELED as well as on ENDED, and both end
        // the drag in the same way.
        mainScene->OnEndDragging<T>();
        break;
    }
    }
}

} // namespace ZunoCtrl
