#pragma once
// The scene-graph node: a transform (position, anchor, size, rotation, scale),
// children ordered by local z-order then insertion, opacity and tint that
// cascade to descendants, actions, and the per-frame visit / draw traversal.
#include "engine/Geometry.h"
#include "engine/Ref.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zeng {

class Action;
class Renderer;

class Node : public Ref {
public:
    Node();
    ~Node() override;

    static Node* create();
    // Second construction phase; false makes `create` return null.
    virtual bool init();

    // --- Transform -----------------------------------------------------------
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }

    // Anchor in fractions of the content size: (0, 0) bottom-left, (0, 1) top-left.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const {
        return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height};
    }

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }

    // Degrees, positive clockwise.
    virtual void setRotation(float degrees);
    float getRotation() const { return _rotation; }

    virtual void setScale(float scale);
    void setScale(float sx, float sy) { setScaleX(sx); setScaleY(sy); }
    virtual void setScaleX(float sx);
    virtual void setScaleY(float sy);
    // The x scale (meaningful when both are equal).
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    // Maps this node's coordinates (origin at its bottom-left corner) into the parent's.
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // The same relative to the anchor point instead of the bottom-left corner.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    // Axis-aligned rectangle covered by the node in its parent's coordinates.
    Rect getBoundingBox() const;

    // --- Identity and visibility ---------------------------------------------
    virtual void setVisible(bool visible);
    bool isVisible() const { return _visible; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

    // --- Tree ---------------------------------------------------------------
    static constexpr int INVALID_TAG = -1;

    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    // The children in drawing order (z-order, then insertion order).
    virtual const std::vector<Node*>& getChildren() const;
    virtual size_t getChildrenCount() const;
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    Node* getParent() const { return _parent; }

    // With clean-up the removed node's actions (and those of its subtree) stop.
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);

    virtual void setLocalZOrder(int z);
    // Puts these children (all of this node) first, in this order, among the
    // children of equal z-order; used by lists that insert rows at an index.
    void reorderChildren(const std::vector<Node*>& order);
    int getLocalZOrder() const { return _localZOrder; }

    // True while the node belongs to the running scene.
    bool isRunning() const { return _running; }
    virtual void onEnter();
    virtual void onExit();
    // Stops the actions and the update of this node and of its subtree.
    virtual void cleanup();

    // --- Opacity and colour --------------------------------------------------
    // Opacity and tint multiply down the tree: a child's displayed values are its
    // own times its parent's displayed values (when cascading is on, the default).
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return _opacity; }
    uint8_t getDisplayedOpacity() const;
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _color; }
    Color3B getDisplayedColor() const;
    void setCascadeOpacityEnabled(bool on);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }
    void setCascadeColorEnabled(bool on);
    bool isCascadeColorEnabled() const { return _cascadeColor; }

    // --- Actions and per-frame update ----------------------------------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // `update(dt)` is called once per frame while scheduled.
    void scheduleUpdate();
    void unscheduleUpdate();
    bool isUpdateScheduled() const { return _updateScheduled; }
    virtual void update(float dt);

    // --- Drawing -------------------------------------------------------------
    // Draws the subtree: children with negative z first, then this node's
    // `draw`, then the other children. `parentTransform` maps the parent's
    // coordinates to world coordinates. A subtree is skipped when what it drew
    // last time (or its content rectangle, when larger) lies wholly outside
    // the view; a node's drawing is expected to stay there or inside its
    // content rectangle while it is out of view.
    virtual void visit(Renderer* renderer, const AffineTransform& parentTransform);
    // Draws this node alone; `transform` maps node coordinates to world
    // coordinates and is already set on the renderer.
    virtual void draw(Renderer* renderer, const AffineTransform& transform);

protected:
    // Adds a child that belongs to the node's own structure (e.g. a scroll
    // view's inner container) bypassing any addChild override.
    void addChildToTree(Node* child, int localZOrder, int tag, const std::string& name);
    // Children as really stored, whatever getChildren() presents.
    const std::vector<Node*>& treeChildren() const { return _children; }
    void sortChildrenIfNeeded() const;
    // Hook for widgets to react to a resize of the content.
    virtual void onContentSizeChanged() {}
    // A node that clips its subtree to a rectangle of its own coordinates
    // says so here (clipping layouts).
    virtual bool getClipRect(Rect*) const { return false; }
    // The part of the node that can take touches, in its own coordinates
    // (widgets: the content rectangle); false for none.
    virtual bool getHitArea(Rect*) const { return false; }
    // What the node draws or where it can be touched may have changed in a
    // way its setters do not see: forgets what the node and its ancestors
    // remember of the bounds of their subtrees (and of their drawing).
    void invalidateBounds();
    // The node looks different (a colour, a picture, a text changed): the
    // node and its ancestors draw again instead of repeating the last frame,
    // and are not culled by where they drew before.
    void markDirty();
    // Whether what this node's own `draw` draws follows only from state whose
    // changes it reports through markDirty (the engine's own classes, not
    // classes made from them). Subtrees of such nodes that did not change
    // repeat their last frame's drawing without being visited again.
    virtual bool drawsOnlyTrackedState() const;

