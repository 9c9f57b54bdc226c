/*
 * Implements the object tree: handle slots, transforms with cached world values, and the objects
 * and components whose state changes drive the lifecycle callbacks. A transform setter stores
 * local values only and invalidates them; a later world-space getter rebuilds stale values from
 * the root down. Calls that can change whether an object is active sample that state before and
 * after the edit, then hand the difference to Lifecycle, and only when the object is live.
 * Routines and delayed calls are merely queued or marked here, in a component's extras, which
 * Lifecycle's scheduler walks each frame. That is why the stop and cancel calls set flags instead
 * of erasing entries.
 */
#include "engine/object.hpp"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <typeinfo>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/math.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "lifecycle.hpp"

namespace engine {

// ---- handles --------------------------------------------------------------------------------

void HandleTable::Claim(Handleable* entity, std::uint32_t& index, std::uint32_t& generation) {
    // Freed slots are reused, last freed first, before the table grows. The slot keeps the
    // generation that Release advanced, so the new entity's handle differs from those of the
    // previous occupant.
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[index].ptr = entity;
    generation = slots_[index].generation;
}

void HandleTable::Release(std::uint32_t index) {
    Slot& slot = slots_[index];
    slot.ptr = nullptr;
    // Advancing the generation makes outstanding handles stale: a handle holding index 5,
    // generation 3 no longer matches once slot 5 reads 4.
    if (++slot.generation == 0) slot.generation = 1;  // 0 is the null handle's generation
    free_.push_back(index);
}

// Scans the whole table, free slots included, so the cost follows the largest number of slots ever
// used, not the live count.
std::size_t HandleTable::LiveCount() {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.ptr; }));
}

// ---- Euler angles ----------------------------------------------------------------------------

glm::quat EulerToQuat(const glm::vec3& degrees) {
    return Mathf::Euler(degrees);
}
glm::vec3 QuatToEuler(const glm::quat& q) {
    return Mathf::ToEuler(q);
}

// ---- Transform --------------------------------------------------------------------------------

glm::vec3 Transform::LocalEulerAngles() const {
    return QuatToEuler(localRotation_);
}
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
    localRotation_ = EulerToQuat(degrees);
    Invalidate();
}

// Brings the cached world values up to date, ancestors first. Setters need not visit descendants:
// a child notices a moved parent because the parent's stamp no longer equals the one it saved. If
// the parent rebuilds and goes from stamp 7 to 9, a child holding 7 rebuilds too, takes a new
// stamp, and so passes the change on to its own children.
void Transform::UpdateWorld() const {
    if (parent_) {
        parent_->UpdateWorld();
        if (!localDirty_ && parentStamp_ == parent_->stamp_) return;
    } else if (!localDirty_) {
        return;
    }
    // The same products, in the same order, as composing the chain from the root each time,
    // so cached and recomputed answers agree to the bit.
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                        glm::scale(glm::mat4(1.0f), localScale_);
    if (parent_) {
        world_ = parent_->world_ * m;
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        // Multiplied per axis without regard to rotation, so the skew that a rotated child gets
        // under an unevenly scaled parent shows in the matrix but not in this value.
        lossyScale_ = parent_->lossyScale_ * localScale_;
        parentStamp_ = parent_->stamp_;
    } else {
        world_ = m;
        worldRotation_ = localRotation_;
        lossyScale_ = localScale_;
    }
    stamp_ = ++lastStamp_;
    localDirty_ = false;
}

glm::mat4 Transform::LocalToWorldMatrix() const {
    UpdateWorld();
    return world_;
}

glm::vec3 Transform::Position() const {
    // A root's local values are its world values, so they are returned without touching the cache.
    if (!parent_) return localPosition_;
    UpdateWorld();
    return glm::vec3(world_[3]);
}

// Converts the world point into the parent's space before storing it. Under an unrotated parent at
// x = 10 with scale 2, world x = 14 is stored as local x = 2.
void Transform::SetPosition(const glm::vec3& world) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
    Invalidate();
}

glm::quat Transform::Rotation() const {
    if (!parent_) return localRotation_;
    UpdateWorld();
    return worldRotation_;
}

void Transform::SetRotation(const glm::quat& world) {
    // World rotation is parent times local, so the parent's inverse goes on the left. Normalizing
    // stops rounding errors from building up over repeated sets.
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * world : world);
    Invalidate();
}

glm::vec3 Transform::EulerAngles() const {
    return QuatToEuler(Rotation());
}
void Transform::SetEulerAngles(const glm::vec3& degrees) {
    SetRotation(EulerToQuat(degrees));
}

glm::vec3 Transform::LossyScale() const {
    if (!parent_) return localScale_;
    UpdateWorld();
    return lossyScale_;
}

