#pragma once
// Ghosts: the capture sequence, the reactions to the ghost's vision, the glow, the idle
// wandering and a helper turn.
#include <cstdint>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/animation_curve.hpp"
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/serialize.hpp"
#include "engine/tween.hpp"

namespace engine {
class SignalBus;
class Collider;
class Rigidbody;
class EnemyVision;
class RigBuilder;
class Rig;
class Animator;
class SkinnedMeshRenderer;
}  // namespace engine

namespace Wispfall {

class Player;
class GhostVisual;
class RandomRotation;
class RotateToDirection;

class Ghost : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::Ghost")
    engine::Ref<engine::Rig> captureRig;
    float moveSpeed = 10.0f;   ///< flight speed towards the source (units/s)
    float rotateSpeed = 5.0f;  ///< turning, interpolation fraction per second

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    /// Starts the capture; onCaptureComplete (may be empty) runs 1.5 s later, before the
    /// completion signal.
    void Capture(std::function<void()> onCaptureComplete);
    /// The ghost's vision, or null.
    engine::EnemyVision* EnemyVision() const;
    /// True from capture start to capture complete.
    bool MovingToSource() const { return _moveToSource; }
    /// True once a capture has started.
    bool Captured() const { return _rotateFromSource; }

  protected:
    void Awake() override;
    void Update() override;

  private:
    engine::Ref<Player> _player;
    engine::Ref<RotateToDirection> _rotateToDirection;
    engine::Ref<RandomRotation> _randomRotation;
    engine::Ref<engine::RigBuilder> _rigBuilder;
    engine::Ref<engine::Collider> _collider;
    engine::Ref<engine::Rigidbody> _rigidbody;
    engine::Ref<engine::EnemyVision> _enemyVision;
    engine::Ref<GhostVisual> _ghostVisual;
    engine::SignalBus* _signalBus = nullptr;
    engine::Sequence _captureSequence;
    glm::vec3 _directionFromPlayer{0.0f};
    bool _moveToSource = false;
    bool _rotateFromSource = false;
    glm::quat _finalRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// Turns the vision's reports into game signals and markers.
class GhostBehaviour : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::GhostBehaviour")
    engine::Template exclama_template;
    engine::Template death_fx_template;
    engine::Ref<engine::EnemyVision> enemy;
    engine::Ref<engine::Animator> animator;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    void OnDeath();
    void OnAlert(glm::vec3 target);
    void OnSeen(glm::vec3 target, int distance);
    void OnDetect(glm::vec3 target, int distance);
    void OnTouch(glm::vec3 target);
    /// True once this ghost has failed the level.
    bool LevelFailed() const { return _levelFail; }

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
    engine::Ref<Ghost> _ghost;
    bool _levelFail = false;
    engine::Ref<engine::EnemyVision> _registeredOn;
    std::uint32_t _ids[5] = {0, 0, 0, 0, 0};
};

/// The ghost's look: glows when caught.
class GhostVisual : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::GhostVisual")
    void Inject(engine::DiContainer& c) override;
    /// Sets "_Brightness" of the renderer's first material (its own instance) to 3.
    void SetCatching();

  private:
    engine::Ref<engine::SkinnedMeshRenderer> _skinnedMeshRenderer;
};

/// Turns the object to look along a direction over time.
class RotateToDirection : public engine::Component {
  public:
    WF_COMPONENT("Wispfall::RotateToDirection")
    /// Turns towards `direction`, speed = interpolation fraction per second; calls onRotationEnd after.
    void RotateTowards(glm::vec3 direction, float speed, std::function<void()> onRotationEnd);

  private:
    engine::Routine Turn(glm::quat target, float speed, std::function<void()> onRotationEnd);
};

/// Idle wandering: turns left and right at random.
class RandomRotation : public engine::Component {
  public:
    WF_COMPONENT("Wispfall::RandomRotation")
    bool right = false;
    float rotateSpeed = 10.0f;  ///< degrees per second
    engine::AnimationCurve lerpEase = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    float yRot = 0.0f;  ///< accumulated target yaw, degrees (world)

    void Fields(engine::FieldVisitor& v) override;
    /// Ends the wandering; always answers false.
    bool StopRotation();
    /// True while wandering is allowed.
    bool CanRotate() const { return _canRotate; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Routine RotateTo();
    engine::Routine ChooseDir();
    bool _canRotate = true;
};

}  // namespace Wispfall
