// Saving and loading a patch of N controls (10 to 3000; the goal is under 50 ms
// each for 1000): the document alone (records to text, also through cereal's own
// XML archive for comparison, and text to records with their units), and the
// canvas's patch with real controls on the program's canvas,
// written to and read from the patches directory (the save includes flushing the
// file to the disk). Each benchmark repeats and reports min, median and max.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/AppDelegate.h"
#include "control/ControlUnitDsp.h"
#include "editor/MainScene.h"
#include "editor/WorkingPanel.h"
#include "engine/Director.h"
#include "engine/Ref.h"
#include "engine/ResourcePaths.h"
#include "engine/TestHarness.h"
#include "items/Items.h"
#include "patch/ControlUnitPatch.h"
#include "patch/PatchDocument.h"
#include "platform/FileUtils.h"
#include "platform/MidiBackend.h"
#include "platform/SensorAPI.h"
#include "platform/SensorSource.h"

using namespace ZunoCtrl;

namespace {

// Records of n controls, a touch unit for three of four and a blow unit for the rest,
// with non-default settings throughout.
SerializablePatchData MakeRecords(int n)
{
    SerializablePatchData patch;
    patch.patch_x = -640.0f;
    patch.patch_y = 200.5f;
    // Kinds repeat every four records: 0, 1 and 2 are wire sliders and 3 is a blow pad, so n = 10
    // gives eight sliders and two pads (records 3 and 7).
    for (int i = 0; i < n; ++i) {
        SerializableItemData r;
        r.id = i % 4 == 3 ? ITEM_ID_PAD : ITEM_ID_SLIDER;
        r.name = "Control " + std::to_string(i);
        r.type = i % 4 == 3 ? ControlUnit::Type::Blow : ControlUnit::Type::Wire;
        // The unit travels with the record into the patch, so whoever calls MakeRecords has to
        // pass the patch to ReleasePatchUnits once done with it.
        r.unit = ControlUnit::Create(r.type);
        // The remainders keep the settings within MIDI's ranges, 0 to 127 for the control and 0 to
        // 15 for the channel; record 130 gets control 2 and channel 2.
        r.unit->GetSender()->SetMidiControl(i % 128);
        r.unit->GetSender()->SetMidiChannel(i % 16);
        if (r.type == ControlUnit::Type::Wire)
            r.unit->OnTouch(ControlUnit::TouchEvent::Moved, 0.3f);
        // A hundred records to a row, 16 apart. The integer division picks the row: record 250
        // lands at x = 16 * 50 = 800 and y = 1000 - 16 * 2 = 968.
        r.x = 16.0f * static_cast<float>(i % 100);
        r.y = 1000.0f - 16.0f * static_cast<float>(i / 100);
        // Cycles of 9 and 10 share no factor, so a pair of magValue and color comes back only
        // after 90 records.
        r.magValue = i % 9;
        r.color = i % 10;
        patch.items.push_back(r);
    }
    return patch;
}

void BM_WriteDocument(benchmark::State& state)
{
    SerializablePatchData patch = MakeRecords(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The string is built and destroyed within the pass, so the time includes allocating and
        // freeing the text. DoNotOptimize keeps the compiler from dropping a result nobody reads.
        const std::string document = WritePatchDocument(patch);
        bytes = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    // Every pass writes from the same units, so they can go only after the loop.
    ReleasePatchUnits(patch);
}

// The same document through cereal's own XML output archive, for the ratio.
void BM_WriteDocumentWithCerealXml(benchmark::State& state)
{
    SerializablePatchData patch = MakeRecords(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::string document = WritePatchDocumentWithCerealXml(patch);
        benchmark::DoNotOptimize(document.data());
    }
    ReleasePatchUnits(patch);
}

void BM_ReadDocument(benchmark::State& state)
{
    SerializablePatchData made = MakeRecords(static_cast<int>(state.range(0)));
    // The text is made once, outside the timing, and the units it came from are released before
    // the first read.
    const std::string document = WritePatchDocument(made);
    ReleasePatchUnits(made);
    for (auto _ : state) {
        // A fresh patch for each pass, so that records from one read do not pile up in the next.
        SerializablePatchData patch;
        std::string error;
        if (!ReadPatchDocument(document, patch, error)) {
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            state.SkipWithError(error.c_str());
            break;
        }
        // This release is timed too, so the figure covers destroying the units as well as parsing
        // the text.
        ReleasePatchUnits(patch);
    }
}

// The program's scene on a 1280 x 800 frame, with the canvas's patch.
struct Editor {
    Editor() : harness(1280, 800, 160)
    {
        // The search paths go in before the launch, so that resources loaded during it can be
        // found.
        for (const std::string& dir : zuno::GetResourceDirectories())
            zeng::ResourcePaths::getInstance()->addSearchPath(dir);
        ok = app.applicationDidFinishLaunching();
        if (ok) {
            canvas = app.GetMainScene()->GetWorkingPanel();
            patch = std::make_unique<ControlUnitPatch>(app.GetMainScene());
        }
        harness.advanceFrames(2);
    }
    ~Editor()
    {
        Clear();
        patch.reset();
        // The grid is static and outlives this object, while each benchmark run builds another
        // Editor; emptying it keeps one run's entries out of the next.
        MainScene::gridUnity.clear();
    }

    // n controls of six kinds in rows; sliders touch, pads blow.
    void Fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            ItemBase* item = nullptr;
            switch (i % 6) {
            case 0: item = ItemBase::CreateItem<ItemSlider>(); break;
            case 1: item = ItemBase::CreateItem<ItemPad>(); break;
            case 2: item = ItemBase::CreateItem<ItemKnob>(); break;
            case 3: item = ItemBase::CreateItem<ItemSwitch>(); break;
            case 4: item = ItemBase::CreateItem<ItemKeyboard>(); break;
            default: item = ItemBase::CreateItem<ItemWheel>(); break;
            }
            if (i % 6 == 1)
                item->ChangeControlUnit(ControlUnit::Type::Blow);
            // The same layout as in MakeRecords, from a higher top row: control 250 goes to (800,
            // 1268).
            item->setPosition(zeng::Vec2(16.0f * (i % 100), 1300.0f - 16.0f * (i / 100)));
            canvas->addChild(item, WorkingPanel::ControlZOrder);
            // Each control goes both onto the canvas and into this list. Clear finds the children
            // to remove through the list alone, so a control added only to the canvas would stay
            // there.
            patch->controls.push_back(item);
        }
    }