void Transform::SetForward(const glm::vec3& forward) {
    // A zero or nearly zero direction has no heading and would normalize to garbage, so the
    // present rotation is kept.
    if (glm::length(forward) < 1e-6f) return;
    const glm::vec3 f = glm::normalize(forward);
    // Looking straight up or down, world up gives no roll: take the z axis on the side of travel.
    const bool vertical = std::abs(f.y) > 0.9999f;
    SetRotation(
        Mathf::LookRotation(f, vertical ? glm::vec3(0, 0, f.y > 0 ? 1.0f : -1.0f) : glm::vec3(0, 1, 0)));
}

void Transform::LookAt(const glm::vec3& worldPoint, const glm::vec3& up) {
    const glm::vec3 dir = worldPoint - Position();
    if (glm::length(dir) < 1e-6f) return;
    const glm::vec3 f = glm::normalize(dir);
    // When the view direction is within about 0.8 degrees of the up axis, either way, up cannot
    // fix the roll. SetForward then chooses its own reference axis and the caller's up is dropped.
    if (std::abs(glm::dot(f, glm::normalize(up))) > 0.9999f) {
        SetForward(f);
        return;
    }
    SetRotation(Mathf::LookRotation(f, up));
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(LocalToWorldMatrix() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(WorldToLocalMatrix() * glm::vec4(world, 1.0f));
}

// Applies rotation only, so the vector keeps its length whatever the object's position or scale.
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& world) const {
    return glm::inverse(Rotation()) * world;
}

// A local offset is turned by the world rotation but not scaled: one unit forward moves one world
// unit even on an object scaled by 3.
void Transform::Translate(const glm::vec3& offset, bool local) {
    SetPosition(Position() + (local ? Rotation() * offset : offset));
}

void Transform::Rotate(const glm::vec3& degrees, bool world) {
    const glm::quat delta = EulerToQuat(degrees);
    // The side of the product picks the axes: delta on the left turns about the world's axes, on
    // the right about the object's own.
    if (world)
        SetRotation(delta * Rotation());
    else
        SetLocalRotation(localRotation_ * delta);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // Such a link would close a loop, and the walks up the parent chain in UpdateWorld, Root and
    // Path would never end.
    if (parent && (parent == this || parent->IsChildOf(this))) {
        Console::Error("SetParent: '" + Path() + "' cannot become a child of its own descendant");
        return;
    }
    // World values and the active state depend on the parent chain, so they must be read before
    // the links change.
    const glm::vec3 pos = Position();
    const glm::quat rot = Rotation();
    const glm::vec3 scale = LossyScale();
    GameObject& self = gameObject();
    const bool wasActive = self.ActiveInHierarchy();
    Scene* oldScene = self.scene_;

    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    } else if (oldScene) {
        auto& roots = oldScene->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), &self), roots.end());
    }
    parent_ = parent;
    Invalidate();
    ++GameObject::structureVersion_;
    if (parent_) {
        parent_->children_.push_back(this);
        Scene* newScene = parent_->gameObject().scene_;
        // Ownership moves only between two different scenes. The subtree is gathered first, so the
        // parent and child links are walked in full before any object changes hands.
        if (newScene && newScene != oldScene && oldScene) {
            // the subtree changes scenes: move ownership along with it
            std::vector<GameObject*> moving;
            std::vector<Transform*> stack{this};
            while (!stack.empty()) {
                Transform* t = stack.back();
                stack.pop_back();
                moving.push_back(&t->gameObject());
                for (Transform* c : t->children_) stack.push_back(c);
            }
            for (GameObject* o : moving) {
                // Disown yields nothing for an object the old scene does not own; then only its
                // scene pointer needs to follow.
                if (auto owned = oldScene->Disown(*o))
                    newScene->Own(std::move(owned));
                else
                    o->scene_ = newScene;
            }
        }
    } else if (oldScene) {
        // An object detached from its parent stays in its scene and becomes the last root.
        oldScene->roots_.push_back(&self);
    }
    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        // The local scale is the old world scale divided per axis by the new parent's: 6 under a
        // parent of 2 becomes 3. An axis where the parent's scale is 0 cannot be divided, so it
        // takes the world value unchanged.
        const glm::vec3 ps = parent_ ? parent_->LossyScale() : glm::vec3(1.0f);
        SetLocalScale(glm::vec3(ps.x != 0 ? scale.x / ps.x : scale.x, ps.y != 0 ? scale.y / ps.y : scale.y,
                                ps.z != 0 ? scale.z / ps.z : scale.z));
    }
    // Callbacks come last so that they see the finished links, scene and placement. Moving between
    // two active parents, or two inactive ones, fires neither.
    if (Lifecycle::IsLive(self)) {
        const bool nowActive = self.ActiveInHierarchy();
        if (wasActive && !nowActive) Lifecycle::DeactivateTree(self);
        if (!wasActive && nowActive) Lifecycle::ActivateTree(self);
    }
}

