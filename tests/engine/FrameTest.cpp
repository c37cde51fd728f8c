// Frames that draw only what changed: the comparison of two recorded frames,
// frames where nothing changed, subtrees out of view, and frames drawn in
// parts that must look exactly like frames drawn whole.
#include "engine/DrawList.h"
#include "engine/Label.h"
#include "engine/Renderer.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "engine/TestHarness.h"
#include "engine/Widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace zeng;

namespace {

DrawCommand rectCommand(float x, float y, float w, float h, uint8_t red = 255) {
    DrawCommand c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.kind = DrawKind::SolidRect;
    c.alpha = 1.0f;
    c.bounds = Rect(x, y, w, h);
    c.colors[0] = Color4B(red, 0, 0, 255);
    return c;
}

DrawList listOf(const std::vector<DrawCommand>& commands, int w = 200, int h = 100) {
    DrawList l;
    l.width = w;
    l.height = h;
    for (const DrawCommand& c : commands) l.add() = c;
    return l;
}

double area(const Damage& d) {
    return d.area(200, 100);
}

} // namespace

TEST(FrameDiffTest, DamageCoversExactlyWhatChanged) {
    const DrawCommand a = rectCommand(0, 0, 10, 10), b = rectCommand(50, 50, 20, 10), c = rectCommand(100, 0, 10, 10);
    struct Case {
        const char* what;
        std::vector<DrawCommand> before, after;
        std::vector<Rect> expected; // empty with full = false: nothing to draw
        bool full;
    };
    DrawCommand bRed = b;
    bRed.colors[0] = Color4B(0, 0, 255, 255);
    DrawCommand bMoved = rectCommand(60, 50, 20, 10);
    DrawCommand bFar = rectCommand(150, 80, 10, 10);
    const Case cases[] = {
        {"same frame", {a, b, c}, {a, b, c}, {}, false},
        {"colour changed in place", {a, b, c}, {a, bRed, c}, {Rect(50, 50, 20, 10)}, false},
        {"moved: old and new place, merged", {a, b, c}, {a, bMoved, c}, {Rect(50, 50, 30, 10)}, false},
        {"moved far: two rectangles", {a, b, c}, {a, bFar, c}, {Rect(50, 50, 20, 10), Rect(150, 80, 10, 10)}, false},
        {"one removed", {a, b, c}, {a, c}, {Rect(50, 50, 20, 10)}, false},
        {"one added at the end", {a, c}, {a, c, b}, {Rect(50, 50, 20, 10)}, false},
        {"order swapped", {a, b, c}, {a, c, b}, {Rect(50, 50, 20, 10), Rect(100, 0, 10, 10)}, false},
        {"everything changed", {rectCommand(0, 0, 200, 100)}, {rectCommand(0, 0, 200, 100, 10)}, {}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DrawList before = listOf(k.before), after = listOf(k.after);
        Damage d = diffFrames(&before, after);
        EXPECT_EQ(d.full, k.full);
        if (k.full) continue;
        std::vector<Rect> got = d.rects;
        auto less = [](const Rect& p, const Rect& q) { return p.origin.x < q.origin.x; };
        std::sort(got.begin(), got.end(), less);
        std::vector<Rect> want = k.expected;
        std::sort(want.begin(), want.end(), less);
        EXPECT_EQ(got, want);
    }
}

TEST(FrameDiffTest, ClipsLimitDamageAndTargetChangesDamageAll) {
    DrawCommand clipped = rectCommand(0, 0, 100, 100);
    clipped.hasClip = 1;
    clipped.clip = Rect(10, 10, 5, 5);
    DrawCommand recoloured = clipped;
    recoloured.colors[0] = Color4B(1, 2, 3, 255);
    DrawList before = listOf({clipped}), after = listOf({recoloured});
    Damage d = diffFrames(&before, after);
    ASSERT_EQ(d.rects.size(), 1u);
    EXPECT_EQ(d.rects[0], Rect(10, 10, 5, 5));

    // No earlier frame, another size, another clear colour or scale: all of it.
    EXPECT_TRUE(diffFrames(nullptr, after).full);
    DrawList bigger = listOf({clipped}, 201, 100);
    EXPECT_TRUE(diffFrames(&before, bigger).full);
    DrawList cleared = listOf({clipped});
    cleared.clearColor = Color4B(9, 9, 9, 255);
    EXPECT_TRUE(diffFrames(&before, cleared).full);
    DrawList scaled = listOf({clipped});
    scaled.scale = 2.0f;
    EXPECT_TRUE(diffFrames(&before, scaled).full);
}

TEST(FrameDiffTest, DamageRectanglesStayFewAndBecomeTheWholeFrameWhenLarge) {
    Damage d;
    for (int i = 0; i < 40; ++i) d.add(Rect(float(i * 5 % 190), float(i * 7 % 90), 2, 2), 200, 100);
    EXPECT_LE(d.rects.size(), 12u);
    for (size_t i = 0; i < d.rects.size(); ++i)
        for (size_t j = i + 1; j < d.rects.size(); ++j)
            EXPECT_FALSE(d.rects[i].intersectsRect(d.rects[j])) << "rectangles overlap";
    d.add(Rect(0, 0, 180, 90), 200, 100);
    EXPECT_TRUE(d.full);
    // Fractions round outward, outside parts are dropped.
    Damage e;
    e.add(Rect(-5.5f, 10.2f, 10, 0.5f), 200, 100);
    ASSERT_EQ(e.rects.size(), 1u);
    EXPECT_EQ(e.rects[0], Rect(0, 10, 5, 1));
    EXPECT_EQ(area(e), 5.0);
}

// --- Frames of a running scene ----------------------------------------------------------

namespace {

// A node that counts its draws and draws a square of its content size.
class CountingNode : public Node {
public:
    static CountingNode* create() { return createAutoreleased<CountingNode>(); }
    void draw(Renderer* r, const AffineTransform&) override {
        ++draws;
        r->drawSolidRect(Vec2(0, 0), Vec2(getContentSize().width, getContentSize().height),
                         Color4F(Color4B(color, 255)));
    }
    int draws = 0;
    Color3B color = Color3B(0, 200, 0);
};

} // namespace

TEST(FrameTest, NothingChangedDrawsAndShowsNothing) {
    TestHarness h(200, 100);
    Scene* scene = Scene::create();
    h.runScene(scene);
    CountingNode* n = CountingNode::create();
    n->setContentSize(Size(20, 20));
    n->setPosition(Vec2(10, 10));
    scene->addChild(n);
    Director* d = h.director();
    h.renderFrame();
    const unsigned long shown = d->getShownFrames();
    h.advanceFrames(5, true);
    EXPECT_EQ(d->getShownFrames(), shown) << "an unchanged frame was drawn and shown";
    // A change draws again, and only where it happened.
    n->color = Color3B(200, 0, 0);
    h.renderFrame();
    EXPECT_EQ(d->getShownFrames(), shown + 1);
    EXPECT_GE(d->getLastDamagedPixels(), 20.0 * 20.0);
    EXPECT_LE(d->getLastDamagedPixels(), 24.0 * 24.0);
    EXPECT_EQ(h.pixelAt(Vec2(20, 20), false), Color4B(200, 0, 0, 255));
    // The window lost its picture: everything is drawn and shown again.
    d->requestFullRedraw();
    h.renderFrame();
    EXPECT_EQ(d->getShownFrames(), shown + 2);
    EXPECT_EQ(d->getLastDamagedPixels(), 200.0 * 100.0);
}

TEST(FrameTest, SubtreesOutOfViewAreSkippedAndComeBackInView) {
    TestHarness h(200, 100);
    Scene* scene = Scene::create();
    h.runScene(scene);
    ScrollView* view = ScrollView::create();
    view->setContentSize(Size(200, 100));
    view->setInnerContainerSize(Size(2000, 100));
    view->setDirection(ScrollView::Direction::HORIZONTAL);
    scene->addChild(view);
    std::vector<CountingNode*> nodes;
    for (int i = 0; i < 20; ++i) {
        // A control of 40 points whose label hangs 30 points out of its right side.
        CountingNode* n = CountingNode::create();
        n->setContentSize(Size(40, 40));
        n->setPosition(Vec2(float(i * 100 + 5), 30));
        CountingNode* hanging = CountingNode::create();
        hanging->setContentSize(Size(20, 10));
        hanging->setPosition(Vec2(50, 0));
        hanging->color = Color3B(0, 0, 250);
        n->addChild(hanging);
        view->addChild(n);
        nodes.push_back(n);
    }
    h.renderFrame();
    h.renderFrame();
    for (CountingNode* n : nodes) n->draws = 0;
    // Something on screen changes so that frames are drawn.
    nodes[0]->color = Color3B(1, 2, 3);
    h.renderFrame();
    EXPECT_EQ(nodes[0]->draws, 1);
    EXPECT_EQ(nodes[1]->draws, 1);
    for (size_t i = 2; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->draws, 0) << "node " << i << " is out of view";
    // Scrolled so that only the part hanging out of control 3 is in view (its
    // own 40 points end 20 points left of the view).
    view->setInnerContainerPosition(Vec2(-360, 0));
    EXPECT_EQ(h.pixelAt(Vec2(5, 35)), Color4B(0, 0, 250, 255)) << "the hanging part is drawn";
    EXPECT_EQ(nodes[3]->draws, 1);
    // A node moved while out of view shows where it went.
    nodes[10]->setPosition(Vec2(460, 30));
    EXPECT_EQ(h.pixelAt(Vec2(110, 40)), Color4B(0, 200, 0, 255));
    // So does a child of a group out of view that moves into view.
    Node* group = Node::create();
    group->setPosition(Vec2(300, 0));
    CountingNode* inGroup = CountingNode::create();
    inGroup->setContentSize(Size(10, 10));
    inGroup->color = Color3B(250, 0, 250);
    group->addChild(inGroup);
    scene->addChild(group, 5);
    h.renderFrame(); // drawn once: what it draws is not known before
    inGroup->draws = 0;
    h.renderFrame();
    EXPECT_EQ(inGroup->draws, 0);
    inGroup->setPosition(Vec2(-150, 80));
    EXPECT_EQ(h.pixelAt(Vec2(155, 85)), Color4B(250, 0, 250, 255));
}

TEST(FrameTest, ChildrenRemovedOrAddedWhileDrawingAreHandled) {
    TestHarness h(200, 100);
    Scene* scene = Scene::create();
    h.runScene(scene);
    // The first child's draw removes its next sibling and adds a new one.
    struct Remover : CountingNode {
        Node* victim = nullptr;
        Node* newcomer = nullptr;
        void draw(Renderer* r, const AffineTransform& t) override {
            CountingNode::draw(r, t);
            if (victim) {
                victim->removeFromParent();
                victim = nullptr;
                getParent()->addChild(newcomer);
            }
        }
    };
    auto* remover = new Remover();
    remover->autorelease();
    remover->setContentSize(Size(10, 10));
    CountingNode* victim = CountingNode::create();
    victim->setContentSize(Size(10, 10));
    CountingNode* last = CountingNode::create();
    last->setContentSize(Size(10, 10));
    CountingNode* newcomer = CountingNode::create();
    newcomer->setContentSize(Size(10, 10));
    // Held here too: the frame's removal drops the scene's reference, and the
    // test still asks the victim where it went.
    victim->retain();
    remover->victim = victim;
    remover->newcomer = newcomer;
    scene->addChild(remover);
    scene->addChild(victim);
    scene->addChild(last);
    h.renderFrame();
    EXPECT_EQ(remover->draws, 1);
    EXPECT_EQ(last->draws, 1) << "a child after the removed one is still drawn, once";
    EXPECT_EQ(victim->getParent(), nullptr);
    EXPECT_LE(newcomer->draws, 1);
    h.renderFrame();
    EXPECT_EQ(remover->draws, 2);
    EXPECT_EQ(last->draws, 2);
    victim->release();
}

// Frames drawn in parts (only where they changed) look exactly like the same
// frames drawn whole, through random changes of a scene with pictures,
// nine-slices, turned and tinted sprites, text, clipping and opacity.
TEST(FrameTest, FramesDrawnInPartsEqualFramesDrawnWhole) {
    TestHarness parts(320, 200);
    std::string panel = parts.makePicture("p.png", 32, 32, [](int x, int y) {
        bool border = x < 6 || y < 6 || x >= 26 || y >= 26;
        return border ? Color4B(200, 200, 200, 255) : Color4B(40, 60, 80, 200);
    });
    std::string knob = parts.makePicture("k.png", 24, 24, [](int x, int y) {
        int dx = x - 12, dy = y - 12;
        return dx * dx + dy * dy < 110 ? Color4B(250, 250, 250, 255) : Color4B(0, 0, 0, 0);
    });
    Scene* scene = Scene::create();
    parts.runScene(scene);
    Layout* clip = Layout::create();
    clip->setContentSize(Size(300, 180));
    clip->setPosition(Vec2(7, 9));
    clip->setClippingEnabled(true);
    clip->setBackgroundColor(Color3B(20, 20, 30));
    scene->addChild(clip);
    std::vector<Node*> movers;
    for (int i = 0; i < 12; ++i) {
        Layout* c = Layout::create();
        c->setContentSize(Size(60, 40));
        c->setBackgroundImage(panel);
        c->setBackgroundImageScale9Enabled(true);
        c->setBackgroundImageCapInsets(Rect(6, 6, 20, 20));
        c->setPosition(Vec2(float(i % 4 * 75), float(i / 4 * 55)));
        Sprite* s = Sprite::create(knob);
        s->setPosition(Vec2(20, 20));
        s->setRotation(float(i * 31));
        s->setColor(Color3B(uint8_t(40 * i), 200, 90));
        c->addChild(s);
        Label* l = Label::create("K" + std::to_string(i), TestHarness::testFontPath(), 11);
        l->setPosition(Vec2(40, 20));
        l->setTextColor(Color4B(255, 230, 0, 255));
        c->addChild(l);
        clip->addChild(c);
        movers.push_back(c);
        movers.push_back(s);
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, int(movers.size()) - 1), coin(0, 3), step(-30, 30);
    Director* d = parts.director();
    parts.renderFrame();
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        for (int k = 0; k < 3; ++k) {
            Node* n = movers[size_t(pick(rng))];
            switch (coin(rng)) {
            case 0: n->setPosition(n->getPosition() + Vec2(float(step(rng)), float(step(rng)) * 0.5f)); break;
            case 1: n->setRotation(n->getRotation() + float(step(rng))); break;
            case 2: n->setOpacity(uint8_t(128 + step(rng) * 4)); break;
            default: n->setVisible(!n->isVisible()); break;
            }
        }
        parts.renderFrame();
        std::vector<uint8_t> partial, whole;
        int w = 0, hh = 0;
        ASSERT_TRUE(d->getRenderer()->readPixels(partial, &w, &hh));
        d->requestFullRedraw();
        parts.renderFrame();
        ASSERT_TRUE(d->getRenderer()->readPixels(whole, &w, &hh));
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            if (partial[i] != whole[i] && differing++ == 0) first = i / 4;
        if (differing) {
            writePNGFile("/tmp/zeng-partial.png", w, hh, partial.data());
            writePNGFile("/tmp/zeng-whole.png", w, hh, whole.data());
        }
        ASSERT_EQ(differing, 0u) << "first at pixel (" << first % size_t(w) << ", " << first / size_t(w) << ")";
    }
}
