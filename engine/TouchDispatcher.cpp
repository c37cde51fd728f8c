#include "engine/TouchDispatcher.h"

#include "engine/Node.h"
#include "engine/TextField.h"
#include "engine/Widget.h"

#include <algorithm>

namespace zeng {

namespace {
bool near(const Rect& r, const Vec2& p, float margin) {
    return r.size.width >= 0 && p.x >= r.getMinX() - margin && p.x <= r.getMaxX() + margin &&
           p.y >= r.getMinY() - margin && p.y <= r.getMaxY() + margin;
}
} // namespace

void TouchDispatcher::collect(Node* node, const Vec2& p, const Vec2& inParent,
                              std::vector<RefPtr<Widget>>& out) const {
    // Nothing in this subtree can be touched there: skip it whole. (A little
    // margin: the point is mapped along another path than hitTest maps it.)
    if (!node->isVisible() || !near(node->hitBoundsInParent(), inParent, kMargin)) return;
    collectChildren(node, p, inParent, out);
}

void TouchDispatcher::collectChildren(Node* node, const Vec2& p, const Vec2& inParent,
                                      std::vector<RefPtr<Widget>>& out) const {
    auto* layout = dynamic_cast<Layout*>(node);
    // Nothing of a clipping layout is touchable outside its rectangle.
    if (layout && layout->isClippingEnabled() && !layout->Widget::hitTest(p)) return;
    node->sortChildrenIfNeeded();
    const Vec2 local = node->getNodeToParentTransform().inverse().apply(inParent);
    const std::vector<Node*>& children = node->_children;
    const std::vector<Rect>& hits = node->childHitBounds();
    // Topmost first: the reverse of the drawing order. Each child's bounds sit
    // in one array: the siblings the press misses cost a comparison each.
    auto visitChild = [&](size_t k) {
        if (k < hits.size() && near(hits[k], local, kMargin) && children[k]->isVisible())
            collectChildren(children[k], p, local, out);
    };
    // Sorted by z-order: the children below the node itself are found by halving.
    const size_t below = size_t(std::partition_point(children.begin(), children.end(),
                                                     [](const Node* c) { return c->getLocalZOrder() < 0; }) -
                                children.begin());
    for (size_t i = children.size(); i > below; --i) visitChild(i - 1);
    if (auto* w = dynamic_cast<Widget*>(node))
        if (w->canTakeTouchAt(p)) out.emplace_back(w);
    for (size_t i = below; i > 0; --i) visitChild(i - 1);
}

void TouchDispatcher::began(Scene* scene, int id, const Vec2& p) {
    if (_touches.count(id)) ended(id, p, true); // a lost release: end the old touch first
    State& state = _touches[id];
    state.touch = RefPtr<Touch>(new Touch(id, p));
    state.touch->release(); // the RefPtr holds the only reference
    if (!scene) return;
    std::vector<RefPtr<Widget>> candidates;
    collect(scene, p, p, candidates);
    RefPtr<Touch> touch = state.touch;
    for (RefPtr<Widget>& w : candidates) {
        if (!w->isRunning() || !w->canTakeTouchAt(p)) continue; // changed by an earlier candidate
        // A touch that begins anywhere but on the attached text field closes the keyboard.
        TextField* attached = TextField::getAttachedField();
        if (attached && attached != w.get()) attached->detachWithIME();
        EventTouch event(EventTouch::Phase::Began);
        if (w->onTouchBegan(touch.get(), &event)) {
            auto it = _touches.find(id);
            if (it != _touches.end() && it->second.touch.get() == touch.get()) it->second.target = w;
            return;
        }
    }
    TextField* attached = TextField::getAttachedField();
    if (attached) attached->detachWithIME();
}

void TouchDispatcher::moved(int id, const Vec2& p) {
    auto it = _touches.find(id);
    if (it == _touches.end()) return;
    RefPtr<Touch> touch = it->second.touch;
    RefPtr<Widget> target = it->second.target;
    touch->moveTo(p);
    if (!target || !target->isRunning()) return;
    EventTouch event(EventTouch::Phase::Moved);
    target->onTouchMoved(touch.get(), &event);
}

void TouchDispatcher::ended(int id, const Vec2& p, bool cancelled) {
    auto it = _touches.find(id);
    if (it == _touches.end()) return;
    RefPtr<Touch> touch = it->second.touch;
    RefPtr<Widget> target = it->second.target;
    _touches.erase(it);
    if (touch->getLocation() != p) touch->moveTo(p);
    if (!target || !target->isRunning()) return;
    bool inside = target->hitTest(p) && target->isClippingParentContainsPoint(p);
    if (!cancelled && inside) {
        EventTouch event(EventTouch::Phase::Ended);
        target->onTouchEnded(touch.get(), &event);
    } else {
        EventTouch event(EventTouch::Phase::Cancelled);
        target->onTouchCancelled(touch.get(), &event);
    }
}

void TouchDispatcher::cancelAll() {
    std::vector<std::pair<int, Vec2>> ids;
    for (auto& t : _touches) ids.emplace_back(t.first, t.second.touch->getLocation());
    for (auto& t : ids) ended(t.first, t.second, true);
}

void TouchDispatcher::fingerBegan(Scene* scene, int64_t finger, const Vec2& p) {
    auto it = _fingers.find(finger);
    if (it != _fingers.end()) {
        // The finger's release was lost: end its old touch first.
        int old = it->second;
        _fingers.erase(it);
        ended(old, p, true);
    }
    int id = _nextFinger++;
    if (_nextFinger <= 0) _nextFinger = 1;
    _fingers[finger] = id;
    began(scene, id, p);
}

void TouchDispatcher::fingerMoved(int64_t finger, const Vec2& p) {
    auto it = _fingers.find(finger);
    if (it != _fingers.end()) moved(it->second, p);
}

void TouchDispatcher::fingerEnded(int64_t finger, const Vec2& p) {
    auto it = _fingers.find(finger);
    if (it == _fingers.end()) return;
    int id = it->second;
    _fingers.erase(it);
    ended(id, p, false);
}

} // namespace zeng
