// Touch dispatch: which widget takes a touch, ended versus cancelled, several
// fingers, scrolling under a touched widget, list row picks, passing a
// gesture to the enclosing widget, and removal from inside callbacks.
#include "engine/Button.h"
#include "engine/ScrollView.h"
#include "engine/TestHarness.h"
#include "engine/Widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace zeng;

namespace {

using Type = Widget::TouchEventType;

const char* name(Type t) {
    switch (t) {
    case Type::BEGAN: return "began";
    case Type::MOVED: return "moved";
    case Type::ENDED: return "ended";
    case Type::CANCELED: return "cancelled";
    }
    return "?";
}

// Records the phases every widget receives, as "tag:phase".
struct Recorder {
    std::vector<std::string> log;
    void listen(Widget* w) {
        w->addTouchEventListener([this](Ref* sender, Type t) {
            log.push_back(std::to_string(static_cast<Widget*>(sender)->getTag()) + ":" + name(t));
        });
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

Layout* box(Node* parent, int tag, const Rect& r, int z = 0) {
    Layout* l = Layout::create();
    l->setTag(tag);
    l->setContentSize(r.size);
    l->setPosition(r.origin);
    l->setTouchEnabled(true);
    parent->addChild(l, z, tag);
    return l;
}

using Log = std::vector<std::string>;

class TouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::create();
        h.runScene(scene);
    }
    TestHarness h{400, 400};
    Scene* scene = nullptr;
    Recorder rec;
};

} // namespace

TEST_F(TouchTest, TopmostTouchableWidgetTakesTheTouch) {
    Layout* low = box(scene, 1, Rect(0, 0, 100, 100), 0);
    Layout* high = box(scene, 2, Rect(50, 50, 100, 100), 1);
    Layout* later = box(scene, 3, Rect(0, 0, 30, 30), 0); // same z, added later: above `low`
    rec.listen(low);
    rec.listen(high);
    rec.listen(later);
    struct Case { Vec2 p; const char* want; };
    const Case cases[] = {{{75, 75}, "2:began"}, {{20, 80}, "1:began"}, {{10, 10}, "3:began"}, {{140, 140}, "2:began"}};
    for (const Case& c : cases) {
        h.tap(c.p);
        Log log = rec.take();
        ASSERT_FALSE(log.empty()) << c.p.x << "," << c.p.y;
        EXPECT_EQ(log.front(), c.want) << c.p.x << "," << c.p.y;
    }
    // Not touch-enabled, disabled or hidden widgets let the touch through.
    high->setTouchEnabled(false);
    h.tap({75, 75});
    EXPECT_EQ(rec.take().front(), "1:began");
    high->setTouchEnabled(true);
    high->setEnabled(false);
    h.tap({75, 75});
    EXPECT_EQ(rec.take().front(), "1:began");
    high->setEnabled(true);
    high->setVisible(false);
    h.tap({75, 75});
    EXPECT_EQ(rec.take().front(), "1:began");
    h.tap({300, 300});
    EXPECT_TRUE(rec.take().empty());
}

TEST_F(TouchTest, TheTouchedWidgetGetsEveryPhaseEndedInsideCancelledOutside) {
    Layout* a = box(scene, 1, Rect(0, 0, 100, 100));
    Layout* b = box(scene, 2, Rect(200, 0, 100, 100));
    rec.listen(a);
    rec.listen(b);
    h.touchBegan({50, 50});
    h.touchMoved({250, 50}); // over b: still a's touch
    h.touchMoved({60, 50});
    h.touchEnded({60, 50});
    EXPECT_EQ(rec.take(), (Log{"1:began", "1:moved", "1:moved", "1:ended"}));
    EXPECT_EQ(a->getTouchBeganPosition(), Vec2(50, 50));
    EXPECT_EQ(a->getTouchMovePosition(), Vec2(60, 50));
    EXPECT_EQ(a->getTouchEndPosition(), Vec2(60, 50));

    h.touchBegan({50, 50});
    h.touchMoved({250, 50});
    h.touchEnded({250, 50});
    EXPECT_EQ(rec.take(), (Log{"1:began", "1:moved", "1:cancelled"}));

    h.touchBegan({50, 50});
    h.touchCancelled({50, 50}); // cancelled by the system, even inside
    EXPECT_EQ(rec.take(), (Log{"1:began", "1:cancelled"}));
}

