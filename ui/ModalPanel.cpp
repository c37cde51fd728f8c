/*
 * Puts a pop-up on a window-sized veil over the running scene and removes both again after a
 * touch. init sets up the veil and asks the virtual CreatePanel for the pop-up, so a dialog can
 * supply its own while sharing the veil, the animations and the closing. A message box is built
 * with placeholder text first; SetMessage then measures the real text and lays out the pop-up
 * again. Touches on the veil and the pop-up meet in OnTouch, which leads to Close, where the
 * closing flag lets the removal start once.
 */
#include "ui/ModalPanel.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/TextField.h"
#include "ui/Colors.h"
#include "ui/FittedLabel.h"

#include <algorithm>
#include <cmath>

namespace ZunoCtrl {

ModalPanel* ModalPanel::create()
{
    return zeng::createAutoreleased<ModalPanel>();
}

// No pointer is handed back: init has already added the box to the running scene, and its own
// touch listeners close it.
void ModalPanel::CreateModalPanel(const std::string& message)
{
    ModalPanel* modal = create();
    if (modal)
        modal->SetMessage(message);
}

void ModalPanel::SetMessage(const std::string& message)
{
    auto* label = dynamic_cast<FittedLabel*>(messageLabel);
    if (!label || !popupLayout)
        return;
    // The text has to be set before the height is measured below.
    label->setString(message);

    const zeng::Size& window = getContentSize();
    const float textWidth = PopupWidth - 2.0f * LineMargin;
    // The lines keep a margin of the pop-up's height too.
    const float needed = label->GetWrappedHeight(textWidth) + 6.0f * TextMargin;
    // Never below PopupHeight, so a window too low for both margins still gets the normal 250 high
    // box.
    const float tallest = std::max(PopupHeight, window.height - 2.0f * WindowMargin);
    // In a window 640 high, text wrapped to 400 needs 460, which lies between 250 and 608 and is
    // used as it is.
    const float height = std::min(std::max(needed, PopupHeight), tallest);
    popupLayout->setContentSize(zeng::Size(PopupWidth, height));
    label->setContentSize(zeng::Size(textWidth, height - 2.0f * TextMargin));
    label->setPosition(zeng::Vec2(PopupWidth * 0.5f, height * 0.5f));

    if (panel == popupLayout) {
        // Centred at two thirds of the window's height, unless that puts the top
        // of a tall pop-up outside the window.
        float y = float(window.height * 2.0 / 3.0);
        // With height 460 in a window of 640, two thirds is about 427, but the limit is 640 - 16 -
        // 230 = 394, which leaves the top edge 16 below the window's.
        y = std::min(y, window.height - WindowMargin - height * 0.5f);
        // Keeps the bottom edge inside as well. When both margins don't fit, the spare space is
        // halved: a 250 box in a 270 window is centred at 135.
        y = std::max(y, height * 0.5f + std::min(WindowMargin, (window.height - height) * 0.5f));
        panel->setPosition(zeng::Vec2(float(window.width * 0.5), y));
    }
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

    // Runs after the veil has its size, so an override can already rely on getContentSize.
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
    // The insets leave borders of 15 and 23 across and 13 and 25 down, 38 in each direction; a
    // picture no larger than that has no centre left to stretch.
    if (picture.width > 38.0f && picture.height > 38.0f)
        popup->setBackgroundImageCapInsets(zeng::Rect(15.0f, 13.0f, picture.width - 38.0f, picture.height - 38.0f));
    popup->setAnchorPoint(zeng::Vec2::ANCHOR_MIDDLE);
    popup->setContentSize(zeng::Size(PopupWidth, PopupHeight));

    Colors* colors = Colors::Instance();
    const float fontSize = float(colors->GetFontSize(FONT_MESSAGE));
    FittedLabel* label = FittedLabel::create("text", colors->GetFontPath(FONT_PANEL_TITLE), fontSize);
    if (label) {
        label->SetWrapping(true);
        label->SetMinimumFontSize(std::floor(fontSize * MinimumFontScale));
        popup->addChild(label);
        const zeng::Size& size = popup->getContentSize();
        label->ignoreContentAdaptWithSize(false);
        label->setTextHorizontalAlignment(zeng::TextHAlignment::Center);
        label->setAnchorPoint(zeng::Vec2::ANCHOR_MIDDLE);
        label->setTextVerticalAlignment(zeng::TextVAlignment::Center);
        label->setContentSize(zeng::Size(size.width - 2.0f * TextMargin, size.height - 2.0f * TextMargin));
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
    // CreatePanel here sets no tag, so touching the message box itself closes it too.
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
    // The fade lasts 0.2 s against 0.15 s for the shrinking, so the pop-up is gone before removal.
    // Leaving the parent comes last because it may release this panel.
    runAction(zeng::Sequence::create(zeng::FadeOut::create(FadeDuration), zeng::CallFunc::create([this] {
                                         removeAllChildren();
                                         removeFromParentAndCleanup(true);
                                     }),
                                     nullptr));
}

} // namespace ZunoCtrl
