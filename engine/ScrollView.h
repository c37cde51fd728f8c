#pragma once
// Scrolling containers. A ScrollView shows a part of its inner container
// (clipped to the view); children added to the view go into the inner
// container. Dragging on the view, or on any widget inside it, scrolls once
// the finger has travelled a small threshold; the touched widget keeps getting
// its own phases. On release the content keeps moving and slows down
// (inertia) when enabled. The direction can be changed at any time, also
// while a touch runs (NONE stops scrolling at once).
//
// ListView stacks its rows (widgets) from the top with a spacing, tracks the
// current row, and reports a row pick: started when a touch begins on a row,
// ended when that touch is released without having scrolled.
#include "engine/Widget.h"

#include <vector>

namespace zeng {

class ScrollView : public Layout {
public:
    enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
    enum class EventType { SCROLLING, SCROLLING_BEGAN, SCROLLING_ENDED };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    // Travel in points before a drag scrolls.
    static constexpr float SCROLL_THRESHOLD = 8.0f;

    static ScrollView* create();
    bool init() override;

    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }

    Layout* getInnerContainer() const { return _inner; }
    // The inner container is at least as large as the view.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    // Bottom-left corner of the inner container in the view (not clamped).
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;

    void setInertiaScrollEnabled(bool enabled) { _inertia = enabled; }
    bool isInertiaScrollEnabled() const { return _inertia; }
    void setScrollBarEnabled(bool enabled) { _scrollBar = enabled; }

    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    // True while a drag moves the content or inertia runs.
    bool isScrolling() const { return _dragging || _inertiaRunning; }
    // True when the current (or last) touch moved the content.
    bool isScrolledThisTouch() const { return _scrolledThisTouch; }
    void stopScrolling();

    void addEventListener(EventCallback callback) { _eventCallback = std::move(callback); }

    // Children go into the inner container.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    const std::vector<Node*>& getChildren() const override;
    size_t getChildrenCount() const override;
    Node* getChildByTag(int tag) const override;
    Node* getChildByName(const std::string& name) const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeChildByTag(int tag, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    bool onTouchBegan(Touch* touch, EventTouch* event) override;
    void onTouchMoved(Touch* touch, EventTouch* event) override;
    void onTouchEnded(Touch* touch, EventTouch* event) override;
    void onTouchCancelled(Touch* touch, EventTouch* event) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;

    // The scrolling logic of one touch; overridable by views that scroll only
    // in some states. A move that does not scroll the content is passed on to
    // the enclosing widget.
    virtual void handlePressLogic(Touch* touch);
    virtual void handleMoveLogic(Touch* touch);
    virtual void handleReleaseLogic(Touch* touch);

    void update(float dt) override;

protected:
    void onContentSizeChanged() override;
    bool drawsOnlyTrackedState() const override;
    // Moves the content by a delta, limited to the scrollable range; returns
    // whether it moved.
    bool scrollBy(const Vec2& delta);
    Vec2 clampPosition(const Vec2& position) const;
    void fireScrollEvent(EventType type);

    Layout* _inner = nullptr;
    float _placedForHeight = 0.0f; // the view height the inner container was placed for
    Direction _direction = Direction::NONE;
    bool _inertia = true;
    bool _scrollBar = false;
    bool _touchDown = false;
    bool _dragging = false;
    bool _scrolledThisTouch = false;
    bool _movedThisCall = false;
    Vec2 _pressLocation;
    Vec2 _lastLocation;
    // Recent moves for the release velocity.
    struct Sample { Vec2 delta; float time; };
    std::vector<Sample> _samples;
    float _touchTime = 0.0f;
    bool _inertiaRunning = false;
    Vec2 _velocity;
    EventCallback _eventCallback;
};

class ListView : public ScrollView {
public:
    enum class Gravity { LEFT, RIGHT, CENTER_HORIZONTAL };
    enum class EventType { ON_SELECTED_ITEM_START, ON_SELECTED_ITEM_END };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static ListView* create();
    bool init() override;

    // Appends a row and lays the list out at once.
    void pushBackCustomItem(Widget* item);
    // Appends the rows in order and lays the list out once, so filling a list of n
    // rows costs O(n log n) rather than a layout per row. A row already in the list
    // moves to its place among them.
    void pushBackCustomItems(const std::vector<Widget*>& items);
    void insertCustomItem(Widget* item, int index);
    void removeItem(int index);
    void removeLastItem();
    void removeAllItems();
    Widget* getItem(int index) const;
    std::vector<Widget*> getItems() const;
    // Index of a row, or -1.
    int getIndex(const Widget* item) const;
    size_t getItemCount() const;

    void setItemsMargin(float margin);
    float getItemsMargin() const { return _margin; }
    void setGravity(Gravity gravity);
    Gravity getGravity() const { return _gravity; }

    // Current row: -1 until a row is picked or set.
    int getCurSelectedIndex() const { return _curSelectedIndex; }
    void setCurSelectedIndex(int index) { _curSelectedIndex = index; }

    // Row pick events (the list is the sender).
    void addEventListener(EventCallback callback) { _listCallback = std::move(callback); }
    // Scroll events of the underlying view.
    void addScrollViewEventListener(ScrollView::EventCallback callback) {
        ScrollView::addEventListener(std::move(callback));
    }

    // Lays the rows out on the next frame / at once.
    void requestDoLayout() { _layoutDirty = true; }
    virtual void doLayout();
    void refreshView() { doLayout(); }
    void forceDoLayout() { doLayout(); }

    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;

protected:
    void onContentSizeChanged() override;
    bool drawsOnlyTrackedState() const override;
    // The row that is `node` or holds it; null when none.
    Widget* rowOf(Node* node) const;

    float _margin = 0.0f;
    Gravity _gravity = Gravity::CENTER_HORIZONTAL;
    int _curSelectedIndex = -1;
    bool _layoutDirty = true;
    RefPtr<Widget> _pickRow;
    EventCallback _listCallback;
};

} // namespace zeng
