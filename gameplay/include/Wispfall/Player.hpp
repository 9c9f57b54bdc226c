#pragma once
// The player: walker speed during captures, hiding the capture source while ghosts chase, the
// walker's joystick input and the camera boost.
#include <cstdint>
#include <glm/vec2.hpp>
#include <vector>

#include "Tamsel/Signals.hpp"
#include "engine/container.hpp"
#include "engine/object.hpp"
#include "engine/physics/walker.hpp"
#include "engine/routine.hpp"
#include "engine/serialize.hpp"

namespace engine {
class SignalBus;
class VirtualJoystick;
class CameraStateMachine;
}  // namespace engine

namespace Wispfall {

class Ghost;
class SourceControl;

class Player : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::Player")
    engine::Ref<SourceControl> source;
    engine::Ref<engine::Transform> rotationReference;
    engine::Ref<engine::Transform> gunMuzzle;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;

    /// The gun muzzle transform (nothing in the game reads it).
    engine::Transform* GunMuzzle() const { return gunMuzzle.Get(); }
    /// The point ghosts measure their direction away from the player from.
    engine::Transform* RotationReference() const { return rotationReference.Get(); }
    /// The transform of the capture source, or null.
    engine::Transform* Source() const;
    /// Ghosts that detected the player since the source was last shown (null once destroyed).
    const std::vector<engine::Ref<Ghost>>& ChasedBy() const { return _chasedBy; }
    /// True while the escape check runs.
    bool CheckingEscape() const { return _checkingEscape; }
    /// The walker's designed movement speed, read on the first frame (units/s).
    float WalkerSpeed() const { return _walkerSpeed; }

    void OnGhostCaptureStart(const Tamsel::GameSignals::GhostCaptureStartSignal& signal);
    void OnGhostCaptureComplete(const Tamsel::GameSignals::GhostCaptureCompleteSignal& signal);
    void OnPlayerDetected(const Tamsel::GameSignals::PlayerDetectedSignal& signal);

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Routine CheckEscapeRoutine();

    engine::Ref<engine::WalkerController> _walker;
    engine::SignalBus* _signalBus = nullptr;
    std::vector<engine::Ref<Ghost>> _chasedBy;
    bool _checkingEscape = false;
    float _walkerSpeed = 0.0f;
};

/// The walker's input source: the last value of the virtual joystick, until the level ends.
class FingerJoystickListener : public engine::WalkerInputSource, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::FingerJoystickListener")
    void Inject(engine::DiContainer& c) override;

    /// Handler of the joystick's execution event: keeps the movement value.
    void JoystickExecuted(engine::VirtualJoystick& joystick, glm::vec2 movement);
    /// Stops input for the rest of the level (level complete or failed).
    void TurnOffControls();

    /// Horizontal input: the joystick's x while input is taken, else 0.
    float Horizontal() override { return _canTakeInput ? _movement.x : 0.0f; }
    /// Vertical input: the joystick's y while input is taken, else 0.
    float Vertical() override { return _canTakeInput ? _movement.y : 0.0f; }
    /// Never jumps.
    bool Jump() override { return false; }
    /// True until the level completes or fails.
    bool CanTakeInput() const { return _canTakeInput; }

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Ref<engine::VirtualJoystick> _joystick;
    glm::vec2 _movement{0.0f};
    bool _canTakeInput = true;
    engine::SignalBus* _signalBus = nullptr;
    std::uint32_t _listenerId = 0;
};

/// Switches the camera state machine into and out of its "Boost" state during captures.
class CustomCamera : public engine::Component, public engine::Injectable {
  public:
    WF_COMPONENT("Wispfall::CustomCamera")
    engine::Ref<engine::CameraStateMachine> cameraAnimator;

    void Fields(engine::FieldVisitor& v) override;
    void Inject(engine::DiContainer& c) override;
    void OnBoostStart();
    void OnBoostEnd();

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnValidate() override;

  private:
    engine::SignalBus* _signalBus = nullptr;
};

}  // namespace Wispfall
