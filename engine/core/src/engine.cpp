/*
 * Advances the game one frame at a time. Step moves the clocks, polls input, then runs commands,
 * starts, fixed steps, updates, routines, tweens, late updates and end-of-frame work in a set
 * order, with hooks in between. Clocks, input, lifecycle and tweens are static state rather than
 * members, so the constructor resets them for a new run. Run and RunUntil repeat Step until a
 * limit, a condition or a quit request ends the loop.
 */
#include "engine/engine.hpp"

#include "engine/console.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"
#include "engine/tween.hpp"
#include "lifecycle.hpp"

namespace engine {

namespace {
void TraceClock(long long& frame, double& time) {
    frame = Time::FrameCount();
    time = Time::GameTime();
}

// Gathers handles before calling anything, because a callback may create or destroy objects. A
// component destroyed by an earlier callback reads as null and is skipped; one merely disabled by
// it is still called.
template <class Fn>
void ForEachActiveComponent(Fn&& fn) {
    std::vector<GameObject*> all;
    SceneManager::AllObjects(all);
    std::vector<Ref<Component>> targets;
    for (GameObject* o : all) {
        if (!o->ActiveInHierarchy()) continue;
        for (const auto& c : o->Components())
            if (c->Enabled() && c->IsAwake()) targets.emplace_back(c.get());
    }
    for (auto& r : targets)
        if (Component* c = r.Get()) fn(*c);
}
}  // namespace

// Rethrows the exception in flight to learn its type and reports it, so a failing routine doesn't
// take down the frame loop.
void RoutinePromise::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        Console::Error(std::string("A routine stopped on an exception: ") + e.what());
    } catch (...) {
        Console::Error("A routine stopped on an unknown exception");
    }
}

Engine::Engine() {
    if (current_) Console::Error("A second Engine was created while one is running; the first is replaced");
    current_ = this;
    Time::delta_ = Time::unscaledDelta_ = Time::frameDelta_ = 0.0f;
    Time::time_ = Time::unscaledTime_ = 0.0;
    Time::frame_ = 0;
    Time::timeScale_ = 1.0f;
    Time::fixedDelta_ = 0.02f;
    Time::targetFrameRate_ = -1;
    Input::frame_ = InputFrame{};
    Lifecycle::Reset();
    Tweens::KillAll();
    Tweens::BeginFrame(0);
    Trace::SetClock(&TraceClock);
}

Engine::~Engine() {
    SceneManager::UnloadAll();
    Lifecycle::ProcessDestroyQueue(true);
    Lifecycle::Reset();
    Tweens::KillAll();
    Tweens::BeginFrame(0);
    // An engine that has already been replaced must not clear the pointer to its successor.
    if (current_ == this) current_ = nullptr;
}

void Engine::AddHook(FrameStage stage, std::function<void()> hook) {
    hooks_[static_cast<int>(stage)].push_back(std::move(hook));
}

