// Frames that draw only what changed: the comparison of two recorded frames,
// frames where nothing changed, subtrees out of view, and frames drawn in
// parts that must look exactly like frames drawn whole.
#include "engine/Button.h"
#include "engine/DrawList.h"
#include "engine/DrawNode.h"
#include "engine/Label.h"
#include "engine/Renderer.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "engine/TextField.h"
#include "engine/TestHarness.h"
#include "engine/Widget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

using namespace zeng;

namespace {

// The memset comes first so that the fields not set below start as zero, hasClip among them: a
// rectangle counts with its full bounds unless a test sets a clip. Colours differ only in red,
// which gives a test a cheap way to make two commands unequal at the same place.
DrawCommand rectCommand(float x, float y, float w, float h, uint8_t red = 255) {
    DrawCommand c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.kind = DrawKind::SolidRect;
    c.alpha = 1.0f;
    c.bounds = Rect(x, y, w, h);
    c.colors[0] = Color4B(red, 0, 0, 255);
    return c;
}

// The default size of 200 by 100 has to match the size passed to Damage::add and Damage::area in
// these tests, because damage is cut to the frame and measured against it. add() hands out a new
// slot that is then overwritten whole.
DrawList listOf(const std::vector<DrawCommand>& commands, int w = 200, int h = 100) {
    DrawList l;
    l.width = w;
    l.height = h;
    for (const DrawCommand& c : commands) l.add() = c;
    return l;
}

// Gives a true figure only for damage collected against a 200 by 100 frame.
double area(const Damage& d) {
    return d.area(200, 100);
}

} // namespace

// Runs a table of frame pairs through diffFrames. Each row states the exact rectangles, so damage
// that is too large fails just as damage that is too small does.
TEST(FrameDiffTest, DamageCoversExactlyWhatChanged) {
    const DrawCommand a = rectCommand(0, 0, 10, 10), b = rectCommand(50, 50, 20, 10), c = rectCommand(100, 0, 10, 10);
    struct Case {
        const char* what;
        std::vector<DrawCommand> before, after;
        std::vector<Rect> expected; // empty with full = false: nothing to draw
        bool full;
    };
    // Blue, in spite of its name: b is already red, so another colour is needed for a difference
    // that leaves the bounds alone.
    DrawCommand bRed = b;
    bRed.colors[0] = Color4B(0, 0, 255, 255);
    // Covers x 60 to 80 while b covers 50 to 70. The two overlap, so the expected damage is their
    // union, x 50 to 80, which is 30 wide.
    DrawCommand bMoved = rectCommand(60, 50, 20, 10);
    // Shares no pixel with b, so the place left and the place reached stay two rectangles.
    DrawCommand bFar = rectCommand(150, 80, 10, 10);
    // In the swapped row no command changes its look, yet both b and c are expected: drawing order
    // decides what lies on top. In the last row the one rectangle covers all 200 by 100 pixels, so
    // the result is the full flag and not a rectangle of that size.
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
        // With the full flag set the rectangles carry no meaning for this test and are not
        // compared.
        if (k.full) continue;
        std::vector<Rect> got = d.rects;
        // The order in which diffFrames returns rectangles is not part of what is tested. Sorting
        // by the left edge is enough as long as no row expects two rectangles with the same x; a
        // new row that does would need y compared as well.
        auto less = [](const Rect& p, const Rect& q) { return p.origin.x < q.origin.x; };
        std::sort(got.begin(), got.end(), less);
        std::vector<Rect> want = k.expected;
        std::sort(want.begin(), want.end(), less);
        EXPECT_EQ(got, want);
    }
}

