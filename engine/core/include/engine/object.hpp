#pragma once
// Scene objects, transforms and components: the object model every game Part is built of.
//
// Ownership: a Scene owns its GameObjects; a GameObject owns its components (the Transform
// first). Parent/child links between transforms do not own; destroying an object destroys
// its children with it. Everything else refers to objects and components through Ref<T>,
// which reads as null once the target is gone.
//
// The lifecycle order (enable, disable, activate, deactivate, destroy) is written down in
// docs/architecture.md and enforced by the functions in lifecycle.cpp.
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handle.hpp"

namespace engine {

class GameObject;
class Transform;
class Scene;
class FieldVisitor;
struct RoutineState;
class Routine;

/// Base of every component. Lifecycle hooks run on the main thread in the documented order.
class Component : public Handleable {
  public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const { return *transform_; }
    /// The owning object's name (handy in log lines and traces).
    const std::string& Name() const;

    /// Enabled flag of this component. Transforms are always enabled.
    bool Enabled() const { return enabled_; }
    /// Enabling runs OnEnable, disabling runs OnDisable, when the object is active in hierarchy.
    void SetEnabled(bool enabled);
    /// Enabled and its object active in hierarchy.
    bool IsActiveAndEnabled() const;
    bool IsAwake() const { return awake_; }
    bool IsStarted() const { return started_; }
    /// True once Destroy() was asked for (the component still exists until the end of frame).
    bool IsDestroying() const { return destroying_; }

    /// The type name this component is registered under ("Tamsel::Player"); empty if not registered.
    virtual std::string_view TypeName() const { return {}; }
    /// Designer fields: the loader reads them from scene files, copies of objects write and read them.
    virtual void Fields(FieldVisitor&) {}

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;

    // ---- Routines (C++20 coroutines) and delayed calls; all stop when the component is
    // disabled, its object deactivated, or destroyed. ----
    /// Starts a routine: it runs at once up to its first wait, then after Update each frame it wakes.
    void StartRoutine(Routine routine);
    /// Starts a routine under a name so StopRoutine(name) can find it.
    void StartRoutine(std::string_view name, Routine routine);
    /// Stops routines started under the name.
    void StopRoutine(std::string_view name);
    void StopAllRoutines();
    /// Number of routines still running on this component.
    std::size_t RunningRoutines() const;

    /// Calls fn after `delay` seconds of game time, under a name CancelInvoke can find.
    void Invoke(std::string_view name, float delay, std::function<void()> fn);
    /// Calls a method registered with RegisterMethod(name) after `delay` seconds of game time.
    void Invoke(std::string_view name, float delay);
    /// Calls fn after `delay` seconds, then every `rate` seconds (game time).
    void InvokeRepeating(std::string_view name, float delay, float rate, std::function<void()> fn);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;
    /// Names a method so it can be called by name (Invoke, SendMessage-style test commands).
    void RegisterMethod(std::string_view name, std::function<void()> fn);
    /// Calls a registered method by name; false when there is none.
    bool CallMethod(std::string_view name);

  protected:
    // Lifecycle hooks. Override what you need.
    /// Once, after injection and designer values, when the object is first active.
    virtual void Awake() {}
    /// Each time the component becomes enabled and active in hierarchy.
    virtual void OnEnable() {}
    /// Once, before the component's first Update.
    virtual void Start() {}
    // The frame loop walks a component for a callback only while it overrides it: these base
    // versions note that they were reached, and the component leaves that walk's list.
    /// Every frame.
    virtual void Update() { lacks_ |= kLacksUpdate; }
    /// Every frame, after every Update, routine and tween.
    virtual void LateUpdate() { lacks_ |= kLacksLateUpdate; }
    /// Every fixed physics step.
    virtual void FixedUpdate() { lacks_ |= kLacksFixedUpdate; }
    /// Each time the component stops being enabled and active.
    virtual void OnDisable() {}
    /// Once, when the component is destroyed (only if it was awake).
    virtual void OnDestroy() {}
    /// Designer-change callback: after designer values are loaded or changed.
    virtual void OnValidate() {}

    /// A component whose LateUpdate has nothing to do for a while (a state it waits in) says
    /// so: the frame loop then passes over it without touching it, keeping its place in the
    /// order, until it asks for the callback again. The wish holds across disable and enable.
    void SkipLateUpdate(bool skip);
    /// The same for Update.
    void SkipUpdate(bool skip);

