// The editor's frame (visit and draw, software renderer) with N controls on the
// canvas in edit mode (grid drawn) and in play mode: with nothing changed, with one
// control moving, and while the canvas pans (everything drawn again); and start-up
// to the first frame. Each benchmark repeats and reports min, median and max.
#include "app/AppDelegate.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Director.h"
#include "engine/ResourcePaths.h"
#include "engine/TestHarness.h"
#include "items/Items.h"
#include "platform/FileUtils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace ZunoCtrl;

namespace {

void AddResourcePaths() {
    for (const std::string& dir : zuno::GetResourceDirectories())
        zeng::ResourcePaths::getInstance()->addSearchPath(dir);
}

// The program's scene on a 1280 x 800 frame at 160 dpi (design 1056 x 660).
struct Editor {
    Editor() : harness(1280, 800, 160) {
        AddResourcePaths();
        ok = app.applicationDidFinishLaunching();
        if (ok)
            canvas = app.GetMainScene()->GetWorkingPanel();
        harness.advanceSeconds(0.3f);
    }
    ~Editor() { MainScene::gridUnity.clear(); }

    // n controls of the palette's kinds, in rows over the whole canvas, as a
    // large patch spreads them; those in the middle of the canvas are on screen.
    void Fill(int n) {
        const zeng::Size size = canvas->getContentSize();
        const int columns = 20;
        const int rows = (n + columns - 1) / columns;
        const float pitchX = size.width / columns;
        const float pitchY = size.height / std::max(rows, 1);
        for (int i = 0; i < n; ++i) {
            ItemBase* item = nullptr;
            switch (i % 5) {
            case 0: item = ItemBase::CreateItem<ItemSlider>(); break;
            case 1: item = ItemBase::CreateItem<ItemPad>(); break;
            case 2: item = ItemBase::CreateItem<ItemKnob>(); break;
            case 3: item = ItemBase::CreateItem<ItemSwitch>(); break;
            default: item = ItemBase::CreateItem<ItemWheel>(); break;
            }
            item->setPosition(zeng::Vec2((i % columns) * pitchX, size.height - (i / columns) * pitchY));
            canvas->AddControl(item);
        }
        harness.advanceFrames(2, true);
    }

    zeng::TestHarness harness;
    AppDelegate app;
    WorkingPanel* canvas = nullptr;
    bool ok = false;
};

// Frames of the editor with range(0) controls in the given mode; before each frame
// `change` (if any) is given the editor and the frame's number.
void RunEditorFrames(benchmark::State& state, bool editMode,
                     const std::function<void(Editor&, int)>& change = nullptr) {
    Editor editor;
    if (!editor.ok) {
        state.SkipWithError("the editor could not be built");
        return;
    }
    editor.Fill(static_cast<int>(state.range(0)));
    editor.canvas->SetActive(!editMode);
    if (std::getenv("ZUNO_BENCH_NO_BACKGROUND"))
        for (zeng::Node* c : editor.canvas->getChildren())
            if (c->getLocalZOrder() < 0) c->setVisible(false);
    if (std::getenv("ZUNO_BENCH_NO_PANELS"))
        for (zeng::Node* c : editor.canvas->getParent()->getChildren())
            if (c != editor.canvas) c->setVisible(false);
    if (change)
        change(editor, 0);
    editor.harness.advanceFrames(2, true);
    zeng::Director* director = editor.harness.director();
    int frame = 0;
    for (auto _ : state) {
        if (change)
            change(editor, ++frame);
        director->step(zeng::TestHarness::FRAME, true);
    }
    state.counters["controls"] = static_cast<double>(state.range(0));
}

// Edit mode while one control on screen moves by a point every frame, as a control
// dragged across the grid does.
void BM_EditorFrameMovingOne(benchmark::State& state) {
    ItemBase* moved = nullptr;
    zeng::Vec2 home;
    RunEditorFrames(state, true, [&](Editor& editor, int frame) {
        if (frame == 0) {
            const zeng::Size size = editor.canvas->getContentSize();
            home = zeng::Vec2(size.width / 2, size.height / 2);
            moved = ItemBase::CreateItem<ItemPad>();
            moved->setPosition(home);
            editor.canvas->AddControl(moved);
            return;
        }
        moved->setPosition(home + zeng::Vec2(float(frame % 2), 0.0f));
    });
}

// Edit mode while the canvas pans by a point every frame, so that everything on it
// is drawn again: the most a frame of the editor costs.
void BM_EditorFramePanning(benchmark::State& state) {
    zeng::Vec2 home;
    RunEditorFrames(state, true, [&](Editor& editor, int frame) {
        if (frame == 0)
            home = editor.canvas->getPosition();
        else
            editor.canvas->setPosition(home + zeng::Vec2(float(frame % 2), 0.0f));
    });
}

void BM_EditorFrameEditMode(benchmark::State& state) { RunEditorFrames(state, true); }
void BM_EditorFramePlayMode(benchmark::State& state) { RunEditorFrames(state, false); }

// From nothing to the first frame drawn: the director's offscreen view, the
// design resolution, the scene with its three panels, one frame.
void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        zeng::TestHarness harness(1280, 800, 160);
        AddResourcePaths();
        AppDelegate app;
        if (!app.applicationDidFinishLaunching()) {
            state.SkipWithError("the editor could not be built");
            break;
        }
        harness.director()->step(zeng::TestHarness::FRAME, true);
        state.PauseTiming();
        MainScene::gridUnity.clear();
        state.ResumeTiming();
    }
}

double MinOf(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double MaxOf(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(BM_EditorFrameEditMode)
    ->Arg(0)->Arg(50)->Arg(100)->Arg(200)
    ->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
BENCHMARK(BM_EditorFrameMovingOne)
    ->Arg(0)->Arg(50)->Arg(100)->Arg(200)
    ->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
BENCHMARK(BM_EditorFramePanning)
    ->Arg(0)->Arg(50)->Arg(100)->Arg(200)
    ->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
BENCHMARK(BM_EditorFramePlayMode)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
BENCHMARK(BM_StartupToFirstFrame)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