TEST(FrameDiffTest, ClipsLimitDamageAndTargetChangesDamageAll) {
    // The bounds are 100 by 100 but the clip lets just 5 by 5 through, so a colour change may
    // damage no more than those 25 pixels.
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
    // This list and the two below hold the same command as the earlier frame. Width, clear colour
    // or scale is the sole difference, so nothing else can cause the full damage.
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
    // Forty squares of 2 by 2 spread over the frame, 160 of its 20000 pixels at most. The modulo
    // keeps them inside: at i = 39, x is 195 % 190 = 5 and y is 273 % 90 = 3. That is more than
    // the 12 rectangles allowed, so add has to merge.
    for (int i = 0; i < 40; ++i) d.add(Rect(float(i * 5 % 190), float(i * 7 % 90), 2, 2), 200, 100);
    EXPECT_LE(d.rects.size(), 12u);
    for (size_t i = 0; i < d.rects.size(); ++i)
        for (size_t j = i + 1; j < d.rects.size(); ++j)
            EXPECT_FALSE(d.rects[i].intersectsRect(d.rects[j])) << "rectangles overlap";
    // 180 by 90 is 16200 of 20000 pixels, or 81 percent. The frame is not wholly covered, but so
    // large a share must already turn into full damage.
    d.add(Rect(0, 0, 180, 90), 200, 100);
    EXPECT_TRUE(d.full);
    // Fractions round outward, outside parts are dropped.
    Damage e;
    // Across, -5.5 to 4.5 is cut at 0 and rounded out to 5. Upward, 10.2 to 10.7 grows to 10 to
    // 11. That leaves a rectangle 5 wide and 1 high at (0, 10).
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
    // The node comes back autoreleased, so a test that wants to keep it must add it to a parent or
    // retain it.
    static CountingNode* create() { return createAutoreleased<CountingNode>(); }
    // The count goes up on each call, whether or not the frame is shown in the end. That lets
    // tests tell a node that was skipped from one that was drawn with the same result.
    void draw(Renderer* r, const AffineTransform&) override {
        ++draws;
        r->drawSolidRect(Vec2(0, 0), Vec2(getContentSize().width, getContentSize().height),
                         Color4F(Color4B(color, 255)));
    }
    int draws = 0;
    // A plain field without a setter: writing it tells the engine nothing. The change can be
    // noticed only by calling draw again and comparing what it recorded with the frame before.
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
    // Nothing is touched during these five frames, so the count of shown frames has to stay where
    // the first frame left it.
    h.advanceFrames(5, true);
    EXPECT_EQ(d->getShownFrames(), shown) << "an unchanged frame was drawn and shown";
    // A change draws again, and only where it happened.
    n->color = Color3B(200, 0, 0);
    h.renderFrame();
    EXPECT_EQ(d->getShownFrames(), shown + 1);
    // The square itself is 400 pixels. The upper limit of 576 leaves room for a margin of 2 pixels
    // on each side, but not for a redraw of the whole 20000.
    EXPECT_GE(d->getLastDamagedPixels(), 20.0 * 20.0);
    EXPECT_LE(d->getLastDamagedPixels(), 24.0 * 24.0);
    // Passing false reads the picture as it stands. Without it pixelAt draws a frame first, which
    // the scrolling test below relies on and which would disturb the counts here.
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
        // Control i covers x from 100i + 5 to 100i + 45, and its hanging child from 100i + 55 to
        // 100i + 75. In a view 200 wide, controls 0 and 1 are visible, and control 2 starts at
        // 205.
        n->setPosition(Vec2(float(i * 100 + 5), 30));
        CountingNode* hanging = CountingNode::create();
        hanging->setContentSize(Size(20, 10));
        hanging->setPosition(Vec2(50, 0));
        hanging->color = Color3B(0, 0, 250);
        n->addChild(hanging);
        view->addChild(n);
        nodes.push_back(n);
    }
    // Frames are drawn before the counters are reset because a node must be drawn once before the
    // engine knows how far its drawing reaches. Until then it cannot be skipped.
    h.renderFrame();
    h.renderFrame();
    for (CountingNode* n : nodes) n->draws = 0;
    // Something on screen changes so that frames are drawn.
    nodes[0]->color = Color3B(1, 2, 3);
    h.renderFrame();
    EXPECT_EQ(nodes[0]->draws, 1);
    // Control 1 did not change but is in view, so its draw is still called.
    EXPECT_EQ(nodes[1]->draws, 1);
    for (size_t i = 2; i < nodes.size(); ++i) EXPECT_EQ(nodes[i]->draws, 0) << "node " << i << " is out of view";
    // Scrolled so that only the part hanging out of control 3 is in view (its
    // own 40 points end 20 points left of the view).
    view->setInnerContainerPosition(Vec2(-360, 0));
    // Scrolled by 360, control 3 covers x -55 to -15 and its child -5 to 15, so x = 5 can come
    // from the child alone. A test of the control's own content size would have skipped both. This
    // call also draws the frame that is counted next.
    EXPECT_EQ(h.pixelAt(Vec2(5, 35)), Color4B(0, 0, 250, 255)) << "the hanging part is drawn";
    EXPECT_EQ(nodes[3]->draws, 1);
    // A node moved while out of view shows where it went.
    nodes[10]->setPosition(Vec2(460, 30));
    // At 460 the node lands on screen x 100 to 140, with the scroll offset of 360 still in force.
    EXPECT_EQ(h.pixelAt(Vec2(110, 40)), Color4B(0, 200, 0, 255));
    // So does a child of a group out of view that moves into view.
    Node* group = Node::create();
    // x = 300 lies right of the 200 wide window. The group has no size or drawing of its own, so
    // what is known of its reach comes from its child.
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
    // 300 - 150 puts the child at x 150 to 160 on screen. The group itself does not move, so the
    // child's change has to reach the parent that is being skipped.
    inGroup->setPosition(Vec2(-150, 80));
    EXPECT_EQ(h.pixelAt(Vec2(155, 85)), Color4B(250, 0, 250, 255));
}

