/*
 * Lets the bodies of a character follow its animation, be pulled towards it by springs, go limp or
 * freeze, depending on mode and state. Apply puts any change of the two into effect; the first
 * time physics takes over, it calls Flatten, which hangs the limbs directly under the puppet. From
 * then on SampleTargets borrows the limbs to run the clips and stores the result as world-space
 * targets, which FixedUpdate pulls the bodies towards. limbs_ is built with one entry per body, at
 * the same index.
 */
#include "engine/actor/puppet.hpp"

#include <algorithm>
#include <cmath>

#include "engine/actor/animation.hpp"
#include "engine/physics/components.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

namespace engine {

void PhysicsPuppet::Fields(FieldVisitor& v) {
    v.Field("bodies", bodies);
    v.Field("mode", mode_);
    v.Field("state", state_);
    v.Field("muscleStrength", muscleStrength);
    v.Field("muscleSpring", muscleSpring);
    v.Field("muscleDamping", muscleDamping);
}

// With no bodies listed, takes those found below, except one on the puppet's own object, which
// Flatten could not hang under itself.
void PhysicsPuppet::Awake() {
    if (bodies.empty()) {
        std::vector<Rigidbody*> found;
        GetComponentsInChildren(found, true);
        for (Rigidbody* rb : found)
            if (&rb->gameObject() != &gameObject()) bodies.emplace_back(rb);
    }
    Apply();
}

// The early return keeps a repeated call from clearing velocities or tracing again.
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

// Runs once, before the first simulation. Everything about the old hierarchy is read first and the
// limbs are reparented last, because local poses and parents are lost with the move.
void PhysicsPuppet::Flatten() {
    flattened_ = true;
    std::vector<AnimationPlayer*> players;
    GetComponentsInChildren(players, true);
    // A player listed twice would be evaluated twice per sample and run at double speed.
    if (auto* up = GetComponentInParent<AnimationPlayer>(true);
        up && std::find(players.begin(), players.end(), up) == players.end())
        players.push_back(up);
    players_.clear();
    for (AnimationPlayer* p : players) {
        p->KeepPaths();  // before the limbs leave the paths the clips name
        players_.emplace_back(p);
    }
    limbs_.clear();
    for (auto& ref : bodies) {
        Limb limb;
        // A missing body or the puppet's own still gets an empty entry, so that indices match
        // bodies.
        if (Rigidbody* rb = ref.Get(); rb && &rb->transform() != &transform()) {
            Transform& t = rb->transform();
            limb.limb.Reset(&t);
            limb.parent.Reset(t.Parent());
            limb.restPos = t.LocalPosition();
            limb.restRot = t.LocalRotation();
            limb.targetPos = t.Position();
            limb.targetRot = t.Rotation();
        }
        limbs_.push_back(limb);
    }
    for (auto& limb : limbs_)
        for (std::size_t j = 0; j < limbs_.size(); ++j)
            if (limb.parent && limbs_[j].limb.Get() == limb.parent.Get())
                limb.parentLimb = static_cast<int>(j);
    // Parents before children, so each target is built on its parent's.
    order_.clear();
    std::vector<bool> placed(limbs_.size(), false);
    // Each pass places the limbs whose parent is placed. Hand, arm, torso listed in that order
    // takes three passes and gives 2, 1, 0; a pass that places nothing ends the loop.
    for (bool progress = true; progress && order_.size() < limbs_.size();) {
        progress = false;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            const int p = limbs_[i].parentLimb;
            if (placed[i] || (p >= 0 && !placed[static_cast<std::size_t>(p)])) continue;
            placed[i] = true;
            order_.push_back(i);
            progress = true;
        }
    }
    physPos_.assign(limbs_.size(), glm::vec3(0.0f));
    physRot_.assign(limbs_.size(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    for (auto& limb : limbs_)
        if (Transform* t = limb.limb.Get()) t->SetParent(&transform(), true);
}

// Saves each physics pose, puts the limbs in the rest pose, runs the clips, turns the local
// results into world targets and puts the physics poses back. Saving and resetting can share a
// loop because no limb hangs from another any more.
void PhysicsPuppet::SampleTargets(float dt) {
    for (std::size_t i = 0; i < limbs_.size(); ++i)
        if (Transform* t = limbs_[i].limb.Get()) {
            physPos_[i] = t->Position();
            physRot_[i] = t->Rotation();
            // What no clip touches keeps the pose the limb had in the character.
            t->SetLocalPosition(limbs_[i].restPos);
            t->SetLocalRotation(limbs_[i].restRot);
        }
    for (auto& ref : players_)
        if (AnimationPlayer* p = ref.Get()) p->Evaluate(dt);
    // The values the clips wrote are relative to the limb each one hung from.
    for (std::size_t i : order_) {
        Limb& limb = limbs_[i];
        Transform* t = limb.limb.Get();
        if (!t) continue;
        glm::vec3 parentPos(0.0f), parentScale(1.0f);
        glm::quat parentRot(1.0f, 0.0f, 0.0f, 0.0f);
        // A parent limb's target is used, not its transform, which at this point holds a value
        // local to its old parent.
        if (limb.parentLimb >= 0) {
            const Limb& p = limbs_[static_cast<std::size_t>(limb.parentLimb)];
            parentPos = p.targetPos;
            parentRot = p.targetRot;
            if (const Transform* pt = p.limb.Get()) parentScale = pt->LocalScale();
        } else if (const Transform* pt = limb.parent.Get()) {
            parentPos = pt->Position();
            parentRot = pt->Rotation();
            parentScale = pt->LossyScale();
        }
        limb.targetRot = parentRot * t->LocalRotation();
        limb.targetPos = parentPos + parentRot * (parentScale * t->LocalPosition());
    }
    for (std::size_t i = 0; i < limbs_.size(); ++i)
        if (Transform* t = limbs_[i].limb.Get()) {
            t->SetPosition(physPos_[i]);
            t->SetRotation(physRot_[i]);
        }
}

void PhysicsPuppet::LateUpdate() {
    // Once the limbs are the puppet's, the clips reach them only through it.
    if (!flattened_ || state_ != State::Alive) return;
    SampleTargets(Time::DeltaTime());
    if (Muscles()) return;
    // Kinematic or disabled again: the limbs take the animated pose as they did before.
    for (auto& limb : limbs_)
        if (Transform* t = limb.limb.Get()) {
            t->SetPosition(limb.targetPos);
            t->SetRotation(limb.targetRot);
        }
}

void PhysicsPuppet::FixedUpdate() {
    if (!Muscles()) return;
    const float strength = std::clamp(muscleStrength, 0.0f, 1.0f);
    if (strength <= 0.0f) return;
    for (std::size_t i = 0; i < limbs_.size() && i < bodies.size(); ++i) {
        Rigidbody* rb = bodies[i].Get();
        Transform* t = limbs_[i].limb.Get();
        if (!rb || !t || !rb->Enabled()) continue;
        const glm::vec3 toTarget = limbs_[i].targetPos - t->Position();
        // Acts as a damped spring: with strength 0.5, spring 100, damping 10, an offset of 0.2 and
        // a speed of 1 towards the target, the result is 0.5 * (20 - 10) = 5.
        rb->AddForce(strength * (muscleSpring * toTarget - muscleDamping * rb->Velocity()),
                     physics::ForceMode::Acceleration);
        // The world-space turn from the present rotation to the target; negating q when w is below
        // 0 picks the shorter way.
        glm::quat q = limbs_[i].targetRot * glm::inverse(t->Rotation());
        if (q.w < 0.0f) q = -q;
        // The rotation error as an axis times its angle (small angles: twice the vector part).
        const glm::vec3 v(q.x, q.y, q.z);
        const float s = glm::length(v);
        // A quarter turn about y has s = w = 0.707, so the error is 2 * 0.785 = 1.57 radians along
        // y. The other branch avoids dividing by a length near 0.
        const glm::vec3 error = s > 1e-6f ? v * (2.0f * std::atan2(s, q.w) / s) : 2.0f * v;
        rb->AddTorque(strength * (muscleSpring * error - muscleDamping * rb->AngularVelocity()),
                      physics::ForceMode::Acceleration);
    }
}

// Flatten comes first because the player check below reads flattened_ and SampleTargets needs the
// limbs it collects.
void PhysicsPuppet::Apply() {
    // Active and not frozen simulates: limp when dead, held by the muscles when alive.
    const bool simulate = mode_ == Mode::Active && state_ != State::Frozen;
    const bool on = mode_ != Mode::Disabled;
    if (simulate && !flattened_) Flatten();
    // A dead character's pose belongs to the physics (or stays frozen): its clips stop writing.
    // An alive one's, once the puppet has the limbs, goes through the puppet (LateUpdate).
    if (state_ != State::Alive || flattened_) {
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
    // A dt of 0 sets the targets without moving clip time.
    if (Muscles()) SampleTargets(0.0f);  // the first fixed step already pulls toward the pose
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
