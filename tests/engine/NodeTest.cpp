// Node transforms, coordinate conversion, z-order, cascade and reference counting.
#include "engine/Action.h"
#include "engine/TestHarness.h"
#include "engine/Widget.h"

#include <gtest/gtest.h>

using namespace zeng;

namespace {

// Checks the node tree: conversion between local and world points, child order, parent rules,
// inherited opacity and colour, lifetime, actions and scene entry. Each test creates a TestHarness
// before its nodes and builds a small tree by hand, without a scene where only transforms or tree
// rules matter. Tests that need running nodes or passing time hand a scene to runScene and step
// frames through the harness. Points that went through a rotation are compared within a tolerance,
// because the trigonometry leaves small rounding errors.
void expectNear(const Vec2& got, const Vec2& want, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

// Counts destructions so tests can see when a node is really freed.
struct Probe : Node {
    // Shared by all Probe objects, so a test has to set it to zero before it creates the ones it
    // wants to count.
    static int alive;
    Probe() { ++alive; }
    ~Probe() override { --alive; }
    static Probe* create() { return createAutoreleased<Probe>(); }
};
int Probe::alive = 0;

} // namespace

TEST(NodeTest, TransformWithAnchorScaleAndClockwiseRotation) {
    TestHarness h(100, 100);
    Node* n = Node::create();
    n->setContentSize(Size(40, 20));
    n->setAnchorPoint(Vec2(0, 1)); // top-left
    n->setPosition(Vec2(100, 200));
    struct Case { float rot; float scale; Vec2 local; Vec2 world; };
    const Case cases[] = {
        {0, 1, {0, 20}, {100, 200}},   // the anchor corner sits on the position
        {0, 1, {40, 0}, {140, 180}},   // bottom-right corner
        {0, 2, {40, 0}, {180, 160}},   // scaled about the anchor
        {90, 1, {40, 20}, {100, 160}}, // clockwise: the top edge now points down
        {90, 1, {0, 0}, {80, 200}},    // bottom-left goes to the left of the anchor
        {180, 1, {40, 20}, {60, 200}},
    };
    // One node serves all cases, so a transform kept from the previous angle or scale would fail
    // here. For 90 degrees, local (40, 20) is 40 to the right of the anchor corner (0, 20); turned
    // clockwise that becomes 40 down, giving (100, 160).
    for (const Case& c : cases) {
        n->setRotation(c.rot);
        n->setScale(c.scale);
        expectNear(n->convertToWorldSpace(c.local), c.world);
        expectNear(n->convertToNodeSpace(c.world), c.local);
    }
}

TEST(NodeTest, ConversionThroughRotatedAndScaledParents) {
    TestHarness h(100, 100);
    Node* root = Node::create();
    root->setPosition(Vec2(50, 50));
    root->setRotation(30);
    root->setScale(1.5f);
    Node* mid = Node::create();
    mid->setContentSize(Size(10, 10));
    mid->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    mid->setPosition(Vec2(20, -5));
    mid->setRotation(-75);
    Node* leaf = Node::create();
    leaf->setPosition(Vec2(3, 4));
    leaf->setScaleX(0.5f);
    root->addChild(mid);
    mid->addChild(leaf);
    const Vec2 points[] = {{0, 0}, {1, 2}, {-7, 13}, {100, -40}};
    for (const Vec2& p : points) {
        expectNear(leaf->convertToNodeSpace(leaf->convertToWorldSpace(p)), p, 1e-3f);
        // World of a child point = parent's world of the child's parent-space point.
        Vec2 inMid = leaf->getNodeToParentTransform().apply(p);
        expectNear(leaf->convertToWorldSpace(p), mid->convertToWorldSpace(inMid), 1e-3f);
    }
    // A 90-degree turn is exact: (1, 0) goes to (0, -1) in the parent.
    Node* turned = Node::create();
    turned->setRotation(90);
    expectNear(turned->getNodeToParentTransform().apply(Vec2(1, 0)), Vec2(0, -1));
}

TEST(NodeTest, BoundingBoxOfRotatedNodeCoversItsCorners) {
    TestHarness h(100, 100);
    Node* n = Node::create();
    n->setContentSize(Size(20, 10));
    n->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    n->setPosition(Vec2(50, 50));
    // Half the size is taken off the position: 50 - 20/2 = 40 and 50 - 10/2 = 45. After the
    // quarter turn width and height swap, so the origin becomes (45, 40).
    EXPECT_EQ(n->getBoundingBox(), Rect(40, 45, 20, 10));
    n->setRotation(90);
    Rect b = n->getBoundingBox();
    EXPECT_NEAR(b.origin.x, 45, 1e-3);
    EXPECT_NEAR(b.origin.y, 40, 1e-3);
    EXPECT_NEAR(b.size.width, 10, 1e-3);
    EXPECT_NEAR(b.size.height, 20, 1e-3);
}

TEST(NodeTest, ChildrenOrderedByZThenInsertion) {
    TestHarness h(100, 100);
    Node* parent = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    Node* d = Node::create();
    parent->addChild(a, 5);
    parent->addChild(b, -1);
    parent->addChild(c, 5);
    parent->addChild(d, 0);
    std::vector<Node*> want{b, d, a, c};
    EXPECT_EQ(parent->getChildren(), want);
    b->setLocalZOrder(6);
    want = {d, a, c, b};
    EXPECT_EQ(parent->getChildren(), want);
    // Insertion order breaks ties even after re-adding.
    parent->removeChild(a);
    // No frame has run yet, so the pool has not been drained and a is still alive after its
    // removal. It now counts as inserted after c, which has the same z of 5.
    parent->addChild(a, 5);
    want = {d, c, a, b};
    EXPECT_EQ(parent->getChildren(), want);
}

TEST(NodeTest, TagNameLookupAndSingleParent) {
    TestHarness h(100, 100);
    Node* p1 = Node::create();
    Node* p2 = Node::create();
    Node* c = Node::create();
    p1->addChild(c, 0, 42);
    EXPECT_EQ(p1->getChildByTag(42), c);
    EXPECT_EQ(c->getTag(), 42);
    p2->addChild(c); // already has a parent: ignored
    EXPECT_EQ(c->getParent(), p1);
    EXPECT_EQ(p2->getChildrenCount(), 0u);
    // p1 has no parent, so the rule that ignored the call on p2 cannot be what refuses these two;
    // they need a check of their own against a node becoming its own ancestor.
    p1->addChild(p1); // no cycles
    c->addChild(p1);
    EXPECT_EQ(p1->getChildrenCount(), 1u);
    EXPECT_EQ(c->getChildrenCount(), 0u);
    Node* named = Node::create();
    p1->addChild(named, 0, std::string("panel"));
    EXPECT_EQ(p1->getChildByName("panel"), named);
    p1->removeChildByTag(42);
    EXPECT_EQ(p1->getChildByTag(42), nullptr);
}

TEST(NodeTest, DisplayedOpacityAndColorMultiplyDownTheTree) {
    TestHarness h(100, 100);
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    a->addChild(b);
    b->addChild(c);
    a->setOpacity(128);
    b->setOpacity(128);
    c->setOpacity(255);
    // 128 * 128 / 255 is about 64.3, and the tolerance of 1 leaves the rounding at each level
    // open.
    EXPECT_NEAR(c->getDisplayedOpacity(), 64, 1);
    a->setColor(Color3B(255, 128, 0));
    c->setColor(Color3B(128, 255, 255));
    Color3B dc = c->getDisplayedColor();
    EXPECT_NEAR(dc.r, 128, 1);
    EXPECT_NEAR(dc.g, 128, 1);
    EXPECT_EQ(dc.b, 0);
    // The flag cuts b off from a, not c from b: b shows its own 128 and c shows 255 * 128 / 255 =
    // 128. With the flag on c had 64, and cut off from b it would have 255.
    b->setCascadeOpacityEnabled(false);
    EXPECT_EQ(c->getDisplayedOpacity(), 128) << "stops at the node that does not cascade";
}

TEST(NodeTest, AutoreleasedNodeLivesOnlyWhileHeld) {
    TestHarness h(100, 100);
    Scene* scene = Scene::create();
    h.runScene(scene);
    Probe::alive = 0;
    Probe* kept = Probe::create();
    Probe::create(); // nobody holds it
    scene->addChild(kept);
    EXPECT_EQ(Probe::alive, 2);
    h.advanceFrames(1); // the pool is drained at the end of the frame
    EXPECT_EQ(Probe::alive, 1);
    // The scene holds the only reference left, so removing the node destroys it at once, without
    // waiting for another frame. kept must not be used after that.
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->removeFromParent();
    EXPECT_EQ(Probe::alive, 0);
}

TEST(NodeTest, CreateReturnsNullWhenInitFails) {
    struct Failing : Node {
        bool init() override { return false; }
    };
    TestHarness h(10, 10);
    EXPECT_EQ(createAutoreleased<Failing>(), nullptr);
}

TEST(NodeTest, RemovingWithCleanupStopsActionsOfTheSubtree) {
    TestHarness h(100, 100);
    Scene* scene = Scene::create();
    h.runScene(scene);
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    child->runAction(MoveTo::create(1.0f, Vec2(100, 0)));
    parent->runAction(FadeOut::create(1.0f));
    EXPECT_EQ(child->getNumberOfRunningActions(), 1u);
    // This reference keeps parent, and through it child, alive for the checks after the removal;
    // the release at the end balances it.
    parent->retain();
    parent->removeFromParentAndCleanup(true);
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(parent->getNumberOfRunningActions(), 0u);
    h.advanceFrames(10);
    // No frame ran between runAction and the removal, so even one step of the move after it would
    // show up as a position other than zero.
    EXPECT_EQ(child->getPosition(), Vec2::ZERO);
    parent->release();
}

TEST(NodeTest, RemovingWithoutCleanupKeepsActionsRunning) {
    TestHarness h(100, 100);
    Scene* scene = Scene::create();
    h.runScene(scene);
    Node* n = Node::create();
    scene->addChild(n);
    n->runAction(MoveTo::create(0.5f, Vec2(100, 0)));
    n->retain();
    n->removeFromParentAndCleanup(false);
    // The move lasts exactly the time advanced, so the node must reach its target although it is
    // no longer in the scene.
    h.advanceSeconds(0.5f);
    expectNear(n->getPosition(), Vec2(100, 0));
    n->release();
}

TEST(NodeTest, SceneEnterAndExitReachTheWholeTree) {
    TestHarness h(100, 100);
    Scene* scene = Scene::create();
    Node* a = Node::create();
    Node* b = Node::create();
    a->addChild(b);
    scene->addChild(a);
    EXPECT_FALSE(b->isRunning());
    h.runScene(scene);
    EXPECT_TRUE(b->isRunning());
    Node* late = Node::create();
    // Joining a tree that already runs makes the new node running at once, with no frame in
    // between.
    b->addChild(late);
    EXPECT_TRUE(late->isRunning());
    a->retain();
    a->removeFromParent();
    EXPECT_FALSE(late->isRunning());
    a->release();
}
