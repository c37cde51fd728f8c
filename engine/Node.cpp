/*
 * Implements the scene tree and its frame traversal, built around results that are kept until
 * something changes. Changes to geometry, look or children end in forgetDrawing, which clears the
 * kept drawing of the node and of its ancestors. On the next frame visit culls a subtree, repeats
 * its last drawing, or draws it again and records the new bounds. Displayed opacity and colour
 * depend on ancestors, so a shared epoch counter outdates them for all nodes at once. A parent
 * retains each child from addChildToTree until detachChild or the destructor releases it.
 */
#include "engine/Node.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Renderer.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace zeng {

namespace {
// Shared by all nodes and only ever increased. addChildToTree and reorderChildren take numbers
// from it, so siblings of equal z-order sort by who got a number first.
uint64_t g_nextOrderOfArrival = 1;
// Changes whenever an opacity, a colour or a node's parent changes, which
// is what the displayed opacities and colours depend on.
uint64_t g_colorEpoch = 1;
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
} // namespace

Node::Node() = default;

Node::~Node() {
    // Whatever still runs on this node must not outlive it. The action manager
    // retains its targets, so normally nothing is left here.
    if (_updateScheduled)
        if (Director* d = Director::peekInstance()) d->unscheduleUpdate(this);
    // A child retained elsewhere outlives this node, so its parent pointer is cleared before the
    // release; otherwise its next walk up the tree would read freed memory.
    for (Node* child : _children) {
        child->_parent = nullptr;
        child->release();
    }
    // Surviving children have lost an ancestor whose opacity and colour were multiplied into
    // theirs. The test has to come before the list is cleared.
    if (!_children.empty()) ++g_colorEpoch;
    _children.clear();
}

Node* Node::create() {
    return createAutoreleased<Node>();
}

bool Node::init() {
    return true;
}

// --- Transform ---------------------------------------------------------------

void Node::invalidateBounds() {
    // True drops the touch areas as well, because a move, a resize or a visibility change alters
    // where the subtree can be hit. markDirty keeps them.
    forgetDrawing(true);
}

void Node::markDirty() {
    // What the node draws may now reach elsewhere (a larger picture, a longer
    // text): the bounds of its drawing go too, so that culling asks it again.
    forgetDrawing(false);
}

void Node::forgetDrawing(bool hitBoundsToo) {
    // Every ancestor's bounds hold this subtree's: all of them go. (No early
    // stop: a node not visited, an invisible one, may be invalid below a valid parent.)
    for (Node* n = this; n; n = n->_parent) {
        n->_drawBoundsValid = false;
        if (hitBoundsToo) n->_hitBoundsValid = false;
        n->_unchanged = false;
        Node* p = n->_parent;
        // _slot dates from the parent's last syncSlots and may be stale, so the list must confirm
        // that it still names this node. A stale slot needs no reset: whatever reorders the list
        // also changes _childrenVersion, and syncSlots then rebuilds every slot as UNKNOWN.
        if (p && n->_slot < p->_slots.size() && p->_children.size() > n->_slot && p->_children[n->_slot] == n)
            p->_slots[n->_slot].state = ChildSlot::UNKNOWN;
    }
}

bool Node::drawsOnlyTrackedState() const {
    // The comparison is with exact types. A class derived from one of these may override draw and
    // use state that markDirty never hears about, so it counts as untracked unless it overrides
    // this method too.
    return typeid(*this) == typeid(Node) || typeid(*this) == typeid(Layer) || typeid(*this) == typeid(Scene);
}

// Only this node's matrix goes. Descendants keep theirs, since each maps just into its own parent,
// and world transforms are multiplied afresh on request.
void Node::transformChanged() {
    _transformValid = false;
    invalidateBounds();
}

void Node::setPosition(const Vec2& position) {
    if (position == _position) return;
    _position = position;
    transformChanged();
}

