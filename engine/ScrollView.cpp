/*
 * Scrolls content by moving an inner container inside the view, and stacks rows in that container
 * for the list. Touches arrive directly or from widgets inside through interceptTouchEvent, and
 * both paths feed the same press, move and release logic. A press must come first, since moves and
 * releases are ignored without one. Moves go through scrollBy, which clamps the position, and
 * leave timed samples from which the release works out a velocity. update then glides the content,
 * and also advances the clock those samples use. The list adds row picking on top.
 */
#include "engine/ScrollView.h"

#include "engine/Director.h"

#include <algorithm>
#include <typeinfo>
#include <cmath>

namespace zeng {

namespace {
// Inertia: velocity decays by this factor per second; stops below the minimum.
constexpr float kInertiaDecayPerSecond = 0.02f;
constexpr float kInertiaMinSpeed = 10.0f; // points per second
constexpr float kVelocityWindow = 0.1f;    // seconds of moves used for the release velocity
} // namespace

// --- ScrollView --------------------------------------------------------------

bool ScrollView::drawsOnlyTrackedState() const {
    // True for the exact class only: a subclass may draw from state of its own, so it answers
    // false until it overrides this, as ListView does.
    return typeid(*this) == typeid(ScrollView);
}

bool ListView::drawsOnlyTrackedState() const {
    return typeid(*this) == typeid(ListView);
}

ScrollView* ScrollView::create() {
    return createAutoreleased<ScrollView>();
}

bool ScrollView::init() {
    if (!Layout::init()) return false;
    _inner = Layout::create();
    if (!_inner) return false;
    _inner->setAnchorPoint(Vec2::ZERO);
    // addChild is overridden to forward to _inner, so the container itself has to be attached
    // through addChildToTree.
    addChildToTree(_inner, 1, INVALID_TAG, "");
    setTouchEnabled(true);
    setClippingEnabled(true);
    _direction = Direction::VERTICAL;
    // Needed even when nothing glides, because update advances the clock that stamps the move
    // samples.
    scheduleUpdate();
    return true;
}

// NONE drops the drag but leaves _touchDown set, so a direction chosen later in the same touch can
// start a new drag, its travel still measured from the original press.
void ScrollView::setDirection(Direction direction) {
    _direction = direction;
    if (direction == Direction::NONE) {
        _dragging = false;
        _inertiaRunning = false;
    }
}

void ScrollView::onContentSizeChanged() {
    Layout::onContentSizeChanged();
    // init creates the container after Layout::init, so a size change before that has nothing to
    // place.
    if (!_inner) return;
    // Keep the inner container at least as large as the view, its top edge
    // where it was relative to the view's top edge (content is laid out from
    // the top), as far as the content still reaches the view's bottom.
    const float viewBefore = _placedForHeight;
    _placedForHeight = getContentSize().height;
    const bool placed = _inner->getContentSize() != Size::ZERO;
    // Distance of the container's top edge above the view's old top edge. With a view 100 high and
    // a container 300 high at y -150, the top is at 150, so above is 50.
    const float above = _inner->getPositionY() + _inner->getContentSize().height - viewBefore;
    setInnerContainerSize(_inner->getContentSize());
    if (!placed) return; // placed at the top by setInnerContainerSize
    // room is the furthest the top edge may lie above the view before a gap opens at the bottom.
    // Continuing with above 50 and height 300: a view grown to 200 has room 100, keeps 50 and puts
    // y at -50; one grown to 280 has room 20, keeps 20 and puts y at 0.
    const float room = std::max(0.0f, _inner->getContentSize().height - _placedForHeight);
    const float keep = above > 0.0f ? std::min(above, room) : above;
    _inner->setPosition(Vec2(_inner->getPositionX(), _placedForHeight + keep - _inner->getContentSize().height));
}

void ScrollView::setInnerContainerSize(const Size& size) {
    const Size& view = getContentSize();
    // Worked out before the container is resized, because size may refer to the container's own
    // content size, as it does when called from onContentSizeChanged.
    Size s(std::max(size.width, view.width), std::max(size.height, view.height));
    Size old = _inner->getContentSize();
    Vec2 pos = _inner->getPosition();
    _inner->setContentSize(s);
    // The top edge stays put: content is laid out from the top.
    _inner->setPosition(Vec2(pos.x, pos.y + old.height - s.height));
    // A container that had no size yet has no top edge to keep, so it starts aligned with the
    // view's top.
    if (old == Size::ZERO) _inner->setPosition(Vec2(0, view.height - s.height));
}

const Size& ScrollView::getInnerContainerSize() const {
    return _inner->getContentSize();
}

void ScrollView::setInnerContainerPosition(const Vec2& position) {
    _inner->setPosition(position);
}

const Vec2& ScrollView::getInnerContainerPosition() const {
    return _inner->getPosition();
}

void ScrollView::jumpToTop() {
    _inner->setPosition(Vec2(_inner->getPositionX(), getContentSize().height - _inner->getContentSize().height));
}

void ScrollView::jumpToBottom() {
    _inner->setPosition(Vec2(_inner->getPositionX(), 0));
}

void ScrollView::jumpToLeft() {
    _inner->setPosition(Vec2(0, _inner->getPositionY()));
}

void ScrollView::stopScrolling() {
    _dragging = false;
    _inertiaRunning = false;
}

// Positions are zero or negative: a view 200 high over content 500 high allows y from -300 (top
// shown) to 0 (bottom shown). When the content is no larger than the view, the range shrinks to 0
// alone.
Vec2 ScrollView::clampPosition(const Vec2& p) const {
    const Size& view = getContentSize();
    const Size& in = _inner->getContentSize();
    float minX = std::min(0.0f, view.width - in.width), maxX = 0.0f;
    float minY = std::min(0.0f, view.height - in.height), maxY = 0.0f;
    return Vec2(std::min(maxX, std::max(minX, p.x)), std::min(maxY, std::max(minY, p.y)));
}

bool ScrollView::scrollBy(const Vec2& delta) {
    Vec2 d = delta;
    if (_direction == Direction::NONE) return false;
    if (_direction == Direction::VERTICAL) d.x = 0;
    if (_direction == Direction::HORIZONTAL) d.y = 0;
    Vec2 from = _inner->getPosition();
    Vec2 to = clampPosition(from + d);
    // Only the scrolled axes are clamped; the other keeps what the program set.
    if (d.x == 0) to.x = from.x;
    if (d.y == 0) to.y = from.y;
    // False at the end of the range as well, which is how update knows to end the glide and how a
    // move gets left to the enclosing widgets.
    if (to == from) return false;
    _inner->setPosition(to);
    fireScrollEvent(EventType::SCROLLING);
    return true;
}

void ScrollView::fireScrollEvent(EventType type) {
    if (!_eventCallback) return;
    // The callback may release the view or replace the listener, so both the view and a copy of
    // the callback are held for the call.
    RefPtr<ScrollView> keep(this);
    EventCallback cb = _eventCallback;
    cb(this, type);
}

// --- ScrollView: addChild goes to the inner container --------------------------

void ScrollView::addChild(Node* child) { _inner->addChild(child); }
void ScrollView::addChild(Node* child, int z) { _inner->addChild(child, z); }
void ScrollView::addChild(Node* child, int z, int tag) { _inner->addChild(child, z, tag); }
void ScrollView::addChild(Node* child, int z, const std::string& name) { _inner->addChild(child, z, name); }
const std::vector<Node*>& ScrollView::getChildren() const { return _inner->getChildren(); }
size_t ScrollView::getChildrenCount() const { return _inner->getChildrenCount(); }
Node* ScrollView::getChildByTag(int tag) const { return _inner->getChildByTag(tag); }
Node* ScrollView::getChildByName(const std::string& name) const { return _inner->getChildByName(name); }
void ScrollView::removeChild(Node* child, bool cleanup) {
    if (child == _inner) return;
    _inner->removeChild(child, cleanup);
}
void ScrollView::removeChildByTag(int tag, bool cleanup) { _inner->removeChildByTag(tag, cleanup); }
void ScrollView::removeAllChildrenWithCleanup(bool cleanup) { _inner->removeAllChildrenWithCleanup(cleanup); }

// --- ScrollView: touches -------------------------------------------------------

void ScrollView::handlePressLogic(Touch* touch) {
    _touchDown = true;
    _dragging = false;
    _scrolledThisTouch = false;
    // Touching gliding content stops it at once.
    _inertiaRunning = false;
    _pressLocation = touch->getLocation();
    _lastLocation = _pressLocation;
    _samples.clear();
}

void ScrollView::handleMoveLogic(Touch* touch) {
    if (!_touchDown) return;
    Vec2 location = touch->getLocation();
    Vec2 last = _lastLocation;
    // Updated before the early returns, so travel made below the threshold or under NONE is not
    // applied later in one jump. Press at y 100, move to 105, then 110: the second move passes the
    // threshold of 8, yet scrolls only 5.
    _lastLocation = location;
    if (_direction == Direction::NONE) return;
    // Travel in the view's own coordinates (the view may be scaled or turned).
    AffineTransform toNode = getWorldToNodeTransform();
    if (!_dragging) {
        Vec2 travel = toNode.applyVector(location - _pressLocation);
        // Only travel along the scroll axis counts, so a sideways move of 20 points with 3
        // vertical does not start a vertical drag.
        float along = _direction == Direction::VERTICAL ? std::fabs(travel.y)
                      : _direction == Direction::HORIZONTAL ? std::fabs(travel.x)
                                                            : travel.length();
        if (along <= SCROLL_THRESHOLD) return;
        _dragging = true;
        fireScrollEvent(EventType::SCROLLING_BEGAN);
    }
    Vec2 delta = toNode.applyVector(location - last);
    if (scrollBy(delta)) {
        _scrolledThisTouch = true;
        _movedThisCall = true;
    }
    _samples.push_back({delta, _touchTime});
}

// The release velocity is the sum of recent moves over the time they span. Moves of 6 points at
// 1.00, 1.02 and 1.04 s with a release at 1.05 give 18 / 0.05 = 360 points per second, and a move
// at 0.90 is too old to count. A finger that rested longer than the window leaves a sum of zero,
// hence no glide.
void ScrollView::handleReleaseLogic(Touch*) {
    if (!_touchDown) return;
    _touchDown = false;
    if (!_dragging) return;
    _dragging = false;
    if (_inertia && _direction != Direction::NONE && !_samples.empty()) {
        Vec2 sum;
        float first = _samples.back().time;
        for (auto it = _samples.rbegin(); it != _samples.rend(); ++it) {
            if (_touchTime - it->time > kVelocityWindow) break;
            sum += it->delta;
            first = it->time;
        }
        // Moves handled between two updates share one time stamp, so the span can be zero; the
        // floor of 1/60 s keeps the division finite.
        float span = std::max(_touchTime - first, 1.0f / 60.0f);
        _velocity = sum / span;
        _inertiaRunning = _velocity.length() > kInertiaMinSpeed;
    }
    _samples.clear();
    // When a glide starts, update reports the end once it has run out.
    if (!_inertiaRunning) fireScrollEvent(EventType::SCROLLING_ENDED);
}

void ScrollView::update(float dt) {
    _touchTime += dt;
    if (!_inertiaRunning) return;
    // A zero time step leaves the glide pending for the next update, while NONE cancels it.
    if (_direction == Direction::NONE || dt <= 0.0f) {
        if (_direction == Direction::NONE) _inertiaRunning = false;
        return;
    }
    bool moved = scrollBy(_velocity * dt);
    // Raising the factor to dt makes the decay of speed independent of the frame rate: 1000 points
    // per second falls to about 937 after 1/60 s and to 20 after a full second.
    _velocity = _velocity * std::pow(kInertiaDecayPerSecond, dt);
    if (!moved || _velocity.length() < kInertiaMinSpeed) {
        _inertiaRunning = false;
        fireScrollEvent(EventType::SCROLLING_ENDED);
    }
}

bool ScrollView::onTouchBegan(Touch* touch, EventTouch* event) {
    RefPtr<ScrollView> keep(this);
    bool taken = Widget::onTouchBegan(touch, event);
    // The press is recorded whatever Widget answered, and after its callbacks have run.
    handlePressLogic(touch);
    return taken;
}

void ScrollView::onTouchMoved(Touch* touch, EventTouch* event) {
    RefPtr<ScrollView> keep(this);
    _touchMovePosition = touch->getLocation();
    fireTouchEvent(TouchEventType::MOVED);
    handleMoveLogic(touch);
    // Enclosing widgets see moves until this view first scrolls in the touch. A nested view
    // already at its limit never sets the flag, so the outer one scrolls instead.
    if (!_scrolledThisTouch && (!event || !event->isStopped()))
        propagateTouchEvent(TouchEventType::MOVED, this, touch);
}

void ScrollView::onTouchEnded(Touch* touch, EventTouch* event) {
    RefPtr<ScrollView> keep(this);
    Widget::onTouchEnded(touch, event);
    handleReleaseLogic(touch);
}

void ScrollView::onTouchCancelled(Touch* touch, EventTouch* event) {
    RefPtr<ScrollView> keep(this);
    Widget::onTouchCancelled(touch, event);
    handleReleaseLogic(touch);
}

// Presses and releases are always passed up, so each enclosing view can pair them even if it
// missed the moves. The original sender goes along unchanged, which lets an outer list find its
// row.
void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    RefPtr<ScrollView> keep(this);
    switch (type) {
    case TouchEventType::BEGAN:
        handlePressLogic(touch);
        propagateTouchEvent(type, sender, touch);
        break;
    case TouchEventType::MOVED:
        handleMoveLogic(touch);
        // A move this view does not scroll belongs to the enclosing widgets.
        if (!_scrolledThisTouch) propagateTouchEvent(type, sender, touch);
        break;
    case TouchEventType::ENDED:
    case TouchEventType::CANCELED:
        handleReleaseLogic(touch);
        propagateTouchEvent(type, sender, touch);
        break;
    }
}