    void Clear()
    {
        // A control may already be off the canvas, hence the look at its parent before removing
        // it.
        for (ItemBase* control : patch->controls) {
            if (control->getParent())
                control->removeFromParent();
        }
        // The list is emptied before the pool, so it holds no pointers to controls that the pool's
        // release may destroy. The pool is cleared by hand because the load loop steps no frames
        // between its passes.
        patch->controls.clear();
        zeng::AutoreleasePool::getInstance()->clear();
    }

    // Members are built in this order and destroyed in reverse, so the harness exists before the
    // application and outlasts it.
    zeng::TestHarness harness;
    AppDelegate app;
    bool ok = false;
    WorkingPanel* canvas = nullptr;
    std::unique_ptr<ControlUnitPatch> patch;
};

void BM_SaveToFile(benchmark::State& state)
{
    Editor editor;
    if (!editor.ok) {
        state.SkipWithError("the editor could not be built");
        return;
    }
    editor.Fill(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Every pass saves under the same name, so later passes write over the file of the first.
        if (!editor.patch->SaveToFile("Bench")) {
            state.SkipWithError(editor.patch->GetLastError().c_str());
            break;
        }
    }
}

void BM_LoadFromFile(benchmark::State& state)
{
    Editor editor;
    if (!editor.ok) {
        state.SkipWithError("the editor could not be built");
        return;
    }
    editor.Fill(static_cast<int>(state.range(0)));
    // The file is written here with the number of controls asked for, since runs of other sizes
    // use the same name.
    if (!editor.patch->SaveToFile("Bench")) {
        state.SkipWithError(editor.patch->GetLastError().c_str());
        return;
    }
    // The first load must start from an empty canvas, as the later ones do after the Clear in the
    // loop.
    editor.Clear();
    for (auto _ : state) {
        if (!editor.patch->LoadFromFile("Bench")) {
            state.SkipWithError(editor.patch->GetLastError().c_str());
            break;
        }
        // Taking the loaded controls away again is not part of a load, so the clock stops for it.
        state.PauseTiming();
        editor.Clear();
        state.ResumeTiming();
    }
}

// The values are one per repetition, five as registered below. The result is dereferenced
// unchecked, so the vector must not be empty.
double MinOf(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}
double MaxOf(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(BM_WriteDocument)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)
    ->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
// Both sizes also appear in BM_WriteDocument, so the rows can be compared one to one.
BENCHMARK(BM_WriteDocumentWithCerealXml)
    ->Arg(100)->Arg(1000)
    ->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadDocument)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)
    ->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveToFile)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)
    ->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadFromFile)
    ->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)
    ->Unit(benchmark::kMillisecond)->MinTime(0.2)->Repetitions(5)
    ->ComputeStatistics("min", MinOf)->ComputeStatistics("max", MaxOf)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // A patches directory of its own; outputs and sensors that open no device.
    std::string dir = (std::filesystem::temp_directory_path() / "zunoctrl-patch-bench-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so dir then names the directory really created.
    if (::mkdtemp(dir.data()) == nullptr)
        return 1;
    ::setenv("ZUNOCTRL_DATA_DIR", dir.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The backend and sensor sources are set before any benchmark runs, because each Editor
    // launches the application anew.
    Zuno::SetMidiBackend(std::make_shared<Zuno::RecordingMidiBackend>());
    zuno::SetSensorSource(zuno::AudioInput, std::make_shared<zuno::TestSensorSource>(zuno::AudioInput));
    zuno::SetSensorSource(zuno::Proximity, std::make_shared<zuno::TestSensorSource>(zuno::Proximity));

    // Initialize takes the flags it knows out of argv; whatever remains is reported as an error
    // next.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // With an error code remove_all does not throw, so a failed cleanup leaves the exit status
    // alone.
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