void Node::setAnchorPoint(const Vec2& anchor) {
    if (anchor == _anchorPoint) return;
    _anchorPoint = anchor;
    transformChanged();
}

void Node::setContentSize(const Size& size) {
    if (size == _contentSize) return;
    _contentSize = size;
    // The anchor is a fraction of the size, so a resize moves the matrix too: anchor 0.5 lies at
    // 50 points for width 100 and at 100 for width 200. The hook runs last and therefore sees the
    // new size.
    transformChanged();
    onContentSizeChanged();
}

void Node::setRotation(float degrees) {
    if (degrees == _rotation) return;
    _rotation = degrees;
    transformChanged();
}

void Node::setScale(float scale) {
    if (scale == _scaleX && scale == _scaleY) return;
    _scaleX = scale;
    _scaleY = scale;
    transformChanged();
}

void Node::setScaleX(float sx) {
    if (sx == _scaleX) return;
    _scaleX = sx;
    transformChanged();
}

void Node::setScaleY(float sy) {
    if (sy == _scaleY) return;
    _scaleY = sy;
    transformChanged();
}

void Node::setVisible(bool visible) {
    if (visible == _visible) return;
    _visible = visible;
    invalidateBounds();
}

// Builds the matrix on demand and keeps it until transformChanged. For position (100, 50), size
// 40x20, anchor (0.5, 0.5), scale 2 and no rotation, the anchor lies at (20, 10), so tx = 100 - 40
// = 60 and ty = 50 - 20 = 30: the bottom-left corner lands at (60, 30) and the anchor exactly on
// the position.
AffineTransform Node::getNodeToParentTransform() const {
    if (_transformValid) return _localTransform;
    // p_parent = position + R(-rotation) * S * (p - anchorInPoints)
    // (clockwise rotation in a y-up system is a negative mathematical angle).
    float rad = -_rotation * kDegToRad;
    float cs = std::cos(rad), sn = std::sin(rad);
    if (_rotation == 0.0f) { cs = 1.0f; sn = 0.0f; }
    float a = cs * _scaleX, b = sn * _scaleX;
    float c = -sn * _scaleY, d = cs * _scaleY;
    Vec2 ap = getAnchorPointInPoints();
    float tx = _position.x - (a * ap.x + c * ap.y);
    float ty = _position.y - (b * ap.x + d * ap.y);
    _localTransform = AffineTransform(a, b, c, d, tx, ty);
    _transformValid = true;
    return _localTransform;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // The parent's matrix goes on the left so that the child's applies first. The walk includes
    // the root's own transform.
    for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverse();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}

Rect Node::getBoundingBox() const {
    // Covers the content rectangle alone; children that reach beyond it do not enlarge the result.
    return getNodeToParentTransform().applyRect(Rect(0, 0, _contentSize.width, _contentSize.height));
}

// --- Tree --------------------------------------------------------------------

void Node::addChild(Node* child) {
    // Calls the virtual three-argument form, so a class that overrides only that one also receives
    // the shorter calls. The child's stored z-order and tag are kept.
    addChild(child, child ? child->_localZOrder : 0, child ? child->_tag : INVALID_TAG);
}

void Node::addChild(Node* child, int localZOrder) {
    addChild(child, localZOrder, child ? child->_tag : INVALID_TAG);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (!child) return;
    addChildToTree(child, localZOrder, tag, child->_name);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!child) return;
    addChildToTree(child, localZOrder, child->_tag, name);
}