// --- ListView --------------------------------------------------------------------

ListView* ListView::create() {
    return createAutoreleased<ListView>();
}

bool ListView::init() {
    if (!ScrollView::init()) return false;
    setDirection(Direction::VERTICAL);
    return true;
}

// Children that are not widgets are skipped, so row indexes count widgets, not child positions.
std::vector<Widget*> ListView::getItems() const {
    std::vector<Widget*> items;
    for (Node* n : _inner->getChildren())
        if (auto* w = dynamic_cast<Widget*>(n)) items.push_back(w);
    return items;
}

size_t ListView::getItemCount() const {
    return getItems().size();
}

Widget* ListView::getItem(int index) const {
    std::vector<Widget*> items = getItems();
    if (index < 0 || size_t(index) >= items.size()) return nullptr;
    return items[size_t(index)];
}

int ListView::getIndex(const Widget* item) const {
    std::vector<Widget*> items = getItems();
    auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : int(it - items.begin());
}

void ListView::pushBackCustomItem(Widget* item) {
    if (!item) return;
    pushBackCustomItems({item});
}

void ListView::pushBackCustomItems(const std::vector<Widget*>& items) {
    // A new row arrives after every row there is, so adding it keeps the order; only
    // rows that are in the list already need the children reordered.
    bool moved = false;
    for (Widget* item : items) {
        if (!item) continue;
        // A row given twice in one call also lands here the second time, since the first pass has
        // already made it a child.
        if (item->getParent() == _inner) moved = true;
        else _inner->addChild(item, 0);
    }
    if (moved) {
        std::vector<Widget*> order = getItems();
        std::vector<Widget*> appended;
        for (Widget* item : items)
            if (item && item->getParent() == _inner &&
                std::find(appended.begin(), appended.end(), item) == appended.end())
                appended.push_back(item);
        // The given rows are taken out of the current order and put back at its end. Pushing B and
        // D onto A, B, C first gives A, B, C, D, then leaves A, C, and ends as A, C, B, D.
        order.erase(std::remove_if(order.begin(), order.end(),
                                   [&](Widget* w) {
                                       return std::find(appended.begin(), appended.end(), w) != appended.end();
                                   }),
                    order.end());
        order.insert(order.end(), appended.begin(), appended.end());
        _inner->reorderChildren(std::vector<Node*>(order.begin(), order.end()));
    }
    doLayout();
}