  public:
    /// Physics: another collider entered a trigger this object takes part in.
    virtual void OnTriggerEnter(Component& /*otherCollider*/) {}
    virtual void OnTriggerExit(Component& /*otherCollider*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

  private:
    friend class GameObject;
    friend class Lifecycle;
    friend class SceneLoader;
    friend struct ComponentAccess;
    friend void Destroy(Component*, float);
    GameObject* object_ = nullptr;
    // The object's transform, kept here too: the frame's callbacks ask for it all the time and
    // reading it from the object cost a cache line (often a miss) each time.
    Transform* transform_ = nullptr;
    bool enabled_ = true;
    bool awake_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not
    bool destroying_ = false;
    bool pendingStart_ = false;
    // Slots in the frame loop's fixed, update and late lists (-1: not listed).
    std::int32_t listIndex_[3] = {-1, -1, -1};
    static constexpr std::uint8_t kLacksFixedUpdate = 1, kLacksUpdate = 2, kLacksLateUpdate = 4;
    std::uint8_t lacks_ = 0;  // callbacks this component was seen not to override
    std::uint8_t skips_ = 0;  // callbacks this component asked to be passed over for now
    struct Extras;            // routines, delayed calls, named methods (rarely used: kept apart)
    struct ExtrasDeleter {
        void operator()(Extras* e) const;
    };
    std::unique_ptr<Extras, ExtrasDeleter> extras_;
    Extras& GetExtras();
};

/// Position, rotation and scale, and the parent/child hierarchy.
class Transform final : public Component {
  public:
    std::string_view TypeName() const override { return "Transform"; }

    glm::vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const glm::vec3& p) {
        localPosition_ = p;
        Invalidate();
    }
    glm::quat LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const glm::quat& q) {
        localRotation_ = glm::normalize(q);
        Invalidate();
    }
    glm::vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(const glm::vec3& s) {
        localScale_ = s;
        Invalidate();
    }
    /// Local rotation as Euler angles in degrees (see docs/architecture.md for the order).
    glm::vec3 LocalEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& world);
    glm::quat Rotation() const;
    void SetRotation(const glm::quat& world);
    glm::vec3 EulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    /// World scale, approximated as the product of local scales (exact without skew).
    glm::vec3 LossyScale() const;

    glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }
    /// Turns the transform so its forward axis points along `forward`.
    void SetForward(const glm::vec3& forward);

    glm::mat4 LocalToWorldMatrix() const;
    glm::mat4 WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 TransformDirection(const glm::vec3& local) const { return Rotation() * local; }
    glm::vec3 InverseTransformDirection(const glm::vec3& world) const;
    /// Moves by a world-space offset (or local when `local`).
    void Translate(const glm::vec3& offset, bool local = false);
    /// Rotates by Euler degrees about local axes (or world axes when `world`).
    void Rotate(const glm::vec3& degrees, bool world = false);
    /// Turns forward towards a world point.
    void LookAt(const glm::vec3& worldPoint, const glm::vec3& up = glm::vec3(0, 1, 0));

    Transform* Parent() const { return parent_; }
    /// Reparents; keeps the world pose when `worldPositionStays`. Refuses cycles.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    std::size_t ChildCount() const { return children_.size(); }
    Transform* GetChild(std::size_t i) const { return children_[i]; }
    const std::vector<Transform*>& Children() const { return children_; }
    /// Child by name, or by a "a/b/c" path below this transform.
    Transform* Find(std::string_view path) const;
    std::size_t SiblingIndex() const;
    Transform* Root();
    bool IsChildOf(const Transform* other) const;
    /// "Root/Child/Leaf".
    std::string Path() const;

  private:
    friend class GameObject;
    friend class Scene;
    friend class Lifecycle;
    friend class SceneLoader;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;

    // The world pose is cached and recomputed on first use after a change to this transform
    // or one above it. A change marks only the transform itself: each cached pose carries a
    // stamp, unique across all transforms and new each time a pose is computed, and a child
    // remembers the stamp of the parent pose it was built on. Reading a pose brings the parent
    // up to date first and recomputes when either the local values changed or the parent's
    // stamp moved on, so turning a parent never walks (or loads) its children.
    mutable glm::mat4 world_{1.0f};
    mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable glm::vec3 lossyScale_{1.0f};
    mutable bool localDirty_ = true;
    mutable std::uint64_t stamp_ = 0;        // the cached pose's stamp
    mutable std::uint64_t parentStamp_ = 0;  // the parent pose's stamp it was computed from
    static inline std::uint64_t lastStamp_ = 0;
    void Invalidate() { localDirty_ = true; }
    void UpdateWorld() const;
};

/// An object of a scene: a name, a tag, a layer, an active flag and its components.
class GameObject final : public Handleable {
  public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int Layer() const { return layer_; }
    /// Layer 0..31; other values are clamped into range with a warning.
    void SetLayer(int layer);

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    /// Activates or deactivates; runs OnEnable/Awake or OnDisable on the subtree as needed.
    void SetActive(bool active);

    Transform& transform() const { return *transform_; }
    Scene* GetScene() const { return scene_; }

    /// Adds a component; on an active object its Awake and OnEnable run at once.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *component;
        AttachComponent(std::move(component));
        return ref;
    }
    /// Adds a component built elsewhere (the scene loader).
    Component& AttachComponent(std::unique_ptr<Component> component, bool runLifecycle = true);

    /// The first component that is a T (not being destroyed), or null. The answer is kept per
    /// type until the object's component list changes, so repeated lookups cast nothing.
    template <class T>
    T* GetComponent() const {
        const void* key = &LookupKey<T>::tag;
        for (const Lookup& l : lookups_)
            if (l.key == key) return static_cast<T*>(l.found);
        T* found = nullptr;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) {
                found = t;
                break;
            }
        lookups_.push_back({key, found});
        return found;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) out.push_back(t);
    }
    /// First match on this object or below it, depth-first; skips inactive objects unless asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : transform_->children_)
            if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    /// First match on this object or its parents, nearest first.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const Transform* t = transform_; t; t = t->parent_) {
            const GameObject& o = t->gameObject();
            if (!includeInactive && !o.ActiveInHierarchy()) continue;
            if (auto* c = o.GetComponent<T>()) return c;
        }
        return nullptr;
    }
    /// Every match on this object and below it, in hierarchy order (depth-first, pre-order).
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchy()) return;
        GetComponents<T>(out);
        for (Transform* child : transform_->children_)
            child->gameObject().GetComponentsInChildren<T>(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    /// True once Destroy() was asked for.
    bool IsDestroying() const { return destroying_; }

    /// Grows whenever any object anywhere changes parent, gains or loses a component, or is
    /// activated, deactivated, enabled or disabled: caches built from the hierarchy (UI
    /// layout) compare it to know they are still current.
    static std::uint64_t StructureVersion() { return structureVersion_; }
    /// Grows whenever any object's layer is set: per-step work that follows layers (the
    /// physics world's colliders) checks them only after it moved.
    static std::uint64_t LayerVersion() { return layerVersion_; }

  private:
    static inline std::uint64_t structureVersion_ = 0;
    static inline std::uint64_t layerVersion_ = 0;
    template <class T>
    struct LookupKey {
        static constexpr char tag = 0;  // one address per looked-up type
    };
    struct Lookup {
        const void* key;
        void* found;  // a T* for the key's T, or null
    };
    /// The component list or a component's destroying mark changed: lookups ask again.
    void ForgetLookups() const { lookups_.clear(); }
    friend void Destroy(Component*, float);
    friend void DestroyImmediate(Component*);
    friend class Scene;
    friend class Lifecycle;
    friend class SceneLoader;
    friend class Component;
    friend class Transform;
    friend void DontDestroyOnLoad(GameObject*);
    friend void Destroy(GameObject*, float);
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool destroying_ = false;
    Scene* scene_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    mutable std::vector<Lookup> lookups_;  // GetComponent answers by type
    std::size_t ownedIndex_ = 0;           // slot in the owning scene's object list
    std::uint32_t teardownIndex_ = 0;      // place in the pre-order list of a teardown under way
    std::string fileId_;                   // the "#id" it is registered under in its scene, if any
};

template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return object_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return object_->GetComponentInParent<T>(includeInactive);
}
template <class T>
void Component::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    object_->GetComponentsInChildren<T>(out, includeInactive);
}

/// A bit per layer 0..31.
struct LayerMask {
    std::uint32_t value = 0;
    bool Contains(int layer) const { return layer >= 0 && layer < 32 && (value >> layer) & 1u; }
    static LayerMask Everything() { return {0xFFFFFFFFu}; }
};

/// A template file (assets/templates/<name>.json) that can be copied into the scene.
struct Template {
    std::string name;
    bool Valid() const { return !name.empty(); }
};

// ---- Creation and destruction -------------------------------------------------------------

/// Makes a new empty object in the active scene (or under `parent`); it is active at once.
GameObject& CreateObject(std::string name, Transform* parent = nullptr);
/// Destroys at the end of the frame (after `delay` seconds of game time when given).
void Destroy(GameObject* object, float delay = 0.0f);
void Destroy(Component* component, float delay = 0.0f);
/// Destroys now. Refused (deferred instead) while the object's own callbacks are running.
void DestroyImmediate(GameObject* object);
void DestroyImmediate(Component* component);
/// Moves a root object to the scene that survives single-mode scene loads.
void DontDestroyOnLoad(GameObject* object);

/// Euler degrees (x pitch, y yaw, z roll; applied z, then x, then y) to a rotation.
glm::quat EulerToQuat(const glm::vec3& degrees);
/// A rotation to Euler degrees, each in [0, 360).
glm::vec3 QuatToEuler(const glm::quat& q);

}  // namespace engine
