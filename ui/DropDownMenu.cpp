#include "ui/DropDownMenu.h"

#include "engine/Label.h"
#include "ui/Colors.h"
#include "ui/FittedLabel.h"

#include <algorithm>
#include <cmath>

namespace ZunoCtrl {

// --- DropDownMenu ------------------------------------------------------------

DropDownMenu* DropDownMenu::create()
{
    return zeng::createAutoreleased<DropDownMenu>();
}

bool DropDownMenu::init()
{
    return zeng::ListView::init();
}

void DropDownMenu::SetUp(const zeng::Size& size, DropDownMenuCallback* newCallback)
{
    setContentSize(size);
    ignoreContentAdaptWithSize(false);
    setDirection(zeng::ScrollView::Direction::VERTICAL);
    addEventListener([this](zeng::Ref* sender, zeng::ListView::EventType type) { OnRowEvent(sender, type); });
    setGravity(zeng::ListView::Gravity::CENTER_HORIZONTAL);
    setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    setBackgroundColor(Colors::Instance()->GetUIColor(UI_HIGHLIGHT));
    callback = newCallback;
}

void DropDownMenu::setPosition(const zeng::Vec2& position)
{
    zeng::ListView::setPosition(position);
    ScrollToSelected();
}

// --- Rows ----------------------------------------------------------------------

float DropDownMenu::GetVerticalMargin()
{
    return 0.0f;
}

zeng::Widget* DropDownMenu::CreateElement(int dataIndex)
{
    const DropDownMenuData& data = rows[size_t(dataIndex)];
    Colors* colors = Colors::Instance();
    const float fontSize = float(colors->GetFontSize(FONT_VALUE));
    // A value longer than the row ("NO MIDI CONNECTION" on a narrow panel) is
    // drawn smaller, down to a size still easy to read, and only then cut with
    // "…" (drawn from the fallback font: the digital font has none, and its own
    // dots are too small to read as an ellipsis).
    FittedLabel* label = FittedLabel::create(data.rowText, colors->GetFontPath(FONT_VALUE), fontSize);
    if (!label)
        return nullptr;
    label->SetMinimumFontSize(std::floor(fontSize * MinimumFontScale));
    label->setTouchEnabled(true);
    label->ignoreContentAdaptWithSize(false);
    label->setContentSize(zeng::Size(getContentSize().width - 6.0f, itemHeight));
    label->setTextVerticalAlignment(zeng::TextVAlignment::Center);
    label->setTextHorizontalAlignment(zeng::TextHAlignment::Left);
    label->setTextColor(zeng::Color4B(data.rowColor, 255));
    return label;
}

void DropDownMenu::InitData(const std::vector<DropDownMenuData>& data, float newItemHeight)
{
    if (&data != &rows)
        rows = data;
    itemHeight = newItemHeight;
    BeforeInitData();
    if (rows.empty())
        InitNullData();
    else
        DoInitData();
    AfterInitData();
}

void DropDownMenu::BeforeInitData()
{
    // New rows close the list: it shrinks to one row, and a list left flagged
    // open would take the next tap for a pick of row 0.
    isOpen = false;
    stopScrolling();
    if (getContentSize().height != itemHeight)
        DoResizeAndScroll(itemHeight);
    removeAllItems();
}

void DropDownMenu::DoInitData()
{
    // A row flagged hidden stays out of the list, so that the list always
    // holds exactly the rows that are not hidden and the two kinds of index
    // stay in step.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].hidden)
            continue;
        if (zeng::Widget* element = CreateElement(int(i)))
            pushBackCustomItem(element);
    }
}

void DropDownMenu::InitNullData()
{
    Colors* colors = Colors::Instance();
    zeng::Label* label =
        zeng::Label::create("No data", colors->GetFontPath(FONT_VALUE), float(colors->GetFontSize(FONT_VALUE)));
    if (!label)
        return;
    label->ignoreContentAdaptWithSize(false);
    label->setContentSize(getContentSize());
    label->setTextVerticalAlignment(zeng::TextVAlignment::Center);
    label->setTextHorizontalAlignment(zeng::TextHAlignment::Left);
    label->setTextColor(zeng::Color4B(255, 255, 255, 255));
    label->setTouchEnabled(false);
    pushBackCustomItem(label);
}

void DropDownMenu::AfterInitData()
{
    setItemsMargin(GetVerticalMargin());
    // Emptying the list forgot its current row, so row 0 is selected again
    // even when it was the selection before.
    selectedRow = 0;
    setCurSelectedIndex(0);
    forceDoLayout();
    ScrollToSelected();
}

int DropDownMenu::GetNumItems() const
{
    int shown = 0;
    for (const DropDownMenuData& row : rows)
        shown += row.hidden ? 0 : 1;
    return shown;
}

// --- Indices -------------------------------------------------------------------

