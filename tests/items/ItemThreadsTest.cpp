// Controls whose unit a sensor drives, with the sensor deliveries on a thread of
// their own as the harvester makes them: the redraw flag set there and read by the
// frames, units swapped and controls removed while values arrive.
#include "ItemsTestSupport.h"

#include "control/ControlUnitDsp.h"
#include "engine/Button.h"

#include <atomic>
#include <thread>

using namespace ZunoCtrl;
using itemstest::ItemsTest;

namespace {

class ItemThreadsTest : public ItemsTest {
protected:
    // Stands in for the blow listener's fan-out: under the unit lock, every attached
    // blow unit gets the same detector output, a rising and falling intensity.
    void StartDeliveries()
    {
        running = true;
        sensor = std::thread([this] {
            float values[4];
            int step = 0;
            while (running.load()) {
                for (float& v : values)
                    v = static_cast<float>((step++ % 200) / 199.0);
                ADE_ZUNO_Output_Int_S out{};
                out.frameValues = values;
                out.frameValueCount = 4;
                out.triggerFlag = static_cast<uint8_t>((step / 50) % 2);
                out.toggleFlag = static_cast<uint8_t>((step / 150) % 2);
                ThreadUtils::AutoLock lock(ControlUnit::controlUnitItemLock);
                for (ControlUnit* unit : ControlUnit::activeItemsUnits) {
                    if (unit->GetType() == ControlUnit::Type::Blow)
                        static_cast<ControlUnitDsp*>(unit)->OnHarvesterBufferReadyInstance(&out);
                }
                ++deliveries;
            }
        });
    }
    void StopDeliveries()
    {
        running = false;
        if (sensor.joinable())
            sensor.join();
    }
    void TearDown() override
    {
        StopDeliveries();
        ItemsTest::TearDown();
    }

    std::atomic<bool> running{false};
    std::atomic<int> deliveries{0};
    std::thread sensor;
};

TEST_F(ItemThreadsTest, SensorValuesReachTheDisplayWhileTheInterfaceChangesModes)
{
    ItemSlider* slider = canvas->Place(ItemBase::CreateItem<ItemSlider>(), {100, 700});
    ItemPad* pad = canvas->Place(ItemBase::CreateItem<ItemPad>(), {300, 700});
    ItemSwitch* sw = canvas->Place(ItemBase::CreateItem<ItemSwitch>(), {500, 700});
    for (ItemBase* item : {static_cast<ItemBase*>(slider), static_cast<ItemBase*>(pad), static_cast<ItemBase*>(sw)}) {
        OpenMidi(item);
        item->ChangeControlUnit(ControlUnit::Type::Blow);
    }
    StartDeliveries();
    bool moved = false;
    const float start = slider->GetThumb()->getPositionY();
    for (int frame = 0; frame < 120; ++frame) {
        harness->renderFrame();
        moved = moved || slider->GetThumb()->getPositionY() != start;
        if (frame % 10 == 5) {
            // Touch and back: the sender moves between units while values arrive.
            pad->ChangeControlUnit(ControlUnit::Type::Wire);
            harness->tap(At(pad->GetPadButton()), 1);
            pad->ChangeControlUnit(ControlUnit::Type::Blow);
        }
    }
    StopDeliveries();
    harness->renderFrame();
    EXPECT_GT(deliveries.load(), 0);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(slider->NeedsUIUpdate());
    EXPECT_FALSE(TakeMidi().empty());
}

TEST_F(ItemThreadsTest, ControlsComeAndGoWhileValuesArrive)
{
    StartDeliveries();
    for (int round = 0; round < 40; ++round) {
        ItemSlider* slider = canvas->Place(ItemBase::CreateItem<ItemSlider>(), {100, 700});
        slider->ChangeControlUnit(ControlUnit::Type::Blow);
        ItemMultipad* multipad = canvas->Place(ItemBase::CreateItem<ItemMultipad>(), {300, 700});
        multipad->ChangeControlUnit(ControlUnit::Type::Blow);
        harness->renderFrame();
        slider->removeFromParent();
        multipad->removeFromParent();
        harness->advanceFrames(1); // the autorelease pool lets them go
    }
    StopDeliveries();
    EXPECT_GT(deliveries.load(), 0);
}

} // namespace
