/*
 * Owns the single physics world and carries data between it and the scene's components. Each fixed
 * step builds missing joints, pushes changed transforms in, steps the world, writes the bodies'
 * poses back and then delivers trigger events; later stages rely on that order. Colliders, bodies
 * and joints register in plain pointer lists and store their own position in them, so they must
 * leave before they die. The world knows a component by a number packed from its handle, which
 * events and queries turn back into a pointer. The queries at the end run on the same world and
 * create the system if none exists.
 */
#include "engine/physics/physics_system.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

#include "component_cast.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/walker.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"

namespace engine {

namespace {

std::unique_ptr<PhysicsSystem> g_system;
// Counts up with each system and is not reset, so ids kept from an earlier world can be told apart
// by their epoch.
std::uint64_t g_nextEpoch = 1;

// Lives inside the hooks the system registers on its Engine. The Engine destroys its hooks
// after it has unloaded every scene (so every collider is gone), and with the last copy of
// this token the system goes too: the next Engine starts with a fresh world.
struct EngineToken {
    PhysicsSystem* owner = nullptr;
    ~EngineToken() {
        // The owner is compared because Install may already have put a newer system in place by
        // the time the old Engine's hooks die; that one must stay.
        if (g_system.get() == owner) g_system.reset();
    }
};

bool Differs(const glm::vec3& a, const glm::vec3& b) {
    // Compared per axis, so rounding in a transform's position or scale does not pass for a
    // change: 0.000004 on each axis is equal, 0.00002 on one is not.
    const glm::vec3 d = glm::abs(a - b);
    return d.x > 1e-5f || d.y > 1e-5f || d.z > 1e-5f;
}
bool Differs(const glm::quat& a, const glm::quat& b) {
    // q and -q are the same rotation, hence the abs. The dot of unit quaternions is the cosine of
    // half the angle between them, so turns below roughly a twentieth of a degree count as equal.
    return std::abs(glm::dot(a, b)) < 1.0f - 1e-7f;
}

// Undoes UserIdOf: 0x0000000300000007 is slot 3, generation 7. The cast gives null when the
// handle's object is not a component, so callers test the result.
Component* ResolveUser(std::uint64_t userId) {
    const auto slot = static_cast<std::uint32_t>(userId >> 32);
    const auto generation = static_cast<std::uint32_t>(userId & 0xFFFFFFFFu);
    return dynamic_cast<Component*>(HandleTable::Resolve(slot, generation));
}

// Layer by number or by the name the build file gives it.
bool ReadLayer(const nlohmann::json& j, int& out) {
    if (j.is_number_integer()) {
        // out is written before the range check, so it means something only when the function
        // returns true.
        out = j.get<int>();
        return out >= 0 && out < physics::kLayerCount;
    }
    if (j.is_string()) {
        out = BuildList::LayerFromName(j.get<std::string>());
        return out >= 0;
    }
    return false;
}

}  // namespace

template <class T>
void PhysicsSystem::SwapRemove(std::vector<T*>& list, T& item) {
    // An index_ of -1 turns into a huge unsigned value and fails the size test, so removing an
    // item twice is harmless.
    const auto i = static_cast<std::size_t>(item.index_);
    if (i >= list.size() || list[i] != &item) return;
    // The last item fills the gap, which avoids shifting the rest but changes the order: taking A
    // out of A, B, C leaves C, B with C's index_ at 0.
    list[i] = list.back();
    list[i]->index_ = static_cast<std::int32_t>(i);
    list.pop_back();
    // Has to be last: when the item is itself the final entry, the line that renumbers the moved
    // item has just written i into it.
    item.index_ = -1;
}

namespace {

// The first collider on the object that can carry its rigid body.
Collider* FirstBodyCandidate(const GameObject& object) {
    for (const auto& comp : object.Components()) {
        auto* c = ComponentAs<Collider>(comp.get());
        // Keep this test the same as in Rigidbody::BodyCollider, which has to find the very
        // collider the body was attached to.
        if (c && c->InWorld() && !c->IsDestroying() && !ComponentAs<WalkerController>(c)) return c;
    }
    return nullptr;
}

Rigidbody* ActiveBodyOn(const GameObject& object) {
    for (const auto& comp : object.Components()) {
        auto* rb = ComponentAs<Rigidbody>(comp.get());
        // Says nothing about registration, so callers also check index_: an enabled body may not
        // have been through AddBody yet.
        if (rb && !rb->IsDestroying() && rb->Enabled()) return rb;
    }
    return nullptr;
}

}  // namespace

// ---- RaycastHit ---------------------------------------------------------------------------

Transform* RaycastHit::transform() const {
    Collider* c = collider();
    return c ? &c->transform() : nullptr;
}

Rigidbody* RaycastHit::rigidbody() const {
    Collider* c = collider();
    return c ? c->AttachedRigidbody() : nullptr;
}

// ---- creation -----------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem() : epoch_(g_nextEpoch++) {
    scratchTargets_.reserve(16);
    scratchHits_.reserve(16);
    scratchIds_.reserve(16);
}