int DropDownMenu::GetMenuIndexFromDataIndex(int dataIndex) const
{
    if (dataIndex < 1)
        return dataIndex;
    int hiddenBefore = 0;
    size_t end = std::min(size_t(dataIndex), rows.size());
    for (size_t i = 0; i < end; ++i)
        hiddenBefore += rows[i].hidden ? 1 : 0;
    return dataIndex - hiddenBefore;
}

int DropDownMenu::GetSelectedIndex() const
{
    int rowIndex = getCurSelectedIndex();
    if (rowIndex < 0)
        return rowIndex;
    int shown = 0;
    int hidden = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].hidden) {
            ++hidden;
            continue;
        }
        if (shown == rowIndex)
            return int(i);
        ++shown;
    }
    // A selection past the last shown row.
    return rowIndex + hidden;
}

void DropDownMenu::SetSelectedIndex(int dataIndex)
{
    int rowIndex = GetMenuIndexFromDataIndex(dataIndex);
    if (rowIndex == selectedRow)
        return;
    SelectRow(rowIndex);
}

void DropDownMenu::SelectRow(int rowIndex)
{
    selectedRow = rowIndex;
    setCurSelectedIndex(rowIndex);
    ScrollToSelected();
}

void DropDownMenu::HideItem(int dataIndex, bool hide)
{
    if (dataIndex < 0 || size_t(dataIndex) >= rows.size())
        return;
    if (rows[size_t(dataIndex)].hidden == hide)
        return;
    int rowIndex = 0;
    for (int i = 0; i < dataIndex; ++i)
        rowIndex += rows[size_t(i)].hidden ? 0 : 1;
    if (hide) {
        // The list would pull a selection past its end back onto its last
        // row; the selection stays what it was.
        const int current = getCurSelectedIndex();
        removeItem(rowIndex);
        setCurSelectedIndex(current);
    } else if (zeng::Widget* element = CreateElement(dataIndex)) {
        insertCustomItem(element, rowIndex);
    }
    rows[size_t(dataIndex)].hidden = hide;
    forceDoLayout();
    Resize();
}

// --- Opening and closing ---------------------------------------------------------

bool DropDownMenu::ToggleOpenMenu()
{
    if (GetNumItems() < 2) {
        isOpen = false;
        return false;
    }
    canToggle = false;
    isOpen = !isOpen;
    // A list still gliding from a drag would carry the closed menu off its row.
    if (!isOpen)
        stopScrolling();
    OnToggleOpenMenu();
    Resize();
    return true;
}

void DropDownMenu::OnToggleOpenMenu()
{
    const zeng::Color4B menuText(Colors::Instance()->GetUIColor(UI_MENU_TEXT), 255);
    const std::vector<zeng::Widget*> items = getItems();
    for (zeng::Widget* item : items) {
        if (auto* label = dynamic_cast<zeng::Label*>(item))
            label->setTextColor(menuText);
    }
    int current = getCurSelectedIndex();
    if (isOpen && current >= 0 && size_t(current) < items.size()) {
        if (auto* label = dynamic_cast<zeng::Label*>(items[size_t(current)]))
            label->setTextColor(zeng::Color4B(0, 0, 0, 255));
    }
}

void DropDownMenu::Resize()
{
    float target = itemHeight;
    if (isOpen)
        target = std::min(itemHeight * float(GetNumItems()), MaxOpenHeight);
    DoResizeAndScroll(target);
}

void DropDownMenu::DoResizeAndScroll(float targetHeight)
{
    // A new animation replaces one still running; it starts from the height
    // reached so far.
    stopActionByTag(ResizeActionTag);
    const float current = getContentSize().height;
    if (zeng::Node* parent = getParent())
        parentHeightOffset = parent->getContentSize().height - current;
    zeng::Action* resize =
        zeng::Sequence::create(zeng::ActionTween::create(ResizeDuration, "height", current, targetHeight),
                               zeng::CallFunc::create([this] {
                                   ScrollToSelected();
                                   canToggle = true;
                               }),
                               nullptr);
    resize->setTag(ResizeActionTag);
    runAction(resize);
}

void DropDownMenu::updateTweenAction(float value, const std::string& key)
{
    if (key != "height")
        return;
    setContentSize(zeng::Size(getContentSize().width, value));
    if (zeng::Node* parent = getParent())
        parent->setContentSize(zeng::Size(parent->getContentSize().width, parentHeightOffset + value));
    if (callback)
        callback->OnSizeChanged(0.0f, 0.0f);
}

void DropDownMenu::ScrollToSelected()
{
    const float height = getContentSize().height;
    const float innerHeight = getInnerContainerSize().height;
    float y = height - innerHeight + (itemHeight + getItemsMargin()) * float(getCurSelectedIndex());
    // While open the whole list can be seen, so the selection is brought to the
    // top only as far as the rows reach; closed, the one visible row is the
    // selection, or none when the selection lies past the last row.
    if (isOpen)
        y = std::max(height - innerHeight, std::min(y, 0.0f));
    setInnerContainerPosition(zeng::Vec2(0.0f, y));
}