// Follows names separated by slashes, one level of children per name, taking the first sibling
// that matches. An empty path returns this transform, and a trailing slash is harmless: "a/" finds
// the same child as "a".
Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : at->children_)
            if (c->gameObject().Name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        at = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(at);
}

// Searches the siblings in order, with the scene's roots counting as siblings for an object
// without a parent. Without a scene as well, the answer is 0.
std::size_t Transform::SiblingIndex() const {
    if (parent_) {
        auto& sib = parent_->children_;
        return static_cast<std::size_t>(std::find(sib.begin(), sib.end(), this) - sib.begin());
    }
    if (Scene* s = gameObject().GetScene()) {
        auto& roots = s->Roots();
        return static_cast<std::size_t>(std::find(roots.begin(), roots.end(), &gameObject()) - roots.begin());
    }
    return 0;
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// A transform counts as a child of itself. A null argument gives false.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

std::string Transform::Path() const {
    std::string path = gameObject().Name();
    for (const Transform* t = parent_; t; t = t->parent_) path = t->gameObject().Name() + "/" + path;
    return path;
}

// ---- GameObject ------------------------------------------------------------------------------

GameObject::GameObject(std::string name) : name_(std::move(name)) {
    auto t = std::make_unique<Transform>();
    t->object_ = this;
    transform_ = t.get();
    t->transform_ = transform_;
    components_.push_back(std::move(t));
}

GameObject::~GameObject() {
    // Components go in reverse order so the Transform (first) is freed last.
    while (!components_.empty()) components_.pop_back();
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Console::Warning("GameObject '" + name_ + "': layer " + std::to_string(layer) + " is outside 0..31");
        // Out-of-range layers are clamped after the warning: 40 becomes 31 and -3 becomes 0.
        layer = std::clamp(layer, 0, 31);
    }
    layer_ = layer;
    ++layerVersion_;
}

bool GameObject::ActiveInHierarchy() const {
    for (const Transform* t = transform_; t; t = t->parent_)
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Sampled before the flag changes. Under an inactive parent both samples are false, so the
    // flag is stored but no callback runs until the parent is activated.
    const bool was = ActiveInHierarchy();
    activeSelf_ = active;
    ++structureVersion_;
    if (!Lifecycle::IsLive(*this)) return;
    const bool now = ActiveInHierarchy();
    if (was && !now) Lifecycle::DeactivateTree(*this);
    if (!was && now) Lifecycle::ActivateTree(*this);
}

Component& GameObject::AttachComponent(std::unique_ptr<Component> component, bool runLifecycle) {
    // The reference outlives the move below because the component itself stays put on the heap;
    // only its owning pointer enters the list.
    Component& c = *component;
    c.object_ = this;
    c.transform_ = transform_;
    components_.push_back(std::move(component));
    ForgetLookups();
    ++structureVersion_;
    if (runLifecycle && Lifecycle::IsLive(*this)) {
        // OnValidate runs even on an inactive object, whereas Awake and OnEnable wait for
        // activation. The active state is read after OnValidate, which may have changed it.
        c.OnValidate();
        if (ActiveInHierarchy()) Lifecycle::AwakeAndEnable(c);
    }
    return c;
}

// ---- Component -------------------------------------------------------------------------------

Component::~Component() {
    // The frame loop and the scheduler hold raw pointers to this component, so they must be
    // cleared before its memory goes. The extras are still alive here, as members are destroyed
    // after this body.
    Lifecycle::ForgetListed(*this);
    if (extras_) {
        Lifecycle::StopRoutines(*this);
        Lifecycle::ForgetScheduled(*this);
    }
}

const std::string& Component::Name() const {
    return object_->Name();
}

void Component::SetEnabled(bool enabled) {
    // A Transform cannot be disabled; the request is ignored.
    if (typeid(*this) == typeid(Transform)) return;
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    ++GameObject::structureVersion_;
    if (!object_ || !Lifecycle::IsLive(*object_) || !object_->ActiveInHierarchy()) return;
    // The flag for a delivered OnEnable keeps the two callbacks paired. A component that has not
    // yet had Awake only records the new setting here.
    if (enabled && awake_ && !enabledCalled_) Lifecycle::EnableNow(*this);
    if (!enabled && enabledCalled_) Lifecycle::DisableNow(*this);
}

void Component::SkipLateUpdate(bool skip) {
    Lifecycle::SetSkipped(*this, Lifecycle::kLateList, skip);
}

void Component::SkipUpdate(bool skip) {
    Lifecycle::SetSkipped(*this, Lifecycle::kUpdateList, skip);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && object_ && object_->ActiveInHierarchy();
}

