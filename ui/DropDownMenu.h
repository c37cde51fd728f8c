#pragma once
// The selector of the properties sub-panels: a box one row high showing the
// selected row that expands in place into a scrollable list when tapped;
// tapping a row closes the list again and reports the choice. The colour
// variant shows solid swatches instead of text rows.
//
// Two indices are used: the data index is a position in `rows` (hidden rows
// count), the row index is a position among the rows shown in the list.
// Callers speak in data indices.
#include "engine/Action.h"
#include "engine/ScrollView.h"

#include <string>
#include <vector>

namespace ZunoCtrl {

struct DropDownMenuData {
    zeng::Color3B rowColor;  // text colour of a text row, swatch colour of a colour row
    std::string rowText;     // label of a text row
    bool hidden = false;     // taken out of the list (see HideItem)
};

class DropDownMenu;

class DropDownMenuCallback {
public:
    virtual ~DropDownMenuCallback() = default;
    // Called on every step of the height animation (both arguments are 0).
    virtual void OnSizeChanged(float width, float height) = 0;
    // Called after the user picked a row.
    virtual void OnSelectItem(DropDownMenu* menu) = 0;
};

class DropDownMenu : public zeng::ListView, public zeng::ActionTweenDelegate {
public:
    // Open height limit; the row spacing is not counted.
    static constexpr float MaxOpenHeight = 200.0f;
    static constexpr float ResizeDuration = 0.1f;
    // A text row too long for the menu shrinks its font down to this share of the
    // value font's size before it is cut short.
    static constexpr float MinimumFontScale = 0.65f;
    // Tag of the running height animation.
    static constexpr int ResizeActionTag = 0x5d0d;

    static DropDownMenu* create();

    // Creates a menu of type T (DropDownMenu or DropDownColorMenu) of the given
    // size that grows downwards from its top-left corner.
    template <typename T>
    static T* CreateMenu(const zeng::Size& size, DropDownMenuCallback* callback)
    {
        T* menu = T::create();
        if (!menu)
            return nullptr;
        menu->SetUp(size, callback);
        return menu;
    }

    bool init() override;

    // Moves as usual, then scrolls to the selection.
    using zeng::ListView::setPosition;
    void setPosition(const zeng::Vec2& position) override;

    void onTouchMoved(zeng::Touch* touch, zeng::EventTouch* event) override;
    void onTouchEnded(zeng::Touch* touch, zeng::EventTouch* event) override;
    void onTouchCancelled(zeng::Touch* touch, zeng::EventTouch* event) override;
    // The list scrolls only while open; while closed a drag is passed on to
    // the enclosing widget.
    void handlePressLogic(zeng::Touch* touch) override;
    void handleMoveLogic(zeng::Touch* touch) override;
    void handleReleaseLogic(zeng::Touch* touch) override;

    virtual float GetVerticalMargin();
    virtual zeng::Widget* CreateElement(int dataIndex);
    virtual void OnToggleOpenMenu();
    void updateTweenAction(float value, const std::string& key) override;

    // Replaces all rows; the selection becomes row 0.
    void InitData(const std::vector<DropDownMenuData>& data, float itemHeight);
    // Selects a row by data index without notifying the callback.
    void SetSelectedIndex(int dataIndex);
    // Data index of the selected row (the current row when negative).
    int GetSelectedIndex() const;
    // Takes the row out of the list or puts it back.
    void HideItem(int dataIndex, bool hide);
    int GetMenuIndexFromDataIndex(int dataIndex) const;
    // Number of rows shown.
    int GetNumItems() const;
    void SetCallback(DropDownMenuCallback* newCallback) { callback = newCallback; }

    // Row events of the list; also called by panels whose caption stands
    // for a tap on the menu.
    void OnControlTouch(zeng::Ref* sender, zeng::ListView::EventType type);

    bool IsOpen() const { return isOpen; }
    bool CanToggle() const { return canToggle; }
    float GetItemHeight() const { return itemHeight; }
    const std::vector<DropDownMenuData>& GetRows() const { return rows; }
    DropDownMenuCallback* GetCallback() const { return callback; }

protected:
    void SetUp(const zeng::Size& size, DropDownMenuCallback* newCallback);

    // Opens or closes; false when fewer than two rows are shown.
    bool ToggleOpenMenu();
    void Resize();
    void DoResizeAndScroll(float targetHeight);
    void ScrollToSelected();
    void BeforeInitData();
    void DoInitData();
    void InitNullData();
    void AfterInitData();
    void SelectRow(int rowIndex);
    // The list's row events; a release after a drag is no tap.
    void OnRowEvent(zeng::Ref* sender, zeng::ListView::EventType type);

    bool isOpen = false;
    bool canToggle = true;
    float parentHeightOffset = 0.0f;
    DropDownMenuCallback* callback = nullptr;
    int selectedRow = -1;
    float itemHeight = 0.0f;
    std::vector<DropDownMenuData> rows;
    // The current touch has moved beyond the scroll threshold.
    bool touchTravelled = false;
};

class DropDownColorMenu : public DropDownMenu {
public:
    static DropDownColorMenu* create();

    // Half a row between swatches.
    float GetVerticalMargin() override;
    zeng::Widget* CreateElement(int dataIndex) override;
    void OnToggleOpenMenu() override;
};

} // namespace ZunoCtrl