TEST_F(TouchTest, SeveralFingersAreIndependent) {
    Layout* a = box(scene, 1, Rect(0, 0, 100, 100));
    Layout* b = box(scene, 2, Rect(200, 0, 100, 100));
    rec.listen(a);
    rec.listen(b);
    h.touchBegan({50, 50}, 1);
    h.touchBegan({250, 50}, 2);
    h.touchMoved({260, 60}, 2);
    h.touchMoved({40, 40}, 1);
    h.touchEnded({40, 40}, 1);
    h.touchMoved({350, 60}, 2);
    h.touchEnded({350, 60}, 2);
    EXPECT_EQ(rec.take(), (Log{"1:began", "2:began", "2:moved", "1:moved", "1:ended", "2:moved", "2:cancelled"}));
    EXPECT_EQ(a->getTouchBeganPosition(), Vec2(50, 50));
    EXPECT_EQ(b->getTouchBeganPosition(), Vec2(250, 50));
    EXPECT_EQ(h.director()->getActiveTouchCount(), 0u);
}

TEST_F(TouchTest, HitTestFollowsRotatedParents) {
    // A 100 x 20 bar centred at (200, 200), turned 90 degrees: it now stands upright.
    Layout* holder = Layout::create();
    holder->setContentSize(Size(100, 20));
    holder->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    holder->setPosition(Vec2(200, 200));
    holder->setRotation(90);
    scene->addChild(holder);
    Layout* bar = box(holder, 5, Rect(0, 0, 100, 20));
    rec.listen(bar);
    h.tap({200, 240});
    EXPECT_EQ(rec.take().front(), "5:began");
    h.tap({240, 200}); // where the unturned bar would be
    EXPECT_TRUE(rec.take().empty());
    EXPECT_TRUE(bar->hitTest({205, 160}));
    EXPECT_FALSE(bar->hitTest({215, 160}));
}

TEST_F(TouchTest, ClippingParentsHideTheirChildrenFromTouches) {
    Layout* clip = box(scene, 1, Rect(0, 0, 100, 100));
    clip->setTouchEnabled(false);
    clip->setClippingEnabled(true);
    Layout* child = box(clip, 2, Rect(50, 50, 100, 100));
    Layout* under = box(scene, 3, Rect(0, 0, 400, 400), -1);
    rec.listen(child);
    rec.listen(under);
    h.tap({75, 75});
    EXPECT_EQ(rec.take().front(), "2:began");
    h.tap({125, 125}); // on the child, but outside its clipping parent
    EXPECT_EQ(rec.take().front(), "3:began");
    // Released inside the child but outside the clip: cancelled.
    h.touchBegan({75, 75});
    h.touchEnded({120, 75});
    EXPECT_EQ(rec.take(), (Log{"2:began", "2:cancelled"}));
}

TEST_F(TouchTest, ButtonShowsPressedOnlyWhileHeldOnIt) {
    Button* b = Button::create();
    b->ignoreContentAdaptWithSize(false);
    b->setContentSize(Size(50, 50));
    b->setAnchorPoint(Vec2::ZERO);
    scene->addChild(b);
    h.touchBegan({25, 25});
    EXPECT_TRUE(b->isHighlighted());
    h.touchMoved({200, 25});
    EXPECT_FALSE(b->isHighlighted());
    h.touchMoved({30, 25});
    EXPECT_TRUE(b->isHighlighted());
    h.touchEnded({30, 25});
    EXPECT_FALSE(b->isHighlighted());
}

TEST_F(TouchTest, ModalVeilSwallowsTouchesForWhatLiesBelow) {
    Layout* below = box(scene, 1, Rect(0, 0, 400, 400));
    rec.listen(below);
    Layout* veil = box(scene, 9, Rect(0, 0, 400, 400), 100);
    veil->setOpacity(0); // transparent, still catches touches
    rec.listen(veil);
    h.tap({10, 10});
    EXPECT_EQ(rec.take().front(), "9:began");
}

