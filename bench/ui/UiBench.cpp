// Costs of the UI kit on the headless director: filling a drop-down menu,
// drawing an open one, and listing the patches directory in the load dialog.
#include "engine/Node.h"
#include "engine/TestHarness.h"
#include "ui/Colors.h"
#include "ui/DropDownMenu.h"
#include "ui/LoadSavePanel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ZunoCtrl;

namespace {

class NoMenuCallback : public DropDownMenuCallback {
public:
    void OnSizeChanged(float, float) override {}
    void OnSelectItem(DropDownMenu*) override {}
};

std::vector<DropDownMenuData> Rows(int count)
{
    std::vector<DropDownMenuData> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({Colors::Instance()->GetUIColor(UI_MENU_TEXT), std::to_string(i), false});
    return rows;
}

struct Stage {
    Stage() : harness((setenv("ZUNOCTRL_RESOURCES", ZUNO_BENCH_RESOURCES, 0), 1024), 768)
    {
        scene = zeng::Scene::create();
        harness.runScene(scene);
        panel = zeng::Layout::create();
        panel->setAnchorPoint(zeng::Vec2(0, 1));
        panel->setContentSize(zeng::Size(236, 400));
        panel->setPosition(zeng::Vec2(20, 740));
        scene->addChild(panel);
    }
    zeng::TestHarness harness;
    zeng::Scene* scene = nullptr;
    zeng::Layout* panel = nullptr;
};

// Filling a menu: the note menu of the MIDI settings holds 128 rows.
void BM_MenuInitData(benchmark::State& state)
{
    Stage stage;
    NoMenuCallback callback;
    DropDownMenu* menu = DropDownMenu::CreateMenu<DropDownMenu>(zeng::Size(216, 32), &callback);
    stage.panel->addChild(menu);
    const std::vector<DropDownMenuData> rows = Rows(int(state.range(0)));
    for (auto _ : state) {
        menu->InitData(rows, 32);
        benchmark::DoNotOptimize(menu->getItemCount());
        zeng::AutoreleasePool::getInstance()->clear();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MenuInitData)->Arg(12)->Arg(128)->Unit(benchmark::kMicrosecond);

// One drawn frame with an open menu of 128 rows (most of them clipped).
void BM_OpenMenuFrame(benchmark::State& state)
{
    Stage stage;
    NoMenuCallback callback;
    DropDownMenu* menu = DropDownMenu::CreateMenu<DropDownMenu>(zeng::Size(216, 32), &callback);
    stage.panel->addChild(menu);
    menu->setPosition(zeng::Vec2(10, 390));
    menu->InitData(Rows(128), 32);
    stage.harness.advanceSeconds(0.2f);
    stage.harness.tap(menu->convertToWorldSpace(zeng::Vec2(100, 16)));
    stage.harness.advanceSeconds(0.2f);
    if (!menu->IsOpen())
        state.SkipWithError("menu did not open");
    for (auto _ : state)
        stage.harness.renderFrame();
}
BENCHMARK(BM_OpenMenuFrame)->Unit(benchmark::kMicrosecond);

// A patches directory of its own with `count` patch files, removed afterwards.
class PatchesFixture {
public:
    explicit PatchesFixture(int64_t count)
    {
        char pattern[] = "/tmp/zuno-bench-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp/zuno-bench";
        setenv("ZUNOCTRL_DATA_DIR", root.c_str(), 1);
        std::filesystem::create_directories(Patches());
        for (int64_t i = 0; i < count; ++i)
            Add("patch " + std::to_string(i));
    }
    ~PatchesFixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string Patches() const { return root + "/patches"; }
    void Add(const std::string& name) const { std::ofstream(Patches() + "/" + name) << "<patch/>"; }

    std::string root;
};

// Listing the patches directory into the load dialog's rows.
void BM_LoadDialogListing(benchmark::State& state)
{
    PatchesFixture patches(state.range(0));
    {
        Stage stage;
        LoadPanel* dialog = LoadPanel::create();
        for (auto _ : state) {
            dialog->InitFilesListView();
            benchmark::DoNotOptimize(dialog->GetFilesList()->getItemCount());
            zeng::AutoreleasePool::getInstance()->clear();
        }
        dialog->Close();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadDialogListing)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Opening the load dialog as the Load command does: the dialog reads the directory,
// builds a row per patch and shows its first frame. Closing it is not counted.
void BM_LoadDialogOpen(benchmark::State& state)
{
    PatchesFixture patches(state.range(0));
    Stage stage;
    for (auto _ : state) {
        LoadPanel* dialog = LoadPanel::create();
        stage.harness.renderFrame();
        benchmark::DoNotOptimize(dialog->GetFilesList()->getItemCount());
        state.PauseTiming();
        if (dialog->GetFilesList()->getItemCount() != size_t(state.range(0)))
            state.SkipWithError("not every patch was listed");
        dialog->Close();
        stage.harness.advanceSeconds(0.3f);
        zeng::AutoreleasePool::getInstance()->clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadDialogOpen)
    ->Arg(1000)->Arg(4000)->Arg(10000)
    ->Repetitions(5)->ComputeStatistics("min", Min)->ComputeStatistics("max", Max)
    ->Unit(benchmark::kMillisecond);

// One delete in an open load dialog of `range` patches: the file goes and so does
// its row.
constexpr int kDeletes = 50;

void BM_LoadDialogDelete(benchmark::State& state)
{
    PatchesFixture patches(state.range(0));
    for (int i = 0; i < kDeletes; ++i)
        patches.Add("to delete " + std::to_string(100 + i));
    Stage stage;
    LoadPanel* dialog = LoadPanel::create();
    stage.harness.advanceSeconds(0.3f);
    zeng::ListView* list = dialog->GetFilesList();
    const int first = list->getIndex(list->getItems().back()) - kDeletes + 1;
    for (auto _ : state) {
        list->setCurSelectedIndex(first);
        dialog->OnTouchEnded(LoadSavePanelBase::DeleteTag);
    }
    if (list->getItemCount() != size_t(state.range(0)))
        state.SkipWithError("a delete did not remove its row");
    dialog->Close();
    stage.harness.advanceSeconds(0.3f);
}
// One frame of an open load dialog of `range` patches.
void BM_LoadDialogFrame(benchmark::State& state)
{
    PatchesFixture patches(state.range(0));
    Stage stage;
    LoadPanel* dialog = LoadPanel::create();
    stage.harness.advanceSeconds(0.3f);
    for (auto _ : state)
        stage.harness.renderFrame();
    dialog->Close();
    stage.harness.advanceSeconds(0.3f);
}
BENCHMARK(BM_LoadDialogFrame)
    ->Arg(1000)->Arg(4000)->Arg(10000)
    ->Repetitions(5)->ComputeStatistics("min", Min)->ComputeStatistics("max", Max)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LoadDialogDelete)
    ->Arg(1000)->Arg(4000)->Arg(10000)
    ->Iterations(kDeletes)
    ->Repetitions(5)->ComputeStatistics("min", Min)->ComputeStatistics("max", Max)
    ->Unit(benchmark::kMillisecond);

} // namespace
