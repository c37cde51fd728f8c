#include "properties/PropertiesPanel.h"

#include "editor/MainScene.h"
#include "engine/Button.h"
#include "engine/ScrollView.h"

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
    const float reach = w * 0.915f;
    const float b = reach * 0.25f * 0.7f;
    const zeng::Size tongueSize(b * 1.22f * 1.3f, b * 1.26f * 1.3f);
    const float gap = (reach - 4.0f * b) / 5.0f;
    const float y0 = h * 0.99f - h * 0.058f * 0.1f;

    setBackgroundImage(BackgroundPicture);
    setBackgroundImageScale9Enabled(true);
    const zeng::Size picture = getBackgroundImageTextureSize();
    setBackgroundImageCapInsets(zeng::Rect(0.0f, 0.0f, picture.width, picture.height));

    scrollArea->setContentSize(zeng::Size(reach - 2.0f * gap, h * 0.82f));
    scrollArea->setPosition(zeng::Vec2(gap, y0 - 1.5f * b));

    currentItem = nullptr;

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

    UpdateSubpanels();
}

void PropertiesPanel::UpdateSubpanels()
{
    InitLayout();
}

void PropertiesPanel::OnHideShow()
{
    if (!tongue)
        return;
    const char* picture = open ? TongueOpenedPicture : TongueClosedPicture;
    tongue->loadTextures(picture, picture);
}

void PropertiesPanel::Update(SubjectSimple*, ZUNOC_EVENTS event)
{
    if (event == EVENT_DETACHED)
        currentItem = nullptr;
    if (open)
        UpdateSubpanels();
}

void PropertiesPanel::UpdateEditButton(bool editMode)
{
    if (!editButton)
        return;
    const char* picture = editMode ? EditModePicture : PlayModePicture;
    editButton->loadTextures(picture, picture);
}

void PropertiesPanel::UpdateDevicesMenu() {}

void PropertiesPanel::UpdateOSCInfo() {}

MultiSender* PropertiesPanel::GetCurrentSender() const
{
    return nullptr;
}

void PropertiesPanel::BeginTyping()
{
    typing = true;
    typingItem = currentItem;
}

ItemBase* PropertiesPanel::TypingTarget() const
{
    return typing && IsOnCanvas(typingItem) ? typingItem : nullptr;
}

void PropertiesPanel::EndTyping()
{
    typing = false;
    typingItem = nullptr;
    typingItemRef.reset();
}

bool PropertiesPanel::IsOnCanvas(const ItemBase* item) const
{
    return item != nullptr;
}

bool PropertiesPanel::SetCurrentItem(ItemBase* item)
{
    if (item == currentItem)
        return false;
    currentItem = item;
    return true;
}

} // namespace ZunoCtrl