void Engine::Step(float unscaledDelta) {
    inFrame_ = true;
    // Zero or a negative delta means the default step, so time is frozen through a time scale of
    // 0, not by passing 0 here.
    const float step = unscaledDelta > 0.0f ? unscaledDelta : frameStep_;
    ++Time::frame_;
    Tweens::BeginFrame(Time::frame_);
    Time::unscaledDelta_ = step;
    Time::frameDelta_ = step * Time::timeScale_;
    Time::delta_ = Time::frameDelta_;
    Time::unscaledTime_ += step;
    Time::time_ += Time::delta_;

    // 1. input, and the application events it carries
    InputFrame& in = Input::frame_;
    // Clears what belongs to a single frame; other input fields keep their values until Poll
    // changes them.
    in.pointerDown = in.pointerUp = false;
    in.keysDown.reset();
    in.focus.reset();
    in.pause.reset();
    in.quit = false;
    in.commands.clear();  // keeps its capacity: nothing is allocated on frames without commands
    // Poll gets the time at which this frame begins, so the first frame is number 1 at time 0.
    if (input_) input_->Poll(in, Time::frame_, Time::unscaledTime_ - step);
    if (in.focus) SendApplicationFocus(*in.focus);
    if (in.pause) SendApplicationPause(*in.pause);
    // Stays set once requested. The current frame still runs to its end, where the quit event is
    // sent.
    if (in.quit) quitRequested_ = true;
    for (auto& h : hooks_[static_cast<int>(FrameStage::Input)]) h();
    // After the Input hooks, so that the container's Initialize has run before a command
    // reaches the objects it set up.
    for (const ScriptCommand& command : in.commands) ScriptCommands::Run(command);

    // 3. Start for components enabled since the last frame
    Lifecycle::RunStarts();

    // 4. fixed steps; at most 8 per frame so a long stall cannot snowball
    fixedAccumulator_ += Time::frameDelta_;
    int steps = 0;
    // The small tolerance keeps float rounding from delaying a step that is due. With 1/60 s
    // frames and 0.02 s steps, the first frame runs none; the second has about 0.0333 s, runs one
    // and carries 0.0133 s over.
    while (fixedAccumulator_ + 1e-6f >= Time::fixedDelta_ && steps < 8) {
        fixedAccumulator_ -= Time::fixedDelta_;
        ++steps;
        Time::inFixed_ = true;
        Time::delta_ = Time::fixedDelta_;
        Lifecycle::RunFixedUpdate();
        for (auto& h : hooks_[static_cast<int>(FrameStage::FixedStep)]) h();
        Time::inFixed_ = false;
    }
    // Drops the backlog at the cap: a 0.5 s frame with 0.02 s steps simulates 0.16 s and discards
    // the other 0.34 s.
    if (steps == 8) fixedAccumulator_ = 0.0f;
    // The fixed steps overwrote the delta, so Update and later stages need the frame's own value
    // back.
    Time::delta_ = Time::frameDelta_;

    // 5. Update
    Lifecycle::RunUpdate();
    for (auto& h : hooks_[static_cast<int>(FrameStage::Update)]) h();
    // 6. routines and delayed calls
    Lifecycle::RunRoutinesAndInvokes();
    // 7. tweens and other animation
    Tweens::Update(Time::frameDelta_, Time::unscaledDelta_);
    for (auto& h : hooks_[static_cast<int>(FrameStage::Animate)]) h();
    // 8. LateUpdate
    Lifecycle::RunLateUpdate();
    for (auto& h : hooks_[static_cast<int>(FrameStage::LateUpdate)]) h();
    // 9. end of frame
    Lifecycle::ProcessDestroyQueue(false);
    SceneManager::ProcessPending();
    for (auto& h : hooks_[static_cast<int>(FrameStage::EndOfFrame)]) h();
    if (quitRequested_ && !quitSent_) SendApplicationQuit();
    inFrame_ = false;
}

void Engine::Run(long long frames) {
    for (long long i = 0; i < frames && !quitRequested_; ++i) Step();
}

// Tests the condition after each frame, so at least one frame runs before it can return true.
// False means that the limit or a quit request came first.
bool Engine::RunUntil(const std::function<bool()>& condition, long long maxFrames) {
    for (long long i = 0; i < maxFrames && !quitRequested_; ++i) {
        Step();
        if (condition()) return true;
    }
    return false;
}

void Engine::SendApplicationFocus(bool focused) {
    ForEachActiveComponent([&](Component& c) { c.OnApplicationFocus(focused); });
    for (auto& fn : focusListeners_) fn(focused);
}
void Engine::SendApplicationPause(bool paused) {
    ForEachActiveComponent([&](Component& c) { c.OnApplicationPause(paused); });
    for (auto& fn : pauseListeners_) fn(paused);
}
void Engine::SendApplicationQuit() {
    // Step checks this flag, so the event isn't repeated on later frames, even when this was
    // called directly.
    quitSent_ = true;
    ForEachActiveComponent([&](Component& c) { c.OnApplicationQuit(); });
    for (auto& fn : quitListeners_) fn();
}

}  // namespace engine