PhysicsSystem::~PhysicsSystem() = default;

// Null when no system exists. Teardown code asks here rather than through Get, which would create
// one.
PhysicsSystem* PhysicsSystem::Current() {
    return g_system.get();
}

PhysicsSystem& PhysicsSystem::Get() {
    Engine* engine = Engine::Get();
    if (g_system && g_system->engine_ == engine) return *g_system;
    if (engine) return Install(*engine);
    // Without an Engine an existing system is used as it is, or one without hooks is made; Install
    // later gives it an Engine and registers its hooks.
    if (!g_system) g_system.reset(new PhysicsSystem());
    return *g_system;
}

PhysicsSystem& PhysicsSystem::Install(Engine& engine) {
    if (g_system && g_system->engine_ == &engine) return *g_system;
    // A system made before any Engine existed keeps its world and joins this Engine; one
    // left over from another Engine is replaced.
    if (!g_system || g_system->engine_ != nullptr) g_system.reset(new PhysicsSystem());
    // Components still holding the epoch of a replaced system fail the epoch checks, so they
    // cannot touch this world by their old ids.
    g_system->HookInto(engine);
    return *g_system;
}

void PhysicsSystem::HookInto(Engine& engine) {
    engine_ = &engine;
    auto token = std::make_shared<EngineToken>();
    // Both hooks capture the token without reading it, purely to tie the system's life to theirs.
    token->owner = this;
    engine.AddHook(FrameStage::Input, [this, token] { world_.Debug().Clear(); });
    engine.AddHook(FrameStage::FixedStep, [this, token] { FixedStep(); });
    const std::string error = LoadBuildLayerCollisions();
    // A faulty build file is reported and does not stop the start; the layer pairs then stay as
    // they were.
    if (!error.empty()) Console::Error(error);
}

// Returns an error text, or an empty string when all went well or the file sets no layer
// collisions.
std::string PhysicsSystem::LoadBuildLayerCollisions() {
    const std::filesystem::path file = Paths::AssetsPath() / "build.json";
    try {
        // The build list has usually read this very file already: take its parse.
        if (BuildList::File() == file) {
            const nlohmann::json& doc = BuildList::Document();
            if (!doc.is_object() || !doc.contains("layerCollisions")) return {};
            return ApplyLayerCollisions(doc["layerCollisions"], file.string());
        }
    } catch (const LoadError& e) {
        return e.what();
    }
    // Reached when the build list was read from another file; this one is then opened and parsed
    // here.
    return LoadLayerCollisions(file);
}

// ---- layers -------------------------------------------------------------------------------

void PhysicsSystem::SetLayerCollision(int a, int b, bool collide) {
    world_.SetLayerCollision(a, b, collide);
}

bool PhysicsSystem::LayersCollide(int a, int b) const {
    return world_.LayersCollide(a, b);
}

