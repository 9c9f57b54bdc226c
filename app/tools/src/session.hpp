#pragma once
// One game booted in this process the way the wispfall command boots it (registrations,
// physics, container, a throw-away persistent data folder), for the designer commands that
// look into a level or play it headless.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/input.hpp"

namespace engine {
class Engine;
class ContainerRuntime;
class Scene;
}  // namespace engine

namespace wispfall_tools {

/// The scene file a command line names: a path when it ends in ".json" or holds a slash,
/// otherwise a scene of the build under the assets folder.
std::filesystem::path SceneFile(const std::string& arg);

class GameSession {
  public:
    /// Boots the engine with `input` (may be null). Registers the component types once per
    /// process. The persistent data folder is a fresh one of its own, removed with the session,
    /// unless `dataDir` names one the caller owns.
    explicit GameSession(std::unique_ptr<engine::InputSource> input = nullptr,
                         std::filesystem::path dataDir = {});
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    /// Loads the scene (name of the build or file path); throws with the loader's message.
    engine::Scene& Load(const std::string& sceneArg);
    void Step();
    engine::Engine& Eng() { return *engine_; }

  private:
    std::filesystem::path data_;
    bool ownData_ = true;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<engine::ContainerRuntime> container_;
};

}  // namespace wispfall_tools
