/*
 * Plays a splash video while the next scene loads behind it, then lets that scene activate. Start
 * begins playback and arms a time limit; Update starts the asynchronous load, with activation held
 * back, once the video is seen playing. The end of the video schedules ActivateScene after a wait,
 * while the time limit runs ForceLoadScene. Both go through Allow, and whichever gets there first
 * cancels the other.
 */
#include "Corvane/Lite/Bootstrap/LoadGameScene.hpp"

#include "engine/console.hpp"
#include "engine/trace.hpp"

namespace Corvane::Lite::Bootstrap {
namespace {
constexpr const char* kActivateScene = "ActivateScene";
constexpr const char* kForceLoadScene = "ForceLoadScene";

engine::Scene* SceneWithBuildIndex(int index) {
    for (int i = 0; i < engine::SceneManager::SceneCount(); ++i)
        if (engine::Scene* s = engine::SceneManager::GetSceneAt(i); s->BuildIndex() == index) return s;
    return nullptr;
}
}  // namespace

void LoadGameScene::Fields(engine::FieldVisitor& v) {
    v.Field("_loaderConfigContainer", _loaderConfigContainer);
    v.Field("_videoPlayer", _videoPlayer);
    v.Field("_loadSceneMode", _loadSceneMode);
    v.Field("_sceneToLoad", _sceneToLoad);
    v.Field("_sceneIndexSource", _sceneIndexSource);
    v.Field("_waitTimeAfterVideoHasEnded", _waitTimeAfterVideoHasEnded);
    v.Field("_forceLoadTime", _forceLoadTime);
}

void LoadGameScene::Awake() {
    // Both timed steps are called by name so either can cancel the other.
    RegisterMethod(kActivateScene, [this] { ActivateScene(); });
    RegisterMethod(kForceLoadScene, [this] { ForceLoadScene(); });
}

void LoadGameScene::Start() {
    if (engine::VideoPlayer* video = _videoPlayer.Get()) {
        _endHandler =
            video->AddEndReachedHandler([this](engine::VideoPlayer& source) { EndReached(source); });
        video->Play();
    }
    // The limit counts from Start, not from the first video frame. With a limit of 10, a video
    // ending at 6 and a wait of 1, ActivateScene runs at 7 and cancels this call; a video ending
    // at 9.5 would activate at 10.5, so the limit wins at 10.
    Invoke(kForceLoadScene, _forceLoadTime);
}

void LoadGameScene::Update() {
    if (_sceneLoad) return;
    if (engine::VideoPlayer* video = _videoPlayer.Get(); video && video->IsPlaying()) LoadScene(true);
}

void LoadGameScene::OnDestroy() {
    // the player may live on after us (another object, a persistent one)
    if (engine::VideoPlayer* video = _videoPlayer.Get(); video && _endHandler != 0)
        video->RemoveEndReachedHandler(_endHandler);
    _endHandler = 0;
}

int LoadGameScene::SceneToLoad() {
    // Once a load has begun its index is fixed, so the source is not asked again.
    if (_loading >= 0) return _loading;
    ISceneIndexSource* source = _sceneIndexSource.Get();
    if (!source) return _sceneToLoad;
    const int index = source->GetSceneIndexToLoad();
    const engine::Scene* own = gameObject().GetScene();
    // An index is taken only if it is in the build list and is not this object's own scene, which
    // would just load the splash again. From a splash at build index 0, an answer of 0 or -1 falls
    // back to _sceneToLoad.
    if (index >= 0 && engine::BuildList::NameAt(index) && !(own && own->BuildIndex() == index)) return index;
    engine::Console::Warning("CORVANE LITE: the scene index source gave " + std::to_string(index) +
                             ", which is no game scene of the build list; loading build index " +
                             std::to_string(_sceneToLoad));
    return _sceneToLoad;
}

void LoadGameScene::LoadScene(bool loadAsync) {
    const int index = SceneToLoad();
    if (!loadAsync) {
        engine::SceneManager::LoadScene(index, _loadSceneMode);
        return;
    }
    _sceneLoad = engine::SceneManager::LoadSceneAsync(index, _loadSceneMode);
    if (!_sceneLoad) return;  // not in the build list: the scene manager logged it
    _loading = index;
    // Holds the scene back until Allow lifts this; otherwise it could appear in the middle of the
    // video.
    _sceneLoad->SetAllowSceneActivation(false);
    if (engine::Trace::Enabled()) engine::Trace::Record("bootstrap", "load_started", {{"scene", index}});
    if (_loadSceneMode == engine::LoadSceneMode::Additive) {
        // we may be gone when it completes
        _sceneLoad->OnCompleted([index] {
            // Looked up again on completion, since the scene may already be gone by then.
            if (engine::Scene* s = SceneWithBuildIndex(index)) engine::SceneManager::SetActiveScene(s);
        });
    }
}

void LoadGameScene::EndReached(engine::VideoPlayer&) {
    Invoke(kActivateScene, _waitTimeAfterVideoHasEnded);
}

void LoadGameScene::ActivateScene() {
    // With no load to activate, the time limit must stay armed, because ForceLoadScene can still
    // start one.
    if (!_sceneLoad) return;
    Allow("video_end");
    CancelInvoke(kForceLoadScene);
}

void LoadGameScene::ForceLoadScene() {
    if (!_sceneLoad) {
        // The video never played, so nothing was loaded: load now rather than stay on the splash.
        LoadScene(true);
        if (!_sceneLoad) return;
    }
    Allow("time_limit");
    CancelInvoke(kActivateScene);
}

void LoadGameScene::Allow(const char* by) {
    if (_sceneLoad->AllowSceneActivation()) return;  // the other step got there first
    _sceneLoad->SetAllowSceneActivation(true);
    if (engine::Trace::Enabled())
        engine::Trace::Record("bootstrap", "activation_allowed", {{"scene", _loading}, {"by", by}});
}

}  // namespace Corvane::Lite::Bootstrap