std::string PhysicsSystem::ApplyLayerCollisions(const nlohmann::json& list, const std::string& source) {
    if (!list.is_array()) return source + ": \"layerCollisions\" must be a list, got " + list.dump();
    struct Entry {
        int a, b;
        bool collide;
    };
    // Everything is parsed before anything is applied, so an error in the third entry leaves the
    // first two without effect.
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& e = list[i];
        const std::string where = source + ": layerCollisions[" + std::to_string(i) + "]";
        if (!e.is_object() || !e.contains("a") || !e.contains("b"))
            return where + ": expected {\"a\": layer, \"b\": layer, \"collide\": false}, got " + e.dump();
        // collide starts as false, so an entry with just "a" and "b" switches that pair off. If a
        // pair is listed twice, the later entry wins.
        Entry entry{0, 0, false};
        if (!ReadLayer(e["a"], entry.a)) return where + ": unknown layer " + e["a"].dump();
        if (!ReadLayer(e["b"], entry.b)) return where + ": unknown layer " + e["b"].dump();
        if (e.contains("collide")) {
            if (!e["collide"].is_boolean())
                return where + ": \"collide\" must be true or false, got " + e["collide"].dump();
            entry.collide = e["collide"].get<bool>();
        }
        entries.push_back(entry);
    }
    for (const Entry& e : entries) world_.SetLayerCollision(e.a, e.b, e.collide);
    return {};
}

std::string PhysicsSystem::LoadLayerCollisions(const std::filesystem::path& buildFile) {
    std::error_code ec;
    // A missing file is no error. With ec passed in, a failed check does not throw and counts as
    // missing as well.
    if (!std::filesystem::exists(buildFile, ec)) return {};
    std::ifstream in(buildFile);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        return buildFile.string() + ": not valid JSON: " + e.what();
    }
    if (!doc.is_object() || !doc.contains("layerCollisions")) return {};
    return ApplyLayerCollisions(doc["layerCollisions"], buildFile.string());
}

// ---- registration -------------------------------------------------------------------------

std::uint64_t PhysicsSystem::UserIdOf(const Component& c) {
    // Slot in the upper 32 bits, generation in the lower, the layout ResolveUser takes apart.
    return (static_cast<std::uint64_t>(c.HandleSlot()) << 32) | c.HandleGeneration();
}

Collider* PhysicsSystem::ColliderOf(physics::ColliderId id) const {
    if (!world_.Contains(id)) return nullptr;
    auto* c = dynamic_cast<Collider*>(ResolveUser(world_.UserId(id)));
    // The component must still claim this id in this epoch, so a collider that has since left or
    // re-entered under another id is not returned.
    return c && c->id_ == id && c->epoch_ == epoch_ ? c : nullptr;
}

void PhysicsSystem::AddCollider(Collider& c) {
    // Already in this world. An id from an earlier epoch does not count and is overwritten on
    // adoption.
    if (c.epoch_ == epoch_ && c.id_ != physics::kNoCollider) return;
    Transform& t = c.transform();
    physics::ColliderDesc d;
    d.shape = c.Shape();
    d.center = c.center_;
    d.scale = t.LossyScale();
    d.pose = {t.Position(), t.Rotation()};
    d.isTrigger = c.isTrigger_;
    d.layer = c.gameObject().Layer();
    d.userId = UserIdOf(c);
    d.material = c.material_;
    const physics::ColliderId id = world_.CreateCollider(d);
    // A refused shape is warned about and not adopted, so it enters neither the world nor the
    // list.
    if (id == physics::kNoCollider) {
        Console::Warning("Physics: collider on " + c.transform().Path() +
                         " has an invalid size and is left out");
        return;
    }
    // Records what the world was just given, so the next PushPoses finds no change.
    c.lastPosition_ = d.pose.position;
    c.lastRotation_ = d.pose.rotation;
    c.lastScale_ = d.scale;
    c.lastLayer_ = d.layer;
    AdoptCollider(c, id);
    // AdoptCollider sets this to true. It must be cleared before the body is attached, as
    // AttachBody skips colliders that own their pose, and PushPoses would not move them.
    c.ownsPose_ = false;
    // A collider earlier on the object than the one carrying the body takes the body over.
    if (Rigidbody* rb = ActiveBodyOn(c.gameObject()); rb && rb->index_ >= 0)
        RefreshBodies(c.gameObject());
    else
        AttachBody(c);
}

// Registers a collider whose world entry already exists under id. It is marked as owning its pose,
// which keeps PushPoses from moving it.
void PhysicsSystem::AdoptCollider(Collider& c, physics::ColliderId id) {
    c.id_ = id;
    c.epoch_ = epoch_;
    c.ownsPose_ = true;
    c.lastLayer_ = c.gameObject().Layer();
    c.bodyRoot_.Reset(&c.gameObject());
    c.index_ = static_cast<std::int32_t>(colliders_.size());
    colliders_.push_back(&c);
}

