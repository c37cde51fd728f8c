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

// A sensor drives each kind as it is played: a slider, knob or wheel follows the
// level, a pad sounds while the sound lasts, a switch flips at each detection.
TEST_F(ItemCreationTest, ASensorUnitIsToldWhatKindOfControlItDrives)
{
    struct Case {
        int id;
        int32_t receiver;
    };
    const std::vector<Case> cases = {
        {200, ControlUnit::ReceiverContinuous}, {400, ControlUnit::ReceiverContinuous},
        {800, ControlUnit::ReceiverContinuous}, {300, ControlUnit::ReceiverMomentary},
        {500, ControlUnit::ReceiverToggle},     {600, ControlUnit::ReceiverContinuous},
        {700, ControlUnit::ReceiverContinuous}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        zeng::RefPtr<ItemBase> item(ItemBase::CreateItem(c.id));
        ASSERT_TRUE(item);
        for (ControlUnit::Type type : {ControlUnit::Type::Blow, ControlUnit::Type::Snap}) {
            item->ChangeControlUnit(type);
            EXPECT_EQ(item->GetControlUnit()->GetReceiverType(), c.receiver);
        }
        // A unit handed over whole (as a patch does) is told too.
        item->SetControlUnit(ControlUnit::Create(ControlUnit::Type::Blow));
        EXPECT_EQ(item->GetControlUnit()->GetReceiverType(), c.receiver);
    }
}

// The number after a default name's prefix.
int NumberOf(ItemBase* item, const std::string& prefix)
{
    const std::string name = item->GetName();
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    return std::stoi(name.substr(prefix.size()));
}

TEST_F(ItemCreationTest, EachClassCountsItsDefaultNamesModuloFifty)
{
    zeng::RefPtr<ItemSlider> first(ItemBase::CreateItem<ItemSlider>());
    int n = NumberOf(first.get(), "Slider");
    // Another class does not move the slider's counter.
    zeng::RefPtr<ItemKnob> knob(ItemBase::CreateItem<ItemKnob>());
    zeng::RefPtr<ItemWheel> wheel(ItemBase::CreateItem<ItemWheel>());
    for (int i = 1; i <= 60; ++i) {
        zeng::RefPtr<ItemSlider> next(ItemBase::CreateItem<ItemSlider>());
        EXPECT_EQ(NumberOf(next.get(), "Slider"), (n + i) % 50);
        zeng::AutoreleasePool::getInstance()->clear();
    }
    zeng::RefPtr<ItemKnob> knob2(ItemBase::CreateItem<ItemKnob>());
    EXPECT_EQ(NumberOf(knob2.get(), "Knob"), (NumberOf(knob.get(), "Knob") + 1) % 50);
    zeng::RefPtr<ItemWheel> wheel2(ItemBase::CreateItem<ItemWheel>());
    EXPECT_EQ(NumberOf(wheel2.get(), "Wheel"), (NumberOf(wheel.get(), "Wheel") + 1) % 50);
}

TEST_F(ItemCreationTest, PadsOfAMultipadCountAsPads)
{
    zeng::RefPtr<ItemPad> before(ItemBase::CreateItem<ItemPad>());
    const int n = NumberOf(before.get(), "Pad");
    zeng::RefPtr<ItemMultipad> multipad(ItemBase::CreateItem<ItemMultipad>());
    ASSERT_EQ(multipad->GetPads().size(), 8u);
    zeng::RefPtr<ItemPad> after(ItemBase::CreateItem<ItemPad>());
    EXPECT_EQ(NumberOf(after.get(), "Pad"), (n + 9) % 50);
    zeng::RefPtr<ItemSwitch> sw(ItemBase::CreateItem<ItemSwitch>()); // the switch has a counter of its own
    zeng::RefPtr<ItemPad> last(ItemBase::CreateItem<ItemPad>());
    EXPECT_EQ(NumberOf(last.get(), "Pad"), (n + 10) % 50);
}

} // namespace