void ListView::insertCustomItem(Widget* item, int index) {
    if (!item) return;
    // Read before the new row is added, so the index is clamped against the old count: with three
    // rows, -2 becomes 0 and 9 becomes 3.
    std::vector<Widget*> items = getItems();
    _inner->addChild(item, 0);
    if (index < 0) index = 0;
    if (size_t(index) > items.size()) index = int(items.size());
    items.insert(items.begin() + index, item);
    _inner->reorderChildren(std::vector<Node*>(items.begin(), items.end()));
    doLayout();
}

void ListView::removeItem(int index) {
    Widget* item = getItem(index);
    if (!item) return;
    // A row removed during its own touch must not be reported as picked on release.
    if (_pickRow.get() == item) _pickRow.reset();
    _inner->removeChild(item, true);
    // Keeps the current index within the remaining rows; removing the only row gives -1.
    if (_curSelectedIndex >= int(getItemCount())) _curSelectedIndex = int(getItemCount()) - 1;
    doLayout();
}

void ListView::removeLastItem() {
    // On an empty list this passes -1, which removeItem ignores.
    removeItem(int(getItemCount()) - 1);
}

void ListView::removeAllItems() {
    _pickRow.reset();
    _inner->removeAllChildrenWithCleanup(true);
    _curSelectedIndex = -1;
    requestDoLayout();
}

