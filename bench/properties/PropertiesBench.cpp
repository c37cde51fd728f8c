// The properties panel in the program's scene (software renderer, 1280 x 800 at
// 160 dpi): one frame with the panel open and a menu of 128 rows expanded over a
// canvas of N controls, against the same frame with the menu closed (redraw 0:
// nothing changed, 1: the open list scrolls, 2: the whole frame drawn); and the time
// from a tap on a menu row to the next touch sending with the new setting. Each
// benchmark repeats and reports min, median and max.
#include "app/AppDelegate.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Director.h"
#include "engine/ResourcePaths.h"
#include "engine/TestHarness.h"
#include "items/Items.h"
#include "platform/FileUtils.h"
#include "platform/MidiBackend.h"
#include "properties/MIDIInfo.h"
#include "properties/PropertiesPanel.h"
#include "ui/ControlWithBackground.h"
#include "ui/DropDownMenu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace ZunoCtrl;

namespace {

zeng::Vec2 At(const zeng::Node* node, float fx = 0.5f, float fy = 0.5f)
{
    const zeng::Size& s = node->getContentSize();
    return node->convertToWorldSpace(zeng::Vec2(s.width * fx, s.height * fy));
}

struct Program {
    Program() : harness(1280, 800, 160)
    {
        midi = std::make_shared<Zuno::RecordingMidiBackend>(std::vector<std::string>{"Synth A", "Synth B"});
        Zuno::SetMidiBackend(midi);
        for (const std::string& dir : zuno::GetResourceDirectories())
            zeng::ResourcePaths::getInstance()->addSearchPath(dir);
        ok = app.applicationDidFinishLaunching();
        if (!ok)
            return;
        scene = app.GetMainScene();
        canvas = scene->GetWorkingPanel();
        panel = scene->GetPropertiesPanel();
        ok = canvas && panel;
        harness.advanceSeconds(0.3f);
    }
    ~Program()
    {
        MainScene::gridUnity.clear();
        Zuno::SetMidiBackend(nullptr);
    }

    // n controls in rows over the whole canvas, as a large patch spreads them,
    // and a pad on screen, selected, on the first output.
    ItemPad* Fill(int n)
    {
        const zeng::Size size = canvas->getContentSize();
        const int columns = 20;
        const int rows = std::max((n + columns - 1) / columns, 1);
        const float pitchX = size.width / columns;
        const float pitchY = size.height / float(rows);
        for (int i = 0; i < n; ++i) {
            ItemBase* item = nullptr;
            switch (i % 5) {
            case 0: item = ItemBase::CreateItem<ItemSlider>(); break;
            case 1: item = ItemBase::CreateItem<ItemPad>(); break;
            case 2: item = ItemBase::CreateItem<ItemKnob>(); break;
            case 3: item = ItemBase::CreateItem<ItemSwitch>(); break;
            default: item = ItemBase::CreateItem<ItemWheel>(); break;
            }
            item->setPosition(zeng::Vec2(float(i % columns) * pitchX, size.height - float(i / columns) * pitchY));
            canvas->AddControl(item);
        }
        ItemPad* pad = ItemBase::CreateItem<ItemPad>();
        pad->setPosition(canvas->convertToNodeSpace(zeng::Vec2(700, 500)));
        canvas->AddControl(pad);
        pad->GetControlUnit()->GetSender()->SetMidiOutIndex(0);
        harness.advanceFrames(2, true);
        return pad;
    }

    MIDIInfo* ExpandMidi()
    {
        MIDIInfo* info = panel->GetMIDIInfo();
        if (info->IsCollapsed()) {
            harness.tap(At(info->GetTitleLabel()->GetLabel()));
            harness.advanceSeconds(0.2f);
        }
        return info;
    }

    void Open(DropDownMenu* menu)
    {
        harness.tap(At(menu, 0.5f, 1.0f - 16.0f / menu->getContentSize().height));
        harness.advanceSeconds(0.2f);
    }

