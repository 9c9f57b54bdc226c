/*
 * Runs a rigid-body simulation on Bullet and answers ray, sweep and overlap queries. Colliders
 * live in a slot table, and an id carries both slot and generation. The record's desc, type and
 * body settings lead: changes to how a body takes part take it out of the Bullet world and put it
 * back, and AddToWorld writes flags, mass and factors afresh from the record. A step refilters
 * pairs if the layer matrix changed, simulates, projects joints and compares trigger pairs with
 * the last step's. The resulting events wait in a queue until they are dispatched or cleared.
 */
#include "engine/physics/world.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "indexed_world.hpp"
#include "pooled_dispatcher.hpp"
#include "world_impl.hpp"

namespace engine::physics {
namespace {

// An id holds the slot number plus one in its low 20 bits and the slot's generation in the upper
// 12. Slot 0 in generation 3 becomes (3 << 20) | 1 = 3145729. The plus one means that an id with
// zero low bits names no slot.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1u;
constexpr std::uint32_t kGenerationMask = (1u << (32 - kIndexBits)) - 1u;
// Floor for half extents and radii, so a zero size or a zero scale still gives a shape with some
// volume.
constexpr float kMinSize = 1e-4f;
// Queries with an unbounded length are clipped here: Bullet needs a finite segment.
constexpr float kMaxQueryDistance = 1e5f;

float Combine(float a, float b, CombineMode ma, CombineMode mb) {
    // When the two materials disagree, the mode with the larger enum value wins, so the result is
    // the same whichever collider comes first. Values 0.2 and 0.6 give 0.4 by Average and 0.12 by
    // Multiply.
    const CombineMode mode = std::max(ma, mb);
    switch (mode) {
        case CombineMode::Minimum:
            return std::min(a, b);
        case CombineMode::Multiply:
            return a * b;
        case CombineMode::Maximum:
            return std::max(a, b);
        case CombineMode::Average:
            break;
    }
    return 0.5f * (a + b);
}

// Bullet combines friction and restitution by multiplying; this hook replaces that with the
// combine modes of the two materials. It only touches the contact point, never game code.
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                      const btCollisionObjectWrapper* w1, int, int) {
    const ColliderRec* a = RecOf(w0->getCollisionObject());
    const ColliderRec* b = RecOf(w1->getCollisionObject());
    // Without a record on both sides there are no materials to combine, and the values Bullet
    // worked out stay.
    if (!a || !b) return false;
    const PhysicsMaterial& ma = a->desc.material;
    const PhysicsMaterial& mb = b->desc.material;
    cp.m_combinedFriction =
        Combine(ma.dynamicFriction, mb.dynamicFriction, ma.frictionCombine, mb.frictionCombine);
    cp.m_combinedRestitution = Combine(ma.bounciness, mb.bounciness, ma.bounceCombine, mb.bounceCombine);
    return false;
}

// Unity-style drag (v /= 1 + drag*dt per step) expressed as Bullet's damping, which scales
// velocity by (1 - damping)^dt.
float DragToDamping(float drag) {
    if (drag <= 0.0f) return 0.0f;
    const float dt = World::kFixedDeltaTime;
    // Finds the share of speed one step should keep, then raises it to the number of steps in a
    // second, because Bullet's damping is per second. With a step of 0.02 s, drag 1 keeps 1 / 1.02
    // = 0.980 per step and about 0.372 per second, so the damping is about 0.628.
    const float perStep = 1.0f / (1.0f + drag * dt);
    return std::clamp(1.0f - std::pow(perStep, 1.0f / dt), 0.0f, 1.0f);
}

// Zero sizes pass, since BuildShape puts a floor under them. Negative, NaN and infinite sizes
// fail, and so does a type outside the three cases.
bool ValidShape(const ShapeDesc& s) {
    switch (s.type) {
        case ShapeType::Box:
            return std::isfinite(s.halfExtents.x) && std::isfinite(s.halfExtents.y) &&
                   std::isfinite(s.halfExtents.z) && s.halfExtents.x >= 0.0f && s.halfExtents.y >= 0.0f &&
                   s.halfExtents.z >= 0.0f;
        case ShapeType::Sphere:
            return std::isfinite(s.radius) && s.radius >= 0.0f;
        case ShapeType::Capsule:
            return std::isfinite(s.radius) && std::isfinite(s.height) && s.radius >= 0.0f && s.height >= 0.0f;
    }
    return false;
}

bool ValidLayer(int layer) {
    return layer >= 0 && layer < kLayerCount;
}

// Shared by the ray, sweep and overlap callbacks, so they agree on what a query sees. Bit n of the
// mask stands for layer n: layer 3 needs the bit of value 8. An object without a record is never
// reported.
bool QueryAccepts(const ColliderRec* rec, std::uint32_t mask, bool hitTriggers) {
    if (!rec) return false;
    if (((mask >> rec->desc.layer) & 1u) == 0) return false;
    return hitTriggers || !rec->desc.isTrigger;
}

}  // namespace

// Bullet's pair cache asks this filter instead of comparing group and mask bits, which is why
// AddToWorld can add all bodies with the same group and mask. It holds the Impl by reference and
// so must not outlive it.
class LayerFilter : public btOverlapFilterCallback {
  public:
    explicit LayerFilter(const World::Impl& impl) : m_impl(impl) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const ColliderRec* a = RecOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        const ColliderRec* b = RecOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        if (!a || !b) return false;
        return m_impl.PairAllowed(*a, *b);
    }

  private:
    const World::Impl& m_impl;
};

// The Bullet body sits at the centre of the shape, not at the object's origin. The centre is
// scaled first, then rotated, then added to the position. Centre (0, 1, 0) with scale 2 and no
// rotation puts the body 2 above the pose; GetPose takes the same offset off again for dynamic
// bodies.
btTransform ColliderRec::BodyTransform(const Pose& pose) const {
    const glm::vec3 offset = pose.rotation * (desc.center * desc.scale);
    return btTransform(ToBt(glm::normalize(pose.rotation)), ToBt(pose.position + offset));
}

namespace {
void* BulletAllocate(std::size_t size, int alignment) {
    return ObjectMemory::Allocate(size, static_cast<std::size_t>(alignment));
}
void BulletFree(void* p) {
    ObjectMemory::Free(p);
}
// Bullet's bodies, shapes and broadphase nodes go to the object memory too, when it has a heap
// of its own. Set while the program starts, before Bullet can have allocated anything, and never
// changed: every block goes back to the allocator it came from.
bool PlaceBulletMemory() {
    if (ObjectMemory::Separate()) btAlignedAllocSetCustomAligned(&BulletAllocate, &BulletFree);
    return true;
}
// The initialiser is what makes the call during start-up; the value itself is not read here.
[[maybe_unused]] const bool kBulletMemoryPlaced = PlaceBulletMemory();
}  // namespace

// The world receives the dispatcher, broadphase, solver and configuration as raw pointers, so they
// are made before it and have to outlive it.
World::Impl::Impl() {
    config = MakeLeanConfiguration();
    dispatcher = std::make_unique<PooledDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<IndexedDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                   config.get());
    filter = std::make_unique<LayerFilter>(*this);
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
    world->setGravity(ToBt(gravity));
    world->setForceUpdateAllAabbs(true);  // SetPoseForStep relies on it
    // All bits set: at the start every layer collides with every layer, itself included.
    layerRows.fill(0xFFFFFFFFu);
    // This hook is a global of Bullet, so all worlds share it. That works because CombineMaterials
    // reads what it needs from the two records and keeps no state of its own.
    gContactAddedCallback = &CombineMaterials;
}

World::Impl::~Impl() {
    // Joints leave before bodies because a constraint refers to its bodies. Whatever is already
    // out of the world is skipped, since it has been removed from Bullet before.
    for (JointRec* j : liveJoints) {
        if (j->inWorld) world->removeConstraint(j->constraint.get());
    }
    for (auto& s : slots) {
        if (s && s->inWorld) world->removeRigidBody(s->rb.get());
    }
}