TEST(FrameTest, ChildrenRemovedOrAddedWhileDrawingAreHandled) {
    TestHarness h(200, 100);
    Scene* scene = Scene::create();
    h.runScene(scene);
    // The first child's draw removes its next sibling and adds a new one.
    struct Remover : CountingNode {
        // Also serves as the switch: it is cleared on the first draw, so later frames do not
        // remove and add again.
        Node* victim = nullptr;
        Node* newcomer = nullptr;
        void draw(Renderer* r, const AffineTransform& t) override {
            CountingNode::draw(r, t);
            if (victim) {
                // This runs while the parent is still going through its children, so the list
                // changes under that loop, losing an entry just ahead and gaining one at the end.
                victim->removeFromParent();
                victim = nullptr;
                getParent()->addChild(newcomer);
            }
        }
    };
    // Built by hand because the inherited create() would return a plain CountingNode.
    auto* remover = new Remover();
    remover->autorelease();
    remover->setContentSize(Size(10, 10));
    CountingNode* victim = CountingNode::create();
    victim->setContentSize(Size(10, 10));
    CountingNode* last = CountingNode::create();
    last->setContentSize(Size(10, 10));
    // Not added to the scene here, so until the remover's draw adds it, just its autoreleased
    // reference keeps it alive.
    CountingNode* newcomer = CountingNode::create();
    newcomer->setContentSize(Size(10, 10));
    // Held here too: the frame's removal drops the scene's reference, and the
    // test still asks the victim where it went.
    victim->retain();
    remover->victim = victim;
    remover->newcomer = newcomer;
    // The three share the same z-order, so the order of adding is the order of drawing. The
    // remover has to come first, or the victim would be drawn before it is removed.
    scene->addChild(remover);
    scene->addChild(victim);
    scene->addChild(last);
    h.renderFrame();
    EXPECT_EQ(remover->draws, 1);
    EXPECT_EQ(last->draws, 1) << "a child after the removed one is still drawn, once";
    EXPECT_EQ(victim->getParent(), nullptr);
    // Whether a child added during a frame appears in that frame or the next is left open. Being
    // drawn twice in one frame is not allowed.
    EXPECT_LE(newcomer->draws, 1);
    h.renderFrame();
    EXPECT_EQ(remover->draws, 2);
    EXPECT_EQ(last->draws, 2);
    // Balances the retain above.
    victim->release();
}