    zeng::TestHarness harness;
    AppDelegate app;
    std::shared_ptr<Zuno::RecordingMidiBackend> midi;
    MainScene* scene = nullptr;
    WorkingPanel* canvas = nullptr;
    PropertiesPanel* panel = nullptr;
    bool ok = false;
};

// The frame's drawing depends on what changed since the last frame, so each
// frame is measured three ways: nothing changed (still), the open list scrolls by
// a point every frame (the menu is drawn again), everything drawn anew (full).
enum class Redraw { Still = 0, Scroll = 1, Full = 2 };

// One frame (updates, actions, visit and draw) with the panel open, the MIDI
// settings expanded and, for open = 1, the velocity menu (128 rows) expanded.
void BM_PanelFrame(benchmark::State& state)
{
    Program program;
    if (!program.ok) {
        state.SkipWithError("the program could not be built");
        return;
    }
    program.Fill(int(state.range(0)));
    MIDIInfo* info = program.ExpandMidi();
    DropDownMenu* menu = info->GetVelocityMenu();
    if (state.range(1)) {
        program.Open(menu);
        if (!menu->IsOpen()) {
            state.SkipWithError("the menu did not open");
            return;
        }
    }
    const auto redraw = Redraw(state.range(2));
    if (redraw == Redraw::Scroll && !state.range(1)) {
        state.SkipWithError("only an open list scrolls");
        return;
    }
    // Scroll in the middle of the list, away from its ends.
    menu->setInnerContainerPosition(zeng::Vec2(0, -1000));
    program.harness.advanceFrames(2, true);
    zeng::Director* director = program.harness.director();
    float step = 1.0f;
    for (auto _ : state) {
        if (redraw == Redraw::Scroll) {
            menu->setInnerContainerPosition(menu->getInnerContainerPosition() + zeng::Vec2(0, step));
            step = -step;
        } else if (redraw == Redraw::Full) {
            director->requestFullRedraw();
        }
        director->step(zeng::TestHarness::FRAME, true);
    }
    state.counters["controls"] = double(state.range(0));
    state.counters["menuOpen"] = double(state.range(1));
}

// From the tap on a row of the open note menu (press and release dispatched)
// to the first MIDI message of the next touch on the pad, which must carry the
// note just chosen. Everything between runs on the interface thread at once,
// so no frame passes in between.
void BM_TapRowToNextSend(benchmark::State& state)
{
    Program program;
    if (!program.ok) {
        state.SkipWithError("the program could not be built");
        return;
    }
    ItemPad* pad = program.Fill(int(state.range(0)));
    MIDIInfo* info = program.ExpandMidi();
    DropDownMenu* menu = info->GetNoteMenu();
    MultiSender* sender = pad->GetControlUnit()->GetSender();
    const zeng::Vec2 padPoint = At(pad->GetPadButton());
    int note = 60;
    for (auto _ : state) {
        state.PauseTiming();
        note = note == 60 ? 62 : 60;
        program.Open(menu);
        // The row of the note at the top of the open list.
        zeng::Widget* row = menu->getItem(note);
        menu->setInnerContainerPosition(
            zeng::Vec2(0, menu->getContentSize().height - row->getPositionY() - row->getContentSize().height));
        const zeng::Vec2 rowPoint = At(row);
        program.midi->Clear();
        state.ResumeTiming();

        program.harness.touchBegan(rowPoint, 1);
        program.harness.touchEnded(rowPoint, 1);
        program.harness.touchBegan(padPoint, 2);
        const auto sent = program.midi->Messages();

        state.PauseTiming();
        if (sent.empty() || sent.front().bytes.size() < 2 || sent.front().bytes[1] != note ||
            sender->GetMidiControl() != note) {
            state.SkipWithError("the touch did not send the note chosen");
            break;
        }
        program.harness.touchEnded(padPoint, 2);
        program.harness.advanceSeconds(0.2f);
        state.ResumeTiming();
    }
    state.counters["controls"] = double(state.range(0));
}

double MinOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double MaxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(BM_PanelFrame)
    ->ArgsProduct({{0, 50, 200}, {0, 1}, {0, 2}})
    ->Args({0, 1, 1})->Args({50, 1, 1})->Args({200, 1, 1})
    ->ArgNames({"controls", "open", "redraw"})
    ->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
BENCHMARK(BM_TapRowToNextSend)
    ->Arg(0)->Arg(200)
    ->ArgNames({"controls"})
    ->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