ColliderRec* World::Impl::Find(ColliderId id) const {
    const std::uint32_t index = (id & kIndexMask);
    if (index == 0 || index > slots.size()) return nullptr;
    ColliderRec* rec = slots[index - 1].get();
    // Comparing the whole id, not just the slot, turns away ids from before the slot was reused.
    // Id 1 names slot 0 in generation 0; after a removal the next collider there has id 1048577,
    // and id 1 finds nothing.
    return (rec && rec->id == id) ? rec : nullptr;
}

// Asked by the broadphase filter when bounds begin to overlap and again by GatherTriggerPairs, so
// both follow the same rule. Triggers need one side that moves, while two solids need one dynamic
// side: a kinematic solid and a static one make no pair.
bool World::Impl::PairAllowed(const ColliderRec& a, const ColliderRec& b) const {
    if (!a.desc.enabled || !b.desc.enabled) return false;
    if (!LayersCollide(a.desc.layer, b.desc.layer)) return false;
    if (a.desc.isTrigger || b.desc.isTrigger) return a.Moves() || b.Moves();
    // Solid contacts only matter when something can be pushed.
    return a.type == BodyType::Dynamic || b.type == BodyType::Dynamic;
}

glm::vec3 World::Impl::ScaledCenter(const ColliderRec& rec) const {
    return rec.desc.center * rec.desc.scale;
}

void World::Impl::BuildShape(ColliderRec& rec) {
    // A mirrored object has negative scale, but sizes must be positive, so the absolute value is
    // used for all shapes.
    const glm::vec3 s = glm::abs(rec.desc.scale);
    const ShapeDesc& d = rec.desc.shape;
    std::unique_ptr<btCollisionShape> shape;
    switch (d.type) {
        case ShapeType::Box:
            shape = std::make_unique<btBoxShape>(ToBt(glm::max(d.halfExtents * s, glm::vec3(kMinSize))));
            break;
        case ShapeType::Sphere:
            // A sphere cannot be stretched, so the largest scale axis decides: radius 0.5 with
            // scale (1, 3, 2) becomes 1.5.
            shape = std::make_unique<btSphereShape>(std::max(d.radius * std::max({s.x, s.y, s.z}), kMinSize));
            break;
        case ShapeType::Capsule: {
            // The length follows the scale along the capsule's axis, the radius the larger
            // of the other two.
            const int a = d.axis <= 2 ? d.axis : 1;
            const float r = std::max(d.radius * std::max(s[(a + 1) % 3], s[(a + 2) % 3]), kMinSize);
            // The height includes both round ends, while Bullet wants just the straight part
            // between them. Height 2 and radius 0.5 leave a cylinder of 1; a height below twice
            // the radius leaves 0, which is a plain sphere.
            const float cylinder = std::max(d.height * s[a] - 2.0f * r, 0.0f);
            if (a == 0)
                shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
            else if (a == 2)
                shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
            else
                shape = std::make_unique<btCapsuleShape>(r, cylinder);
            break;
        }
    }
    // The body gets the new shape before the assignment below frees the old one, so it does not
    // point at a freed shape in between. While a collider is being created there is no body yet.
    if (rec.rb) rec.rb->setCollisionShape(shape.get());
    rec.shape = std::move(shape);
}

void World::Impl::RemoveFromWorld(ColliderRec& rec) {
    if (!rec.inWorld) return;
    // Bullet must not keep a constraint on a body that has left, so joints at either end leave
    // first. They stay in liveJoints with inWorld false, which lets AddToWorld bring them back
    // later.
    for (JointRec* j : liveJoints) {
        if (j->inWorld && (j->desc.body == rec.id || j->desc.connectedBody == rec.id)) {
            world->removeConstraint(j->constraint.get());
            j->inWorld = false;
        }
    }
    world->removeRigidBody(rec.rb.get());
    rec.inWorld = false;
    // Leaves the layer list in constant time by moving the last entry into the gap and telling it
    // its new index. The layer comes from listedLayer because SetLayer has already changed
    // desc.layer when it rebuilds. If the record is itself the last entry, the two writes change
    // nothing.
    if (rec.listedLayer >= 0) {
        auto& list = inLayer[static_cast<std::size_t>(rec.listedLayer)];
        ColliderRec* last = list.back();
        list[rec.layerIndex] = last;
        last->layerIndex = rec.layerIndex;
        list.pop_back();
        rec.listedLayer = -1;
    }
}