void Component::ExtrasDeleter::operator()(Extras* e) const {
    // Deleted here, where Extras is a complete type, so its own operator delete returns the block
    // to the object memory.
    delete e;
}

Component::Extras& Component::GetExtras() {
    if (!extras_) extras_.reset(new Extras());
    // Checked on every call, not only at creation: extras made by RegisterMethod are not
    // scheduled, and they need listing once a routine or delayed call is added.
    if (!extras_->scheduled) Lifecycle::Schedule(*this);
    return *extras_;
}

void Component::StartRoutine(Routine routine) {
    StartRoutine({}, std::move(routine));
}

void Component::StartRoutine(std::string_view name, Routine routine) {
    if (!routine.Valid()) return;
    if (!IsActiveAndEnabled() || destroying_) {
        Console::Warning("Routine '" + std::string(name) + "' not started: '" + Name() + "' is inactive");
        return;
    }
    Routine::Handle h = routine.Release();
    Extras& ex = GetExtras();
    // Listed before its first resume, so code inside the routine can already stop it by name. The
    // resume below uses the local handle because the routine may start others, and growing the
    // list would move this entry.
    ex.routines.emplace_back().handle = h;
    if (!name.empty()) ex.routineNames.emplace_back(h, std::string(name));
    // Run the first part at once, as callers expect (a routine checks once when started).
    Lifecycle::Running guard(*this);
    h.resume();
}

void Component::StopRoutine(std::string_view name) {
    if (!extras_) return;
    // Only marks entries, since a routine may be stopping itself and a running coroutine's frame
    // must not be destroyed. All routines sharing the name are marked, and an empty name matches
    // every unnamed one.
    for (auto& r : extras_->routines)
        if (Lifecycle::RoutineName(*extras_, r.handle) == name) r.stopped = true;
}

void Component::StopAllRoutines() {
    if (!extras_) return;
    for (auto& r : extras_->routines) r.stopped = true;
}

std::size_t Component::RunningRoutines() const {
    if (!extras_) return 0;
    return static_cast<std::size_t>(
        std::count_if(extras_->routines.begin(), extras_->routines.end(),
                      [](const RoutineEntry& r) { return !r.stopped && !r.handle.done(); }));
}

void Component::Invoke(std::string_view name, float delay, std::function<void()> fn) {
    // The due time is absolute game time: a delay of 2 requested at 12.5 is due at 14.5. The rate
    // of -1 marks a single call.
    GetExtras().invokes.push_back({std::string(name), Time::GameTime() + delay, -1.0f, std::move(fn), false});
}

void Component::Invoke(std::string_view name, float delay) {
    if (extras_)
        for (auto& [n, fn] : extras_->methods)
            if (n == name) {
                // Passes a copy of the function, so the registered method remains available for
                // later calls.
                Invoke(name, delay, fn);
                return;
            }
    Console::Error("Invoke: '" + Name() + "' has no method named '" + std::string(name) + "'");
}

void Component::InvokeRepeating(std::string_view name, float delay, float rate, std::function<void()> fn) {
    // A negative rate would read as a single call, so it is raised to 0 and the entry still
    // repeats.
    GetExtras().invokes.push_back(
        {std::string(name), Time::GameTime() + delay, std::max(rate, 0.0f), std::move(fn), false});
}

void Component::CancelInvoke(std::string_view name) {
    if (!extras_) return;
    // Cancelled entries stay in the list, so a delayed call can cancel itself or others without
    // shifting entries. IsInvoking therefore has to test the flag.
    for (auto& i : extras_->invokes)
        if (i.name == name) i.cancelled = true;
}

void Component::CancelInvoke() {
    if (!extras_) return;
    for (auto& i : extras_->invokes) i.cancelled = true;
}

bool Component::IsInvoking(std::string_view name) const {
    if (!extras_) return false;
    return std::any_of(extras_->invokes.begin(), extras_->invokes.end(),
                       [&](const InvokeEntry& i) { return !i.cancelled && i.name == name; });
}

void Component::RegisterMethod(std::string_view name, std::function<void()> fn) {
    // Creates the extras without scheduling them, because named methods alone need no work per
    // frame. Registering a name twice does not replace the first function: lookups stop at the
    // earliest match.
    if (!extras_) extras_.reset(new Extras());
    extras_->methods.emplace_back(std::string(name), std::move(fn));
}

// Runs the method at once, in contrast to Invoke. False means that no method has this name, and
// nothing is logged.
bool Component::CallMethod(std::string_view name) {
    if (!extras_) return false;
    for (auto& [n, fn] : extras_->methods)
        if (n == name) {
            fn();
            return true;
        }
    return false;
}

}  // namespace engine
