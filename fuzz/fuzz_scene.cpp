// The scene and template loader reading files, strictly: any file either loads (and then
// unloads again) or is refused with engine::LoadError naming it. Any other exception, crash or
// sanitizer report is a failure. The input is read both as a scene file and as a template
// that a scene instantiates, beside the game's own assets, with every game type registered and
// the game's container injecting, as in a run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/random.hpp"
#include "engine/scene.hpp"
#include "engine/serialize.hpp"
#include "run.hpp"

namespace fs = std::filesystem;

namespace {
struct World {
    fs::path assets;
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::ContainerRuntime> container;

    World() {
        const fs::path root = fs::temp_directory_path() / ("wf-fuzz-scene-" + std::to_string(::getpid()));
        fs::remove_all(root);
        static fs::path cleanup;
        cleanup = root;
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(cleanup, ec);
        });
        assets = root / "assets";
        fs::create_directories(root);
        fs::copy(fs::path(WF_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
        fs::create_directories(root / "data");
        engine::Paths::SetAssetsPath(assets);
        engine::Paths::SetPersistentDataPath(root / "data");
        engine::Console::SetEcho(false);
        engine::Random::InitState(1);
        engine::BuildList::Reload();
        wispfall::RegisterComponents();
        eng = std::make_unique<engine::Engine>();
        engine::PhysicsSystem::Install(*eng);
        container = std::make_unique<engine::ContainerRuntime>();
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void UnloadEverything() {
    for (int i = engine::SceneManager::SceneCount(); i-- > 0;)
        if (engine::Scene* s = engine::SceneManager::GetSceneAt(i))
            engine::SceneManager::UnloadSceneAsync(s->Name());
    engine::SceneManager::ProcessPending();
}

void LoadStrictly(const fs::path& file) {
    try {
        engine::SceneManager::LoadFromFile(file, engine::LoadSceneMode::Additive);
    } catch (const engine::LoadError&) {
        // refused naming the file: what is promised
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& world = TheWorld();
    engine::Console::ClearLines();
    const fs::path scene = world.assets / "scenes" / "FuzzInput.json";
    const fs::path tmpl = world.assets / "templates" / "FuzzInput.json";
    for (const fs::path& f : {scene, tmpl})
        std::ofstream(f, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    LoadStrictly(scene);
    UnloadEverything();
    // The template cache keeps documents by name for the process: a fresh name each time would
    // grow it, so the same name is reused and the cache is dropped with the scenes.
    const fs::path user = world.assets / "scenes" / "FuzzTemplateUser.json";
    std::ofstream(user, std::ios::trunc) << R"({"objects": [{"name": "T", "template": "FuzzInput"}]})";
    LoadStrictly(user);
    UnloadEverything();
    engine::SceneManager::ClearTemplateCache();
    world.eng->Step();
    return 0;
}