void World::Impl::AddToWorld(ColliderRec& rec) {
    // Rebuild and Reshape may be called on a disabled collider: it stays out here, and its changed
    // settings take effect when it is enabled.
    if (rec.inWorld || !rec.desc.enabled) return;
    btRigidBody& rb = *rec.rb;
    // Clears what an earlier type or trigger state left behind, so a body that was kinematic does
    // not keep that flag after turning dynamic.
    int flags = rb.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // Bullet calls the contact hook just for objects with this flag; without it CombineMaterials
    // would not run.
    flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    // A trigger still gets manifolds, which GatherTriggerPairs reads, but the solver does not push
    // anything apart for it.
    if (rec.desc.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    const btVector3 zero(0, 0, 0);
    switch (rec.type) {
        case BodyType::Static:
            flags |= btCollisionObject::CF_STATIC_OBJECT;
            rb.setMassProps(0, zero);
            break;
        case BodyType::Kinematic:
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
            rb.setMassProps(0, zero);
            break;
        case BodyType::Dynamic: {
            btVector3 inertia;
            // The inertia comes from the scaled shape, so it has to be worked out again after a
            // change of shape or scale. Reshape gets this by passing through here.
            rec.shape->calculateLocalInertia(rec.body.mass, inertia);
            rb.setMassProps(rec.body.mass, inertia);
            break;
        }
    }
    // Has to follow setMassProps, which marks a body of zero mass as static by itself. Written
    // last, these flags leave a kinematic body kinematic.
    rb.setCollisionFlags(flags);
    rb.updateInertiaTensor();
    rb.setFriction(rec.desc.material.dynamicFriction);
    rb.setRestitution(rec.desc.material.bounciness);
    const bool dynamic = rec.type == BodyType::Dynamic;
    rb.setDamping(dynamic ? DragToDamping(rec.body.drag) : 0.0f,
                  dynamic ? DragToDamping(rec.body.angularDrag) : 0.0f);
    const std::uint32_t c = dynamic ? rec.body.constraints : 0u;
    // Bullet multiplies changes of velocity by these factors, so a 0 freezes that axis and a 1
    // leaves it free. Bodies that are not dynamic ignore their stored constraints here.
    rb.setLinearFactor(btVector3((c & kFreezePositionX) ? 0 : 1, (c & kFreezePositionY) ? 0 : 1,
                                 (c & kFreezePositionZ) ? 0 : 1));
    rb.setAngularFactor(btVector3((c & kFreezeRotationX) ? 0 : 1, (c & kFreezeRotationY) ? 0 : 1,
                                  (c & kFreezeRotationZ) ? 0 : 1));
    if (dynamic && !rec.body.useGravity) {
        // The flag must be set before addRigidBody, which otherwise gives the body the world's
        // gravity. The explicit zero clears gravity left from an earlier stay in the world.
        rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(zero);
    } else {
        rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    }
    // A dynamic body keeps its velocity, so a rebuild in mid-flight does not stop it.
    if (!dynamic) {
        rb.setLinearVelocity(zero);
        rb.setAngularVelocity(zero);
    }
    // Bullet decides here whether to list the body as moving, going by its flags, so type, flags
    // and mass have to be final by now.
    world->addRigidBody(&rb, 1, -1);
    if (rec.type == BodyType::Kinematic) {
        // Comes after addRigidBody, which puts static bodies to sleep. The state is forced because
        // the ordinary setter does not replace DISABLE_DEACTIVATION, which a body keeps from
        // having been kinematic.
        rb.forceActivationState(DISABLE_DEACTIVATION);
    } else if (dynamic) {
        rb.forceActivationState(ACTIVE_TAG);
        rb.activate(true);
    }
    rec.inWorld = true;
    auto& list = inLayer[static_cast<std::size_t>(rec.desc.layer)];
    rec.listedLayer = rec.desc.layer;
    rec.layerIndex = list.size();
    list.push_back(&rec);
    // A joint returns once both its ends are in the world, or its single body when it hangs from a
    // fixed point. When two jointed colliders are enabled in turn, the first pass skips the joint
    // and the second adds it.
    for (JointRec* j : liveJoints) {
        if (j->inWorld) continue;
        if (j->desc.body != rec.id && j->desc.connectedBody != rec.id) continue;
        const ColliderRec* a = Find(j->desc.body);
        const ColliderRec* b = j->desc.connectedBody ? Find(j->desc.connectedBody) : nullptr;
        if (!a || !a->inWorld || (j->desc.connectedBody && (!b || !b->inWorld))) continue;
        world->addConstraint(j->constraint.get(), j->desc.enablePreprocessing);
        j->inWorld = true;
    }
}

// Taking the body out drops its pairs and contacts, and adding it applies the current settings and
// has the broadphase look for pairs again.
void World::Impl::Rebuild(ColliderRec& rec) {
    RemoveFromWorld(rec);
    AddToWorld(rec);
}

// Forgets the last step's touches of a collider about to be destroyed, so it causes no exit event
// later. Disabling does not come through here, and so the pairs of a disabled collider do become
// exits at the next step.
void World::Impl::PurgePairs(ColliderId id) {
    std::erase_if(previousPairs, [id](const PairRec& p) { return p.trigger == id || p.other == id; });
}

void World::Impl::RefilterPairs() {
    // Bullet only looks for new broadphase pairs when proxies move, so a changed matrix is
    // applied by putting every collider back: pairs are then found afresh.
    for (auto& s : slots) {
        if (s && s->inWorld) Rebuild(*s);
    }
    layersDirty = false;
}

void World::Impl::GatherTriggerPairs() {
    currentPairs.clear();
    const int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const ColliderRec* a = RecOf(m->getBody0());
        const ColliderRec* b = RecOf(m->getBody1());
        if (!a || !b || (!a->desc.isTrigger && !b->desc.isTrigger)) continue;
        if (!PairAllowed(*a, *b)) continue;
        bool touching = false;
        for (int p = 0; p < m->getNumContacts() && !touching; ++p) {
            // Bullet keeps contact points while shapes are merely close, with a positive distance.
            // Touching means a gap of zero or less.
            touching = m->getContactPoint(p).getDistance() <= 0.0f;
        }
        if (!touching) continue;
        // Ordering by id gives a pair the same key whichever body Bullet lists first. Ids 5 and 9
        // make (5 << 32) | 9. If both are triggers, the lower id is reported as the trigger.
        const ColliderRec* lo = a->id < b->id ? a : b;
        const ColliderRec* hi = a->id < b->id ? b : a;
        const ColliderRec* trig = lo->desc.isTrigger ? lo : hi;
        const ColliderRec* other = trig == lo ? hi : lo;
        currentPairs.push_back({(std::uint64_t{lo->id} << 32) | hi->id, trig->id, other->id});
    }
    auto byKey = [](const PairRec& x, const PairRec& y) { return x.key < y.key; };
    // One pair can own several manifolds. Sorting puts equal keys side by side so that unique
    // drops the repeats, and the merge below needs both lists in key order.
    std::sort(currentPairs.begin(), currentPairs.end(), byKey);
    currentPairs.erase(std::unique(currentPairs.begin(), currentPairs.end(),
                                   [](const PairRec& x, const PairRec& y) { return x.key == y.key; }),
                       currentPairs.end());

    auto emit = [this](TriggerPhase phase, const PairRec& p) {
        const ColliderRec* t = Find(p.trigger);
        const ColliderRec* o = Find(p.other);
        events.push_back({phase, p.trigger, p.other, t ? t->desc.userId : 0, o ? o->desc.userId : 0});
    };
    std::size_t i = 0, j = 0;
    // Walks both sorted lists together. A key found just in the current list is an enter, one
    // found just in the previous list an exit, and one in both gives no event. Previous {1, 3} and
    // current {3, 4} give exit 1, nothing for 3 and enter 4.
    while (i < currentPairs.size() || j < previousPairs.size()) {
        if (j == previousPairs.size() ||
            (i < currentPairs.size() && currentPairs[i].key < previousPairs[j].key)) {
            emit(TriggerPhase::Entered, currentPairs[i++]);
        } else if (i == currentPairs.size() || previousPairs[j].key < currentPairs[i].key) {
            emit(TriggerPhase::Exited, previousPairs[j++]);
        } else {
            ++i;
            ++j;
        }
    }
    // This step's pairs become the previous ones for the next step, and the old list's memory is
    // reused for gathering.
    std::swap(previousPairs, currentPairs);
}

void World::Impl::ProjectJoints() {
    for (JointRec* j : liveJoints) {
        // Projection pulls the first body back when the solver has let the two anchors drift
        // apart. It runs after the simulation step, so it corrects the positions that step
        // produced.
        if (!j->inWorld || !j->desc.enableProjection) continue;
        btConeTwistConstraint& c = *j->constraint;
        btRigidBody& a = const_cast<btRigidBody&>(c.getRigidBodyA());
        const btRigidBody& b = c.getRigidBodyB();
        const btVector3 anchorA = (a.getCenterOfMassTransform() * c.getAFrame()).getOrigin();
        const btVector3 anchorB = (b.getCenterOfMassTransform() * c.getBFrame()).getOrigin();
        const btVector3 error = anchorB - anchorA;
        const float length = error.length();
        const float limit = std::max(j->desc.projectionDistance, 0.0f);
        if (length <= limit || length <= 1e-6f) continue;
        const btVector3 n = error / length;
        btTransform t = a.getCenterOfMassTransform();
        // Moves body A just far enough to bring the gap down to the limit: anchors 0.5 apart with
        // a limit of 0.1 shift it by 0.4 towards B. B stays where it is, as it may be the fixed
        // body.
        t.setOrigin(t.getOrigin() + n * (length - limit));
        a.setCenterOfMassTransform(t);
        a.setInterpolationWorldTransform(t);
        // n points from A to B, so a negative value means A is moving away from B. Taking off that
        // part leaves no separating speed along n, while motion across n and towards B is kept.
        const float apart = (a.getLinearVelocity() - b.getLinearVelocity()).dot(n);
        if (apart < 0.0f) a.setLinearVelocity(a.getLinearVelocity() - n * apart);
    }
}

// ---------------------------------------------------------------------------------------

World::World() : m_impl(std::make_unique<Impl>()) {}
World::~World() = default;

void World::Step(float dt) {
    // Written as a negated comparison so that NaN is refused along with zero and negative times.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    Impl& w = *m_impl;
    if (w.layersDirty) w.RefilterPairs();
    // With zero substeps Bullet advances once by exactly dt and does not keep time of its own;
    // StepFixed does the splitting into fixed steps.
    w.world->stepSimulation(dt, 0, dt);
    w.ProjectJoints();
    w.GatherTriggerPairs();
}

int World::StepFixed(float frameDelta) {
    Impl& w = *m_impl;
    // Happens even when no step is due, so the debug lists start empty with each call.
    w.debug.Clear();
    if (std::isfinite(frameDelta) && frameDelta > 0.0f) w.accumulator += frameDelta;
    int steps = 0;
    // A small tolerance so 50 frames of 0.02 s run 50 steps despite float rounding.
    constexpr float kTolerance = 1e-5f;
    // Whole steps are taken from the stored time and the rest waits for later frames. With a step
    // of 0.02 s, a frame of 0.05 s runs two steps and leaves 0.01 s.
    while (w.accumulator + kTolerance >= kFixedDeltaTime && steps < w.maxStepsPerFrame) {
        Step(kFixedDeltaTime);
        w.accumulator -= kFixedDeltaTime;
        ++steps;
    }
    // When the cap stops the loop, whole steps still owed are dropped, so a slow frame does not
    // burden the next ones. With a step of 0.02 s and a cap of 5, 0.15 s runs five steps and the
    // remaining 0.05 s shrinks to 0.01 s.
    if (w.accumulator + kTolerance >= kFixedDeltaTime)
        w.accumulator = std::fmod(w.accumulator, kFixedDeltaTime);
    // The tolerance lets a step run slightly early, which can leave the stored time just below
    // zero.
    w.accumulator = std::max(w.accumulator, 0.0f);
    return steps;
}