TEST_F(TouchTest, WidgetRemovedInsideItsOwnCallbackIsSafe) {
    for (Type when : {Type::BEGAN, Type::MOVED, Type::ENDED}) {
        Layout* w = box(scene, 1, Rect(0, 0, 100, 100));
        int calls = 0;
        w->addTouchEventListener([&, when](Ref* sender, Type t) {
            ++calls;
            if (t == when) static_cast<Node*>(sender)->removeFromParent();
        });
        h.touchBegan({50, 50});
        h.advanceFrames(1); // drains the pool: only the dispatcher still holds it
        h.touchMoved({55, 50});
        h.touchEnded({55, 50});
        h.advanceFrames(1);
        EXPECT_EQ(scene->getChildrenCount(), 0u);
        EXPECT_EQ(calls, when == Type::BEGAN ? 1 : when == Type::MOVED ? 2 : 3);
    }
}

namespace {

// A palette-like column: a vertical scroll view 100 x 200 holding ten 100 x 80 buttons.
struct Column {
    ScrollView* view;
    std::vector<Layout*> rows;
};

Column makeColumn(Node* parent, Recorder& rec) {
    Column c;
    c.view = ScrollView::create();
    c.view->setContentSize(Size(100, 200));
    c.view->setPosition(Vec2(0, 0));
    c.view->setDirection(ScrollView::Direction::VERTICAL);
    c.view->setInnerContainerSize(Size(100, 800));
    parent->addChild(c.view);
    for (int i = 0; i < 10; ++i) {
        Layout* r = box(c.view, 100 + i, Rect(0, 800 - 80 * (i + 1), 100, 80));
        rec.listen(r);
        c.rows.push_back(r);
    }
    return c;
}

} // namespace

TEST_F(TouchTest, ScrollViewScrollsUnderATouchedChildAfterTheThreshold) {
    Column c = makeColumn(scene, rec);
    EXPECT_EQ(c.view->getChildrenCount(), 10u) << "children live in the inner container";
    EXPECT_EQ(c.view->getInnerContainerPosition(), Vec2(0, -600)) << "starts at the top";
    // The top row is at 120..200 on screen.
    h.touchBegan({50, 150});
    h.touchMoved({50, 155}); // within the threshold: no scrolling
    EXPECT_EQ(c.view->getInnerContainerPosition(), Vec2(0, -600));
    h.touchMoved({50, 190});
    EXPECT_EQ(c.view->getInnerContainerPosition(), Vec2(0, -565)) << "dragging up moves the content up";
    h.touchMoved({55, 195});
    EXPECT_EQ(c.view->getInnerContainerPosition(), Vec2(0, -560)) << "vertical only";
    h.touchEnded({55, 195});
    Log log = rec.take();
    EXPECT_EQ(log.front(), "100:began");
    EXPECT_EQ(std::count(log.begin(), log.end(), "100:moved"), 3) << "the row keeps getting its phases";
    EXPECT_EQ(log.back(), "100:ended"); // the row moved along under the finger
    EXPECT_TRUE(c.view->isScrolledThisTouch());
}

TEST_F(TouchTest, ScrollingStopsAtTheEndsAndHonoursDirectionChangesDuringTheTouch) {
    Column c = makeColumn(scene, rec);
    h.touchBegan({50, 150});
    h.touchMoved({50, 100});
    EXPECT_EQ(c.view->getInnerContainerPosition(), Vec2(0, -600)) << "already at the top";
    h.touchMoved({50, 300});
    c.view->setDirection(ScrollView::Direction::NONE);
    Vec2 frozen = c.view->getInnerContainerPosition();
    h.touchMoved({50, 390});
    EXPECT_EQ(c.view->getInnerContainerPosition(), frozen);
    c.view->setDirection(ScrollView::Direction::VERTICAL);
    h.touchMoved({50, 800});
    h.touchMoved({50, 1400});
    EXPECT_EQ(c.view->getInnerContainerPosition(), Vec2(0, 0)) << "clamped at the bottom";
    h.touchEnded({50, 1400});
    h.advanceFrames(30);
    EXPECT_EQ(c.view->getInnerContainerPosition(), Vec2(0, 0));
}

