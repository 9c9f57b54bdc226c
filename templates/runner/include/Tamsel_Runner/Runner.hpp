#pragma once
// The runner template: a character that runs forward from level start, runs faster each time
// it crosses the win line, plays idle, running and win clips, goes limp as a ragdoll when the
// level fails, and reports its progress towards the win block every frame.
//
// The scene decides the rest (see docs/templates.md): obstacles are trigger events that fire
// LevelFailSignal on the runner's touch, the win line one that fires CrossedWinSignal, and the
// win block one that fires LevelCompleteSignal and calls the block's "Activate". Steering is
// the swerve scheme's SwerveInputMovement on the runner's body. RunnerInstaller binds what
// the components are handed: the level's win block and the animation player beside each
// PlayerAnimationRunner.
#include "engine/actor/actor.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/render/particles.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}

namespace Tamsel_Runner {

class PlayerMoverRunner : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel_Runner::PlayerMoverRunner")
    /// Units per second along the object's forward axis.
    float moveSpeed = 10.0f;

    bool CanMove() const { return _canMove; }
    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    void StartMoving() { _canMove = true; }
    void StopMoving() { _canMove = false; }
    void SpeedUp() { moveSpeed *= 1.25f; }
    bool _canMove = false;
    engine::SignalBus* _signalBus = nullptr;
};

class PlayerAnimationRunner : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel_Runner::PlayerAnimationRunner")
    engine::Ref<engine::PhysicsPuppet> puppet;
    std::shared_ptr<engine::AnimationClip> idle;
    std::shared_ptr<engine::AnimationClip> win;
    std::shared_ptr<engine::AnimationClip> running;
    float runSpeed = 1.5f;

    void SetRunning();
    void SetDead();
    void SetWin();
    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Ref<engine::AnimationPlayer> _animancer;
    engine::SignalBus* _signalBus = nullptr;
};

class WinBlock;

class PlayerProgressRunner : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel_Runner::PlayerProgressRunner")
    void Inject(engine::DiContainer& c) override;
    /// The progress the next frame sends: 0 at the start, 1 at the win block (not clamped).
    float Progress() const;

  protected:
    void Start() override;
    void Update() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
    engine::Ref<WinBlock> _winBlock;
    float _lastZ = 0.0f;
    float _distance = 0.0f;
    bool _started = false;
    bool _warned = false;
};

class WinBlock : public engine::Component {
  public:
    WF_COMPONENT("Tamsel_Runner::WinBlock")
    engine::Ref<engine::ParticleSystem> winEffect;

    /// Plays the win effect with its child systems (also callable by name, "Activate").
    void Activate();
    void Fields(engine::FieldVisitor& v) override { v.Field("winEffect", winEffect); }

  protected:
    void Awake() override;
};

/// Placed in a runner level: binds the level's win block and each runner's animation player.
class RunnerInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("Tamsel_Runner::RunnerInstaller")
    void InstallBindings() override;
};

/// Registers the runner components and lets scene triggers fire the level signals by name.
void RegisterRunnerTypes();

}  // namespace Tamsel_Runner
