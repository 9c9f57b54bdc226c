/*
 * Drives a character through the physics world with a capsule mover and copies the result to the
 * transform. EnterWorld builds the mover from the settings and the transform's scale, LeaveWorld
 * destroys it, and Update returns at once while there is none. In a frame the transform leads
 * first, since the mover is pulled to it, and the mover leads afterwards, since its position after
 * the move is written back.
 */
#include "engine/physics/walker.hpp"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics_system.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"

namespace engine {

WalkerController::~WalkerController() {
    PhysicsSystem* sys = PhysicsSystem::Current();
    if (mover_ && !(sys && sys->Epoch() == epoch_)) {
        // Its world is already gone; there is nothing left to remove the capsule from.
        (void)mover_.release();
    }
    // Does nothing after the release above, because mover_ is then null.
    mover_.reset();
}

void WalkerController::Fields(FieldVisitor& v) {
    v.Field("center", center_);
    v.Field("radius", radius_);
    v.Field("height", height_);
    v.Field("stepOffset", stepOffset_);
    v.Field("slopeLimit", slopeLimit_);
    v.Field("useGravity", useGravity_);
    v.Field("movementSpeed", movementSpeed_);
    v.Field("turnSpeed", turnSpeed_);
    v.Field("jumpSpeed", jumpSpeed_);
    v.Field("cameraRelative", cameraRelative_);
    v.Field("inputSource", input_);
}

physics::ShapeDesc WalkerController::Shape() const {
    return physics::ShapeDesc::Capsule(radius_, height_);
}

WalkerInputSource* WalkerController::InputSource() const {
    if (WalkerInputSource* s = input_.Get()) return s;
    return GetComponent<WalkerInputSource>();
}

void WalkerController::EnterWorld(PhysicsSystem& system) {
    if (mover_) return;
    Transform& t = transform();
    const glm::vec3 s = glm::abs(t.LossyScale());
    physics::CharacterMoverDesc d;
    // The radius follows the larger horizontal scale, and the height is at least the two end caps.
    // Radius 0.5, height 2 and scale (3, 1, 1) give radius 1.5 and height max(2, 3) = 3.
    d.radius = std::max(radius_ * std::max(s.x, s.z), 0.01f);
    d.height = std::max(height_ * s.y, 2.0f * d.radius);
    d.center = center_ * s;
    d.stepOffset = stepOffset_;
    d.slopeLimit = slopeLimit_;
    d.useGravity = useGravity_;
    d.layer = gameObject().Layer();
    d.userId = PhysicsSystem::UserIdOf(*this);
    d.position = t.Position();
    mover_ = std::make_unique<physics::CharacterMover>(system.World(), d);
    system.AdoptCollider(*this, mover_->Collider());
    // Colliders below the character ride with it from now on.
    system.RefreshBodies(gameObject());
}

void WalkerController::LeaveWorld(PhysicsSystem& system) {
    mover_.reset();  // removes the capsule from the world
    system.RemoveCollider(*this);
    velocity_ = glm::vec3(0.0f);
    if (!gameObject().IsDestroying()) system.RefreshBodies(gameObject());
}

void WalkerController::Update() {
    if (!mover_) return;
    const float dt = Time::DeltaTime();
    // velocity_ is divided by dt further down, so a frame without time must stop here.
    if (dt <= 0.0f) return;
    Transform& t = transform();
    const glm::vec3 start = t.Position();
    // Game code may have placed the character (a respawn, a cut-scene): follow it.
    if (glm::length(start - mover_->Position()) > 1e-4f) mover_->SetPosition(start);
    if (PhysicsSystem* sys = PhysicsSystem::Current()) {
        const int layer = gameObject().Layer();
        if (layer != sys->World().Layer(id_)) sys->World().SetLayer(id_, layer);
    }

    float h = 0.0f, v = 0.0f;
    bool jump = false;
    if (WalkerInputSource* in = InputSource()) {
        h = in->Horizontal();
        v = in->Vertical();
        jump = in->Jump();
    }
    // A NaN or infinite axis would pass through dir into the mover and the transform.
    if (!std::isfinite(h)) h = 0.0f;
    if (!std::isfinite(v)) v = 0.0f;
    glm::vec3 dir(h, 0.0f, v);
    if (cameraRelative_) {
        if (GameObject* cam = SceneManager::MainCamera()) {
            glm::vec3 f = cam->transform().Forward();
            f.y = 0.0f;
            // A camera looking straight up or down has no direction on the ground; dir then stays
            // in world axes.
            if (glm::length(f) > 1e-4f) {
                f = glm::normalize(f);
                // Right of f on the ground: f = (0, 0, 1) gives r = (1, 0, 0).
                const glm::vec3 r(f.z, 0.0f, -f.x);
                dir = r * h + f * v;
            }
        }
    }
    // Full input in any direction is full speed; diagonals are not faster.
    const float len = glm::length(dir);
    if (len > 1.0f) dir /= len;

    // Comes before Move so that this frame's move can already use the jump speed.
    if (jump && jumpSpeed_ > 0.0f && mover_->IsGrounded()) mover_->SetVerticalSpeed(jumpSpeed_);
    mover_->Move(dir * movementSpeed_ * dt, dt);

    const glm::vec3 end = mover_->Position();
    t.SetPosition(end);
    // Taken from the distance really covered, so pushing against a wall reads as little or no
    // speed.
    velocity_ = glm::vec3(end.x - start.x, 0.0f, end.z - start.z) / dt;
    if (glm::length(dir) > 1e-4f)
        t.SetRotation(physics::CharacterMover::FacingRotation(t.Rotation(), dir, turnSpeed_ * dt));
}

}  // namespace engine
