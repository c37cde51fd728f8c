/*
 * Runs controls in a headless scene and captures what they send out. SetUp puts the process-wide
 * hooks (grid, MIDI backend, alert handler) in place before it builds the harness, scene and
 * canvas. A test then places controls, drives frames or touches through the harness, and reads the
 * resulting bytes with TakeMidi to compare them with the message builders at the end. TearDown
 * takes the scene down first, checks that the global unit registries are empty, and only then
 * resets the hooks, so one test's state does not reach the next.
 */
#pragma once
// Shared fixture of the control tests: a headless director running a scene with a
// minimal canvas that plays its controls as the editing canvas does in play mode
// (group masters forward to the other controls of their group and type; "No Group"
// never forwards), the recording MIDI backend, and the grid step 16.
#include "editor/MainScene.h"
#include "engine/Node.h"
#include "engine/TestHarness.h"
#include "items/ItemCanvas.h"
#include "items/Items.h"
#include "platform/Alert.h"
#include "platform/MidiBackend.h"
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"
#include "ui/ControlWithBackground.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace itemstest {

using Bytes = std::vector<uint8_t>;

// The canvas in play mode: touches go to the control, and a master's to the rest of
// its group. Its rectangle covers the screen, so its visible space is the screen.
class TestCanvas : public zeng::Layout, public ZunoCtrl::ItemCanvas {
public:
    static TestCanvas* create() { return zeng::createAutoreleased<TestCanvas>(); }

    void OnItemTouchBegan(ZunoCtrl::ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) override
    {
        // Counted before the control is asked, so a refused touch counts too. Forwarded touches do
        // not, because Forward calls the other controls directly.
        ++touchCalls;
        if (item->OnItemTouchBegan(widget, phase))
            Forward(item, [&](ZunoCtrl::ItemBase* other) { other->OnItemTouchBegan(widget, phase); });
    }
    void OnItemTouchMoved(ZunoCtrl::ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) override
    {
        ++touchCalls;
        if (item->OnItemTouchMoved(widget, phase))
            Forward(item, [&](ZunoCtrl::ItemBase* other) { other->OnItemTouchMoved(widget, phase); });
    }
    void OnItemTouchEnded(ZunoCtrl::ItemBase* item, zeng::Widget* widget, zeng::Widget::TouchEventType phase) override
    {
        ++touchCalls;
        if (item->OnItemTouchEnded(widget, phase))
            Forward(item, [&](ZunoCtrl::ItemBase* other) { other->OnItemTouchEnded(widget, phase); });
    }

    void DoDetectCollisions(ZunoCtrl::ItemBase* skip, const zeng::Rect& rect, bool* out) override
    {
        // Without an out pointer the answer lands in the collision member, where a test can read
        // it afterwards.
        bool& result = out ? *out : collision;
        result = false;
        for (ZunoCtrl::ItemBase* control : Controls()) {
            if (control == skip)
                continue;
            // A control's origin is its top-left corner with y pointing up, so one at y 700 and
            // 200 high covers 500 to 700. The comparisons are strict: rectangles that only share
            // an edge, such as x 100 to 150 beside x 150, collide.
            const zeng::Rect other(control->getPosition(), control->getContentSize());
            const bool apart = rect.origin.x > other.origin.x + other.size.width ||
                               other.origin.x > rect.origin.x + rect.size.width ||
                               rect.origin.y < other.origin.y - other.size.height ||
                               other.origin.y < rect.origin.y - rect.size.height;
            if (!apart) {
                result = true;
                return;
            }
        }
    }

    bool IsInsideVisibleSpace(const zeng::Rect& r) override
    {
        const zeng::Rect box = getBoundingBox();
        const zeng::Size c = getContentSize();
        // With the canvas SetUp builds, this gives left 0, bottom 0, right 1024 and top 768. Edges
        // are inclusive: a 100 by 100 rectangle with its top-left corner at (924, 768) still fits.
        const float left = std::max(0.0f, box.origin.x);
        const float top = std::min(c.height, box.origin.y + box.size.height);
        const float bottom = std::max(0.0f, box.origin.y);
        const float right = left + std::min(c.width, box.origin.x + box.size.width);
        return r.origin.y <= top && r.origin.x >= left && r.origin.x + r.size.width <= right &&
               r.origin.y - r.size.height >= bottom;
    }

    zeng::Node* GetCanvasNode() override { return this; }

    std::vector<ZunoCtrl::ItemBase*> Controls() const
    {
        // A fresh list, so a handler called from Forward can change the canvas's children without
        // upsetting the loop.
        std::vector<ZunoCtrl::ItemBase*> out;
        for (zeng::Node* child : getChildren())
            if (auto* control = dynamic_cast<ZunoCtrl::ItemBase*>(child))
                out.push_back(control);
        return out;
    }

    // Adds a control at a top-left corner in canvas coordinates.
    template <class T>
    T* Place(T* control, zeng::Vec2 topLeft)
    {
        control->setPosition(topLeft);
        addChild(control, 10);
        return control;
    }

