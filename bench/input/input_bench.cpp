// Every input scheme live at once, as in the input lab, while a finger drags over the floor and
// the crate without end: frame time and heap bytes per frame in steady state (the run trace is
// off, as on a phone). The drag keeps every per-frame path busy: swerve sampling and its two
// consumers, the drag-swipe measure and its freezes, the tap-drag and selector ray casts, the
// pull and the gesture signals.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "Corvane/Analytics/AnalyticsSettings.hpp"
#include "Tamsel/Feedback.hpp"
#include "Tamsel/Input.hpp"
#include "Tamsel/Installers.hpp"
#include "bench/alloc_counter.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/paths.hpp"
#include "engine/prefs.hpp"
#include "engine/scene.hpp"

namespace {

using nlohmann::json;

// A finger pressed once and then circling for ever over the middle of the screen.
class EndlessDrag final : public engine::InputSource {
  public:
    void Poll(engine::InputFrame& f, long long, double) override {
        f.pointerDown = n_ == 0;
        f.pointerHeld = true;
        const double a = static_cast<double>(n_) * 0.05;
        f.pointerPosition = {static_cast<float>(540.0 + 250.0 * std::sin(a)),
                             static_cast<float>(1000.0 + 250.0 * std::cos(a))};
        f.touchCount = 1;
        ++n_;
    }

  private:
    long long n_ = 0;
};

json Installer(const char* type, json fields = json::object()) {
    return {{"name", type}, {"components", {{{"type", type}, {"fields", std::move(fields)}}}}};
}

json LabScene() {
    json collider = {{{"type", "Engine::BoxCollider"}}};
    return {
        {"objects",
         {{{"name", "Main Camera"},
           {"tag", "MainCamera"},
           {"position", {0, 12, -4}},
           {"rotation", {58, 0, 0}},
           {"components", {{{"type", "Engine::Camera"}}}}},
          {{"name", "Floor"},
           {"layer", 14},
           {"position", {0, -0.5, 6}},
           {"scale", {10, 1, 20}},
           {"components", collider}},
          {{"name", "Box"}, {"layer", 15}, {"position", {-2.5, 0.5, 3}}, {"components", collider}},
          {{"name", "Crate"}, {"layer", 16}, {"position", {0, 0.5, 6}}, {"components", collider}},
          {{"name", "Carrier"},
           {"components",
            {{{"type", "Tamsel::SwerveInputMovement"}, {"fields", {{"target", {{"ref", "Target"}}}}}},
             {{"type", "Tamsel::SwerveInputRotate"}, {"fields", {{"target", {{"ref", "Target"}}}}}}}}},
          {{"name", "Target"}},
          Installer("SwerveInputInstaller"),
          Installer("Tamsel::SwipeInputInstaller", {{"bindDragSwipe", true}}),
          Installer("Tamsel::TapDragInputInstaller", {{"selectionLayer", {14, 15}}, {"objectLayer", {15}}}),
          Installer("Tamsel::TapPositionInstaller", {{"selectionLayer", {15}}}),
          Installer("Tamsel::TapTransformInstaller", {{"selectionLayer", {15}}}),
          Installer("PullReleaseInputInstaller", {{"startsLevel", false}}),
          Installer("SelectorInputInstaller",
                    {{"selectionLayer", {16}}, {"floorLayer", {14}}, {"plane", "XZ"}})}}};
}

void BM_AllSchemesDragFrame(benchmark::State& state) {
    namespace fs = std::filesystem;
    engine::Console::SetEcho(false);
    const fs::path data = fs::temp_directory_path() / ("wispfall-bench-input-" + std::to_string(::getpid()));
    fs::create_directories(data);
    engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
    engine::Paths::SetPersistentDataPath(data);
    engine::Prefs::Reopen();
    engine::BuildList::Reload();
    Corvane::Analytics::AnalyticsSettings::ClearInstance();
    engine::RegisterEngineComponents();
    engine::RegisterContainerInstallers();
    Tamsel::RegisterCoreTypes();
    Tamsel::RegisterFeedbackTypes();
    Tamsel::RegisterInputTypes();
    {
        engine::Engine eng;
        eng.SetInputSource(std::make_unique<EndlessDrag>());
        auto runtime = std::make_unique<engine::ContainerRuntime>();
        engine::SceneManager::LoadFromJson(LabScene(), "Lab", engine::LoadSceneMode::Single);
        runtime->Project().Container().Resolve<engine::SignalBus>().Fire(Tamsel::LevelStartSignal{});
        eng.Run(240);  // past several swipe freezes, every scheme warmed up
        wf::bench::HeapTally heap;
        for (auto _ : state) heap.Measure([&] { eng.Step(); });
        state.counters["heap_bytes_per_frame"] = heap.BytesPerCall();
        if (engine::Console::Contains("error")) state.SkipWithError("the bench scene logged an error");
        runtime.reset();
    }
    engine::Prefs::Close();
    fs::remove_all(data);
}
BENCHMARK(BM_AllSchemesDragFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
