/*
 * Keeps a collapsible block's rows, its height and its neighbours in the parent panel in step, and
 * filters raw widget events down to the hooks. InitWithContent has to run first: it stores the
 * parent and makes the drop-down adapter. After that, height changes go through Resize, which
 * restacks the rows and then has the parent measure and place its sub-panels again. The collapsed
 * flag links both halves: a touch on the title flips it, and CalculateHeight reads it.
 */
#include "properties/SubpanelBase.h"

#include "engine/Label.h"
#include "properties/PanelBase.h"
#include "ui/Colors.h"
#include "ui/ControlWithBackground.h"

namespace ZunoCtrl {

const char* const SubpanelBase::BackgroundPicture = "leftMenuPanel.png";

namespace {

// Background of a disabled menu.
const zeng::Color3B DisabledMenuColor(166, 166, 166);

} // namespace

// --- Drop-down adapter -----------------------------------------------------------

void SubpanelBase::DropDownMenuCallbackSubPanel::OnSizeChanged(float, float)
{
    // The reported width and height are not used: UpdateLayout measures the visible children again
    // when the sub-panel is expanded.
    subpanel->UpdateLayout();
}

void SubpanelBase::DropDownMenuCallbackSubPanel::OnSelectItem(DropDownMenu* menu)
{
    subpanel->OnDropDownSelectionChange(menu);
}

// --- Building ----------------------------------------------------------------------

SubpanelBase::~SubpanelBase()
{
    // The menus keep a pointer to the adapter: they go first.
    removeAllChildren();
}

void SubpanelBase::InitWithContent(PanelBase* newParent, const zeng::Size& size)
{
    parent = newParent;
    setClippingEnabled(true);
    collapsed = true;
    // The adapter has to exist before CreateControls(), because GetDropDownCallback() returns null
    // until then and a menu made there may ask for it.
    dropDownCallback = std::make_unique<DropDownMenuCallbackSubPanel>(this);
    setContentSize(size);
    setBackgroundColorType(zeng::Layout::BackgroundColorType::NONE);
    setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    // These virtual calls reach the concrete sub-panel because the object is fully constructed by
    // now; from this class's constructor they could not. Controls come first, since the other two
    // calls work on them.
    CreateControls();
    PositionElements();
    CheckShowElements();
    setBackgroundImage(BackgroundPicture);
    setBackgroundImageScale9Enabled(true);
    // The size is known only once the picture is set. The stretchable centre is what the 20-pixel
    // borders leave: a 100 x 60 picture gives the rectangle (20, 20, 60, 20).
    const zeng::Size picture = getBackgroundImageTextureSize();
    setBackgroundImageCapInsets(zeng::Rect(20.0f, 20.0f, picture.width - 40.0f, picture.height - 40.0f));
}

// --- Heights -------------------------------------------------------------------------

void SubpanelBase::UpdateLayout()
{
    CalculateHeight();
    PositionElements();
    if (parent) {
        parent->CalculateInnerHeight();
        parent->PlaceSubPanels();
    }
}

void SubpanelBase::CalculateHeight()
{
    float height = CollapsedHeight;
    if (!collapsed) {
        float sum = 0.0f;
        float lastY = -1.0f;
        // Children of one row must follow each other in the child list and have exactly the same
        // y; the first visible one gives the row its height. With heights 32 and 20 at y 90, then
        // 32.5 at y 58, and a padding of 5, the sum goes 32, 32, 64 and the height is 74.
        for (zeng::Node* child : getChildren()) {
            if (!child->isVisible())
                continue;
            const float y = child->getPositionY();
            if (y == lastY)
                continue;
            // The fraction is dropped at every addition, not once at the end: two rows of 31.5
            // give 31, then 62.
            sum = float(int(sum + child->getContentSize().height));
            lastY = y;
        }
        height = sum + 2.0f * float(GetYPadding());
    }
    Resize(height);
}

void SubpanelBase::Resize(float height)
{
    // The size is set before PositionElements() so that rows stacked from the top start from the
    // new height.
    setContentSize(zeng::Size(getContentSize().width, height));
    PositionElements();
    if (parent) {
        parent->CalculateInnerHeight();
        parent->PlaceSubPanels();
    }
}

void SubpanelBase::updateTweenAction(float value, const std::string& key)
{
    if (key == "height")
        Resize(value);
}

// --- Elements ------------------------------------------------------------------------

void SubpanelBase::HideElement(zeng::Node* node, bool hide)
{
    if (node)
        node->setVisible(!hide);
}

void SubpanelBase::EnableElement(zeng::Widget* widget, bool enable)
{
    if (!widget)
        return;
    widget->setEnabled(enable);
    // A caption takes its touches on its label.
    if (auto* caption = dynamic_cast<TextWithBackground*>(widget)) {
        if (zeng::Label* label = caption->GetLabel())
            label->setEnabled(enable);
    }
    if (auto* menu = dynamic_cast<DropDownMenu*>(widget))
        menu->setBackgroundColor(enable ? Colors::Instance()->GetUIColor(UI_HIGHLIGHT) : DisabledMenuColor);
}

// --- Event adapters --------------------------------------------------------------------

void SubpanelBase::TouchEventCallback(zeng::Ref* sender, zeng::Widget::TouchEventType type)
{
    auto* node = dynamic_cast<zeng::Node*>(sender);
    if (!node)
        return;
    // Holds a reference until the method returns, so that a hook or the parent may release the
    // sub-panel without the rest of this method running on a destroyed object.
    zeng::RefPtr<SubpanelBase> keep(this);
    if (node->getTag() == TitleTag) {
        // Reacting to one phase of the touch makes a tap toggle once; its later phases end here.
        if (type != zeng::Widget::TouchEventType::BEGAN)
            return;
        const bool wasCollapsed = collapsed;
        // The flag changes before the parent is called, so the parent already finds this sub-panel
        // expanded. Collapsing leaves the other sub-panels as they are.
        collapsed = !collapsed;
        if (wasCollapsed && parent)
            parent->CollapseAllSubpanelsButThis(this);
        CheckShowElements();
        return;
    }
    if (type != zeng::Widget::TouchEventType::ENDED)
        return;
    // A touch that scrolled the panel is a drag of the panel, not a tap on the
    // element it started on.
    if (parent && parent->GetScrollArea() && parent->GetScrollArea()->isScrolledThisTouch())
        return;
    OnTouchEventBegan(node);
}

void SubpanelBase::ListviewItemEvent(zeng::Ref* sender, zeng::ListView::EventType type)
{
    auto* list = dynamic_cast<zeng::ListView*>(sender);
    if (!list)
        return;
    if (zeng::Widget* item = list->getItem(list->getCurSelectedIndex()))
        item->setHighlighted(true);
    // Other list events still renew the highlight above, but do not report the selection again.
    if (type == zeng::ListView::EventType::ON_SELECTED_ITEM_START)
        OnListViewItemSelected(list);
}

void SubpanelBase::TextFieldEventCallback(zeng::Ref* sender, zeng::TextField::EventType type)
{
    auto* field = dynamic_cast<zeng::TextField*>(sender);
    if (!field)
        return;
    zeng::RefPtr<SubpanelBase> keep(this);
    if (type == zeng::TextField::EventType::ATTACH_WITH_IME)
        OnTextInputStarted(field);
    else if (type == zeng::TextField::EventType::DETACH_WITH_IME)
        OnTextInput(field);
}

void SubpanelBase::CheckBoxEventCallback(zeng::Ref* sender, CheckBoxEvent type)
{
    auto* box = dynamic_cast<zeng::Widget*>(sender);
    if (!box)
        return;
    OnCheckEvent(box, type == CheckBoxEvent::SELECTED);
}

// --- Default hooks -----------------------------------------------------------------------

void SubpanelBase::OnCheckEvent(zeng::Widget*, bool) {}
// Empty defaults let a concrete sub-panel override just the events it uses.
void SubpanelBase::OnTextInput(zeng::TextField*) {}
void SubpanelBase::OnTouchEventBegan(zeng::Node*) {}
void SubpanelBase::OnTouchEventEnded(zeng::Node*) {}
void SubpanelBase::OnListViewItemSelected(zeng::ListView*) {}
void SubpanelBase::CheckShowElements() {}
void SubpanelBase::OnDropDownSelectionChange(DropDownMenu*) {}
void SubpanelBase::Update() {}
void SubpanelBase::OnTextInputStarted(zeng::TextField*) {}

// --- Layout helpers ------------------------------------------------------------------------

void CreateLabelWithBackground(SubpanelBase* subpanel, TextWithBackground** out, int tag, const zeng::Rect& rect,
                               const std::string& text, const std::string& fontPath, int fontSize, bool isTitle)
{
    TextWithBackground* caption = TextWithBackground::CreateText(tag, rect, text, fontPath, fontSize);
    if (out)
        *out = caption;
    if (!caption)
        return;
    Colors* colors = Colors::Instance();
    // The lambda holds a plain pointer and no reference, so the sub-panel has to outlive the
    // caption's touches.
    auto callback = [subpanel](zeng::Ref* sender, zeng::Widget::TouchEventType type) {
        subpanel->TouchEventCallback(sender, type);
    };
    // This flag picks the look and the callback only. TouchEventCallback recognises a title by its
    // tag, so a title must also be given TitleTag to toggle.
    if (isTitle) {
        caption->setBackgroundColor(colors->GetUIColor(UI_TITLE_BACKGROUND));
        caption->AddTouchCallback(callback);
        return;
    }
    caption->setBackgroundColor(colors->GetUIColor(UI_LABEL_GRADIENT_START), colors->GetUIColor(UI_LABEL_GRADIENT_END));
    if (tag != -1)
        caption->AddTouchCallback(callback);
}

void DoPosition(zeng::Node* node, float& x, float& y)
{
    if (!node || !node->isVisible())
        return;
    // y points upwards: a node 32 high placed at y 100 leaves y at 68 for the next one. x is never
    // changed.
    node->setPosition(zeng::Vec2(x, y));
    y -= node->getContentSize().height;
}

} // namespace ZunoCtrl
