#pragma once
// The elimination template: stick-figure avatars stand idle on a floor; an avatar dies when it
// touches an active collision object or lands after falling too long, then goes limp as a
// ragdoll and turns grey. AvatarsController counts the level's avatars into the progress
// store (so the HUD shows them), records each death as an elimination (ten points each; the
// last one completes the level) and owns the fail check, scheduled a designer's time limit
// after the level starts. EliminationInstaller binds the avatar components as siblings, each
// avatar's collision relay to its own state controller, and the level's markers as a list.
#include <memory>
#include <vector>

#include "engine/actor/actor.hpp"
#include "engine/container.hpp"
#include "engine/handle.hpp"
#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/render/renderer.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
}
namespace Tamsel {
class StorageManager;
struct TemplateSession;
}  // namespace Tamsel

namespace Tamsel_Elimination {

class AvatarTag : public engine::Component {
  public:
    WF_COMPONENT("Tamsel_Elimination::AvatarTag")
};

class FloorTag : public engine::Component {
  public:
    WF_COMPONENT("Tamsel_Elimination::FloorTag")
};

class ICollisionObject {
  public:
    virtual ~ICollisionObject() = default;
    virtual bool IsActive() const = 0;
};

/// Makes its object deadly to avatars.
class CollisionObject : public engine::Component, public ICollisionObject {
  public:
    WF_COMPONENT("Tamsel_Elimination::CollisionObject")
    bool IsActive() const override { return _isActive; }

  private:
    bool _isActive = true;
};

class IAvatarRenderer {
  public:
    virtual ~IAvatarRenderer() = default;
    virtual void SetDead() = 0;
};

/// Greys the avatar out when it dies.
class AvatarStickmanRenderer : public engine::Component, public IAvatarRenderer {
  public:
    WF_COMPONENT("Tamsel_Elimination::AvatarStickmanRenderer")
    engine::Ref<engine::Renderer> thisRenderer;
    /// The stick figure's other limbs, greyed the same way (our figure is several primitives).
    std::vector<engine::Ref<engine::Renderer>> limbRenderers;
    engine::Color avatarDeadColor{0.5f, 0.5f, 0.5f, 1.0f};

    void SetDead() override;
    void Fields(engine::FieldVisitor& v) override;
};

class AvatarStateController;

class AvatarsController : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel_Elimination::AvatarsController")
    float failCheckDuration = 1.0f;
    /// Seconds after the level start at which the fail check is scheduled (0: never).
    float timeLimit = 0.0f;
    /// Moves (drags of a tool with the selector) the level allows; when the last one ends the
    /// fail check is scheduled (0: no limit).
    int moveLimit = 0;
    /// What the lose screen's {reason} says when the moves or the time ran out.
    std::string movesOutReason = "OUT OF MOVES";
    std::string timeUpReason = "TIME'S UP";

    void CheckFail();
    void CancelCheck();
    /// One avatar eliminated: the counter and the score go up; the last completes the level
    /// (unless it has failed already).
    void RecordElimination();
    /// Runs CheckFail after failCheckDuration.
    void ScheduleFailCheck();
    int Total() const { return _total; }
    int Eliminated() const { return _eliminated; }
    int MovesLeft() const { return _movesLeft; }
    /// A move begins (a tool is picked): one fewer left, unless none are or the level is over.
    /// Returns whether it counted.
    bool UseMove();
    /// A counted move ends (the tool is released): after the last one, the fail check is scheduled.
    void EndMove();

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    void Construct(engine::SignalBus& signalBus, Tamsel::StorageManager& storage,
                   std::vector<AvatarTag*> avatarTags);

  protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void LevelStarted();
    void TimeUp();
    void SetReason(const std::string& reason);
    void LevelFailed() { _failed = true; }
    void LevelCompleted() { _complete = true; }
    void PublishMoves();
    std::vector<engine::Ref<AvatarTag>> _avatarTags;
    // The tool keeps working on the lose screen's delay; an avatar hit then must not complete
    // a level that has already failed.
    bool _failed = false;
    bool _complete = false;
    bool _moving = false;  // a counted move is under way
    int _total = 0;
    int _eliminated = 0;
    int _movesLeft = 0;
    engine::SignalBus* _signalBus = nullptr;
    Tamsel::StorageManager* _storageManager = nullptr;
    Tamsel::TemplateSession* _session = nullptr;
};