void World::SetMaxStepsPerFrame(int steps) {
    // With a cap below one the simulation would never advance.
    m_impl->maxStepsPerFrame = std::max(steps, 1);
}
int World::MaxStepsPerFrame() const {
    return m_impl->maxStepsPerFrame;
}
float World::Accumulator() const {
    return m_impl->accumulator;
}

void World::SetGravity(const glm::vec3& gravity) {
    m_impl->gravity = gravity;
    // Bodies that do not use gravity are passed over by Bullet because AddToWorld set
    // BT_DISABLE_WORLD_GRAVITY on them.
    m_impl->world->setGravity(ToBt(gravity));
}
glm::vec3 World::Gravity() const {
    return m_impl->gravity;
}

ColliderId World::CreateCollider(const ColliderDesc& desc) {
    Impl& w = *m_impl;
    if (!ValidShape(desc.shape) || !ValidLayer(desc.layer)) return kNoCollider;
    std::uint32_t index;
    // Freed slots are reused, last freed first, before the table grows. Their generation was
    // raised on removal, so the new id differs from the one before.
    if (!w.freeSlots.empty()) {
        index = w.freeSlots.back();
        w.freeSlots.pop_back();
    } else {
        // The slot number plus one must fit in the low 20 bits, or it would spill into the
        // generation.
        if (w.slots.size() >= kIndexMask) return kNoCollider;
        index = static_cast<std::uint32_t>(w.slots.size());
        w.slots.emplace_back();
        w.generations.push_back(0);
    }
    auto rec = std::make_unique<ColliderRec>();
    rec->id = ((w.generations[index] & kGenerationMask) << kIndexBits) | (index + 1);
    rec->desc = desc;
    rec->desc.pose.rotation = glm::normalize(desc.pose.rotation);
    w.BuildShape(*rec);
    // The body starts with no mass whatever its type; AddToWorld sets the real mass and inertia.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, rec->shape.get());
    info.m_startWorldTransform = rec->BodyTransform(rec->desc.pose);
    rec->rb = std::make_unique<btRigidBody>(info);
    // Bullet callbacks reach the record from the body through this pointer. Moving the unique_ptr
    // into its slot below does not move the record, so the pointer stays good.
    rec->rb->setUserPointer(rec.get());
    w.AddToWorld(*rec);
    const ColliderId id = rec->id;
    w.slots[index] = std::move(rec);
    ++w.liveCount;
    return id;
}

void World::RemoveCollider(ColliderId id) {
    Impl& w = *m_impl;
    ColliderRec* rec = w.Find(id);
    if (!rec) return;
    // The order matters: joints refer to the body, so they go before it leaves the world, and the
    // record is freed last. Raising the generation then makes all copies of the old id fail in
    // Find.
    RemoveJointsOf(id);
    w.RemoveFromWorld(*rec);
    w.PurgePairs(id);
    const std::uint32_t index = (id & kIndexMask) - 1;
    w.slots[index].reset();
    ++w.generations[index];
    w.freeSlots.push_back(index);
    --w.liveCount;
}

bool World::Contains(ColliderId id) const {
    return m_impl->Find(id) != nullptr;
}
std::size_t World::ColliderCount() const {
    return m_impl->liveCount;
}

void World::SetEnabled(ColliderId id, bool enabled) {
    ColliderRec* rec = m_impl->Find(id);
    // Returning when nothing changes spares a trip out of and back into the world, which would
    // drop the body's contacts. A disabled collider keeps its record, its body and its joints.
    if (!rec || rec->desc.enabled == enabled) return;
    rec->desc.enabled = enabled;
    if (enabled) {
        m_impl->AddToWorld(*rec);
    } else {
        m_impl->RemoveFromWorld(*rec);
    }
}

bool World::IsEnabled(ColliderId id) const {
    const ColliderRec* rec = m_impl->Find(id);
    return rec && rec->desc.enabled;
}

void World::SetTrigger(ColliderId id, bool isTrigger) {
    ColliderRec* rec = m_impl->Find(id);
    if (!rec || rec->desc.isTrigger == isTrigger) return;
    rec->desc.isTrigger = isTrigger;
    // Both the contact-response flag and the pairs PairAllowed accepts depend on this setting, so
    // changing the field alone would not be enough.
    m_impl->Rebuild(*rec);
}

bool World::IsTrigger(ColliderId id) const {
    const ColliderRec* rec = m_impl->Find(id);
    return rec && rec->desc.isTrigger;
}

void World::SetLayer(ColliderId id, int layer) {
    ColliderRec* rec = m_impl->Find(id);
    if (!rec || !ValidLayer(layer) || rec->desc.layer == layer) return;
    rec->desc.layer = layer;
    m_impl->Rebuild(*rec);
}

int World::Layer(ColliderId id) const {
    const ColliderRec* rec = m_impl->Find(id);
    // An unknown id reads as layer 0, the same as a collider that is on layer 0; Contains tells
    // them apart.
    return rec ? rec->desc.layer : 0;
}

std::uint64_t World::UserId(ColliderId id) const {
    const ColliderRec* rec = m_impl->Find(id);
    return rec ? rec->desc.userId : 0;
}

namespace {
// Shape changes keep the object where it is: the body is re-centred on the new offset.
template <typename Change>
void Reshape(World& world, World::Impl& w, ColliderId id, Change change) {
    ColliderRec* rec = w.Find(id);
    if (!rec) return;
    // Read before the change, since a dynamic body's pose is worked out with the old centre. With
    // the object at y = 5 and its centre moved from 1 to 2, the body goes from y = 6 to y = 7 and
    // the object stays at 5.
    const Pose pose = world.GetPose(id);
    w.RemoveFromWorld(*rec);
    change(*rec);
    w.BuildShape(*rec);
    rec->desc.pose = pose;
    const btTransform t = rec->BodyTransform(pose);
    // Setting both transforms keeps Bullet from taking the new centre for motion.
    rec->rb->setWorldTransform(t);
    rec->rb->setInterpolationWorldTransform(t);
    w.AddToWorld(*rec);
}
}  // namespace

void World::SetShape(ColliderId id, const ShapeDesc& shape) {
    if (!ValidShape(shape)) return;
    Reshape(*this, *m_impl, id, [&](ColliderRec& r) { r.desc.shape = shape; });
}

void World::SetScale(ColliderId id, const glm::vec3& scale) {
    // A NaN or infinite scale would reach the shape's size and the body's position.
    if (!std::isfinite(scale.x) || !std::isfinite(scale.y) || !std::isfinite(scale.z)) return;
    Reshape(*this, *m_impl, id, [&](ColliderRec& r) { r.desc.scale = scale; });
}

void World::SetCenter(ColliderId id, const glm::vec3& center) {
    Reshape(*this, *m_impl, id, [&](ColliderRec& r) { r.desc.center = center; });
}

void World::SetMaterial(ColliderId id, const PhysicsMaterial& material) {
    ColliderRec* rec = m_impl->Find(id);
    if (!rec) return;
    // No rebuild is needed: CombineMaterials reads the material from the record when Bullet adds a
    // contact point.
    rec->desc.material = material;
    rec->rb->setFriction(material.dynamicFriction);
    rec->rb->setRestitution(material.bounciness);
}

PhysicsMaterial World::Material(ColliderId id) const {
    const ColliderRec* rec = m_impl->Find(id);
    return rec ? rec->desc.material : PhysicsMaterial{};
}

namespace {
// Moves the collider's body to `pose` without touching its broadphase bounds; null when the
// id names nothing.
ColliderRec* PlaceBody(World::Impl& w, ColliderId id, const Pose& pose) {
    ColliderRec* rec = w.Find(id);
    if (!rec) return nullptr;
    // Stored as well as applied, because GetPose answers from the record for bodies that are not
    // dynamic.
    rec->desc.pose = {pose.position, glm::normalize(pose.rotation)};
    const btTransform t = rec->BodyTransform(rec->desc.pose);
    btRigidBody& rb = *rec->rb;
    rb.setWorldTransform(t);
    // Kinematic bodies keep their previous interpolation transform: Bullet derives their
    // velocity from the two during the next step, so they push what they run into.
    if (rec->type != BodyType::Kinematic) rb.setInterpolationWorldTransform(t);
    // A sleeping body moved to a new place would otherwise hang there without falling.
    if (rec->type == BodyType::Dynamic) rb.activate(true);
    return rec;
}
}  // namespace