void PhysicsSystem::RemoveCollider(Collider& c) {
    if (c.epoch_ != epoch_ || c.id_ == physics::kNoCollider) return;
    world_.RemoveCollider(c.id_);
    // Clearing the id makes further calls return at the top; disable, destroy and the destructor
    // may each ask for removal.
    c.id_ = physics::kNoCollider;
    SwapRemove(colliders_, c);
    c.bodyRoot_.Reset();
}

// Settles what one collider is: the carrier of its object's body, a kinematic rider on something
// that moves, or static. It can run again whenever bodies or walkers come and go, and bodyRoot_
// records the object the collider moves with.
void PhysicsSystem::AttachBody(Collider& c) {
    if (c.ownsPose_ || !c.InWorld()) return;
    GameObject& object = c.gameObject();
    // Its own object's rigid body: the first collider carries it, the others ride along.
    if (Rigidbody* rb = ActiveBodyOn(object); rb && rb->index_ >= 0) {
        c.bodyRoot_.Reset(&object);
        if (FirstBodyCandidate(object) == &c) {
            world_.AttachRigidbody(c.id_, rb->desc_);
            // The stored velocities go in after the attach, so a body that was disabled and
            // enabled again goes on with the motion RemoveBody saved.
            world_.SetVelocity(c.id_, rb->velocity_);
            world_.SetAngularVelocity(c.id_, rb->angularVelocity_);
            return;
        }
        // Kinematic and without gravity, so the simulation moves the carrier alone. Riders follow
        // when PushPoses sends their changed transforms.
        physics::RigidbodyDesc rider;
        rider.isKinematic = true;
        rider.useGravity = false;
        world_.AttachRigidbody(c.id_, rider);
        return;
    }
    // A body or a walker further up: this collider is part of a moving thing, so it is moved
    // as kinematic (which also lets it meet static triggers and static pick-ups).
    for (Transform* t = c.transform().Parent(); t; t = t->Parent()) {
        GameObject& up = t->gameObject();
        const Rigidbody* rb = ActiveBodyOn(up);
        const auto* walker = up.GetComponent<WalkerController>();
        if ((rb && rb->index_ >= 0) || (walker && walker->InWorld())) {
            // The nearest ancestor with a body or walker wins. Deliver compares these roots to
            // leave out overlaps within one moving thing.
            c.bodyRoot_.Reset(&up);
            physics::RigidbodyDesc rider;
            rider.isKinematic = true;
            rider.useGravity = false;
            world_.AttachRigidbody(c.id_, rider);
            return;
        }
    }
    const auto* walker = object.GetComponent<WalkerController>();
    c.bodyRoot_.Reset(&object);
    if (walker && walker->InWorld()) {
        physics::RigidbodyDesc rider;
        rider.isKinematic = true;
        rider.useGravity = false;
        world_.AttachRigidbody(c.id_, rider);
        return;
    }
    // Nothing moves this collider, so a body left from an earlier role is taken off and it becomes
    // static again.
    if (world_.GetBodyType(c.id_) != physics::BodyType::Static) world_.DetachRigidbody(c.id_);
}

void PhysicsSystem::RefreshBodies(GameObject& object) {
    if (object.IsDestroying()) return;
    std::vector<Collider*> found;
    // Children are included, since their colliders ride on a body or walker found here and change
    // role with it.
    object.GetComponentsInChildren(found);
    for (Collider* c : found)
        if (c->epoch_ == epoch_) AttachBody(*c);
}

void PhysicsSystem::AddBody(Rigidbody& rb) {
    if (rb.index_ >= 0) return;
    rb.index_ = static_cast<std::int32_t>(bodies_.size());
    bodies_.push_back(&rb);
}

void PhysicsSystem::RemoveBody(Rigidbody& rb) {
    if (rb.index_ < 0) return;
    // Velocities are saved before SwapRemove, because once index_ is -1 BodyCollider returns null
    // and they could no longer be read.
    if (Collider* c = rb.BodyCollider()) {
        rb.velocity_ = world_.Velocity(c->id_);
        rb.angularVelocity_ = world_.AngularVelocity(c->id_);
    }
    SwapRemove(bodies_, rb);
}