class AvatarAnimation;
class AvatarPuppet;

class AvatarStateController : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel_Elimination::AvatarStateController")
    enum class State : int { Idle = 0, Falling = 1, Death = 2 };

    engine::LayerMask groundLayer;
    glm::vec3 raycastStartOffsetPoint{0.0f, 0.2f, 0.0f};
    float raycastLength = 0.5f;
    float avatarCheckRate = 0.1f;
    float fallDeathTime = 0.4f;

    State AvatarState() const { return _avatarState; }
    void SetAvatarState(State state);
    /// One state check (what the repeating call runs).
    void CheckState();
    bool IsGrounded();
    /// Seconds spent falling, a whole number of checks.
    float FallTime() const { return static_cast<float>(_fallChecks) * avatarCheckRate; }
    bool DeathOnNextLand() const { return _deathOnNextLand; }
    float GameTime() const { return _gameTime; }

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

  protected:
    void Start() override;
    void Update() override;

  private:
    engine::Ref<AvatarAnimation> _avatarAnimation;
    engine::Ref<AvatarPuppet> _avatarPuppet;
    engine::Ref<AvatarsController> _controller;
    engine::RaycastHit _hit;
    // Falling is counted in checks, not summed in float seconds: ten additions of 0.1 fall
    // short of 0.4 after four checks and would arm death one check late.
    int _fallChecks = 0;
    float _gameTime = 0.0f;
    bool _deathOnNextLand = false;
    bool _reported = false;
    State _avatarState = State::Idle;
};

class AvatarAnimation : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel_Elimination::AvatarAnimation")
    std::vector<std::shared_ptr<engine::AnimationClip>> idleClips;
    std::shared_ptr<engine::AnimationClip> fallingClip;
    std::shared_ptr<engine::AnimationClip> winClip;

    void SetState(AvatarStateController::State state);
    void SetIdle();
    void SetFalling();
    void SetWin();
    const std::shared_ptr<engine::AnimationClip>& SelectedIdleClip() const { return _selectedIdleClip; }

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Ref<engine::AnimationPlayer> _animancer;
    std::shared_ptr<engine::AnimationClip> _selectedIdleClip;
    engine::SignalBus* _signalBus = nullptr;
};

class AvatarPuppet : public engine::Component {
  public:
    WF_COMPONENT("Tamsel_Elimination::AvatarPuppet")
    engine::Ref<AvatarStickmanRenderer> _avatarRenderer;
    engine::Ref<engine::Collider> checkCollider;
    /// The collider the living avatar stands on, switched off with the trigger so the limp limbs
    /// lie where they fall (optional).
    engine::Ref<engine::Collider> bodyCollider;
    engine::Ref<engine::PhysicsPuppet> ragdollPuppet;
    std::vector<engine::Ref<engine::Rigidbody>> ragdollRbs;

    void SetDead();
    void AddForceToRagdoll(const glm::vec3& force);
    /// Collects every rigid body among the puppet's children into ragdollRbs.
    void LoadRagdollRbs();
    void Fields(engine::FieldVisitor& v) override;

  protected:
    void Awake() override;
};

class AvatarCollision : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Tamsel_Elimination::AvatarCollision")
    /// Impulse (N s, at the height of the head; less on lower limbs) that throws a killed
    /// avatar over, away from what hit it, so the fall reads at once; 0 leaves the ragdoll to
    /// sag on its own.
    float knockback = 0.0f;
    void Fields(engine::FieldVisitor& v) override { v.Field("knockback", knockback); }
    void Inject(engine::DiContainer& c) override;
    void OnTriggerEnter(engine::Component& otherCollider) override;

  private:
    engine::Ref<AvatarStateController> _avatarStateController;
};

class EliminationInstaller final : public engine::MonoInstaller {
  public:
    WF_COMPONENT("Tamsel_Elimination::EliminationInstaller")
    void InstallBindings() override;
};

void RegisterEliminationTypes();

}  // namespace Tamsel_Elimination

WF_ENUM_NAMES(Tamsel_Elimination::AvatarStateController::State,
              {"Idle", Tamsel_Elimination::AvatarStateController::State::Idle},
              {"Falling", Tamsel_Elimination::AvatarStateController::State::Falling},
              {"Death", Tamsel_Elimination::AvatarStateController::State::Death});