void World::SetPose(ColliderId id, const Pose& pose) {
    ColliderRec* rec = PlaceBody(*m_impl, id, pose);
    // The bounds are refreshed at once so that queries made before the next step find the collider
    // in its new place. Outside the world there are no bounds to refresh.
    if (rec && rec->inWorld) m_impl->world->updateSingleAabb(rec->rb.get());
}

void World::SetPoseForStep(ColliderId id, const Pose& pose) {
    // No bounds update here: the step refreshes every collider's bounds (set in Impl()) before
    // it looks for pairs, so they come out the same.
    PlaceBody(*m_impl, id, pose);
}

void World::PrefetchForPose(ColliderId id, int stage) const {
    const Impl& w = *m_impl;
    const std::uint32_t index = (id & kIndexMask);
    if (index == 0 || index > w.slots.size()) return;
    // Unchecked on purpose: checking the generation would wait for the very line asked for.
    const ColliderRec* rec = w.slots[index - 1].get();
    if (!rec) return;
    // Meant to be called twice for one id: stage 0 asks for the record, and a later call with
    // another stage asks for the body. The second reads the body's address from the record, so
    // calling it too early waits for memory after all.
    if (stage == 0) {
        __builtin_prefetch(rec);
        __builtin_prefetch(reinterpret_cast<const char*>(rec) + 64);
        return;
    }
    if (const btRigidBody* rb = rec->rb.get()) {
        const auto* p = reinterpret_cast<const char*>(&rb->getWorldTransform());
        __builtin_prefetch(p);
        // The transform takes 64 bytes and may lie across two cache lines, so its first and last
        // bytes are both asked for.
        __builtin_prefetch(p + 63);
    }
}

Pose World::GetPose(ColliderId id) const {
    const ColliderRec* rec = m_impl->Find(id);
    if (!rec) return {};
    // Bullet moves dynamic bodies alone, so for the others the stored pose is current and comes
    // back without rounding from a conversion.
    if (rec->type != BodyType::Dynamic) return rec->desc.pose;
    const btTransform& t = rec->rb->getWorldTransform();
    Pose pose;
    pose.rotation = ToGlm(t.getRotation());
    // Undoes BodyTransform: the scaled centre is rotated and taken off the body's position to get
    // back to the object's origin.
    pose.position = ToGlm(t.getOrigin()) - pose.rotation * m_impl->ScaledCenter(*rec);
    return pose;
}

void World::SetLayerCollision(int a, int b, bool collide) {
    if (!ValidLayer(a) || !ValidLayer(b) || LayersCollide(a, b) == collide) return;
    Impl& w = *m_impl;
    // Both rows are written so the matrix stays symmetric and the order of the two layers does not
    // matter. For layers 2 and 5, row 2 gets bit 5 and row 5 gets bit 2.
    if (collide) {
        w.layerRows[a] |= 1u << b;
        w.layerRows[b] |= 1u << a;
    } else {
        w.layerRows[a] &= ~(1u << b);
        w.layerRows[b] &= ~(1u << a);
    }
    // Pairs are not refiltered here but once at the start of the next step, so many changes in a
    // row cost one pass.
    w.layersDirty = true;
}

bool World::LayersCollide(int a, int b) const {
    return ValidLayer(a) && ValidLayer(b) && m_impl->LayersCollide(a, b);
}

bool World::AttachRigidbody(ColliderId id, const RigidbodyDesc& desc) {
    ColliderRec* rec = m_impl->Find(id);
    // A mass that is zero, negative, NaN or infinite is refused and leaves the collider as it was.
    // Characters cannot take a rigid body.
    if (!rec || rec->isCharacter || !(desc.mass > 0.0f) || !std::isfinite(desc.mass)) return false;
    // Has to be read before the type changes, since GetPose looks in a different place for dynamic
    // bodies. An existing rigid body is allowed here and has its settings replaced.
    const Pose pose = GetPose(id);
    rec->body = desc;
    rec->type = desc.isKinematic ? BodyType::Kinematic : BodyType::Dynamic;
    m_impl->RemoveFromWorld(*rec);
    rec->desc.pose = pose;
    rec->rb->setWorldTransform(rec->BodyTransform(pose));
    rec->rb->setInterpolationWorldTransform(rec->BodyTransform(pose));
    m_impl->AddToWorld(*rec);
    return true;
}

void World::DetachRigidbody(ColliderId id) {
    ColliderRec* rec = m_impl->Find(id);
    if (!rec || rec->type == BodyType::Static || rec->isCharacter) return;
    // Saves where the simulation left the body while its type still says dynamic; once it is
    // static, GetPose answers from this field.
    rec->desc.pose = GetPose(id);
    // AddCharacterJoint accepts no static body at either end, so the joints go when the rigid body
    // does.
    RemoveJointsOf(id);
    rec->type = BodyType::Static;
    rec->body = RigidbodyDesc{};
    m_impl->Rebuild(*rec);
}

BodyType World::GetBodyType(ColliderId id) const {
    const ColliderRec* rec = m_impl->Find(id);
    return rec ? rec->type : BodyType::Static;
}

namespace {
ColliderRec* FindBody(const World::Impl& w, ColliderId id) {
    ColliderRec* rec = w.Find(id);
    // Static colliders and characters count as having no rigid body, so the setters below that use
    // this ignore them and the getters return defaults.
    return (rec && rec->type != BodyType::Static && !rec->isCharacter) ? rec : nullptr;
}
}  // namespace

void World::SetMass(ColliderId id, float mass) {
    ColliderRec* rec = FindBody(*m_impl, id);
    if (!rec || !(mass > 0.0f) || !std::isfinite(mass)) return;
    rec->body.mass = mass;
    // A kinematic body has no mass in Bullet, so the value is just stored and applied when it
    // turns dynamic. Outside the world AddToWorld will apply it.
    if (rec->type == BodyType::Dynamic && rec->inWorld) {
        btVector3 inertia;
        rec->shape->calculateLocalInertia(mass, inertia);
        rec->rb->setMassProps(mass, inertia);
        rec->rb->updateInertiaTensor();
    }
}

float World::Mass(ColliderId id) const {
    const ColliderRec* rec = FindBody(*m_impl, id);
    return rec ? rec->body.mass : 0.0f;
}

void World::SetDrag(ColliderId id, float drag) {
    ColliderRec* rec = FindBody(*m_impl, id);
    if (!rec || !(drag >= 0.0f)) return;
    rec->body.drag = drag;
    // Bullet takes both dampings in one call, so the stored angular drag is passed along
    // unchanged.
    if (rec->type == BodyType::Dynamic)
        rec->rb->setDamping(DragToDamping(drag), DragToDamping(rec->body.angularDrag));
}

void World::SetAngularDrag(ColliderId id, float angularDrag) {
    ColliderRec* rec = FindBody(*m_impl, id);
    if (!rec || !(angularDrag >= 0.0f)) return;
    rec->body.angularDrag = angularDrag;
    if (rec->type == BodyType::Dynamic)
        rec->rb->setDamping(DragToDamping(rec->body.drag), DragToDamping(angularDrag));
}

void World::SetUseGravity(ColliderId id, bool useGravity) {
    ColliderRec* rec = FindBody(*m_impl, id);
    if (!rec || rec->body.useGravity == useGravity) return;
    rec->body.useGravity = useGravity;
    // Clearing the no-gravity flag does not bring gravity back by itself; Bullet hands it out when
    // a body is added, so the body has to go in again.
    m_impl->Rebuild(*rec);
}

void World::SetKinematic(ColliderId id, bool kinematic) {
    ColliderRec* rec = FindBody(*m_impl, id);
    if (!rec || rec->body.isKinematic == kinematic) return;
    // Taken while the type is still the old one. A body turning kinematic needs its simulated
    // position in the record, because from then on GetPose answers from there.
    const Pose pose = GetPose(id);
    rec->body.isKinematic = kinematic;
    rec->type = kinematic ? BodyType::Kinematic : BodyType::Dynamic;
    m_impl->RemoveFromWorld(*rec);
    rec->desc.pose = pose;
    m_impl->AddToWorld(*rec);
}