void PhysicsSystem::AddJoint(CharacterJoint& j) {
    if (j.index_ >= 0) return;
    j.index_ = static_cast<std::int32_t>(joints_.size());
    joints_.push_back(&j);
}

void PhysicsSystem::RemoveJoint(CharacterJoint& j) {
    if (j.index_ < 0) return;
    // Only a joint built in this world is removed from it; an id from another epoch is merely
    // cleared.
    if (j.joint_ != physics::kNoJoint && j.epoch_ == epoch_) world_.RemoveJoint(j.joint_);
    j.joint_ = physics::kNoJoint;
    SwapRemove(joints_, j);
}

// ---- the fixed step -----------------------------------------------------------------------

void PhysicsSystem::FixedStep() {
    for (CharacterJoint* j : joints_) {
        // A joint needs building if its bodies were not ready before, if its id is from another
        // world, or if the world no longer has it.
        if (j->joint_ == physics::kNoJoint || j->epoch_ != epoch_ || !world_.Joint(j->joint_))
            j->TryBuild(*this);
    }
    PushPoses();
    world_.Step(Time::FixedDeltaTime());
    ReadBack();
    // Sent after ReadBack, so handlers see the transforms this step produced.
    world_.DispatchTriggerEvents([this](const physics::TriggerEvent& e) { Deliver(e); });
}

void PhysicsSystem::PushPoses() {
    // The step right after this refreshes every collider's bounds; a step that will not run
    // (no valid fixed delta) leaves them to SetPose, so queries never see stale bounds.
    const float dt = Time::FixedDeltaTime();
    const bool stepFollows = dt > 0.0f && std::isfinite(dt);
    // A collider takes its object's layer when it joins; later layer changes are looked for
    // only after some object's layer was set, so a steady step loads no object.
    const bool layersSet = GameObject::LayerVersion() != seenLayerVersion_;
    seenLayerVersion_ = GameObject::LayerVersion();
    // A level of thousands of colliders is far larger than the cache, so each collider's
    // component, transform, record and body come from memory: the walk asks for them a few
    // colliders ahead, each stage once the one before it is in.
    const std::size_t count = colliders_.size();
    for (std::size_t i = 0; i < count; ++i) {
        PrefetchPushAhead(i);
        Collider* c = colliders_[i];
        // Checked ahead of the ownsPose_ skip, so a layer change also reaches colliders that place
        // themselves.
        if (layersSet) {
            const int layer = c->gameObject().Layer();
            if (layer != c->lastLayer_) {
                world_.SetLayer(c->id_, layer);
                c->lastLayer_ = layer;
            }
        }
        if (c->ownsPose_) continue;  // the walker places its capsule itself
        const Transform& t = c->transform();
        const glm::vec3 position = t.Position();
        const glm::quat rotation = t.Rotation();
        // The last values change only when a pose is sent, so slow drift adds up instead of
        // getting lost: at 0.000004 per step the third step, at 0.000012, passes the tolerance.
        if (Differs(position, c->lastPosition_) || Differs(rotation, c->lastRotation_)) {
            if (stepFollows)
                world_.SetPoseForStep(c->id_, {position, rotation});
            else
                world_.SetPose(c->id_, {position, rotation});
            c->lastPosition_ = position;
            c->lastRotation_ = rotation;
        }
        const glm::vec3 scale = t.LossyScale();
        if (Differs(scale, c->lastScale_)) {
            world_.SetScale(c->id_, scale);
            c->lastScale_ = scale;
        }
    }
    // Runs after the transforms, so a MovePosition or MoveRotation target overrides the pose
    // pushed above.
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        PrefetchBodyAhead(i);
        Rigidbody* rb = bodies_[i];
        if (!rb->hasMove_ && !rb->hasTurn_) continue;
        Collider* c = rb->BodyCollider();
        if (!c) {
            // With no collider to move, the request is dropped rather than kept for a later step.
            rb->hasMove_ = rb->hasTurn_ = false;
            continue;
        }
        // Starts from the world's pose so that moving alone keeps the rotation and turning alone
        // keeps the position. The flags stay set, as ReadBack needs them to notice that a
        // kinematic body moved.
        physics::Pose pose = world_.GetPose(c->id_);
        if (rb->hasMove_) pose.position = rb->movePosition_;
        if (rb->hasTurn_) pose.rotation = rb->moveRotation_;
        world_.SetPose(c->id_, pose);
    }
}