TEST_F(TouchTest, InertiaKeepsScrollingAfterAFlickAndSlowsDown) {
    Column c = makeColumn(scene, rec);
    h.touchBegan({50, 20});
    for (int i = 1; i <= 5; ++i) {
        h.touchMoved({50, 20.0f + 30.0f * i});
        h.advanceFrames(1);
    }
    h.touchEnded({50, 170});
    float released = c.view->getInnerContainerPosition().y;
    h.advanceFrames(1);
    float a = c.view->getInnerContainerPosition().y;
    EXPECT_GT(a, released);
    h.advanceFrames(1);
    float b = c.view->getInnerContainerPosition().y;
    EXPECT_LT(b - a, a - released + 0.01f) << "slows down";
    h.advanceSeconds(5.0f);
    float end = c.view->getInnerContainerPosition().y;
    h.advanceFrames(10);
    EXPECT_EQ(c.view->getInnerContainerPosition().y, end) << "comes to rest";
    EXPECT_LE(end, 0.0f);
    EXPECT_FALSE(c.view->isScrolling());

    c.view->setInertiaScrollEnabled(false);
    h.drag({50, 20}, {50, 170}, 5);
    float stopped = c.view->getInnerContainerPosition().y;
    h.advanceFrames(10);
    EXPECT_EQ(c.view->getInnerContainerPosition().y, stopped);
}

TEST_F(TouchTest, ScrollViewWithoutDirectionLeavesTheDragToTheEnclosingView) {
    ScrollView* outer = ScrollView::create();
    outer->setContentSize(Size(200, 200));
    outer->setInnerContainerSize(Size(200, 600));
    scene->addChild(outer);
    Column c = makeColumn(outer, rec);
    c.view->setPosition(Vec2(0, 400)); // top of the outer content: visible
    c.view->setDirection(ScrollView::Direction::NONE);
    Vec2 outerStart = outer->getInnerContainerPosition();
    h.drag({50, 150}, {50, 100}, 5, 0, false); // drag down
    EXPECT_EQ(c.view->getInnerContainerPosition(), Vec2(0, -600)) << "the inner view does not scroll";
    EXPECT_EQ(outer->getInnerContainerPosition(), outerStart) << "the outer is at its top already";
    h.touchEnded({50, 100});
    h.drag({50, 100}, {50, 180}, 5);
    EXPECT_GT(outer->getInnerContainerPosition().y, outerStart.y) << "the outer view scrolls instead";

    // With its direction back, the inner view takes the drag and the outer stays.
    c.view->setDirection(ScrollView::Direction::VERTICAL);
    outer->jumpToTop();
    Vec2 outerNow = outer->getInnerContainerPosition();
    outer->setInertiaScrollEnabled(false);
    c.view->setInertiaScrollEnabled(false);
    Vec2 p = c.rows[0]->convertToWorldSpace(Vec2(50, 40));
    h.drag(p, p + Vec2(0, 60), 6);
    EXPECT_GT(c.view->getInnerContainerPosition().y, -600.0f);
    EXPECT_EQ(outer->getInnerContainerPosition(), outerNow);
}

namespace {

// Scrolls only while open, otherwise behaves like a plain widget (the way a
// drop-down menu hands a drag on its closed box to the panel around it).
class Menu : public ListView {
public:
    static Menu* create() { return createAutoreleased<Menu>(); }
    bool open = false;
    void onTouchMoved(Touch* t, EventTouch* e) override {
        if (open) ListView::onTouchMoved(t, e);
        else Widget::onTouchMoved(t, e);
    }
    void handleMoveLogic(Touch* t) override {
        if (open) ListView::handleMoveLogic(t);
    }
};

} // namespace