void World::SetConstraints(ColliderId id, std::uint32_t constraints) {
    ColliderRec* rec = FindBody(*m_impl, id);
    if (!rec) return;
    rec->body.constraints = constraints;
    // The freeze factors are written in AddToWorld, so the body passes through it again.
    m_impl->Rebuild(*rec);
}

RigidbodyDesc World::Rigidbody(ColliderId id) const {
    const ColliderRec* rec = FindBody(*m_impl, id);
    return rec ? rec->body : RigidbodyDesc{};
}

void World::AddForce(ColliderId id, const glm::vec3& force, ForceMode mode) {
    ColliderRec* rec = FindBody(*m_impl, id);
    if (!rec || rec->type != BodyType::Dynamic || !rec->inWorld) return;
    btRigidBody& rb = *rec->rb;
    const btVector3 f = ToBt(force);
    switch (mode) {
        case ForceMode::Force:
            rb.applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            // Multiplying by the mass makes the acceleration the same for all bodies: 2 on a mass
            // of 3 is a force of 6.
            rb.applyCentralForce(f * rec->body.mass);
            break;
        case ForceMode::Impulse:
            rb.applyCentralImpulse(f);
            break;
        case ForceMode::VelocityChange:
            // Bullet's force and impulse calls apply the freeze factors themselves, but setting a
            // velocity does not, so a frozen axis has to be masked here.
            rb.setLinearVelocity(rb.getLinearVelocity() + f * rb.getLinearFactor());
            break;
    }
    rb.activate(true);
}

void World::AddTorque(ColliderId id, const glm::vec3& torque, ForceMode mode) {
    ColliderRec* rec = FindBody(*m_impl, id);
    if (!rec || rec->type != BodyType::Dynamic || !rec->inWorld) return;
    btRigidBody& rb = *rec->rb;
    const btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force:
            rb.applyTorque(t);
            break;
        case ForceMode::Acceleration: {
            // Torque that gives this angular acceleration: world inertia times it.
            const btMatrix3x3& r = rb.getWorldTransform().getBasis();
            const btVector3 local = rb.getLocalInertia();
            // Turns the inertia from the body's own axes to world axes, R * I * transposed R,
            // because the torque is given in world axes. With no rotation and inertia (1, 2, 3),
            // an acceleration of 4 about y needs a torque of 8.
            const btMatrix3x3 inertia = r.scaled(local) * r.transpose();
            rb.applyTorque(inertia * t);
            break;
        }
        case ForceMode::Impulse:
            rb.applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor());
            break;
    }
    rb.activate(true);
}

glm::vec3 World::Velocity(ColliderId id) const {
    const ColliderRec* rec = m_impl->Find(id);
    return rec ? ToGlm(rec->rb->getLinearVelocity()) : glm::vec3(0.0f);
}

void World::SetVelocity(ColliderId id, const glm::vec3& velocity) {
    ColliderRec* rec = FindBody(*m_impl, id);
    if (!rec || rec->type != BodyType::Dynamic) return;
    // Also works while the collider is disabled: AddToWorld does not reset a dynamic body's
    // velocity, so it sets off with this one when enabled.
    rec->rb->setLinearVelocity(ToBt(velocity));
    rec->rb->activate(true);
}

glm::vec3 World::AngularVelocity(ColliderId id) const {
    const ColliderRec* rec = m_impl->Find(id);
    return rec ? ToGlm(rec->rb->getAngularVelocity()) : glm::vec3(0.0f);
}

void World::SetAngularVelocity(ColliderId id, const glm::vec3& velocity) {
    ColliderRec* rec = FindBody(*m_impl, id);
    if (!rec || rec->type != BodyType::Dynamic) return;
    rec->rb->setAngularVelocity(ToBt(velocity));
    rec->rb->activate(true);
}

JointId World::AddCharacterJoint(const CharacterJointDesc& desc) {
    Impl& w = *m_impl;
    ColliderRec* a = FindBody(w, desc.body);
    ColliderRec* b = desc.connectedBody ? FindBody(w, desc.connectedBody) : nullptr;
    // Both ends need a rigid body and must differ. With no connected body the joint hangs from
    // Bullet's fixed body, which stands for the world.
    if (!a || (desc.connectedBody && (!b || b == a))) return kNoJoint;
    const float axisLength = glm::length(desc.axis);
    if (!(axisLength > 1e-6f)) return kNoJoint;

    // Frame in object space: x = twist axis, y = swing axis (made perpendicular), z = x * y.
    const glm::vec3 x = desc.axis / axisLength;
    // Takes off the part of the swing axis that lies along the twist axis. If nothing is left, the
    // two were parallel and a world axis well away from x takes its place; the next projection
    // makes that one perpendicular too.
    glm::vec3 y = desc.swingAxis - x * glm::dot(desc.swingAxis, x);
    if (glm::length(y) < 1e-6f) y = glm::abs(x.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    y = glm::normalize(y - x * glm::dot(y, x));
    const glm::vec3 z = glm::cross(x, y);
    // The constructor takes rows, so this order puts x, y and z into the columns.
    btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
    // Bullet's twist limit is symmetric: centre the frame on the middle of [low, high].
    const float lowRad = glm::radians(std::min(desc.lowTwistLimit, desc.highTwistLimit));
    const float highRad = glm::radians(std::max(desc.lowTwistLimit, desc.highTwistLimit));
    // Limits of -20 and 70 degrees have their middle at 25 and reach 45 to either side, so a
    // symmetric limit of 45 around the shifted frame covers the same range.
    const float middle = 0.5f * (lowRad + highRad);
    const float twistSpan = std::max(0.5f * (highRad - lowRad), 1e-3f);

    // The anchor is given from the object's origin, but the body's origin is the shape's centre,
    // so the centre is taken off.
    const glm::vec3 anchorBody = desc.anchor * a->desc.scale - w.ScaledCenter(*a);
    btTransform frameA(basis, ToBt(anchorBody));
    const btTransform worldFrame = a->rb->getWorldTransform() * frameA;
    btRigidBody& rbB = b ? *b->rb : btTypedConstraint::getFixedBody();
    // Places B's frame exactly on A's as the bodies stand now, so the pose at creation is the
    // joint's rest pose. The middle of the twist range then goes into A's frame alone.
    const btTransform frameB =
        (b ? b->rb->getWorldTransform().inverse() : btTransform::getIdentity()) * worldFrame;
    btTransform frameACentred = frameA;
    frameACentred.setBasis(basis * btMatrix3x3(btQuaternion(btVector3(1, 0, 0), -middle)));

    auto rec = std::make_unique<JointRec>();
    // Ids are the position in the joints list plus one. A removed joint leaves an empty entry
    // behind, so an old id finds nothing and is not given out again.
    rec->id = static_cast<JointId>(w.joints.size() + 1);
    rec->desc = desc;
    rec->constraint = std::make_unique<btConeTwistConstraint>(*a->rb, rbB, frameACentred, frameB);
    // Bullet's swing span 1 turns about the frame's z axis, span 2 about its y axis.
    rec->constraint->setLimit(glm::radians(std::max(desc.swing2Limit, 0.1f)),
                              glm::radians(std::max(desc.swing1Limit, 0.1f)), twistSpan);
    const JointId id = rec->id;
    w.joints.push_back(std::move(rec));
    JointRec& j = *w.joints.back();
    w.liveJoints.push_back(&j);
    // If one end is disabled the joint waits in liveJoints, and AddToWorld puts it in when that
    // collider returns.
    if (a->inWorld && (!b || b->inWorld)) {
        w.world->addConstraint(j.constraint.get(), desc.enablePreprocessing);
        j.inWorld = true;
    }
    return id;
}

void World::RemoveJoint(JointId id) {
    Impl& w = *m_impl;
    if (id == kNoJoint || id > w.joints.size() || !w.joints[id - 1]) return;
    JointRec& j = *w.joints[id - 1];
    if (j.inWorld) w.world->removeConstraint(j.constraint.get());
    // A body resting on its joint may be asleep; wake both so they react to losing it.
    for (ColliderId body : {j.desc.body, j.desc.connectedBody}) {
        // A joint without a connected body has 0 there, for which Find returns null, so the loop
        // needs no extra case.
        if (ColliderRec* rec = w.Find(body); rec && rec->type == BodyType::Dynamic) rec->rb->activate(true);
    }
    // The pointer has to leave the live list before the joint is freed. Erasing rather than
    // swapping keeps the list in order of creation.
    w.liveJoints.erase(std::find(w.liveJoints.begin(), w.liveJoints.end(), &j));
    w.joints[id - 1].reset();
}

void World::RemoveJointsOf(ColliderId id) {
    Impl& w = *m_impl;
    // RemoveJoint edits the live list: collect first, then remove in id order as before.
    std::vector<JointId> gone;
    for (const JointRec* j : w.liveJoints)
        if (j->desc.body == id || j->desc.connectedBody == id) gone.push_back(j->id);
    for (JointId j : gone) RemoveJoint(j);
}

void World::SetJointProjection(JointId id, bool enabled) {
    Impl& w = *m_impl;
    if (id == kNoJoint || id > w.joints.size() || !w.joints[id - 1]) return;
    // ProjectJoints reads this at each step, so the constraint itself is left alone.
    w.joints[id - 1]->desc.enableProjection = enabled;
}

void World::SetJointPreprocessing(JointId id, bool enabled) {
    Impl& w = *m_impl;
    if (id == kNoJoint || id > w.joints.size() || !w.joints[id - 1]) return;
    JointRec& j = *w.joints[id - 1];
    if (j.desc.enablePreprocessing == enabled) return;
    j.desc.enablePreprocessing = enabled;
    if (j.inWorld) {
        // The ignore-collision link is set when the constraint is added, so add it again.
        w.world->removeConstraint(j.constraint.get());
        w.world->addConstraint(j.constraint.get(), enabled);
    }
}

std::optional<CharacterJointDesc> World::Joint(JointId id) const {
    const Impl& w = *m_impl;
    if (id == kNoJoint || id > w.joints.size() || !w.joints[id - 1]) return std::nullopt;
    return w.joints[id - 1]->desc;
}

const std::vector<TriggerEvent>& World::TriggerEvents() const {
    return m_impl->events;
}

void World::DispatchTriggerEvents(const std::function<void(const TriggerEvent&)>& fn) {
    Impl& w = *m_impl;
    w.dispatching.clear();
    // Events that fn causes, for example by stepping the world, go into the now empty queue and
    // wait for the next call. The swap also lets the two lists take turns with their memory.
    std::swap(w.dispatching, w.events);
    for (std::size_t i = 0; i < w.dispatching.size(); ++i) {
        const TriggerEvent e = w.dispatching[i];
        // A callback may have removed one of the two colliders earlier in this loop, so events
        // naming a collider that is gone are passed over.
        if (!w.Find(e.trigger) || !w.Find(e.other)) continue;
        fn(e);
    }
    w.dispatching.clear();
}

void World::ClearTriggerEvents() {
    m_impl->events.clear();
}

namespace {

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
    ClosestRay(const btVector3& from, const btVector3& to, std::uint32_t mask, bool triggers)
        : ClosestRayResultCallback(from, to), m_mask(mask), m_triggers(triggers) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return QueryAccepts(RecOf(static_cast<btCollisionObject*>(proxy->m_clientObject)), m_mask,
                            m_triggers);
    }
    std::uint32_t m_mask;
    bool m_triggers;
};

