#pragma once
// The walker: a capsule character that asks an input source for movement every frame and
// walks over the ground with gravity, sliding along walls and turning towards where it goes.
//
// It moves in Update (once per rendered frame, by Time::DeltaTime()), so input read in the
// same frame moves it at once; its capsule is a kinematic collider, so triggers it walks into
// report at the next fixed step. Axes are world-relative: Horizontal() drives +x and
// Vertical() drives +z, in every level. With `cameraRelative` on, they are taken relative to
// the yaw of the object tagged "MainCamera" instead.
#include <memory>

#include "engine/physics/character_mover.hpp"
#include "engine/physics/components.hpp"

namespace engine {

/// Where a walker gets its movement from. Game code derives from it (a joystick listener,
/// a scripted source in tests).
class WalkerInputSource : public Component {
  public:
    /// Horizontal movement input, -1..1 (drives +x).
    virtual float Horizontal() = 0;
    /// Vertical movement input, -1..1 (drives +z).
    virtual float Vertical() = 0;
    /// True while the jump input is held.
    virtual bool Jump() = 0;
};

/// The walker controller. It is itself a collider (its capsule), so trigger callbacks and
/// queries hand it out as the collider of the character.
class WalkerController final : public Collider {
  public:
    WF_COMPONENT("Engine::WalkerController")
    ~WalkerController() override;

    /// Ground speed at full input (units/s).
    float MovementSpeed() const { return movementSpeed_; }
    /// Sets the ground speed (units/s, >= 0); takes effect on the next frame.
    void SetMovementSpeed(float speed) { movementSpeed_ = speed < 0.0f ? 0.0f : speed; }
    /// Turn speed towards the direction of travel (degrees/s).
    float TurnSpeed() const { return turnSpeed_; }
    /// Sets the turn speed (degrees/s, >= 0).
    void SetTurnSpeed(float degreesPerSecond) {
        turnSpeed_ = degreesPerSecond < 0.0f ? 0.0f : degreesPerSecond;
    }
    /// Upward speed given by a jump from the ground (m/s; 0 disables jumping).
    float JumpSpeed() const { return jumpSpeed_; }
    /// Sets the jump speed (m/s).
    void SetJumpSpeed(float speed) { jumpSpeed_ = speed; }
    /// The input source asked every frame: the designer's choice, else one on this object.
    WalkerInputSource* InputSource() const;
    /// Sets the input source (null: look on the object again).
    void SetInputSource(WalkerInputSource* source) { input_.Reset(source); }
    /// Whether input is taken relative to the main camera's yaw.
    bool CameraRelative() const { return cameraRelative_; }
    /// Switches camera-relative input.
    void SetCameraRelative(bool on) { cameraRelative_ = on; }
    /// True when the last move ended on walkable ground.
    bool IsGrounded() const { return mover_ && mover_->IsGrounded(); }
    /// Horizontal velocity of the last move (m/s).
    glm::vec3 Velocity() const { return velocity_; }
    /// The mover underneath (null while disabled).
    physics::CharacterMover* Mover() const { return mover_.get(); }

    void Fields(FieldVisitor& v) override;

  protected:
    void Update() override;
    physics::ShapeDesc Shape() const override;
    void EnterWorld(PhysicsSystem& system) override;
    void LeaveWorld(PhysicsSystem& system) override;

  private:
    float movementSpeed_ = 5.0f;
    float turnSpeed_ = 720.0f;
    float jumpSpeed_ = 0.0f;
    bool cameraRelative_ = false;
    float radius_ = 0.5f;
    float height_ = 2.0f;
    float stepOffset_ = 0.3f;
    float slopeLimit_ = 45.0f;
    bool useGravity_ = true;
    Ref<WalkerInputSource> input_;
    std::unique_ptr<physics::CharacterMover> mover_;
    glm::vec3 velocity_{0.0f};
};

}  // namespace engine
