#pragma once
// The editor's start options. Editor tooling implements ILoaderConfig; the running game never
// reads it.
#include <cstdint>
#include <string>

namespace Corvane::Lite::Bootstrap {

/// How the editor starts play mode.
enum class EditorSceneLoadMode : std::int32_t {
    GameBuildLogic = 0,             ///< as the built game does (bootstrap first)
    CurrentSceneWithMainScene = 1,  ///< the current scene beside the main scene
    CurrentScene = 2                ///< the current scene alone
};

class ILoaderConfig {
  public:
    virtual ~ILoaderConfig() = default;
    /// The scene play mode starts from.
    virtual std::string MainScene() const = 0;
    /// How play mode is started.
    virtual ::Corvane::Lite::Bootstrap::EditorSceneLoadMode EditorSceneLoadMode() const = 0;
    /// The scene open in the editor (file path).
    virtual std::string CurrentScenePath() const = 0;
    /// Sets the scene open in the editor (file path).
    virtual void SetCurrentScenePath(std::string path) = 0;
    /// Whether the splash video plays when play mode starts.
    virtual bool ShowSplashScreenOnPlay() const = 0;
};

}  // namespace Corvane::Lite::Bootstrap