// Whether the segment from..to meets the box (a point inside counts).
bool SegmentMeetsBox(const btVector3& from, const btVector3& to, const btVector3& lo, const btVector3& hi) {
    // Keeps the stretch of the segment, as fractions from 0 to 1, that lies between the box's
    // faces on all axes so far. From x = 0 to 10, a box from 4 to 6 gives 0.4 to 0.6. Once entry
    // comes after exit, the segment misses.
    float enter = 0.0f, leave = 1.0f;
    for (int a = 0; a < 3; ++a) {
        const float d = to[a] - from[a];
        // Along this axis the segment does not move, so dividing would fail; it must already lie
        // between the two faces.
        if (std::fabs(d) < 1e-12f) {
            if (from[a] < lo[a] || from[a] > hi[a]) return false;
            continue;
        }
        float t0 = (lo[a] - from[a]) / d, t1 = (hi[a] - from[a]) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    return true;
}

// When the mask selects few colliders, tests each of them against the ray as the broadphase
// would (its bounds, then the shape), without walking the broadphase past everything else.
// False when there are too many and the broadphase should be asked instead.
bool RayTestFew(World::Impl& w, const btVector3& from, const btVector3& to, std::uint32_t mask,
                ClosestRay& cb) {
    constexpr std::size_t kFew = 32;
    static_assert(kLayerCount == 32, "the layer walks below take the mask as 32 bits");
    // The selected layers in rising order, one step per selected layer rather than per layer:
    // every ghost's sight ray comes through here each frame.
    std::size_t count = 0;
    // bits & (bits - 1) clears the lowest set bit: mask 20 visits layer 2, then layer 4. An empty
    // mask counts nothing and ends as answered without a hit.
    for (std::uint32_t bits = mask; bits != 0; bits &= bits - 1)
        count += w.inLayer[static_cast<std::size_t>(std::countr_zero(bits))].size();
    if (count > kFew) return false;
    btTransform rayFrom, rayTo;
    rayFrom.setIdentity();
    rayFrom.setOrigin(from);
    rayTo.setIdentity();
    rayTo.setOrigin(to);
    // The broadphase keeps its leaves a little larger than the bounds (and Bullet's ray against
    // a shape tolerates its collision margin), so grazing rays are tested the same way here.
    const btVector3 slack(0.1f, 0.1f, 0.1f);
    for (std::uint32_t bits = mask; bits != 0; bits &= bits - 1) {
        for (ColliderRec* rec : w.inLayer[static_cast<std::size_t>(std::countr_zero(bits))]) {
            // A hit at the very start of the ray cannot be beaten, so the rest is skipped.
            if (cb.m_closestHitFraction == 0.0f) return true;
            btCollisionObject* obj = rec->rb.get();
            btBroadphaseProxy* proxy = obj->getBroadphaseHandle();
            if (!proxy || !cb.needsCollision(proxy)) continue;
            if (!SegmentMeetsBox(from, to, proxy->m_aabbMin - slack, proxy->m_aabbMax + slack)) continue;
            // cb carries the closest fraction from one collider to the next, so a farther hit does
            // not replace a nearer one.
            btCollisionWorld::rayTestSingle(rayFrom, rayTo, obj, obj->getCollisionShape(),
                                            obj->getWorldTransform(), cb);
        }
    }
    return true;
}

struct AllRays : btCollisionWorld::RayResultCallback {
    AllRays(const btVector3& from, const btVector3& to, float length, std::uint32_t mask, bool triggers,
            std::vector<Hit>& out)
        : m_from(from), m_to(to), m_length(length), m_mask(mask), m_triggers(triggers), m_out(out) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return QueryAccepts(RecOf(static_cast<btCollisionObject*>(proxy->m_clientObject)), m_mask,
                            m_triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        m_collisionObject = r.m_collisionObject;
        const ColliderRec* rec = RecOf(r.m_collisionObject);
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        Hit hit;
        hit.point = ToGlm(m_from.lerp(m_to, r.m_hitFraction));
        hit.normal = glm::normalize(ToGlm(n));
        hit.distance = r.m_hitFraction * m_length;
        hit.colliderId = rec ? rec->id : kNoCollider;
        hit.userId = rec ? rec->desc.userId : 0;
        m_out.push_back(hit);
        // Returns the fraction unchanged, so Bullet does not shorten the ray after a hit and goes
        // on to report what lies behind it.
        return m_closestHitFraction;
    }
    btVector3 m_from, m_to;
    float m_length;
    std::uint32_t m_mask;
    bool m_triggers;
    std::vector<Hit>& m_out;
};

struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback {
    ClosestSweep(const btVector3& from, const btVector3& to, std::uint32_t mask, bool triggers)
        : ClosestConvexResultCallback(from, to), m_mask(mask), m_triggers(triggers) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return QueryAccepts(RecOf(static_cast<btCollisionObject*>(proxy->m_clientObject)), m_mask,
                            m_triggers);
    }
    // Returning the old fraction for a skipped shape leaves the sweep at its full length, so it
    // can still hit something farther on.
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // A shape that already overlaps at the start is not a hit of the cast.
        if (r.m_hitFraction <= 0.0f) return m_closestHitFraction;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    std::uint32_t m_mask;
    bool m_triggers;
};

