// A HUD-sized screen of 500 graphics in nested groups: the cost of building the draw list and
// of a frame with the event system and a pointer held down, and heap bytes per frame once
// running (the target is none).
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/ui/ui.hpp"

namespace {
using namespace engine;
using namespace engine::ui;

class HeldPointer final : public InputSource {
  public:
    void Poll(InputFrame& frame, long long index, double) override {
        frame.pointerHeld = true;
        frame.pointerDown = index == 1;
        frame.pointerPosition = {540.0f + static_cast<float>(index % 7), 960.0f};
    }
};

void BuildScreen(int graphics) {
    GameObject& root = CreateObject("Canvas");
    root.AddComponent<RectTransform>();
    root.AddComponent<CanvasScaler>();
    root.AddComponent<Canvas>();
    CreateObject("EventSystem").AddComponent<EventSystem>();
    Transform* parent = &root.transform();
    for (int i = 0; i < graphics; ++i) {
        if (i % 10 == 0) {  // a panel with a group every ten graphics
            GameObject& panel = CreateObject("Panel", &root.transform());
            panel.AddComponent<RectTransform>().SetSizeDelta({800, 800});
            panel.AddComponent<CanvasGroup>().alpha = 0.9f;
            parent = &panel.transform();
        }
        GameObject& o = CreateObject("G", parent);
        auto& r = o.AddComponent<RectTransform>();
        r.SetSizeDelta({60, 60});
        r.SetAnchoredPosition({static_cast<float>(i % 20) * 30.0f, static_cast<float>(i / 20) * 30.0f});
        if (i % 4 == 0) {
            o.AddComponent<Text>().text = "1.5K";
        } else {
            o.AddComponent<Image>().sprite = "icon";
            if (i % 9 == 0) o.AddComponent<Button>();
        }
    }
}

void BM_DrawList(benchmark::State& state) {
    Console::SetEcho(false);
    Engine eng;
    SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    BuildScreen(static_cast<int>(state.range(0)));
    std::vector<DrawItem> list;
    BuildDrawList(list);
    wf::bench::HeapTally heap;
    for (auto _ : state) {
        heap.Measure([&] { BuildDrawList(list); });
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["items"] = static_cast<double>(list.size());
    state.counters["heap_bytes_per_build"] = heap.BytesPerCall();
}
BENCHMARK(BM_DrawList)->Arg(500);

void BM_FrameWithPointerHeld(benchmark::State& state) {
    Console::SetEcho(false);
    Engine eng;
    SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Bench");
    eng.SetInputSource(std::make_unique<HeldPointer>());
    BuildScreen(static_cast<int>(state.range(0)));
    eng.Run(5);  // past Start, the press and the first growth of every list
    wf::bench::HeapTally heap;
    for (auto _ : state) heap.Measure([&] { eng.Step(); });
    state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
}
BENCHMARK(BM_FrameWithPointerHeld)->Arg(500);

}  // namespace