// Frames drawn in parts (only where they changed) look exactly like the same
// frames drawn whole, through random changes of a scene with pictures,
// nine-slices, turned and tinted sprites, text, clipping and opacity.
TEST(FrameTest, FramesDrawnInPartsEqualFramesDrawnWhole) {
    TestHarness parts(320, 200);
    // An opaque border of 6 pixels, matching the cap insets used below, around a centre with alpha
    // 200. The translucent centre matters: if a part were drawn over old pixels without clearing
    // them, the colours would add up and differ from the whole frame.
    std::string panel = parts.makePicture("p.png", 32, 32, [](int x, int y) {
        bool border = x < 6 || y < 6 || x >= 26 || y >= 26;
        return border ? Color4B(200, 200, 200, 255) : Color4B(40, 60, 80, 200);
    });
    // A disc of radius about 10.5 with transparent corners, so a turned sprite shows what lies
    // behind it within its own bounds.
    std::string knob = parts.makePicture("k.png", 24, 24, [](int x, int y) {
        int dx = x - 12, dy = y - 12;
        return dx * dx + dy * dy < 110 ? Color4B(250, 250, 250, 255) : Color4B(0, 0, 0, 0);
    });
    Scene* scene = Scene::create();
    parts.runScene(scene);
    Layout* clip = Layout::create();
    // Ends at x 307 and y 189, inside the 320 by 200 window, so movers that leave it are cut at an
    // edge that is itself visible.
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
        // The cast wraps: for i = 7, 280 becomes 24. Any spread of tints will do here.
        s->setColor(Color3B(uint8_t(40 * i), 200, 90));
        c->addChild(s);
        Label* l = Label::create("K" + std::to_string(i), TestHarness::testFontPath(), 11);
        l->setPosition(Vec2(40, 20));
        l->setTextColor(Color4B(255, 230, 0, 255));
        c->addChild(l);
        clip->addChild(c);
        // Panels and their sprites can both be picked, so a frame may change a child, its parent
        // or both. Labels are not picked but move, turn and fade with their panel.
        movers.push_back(c);
        movers.push_back(s);
    }
    // The fixed seed gives the same changes on each run of the same build, so a failing frame
    // number can be reached again.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, int(movers.size()) - 1), coin(0, 3), step(-30, 30);
    Director* d = parts.director();
    parts.renderFrame();
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        for (int k = 0; k < 3; ++k) {
            Node* n = movers[size_t(pick(rng))];
            switch (coin(rng)) {
            // Halving the vertical step gives positions such as 3.5, which makes the edges of the
            // damage fall between pixels.
            case 0: n->setPosition(n->getPosition() + Vec2(float(step(rng)), float(step(rng)) * 0.5f)); break;
            case 1: n->setRotation(n->getRotation() + float(step(rng))); break;
            // Stays between 128 - 120 = 8 and 128 + 120 = 248, so the cast does not wrap.
            case 2: n->setOpacity(uint8_t(128 + step(rng) * 4)); break;
            default: n->setVisible(!n->isVisible()); break;
            }
        }
        parts.renderFrame();
        std::vector<uint8_t> partial, whole;
        int w = 0, hh = 0;
        ASSERT_TRUE(d->getRenderer()->readPixels(partial, &w, &hh));
        // The scene is not touched between the two readings, so a difference can come only from
        // drawing in parts. The partial picture must be read before this, as the next frame
        // overwrites it.
        d->requestFullRedraw();
        parts.renderFrame();
        ASSERT_TRUE(d->getRenderer()->readPixels(whole, &w, &hh));
        size_t differing = 0, first = 0;
        // Pixels are 4 bytes each, so i / 4 is the pixel's index. The post-increment is 0 for the
        // first difference alone, which keeps the first place while the count runs on.
        for (size_t i = 0; i < whole.size(); ++i)
            if (partial[i] != whole[i] && differing++ == 0) first = i / 4;
        if (differing) {
            writePNGFile("/tmp/zeng-partial.png", w, hh, partial.data());
            writePNGFile("/tmp/zeng-whole.png", w, hh, whole.data());
        }
        // An ASSERT and not an EXPECT: it ends the test at the first bad frame, so the two
        // pictures just written are not overwritten by a later one.
        ASSERT_EQ(differing, 0u) << "first at pixel (" << first % size_t(w) << ", " << first / size_t(w) << ")";
    }
}

