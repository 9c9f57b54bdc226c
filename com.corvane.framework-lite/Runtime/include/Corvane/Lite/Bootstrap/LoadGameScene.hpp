#pragma once
// The bootstrap scene's component: plays the splash video, loads the first game scene in the
// background with its activation held, and lets it activate at whichever comes first:
//   - the end of the video plus `_waitTimeAfterVideoHasEnded` (0.1 s), or
//   - `_forceLoadTime` (5 s) after the bootstrap's first frame;
// the other timed step is then cancelled. The two delays are engine delayed calls (game time);
// the video clock runs in real time, which is the same while the time scale is 1.
//
// A video that never plays (its clip failed to load) starts no background load; the time limit
// then starts the load itself with activation allowed, so the game never hangs on the splash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/scene.hpp"
#include "engine/serialize.hpp"
#include "engine/video_player.hpp"

WF_ENUM_NAMES(engine::LoadSceneMode, {"Single", engine::LoadSceneMode::Single},
              {"Additive", engine::LoadSceneMode::Additive});

namespace Corvane::Lite::Bootstrap {

/// Something in the bootstrap scene that knows which scene the game should start in (the
/// game's level loader: the scene of the stored level, so a relaunch resumes where the
/// player left off).
class ISceneIndexSource {
  public:
    virtual ~ISceneIndexSource() = default;
    /// Build index of the scene to start the game in.
    virtual int GetSceneIndexToLoad() = 0;
};

class LoadGameScene : public engine::Component {
  public:
    WF_COMPONENT("Corvane::Lite::Bootstrap::LoadGameScene")

    /// Designer fields, by their field names ("_videoPlayer", "_sceneToLoad", ...).
    void Fields(engine::FieldVisitor& v) override;

    /// Build index of the scene the bootstrap loads (or loaded): `_sceneIndexSource`'s when it
    /// gives a scene of the build list other than this one, else `_sceneToLoad`.
    int SceneToLoad();
    /// The running background load; null until it starts.
    const std::shared_ptr<engine::AsyncOperation>& SceneLoad() const { return _sceneLoad; }

    /// Editor start options asset (name); only editor tooling reads it.
    std::string _loaderConfigContainer;
    engine::Ref<engine::VideoPlayer> _videoPlayer;
    engine::LoadSceneMode _loadSceneMode = engine::LoadSceneMode::Single;
    std::int32_t _sceneToLoad = 1;  // build index
    // When set, the scene to load comes from it instead of `_sceneToLoad` (which stays the
    // fallback when the index it gives is not a game scene of the build list).
    engine::Ref<ISceneIndexSource> _sceneIndexSource;
    float _waitTimeAfterVideoHasEnded = 0.1f;  // seconds
    float _forceLoadTime = 5.0f;               // seconds after the first frame

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void LoadScene(bool loadAsync);
    void EndReached(engine::VideoPlayer& source);
    void ActivateScene();
    void ForceLoadScene();
    void Allow(const char* by);

    std::shared_ptr<engine::AsyncOperation> _sceneLoad;
    std::size_t _endHandler = 0;
    int _loading = -1;  // the build index asked for once a load started
};

}  // namespace Corvane::Lite::Bootstrap