void ListView::setItemsMargin(float margin) {
    _margin = margin;
    // Only marks the list, so several changes before the next visit cost one layout.
    requestDoLayout();
}

void ListView::setGravity(Gravity gravity) {
    _gravity = gravity;
    requestDoLayout();
}

void ListView::onContentSizeChanged() {
    ScrollView::onContentSizeChanged();
    requestDoLayout();
}

void ListView::doLayout() {
    // Cleared first, so a request raised while the rows are being placed survives until the next
    // visit.
    _layoutDirty = false;
    std::vector<Widget*> items = getItems();
    float total = 0.0f;
    for (size_t i = 0; i < items.size(); ++i) {
        total += items[i]->getContentSize().height * items[i]->getScaleY();
        if (i + 1 < items.size()) total += _margin;
    }
    setInnerContainerSize(Size(getContentSize().width, total));
    const Size& in = _inner->getContentSize();
    // Rows go down from the container's top. Three rows 40 high with margin 10 total 140 and have
    // their tops at 140, 90 and 40. When the view is taller than the total, the container is too,
    // and the spare space lies below the last row.
    float top = in.height;
    for (Widget* item : items) {
        Size s(item->getContentSize().width * item->getScaleX(), item->getContentSize().height * item->getScaleY());
        float left = 0.0f;
        if (_gravity == Gravity::CENTER_HORIZONTAL) left = (in.width - s.width) * 0.5f;
        else if (_gravity == Gravity::RIGHT) left = in.width - s.width;
        const Vec2& a = item->getAnchorPoint();
        // A position names the anchor point, so the anchor's share of the scaled size is added to
        // the bottom-left corner: top 140, height 40 and anchor 0.5 give y 120.
        item->setPosition(Vec2(left + a.x * s.width, top - s.height + a.y * s.height));
        top -= s.height + _margin;
    }
}

