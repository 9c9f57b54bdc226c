#pragma once
// A physics puppet: a character's limbs as rigid bodies joined by character joints, switched
// between following the animation, holding it with muscles, and lying limp under gravity.
//
// Mode: Active (the bodies simulate), Kinematic (the bodies follow their transforms, so the
// animation drives them and they still push and trigger), Disabled (the limbs' colliders and
// bodies are switched off and only the animation shows). State: Alive (the animation drives
// the limbs), Dead (the animation players of the character stop writing and an active puppet
// goes limp: no muscle force), Frozen (the bodies hold still where they are).
//
// Active and alive is the muscle model: the bodies simulate under gravity and their joints,
// and every fixed step each limb is pulled toward the animation's pose of it by a damped
// spring on its position and on its rotation (an acceleration, so light and heavy limbs keep
// the same stiffness): a = strength * (spring * error - damping * velocity). The animation no
// longer writes the limbs itself (that would teleport the bodies): the puppet evaluates its
// players each frame, reads the pose they give each limb relative to the limb it hangs from,
// builds the target world poses from the character's root down, and puts the limbs back where
// the physics left them. A strength of 0 leaves the body as limp as a dead one.
//
// When the bodies start to simulate, every limb is moved under the puppet's object keeping its
// world pose: the physics writes world poses back, and a limb nested under another simulated
// limb would otherwise be moved twice. The players keep finding the limbs by their old paths.
// Mode and state changes go to the run trace as kind "puppet".
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

class AnimationPlayer;
class Rigidbody;

class PhysicsPuppet : public Component {
  public:
    WF_COMPONENT("Engine::PhysicsPuppet")
    enum class Mode { Active, Kinematic, Disabled };
    enum class State { Alive, Dead, Frozen };

    /// Designer: the limbs' bodies (empty: every rigid body below this object at Awake, not
    /// one on the object itself, which may carry the character as a whole).
    std::vector<Ref<Rigidbody>> bodies;
    /// Designer: how hard the muscles pull, 0 (limp) to 1 (the full spring).
    float muscleStrength = 1.0f;
    /// Designer: the muscles' spring (1/s^2, on both the position and the rotation error).
    float muscleSpring = 900.0f;
    /// Designer: the muscles' damping (1/s; twice the spring's square root damps critically).
    float muscleDamping = 60.0f;

    Mode GetMode() const { return mode_; }
    void SetMode(Mode mode);
    State GetState() const { return state_; }
    void SetState(State state);
    /// The limbs' bodies as the puppet uses them (after Awake).
    const std::vector<Ref<Rigidbody>>& Bodies() const { return bodies; }
    /// The pose the muscles pull limb `i` (of Bodies()) toward; valid while active and alive.
    glm::vec3 TargetPosition(std::size_t i) const {
        return i < limbs_.size() ? limbs_[i].targetPos : glm::vec3(0.0f);
    }
    glm::quat TargetRotation(std::size_t i) const {
        return i < limbs_.size() ? limbs_[i].targetRot : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }

    void Fields(FieldVisitor& v) override;

  protected:
    void Awake() override;
    void FixedUpdate() override;
    void LateUpdate() override;

  private:
    struct Limb {
        Ref<Transform> limb;
        Ref<Transform> parent;  // what the limb hung from before the puppet took it
        int parentLimb = -1;    // that parent's index in limbs_, -1 when it is no limb
        glm::vec3 restPos{0.0f};
        glm::quat restRot{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 targetPos{0.0f};
        glm::quat targetRot{1.0f, 0.0f, 0.0f, 0.0f};
    };
    void Apply();
    void Flatten();
    /// Runs the players for `dt` and reads the limbs' target poses off what they write.
    void SampleTargets(float dt);
    bool Muscles() const { return mode_ == Mode::Active && state_ == State::Alive && flattened_; }
    Mode mode_ = Mode::Kinematic;
    State state_ = State::Alive;
    bool flattened_ = false;
    std::vector<Limb> limbs_;
    std::vector<std::size_t> order_;  // limbs_ indices, parents before children
    std::vector<Ref<AnimationPlayer>> players_;
    std::vector<glm::vec3> physPos_;  // scratch for SampleTargets
    std::vector<glm::quat> physRot_;
};

}  // namespace engine

WF_ENUM_NAMES(engine::PhysicsPuppet::Mode, {"Active", engine::PhysicsPuppet::Mode::Active},
              {"Kinematic", engine::PhysicsPuppet::Mode::Kinematic},
              {"Disabled", engine::PhysicsPuppet::Mode::Disabled});
WF_ENUM_NAMES(engine::PhysicsPuppet::State, {"Alive", engine::PhysicsPuppet::State::Alive},
              {"Dead", engine::PhysicsPuppet::State::Dead}, {"Frozen", engine::PhysicsPuppet::State::Frozen});
