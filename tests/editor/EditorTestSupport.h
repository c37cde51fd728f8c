#pragma once
// The editor as the program builds it (a 1188 x 668 design, the size of a
// 1920 x 1080 screen at 320 dpi), headless, with the recording MIDI backend and
// a private patches directory.
#include "editor/ItemScrollView.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/TestHarness.h"
#include "items/Items.h"
#include "platform/MidiBackend.h"
#include "properties/PropertiesPanel.h"
#include "ui/ModalPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace editortest {

using namespace ZunoCtrl;

class EditorTest : public ::testing::Test {
protected:
    static constexpr float SceneW = 1188;
    static constexpr float SceneH = 668;

    void SetUp() override {
        dataDir = std::filesystem::temp_directory_path() /
                  ("zunoctrl-editor-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        setenv("ZUNOCTRL_DATA_DIR", dataDir.c_str(), 1);
        midi = std::make_shared<Zuno::RecordingMidiBackend>();
        Zuno::SetMidiBackend(midi);
        harness = std::make_unique<zeng::TestHarness>(1188, 668, 160, zeng::Size(SceneW, SceneH));
        zeng::Scene* scene = MainScene::createScene();
        harness->runScene(scene);
        main = dynamic_cast<MainScene*>(scene->getChildren().front());
        ASSERT_NE(main, nullptr);
        canvas = main->GetWorkingPanel();
        palette = main->GetItemScrollView();
        properties = main->GetPropertiesPanel();
        harness->advanceSeconds(0.3f); // the side panels slide in
    }

    void TearDown() override {
        harness.reset();
        zeng::AutoreleasePool::getInstance()->clear();
        EXPECT_TRUE(ControlUnit::activeItemsUnits.empty()) << "every unit went with its control";
        Zuno::SetMidiBackend(nullptr);
        MainScene::gridUnity.clear();
        unsetenv("ZUNOCTRL_DATA_DIR");
        std::filesystem::remove_all(dataDir);
    }

    // World point at fractions of a node's content rectangle.
    static zeng::Vec2 At(const zeng::Node* node, float fx = 0.5f, float fy = 0.5f) {
        const zeng::Size& s = node->getContentSize();
        return node->convertToWorldSpace(zeng::Vec2(s.width * fx, s.height * fy));
    }

    // A control of type T placed at a top-left corner in canvas coordinates.
    template <class T>
    T* Place(zeng::Vec2 topLeft) {
        T* item = ItemBase::CreateItem<T>();
        item->setPosition(topLeft);
        canvas->AddControl(item);
        return item;
    }

    // The scene point that is canvas point p.
    zeng::Vec2 SceneOf(zeng::Vec2 p) const { return canvas->convertToWorldSpace(p); }

    // A palette button by control type id.
    zeng::Button* Button(int tag) const { return palette->GetTypeButton(tag); }

    // Drags from a palette button's centre to a scene point, in steps, and releases.
    void DragFromPalette(int tag, zeng::Vec2 to, int steps = 8) {
        harness->drag(At(Button(tag)), to, steps, 7);
        harness->advanceFrames(1);
    }

    // Invokes the scene's toolbar listener as a button with that tag would.
    void Toolbar(int tag, zeng::Widget::TouchEventType phase) {
        zeng::RefPtr<zeng::Widget> button(zeng::Widget::create());
        button->setTag(tag);
        main->touchEvent(button.get(), phase);
    }

    // Message boxes and dialogs on the running scene.
    template <class T = ModalPanel>
    std::vector<T*> Modals() const {
        std::vector<T*> out;
        for (zeng::Node* child : harness->scene()->getChildren())
            if (auto* modal = dynamic_cast<T*>(child))
                if (!modal->IsClosing())
                    out.push_back(modal);
        return out;
    }
    std::string LastMessage() const {
        const auto modals = Modals();
        return modals.empty() || !modals.back()->GetMessageLabel() ? std::string()
                                                                    : modals.back()->GetMessageLabel()->getString();
    }

    std::filesystem::path dataDir;
    std::shared_ptr<Zuno::RecordingMidiBackend> midi;
    std::unique_ptr<zeng::TestHarness> harness;
    MainScene* main = nullptr;
    WorkingPanel* canvas = nullptr;
    ItemScrollView* palette = nullptr;
    PropertiesPanel* properties = nullptr;
};

} // namespace editortest
