#pragma once
// A titled, collapsible block of a side panel (PanelBase). It sizes itself to
// its visible rows, turns the engine's widget events into a small set of
// overridable hooks and relays the events of its drop-down menus. The element
// tagged TitleTag is its title row: a touch on it collapses or expands the
// sub-panel. Interface thread only.
//
// Also the two layout helpers every settings sub-panel uses:
// CreateLabelWithBackground (captions and titles) and DoPosition (stacking).
#include "engine/Action.h"
#include "engine/ScrollView.h"
#include "engine/TextField.h"
#include "engine/Widget.h"
#include "ui/DropDownMenu.h"

#include <memory>
#include <string>

namespace ZunoCtrl {

class PanelBase;
class TextWithBackground;

class SubpanelBase : public zeng::Layout, public zeng::ActionTweenDelegate {
public:
    // Tag of the title row.
    static constexpr int TitleTag = 13;
    // Height of a collapsed sub-panel (its title row).
    static constexpr float CollapsedHeight = 32.0f;
    // Background picture (nine-slice, 20-pixel borders).
    static const char* const BackgroundPicture;

    // Events of a check box, for CheckBoxEventCallback.
    enum class CheckBoxEvent { SELECTED, UNSELECTED };

    // The DropDownMenuCallback handed to the sub-panel's menus: a size change
    // lays the sub-panel out again, a pick goes to OnDropDownSelectionChange.
    class DropDownMenuCallbackSubPanel : public DropDownMenuCallback {
    public:
        explicit DropDownMenuCallbackSubPanel(SubpanelBase* subpanel) : subpanel(subpanel) {}
        void OnSizeChanged(float width, float height) override;
        void OnSelectItem(DropDownMenu* menu) override;

    private:
        SubpanelBase* subpanel;
    };

    ~SubpanelBase() override;

    // Stores the parent, clips to its rectangle, starts collapsed, takes the
    // size, then CreateControls(), PositionElements(), CheckShowElements(), and
    // sets the background picture. The parent adds the sub-panel afterwards.
    void InitWithContent(PanelBase* parent, const zeng::Size& size);

    // CalculateHeight(), PositionElements(), then the parent's inner height and
    // stacking.
    void UpdateLayout();
    // Collapsed: CollapsedHeight. Expanded: the heights of the visible rows
    // (children on the row of the previously counted child add nothing) plus
    // twice GetYPadding(). Then Resize.
    void CalculateHeight();
    // New height, PositionElements(), then the parent's inner height and stacking.
    void Resize(float height);

    // Makes the node invisible (hide) or visible; a null node is ignored.
    void HideElement(zeng::Node* node, bool hide);
    // Enables the widget for touches or not; a menu also shows it by its
    // background (highlight when enabled, grey when disabled).
    void EnableElement(zeng::Widget* widget, bool enable);

    PanelBase* GetParent() const { return parent; }
    bool IsCollapsed() const { return collapsed; }
    void SetCollapsed(bool value) { collapsed = value; }
    DropDownMenuCallback* GetDropDownCallback() const { return dropDownCallback.get(); }

    // --- Event adapters, registered as listeners of the sub-panel's widgets ---
    // Title row: toggles on touch-down (expanding collapses the others). Any
    // other element: OnTouchEventBegan when a touch ends on it, unless the touch
    // scrolled the panel around it.
    void TouchEventCallback(zeng::Ref* sender, zeng::Widget::TouchEventType type);
    void ListviewItemEvent(zeng::Ref* sender, zeng::ListView::EventType type);
    // Typing starts when the keyboard attaches and is applied when it detaches.
    void TextFieldEventCallback(zeng::Ref* sender, zeng::TextField::EventType type);
    void CheckBoxEventCallback(zeng::Ref* sender, CheckBoxEvent type);

    // --- Hooks of the concrete sub-panels ---
    virtual void CreateControls() = 0;
    virtual int GetYPadding() = 0;
    virtual void OnCheckEvent(zeng::Widget* checkBox, bool selected);
    // The keyboard has detached from the field.
    virtual void OnTextInput(zeng::TextField* field);
    // A touch on an element (other than the title) has ended on it.
    virtual void OnTouchEventBegan(zeng::Node* node);
    virtual void OnTouchEventEnded(zeng::Node* node);
    virtual void OnListViewItemSelected(zeng::ListView* list);
    // Shows or hides the rows for the collapsed state and the selected control.
    virtual void CheckShowElements();
    // Stacks the visible elements from the top.
    virtual void PositionElements() = 0;
    virtual void OnDropDownSelectionChange(DropDownMenu* menu);
    // Loads the state of the selected control.
    virtual void Update();
    // "height" resizes the sub-panel (a height tween animates it).
    void updateTweenAction(float value, const std::string& key) override;
    // The keyboard has attached to the field (typing begins).
    virtual void OnTextInputStarted(zeng::TextField* field);

protected:
    PanelBase* parent = nullptr;
    std::unique_ptr<DropDownMenuCallbackSubPanel> dropDownCallback;
    bool collapsed = true;
};

// Creates a caption (TextWithBackground) into *out. A title (isTitle) gets the
// title background and the sub-panel's TouchEventCallback; any other caption a
// gradient background and the callback only when its tag is not -1. The caller
// adds it to the sub-panel.
void CreateLabelWithBackground(SubpanelBase* subpanel, TextWithBackground** out, int tag, const zeng::Rect& rect,
                               const std::string& text, const std::string& fontPath, int fontSize, bool isTitle);

// Places a visible node at (x, y) (its top-left corner) and lowers y by its
// height; a hidden or missing node stays where it is and y is unchanged.
void DoPosition(zeng::Node* node, float& x, float& y);

} // namespace ZunoCtrl
