// Filling a list view with many rows at once: the same order and layout as adding
// them one by one, with one layout for the batch.
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/TestHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zeng;

namespace {

std::vector<Widget*> Rows(int count, float height) {
    std::vector<Widget*> rows;
    for (int i = 0; i < count; ++i) {
        Layout* row = Layout::create();
        row->setContentSize(Size(40.0f + float(i % 3) * 10.0f, height));
        row->setTag(i);
        rows.push_back(row);
    }
    return rows;
}

ListView* MakeList(Scene* scene) {
    ListView* list = ListView::create();
    list->setContentSize(Size(100, 100));
    list->setItemsMargin(3);
    scene->addChild(list);
    return list;
}

TEST(ListViewFill, ABatchLaysOutAsRowsAddedOneByOne) {
    TestHarness h(320, 240);
    Scene* scene = Scene::create();
    h.runScene(scene);
    ListView* single = MakeList(scene);
    ListView* batch = MakeList(scene);
    for (int count : {4, 3})
        for (Widget* row : Rows(count, 20))
            single->pushBackCustomItem(row);
    batch->pushBackCustomItems(Rows(4, 20));
    batch->pushBackCustomItems(Rows(3, 20));  // appended after the first batch

    ASSERT_EQ(batch->getItemCount(), 7u);
    EXPECT_EQ(batch->getInnerContainerSize(), single->getInnerContainerSize());
    EXPECT_EQ(batch->getInnerContainerSize(), Size(100, 7 * 20 + 6 * 3));
    const int tags[] = {0, 1, 2, 3, 0, 1, 2};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(batch->getItem(i)->getTag(), tags[i]);
        EXPECT_EQ(batch->getItem(i)->getPosition(), single->getItem(i)->getPosition());
    }
}

TEST(ListViewFill, RowsAlreadyInTheListMoveToTheEndInBatchOrder) {
    TestHarness h(320, 240);
    Scene* scene = Scene::create();
    h.runScene(scene);
    ListView* list = MakeList(scene);
    std::vector<Widget*> rows = Rows(4, 10);
    list->pushBackCustomItems(rows);
    Widget* fresh = Rows(1, 10).front();
    fresh->setTag(9);
    // Row 1 again, a null, a new row, row 0 again: 2, 3, then 1, 9, 0.
    list->pushBackCustomItems({rows[1], nullptr, fresh, rows[0]});
    std::vector<int> order;
    for (Widget* w : list->getItems())
        order.push_back(w->getTag());
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1, 9, 0}));
    // Laid out from the top in that order.
    const float top = list->getInnerContainerSize().height;
    EXPECT_EQ(list->getItem(0)->getPositionY(), top - 10);
    EXPECT_EQ(list->getItem(4)->getPositionY(), top - 5 * 10 - 4 * 3);
}

} // namespace
