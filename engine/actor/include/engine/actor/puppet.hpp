#pragma once
// A physics puppet: a character's limbs as rigid bodies joined by character joints, switched
// between following the animation and lying limp under gravity.
//
// Mode: Active (the bodies simulate), Kinematic (the bodies follow their transforms, so the
// animation drives them and they still push and trigger), Disabled (the limbs' colliders and
// bodies are switched off and only the animation shows). State: Alive (the animation drives
// the limbs; an active alive puppet holds its bodies to the animated pose, as kinematic does,
// since we have no muscle model), Dead (the animation players of the character stop writing
// and an active puppet goes limp), Frozen (the bodies hold still where they are).
//
// When the bodies start to simulate, every limb is moved under the puppet's object keeping its
// world pose: the physics writes world poses back, and a limb nested under another simulated
// limb would otherwise be moved twice. Mode and state changes go to the run trace as kind
// "puppet".
#include <vector>

#include "engine/handle.hpp"
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

class Rigidbody;

class PhysicsPuppet : public Component {
  public:
    WF_COMPONENT("Engine::PhysicsPuppet")
    enum class Mode { Active, Kinematic, Disabled };
    enum class State { Alive, Dead, Frozen };

    /// Designer: the limbs' bodies (empty: every rigid body below this object at Awake, not
    /// one on the object itself, which may carry the character as a whole).
    std::vector<Ref<Rigidbody>> bodies;

    Mode GetMode() const { return mode_; }
    void SetMode(Mode mode);
    State GetState() const { return state_; }
    void SetState(State state);
    /// The limbs' bodies as the puppet uses them (after Awake).
    const std::vector<Ref<Rigidbody>>& Bodies() const { return bodies; }

    void Fields(FieldVisitor& v) override;

  protected:
    void Awake() override;

  private:
    void Apply();
    Mode mode_ = Mode::Kinematic;
    State state_ = State::Alive;
    bool flattened_ = false;
};

}  // namespace engine

WF_ENUM_NAMES(engine::PhysicsPuppet::Mode, {"Active", engine::PhysicsPuppet::Mode::Active},
              {"Kinematic", engine::PhysicsPuppet::Mode::Kinematic},
              {"Disabled", engine::PhysicsPuppet::Mode::Disabled});
WF_ENUM_NAMES(engine::PhysicsPuppet::State, {"Alive", engine::PhysicsPuppet::State::Alive},
              {"Dead", engine::PhysicsPuppet::State::Dead}, {"Frozen", engine::PhysicsPuppet::State::Frozen});