TEST_F(TouchTest, ListThatDeclinesToScrollPassesTheDragToItsParent) {
    ScrollView* panel = ScrollView::create();
    panel->setContentSize(Size(200, 200));
    panel->setInnerContainerSize(Size(200, 600));
    panel->setInertiaScrollEnabled(false);
    scene->addChild(panel);
    panel->jumpToBottom();
    Menu* menu = Menu::create();
    menu->setContentSize(Size(100, 32));
    menu->setPosition(Vec2(0, 50));
    menu->setInertiaScrollEnabled(false);
    panel->addChild(menu);
    for (int i = 0; i < 5; ++i) {
        Layout* row = Layout::create();
        row->setContentSize(Size(100, 32));
        row->setTouchEnabled(true);
        menu->pushBackCustomItem(row);
    }
    Vec2 menuTop = menu->getInnerContainerPosition();
    // Closed: a drag on a row moves the panel.
    h.drag({50, 60}, {50, 20}, 5);
    EXPECT_EQ(menu->getInnerContainerPosition(), menuTop);
    EXPECT_LT(panel->getInnerContainerPosition().y, 0.0f - 20.0f);
    // Open: the list scrolls and the panel stays.
    panel->jumpToBottom();
    menu->open = true;
    h.drag({50, 60}, {50, 90}, 5);
    EXPECT_GT(menu->getInnerContainerPosition().y, menuTop.y);
    EXPECT_EQ(panel->getInnerContainerPosition(), Vec2(0, 0));
}

TEST_F(TouchTest, ListViewStacksRowsAndReportsPicksOnlyForReleasesThatDidNotScroll) {
    ListView* list = ListView::create();
    list->setContentSize(Size(100, 100));
    list->setItemsMargin(4);
    list->setGravity(ListView::Gravity::CENTER_HORIZONTAL);
    list->setInertiaScrollEnabled(false);
    scene->addChild(list);
    std::vector<std::string> events;
    list->addEventListener([&](Ref*, ListView::EventType t) {
        events.push_back(t == ListView::EventType::ON_SELECTED_ITEM_START ? "start" : "end");
    });
    for (int i = 0; i < 6; ++i) {
        Layout* row = Layout::create();
        row->setContentSize(Size(60, 30));
        row->setTouchEnabled(true);
        row->setTag(i);
        list->pushBackCustomItem(row);
    }
    EXPECT_EQ(list->getCurSelectedIndex(), -1);
    EXPECT_EQ(list->getInnerContainerSize(), Size(100, 6 * 30 + 5 * 4));
    Widget* r0 = list->getItem(0);
    Widget* r1 = list->getItem(1);
    EXPECT_EQ(r0->getPosition(), Vec2(20, 200 - 30)) << "centred, at the top";
    EXPECT_EQ(r1->getPosition(), Vec2(20, 200 - 64));
    // Row 1 is on screen at y 36..66 (inner container at 100 - 200).
    h.tap({50, 50});
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(list->getCurSelectedIndex(), 1);
    events.clear();
    h.drag({50, 50}, {50, 80}, 5);
    EXPECT_EQ(events, (std::vector<std::string>{"start"})) << "a scroll is no pick";

    // Insert and remove keep the order and the layout.
    Layout* inserted = Layout::create();
    inserted->setContentSize(Size(80, 30));
    list->insertCustomItem(inserted, 1);
    EXPECT_EQ(list->getIndex(inserted), 1);
    EXPECT_EQ(list->getItem(2), r1);
    EXPECT_EQ(inserted->getPositionX(), 10);
    list->removeItem(0);
    EXPECT_EQ(list->getItem(0), inserted);
    EXPECT_EQ(inserted->getPositionY(), list->getInnerContainerSize().height - 30);
    EXPECT_EQ(list->getItemCount(), 6u);
    list->removeAllItems();
    EXPECT_EQ(list->getItemCount(), 0u);
}

TEST_F(TouchTest, SceneSwitchCancelsTouchesInProgress) {
    Layout* a = box(scene, 1, Rect(0, 0, 100, 100));
    rec.listen(a);
    h.touchBegan({50, 50});
    h.runScene(Scene::create());
    h.touchEnded({50, 50});
    EXPECT_EQ(rec.take(), (Log{"1:began", "1:cancelled"}));
}

