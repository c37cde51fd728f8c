// The controls' share of a frame and of a played value:
// - one frame (visit and draw, software renderer, 1280 x 800) of a canvas with N
//   controls of every kind, still and with a tenth of them changing value;
// - one slider drag event from the touch entering the engine to the MIDI message
//   handed to the output, with N other controls on the canvas.
// Each runs 5 times; min, median and max of the repetitions are reported.
#include "editor/MainScene.h"
#include "engine/TestHarness.h"
#include "items/ItemCanvas.h"
#include "items/Items.h"
#include "platform/MidiBackend.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace ZunoCtrl;

namespace {

// Plays its controls as the editing canvas does in play mode.
class PlayCanvas : public zeng::Layout, public ItemCanvas {
public:
    static PlayCanvas* create() { return zeng::createAutoreleased<PlayCanvas>(); }
    void OnItemTouchBegan(ItemBase* item, zeng::Widget* w, zeng::Widget::TouchEventType t) override
    {
        item->OnItemTouchBegan(w, t);
    }
    void OnItemTouchMoved(ItemBase* item, zeng::Widget* w, zeng::Widget::TouchEventType t) override
    {
        item->OnItemTouchMoved(w, t);
    }
    void OnItemTouchEnded(ItemBase* item, zeng::Widget* w, zeng::Widget::TouchEventType t) override
    {
        item->OnItemTouchEnded(w, t);
    }
    void DoDetectCollisions(ItemBase*, const zeng::Rect&, bool* out) override
    {
        if (out)
            *out = false;
    }
    bool IsInsideVisibleSpace(const zeng::Rect&) override { return true; }
    zeng::Node* GetCanvasNode() override { return this; }
};

// An output that takes the bytes and counts them: the end of the measured road.
class CountingBackend : public Zuno::MidiBackend {
public:
    class Port : public Zuno::MidiPort {
    public:
        explicit Port(std::atomic<long>* count) : sent(count) {}
        bool Send(const uint8_t* bytes, size_t size) override
        {
            benchmark::DoNotOptimize(bytes);
            sent->fetch_add(static_cast<long>(size), std::memory_order_relaxed);
            return true;
        }
        std::atomic<long>* sent;
    };
    std::vector<std::string> ListOutputs() override { return {"Counting"}; }
    std::unique_ptr<Zuno::MidiPort> OpenOutput(int) override { return std::make_unique<Port>(&bytes); }
    std::atomic<long> bytes{0};
};

void UseBuiltResources()
{
    setenv("ZUNOCTRL_RESOURCES", ZUNO_BENCH_RESOURCES, 0);
}

struct Canvas {
    std::unique_ptr<zeng::TestHarness> harness;
    PlayCanvas* canvas = nullptr;
    std::vector<ItemBase*> controls;
};

// n controls cycling through the seven kinds, laid out in rows across the screen
// (larger ones overlap their neighbours, as a crowded canvas would).
Canvas BuildCanvas(int n)
{
    UseBuiltResources();
    MainScene::CalculateGrid(zeng::Size(2560, 1600)); // grid step 10
    Canvas c;
    c.harness = std::make_unique<zeng::TestHarness>(1280, 800);
    zeng::Scene* scene = zeng::Scene::create();
    c.canvas = PlayCanvas::create();
    c.canvas->setAnchorPoint(zeng::Vec2::ANCHOR_TOP_LEFT);
    c.canvas->setContentSize(zeng::Size(1280, 800));
    c.canvas->setPosition(zeng::Vec2(0, 800));
    scene->addChild(c.canvas);
    const int kinds[] = {ITEM_ID_SLIDER, ITEM_ID_KNOB, ITEM_ID_PAD,     ITEM_ID_SWITCH,
                         ITEM_ID_WHEEL,  ITEM_ID_PAD,  ITEM_ID_KEYBOARD, ITEM_ID_MULTIPAD};
    for (int i = 0; i < n; ++i) {
        // Keyboards and multipads are large: one of each in every 40 controls.
        int id = kinds[i % 6];
        if (i % 40 == 6)
            id = ITEM_ID_KEYBOARD;
        else if (i % 40 == 26)
            id = ITEM_ID_MULTIPAD;
        ItemBase* item = ItemBase::CreateItem(id);
        item->SetColor(static_cast<ItemsColorsId>(i % 10));
        const int column = i % 20;
        const int row = i / 20;
        item->setPosition(zeng::Vec2(float(column * 64), float(800 - (row % 10) * 80)));
        c.canvas->addChild(item, 10);
        c.controls.push_back(item);
    }
    c.harness->runScene(scene);
    c.harness->renderFrame(); // warm the picture and text caches
    return c;
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void BM_FrameOfControls(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool playing = state.range(1) != 0;
    Canvas c = BuildCanvas(n);
    float value = 0.0f;
    for (auto _ : state) {
        if (playing) {
            // A tenth of the controls move, as fingers and sensors would move them.
            value = value > 0.9f ? 0.05f : value + 0.05f;
            for (size_t i = 0; i < c.controls.size(); i += 10) {
                c.controls[i]->GetControlUnit()->OnTouch(ControlUnit::TouchEvent::Moved, value);
                c.controls[i]->UpdateUI();
            }
        }
        c.harness->director()->render();
    }
    state.counters["controls"] = n;
    c.harness.reset();
    MainScene::gridUnity.clear();
}
BENCHMARK(BM_FrameOfControls)
    ->ArgsProduct({{50, 100, 200}, {0, 1}})
    ->ArgNames({"controls", "playing"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);

void BM_SliderDragToMidi(benchmark::State& state)
{
    auto backend = std::make_shared<CountingBackend>();
    Zuno::SetMidiBackend(backend);
    const int others = static_cast<int>(state.range(0));
    Canvas c = BuildCanvas(others);
    auto* slider = ItemBase::CreateItem<ItemSlider>();
    slider->setPosition(zeng::Vec2(600, 500));
    c.canvas->addChild(slider, 20); // on top of the crowd
    ControlUnit* unit = slider->GetControlUnit();
    unit->SetMidiMessageType(MidiMessageType::ControlChange);
    unit->GetSender()->SetMidiControl(7);
    if (state.range(1) != 0)
        unit->GetSender()->SetMidiChannel(-1); // "Any": sixteen messages
    if (!unit->GetSender()->SetMidiOutIndex(0)) {
        state.SkipWithError("no output");
        return;
    }
    const zeng::Size ts = slider->GetThumb()->getContentSize();
    const zeng::Vec2 start = slider->GetThumb()->convertToWorldSpace(zeng::Vec2(ts.width / 2, ts.height / 2));
    c.harness->touchBegan(start, 1);
    float offset = 0;
    float step = 3;
    const long before = backend->bytes.load();
    for (auto _ : state) {
        offset += step;
        if (offset > 50 || offset < -50)
            step = -step;
        c.harness->touchMoved(zeng::Vec2(start.x, start.y + offset), 1);
    }
    c.harness->touchEnded(start, 1);
    if (backend->bytes.load() == before)
        state.SkipWithError("no MIDI left the slider");
    state.SetItemsProcessed(state.iterations());
    c.harness.reset();
    Zuno::SetMidiBackend(nullptr);
    MainScene::gridUnity.clear();
}
BENCHMARK(BM_SliderDragToMidi)
    ->ArgsProduct({{0, 100, 200}, {0, 1}})
    ->ArgNames({"others", "any_channel"})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max);

} // namespace

BENCHMARK_MAIN();
