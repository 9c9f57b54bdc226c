#pragma once
// The physics system: one physics world per Engine, driven from the frame loop's FixedStep
// stage, and the queries game code calls (engine::Physics).
//
// Installation: the first PhysicsSystem::Get() while an Engine runs creates the system and
// registers its hooks on that Engine (colliders call it when they are first enabled, so a
// scene with physics needs nothing else). Install(engine) does the same explicitly. The system
// lives until that Engine is destroyed; a later Engine gets a fresh world.
//
// Each fixed step (after every FixedUpdate):
//   1. joints whose bodies are in the world are built;
//   2. moved transforms are pushed in: static and kinematic colliders follow their transforms,
//      dynamic bodies are placed where game code moved them, MovePosition targets are set;
//   3. the world steps by Time::FixedDeltaTime();
//   4. dynamic bodies (and kinematic ones moved by MovePosition) write their poses back;
//   5. trigger events go to every enabled component of BOTH objects (the trigger's first),
//      skipping components destroyed or disabled meanwhile and objects that are inactive.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/physics/types.hpp"
#include "engine/physics/world.hpp"

namespace engine {

class Engine;
class Collider;
class Rigidbody;
class CharacterJoint;

/// A query hit as game code sees it.
struct RaycastHit {
    glm::vec3 point{0.0f};   ///< world position of the hit (m)
    glm::vec3 normal{0.0f};  ///< surface normal at the hit
    float distance = 0.0f;   ///< from the origin along the direction (m)
    Ref<Collider> colliderRef;

    /// The collider hit (null once it has been destroyed).
    Collider* collider() const { return colliderRef.Get(); }
    /// The transform of the collider's object (null once it has been destroyed).
    Transform* transform() const;
    /// The rigid body of the collider hit, if any.
    Rigidbody* rigidbody() const;
};

class PhysicsSystem {
  public:
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;
    ~PhysicsSystem();

    /// The running Engine's system, created and installed on first use.
    static PhysicsSystem& Get();
    /// The current system, or null when none exists (no collider was ever enabled).
    static PhysicsSystem* Current();
    /// Creates the system for `engine` now (idempotent) and returns it.
    static PhysicsSystem& Install(Engine& engine);

    /// The world underneath (for tools and tests).
    physics::World& World() { return world_; }
    /// Changes with every new world, so components can tell a stale id.
    std::uint64_t Epoch() const { return epoch_; }

    /// Sets whether layers a and b (0..31) collide (contacts, triggers, walkers).
    void SetLayerCollision(int a, int b, bool collide);
    /// Whether layers a and b collide.
    bool LayersCollide(int a, int b) const;
    /// Applies a "layerCollisions" list ([{"a": "Player", "b": 9, "collide": false}, ...];
    /// layers by number or by build-file name). On a bad entry nothing is changed and the
    /// returned text names `source` and the entry; empty on success.
    std::string ApplyLayerCollisions(const nlohmann::json& list, const std::string& source);
    /// Reads "layerCollisions" from a build file (assets/build.json by default at install);
    /// a missing file or member changes nothing. Returns an error text as above.
    std::string LoadLayerCollisions(const std::filesystem::path& buildFile);
    /// The same for assets/build.json at install, from the build list's own reading of it when
    /// that is this file (one parse of the build file per start).
    std::string LoadBuildLayerCollisions();

    /// One fixed step as described above (the FixedStep hook calls it).
    void FixedStep();
    /// Number of colliders in the world through components.
    std::size_t ColliderCount() const { return colliders_.size(); }

    /// The collider component a world collider belongs to, or null.
    Collider* ColliderOf(physics::ColliderId id) const;

    // ---- internal: component registration ----
    /// Puts a collider component into the world (its OnEnable).
    void AddCollider(Collider& c);
    /// Takes it out (its OnDisable/OnDestroy).
    void RemoveCollider(Collider& c);
    /// Registers a collider whose world object the component made itself (the walker).
    void AdoptCollider(Collider& c, physics::ColliderId id);
    /// Re-attaches the bodies of the colliders on `object` and below it.
    void RefreshBodies(GameObject& object);
    void AddBody(Rigidbody& rb);
    void RemoveBody(Rigidbody& rb);
    void AddJoint(CharacterJoint& j);
    void RemoveJoint(CharacterJoint& j);
    /// The user id a component carries in the world.
    static std::uint64_t UserIdOf(const Component& c);

    /// Scratch storage of the queries (kept so steady-state queries allocate nothing).
    std::vector<physics::Hit>& ScratchHits() { return scratchHits_; }
    std::vector<physics::ColliderId>& ScratchIds() { return scratchIds_; }

  private:
    PhysicsSystem();
    void HookInto(Engine& engine);
    void AttachBody(Collider& c);
    void PushPoses();
    // Starts fetching what the push of the colliders after the i-th will read.
    void PrefetchPushAhead(std::size_t i) const;
    // The same for the walks over the rigid bodies.
    void PrefetchBodyAhead(std::size_t i) const;
    void ReadBack();
    void Deliver(const physics::TriggerEvent& e);
    void SendTo(GameObject& target, Component& other, physics::TriggerPhase phase);
    template <class T>
    static void SwapRemove(std::vector<T*>& list, T& item);

    physics::World world_;
    std::uint64_t epoch_;
    Engine* engine_ = nullptr;
    std::vector<Collider*> colliders_;
    std::uint64_t seenLayerVersion_ = ~0ull;  // GameObject::LayerVersion() at the last push
    std::vector<Rigidbody*> bodies_;
    std::vector<CharacterJoint*> joints_;
    std::vector<Ref<Component>> scratchTargets_;
    std::vector<physics::Hit> scratchHits_;
    std::vector<physics::ColliderId> scratchIds_;
};

/// Queries for game code. Masks select layers (bit i = layer i); triggers are hit unless
/// `hitTriggers` is false. Once the result vectors have grown, queries allocate nothing.
class Physics {
  public:
    /// Closest hit along a ray within maxDistance (m); false on a miss (out untouched).
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                        LayerMask mask, RaycastHit& out, bool hitTriggers = true);
    /// Every hit along the ray, nearest first, into `out` (cleared first); returns the count.
    static std::size_t RaycastAll(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                  LayerMask mask, std::vector<RaycastHit>& out, bool hitTriggers = true);
    /// Closest hit of a sphere (radius m) swept along the direction; colliders the sphere
    /// starts inside are skipped; distance is how far the centre travelled.
    static bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction,
                           float maxDistance, LayerMask mask, RaycastHit& out, bool hitTriggers = true);
    /// The colliders overlapping a sphere (each once) into `out` (cleared first); returns the count.
    static std::size_t OverlapSphere(const glm::vec3& center, float radius, LayerMask mask,
                                     std::vector<Collider*>& out, bool hitTriggers = true);
    /// The world-space box around the collider's shape as queries see it now; false while it
    /// is not in the world (min, max untouched).
    static bool Bounds(const Collider& collider, glm::vec3& min, glm::vec3& max);
    /// Sets whether layers a and b collide (see PhysicsSystem::SetLayerCollision).
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    /// World gravity (m/s^2).
    static glm::vec3 Gravity();
    /// Sets world gravity (m/s^2).
    static void SetGravity(const glm::vec3& gravity);
};

}  // namespace engine
