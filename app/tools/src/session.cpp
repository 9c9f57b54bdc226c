/*
 * Boots one engine inside the process, loads a scene into it, advances it a frame at a time and
 * tears it all down again. Paths, preferences, build list, random generator and scenes are reached
 * through static calls rather than through the session object, so sessions share them, and
 * constructing a second one redirects the data path for the whole process.
 */
#include "session.hpp"

#include <unistd.h>

#include <atomic>

#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/prefs.hpp"
#include "engine/random.hpp"
#include "engine/rx.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/tween.hpp"
#include "run.hpp"

namespace wispfall_tools {

std::filesystem::path SceneFile(const std::string& arg) {
    // The size test keeps size() - 5 from wrapping around on short names. "a.json" has 6
    // characters and is compared from index 1, while a bare ".json" counts as a scene name.
    const bool path = arg.find('/') != std::string::npos ||
                      (arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".json") == 0);
    if (path) return arg;
    return engine::Paths::AssetsPath() / "scenes" / (arg + ".json");
}

namespace {
void RegisterOnce() {
    static std::atomic<bool> done{false};
    // exchange returns the previous value, so only the first call sees false and registers.
    if (!done.exchange(true)) wispfall::RegisterComponents();
}
}  // namespace

GameSession::GameSession(std::unique_ptr<engine::InputSource> input, std::filesystem::path dataDir) {
    static int counter = 0;
    // A fresh data folder: a level played by a tool must not see, or change, a player's
    // stored progress.
    ownData_ = dataDir.empty();
    // The process id separates tools running at once, the counter separates sessions within one
    // process.
    data_ = ownData_ ? std::filesystem::temp_directory_path() /
                           ("wispfall-tools-" + std::to_string(::getpid()) + "-" + std::to_string(counter++))
                     : std::move(dataDir);
    // Process ids get reused, so a killed run may have left a folder of this name. A caller's
    // folder keeps its contents.
    if (ownData_) std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    engine::Paths::SetPersistentDataPath(data_);
    engine::Prefs::Reopen();
    engine::BuildList::Reload();
    // A fixed seed gives each session the same starting random state, which replaying a script
    // found by the solver relies on.
    engine::Random::InitState(0);
    engine::Console::SetEcho(false);
    RegisterOnce();
    engine_ = std::make_unique<engine::Engine>();
    engine::PhysicsSystem::Install(*engine_);
    // Sixty steps make one game second; the solver converts its time limits to frames at this
    // rate.
    engine_->SetFrameStep(1.0f / 60.0f);
    if (input) engine_->SetInputSource(std::move(input));
    engine_->AddHook(engine::FrameStage::Animate, [] {
        engine::rx::MainThread::Update(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
    });
    container_ = std::make_unique<engine::ContainerRuntime>();
}

GameSession::~GameSession() {
    // Scenes go first, while the container and engine still exist, and the preferences are closed
    // before their folder is deleted.
    engine::SceneManager::UnloadAll();
    container_.reset();
    engine_.reset();
    engine::Tweens::KillAll();
    engine::Prefs::Close();
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code ec;
    if (ownData_) std::filesystem::remove_all(data_, ec);
}

engine::Scene& GameSession::Load(const std::string& sceneArg) {
    const bool path = sceneArg.find('/') != std::string::npos ||
                      (sceneArg.size() > 5 && sceneArg.compare(sceneArg.size() - 5, 5, ".json") == 0);
    if (path) return engine::SceneManager::LoadFromFile(sceneArg);
    // Only bare names are checked against the build list; a path skips it, so a scene outside the
    // build can still be loaded.
    if (engine::BuildList::IndexOf(sceneArg) < 0)
        throw std::runtime_error((engine::Paths::AssetsPath() / "build.json").string() +
                                 ": no scene named '" + sceneArg + "' in the build list");
    return engine::SceneManager::LoadNow(sceneArg);
}

void GameSession::Step() {
    engine_->Step();
}

}  // namespace wispfall_tools