// --- Touches -------------------------------------------------------------------------

void DropDownMenu::OnControlTouch(zeng::Ref*, zeng::ListView::EventType type)
{
    if (type != zeng::ListView::EventType::ON_SELECTED_ITEM_END)
        return;
    // A disabled menu shows its row and takes no choice (its rows still take
    // touches of their own).
    if (!isEnabled())
        return;
    if (canToggle) {
        if (!ToggleOpenMenu())
            return;
    }
    if (isOpen) {
        // Opening picks nothing.
        setCurSelectedIndex(selectedRow);
        return;
    }
    SelectRow(getCurSelectedIndex());
    if (callback)
        callback->OnSelectItem(this);
}

void DropDownMenu::OnRowEvent(zeng::Ref* sender, zeng::ListView::EventType type)
{
    // The list makes the row a touch lands on its current row at once; only a
    // release on that row (the end event, which sets it again) picks it. Until
    // then the current row stays the selection, so a touch that scrolls or
    // slides off, and a close by the caption, apply no row the user never chose.
    if (type == zeng::ListView::EventType::ON_SELECTED_ITEM_START) {
        setCurSelectedIndex(selectedRow);
        return;
    }
    // A touch that dragged the panel around a closed menu is not a tap on it.
    if (type == zeng::ListView::EventType::ON_SELECTED_ITEM_END && touchTravelled)
        return;
    OnControlTouch(sender, type);
}

void DropDownMenu::handlePressLogic(zeng::Touch* touch)
{
    touchTravelled = false;
    zeng::ListView::handlePressLogic(touch);
}

void DropDownMenu::handleMoveLogic(zeng::Touch* touch)
{
    if (touch->getLocation().distance(touch->getStartLocation()) > SCROLL_THRESHOLD)
        touchTravelled = true;
    // Closed, the list does not scroll: the move is left unscrolled, so it is
    // passed on to the enclosing widgets (the panel around the menu scrolls).
    if (isOpen)
        zeng::ListView::handleMoveLogic(touch);
}

void DropDownMenu::handleReleaseLogic(zeng::Touch* touch)
{
    if (isOpen) {
        zeng::ListView::handleReleaseLogic(touch);
        return;
    }
    // The menu may have closed while a drag on the open list was running.
    _touchDown = false;
    _dragging = false;
    _samples.clear();
}

void DropDownMenu::onTouchMoved(zeng::Touch* touch, zeng::EventTouch* event)
{
    zeng::RefPtr<DropDownMenu> keep(this);
    _touchMovePosition = touch->getLocation();
    handleMoveLogic(touch);
    if (!_scrolledThisTouch && (!event || !event->isStopped()))
        propagateTouchEvent(TouchEventType::MOVED, this, touch);
}

void DropDownMenu::onTouchEnded(zeng::Touch* touch, zeng::EventTouch* event)
{
    zeng::RefPtr<DropDownMenu> keep(this);
    _touchEndPosition = touch->getLocation();
    handleReleaseLogic(touch);
    if (!event || !event->isStopped())
        propagateTouchEvent(TouchEventType::ENDED, this, touch);
    // A tap on the closed menu where it shows no row (its selection lies past
    // the last row, or it holds no data) still opens it.
    if (!isOpen && !touchTravelled)
        OnControlTouch(this, zeng::ListView::EventType::ON_SELECTED_ITEM_END);
}

void DropDownMenu::onTouchCancelled(zeng::Touch* touch, zeng::EventTouch* event)
{
    zeng::RefPtr<DropDownMenu> keep(this);
    _touchEndPosition = touch->getLocation();
    handleReleaseLogic(touch);
    if (!event || !event->isStopped())
        propagateTouchEvent(TouchEventType::CANCELED, this, touch);
}

// --- DropDownColorMenu -------------------------------------------------------------

DropDownColorMenu* DropDownColorMenu::create()
{
    return zeng::createAutoreleased<DropDownColorMenu>();
}

float DropDownColorMenu::GetVerticalMargin()
{
    return itemHeight * 0.5f;
}

zeng::Widget* DropDownColorMenu::CreateElement(int dataIndex)
{
    zeng::Layout* swatch = zeng::Layout::create();
    if (!swatch)
        return nullptr;
    swatch->setTouchEnabled(true);
    swatch->ignoreContentAdaptWithSize(false);
    swatch->setContentSize(zeng::Size(getContentSize().width, itemHeight));
    swatch->setBackgroundColor(rows[size_t(dataIndex)].rowColor);
    return swatch;
}

void DropDownColorMenu::OnToggleOpenMenu()
{
}

} // namespace ZunoCtrl
