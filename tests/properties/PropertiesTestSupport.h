#pragma once
// Shared fixture of the properties tests: the real main scene (canvas, palette
// and properties panel) on the headless harness, the recording MIDI backend
// with two outputs, captured alerts, and helpers that act as a user does:
// drop controls from the palette, tap captions, titles and menu rows, type.
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/ScrollView.h"
#include "engine/TestHarness.h"
#include "items/Items.h"
#include "platform/Alert.h"
#include "platform/MidiBackend.h"
#include "platform/MidiOutConnection.h"
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"
#include "properties/ItemSettings.h"
#include "properties/MIDIInfo.h"
#include "properties/OSCInfo.h"
#include "properties/PropertiesPanel.h"
#include "testsupport/TestHostResolver.h"
#include "ui/ControlWithBackground.h"
#include "ui/DropDownMenu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace proptest {

using Bytes = std::vector<uint8_t>;

class PropertiesTest : public ::testing::Test {
protected:
    static constexpr int ScreenW = 1280;
    static constexpr int ScreenH = 1024;

    void SetUp() override
    {
        midi = std::make_shared<Zuno::RecordingMidiBackend>(std::vector<std::string>{"Synth A", "Synth B"});
        Zuno::SetMidiBackend(midi);
        zuno::SetAlertHandler([this](const std::string& text) { alerts.push_back(text); });
        // The sensor modes listen to a stand-in, never to the microphone.
        zuno::SetSensorSource(zuno::AudioInput, std::make_shared<zuno::TestSensorSource>(zuno::AudioInput));
        harness = std::make_unique<zeng::TestHarness>(ScreenW, ScreenH, 160, zeng::Size(ScreenW, ScreenH));
        scene = ZunoCtrl::MainScene::createScene();
        harness->runScene(scene);
        main = dynamic_cast<ZunoCtrl::MainScene*>(scene->getChildren().front());
        ASSERT_NE(main, nullptr);
        canvas = main->GetWorkingPanel();
        panel = main->GetPropertiesPanel();
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(panel, nullptr);
        osc = panel->GetOSCInfo();
        midiInfo = panel->GetMIDIInfo();
        settings = panel->GetItemSettings();
        harness->advanceSeconds(0.2f); // both side panels slide in
    }

    void TearDown() override
    {
        harness.reset();
        zeng::AutoreleasePool::getInstance()->clear();
        // Every control's unit went with its control.
        EXPECT_TRUE(ZunoCtrl::ControlUnit::activeItemsUnits.empty());
        zuno::SetSensorSource(zuno::Proximity, nullptr);
        zuno::SetSensorSource(zuno::AudioInput, nullptr);
        zuno::SetAlertHandler({});
        Zuno::SetMidiBackend(nullptr);
        ZunoCtrl::MainScene::gridUnity.clear();
    }

    // Drops a control of type T from the palette with its ghost's top-left
    // corner at a scene point; returns it (null when the drop was refused).
    template <class T>
    T* Drop(zeng::Vec2 scenePoint)
    {
        const size_t before = canvas->GetControls().size();
        main->OnDragging<T>(zeng::Rect(scenePoint.x, scenePoint.y, 0, 0));
        main->OnEndDragging<T>();
        if (canvas->GetControls().size() == before)
            return nullptr;
        return dynamic_cast<T*>(canvas->GetControls().back());
    }

    // World point at fractions of a node's content rectangle.
    static zeng::Vec2 At(const zeng::Node* node, float fx = 0.5f, float fy = 0.5f)
    {
        const zeng::Size& s = node->getContentSize();
        return node->convertToWorldSpace(zeng::Vec2(s.width * fx, s.height * fy));
    }

    // A node's rectangle in scene coordinates: bottom-left corner and size.
    static zeng::Rect SceneBox(const zeng::Node* node)
    {
        return zeng::Rect(node->convertToWorldSpace(zeng::Vec2(0, 0)), node->getContentSize());
    }

    // Taps a caption or title where its text is.
    void TapCaption(ZunoCtrl::TextWithBackground* caption)
    {
        ASSERT_NE(caption, nullptr);
        ASSERT_TRUE(caption->isVisible());
        harness->tap(At(caption->GetLabel()));
        harness->advanceSeconds(0.2f);
    }
    void Tap(zeng::Node* node)
    {
        ASSERT_NE(node, nullptr);
        harness->tap(At(node));
        harness->advanceSeconds(0.2f);
    }