    bool collision = false;
    int touchCalls = 0;

private:
    template <class F>
    void Forward(ZunoCtrl::ItemBase* item, F call)
    {
        // Group -1 is "No Group": its members share the number but are not a group, so even a
        // master there forwards nothing.
        if (!item->IsMaster() || item->GetGroupID() == -1)
            return;
        for (ZunoCtrl::ItemBase* other : Controls()) {
            // The ID is the control's kind, so a master slider in group 2 reaches the sliders of
            // group 2 but not its pads. Leaving out the item itself keeps it from handling one
            // touch twice.
            if (other != item && other->GetGroupID() == item->GetGroupID() && other->GetID() == item->GetID())
                call(other);
        }
    }
};

// Records what observers are told.
class RecordingObserver : public ZunoCtrl::ObserverSimple {
public:
    void Update(ZunoCtrl::SubjectSimple* subject, ZunoCtrl::ZUNOC_EVENTS event) override
    {
        // Both lists grow together, so the same index in each describes one notification.
        subjects.push_back(subject);
        events.push_back(event);
    }
    int Count(ZunoCtrl::ZUNOC_EVENTS event) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    std::vector<ZunoCtrl::SubjectSimple*> subjects;
    std::vector<ZunoCtrl::ZUNOC_EVENTS> events;
};

class ItemsTest : public ::testing::Test {
protected:
    static constexpr int ScreenW = 1024;
    static constexpr int ScreenH = 768;

    void SetUp() override
    {
        ZunoCtrl::MainScene::CalculateGrid(zeng::Size(2048, 1536)); // grid step 16
        midi = std::make_shared<Zuno::RecordingMidiBackend>();
        Zuno::SetMidiBackend(midi);
        // The handler captures this fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        zuno::SetAlertHandler([this](const std::string& text) { alerts.push_back(text); });
        harness = std::make_unique<zeng::TestHarness>(ScreenW, ScreenH);
        scene = zeng::Scene::create();
        canvas = TestCanvas::create();
        canvas->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
        canvas->setContentSize(zeng::Size(ScreenW, ScreenH));
        // With the top-left anchor at the top of the screen, the canvas's lower left corner is the
        // screen's origin and canvas coordinates equal screen coordinates.
        canvas->setPosition(zeng::Vec2(0, ScreenH));
        scene->addChild(canvas);
        harness->runScene(scene);
    }

    void TearDown() override
    {
        // The scene goes with the harness, and clearing the pool releases what was still waiting
        // there. The registries can only be expected to be empty after both steps.
        harness.reset();
        zeng::AutoreleasePool::getInstance()->clear();
        // Every control's unit went with its control.
        EXPECT_TRUE(ZunoCtrl::ControlUnit::activeItemsUnits.empty());
        EXPECT_TRUE(ZunoCtrl::ControlUnit::activeUnits.empty());
        zuno::SetAlertHandler({});
        Zuno::SetMidiBackend(nullptr);
        ZunoCtrl::MainScene::gridUnity.clear();
    }

    // Opens the first recording output on the control's sender.
    static void OpenMidi(ZunoCtrl::ItemBase* item)
    {
        // A failed assertion leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(item->GetControlUnit()->GetSender()->SetMidiOutIndex(0));
    }

    // Every MIDI message sent since the last call, as bytes.
    std::vector<Bytes> TakeMidi()
    {
        std::vector<Bytes> out;
        for (auto& m : midi->TakeMessages())
            out.push_back(m.bytes);
        return out;
    }

    // World point at fractions of a node's content rectangle.
    static zeng::Vec2 At(const zeng::Node* node, float fx = 0.5f, float fy = 0.5f)
    {
        const zeng::Size& s = node->getContentSize();
        return node->convertToWorldSpace(zeng::Vec2(s.width * fx, s.height * fy));
    }

    std::shared_ptr<Zuno::RecordingMidiBackend> midi;
    std::vector<std::string> alerts;
    std::unique_ptr<zeng::TestHarness> harness;
    // Plain pointers into the running scene, not to be used once the harness is reset.
    zeng::Scene* scene = nullptr;
    TestCanvas* canvas = nullptr;
};

// The channel counts from 0 and must stay within 0 to 15, or it would alter the status bits.
// NoteOn(60, 100, 9) gives 99 3C 64 in hexadecimal.
inline Bytes NoteOn(int note, int velocity, int channel = 0)
{
    return {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)};
}
inline Bytes ControlChange(int control, int value, int channel = 0)
{
    return {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(control), static_cast<uint8_t>(value)};
}
// Fourteen bits, low seven first: the centre 8192 gives E0 00 40 and 16383 gives E0 7F 7F. Higher
// bits are cut off, so 16384 comes out as 00 00.
inline Bytes PitchBend(int value, int channel = 0)
{
    return {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(value & 0x7f),
            static_cast<uint8_t>((value >> 7) & 0x7f)};
}
inline Bytes ProgramChange(int program, int channel = 0)
{
    return {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)};
}

} // namespace itemstest