// The one place where a child joins the tree. A null child, the node itself, an ancestor or a
// child that already has a parent is ignored without notice, so a node must be removed before it
// can be added elsewhere.
void Node::addChildToTree(Node* child, int localZOrder, int tag, const std::string& name) {
    if (!child || child == this || child->_parent) return; // a node has one parent
    for (const Node* p = this; p; p = p->_parent)
        if (p == child) return; // no cycles
    child->retain();
    child->_parent = this;
    ++g_colorEpoch;
    Renderer::bumpDrawingEpoch();
    child->_localZOrder = localZOrder;
    child->_tag = tag;
    child->_name = name;
    child->_orderOfArrival = g_nextOrderOfArrival++;
    _children.push_back(child);
    // Sorting waits until someone needs the order, so adding many children in a row costs one
    // sort.
    _childrenDirty = true;
    ++_childrenVersion;
    invalidateBounds();
    // Comes last because onEnter can run program code, which must find the parent link, the list
    // and the versions complete. Under a parent that is not running, the child enters later, with
    // the parent's own onEnter.
    if (_running) child->setRunningRecursive(true);
}

const std::vector<Node*>& Node::getChildren() const {
    // The returned reference is the live list. Adding, removing or sorting children while
    // iterating over it invalidates the iterators, so callers that may do so need a copy.
    sortChildrenIfNeeded();
    return _children;
}

size_t Node::getChildrenCount() const {
    return _children.size();
}

// With duplicate tags the first in drawing order wins: of two children tagged 7 at z 2 and z -1,
// the one at -1 is returned.
Node* Node::getChildByTag(int tag) const {
    sortChildrenIfNeeded();
    for (Node* c : _children)
        if (c->_tag == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    sortChildrenIfNeeded();
    for (Node* c : _children)
        if (c->_name == name) return c;
    return nullptr;
}

void Node::sortChildrenIfNeeded() const {
    if (!_childrenDirty) return;
    // Positions are about to change, and the slots and touch areas are arrays in child order, so
    // the version must move with them. Children with (z, arrival) of (0, 5), (-1, 9) and (0, 3)
    // end up in the order 9, 3, 5.
    ++const_cast<Node*>(this)->_childrenVersion;
    std::stable_sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
        return a->_orderOfArrival < b->_orderOfArrival;
    });
    _childrenDirty = false;
}

void Node::setLocalZOrder(int z) {
    if (z == _localZOrder) return;
    // The arrival number stays, so a node that returns to its former z-order also regains its
    // place among its siblings there, unless reorderChildren ran meanwhile.
    _localZOrder = z;
    if (_parent) {
        _parent->_childrenDirty = true;
        ++_parent->_childrenVersion;
        _parent->markDirty();
    }
}

void Node::reorderChildren(const std::vector<Node*>& order) {
    // New arrival numbers: the listed children first (in list order), then the rest.
    std::vector<Node*> rest;
    // The rest must be collected in current drawing order to keep it. For children A, B, C, D and
    // the list {C, A}, the new numbers give C, A, B, D at equal z-order; a child with a lower z
    // still comes before them all.
    sortChildrenIfNeeded();
    for (Node* c : _children)
        if (std::find(order.begin(), order.end(), c) == order.end()) rest.push_back(c);
    for (Node* c : order)
        if (c && c->_parent == this) c->_orderOfArrival = g_nextOrderOfArrival++;
    for (Node* c : rest) c->_orderOfArrival = g_nextOrderOfArrival++;
    _childrenDirty = true;
    ++_childrenVersion;
    markDirty();
}

