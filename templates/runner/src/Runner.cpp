/*
 * Moves, animates and measures a runner in response to signals on a shared bus. Inject hands the
 * bus to the mover, animation and progress components; the first two subscribe in OnEnable and
 * drop the same handlers in OnDisable. Inject therefore has to come before OnEnable, since
 * enabling without a bus subscribes nothing and does not try again until the next enable. Progress
 * travels the other way: Start fixes the distance to the win block once, and Update fires a signal
 * computed from it each frame.
 */
#include "Tamsel_Runner/Runner.hpp"

#include "Tamsel/Signals.hpp"
#include "Tamsel/TemplateLevels.hpp"
#include "engine/console.hpp"
#include "engine/signal_bus.hpp"
#include "engine/time.hpp"

namespace Tamsel_Runner {

using namespace Tamsel;

// ---- PlayerMoverRunner ----

void PlayerMoverRunner::Fields(engine::FieldVisitor& v) {
    // This is also the live speed that SpeedUp raises, not a separate starting value.
    v.Field("moveSpeed", moveSpeed);
}

void PlayerMoverRunner::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void PlayerMoverRunner::OnEnable() {
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &PlayerMoverRunner::StartMoving>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &PlayerMoverRunner::StopMoving>(this);
    _signalBus->Subscribe<LevelFailSignal, &PlayerMoverRunner::StopMoving>(this);
    // Crossings compound because SpeedUp multiplies the current value: 10 becomes 12.5, then
    // 15.625.
    _signalBus->Subscribe<CrossedWinSignal, &PlayerMoverRunner::SpeedUp>(this);
}

void PlayerMoverRunner::OnDisable() {
    if (!_signalBus) return;
    // Each signal and handler pair has to match one in OnEnable, so a handler added there needs
    // its line here too.
    _signalBus->Unsubscribe<LevelStartSignal, &PlayerMoverRunner::StartMoving>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &PlayerMoverRunner::StopMoving>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &PlayerMoverRunner::StopMoving>(this);
    _signalBus->Unsubscribe<CrossedWinSignal, &PlayerMoverRunner::SpeedUp>(this);
}

void PlayerMoverRunner::Update() {
    if (!_canMove) return;
    // Scaling by the frame time keeps the speed independent of the frame rate: at 10 units per
    // second, a 0.02 second frame moves 0.2 units.
    transform().Translate(transform().Forward() * (moveSpeed * engine::Time::DeltaTime()));
}

// ---- PlayerAnimationRunner ----

void PlayerAnimationRunner::Fields(engine::FieldVisitor& v) {
    v.Field("puppet", puppet);
    v.Field("idle", idle);
    v.Field("win", win);
    v.Field("running", running);
    v.Field("runSpeed", runSpeed);
}

void PlayerAnimationRunner::Inject(engine::DiContainer& c) {
    // The animation player is optional and every use checks the reference first, while the bus is
    // required.
    _animancer.Reset(c.TryResolve<engine::AnimationPlayer>());
    _signalBus = &c.Resolve<engine::SignalBus>();
}

void PlayerAnimationRunner::OnEnable() {
    if (!_signalBus) return;
    _signalBus->Subscribe<LevelStartSignal, &PlayerAnimationRunner::SetRunning>(this);
    _signalBus->Subscribe<LevelFailSignal, &PlayerAnimationRunner::SetDead>(this);
    _signalBus->Subscribe<LevelCompleteSignal, &PlayerAnimationRunner::SetWin>(this);
}

void PlayerAnimationRunner::OnDisable() {
    if (!_signalBus) return;
    _signalBus->Unsubscribe<LevelStartSignal, &PlayerAnimationRunner::SetRunning>(this);
    _signalBus->Unsubscribe<LevelFailSignal, &PlayerAnimationRunner::SetDead>(this);
    _signalBus->Unsubscribe<LevelCompleteSignal, &PlayerAnimationRunner::SetWin>(this);
}

void PlayerAnimationRunner::Start() {
    if (auto* a = _animancer.Get()) a->CrossFade(idle, 0.3f, 0);
}

void PlayerAnimationRunner::SetRunning() {
    auto* a = _animancer.Get();
    if (!a) return;
    // The speed belongs to the state that CrossFade returns, so it can only be set after the fade
    // has begun.
    if (auto* state = a->CrossFade(running, 0.3f)) state->SetSpeed(runSpeed);
}

void PlayerAnimationRunner::SetWin() {
    auto* a = _animancer.Get();
    if (!a) return;
    // The win clip has its own pace, whatever the run speed.
    if (auto* state = a->CrossFade(win, 0.3f)) state->SetSpeed(1.5f);
}

void PlayerAnimationRunner::SetDead() {
    // Failing plays no clip; the puppet alone takes over, and a runner without one ignores the
    // signal.
    if (auto* p = puppet.Get()) {
        p->SetMode(engine::PhysicsPuppet::Mode::Active);
        p->SetState(engine::PhysicsPuppet::State::Dead);
    }
}

// ---- PlayerProgressRunner ----

void PlayerProgressRunner::Inject(engine::DiContainer& c) {
    _signalBus = &c.Resolve<engine::SignalBus>();
    _winBlock.Reset(c.TryResolve<WinBlock>());
}

void PlayerProgressRunner::Start() {
    WinBlock* block = _winBlock.Get();
    if (!block) {
        engine::Console::Warning("PlayerProgressRunner: no win block in the level ('" + transform().Path() +
                                 "'); no progress is sent");
        return;
    }
    // Only z counts, and the block's position is read once, so a block that moves later is not
    // followed. A block at 100 and a runner at 20 give a distance of 80.
    _lastZ = block->transform().Position().z;
    _distance = _lastZ - transform().Position().z;
    _started = true;
}

float PlayerProgressRunner::Progress() const {
    // Avoids dividing by zero, and also covers a call made before Start has measured anything.
    if (_distance == 0.0f) return 0.0f;
    // With the block at 100 and a distance of 80, z 40 gives 1 - 60/80 = 0.25, and z 108 gives
    // 1.1. A block at a lower z works too, as both differences are then negative.
    return 1.0f - (_lastZ - transform().Position().z) / _distance;
}

void PlayerProgressRunner::Update() {
    // Without a win block _started stays false, so the warning in Start is the only one.
    if (!_started || !_signalBus) return;
    // A win block level with the start gives no distance to measure against: say so once
    // instead of sending infinities to the HUD every frame.
    if (_distance == 0.0f) {
        if (!_warned) {
            _warned = true;
            engine::Console::Warning("PlayerProgressRunner: the win block lies at the runner's start ('" +
                                     transform().Path() + "'); no progress is sent");
        }
        return;
    }
    ProgressUpdateSignal s;
    s.Progress = Progress();
    _signalBus->Fire(s);
}

// ---- WinBlock ----

void WinBlock::Awake() {
    RegisterMethod("Activate", [this] { Activate(); });
}

void WinBlock::Activate() {
    if (auto* effect = winEffect.Get()) effect->Play(true);
}

// ---- installer ----

void RunnerInstaller::InstallBindings() {
    engine::DiContainer& c = Container();
    c.Bind<WinBlock>().FromComponentInHierarchy();
    c.Bind<engine::AnimationPlayer>().FromComponentSibling();
}

void RegisterRunnerTypes() {
    engine::RegisterActorComponents();
    Tamsel::RegisterTemplateLevelTypes();
    // Each name has to equal the WF_COMPONENT string of its class in the header.
    engine::ComponentRegistry::Register<PlayerMoverRunner>("Tamsel_Runner::PlayerMoverRunner");
    engine::ComponentRegistry::Register<PlayerAnimationRunner>("Tamsel_Runner::PlayerAnimationRunner");
    engine::ComponentRegistry::Register<PlayerProgressRunner>("Tamsel_Runner::PlayerProgressRunner");
    engine::ComponentRegistry::Register<WinBlock>("Tamsel_Runner::WinBlock");
    engine::ComponentRegistry::Register<RunnerInstaller>("Tamsel_Runner::RunnerInstaller");
}

}  // namespace Tamsel_Runner
