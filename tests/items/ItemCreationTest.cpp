// Creating controls by type: defaults, names and their counters, sizes.
#include "ItemsTestSupport.h"

using namespace ZunoCtrl;
using itemstest::ItemsTest;

namespace {

class ItemCreationTest : public ItemsTest {};

TEST_F(ItemCreationTest, EveryIdGivesItsClassAndOtherIdsNothing)
{
    struct Case {
        int id;
        const char* prefix;
    };
    const std::vector<Case> cases = {{200, "Slider"}, {300, "Pad"},      {400, "Knob"},    {500, "Swicth"},
                                     {600, "Keyboard"}, {700, "Multipad"}, {800, "Wheel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        zeng::RefPtr<ItemBase> item(ItemBase::CreateItem(c.id));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetID(), c.id);
        EXPECT_EQ(item->GetName().rfind(c.prefix, 0), 0u) << item->GetName();
        EXPECT_EQ(item->GetColor(), ITEM_GREEN);
        EXPECT_EQ(item->GetControlUnit()->GetType(), ControlUnit::Type::Wire);
        EXPECT_EQ(item->GetLayoutManager()->GetMagValue(), 0);
        EXPECT_EQ(item->GetGroupID(), -1);
        EXPECT_FALSE(item->IsMaster());
    }
    for (int id : {0, 250, 900, -1, 100})
        EXPECT_EQ(ItemBase::CreateItem(id), nullptr) << id;
}

} // namespace