// Subtrees that did not change repeat their last drawing; every setter of the
// engine's own nodes that changes what they show must be seen, so that the
// frame equals one recorded afresh.
TEST(FrameTest, EverySetterThatChangesTheLookIsSeen) {
    TestHarness h(160, 120);
    // The left half is red, the right half green and blue one above the other. No flip maps it
    // onto itself: a horizontal one moves the red, a vertical one swaps green and blue.
    std::string pic = h.makePicture("s.png", 16, 16, [](int x, int y) {
        return x < 8 ? Color4B(255, 0, 0, 255) : (y < 8 ? Color4B(0, 255, 0, 255) : Color4B(0, 0, 255, 255));
    });
    std::string other = h.makePicture("o.png", 16, 16, [](int, int) { return Color4B(200, 200, 0, 255); });
    std::string font = TestHarness::testFontPath();
    // Plain pointers into the scene of the current case. The scene owns the nodes, so they are
    // valid only while that case runs.
    struct Nodes {
        Layout* layout;
        Sprite* sprite;
        Label* label;
        Button* button;
        DrawNode* drawn;
        TextField* field;
    };
    struct Case {
        const char* what;
        std::function<void(Nodes&)> change;
    };
    const Case cases[] = {
        {"layout colour", [](Nodes& n) { n.layout->setBackgroundColor(Color3B(9, 99, 199)); }},
        {"layout gradient", [](Nodes& n) { n.layout->setBackgroundColor(Color3B(255, 0, 0), Color3B(0, 0, 255)); }},
        {"layout colour type", [](Nodes& n) { n.layout->setBackgroundColorType(Layout::BackgroundColorType::NONE); }},
        {"layout colour opacity", [](Nodes& n) { n.layout->setBackgroundColorOpacity(60); }},
        {"layout gradient direction",
         [](Nodes& n) {
             // The gradient is set first because a direction has nothing to show on a single
             // colour.
             n.layout->setBackgroundColor(Color3B(255, 0, 0), Color3B(0, 0, 255));
             n.layout->setBackgroundColorVector(Vec2(1, 0));
         }},
        {"layout picture", [&](Nodes& n) { n.layout->setBackgroundImage(other); }},
        {"layout nine-slice", [&](Nodes& n) {
             n.layout->setBackgroundImage(pic);
             n.layout->setBackgroundImageScale9Enabled(true);
             n.layout->setBackgroundImageCapInsets(Rect(4, 4, 8, 8));
         }},
        {"sprite picture", [&](Nodes& n) { n.sprite->setTexture(other); }},
        {"sprite flipped", [](Nodes& n) { n.sprite->setFlippedX(true); }},
        {"sprite flipped vertically", [](Nodes& n) { n.sprite->setFlippedY(true); }},
        {"sprite blend", [](Nodes& n) { n.sprite->setBlendMode(BlendMode::Additive); }},
        {"sprite colour", [](Nodes& n) { n.sprite->setColor(Color3B(0, 120, 0)); }},
        {"parent opacity", [](Nodes& n) { n.layout->setOpacity(100); }},
        {"label text", [](Nodes& n) { n.label->setString("Other"); }},
        {"label colour", [](Nodes& n) { n.label->setTextColor(Color4B(0, 255, 255, 255)); }},
        {"label size", [](Nodes& n) { n.label->setFontSize(20); }},
        {"label alignment", [](Nodes& n) {
             // The area is made larger than the text first; otherwise there would be no spare room
             // for the alignment to move it in.
             n.label->setTextAreaSize(Size(80, 30));
             n.label->setTextHorizontalAlignment(TextHAlignment::Right);
             n.label->setTextVerticalAlignment(TextVAlignment::Bottom);
         }},
        {"button pressed", [](Nodes& n) { n.button->setHighlighted(true); }},
        {"button disabled", [](Nodes& n) { n.button->setEnabled(false); }},
        {"button title", [](Nodes& n) { n.button->setTitleText("Go"); }},
        {"button title colour", [](Nodes& n) {
             // The scene's button has no title, so a colour alone would change no pixel and the
             // case would fail the check that its change shows.
             n.button->setTitleText("Go");
             n.button->setTitleColor(Color3B(255, 0, 255));
         }},
        {"button title size", [](Nodes& n) {
             n.button->setTitleText("Go");
             n.button->setTitleFontSize(24);
         }},
        {"button picture", [&](Nodes& n) { n.button->loadTextureNormal(other); }},
        {"button nine-slice", [](Nodes& n) {
             n.button->setScale9Enabled(true);
             n.button->setCapInsets(Rect(2, 2, 4, 4));
         }},
        {"drawn lines", [](Nodes& n) { n.drawn->drawLine(Vec2(0, 0), Vec2(30, 30), Color4F(1, 1, 1, 1), 2); }},
        {"drawn cleared", [](Nodes& n) { n.drawn->clear(); }},
        {"field text", [](Nodes& n) { n.field->setString("typed"); }},
        {"field attached", [](Nodes& n) { n.field->attachWithIME(); }},
        {"field placeholder", [](Nodes& n) { n.field->setPlaceHolder("other hint"); }},
        {"field colours", [](Nodes& n) {
             n.field->setPlaceHolderColor(Color4B(255, 0, 0, 255));
             n.field->setTextColor(Color4B(0, 255, 0, 255));
         }},
        {"z-order", [](Nodes& n) { n.sprite->setLocalZOrder(-5); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets its own harness, so neither its change nor the switched-off repeating
        // carries over to the next one.
        TestHarness fresh(160, 120);
        fresh.makePicture("s.png", 16, 16, [](int x, int y) {
            return x < 8 ? Color4B(255, 0, 0, 255) : (y < 8 ? Color4B(0, 255, 0, 255) : Color4B(0, 0, 255, 255));
        });
        fresh.makePicture("o.png", 16, 16, [](int, int) { return Color4B(200, 200, 0, 255); });
        Scene* scene = Scene::create();
        fresh.runScene(scene);
        Nodes n;
        n.layout = Layout::create();
        n.layout->setContentSize(Size(80, 60));
        n.layout->setBackgroundColor(Color3B(60, 60, 60));
        scene->addChild(n.layout);
        n.sprite = Sprite::create("s.png");
        n.sprite->setPosition(Vec2(20, 20));
        n.layout->addChild(n.sprite);
        n.label = Label::create("Text", font, 12);
        n.label->setPosition(Vec2(40, 40));
        n.layout->addChild(n.label);
        // The normal picture differs from the other two, so that pressing or disabling the button
        // changes what is drawn.
        n.button = Button::create("s.png", "o.png", "o.png");
        n.button->setPosition(Vec2(120, 30));
        n.button->setTitleFontName(font);
        n.button->ignoreContentAdaptWithSize(false);
        n.button->setContentSize(Size(40, 30));
        scene->addChild(n.button);
        n.drawn = DrawNode::create();
        n.drawn->drawRect(Vec2(90, 70), Vec2(150, 110), Color4F(1, 0, 0, 1));
        scene->addChild(n.drawn);
        n.field = TextField::create("hint", font, 12);
        n.field->setPosition(Vec2(100, 90));
        scene->addChild(n.field);
        Director* d = fresh.director();
        fresh.renderFrame();
        fresh.renderFrame(); // the second frame repeats the first
        std::vector<uint8_t> before, repeated, afresh;
        int w = 0, hh = 0;
        // Kept solely to prove, further down, that the change is visible at all.
        ASSERT_TRUE(d->getRenderer()->readPixels(before, &w, &hh));
        k.change(n);
        fresh.renderFrame();
        ASSERT_TRUE(d->getRenderer()->readPixels(repeated, &w, &hh));
        // The reference frame: with repeating off and a full redraw asked for, nothing recorded or
        // drawn earlier can be used. The frame under test has to be read before this point.
        d->setRepeatUnchanged(false);
        d->requestFullRedraw();
        fresh.renderFrame();
        ASSERT_TRUE(d->getRenderer()->readPixels(afresh, &w, &hh));
        EXPECT_TRUE(before != afresh) << "the change shows nothing: the case tests nothing";
        EXPECT_TRUE(repeated == afresh) << "a frame repeated what changed";
    }
    (void)pic;
    (void)other;
}

// A new window size or design resolution changes where every command lands in
// pixels (and the size text is rendered at): nothing of the frame before may be
// repeated.
TEST(FrameTest, ANewViewportDrawsEverythingAfresh) {
    struct Case {
        const char* what;
        int w, h;
        Size design;
    };
    // Going from 160 by 120, the first row doubles the scale, the second makes the window wider
    // than the design's shape, and the third keeps the window but doubles the scale through a
    // smaller design. In that last one the panel still just fits, as 10 + 70 = 80 and 10 + 50 =
    // 60.
    const Case cases[] = {
        {"larger window", 320, 240, Size(160, 120)},
        {"letterboxed window", 300, 120, Size(160, 120)},
        {"other design size", 160, 120, Size(80, 60)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TestHarness h(160, 120, 160, Size(160, 120));
        Scene* scene = Scene::create();
        h.runScene(scene);
        Layout* panel = Layout::create();
        panel->setContentSize(Size(70, 50));
        panel->setPosition(Vec2(10, 10));
        panel->setBackgroundColor(Color3B(200, 40, 40));
        // Clipping adds a clip rectangle to the recorded drawing, which must follow the new
        // viewport just as the positions do.
        panel->setClippingEnabled(true);
        scene->addChild(panel);
        panel->addChild(Label::create("Hello", TestHarness::testFontPath(), 14));
        Director* d = h.director();
        h.renderFrame();
        h.renderFrame();
        d->setFrameSize(k.w, k.h);
        d->setDesignResolutionSize(k.design.width, k.design.height);
        // A single frame after the change: it has to be right at once, not after a second one.
        h.renderFrame();
        std::vector<uint8_t> repeated, afresh;
        int w = 0, hh = 0;
        ASSERT_TRUE(d->getRenderer()->readPixels(repeated, &w, &hh));
        // Makes sure the new size took effect. Without it, two equal pictures of the old size
        // would pass.
        ASSERT_EQ(w, k.w);
        d->setRepeatUnchanged(false);
        d->requestFullRedraw();
        h.renderFrame();
        ASSERT_TRUE(d->getRenderer()->readPixels(afresh, &w, &hh));
        EXPECT_TRUE(repeated == afresh) << "a frame repeated drawing made for the old viewport";
    }
}

// A change of look can make a node draw beyond where it drew before (a picture
// larger than the panel, a longer title): a node out of view is asked again.
TEST(FrameTest, ALookChangeThatReachesIntoViewIsDrawn) {
    TestHarness h(160, 120);
    std::string big = h.makePicture("big.png", 100, 100, [](int, int) { return Color4B(0, 200, 0, 255); });
    Scene* scene = Scene::create();
    h.runScene(scene);
    Layout* panel = Layout::create();
    panel->setContentSize(Size(10, 10));
    // The panel covers x -30 to -20, wholly left of the window, so after its first drawing it can
    // be skipped.
    panel->setPosition(Vec2(-30, 50));
    panel->setBackgroundColor(Color3B(200, 0, 0));
    scene->addChild(panel);
    Button* button = Button::create();
    button->ignoreContentAdaptWithSize(false);
    button->setContentSize(Size(10, 10));
    button->setPosition(Vec2(80, 140)); // above the top edge
    button->setTitleFontName(TestHarness::testFontPath());
    button->setTitleFontSize(40);
    scene->addChild(button);
    Director* d = h.director();
    // The first frame records how far both nodes reach, and with that knowledge they count as out
    // of view. The setters below have to make that knowledge void.
    h.renderFrame();
    h.renderFrame();
    panel->setBackgroundImage(big);
    button->setTitleText("W");
    h.renderFrame();
    std::vector<uint8_t> repeated, afresh;
    int w = 0, hh = 0;
    ASSERT_TRUE(d->getRenderer()->readPixels(repeated, &w, &hh));
    d->setRepeatUnchanged(false);
    d->requestFullRedraw();
    h.renderFrame();
    ASSERT_TRUE(d->getRenderer()->readPixels(afresh, &w, &hh));
    // Needed besides the comparison: if the picture were missing from both frames, they would
    // still be equal. The panel ends at x = -20, so green at x = 5 can come only from the larger
    // picture.
    EXPECT_EQ(h.pixelAt(Vec2(5, 60), false), Color4B(0, 200, 0, 255));
    EXPECT_TRUE(repeated == afresh) << "a node kept out of view by its old drawing";
}