// A dialog that closes from a row's own listener, and a list that deletes the
// picked row from its pick event: both free memory in the middle of the
// dispatch (checked by the address sanitizer).
TEST_F(TouchTest, ListAndRowsRemovedDuringTheirOwnEvents) {
    auto makeList = [this] {
        ListView* list = ListView::create();
        list->setContentSize(Size(100, 100));
        scene->addChild(list);
        for (int i = 0; i < 3; ++i) {
            Layout* row = Layout::create();
            row->setContentSize(Size(100, 30));
            row->setTouchEnabled(true);
            list->pushBackCustomItem(row);
        }
        return list;
    };
    ListView* list = makeList();
    list->getItem(0)->addTouchEventListener([list](Ref*, Type t) {
        if (t == Type::ENDED) list->removeFromParent();
    });
    bool picked = false;
    list->addEventListener([&](Ref*, ListView::EventType t) {
        if (t == ListView::EventType::ON_SELECTED_ITEM_END) picked = true;
    });
    h.advanceFrames(1);
    h.tap({50, 85});
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_FALSE(picked) << "the list was gone before the release reached it";
    h.advanceFrames(1);

    ListView* other = makeList();
    other->addEventListener([other](Ref*, ListView::EventType t) {
        if (t == ListView::EventType::ON_SELECTED_ITEM_END) other->removeItem(other->getCurSelectedIndex());
    });
    h.advanceFrames(1);
    h.tap({50, 85});
    EXPECT_EQ(other->getItemCount(), 2u);
    h.tap({50, 85});
    EXPECT_EQ(other->getItemCount(), 1u);
    h.advanceFrames(1);
}

// --- Finding the widget under a press -------------------------------------------------

// The press finds a widget through the touchable bounds its ancestors keep;
// each change that moves where a widget can be touched must reach them.
TEST_F(TouchTest, PressesFindWidgetsWhereverTheyWentOrAppeared) {
    Layout* group = box(scene, 1, Rect(0, 0, 50, 50));
    group->setTouchEnabled(false);
    Layout* w = box(group, 2, Rect(0, 0, 20, 20));
    rec.listen(w);
    h.tap({10, 10});
    ASSERT_EQ(rec.take(), (Log{"2:began", "2:ended"}));
    struct Step {
        const char* what;
        std::function<void()> change;
        Vec2 now, notThere;
    };
    Layout* added = nullptr;
    const Step steps[] = {
        {"moved", [&] { w->setPosition(Vec2(300, 300)); }, {310, 310}, {10, 10}},
        {"its group moved", [&] { group->setPosition(Vec2(-250, 0)); }, {60, 310}, {310, 310}},
        {"grown", [&] { w->setContentSize(Size(120, 20)); }, {150, 310}, {300, 200}},
        {"scaled", [&] { w->setScale(2.0f); }, {280, 335}, {300, 345}},
        {"hidden", [&] { w->setVisible(false); }, {-1, -1}, {60, 310}},
        {"shown again", [&] { w->setVisible(true); }, {60, 310}, {-1, -1}},
        {"a new widget", [&] {
             added = box(w, 3, Rect(100, 5, 10, 10));
             rec.listen(added);
         }, {255, 320}, {-1, -1}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        if (s.now.x >= 0) {
            h.tap(s.now);
            Log log = rec.take();
            ASSERT_FALSE(log.empty());
            EXPECT_NE(log.front().find(":began"), std::string::npos);
        }
        if (s.notThere.x >= 0) {
            h.tap(s.notThere);
            EXPECT_TRUE(rec.take().empty());
        }
    }
}

TEST_F(TouchTest, PressesFindWidgetsInsideAScrolledView) {
    ScrollView* view = ScrollView::create();
    view->setContentSize(Size(200, 200));
    view->setInnerContainerSize(Size(200, 2000));
    scene->addChild(view);
    std::vector<Layout*> rows;
    for (int i = 0; i < 40; ++i) {
        Layout* row = box(view, 100 + i, Rect(0, float(i * 50), 200, 50));
        rec.listen(row);
        rows.push_back(row);
    }
    view->jumpToBottom();
    h.tap({100, 25});
    EXPECT_EQ(rec.take().front(), "100:began");
    view->setInnerContainerPosition(Vec2(0, -1000)); // rows 20 and up now at the bottom
    h.tap({100, 25});
    EXPECT_EQ(rec.take().front(), "120:began");
    h.tap({100, 250}); // outside the view: nothing, though a row lies there in the container
    EXPECT_TRUE(rec.take().empty());
}

// --- What a musician would notice ----------------------------------------------------

// A press on a touch id whose release was lost (a mouse let go outside the
// window, a missed finger-up) first ends the old touch: the old widget hears
// its cancel and looks pressed no more, so no pad stays stuck.
TEST_F(TouchTest, APressOnATouchStillDownCancelsTheOldTouchFirst) {
    struct Source {
        const char* what;
        std::function<void(const Vec2&)> press;
        std::function<void(const Vec2&)> release;
    };
    Director* d = h.director();
    const Source sources[] = {
        {"touch id", [&](const Vec2& p) { h.touchBegan(p, 7); }, [&](const Vec2& p) { h.touchEnded(p, 7); }},
        {"platform finger", [&](const Vec2& p) { d->dispatchFingerBegan(0x1234567890LL, p); },
         [&](const Vec2& p) { d->dispatchFingerEnded(0x1234567890LL, p); }},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.what);
        Scene* fresh = Scene::create();
        h.runScene(fresh);
        Button* a = Button::create();
        a->ignoreContentAdaptWithSize(false);
        a->setContentSize(Size(100, 100));
        a->setAnchorPoint(Vec2::ZERO);
        a->setTag(1);
        fresh->addChild(a);
        Layout* b = box(fresh, 2, Rect(200, 0, 100, 100));
        rec.listen(a);
        rec.listen(b);
        s.press({50, 50});
        EXPECT_TRUE(a->isHighlighted());
        s.press({250, 50}); // the release on a never came
        EXPECT_EQ(rec.take(), (Log{"1:began", "1:cancelled", "2:began"}));
        EXPECT_FALSE(a->isHighlighted());
        EXPECT_EQ(d->getActiveTouchCount(), 1u);
        s.release({250, 50});
        EXPECT_EQ(rec.take(), (Log{"2:ended"}));
        EXPECT_EQ(d->getActiveTouchCount(), 0u);
    }
}