private:
    friend class Director;
    friend class TouchDispatcher;

    void detachChild(Node* child, size_t index, bool cleanup);
    void setRunningRecursive(bool running);
    void transformChanged();
    void refreshDisplayed() const;
    uint8_t computeDisplayedOpacity() const;
    Color3B computeDisplayedColor() const;
    // Visits the children of one side of the z-order (negative first, or the
    // others); robust to children added or removed meanwhile. Children whose
    // kept bounds lie outside `clipLocal` (the clip in this node's
    // coordinates) are skipped without being touched; their bounds go into
    // `culled`, and `tracked` becomes false for a child that does not draw
    // only tracked state.
    void visitChildren(Renderer* renderer, const AffineTransform& transform, bool negative, const Rect& clipLocal,
                       Rect& culled, bool& tracked);
    // What a node keeps of each child, in one array in the children's order:
    // the bounds of its drawing in this node's coordinates, whether it is
    // visible and whether it draws only tracked state.
    struct ChildSlot {
        enum State : uint8_t { UNKNOWN, BOUNDED, HIDDEN, UNBOUNDED };
        Rect bounds;
        State state = UNKNOWN;
        bool tracked = false;
    };
    void refreshSlot(size_t index) const;
    // Forgets the kept drawing of the node and its ancestors (and, when asked,
    // the areas that take touches).
    void forgetDrawing(bool hitBoundsToo);
    void syncSlots() const;
    // The area that can take touches in this subtree, in the parent's
    // coordinates (width < 0: none); kept until something changes. With it,
    // the same of every child, in the order of the children (one array, so a
    // press looks through thousands of siblings quickly).
    const Rect& hitBoundsInParent() const;
    const std::vector<Rect>& childHitBounds() const {
        hitBoundsInParent();
        return _childHits;
    }

    Vec2 _position;
    Vec2 _anchorPoint;
    Size _contentSize;
    float _rotation = 0.0f;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    bool _visible = true;
    int _tag = INVALID_TAG;
    std::string _name;
    void* _userData = nullptr;

    Node* _parent = nullptr;
    mutable std::vector<Node*> _children;
    mutable bool _childrenDirty = false;
    uint32_t _childrenVersion = 0; // changes whenever a child comes or goes
    uint64_t _visitStamp = 0;      // this node's last visit
    uint64_t _reachedStamp = 0;    // the parent's visit that reached it last

    // Kept between frames: the node-to-parent transform; what the subtree
    // drew, in the node's coordinates; where it can be touched, in the
    // parent's. Invalid ones are made again when needed.
    mutable AffineTransform _localTransform;
    mutable bool _transformValid = false;
    Rect _drawBounds{0, 0, -1, -1};
    bool _drawBoundsValid = false;
    mutable Rect _hitBounds{0, 0, -1, -1};
    mutable bool _hitBoundsValid = false;
    mutable std::vector<Rect> _childHits;
    mutable uint32_t _childHitsVersion = ~0u;
    mutable std::vector<ChildSlot> _slots;
    mutable uint32_t _slotsVersion = ~0u;
    mutable uint32_t _slot = 0; // this node's place in its parent's slots

    // The drawing of the subtree in the last frame, repeated while nothing
    // changed: where it lies in that frame's list, and what it was drawn under.
    bool _unchanged = false;        // nothing in the subtree changed since
    bool _trackedSubtree = false;   // every node in it draws only tracked state
    int8_t _tracked = -1;           // drawsOnlyTrackedState, once asked
    uint64_t _drawnIn = 0;          // the list's generation
    uint32_t _drawnFrom = 0, _drawnTo = 0;
    uint64_t _drawnEpoch = 0;
    AffineTransform _drawnUnder;    // the parent's transform
    Rect _drawnClip;
    bool _drawnClipped = false;
    Rect _drawnCapture{0, 0, -1, -1};
    int _localZOrder = 0;
    uint64_t _orderOfArrival = 0;
    bool _running = false;

    uint8_t _opacity = 255;
    Color3B _color = Color3B::WHITE;
    bool _cascadeOpacity = true;
    bool _cascadeColor = true;
    // The displayed opacity and colour, kept while no opacity, colour or
    // parent changes anywhere (most frames).
    mutable uint64_t _displayedEpoch = 0;
    mutable uint8_t _displayedOpacity = 255;
    mutable Color3B _displayedColor;
    bool _updateScheduled = false;
};

// Full-screen node that the program uses as the root of its own content.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

// Root of what the director shows; its size is the visible size.
class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

// Helper for the two-phase construction of the `create` functions:
// allocates, runs `init`, and autoreleases, or returns null when `init` fails.
template <typename T, typename... Args>
T* createAutoreleased(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    if (object->init()) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

} // namespace zeng