    // Expands a sub-panel by its title (the others collapse).
    template <class S>
    void Expand(S* subpanel)
    {
        if (subpanel->IsCollapsed())
            TapCaption(subpanel->GetTitleLabel());
        ASSERT_FALSE(subpanel->IsCollapsed());
    }

    // Opens a closed menu by a tap on it, brings the row of a data index into
    // view (as a finger scrolling the list would) and taps it.
    void PickRow(ZunoCtrl::DropDownMenu* menu, int dataIndex)
    {
        ASSERT_NE(menu, nullptr);
        if (!menu->IsOpen()) {
            harness->tap(At(menu, 0.5f, 1.0f - 16.0f / menu->getContentSize().height));
            harness->advanceSeconds(0.2f);
        }
        ASSERT_TRUE(menu->IsOpen());
        const int row = menu->GetMenuIndexFromDataIndex(dataIndex);
        zeng::Widget* item = menu->getItem(row);
        ASSERT_NE(item, nullptr);
        // The row's top at the list's top, as far as the list reaches.
        const float viewH = menu->getContentSize().height;
        const float innerH = menu->getInnerContainerSize().height;
        const float rowTop = item->getPositionY() + item->getContentSize().height * (1 - item->getAnchorPoint().y);
        float y = viewH - rowTop;
        y = std::max(viewH - innerH, std::min(y, 0.0f));
        menu->setInnerContainerPosition(zeng::Vec2(0, y));
        harness->tap(At(item));
        harness->advanceSeconds(0.2f);
    }

    // Types into the field the keyboard is on and closes the keyboard.
    void Type(const std::string& text, bool clearFirst = true)
    {
        zeng::Director* d = harness->director();
        zeng::TextField* field = zeng::TextField::getAttachedField();
        ASSERT_NE(field, nullptr) << "no keyboard open";
        if (clearFirst)
            for (size_t i = 0, n = field->getStringLength(); i < n; ++i)
                d->dispatchDeleteBackward();
        if (!text.empty())
            d->dispatchTextInput(text);
        d->dispatchReturn();
        harness->advanceFrames(1);
    }

    // Presses and releases the first button-like widget of a control.
    void Press(ZunoCtrl::ItemBase* item, int id = 5)
    {
        harness->touchBegan(At(item->GetControlContent()), id);
    }
    void Release(ZunoCtrl::ItemBase* item, int id = 5)
    {
        harness->touchEnded(At(item->GetControlContent()), id);
    }
    void TapControl(ZunoCtrl::ItemBase* item, int id = 5)
    {
        Press(item, id);
        Release(item, id);
        harness->advanceFrames(1);
    }

    std::vector<Bytes> TakeMidi()
    {
        std::vector<Bytes> out;
        for (auto& m : midi->TakeMessages())
            out.push_back(m.bytes);
        return out;
    }
    std::vector<int> TakeMidiOutputs()
    {
        std::vector<int> out;
        for (auto& m : midi->TakeMessages())
            out.push_back(m.outputIndex);
        return out;
    }

    // The text of the row a closed menu shows (its selection).
    static std::string ShownText(ZunoCtrl::DropDownMenu* menu)
    {
        auto* label = dynamic_cast<zeng::Label*>(menu->getItem(menu->getCurSelectedIndex()));
        return label ? label->getString() : std::string();
    }

    std::shared_ptr<Zuno::RecordingMidiBackend> midi;
    std::vector<std::string> alerts;
    std::unique_ptr<zeng::TestHarness> harness;
    zeng::Scene* scene = nullptr;
    ZunoCtrl::MainScene* main = nullptr;
    ZunoCtrl::WorkingPanel* canvas = nullptr;
    ZunoCtrl::PropertiesPanel* panel = nullptr;
    ZunoCtrl::OSCInfo* osc = nullptr;
    ZunoCtrl::MIDIInfo* midiInfo = nullptr;
    ZunoCtrl::ItemSettings* settings = nullptr;
    // Addresses typed into the panel are never looked up on a name server.
    ZunoCtrl::testsupport::ScopedTestHostResolver resolver;
};

inline Bytes NoteOn(int note, int velocity, int channel = 0)
{
    return {uint8_t(0x90 | channel), uint8_t(note), uint8_t(velocity)};
}
inline Bytes NoteOff(int note, int velocity, int channel = 0)
{
    return {uint8_t(0x80 | channel), uint8_t(note), uint8_t(velocity)};
}
inline Bytes ControlChange(int control, int value, int channel = 0)
{
    return {uint8_t(0xB0 | channel), uint8_t(control), uint8_t(value)};
}

} // namespace proptest