// A widget disabled while a finger holds it loses its pressed look at once,
// and the finger moving on it does not bring it back.
TEST_F(TouchTest, AWidgetDisabledUnderAFingerStopsLookingPressed) {
    Button* b = Button::create();
    b->ignoreContentAdaptWithSize(false);
    b->setContentSize(Size(100, 100));
    b->setAnchorPoint(Vec2::ZERO);
    scene->addChild(b);
    h.touchBegan({50, 50});
    ASSERT_TRUE(b->isHighlighted());
    b->setEnabled(false);
    EXPECT_FALSE(b->isHighlighted());
    h.touchMoved({60, 50});
    h.touchMoved({200, 50});
    h.touchMoved({40, 50});
    EXPECT_FALSE(b->isHighlighted());
    h.touchEnded({40, 50});
    EXPECT_FALSE(b->isHighlighted());
    b->setEnabled(true);
    EXPECT_FALSE(b->isHighlighted());
}

// A touch exactly on the edge two widgets share goes to one of them only: the
// topmost (the later of equal z-order), whichever side of the edge it is on.
TEST_F(TouchTest, ATouchOnASharedEdgeGoesToOneWidgetOnly) {
    struct Case {
        const char* what;
        Rect first, second; // the second is added later: on top
        Vec2 p;
    };
    const Case cases[] = {
        {"right edge of the first", Rect(0, 0, 100, 50), Rect(100, 0, 100, 50), {100, 25}},
        {"left edge of the first", Rect(100, 0, 100, 50), Rect(0, 0, 100, 50), {100, 25}},
        {"top edge of the first", Rect(0, 0, 100, 50), Rect(0, 50, 100, 50), {50, 50}},
        {"bottom edge of the first", Rect(0, 50, 100, 50), Rect(0, 0, 100, 50), {50, 50}},
        {"a shared corner", Rect(0, 0, 100, 50), Rect(100, 50, 100, 50), {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene* fresh = Scene::create();
        h.runScene(fresh);
        Layout* first = box(fresh, 1, c.first);
        Layout* second = box(fresh, 2, c.second);
        rec.listen(first);
        rec.listen(second);
        EXPECT_TRUE(first->hitTest(c.p));
        EXPECT_TRUE(second->hitTest(c.p));
        h.tap(c.p);
        EXPECT_EQ(rec.take(), (Log{"2:began", "2:ended"}));
        // A release on the edge ends the touch of either of them.
        h.touchBegan(c.first.origin + Vec2(1, 1));
        h.touchEnded(c.p);
        EXPECT_EQ(rec.take(), (Log{"1:began", "1:ended"}));
    }
}