// Sphere against our three shape kinds, in closed form: cheaper than a narrowphase run and
// allocation-free.
bool SphereTouches(const ColliderRec& rec, const glm::vec3& center, float radius) {
    const btTransform& t = rec.rb->getWorldTransform();
    // In the body's own frame the shape lies straight around the origin, which reduces each test
    // to the distance from the sphere's centre to the nearest point.
    const glm::vec3 local = ToGlm(t.invXform(ToBt(center)));
    switch (rec.desc.shape.type) {
        case ShapeType::Box: {
            const auto& box = static_cast<const btBoxShape&>(*rec.shape);
            const glm::vec3 h = ToGlm(box.getHalfExtentsWithMargin());
            // A centre inside the box clamps to itself and gives distance 0, which counts as
            // touching. For half extents of 1, a centre at x = 3 lies 2 from the face, so radius 2
            // just touches.
            const glm::vec3 closest = glm::clamp(local, -h, h);
            const glm::vec3 d = local - closest;
            return glm::dot(d, d) <= radius * radius;
        }
        case ShapeType::Sphere: {
            const float r = static_cast<const btSphereShape&>(*rec.shape).getRadius() + radius;
            return glm::dot(local, local) <= r * r;
        }
        case ShapeType::Capsule: {
            const auto& cap = static_cast<const btCapsuleShape&>(*rec.shape);
            // Half the straight part, without the round ends. The nearest point on that line plus
            // the capsule's radius covers the ends as well.
            const float half = cap.getHalfHeight();
            const int up = cap.getUpAxis();
            glm::vec3 axisPoint(0.0f);
            axisPoint[up] = std::clamp(local[up], -half, half);
            const glm::vec3 d = local - axisPoint;
            const float r = cap.getRadius() + radius;
            return glm::dot(d, d) <= r * r;
        }
    }
    return false;
}

struct OverlapCollector : btBroadphaseAabbCallback {
    OverlapCollector(const glm::vec3& c, float r, std::uint32_t mask, bool triggers,
                     std::vector<ColliderId>& out)
        : m_center(c), m_radius(r), m_mask(mask), m_triggers(triggers), m_out(out) {}
    bool process(const btBroadphaseProxy* proxy) override {
        const ColliderRec* rec = RecOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        // The broadphase compares boxes, and its boxes may be larger than the shapes, so the exact
        // test follows. Returning true afterwards keeps the walk going.
        if (QueryAccepts(rec, m_mask, m_triggers) && SphereTouches(*rec, m_center, m_radius))
            m_out.push_back(rec->id);
        return true;
    }
    glm::vec3 m_center;
    float m_radius;
    std::uint32_t m_mask;
    bool m_triggers;
    std::vector<ColliderId>& m_out;
};

bool PrepareCast(const glm::vec3& direction, float& maxDistance, glm::vec3& unit) {
    const float length = glm::length(direction);
    if (!(length > 1e-8f) || !(maxDistance > 0.0f) || std::isnan(maxDistance)) return false;
    unit = direction / length;
    // Written back to the caller, which multiplies hit fractions by it; the distance must match
    // the segment really tested. An infinite distance becomes kMaxQueryDistance, while NaN or a
    // direction of almost no length is refused.
    maxDistance = std::min(maxDistance, kMaxQueryDistance);
    return true;
}

}  // namespace

std::optional<Hit> World::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                  std::uint32_t layerMask, bool hitTriggers) {
    Impl& w = *m_impl;
    glm::vec3 unit;
    if (!PrepareCast(direction, maxDistance, unit)) return std::nullopt;
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + unit * maxDistance);
    ClosestRay cb(from, to, layerMask, hitTriggers);
    // The short list and the broadphase fill the same callback, so what follows does not depend on
    // which one ran.
    if (!RayTestFew(w, from, to, layerMask, cb)) w.world->rayTest(from, to, cb);
    if (!cb.hasHit()) {
        w.debug.AddRay(origin, origin + unit * maxDistance, false);
        return std::nullopt;
    }
    const ColliderRec* rec = RecOf(cb.m_collisionObject);
    Hit hit;
    hit.point = ToGlm(cb.m_hitPointWorld);
    hit.normal = glm::normalize(ToGlm(cb.m_hitNormalWorld));
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.colliderId = rec ? rec->id : kNoCollider;
    hit.userId = rec ? rec->desc.userId : 0;
    w.debug.AddRay(origin, hit.point, true);
    return hit;
}

std::size_t World::RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                              std::vector<Hit>& out, std::uint32_t layerMask, bool hitTriggers) {
    Impl& w = *m_impl;
    // Cleared even when the cast is refused, so old hits do not stay behind. The vector keeps its
    // memory between calls.
    out.clear();
    glm::vec3 unit;
    if (!PrepareCast(direction, maxDistance, unit)) return 0;
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + unit * maxDistance);
    AllRays cb(from, to, maxDistance, layerMask, hitTriggers, out);
    w.world->rayTest(from, to, cb);
    // Bullet reports hits in the order it visits colliders, so they are put nearest first here.
    std::sort(out.begin(), out.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
    w.debug.AddRay(origin, origin + unit * maxDistance, !out.empty());
    return out.size();
}

std::optional<Hit> World::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction,
                                     float maxDistance, std::uint32_t layerMask, bool hitTriggers) {
    Impl& w = *m_impl;
    glm::vec3 unit;
    if (!PrepareCast(direction, maxDistance, unit) || !(radius > 0.0f)) return std::nullopt;
    btSphereShape sphere(radius);
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + unit * maxDistance);
    ClosestSweep cb(from, to, layerMask, hitTriggers);
    w.world->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                             btTransform(btQuaternion::getIdentity(), to), cb, 0.0f);
    if (!cb.hasHit()) {
        w.debug.AddRay(origin, origin + unit * maxDistance, false);
        w.debug.AddSphere(origin + unit * maxDistance, radius, false);
        return std::nullopt;
    }
    const ColliderRec* rec = RecOf(cb.m_hitCollisionObject);
    Hit hit;
    hit.point = ToGlm(cb.m_hitPointWorld);
    hit.normal = glm::normalize(ToGlm(cb.m_hitNormalWorld));
    // The distance is how far the centre travels, not how far away the touched point is. A sphere
    // of radius 1 moving straight at a wall 5 away gives distance 4, with the point on the wall.
    hit.distance = cb.m_closestHitFraction * maxDistance;
    hit.colliderId = rec ? rec->id : kNoCollider;
    hit.userId = rec ? rec->desc.userId : 0;
    w.debug.AddRay(origin, origin + unit * hit.distance, true);
    w.debug.AddSphere(origin + unit * hit.distance, radius, true);
    return hit;
}

std::size_t World::OverlapSphere(const glm::vec3& center, float radius, std::vector<ColliderId>& out,
                                 std::uint32_t layerMask, bool hitTriggers) {
    Impl& w = *m_impl;
    out.clear();
    // A radius of 0 is allowed and asks which colliders contain the point.
    if (!(radius >= 0.0f) || !std::isfinite(radius)) return 0;
    OverlapCollector cb(center, radius, layerMask, hitTriggers, out);
    const btVector3 r(radius, radius, radius);
    w.broadphase->aabbTest(ToBt(center) - r, ToBt(center) + r, cb);
    w.debug.AddSphere(center, radius, !out.empty());
    return out.size();
}

bool World::Bounds(ColliderId id, glm::vec3& min, glm::vec3& max) const {
    const ColliderRec* rec = m_impl->Find(id);
    if (!rec || !rec->inWorld || !rec->rb) return false;
    btVector3 lo, hi;
    // Worked out from the body's present transform, so it is right even after SetPoseForStep, when
    // the broadphase still holds the old bounds.
    rec->rb->getCollisionShape()->getAabb(rec->rb->getWorldTransform(), lo, hi);
    min = ToGlm(lo);
    max = ToGlm(hi);
    return true;
}

DebugDraw& World::Debug() {
    return m_impl->debug;
}
btDiscreteDynamicsWorld* World::Native() {
    return m_impl->world.get();
}

}  // namespace engine::physics
