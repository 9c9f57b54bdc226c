#include "engine/actor/puppet.hpp"

#include "engine/actor/animation.hpp"
#include "engine/physics/components.hpp"
#include "engine/trace.hpp"

namespace engine {

void PhysicsPuppet::Fields(FieldVisitor& v) {
    v.Field("bodies", bodies);
    v.Field("mode", mode_);
    v.Field("state", state_);
}

void PhysicsPuppet::Awake() {
    if (bodies.empty()) {
        std::vector<Rigidbody*> found;
        GetComponentsInChildren(found, true);
        for (Rigidbody* rb : found)
            if (&rb->gameObject() != &gameObject()) bodies.emplace_back(rb);
    }
    Apply();
}

void PhysicsPuppet::SetMode(Mode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    Apply();
}

void PhysicsPuppet::SetState(State state) {
    if (state == state_) return;
    state_ = state;
    Apply();
}

void PhysicsPuppet::Apply() {
    const bool simulate = mode_ == Mode::Active && state_ == State::Dead;
    const bool on = mode_ != Mode::Disabled;
    if (simulate && !flattened_) {
        flattened_ = true;
        for (auto& ref : bodies)
            if (Rigidbody* rb = ref.Get(); rb && &rb->transform() != &transform())
                rb->transform().SetParent(&transform(), true);
    }
    // A dead character's pose belongs to the physics (or stays frozen): its clips stop writing.
    if (state_ != State::Alive) {
        std::vector<AnimationPlayer*> players;
        GetComponentsInChildren(players, true);
        if (auto* up = GetComponentInParent<AnimationPlayer>(true)) players.push_back(up);
        for (AnimationPlayer* p : players) p->SetEnabled(false);
    }
    for (auto& ref : bodies) {
        Rigidbody* rb = ref.Get();
        if (!rb) continue;
        std::vector<Collider*> colliders;
        rb->gameObject().GetComponents(colliders);
        for (Collider* c : colliders) c->SetEnabled(on);
        rb->SetEnabled(on);
        rb->SetIsKinematic(!simulate);
        if (!simulate) {
            rb->SetVelocity(glm::vec3(0.0f));
            rb->SetAngularVelocity(glm::vec3(0.0f));
        }
    }
    if (Trace::Enabled())
        Trace::Record("puppet", "set",
                      {{"object", transform().Path()},
                       {"mode", mode_ == Mode::Active      ? "Active"
                                : mode_ == Mode::Kinematic ? "Kinematic"
                                                           : "Disabled"},
                       {"state", state_ == State::Alive  ? "Alive"
                                 : state_ == State::Dead ? "Dead"
                                                         : "Frozen"}});
}

}  // namespace engine