// Order matters here: onExit and cleanup run while the child still hangs in the tree, then the
// links are cut, and the release comes last because it may destroy the child.
void Node::detachChild(Node* child, size_t index, bool cleanup) {
    if (child->_running) child->setRunningRecursive(false);
    if (cleanup) child->cleanup();
    // The vector may have been changed by onExit handlers; find the child again.
    if (index >= _children.size() || _children[index] != child) {
        auto it = std::find(_children.begin(), _children.end(), child);
        // A handler has already detached this child and given up the parent's reference; going on
        // would release it twice.
        if (it == _children.end()) return;
        index = size_t(it - _children.begin());
    }
    _children.erase(_children.begin() + long(index));
    ++_childrenVersion;
    invalidateBounds();
    child->_parent = nullptr;
    ++g_colorEpoch;
    Renderer::bumpDrawingEpoch();
    child->release();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->_parent != this) return;
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    detachChild(child, size_t(it - _children.begin()), cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    // The qualified calls bypass overrides, so both the search and the removal work on the
    // children really stored in this node.
    if (Node* c = Node::getChildByTag(tag)) Node::removeChild(c, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // Children are detached one by one from the end, so callbacks that run
    // meanwhile (onExit) always see a consistent tree.
    while (!_children.empty()) {
        Node* child = _children.back();
        detachChild(child, _children.size() - 1, cleanup);
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    // Uses the parent's virtual removeChild, so an override there has its say. The parent's
    // release may destroy this node, so nothing touches it afterwards.
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::setRunningRecursive(bool running) {
    if (running) onEnter();
    else onExit();
}

void Node::onEnter() {
    // Set before the children enter: a child added by a callback during the loop is then entered
    // by addChildToTree, and the copied list does not hold it. The _running test below keeps a
    // child from entering twice.
    _running = true;
    std::vector<Node*> children = _children;
    for (Node* c : children) {
        c->retain();
        if (c->_parent == this && !c->_running) c->onEnter();
        c->release();
    }
}

void Node::onExit() {
    // Cleared first, so a child added while the node is leaving is not entered.
    _running = false;
    std::vector<Node*> children = _children;
    for (Node* c : children) {
        c->retain();
        if (c->_parent == this && c->_running) c->onExit();
        c->release();
    }
}

// Goes through the whole subtree but leaves it assembled. A node removed with clean-up can be
// added again, though its actions and update must then be started anew.
void Node::cleanup() {
    stopAllActions();
    unscheduleUpdate();
    std::vector<Node*> children = _children;
    for (Node* c : children) {
        c->retain();
        c->cleanup();
        c->release();
    }
}

// --- Opacity and colour ------------------------------------------------------

void Node::setOpacity(uint8_t opacity) {
    if (opacity == _opacity) return;
    _opacity = opacity;
    // markDirty reaches only this node and its ancestors, while descendants drew with the old
    // opacity as well. The colour epoch makes them compute theirs again, and the drawing epoch is
    // what visit gives repeatDrawing to compare their recorded drawing with.
    ++g_colorEpoch;
    Renderer::bumpDrawingEpoch();
    markDirty();
}

void Node::setCascadeOpacityEnabled(bool on) {
    _cascadeOpacity = on;
    ++g_colorEpoch;
    Renderer::bumpDrawingEpoch();
    markDirty();
}

void Node::setCascadeColorEnabled(bool on) {
    _cascadeColor = on;
    ++g_colorEpoch;
    Renderer::bumpDrawingEpoch();
    markDirty();
}

uint8_t Node::getDisplayedOpacity() const {
    // A new node holds epoch 0 while the counter starts at 1, so its first request always
    // computes.
    if (_displayedEpoch != g_colorEpoch) refreshDisplayed();
    return _displayedOpacity;
}

Color3B Node::getDisplayedColor() const {
    if (_displayedEpoch != g_colorEpoch) refreshDisplayed();
    return _displayedColor;
}

void Node::refreshDisplayed() const {
    // Both values are renewed together because they share one epoch; stamping it after only one of
    // them would leave the other stale.
    _displayedOpacity = computeDisplayedOpacity();
    _displayedColor = computeDisplayedColor();
    _displayedEpoch = g_colorEpoch;
}

uint8_t Node::computeDisplayedOpacity() const {
    float o = _opacity / 255.0f;
    const Node* n = this;
    // Each step up asks the lower node's flag, so a node with cascading off still counts itself
    // but none of its ancestors. The product is rounded once, at the end: 128 under a parent of
    // 128 gives 64.25, shown as 64.
    while (n->_parent && n->_cascadeOpacity) {
        n = n->_parent;
        o *= n->_opacity / 255.0f;
    }
    return static_cast<uint8_t>(std::lround(o * 255.0f));
}

void Node::setColor(const Color3B& color) {
    if (color == _color) return;
    _color = color;
    ++g_colorEpoch;
    Renderer::bumpDrawingEpoch();
    markDirty();
}

Color3B Node::computeDisplayedColor() const {
    float r = _color.r / 255.0f, g = _color.g / 255.0f, b = _color.b / 255.0f;
    const Node* n = this;
    // The same walk as for opacity, under its own flag. A red of 200 under a parent's 100 gives
    // 78.4, shown as 78.
    while (n->_parent && n->_cascadeColor) {
        n = n->_parent;
        r *= n->_color.r / 255.0f;
        g *= n->_color.g / 255.0f;
        b *= n->_color.b / 255.0f;
    }
    auto ch = [](float v) { return static_cast<uint8_t>(std::lround(v * 255.0f)); };
    return Color3B(ch(r), ch(g), ch(b));
}

// --- Actions and update ------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    Director::getInstance()->getActionManager()->addAction(action, this);
    return action;
}

void Node::stopAllActions() {
    if (Director* d = Director::peekInstance()) d->getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    // The target test keeps a node from stopping an action that runs on another one.
    if (action && action->getTarget() == this)
        Director::getInstance()->getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    Director::getInstance()->getActionManager()->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager()->getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

void Node::scheduleUpdate() {
    // The flag keeps the node registered with the director at most once, however often this is
    // called.
    if (_updateScheduled) return;
    _updateScheduled = true;
    Director::getInstance()->scheduleUpdate(this);
}

void Node::unscheduleUpdate() {
    if (!_updateScheduled) return;
    _updateScheduled = false;
    if (Director* d = Director::peekInstance()) d->unscheduleUpdate(this);
}

void Node::update(float) {}

// --- Drawing -----------------------------------------------------------------

namespace {
// Increases with every visit of a node, so that a node's children loop can
// tell the children it reached already when the list changes under it.
uint64_t g_visitStamp = 0;

// A negative width marks "no rectangle"; a width of zero is still a real one with a position.
bool emptyRect(const Rect& r) {
    return r.size.width < 0;
}

Rect unite(const Rect& a, const Rect& b) {
    // The marker must not enter the union, or its origin (0, 0) would stretch the result towards a
    // point where nothing was drawn.
    if (emptyRect(a)) return b;
    if (emptyRect(b)) return a;
    return a.unionWithRect(b);
}
} // namespace

void Node::syncSlots() const {
    if (_slotsVersion == _childrenVersion && _slots.size() == _children.size()) return;
    // Fresh slots are UNKNOWN, so every child is visited once before it can be skipped again. The
    // _slot written below lets forgetDrawing reach a child's entry without a search.
    _slots.assign(_children.size(), ChildSlot());
    for (size_t i = 0; i < _children.size(); ++i) _children[i]->_slot = uint32_t(i);
    _slotsVersion = _childrenVersion;
}

void Node::refreshSlot(size_t i) const {
    const Node* child = _children[i];
    ChildSlot& s = _slots[i];
    s.tracked = child->_trackedSubtree;
    if (!child->_visible) {
        s.state = ChildSlot::HIDDEN;
        s.tracked = true; // draws nothing
    } else if (!child->_drawBoundsValid) {
        s.state = ChildSlot::UNKNOWN;
    } else if (emptyRect(child->_drawBounds)) {
        // The child drew nothing and has no area of its own, so there is nothing to test against
        // the clip and it is visited each time.
        s.state = ChildSlot::UNBOUNDED;
    } else {
        s.state = ChildSlot::BOUNDED;
        // Converted into this node's coordinates, so that the next frame can test the child
        // against the clip without reading the child at all.
        s.bounds = child->getNodeToParentTransform().applyRect(child->_drawBounds);
    }
}

void Node::visitChildren(Renderer* renderer, const AffineTransform& t, bool negative, const Rect& clipLocal,
                         Rect& culled, bool& tracked) {
    const uint64_t stamp = _visitStamp;
    bool restarted = false;
    for (;;) {
        syncSlots();
        const uint32_t version = _childrenVersion;
        // Sorted by z-order: the negative ones come first.
        const size_t below = size_t(std::partition_point(_children.begin(), _children.end(),
                                                         [](const Node* c) { return c->_localZOrder < 0; }) -
                                    _children.begin());
        const size_t end = negative ? below : _children.size();
        bool changed = false;
        for (size_t i = negative ? 0 : below; i < end; ++i) {
            const ChildSlot& s = _slots[i];
            if (s.state == ChildSlot::HIDDEN) continue;
            if (s.state == ChildSlot::BOUNDED && !clipLocal.intersectsRect(s.bounds)) {
                // Out of view: not even touched.
                culled = unite(culled, s.bounds);
                tracked = tracked && s.tracked;
                continue;
            }
            Node* child = _children[i];
            // After a restart the stamp tells which children this visit has reached. If B's visit
            // removes A from A, B, C, then C moves to index 1 and simply counting on would miss
            // it; starting over skips B by its stamp and visits C.
            if (restarted && child->_reachedStamp == stamp) continue;
            child->_reachedStamp = stamp;
            // The child's visit may remove it (program code runs in visit and draw).
            child->retain();
            child->visit(renderer, t);
            child->release();
            if (renderer->wasInterrupted()) return;
            if (_childrenVersion != version) {
                changed = true;
                break;
            }
            refreshSlot(i);
            tracked = tracked && _slots[i].tracked;
        }
        if (!changed) return;
        // Children came or went: start over, skipping the ones done.
        sortChildrenIfNeeded();
        restarted = true;
    }
}

void Node::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    if (!_visible || renderer->interrupted()) return;
    const AffineTransform t = parentTransform * getNodeToParentTransform();
    // Wholly outside the view, as far as its last drawing tells.
    if (_drawBoundsValid && renderer->cullSubtree(t, _drawBounds)) return;
    // Nothing changed since the last frame, under the same transform and clip:
    // the subtree draws what it drew then.
    if (_unchanged && _trackedSubtree &&
        renderer->repeatDrawing(_drawnIn, _drawnFrom, _drawnTo, _drawnEpoch, _drawnUnder, parentTransform,
                                _drawnClipped, _drawnClip, _drawnCapture, &_drawnFrom, &_drawnTo)) {
        // The range now lies in the current list, so its generation is stored with it and the next
        // frame can repeat from there.
        _drawnIn = renderer->getDrawList()->generation;
        return;
    }
    _unchanged = true; // a change from here on (a draw override's, say) shows next frame
    // Asked on the first visit rather than in the constructor, where typeid and virtual calls
    // would not yet see the derived class.
    if (_tracked < 0) _tracked = drawsOnlyTrackedState() ? 1 : 0;
    _visitStamp = ++g_visitStamp;
    const uint32_t from = renderer->commandCount();
    const bool clippedBefore = renderer->hasClip();
    const Rect clipBefore = renderer->currentClip();
    // Starts measuring what this subtree draws; the returned outer capture has to go back to
    // endCapture, so nested visits pair up like brackets.
    const Rect enclosing = renderer->beginCapture();
    Rect clip;
    const bool clips = getClipRect(&clip);
    if (clips) {
        renderer->setTransform(t);
        renderer->pushClip(clip);
    }
    sortChildrenIfNeeded();
    // The clip in this node's coordinates: children wholly outside it are skipped.
    const Rect clipLocal = renderer->clipInLocal(t);
    Rect culled(0, 0, -1, -1);
    bool tracked = _tracked > 0;
    visitChildren(renderer, t, true, clipLocal, culled, tracked);
    // Visits of the negative children left their own transform and alpha on the renderer, so both
    // are set again before this node draws.
    renderer->setTransform(t);
    renderer->setAlphaFactor(getDisplayedOpacity() / 255.0f);
    draw(renderer, t);
    visitChildren(renderer, t, false, clipLocal, culled, tracked);
    if (clips) renderer->popClip();
    // Children skipped as out of view still count in the bounds. Otherwise a scrolled container
    // would remember only its visible rows and could be culled while other rows have come into
    // view.
    if (!emptyRect(culled)) renderer->captureLocal(t, culled);
    const Rect drawn = renderer->endCapture(enclosing);
    // A visit cut short saw only part of the subtree: what it keeps stays as it was.
    if (renderer->wasInterrupted()) {
        _unchanged = false;
        return;
    }
    _trackedSubtree = tracked;
    if (DrawList* list = renderer->getDrawList()) {
        _drawnIn = list->generation;
        _drawnFrom = from;
        _drawnTo = renderer->commandCount();
        _drawnEpoch = renderer->drawingEpoch();
        _drawnUnder = parentTransform;
        _drawnClipped = clippedBefore;
        _drawnClip = clipBefore;
        _drawnCapture = drawn;
    }
    // Kept in the node's own coordinates, so that moving an ancestor (a
    // scrolled container) keeps them valid.
    Rect local(0, 0, -1, -1);
    if (clips) {
        // Nothing of the subtree shows outside the clip, so the clip itself serves as the bounds.
        local = clip;
    } else {
        if (!emptyRect(drawn)) {
            const AffineTransform toNode = t.inverse();
            Vec2 a = renderer->pixelToWorld(drawn.origin);
            Vec2 b = renderer->pixelToWorld(Vec2(drawn.getMaxX(), drawn.getMaxY()));
            // Pixel and world axes may run in opposite directions, so the two converted corners
            // can arrive swapped; minimum and absolute difference restore a proper rectangle.
            Rect world(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
            local = toNode.applyRect(world);
        }
        // The content area counts even if nothing was drawn there: an empty 100x40 node gets
        // bounds of (0, 0, 100, 40) and can be culled.
        if (_contentSize.width > 0 && _contentSize.height > 0)
            local = unite(local, Rect(0, 0, _contentSize.width, _contentSize.height));
    }
    _drawBounds = local;
    _drawBoundsValid = true;
}

const Rect& Node::hitBoundsInParent() const {
    // The version test is needed besides the flag: a change of z-order goes through markDirty,
    // which leaves touch areas valid, yet _childHits must follow the new child order.
    if (_hitBoundsValid && _childHitsVersion == _childrenVersion) return _hitBounds;
    Rect own(0, 0, -1, -1);
    _childHits.clear();
    // An invisible node takes no touches and neither does its subtree, so its list of child areas
    // stays empty.
    if (_visible) {
        Rect area;
        if (getHitArea(&area)) own = area;
        _childHits.reserve(_children.size());
        for (const Node* c : _children) {
            const Rect& r = c->hitBoundsInParent();
            _childHits.push_back(r);
            own = unite(own, r);
        }
    }
    _childHitsVersion = _childrenVersion;
    // Child areas arrive in this node's coordinates, so they join its own first and the union is
    // mapped into the parent's once. The "none" marker is passed on untransformed.
    _hitBounds = emptyRect(own) ? own : getNodeToParentTransform().applyRect(own);
    _hitBoundsValid = true;
    return _hitBounds;
}

void Node::draw(Renderer*, const AffineTransform&) {}

// --- Layer and Scene -----------------------------------------------------------

Layer* Layer::create() {
    return createAutoreleased<Layer>();
}

bool Layer::init() {
    if (!Node::init()) return false;
    // The size is read once, at creation; a later change of the visible size does not reach an
    // existing layer.
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

Scene* Scene::create() {
    return createAutoreleased<Scene>();
}

bool Scene::init() {
    // A false from here makes createAutoreleased delete the object and return null.
    if (!Node::init()) return false;
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

} // namespace zeng
