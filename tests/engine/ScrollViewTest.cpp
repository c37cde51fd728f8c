// The geometry of a scroll view: where its content sits when the view or the
// content changes size.
#include "engine/ScrollView.h"
#include "engine/TestHarness.h"

#include <gtest/gtest.h>

using namespace zeng;

namespace {

// How far the content's top edge lies above the view's top edge (0: at the top).
float scrolledFromTop(ScrollView* view) {
    return view->getInnerContainerPosition().y + view->getInnerContainerSize().height - view->getContentSize().height;
}

} // namespace

// A resized view keeps its content's top edge where it was relative to its own
// top edge: a stack laid out from the top stays at the top, a list scrolled by
// some rows stays scrolled by them, as far as the content still reaches.
TEST(ScrollViewTest, AResizedViewKeepsItsContentAtItsTopEdge) {
    struct Case {
        const char* what;
        float viewBefore, content, scrolled, viewAfter;
        float expectScrolled, expectContent;
    };
    const Case cases[] = {
        {"taller view, at the top", 100, 300, 0, 150, 0, 300},
        {"shorter view, at the top", 100, 300, 0, 60, 0, 300},
        {"shorter view, scrolled", 100, 300, 40, 60, 40, 300},
        {"taller view, scrolled near the end", 100, 300, 190, 250, 50, 300},
        {"view taller than the content", 100, 300, 40, 400, 0, 400},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TestHarness h(480, 480);
        Scene* scene = Scene::create();
        h.runScene(scene);
        ScrollView* view = ScrollView::create();
        view->setContentSize(Size(100, k.viewBefore));
        view->setInnerContainerSize(Size(100, k.content));
        scene->addChild(view);
        Layout* first = Layout::create(); // the first row, at the content's top
        first->setContentSize(Size(100, 20));
        first->setPosition(Vec2(0, k.content - 20));
        view->addChild(first);
        ASSERT_FLOAT_EQ(scrolledFromTop(view), 0.0f);
        view->setInnerContainerPosition(view->getInnerContainerPosition() + Vec2(0, k.scrolled));
        ASSERT_FLOAT_EQ(scrolledFromTop(view), k.scrolled);

        view->setContentSize(Size(100, k.viewAfter));
        EXPECT_FLOAT_EQ(view->getInnerContainerSize().height, k.expectContent);
        EXPECT_FLOAT_EQ(scrolledFromTop(view), k.expectScrolled);
        EXPECT_FLOAT_EQ(view->getInnerContainerPosition().x, 0.0f);
        if (k.expectScrolled == 0.0f && k.expectContent == k.content) {
            // The first row is seen where the view begins.
            const Vec2 top = first->convertToWorldSpace(Vec2(0, 20));
            EXPECT_FLOAT_EQ(top.y, k.viewAfter);
        }
    }
}