// Each collider is fetched in stages, as one address is read out of the data before it. Collider 8
// has its component fetched at i = 0, its transform and first world stage at i = 4, its second at
// i = 6, and is used at i = 8. Near the end of the list the stages drop out one by one.
void PhysicsSystem::PrefetchPushAhead(std::size_t i) const {
    constexpr std::size_t kAhead = 8;
    const std::size_t count = colliders_.size();
    if (i + kAhead < count) {
        const auto* c = reinterpret_cast<const char*>(colliders_[i + kAhead]);
        // Steps of 64 bytes, one fetch for each cache line of that size.
        for (std::size_t at = 0; at < sizeof(Collider); at += 64) __builtin_prefetch(c + at);
    }
    if (i + kAhead / 2 < count) {
        const Collider* c = colliders_[i + kAhead / 2];
        const auto* t = reinterpret_cast<const char*>(&c->transform());
        for (std::size_t at = 0; at < sizeof(Transform); at += 64) __builtin_prefetch(t + at);
        world_.PrefetchForPose(c->id_, 0);
    }
    if (i + kAhead / 4 < count) world_.PrefetchForPose(colliders_[i + kAhead / 4]->id_, 1);
}

void PhysicsSystem::PrefetchBodyAhead(std::size_t i) const {
    constexpr std::size_t kAhead = 8;
    if (i + kAhead >= bodies_.size()) return;
    const auto* rb = reinterpret_cast<const char*>(bodies_[i + kAhead]);
    for (std::size_t at = 0; at < sizeof(Rigidbody); at += 64) __builtin_prefetch(rb + at);
}

void PhysicsSystem::ReadBack() {
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
        PrefetchBodyAhead(i);
        Rigidbody* rb = bodies_[i];
        // Kept before the flags are cleared, since it decides whether a kinematic body is read
        // back.
        const bool moved = rb->hasMove_ || rb->hasTurn_;
        rb->hasMove_ = rb->hasTurn_ = false;
        // For a kinematic body the transform leads and the world follows, unless a move or turn
        // was requested for this step.
        if (rb->desc_.isKinematic && !moved) continue;
        Collider* c = rb->BodyCollider();
        if (!c) continue;
        const physics::Pose pose = world_.GetPose(c->id_);
        // A body at rest writes nothing to its transform.
        if (!Differs(pose.position, c->lastPosition_) && !Differs(pose.rotation, c->lastRotation_)) continue;
        Transform& t = c->transform();
        t.SetPosition(pose.position);
        t.SetRotation(pose.rotation);
        // Remember what the transform now reads, so the next push sees no change.
        c->lastPosition_ = t.Position();
        c->lastRotation_ = t.Rotation();
    }
}

void PhysicsSystem::Deliver(const physics::TriggerEvent& e) {
    auto* a = dynamic_cast<Collider*>(ResolveUser(e.triggerUserId));
    auto* b = dynamic_cast<Collider*>(ResolveUser(e.otherUserId));
    // Either side may be gone by now: a handler of an earlier event in the same round can destroy
    // objects.
    if (!a || !b || a->IsDestroying() || b->IsDestroying()) return;
    // Parts of one moving thing (a body and its riders, a walker and its sensors) overlap
    // all the time; they are one object to the game.
    if (a->bodyRoot_.Get() && a->bodyRoot_.Get() == b->bodyRoot_.Get()) return;
    // The first side's handlers may destroy either collider, so both are held by reference and
    // looked up again before the second side is told.
    const Ref<Collider> ra(a), rb(b);
    SendTo(a->gameObject(), *b, e.phase);
    a = ra.Get();
    b = rb.Get();
    if (!a || !b || b->IsDestroying()) return;
    SendTo(b->gameObject(), *a, e.phase);
}

