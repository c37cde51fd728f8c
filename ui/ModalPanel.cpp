#include "ui/ModalPanel.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/TextField.h"
#include "ui/Colors.h"

namespace ZunoCtrl {

ModalPanel* ModalPanel::create()
{
    return zeng::createAutoreleased<ModalPanel>();
}

void ModalPanel::CreateModalPanel(const std::string& message)
{
    ModalPanel* modal = create();
    if (modal && modal->messageLabel)
        modal->messageLabel->setString(message);
}

bool ModalPanel::init()
{
    if (!zeng::Layout::init())
        return false;

    // The veil starts transparent and fades in; it takes every touch that
    // begins anywhere on the window, so nothing beneath it receives one.
    setOpacity(0);
    setTouchEnabled(true);
    setBackgroundColor(zeng::Color3B::BLACK);
    setBackgroundColorOpacity(100);

    zeng::Director* director = zeng::Director::getInstance();
    zeng::Size window = director->getVisibleSize();
    setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    setPosition(zeng::Vec2(0.0f, window.height));
    setContentSize(window);

    addTouchEventListener([this](zeng::Ref* sender, zeng::Widget::TouchEventType type) { OnTouch(sender, type); });

    panel = CreatePanel();

    if (zeng::Scene* scene = director->getRunningScene())
        scene->addChild(this);

    if (panel) {
        const zeng::Size& size = getContentSize();
        panel->setPosition(zeng::Vec2(float(size.width * 0.5), float(size.height * 2.0 / 3.0)));
        if (auto* layout = dynamic_cast<zeng::Layout*>(panel)) {
            layout->setTouchEnabled(true);
            layout->addTouchEventListener(
                [this](zeng::Ref* sender, zeng::Widget::TouchEventType type) { OnTouch(sender, type); });
        }
        panel->setScale(0.0f);
        panel->runAction(zeng::ScaleTo::create(ScaleDuration, 1.0f));
    }
    runAction(zeng::FadeIn::create(FadeDuration));
    return true;
}

zeng::Node* ModalPanel::CreatePanel()
{
    zeng::Layout* popup = zeng::Layout::create();
    if (!popup)
        return nullptr;
    popup->setBackgroundImage("popupPanel.png");
    popup->setBackgroundImageScale9Enabled(true);
    zeng::Size picture = popup->getBackgroundImageTextureSize();
    if (picture.width > 38.0f && picture.height > 38.0f)
        popup->setBackgroundImageCapInsets(zeng::Rect(15.0f, 13.0f, picture.width - 38.0f, picture.height - 38.0f));
    popup->setAnchorPoint(zeng::Vec2::ANCHOR_MIDDLE);
    popup->setContentSize(zeng::Size(378.0f, 250.0f));

    Colors* colors = Colors::Instance();
    zeng::Label* label = zeng::Label::create("text", colors->GetFontPath(FONT_PANEL_TITLE),
                                             float(colors->GetFontSize(FONT_MESSAGE)));
    if (label) {
        popup->addChild(label);
        const zeng::Size& size = popup->getContentSize();
        label->ignoreContentAdaptWithSize(false);
        label->setTextHorizontalAlignment(zeng::TextHAlignment::Center);
        label->setAnchorPoint(zeng::Vec2::ANCHOR_MIDDLE);
        label->setTextVerticalAlignment(zeng::TextVAlignment::Center);
        label->setContentSize(zeng::Size(size.width - 20.0f, size.height - 20.0f));
        label->setPosition(zeng::Vec2(size.width * 0.5f, size.height * 0.5f));
        label->setTextColor(zeng::Color4B(colors->GetUIColor(UI_MODAL_TEXT), 255));
        messageLabel = label;
    }

    addChild(popup);
    popupLayout = popup;
    return popup;
}

void ModalPanel::SetCallback(LoadSavePanelBaseCallback*)
{
}

void ModalPanel::OnTouch(zeng::Ref* sender, zeng::Widget::TouchEventType type)
{
    if (type != zeng::Widget::TouchEventType::BEGAN)
        return;
    auto* node = dynamic_cast<zeng::Node*>(sender);
    if (node && node->getTag() == PopupTag)
        return;
    Close();
}

void ModalPanel::Close()
{
    // The veil keeps swallowing touches while it fades out; a touch on it
    // then must not start a second removal.
    if (closing)
        return;
    closing = true;

    zeng::Director* director = zeng::Director::getInstance();
    if (zeng::TextField* field = zeng::TextField::getAttachedField())
        field->detachWithIME();
    if (director->isKeyboardVisible())
        director->setKeyboardVisible(false);

    if (panel)
        panel->runAction(zeng::ScaleTo::create(ScaleDuration, 0.0f));
    runAction(zeng::Sequence::create(zeng::FadeOut::create(FadeDuration), zeng::CallFunc::create([this] {
                                         removeAllChildren();
                                         removeFromParentAndCleanup(true);
                                     }),
                                     nullptr));
}

} // namespace ZunoCtrl
