#pragma once
// The frame loop. One Engine exists at a time; it owns the loaded scenes and the lists the
// loop walks. The order of one frame (also in docs/architecture.md):
//
//   1. input: the input source fills this frame's input; application focus/pause/quit go out
//   2. time: the frame step (scaled by the time scale) is added
//   3. Start for every component enabled since the last frame
//   4. fixed steps: for each 0.02 s of game time: FixedUpdate, then the FixedStep hooks
//      (physics steps and delivers its trigger events there)
//   5. Update, then the Update hooks (container ticks)
//   6. routines and delayed calls whose wait is over
//   7. the Animate hooks (tweens, reactive timers)
//   8. LateUpdate, then the LateUpdate hooks (camera brain)
//   9. end of frame: deferred destroys, then pending scene loads and unloads, then the
//      EndOfFrame hooks (rendering)
#include <functional>
#include <memory>
#include <vector>

#include "engine/input.hpp"
#include "engine/object.hpp"

namespace engine {

class Scene;

enum class FrameStage { Input, FixedStep, Update, Animate, LateUpdate, EndOfFrame };

/// Receives objects before any of them runs Awake: the dependency-injection container
/// plugs in here.
class ObjectInjector {
public:
    virtual ~ObjectInjector() = default;
    /// A scene's objects were created from its file (every object of the scene).
    virtual void OnSceneCreated(Scene& scene) = 0;
    /// Objects copied at run time (or made by code) that should be injected.
    virtual void OnObjectsCreated(Scene& scene, const std::vector<GameObject*>& objects) = 0;
    /// A scene is about to unload (its objects still exist).
    virtual void OnSceneUnloading(Scene& scene) = 0;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The running engine, or null.
    static Engine* Get() { return current_; }

    /// Seconds each headless frame advances (unscaled); default 1/60.
    void SetFrameStep(float seconds) { frameStep_ = seconds; }
    float FrameStep() const { return frameStep_; }
    void SetInputSource(std::unique_ptr<InputSource> source) { input_ = std::move(source); }
    InputSource* GetInputSource() const { return input_.get(); }

    /// Runs one frame with the frame step (or `unscaledDelta` seconds when positive).
    void Step(float unscaledDelta = -1.0f);
    /// Runs `frames` frames.
    void Run(long long frames);
    /// Runs until the condition holds after a frame, at most `maxFrames`; true when it held.
    bool RunUntil(const std::function<bool()>& condition, long long maxFrames);

    /// Registers a callback the loop runs at a stage every frame (FixedStep: every fixed step).
    void AddHook(FrameStage stage, std::function<void()> hook);
    void SetInjector(ObjectInjector* injector) { injector_ = injector; }
    ObjectInjector* Injector() const { return injector_; }

    /// Asks the game to quit (the application-quit callbacks run at the end of the frame).
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }
    bool InFrame() const { return inFrame_; }

    /// Also tells other modules (the reactive focus stream) about focus, pause and quit.
    void AddFocusListener(std::function<void(bool)> fn) { focusListeners_.push_back(std::move(fn)); }
    void AddPauseListener(std::function<void(bool)> fn) { pauseListeners_.push_back(std::move(fn)); }
    void AddQuitListener(std::function<void()> fn) { quitListeners_.push_back(std::move(fn)); }

    /// Runs the application focus/pause/quit callbacks on every active component.
    void SendApplicationFocus(bool focused);
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();

private:
    static inline Engine* current_ = nullptr;
    float frameStep_ = 1.0f / 60.0f;
    float fixedAccumulator_ = 0.0f;
    bool quitRequested_ = false;
    bool quitSent_ = false;
    bool inFrame_ = false;
    std::unique_ptr<InputSource> input_;
    ObjectInjector* injector_ = nullptr;
    std::vector<std::function<void()>> hooks_[6];
    std::vector<std::function<void(bool)>> focusListeners_;
    std::vector<std::function<void(bool)>> pauseListeners_;
    std::vector<std::function<void()>> quitListeners_;
};

}  // namespace engine