// Climbs from the node until the parent is this list's own container, so a widget inside a nested
// list still resolves to the outer row. The list itself as sender gives null.
Widget* ListView::rowOf(Node* node) const {
    for (Node* n = node; n; n = n->getParent()) {
        if (n->getParent() == _inner) return dynamic_cast<Widget*>(n);
        if (n == this) break;
    }
    return nullptr;
}

void ListView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    RefPtr<ListView> keep(this);
    if (type == TouchEventType::BEGAN) {
        _pickRow.reset(rowOf(sender));
        if (_pickRow) {
            _curSelectedIndex = getIndex(_pickRow.get());
            if (_listCallback) {
                EventCallback cb = _listCallback;
                cb(this, EventType::ON_SELECTED_ITEM_START);
            }
        }
        ScrollView::interceptTouchEvent(type, sender, touch);
        return;
    }
    ScrollView::interceptTouchEvent(type, sender, touch);
    if (type == TouchEventType::ENDED || type == TouchEventType::CANCELED) {
        // Taken over and cleared before the callback, which may then remove the row while this
        // reference keeps it alive.
        RefPtr<Widget> row = _pickRow;
        _pickRow.reset();
        // A pick needs a release on the row that did not scroll the list.
        if (type == TouchEventType::ENDED && row && !_scrolledThisTouch && getIndex(row.get()) >= 0 &&
            _listCallback) {
            // Looked up again because rows may have come or gone since the press.
            _curSelectedIndex = getIndex(row.get());
            EventCallback cb = _listCallback;
            cb(this, EventType::ON_SELECTED_ITEM_END);
        }
    }
}

void ListView::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    // Pending layout is done before drawing, so the frame shows the rows in their new places.
    if (_layoutDirty) doLayout();
    ScrollView::visit(renderer, parentTransform);
}

} // namespace zeng