void PhysicsSystem::SendTo(GameObject& target, Component& other, physics::TriggerPhase phase) {
    if (!target.ActiveInHierarchy() || target.IsDestroying()) return;
    // Handlers may add, remove or destroy components: take handles first, check each on use.
    scratchTargets_.clear();
    // Fixes the list of receivers before any handler runs; a component added by one of them does
    // not get this event.
    for (const auto& comp : target.Components())
        if (comp->IsAwake() && comp->Enabled() && !comp->IsDestroying())
            scratchTargets_.emplace_back(comp.get());
    const Ref<Component> otherRef(&other);
    const Ref<GameObject> targetRef(&target);
    for (std::size_t i = 0; i < scratchTargets_.size(); ++i) {
        Component* c = scratchTargets_[i].Get();
        Component* o = otherRef.Get();
        GameObject* t = targetRef.Get();
        // If the other component or the target object has gone, or the target is inactive, nobody
        // further is told; one removed or disabled receiver is merely skipped below.
        if (!o || !t || !t->ActiveInHierarchy()) return;
        if (!c || c->IsDestroying() || !c->Enabled()) continue;
        if (phase == physics::TriggerPhase::Entered)
            c->OnTriggerEnter(*o);
        else
            c->OnTriggerExit(*o);
    }
}

// ---- queries ------------------------------------------------------------------------------

namespace {
void FromHit(PhysicsSystem& sys, const physics::Hit& h, RaycastHit& out) {
    out.point = h.point;
    out.normal = h.normal;
    out.distance = h.distance;
    // The hit stores a reference found from the world's id, not a bare pointer, so callers go
    // through collider() and handle null.
    out.colliderRef.Reset(sys.ColliderOf(h.colliderId));
}
}  // namespace

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, LayerMask mask,
                      RaycastHit& out, bool hitTriggers) {
    PhysicsSystem& sys = PhysicsSystem::Get();
    const auto hit = sys.World().Raycast(origin, direction, maxDistance, mask.value, hitTriggers);
    // On a miss out is left untouched, so it may still hold an older hit.
    if (!hit) return false;
    FromHit(sys, *hit, out);
    return true;
}

std::size_t Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                LayerMask mask, std::vector<RaycastHit>& out, bool hitTriggers) {
    PhysicsSystem& sys = PhysicsSystem::Get();
    // The system's buffer is reused between calls to save allocations; the results are copied into
    // out.
    auto& hits = sys.ScratchHits();
    sys.World().RaycastAll(origin, direction, maxDistance, hits, mask.value, hitTriggers);
    out.clear();
    for (const physics::Hit& h : hits) {
        out.emplace_back();
        FromHit(sys, h, out.back());
    }
    return out.size();
}

bool Physics::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, float maxDistance,
                         LayerMask mask, RaycastHit& out, bool hitTriggers) {
    PhysicsSystem& sys = PhysicsSystem::Get();
    const auto hit = sys.World().SphereCast(origin, radius, direction, maxDistance, mask.value, hitTriggers);
    if (!hit) return false;
    FromHit(sys, *hit, out);
    return true;
}

std::size_t Physics::OverlapSphere(const glm::vec3& center, float radius, LayerMask mask,
                                   std::vector<Collider*>& out, bool hitTriggers) {
    PhysicsSystem& sys = PhysicsSystem::Get();
    auto& ids = sys.ScratchIds();
    sys.World().OverlapSphere(center, radius, ids, mask.value, hitTriggers);
    out.clear();
    for (physics::ColliderId id : ids)
        if (Collider* c = sys.ColliderOf(id)) out.push_back(c);
    return out.size();
}

bool Physics::Bounds(const Collider& collider, glm::vec3& min, glm::vec3& max) {
    // Outside the world there are no bounds, and min and max keep what they held.
    if (!collider.InWorld()) return false;
    return PhysicsSystem::Get().World().Bounds(collider.Id(), min, max);
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    // The sense is turned round here: ignoring a pair means setting its collision to false.
    PhysicsSystem::Get().SetLayerCollision(a, b, !ignore);
}

glm::vec3 Physics::Gravity() {
    return PhysicsSystem::Get().World().Gravity();
}

void Physics::SetGravity(const glm::vec3& gravity) {
    // Also works before an Engine exists: Get then makes a system, and Install keeps its world,
    // gravity included.
    PhysicsSystem::Get().World().SetGravity(gravity);
}

}  // namespace engine
