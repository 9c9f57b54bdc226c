// Injecting a scene of 1,000 components (each resolving a shared scene component, two of
// its own siblings, the signal bus and a project single), and single resolves.
#include <benchmark/benchmark.h>

#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/serialize.hpp"

namespace {
using nlohmann::json;

// Bound as a single in the project container, so the ghosts of a scene share one instance.
struct Store {
    int coins = 0;
};
class Player : public engine::Component {
  public:
    WF_COMPONENT("Bench::Player")
};
class Rotate : public engine::Component {
  public:
    WF_COMPONENT("Bench::Rotate")
};
class Vision : public engine::Component {
  public:
    WF_COMPONENT("Bench::Vision")
};
// Stands for a typical injected component: it only stores what it is given, so the figures show
// the container's work rather than the component's.
class Ghost : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Bench::Ghost")
    void Construct(Player& p, Rotate& r, Vision* v, engine::SignalBus& bus, Store& store) {
        player_ = &p;
        rotate_ = &r;
        vision_ = v;
        bus_ = &bus;
        store_ = &store;
    }
    // Call takes its argument list from Construct's signature. A new parameter there needs a
    // matching binding in one of the two installers below.
    void Inject(engine::DiContainer& c) override { c.Call(this, &Ghost::Construct); }

  private:
    Player* player_ = nullptr;
    Rotate* rotate_ = nullptr;
    Vision* vision_ = nullptr;
    engine::SignalBus* bus_ = nullptr;
    Store* store_ = nullptr;
};

class ProjectInstaller : public engine::Installer {
  public:
    // These bindings live in the project container. A scene container reaches them through its
    // parent, which is the hop the last benchmark times.
    void InstallBindings() override {
        engine::SignalBusInstaller::Install(Container());
        Container().Bind<Store>().AsSingle();
    }
};
class LevelInstaller : public engine::Installer {
  public:
    void InstallBindings() override {
        // Player comes from the one Hero object in the scene, while Rotate and Vision come from
        // the ghost's own object, so each ghost gets a different pair.
        Container().Bind<Player>().FromComponentInHierarchy();
        Container().Bind<Rotate>().FromComponentSibling();
        Container().Bind<Vision>().FromComponentSibling();
    }
};

// Builds one Hero and the given number of ghosts with three components each: 1,000 ghosts make
// 1,001 objects and 1 + 3 * 1,000 = 3,001 components. The type and installer strings must match
// the names World registers.
json SceneOf(int ghosts) {
    json objects = json::array();
    objects.push_back({{"name", "Hero"}, {"components", {{{"type", "Bench::Player"}}}}});
    for (int i = 0; i < ghosts; ++i)
        objects.push_back(
            {{"name", "Ghost" + std::to_string(i)},
             {"components",
              {{{"type", "Bench::Ghost"}}, {{"type", "Bench::Rotate"}}, {{"type", "Bench::Vision"}}}}});
    return {{"installers", {"Bench::LevelInstaller"}}, {"objects", objects}};
}

struct World {
    // Registration comes first because the project settings and the scene documents refer to
    // components and installers by these names.
    World() {
        engine::Console::SetEcho(false);
        engine::ComponentRegistry::Register<Player>("Bench::Player");
        engine::ComponentRegistry::Register<Rotate>("Bench::Rotate");
        engine::ComponentRegistry::Register<Vision>("Bench::Vision");
        engine::ComponentRegistry::Register<Ghost>("Bench::Ghost");
        engine::InstallerRegistry::Register<ProjectInstaller>("Bench::ProjectInstaller");
        engine::InstallerRegistry::Register<LevelInstaller>("Bench::LevelInstaller");
        engine = std::make_unique<engine::Engine>();
        runtime = std::make_unique<engine::ContainerRuntime>(
            engine::ProjectSettings::Parse({{"installers", {"Bench::ProjectInstaller"}}}, "bench"));
    }
    ~World() {
        // The runtime was built on top of a live engine, so it goes first.
        runtime.reset();
        engine.reset();
    }
    // This member shares its name with the namespace. Lookup before :: ignores variables, so
    // engine::Engine still finds the namespace.
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<engine::ContainerRuntime> runtime;
};

// Injection alone: the scene's 3,001 components walked, 1,000 of them injected.
void BM_InjectScene1000(benchmark::State& state) {
    World world;
    engine::Scene& scene =
        engine::SceneManager::LoadFromJson(SceneOf(1000), "Level", engine::LoadSceneMode::Single);
    engine::Context& context = *world.runtime->ContextOf(scene);
    std::vector<engine::GameObject*> objects;
    scene.AllObjects(objects);
    // Loading has already injected these objects once. Each pass runs Construct again and
    // overwrites the same pointers, so the work does not grow between iterations.
    for (auto _ : state) context.InjectObjects(objects);
    // Counts injected ghosts, not walked components, so the rate is per injection.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_InjectScene1000)->Unit(benchmark::kMicrosecond);

// The whole scene load: parse the objects, build the context, install, inject, Awake.
void BM_LoadAndInjectScene1000(benchmark::State& state) {
    World world;
    // Built once outside the loop, so making the JSON document is not part of the load time.
    const json doc = SceneOf(1000);
    for (auto _ : state) engine::SceneManager::LoadFromJson(doc, "Level", engine::LoadSceneMode::Single);
}
BENCHMARK(BM_LoadAndInjectScene1000)->Unit(benchmark::kMicrosecond);

// One resolve of a project single from a scene container (one parent hop).
void BM_ResolveSingleThroughParent(benchmark::State& state) {
    World world;
    engine::Scene& scene =
        engine::SceneManager::LoadFromJson(SceneOf(1), "Level", engine::LoadSceneMode::Single);
    engine::DiContainer& c = world.runtime->ContextOf(scene)->Container();
    // Taking the address keeps the lookup from being optimized away without copying the Store.
    for (auto _ : state) benchmark::DoNotOptimize(&c.Resolve<Store>());
}
BENCHMARK(BM_ResolveSingleThroughParent)->Unit(benchmark::kNanosecond);

}  // namespace
