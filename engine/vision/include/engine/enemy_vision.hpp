#pragma once
// Enemy vision: a cone of sight on a scene object, looking for one target object (found by
// tag). States and timers are described in docs/vision.md:
//
//   Idle --(target in the cone, in range, not blocked)--> Alert           [alert callback]
//   Alert --(seen for detectTime)--> Chase                                 [detect callback]
//   Alert --(sight lost)--> Idle
//   Chase: turns to and moves towards the target; sight regained after a loss [detect]
//   Chase --(not seen for loseSightTime)--> Idle
//   any live state: the target comes within touchRange                   [touch, once per entry]
//   Kill() --> Dead                                                         [death], switched off
//
// Every frame the target is seen the seen callback runs. Switched off (disabled), the vision
// runs nothing, calls nothing and reports that it is not chasing.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <string_view>
#include <vector>

#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace engine {

/// A list of callbacks; removal is safe while the list is being called.
template <class... Args>
class VisionCallbacks {
  public:
    using Fn = std::function<void(Args...)>;
    /// Adds a callback; returns its id (never 0).
    std::uint32_t Add(Fn fn) {
        entries_.push_back({next_, std::move(fn)});
        return next_++;
    }
    /// Removes a callback by id.
    void Remove(std::uint32_t id) {
        if (id == 0) return;
        if (firing_ > 0) {
            // The firing walks by index and entries removed in it read 0 until it compacts:
            // mark only, found by a plain search (the marked ones break the id order).
            auto at = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
            if (at == entries_.end()) return;
            at->id = 0;
            at->fn = nullptr;
            return;
        }
        // Outside a firing nothing removed is left over and, as ids only grow and compaction
        // keeps the order, the entries are sorted by id: a removal goes straight to its entry
        // instead of walking the list (a teardown removes every callback), and dropping it is
        // the whole compaction.
        auto at = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [](const Entry& e, std::uint32_t v) { return e.id < v; });
        if (at != entries_.end() && at->id == id) entries_.erase(at);
    }
    /// Number of callbacks.
    std::size_t Count() const {
        std::size_t n = 0;
        for (const auto& e : entries_) n += e.id != 0;
        return n;
    }
    /// Calls each callback in the order added.
    void Invoke(Args... args) {
        ++firing_;
        const std::size_t n = entries_.size();
        for (std::size_t i = 0; i < n && i < entries_.size(); ++i)
            if (entries_[i].id != 0) entries_[i].fn(args...);
        if (--firing_ == 0) Compact();
    }
    /// Starts fetching the callbacks' storage, for a caller that fires them a little later:
    /// it sits apart from its owner, so the first firing would otherwise wait for memory.
    void Prefetch() const {
        if (!entries_.empty()) __builtin_prefetch(entries_.data());
    }

  private:
    void Compact() {
        std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
    }
    struct Entry {
        std::uint32_t id;
        Fn fn;
    };
    // In the object memory beside the vision that fires them every frame it sees.
    std::vector<Entry, ObjectMemory::Allocator<Entry>> entries_;
    std::uint32_t next_ = 1;
    int firing_ = 0;
};

enum class VisionState { Idle, Alert, Chase, Dead };

class EnemyVision : public Component {
  public:
    WF_COMPONENT("Engine::EnemyVision")

    // The members are laid out in the order a frame reads them: what every frame's sight test
    // reads (the values below, the state further down, the seen callback) comes first and
    // fits in a cache line or two; what only a state change, a chase or a search for the
    // target reads comes after. A level of thousands of ghosts is far larger than the cache,
    // so each line a vision's frame touches is a miss.

    // ---- designer values ----
    float viewAngle = 90.0f;     ///< full cone angle, degrees, about the forward axis (horizontal)
    float viewRange = 6.0f;      ///< how far it sees (units)
    float eyeHeight = 1.0f;      ///< eye above the object's position (units)
    float targetHeight = 1.0f;   ///< aim point above the target's position (units)
    LayerMask obstacleMask{};    ///< layers that block sight
    float detectTime = 0.5f;     ///< seconds of sight in Alert before it detects
    float loseSightTime = 2.0f;  ///< seconds without sight in Chase before it gives up
    float touchRange = 1.0f;     ///< horizontal distance that counts as a touch (units)

  private:
    Ref<Transform> target_;
    VisionState state_ = VisionState::Idle;
    float alertTimer_ = 0.0f;
    float lostTimer_ = 0.0f;
    float retargetTimer_ = 0.0f;
    bool seeing_ = false;
    bool touching_ = false;
    bool lostSight_ = false;
    bool switchedOn_ = false;  // between OnEnable and OnDisable: active and enabled
    int syncedState_ = -1;     // the state SyncLateUpdate last acted on (none yet)

  public:
    // ---- callbacks ----
    VisionCallbacks<glm::vec3, int> onSeen;  ///< target position, whole distance (every frame seen)

    // ---- designer values read on a state change, a chase or a search ----
    std::string targetTag = "Player";
    float chaseSpeed = 3.0f;     ///< units per second while chasing
    float turnSpeed = 360.0f;    ///< degrees per second while chasing
    float stopDistance = 0.5f;   ///< the chase stops closing in at this distance (units)
    Ref<GameObject> visionCone;  ///< the visible cone (may be empty)

    void Fields(FieldVisitor& v) override;

    // ---- callbacks of state changes ----
    VisionCallbacks<> onDeath;
    VisionCallbacks<glm::vec3> onAlert;        ///< target position
    VisionCallbacks<glm::vec3, int> onDetect;  ///< target position, whole distance
    VisionCallbacks<glm::vec3> onTouch;        ///< target position

    /// The current state.
    VisionState State() const { return state_; }
    /// Name of the current state: "Idle", "Alert", "Chase" or "Dead".
    std::string_view StateName() const;
    /// True while switched on and chasing.
    bool IsChasing() const { return state_ == VisionState::Chase && IsActiveAndEnabled(); }
    /// True when the target was seen in the last update.
    bool SeesTarget() const { return seeing_; }
    /// The object of the visible cone, or null.
    GameObject* VisionCone() const { return visionCone.Get(); }
    /// Shows or hides the visible cone.
    void SetConeVisible(bool visible);
    /// Sets the target directly (otherwise the first active object tagged `targetTag`).
    void SetTarget(Transform* target) { target_.Reset(target); }
    /// The target being watched, or null.
    Transform* Target() const { return target_.Get(); }
    /// Ends the vision: death callback, state Dead, switched off.
    void Kill();
    /// True when a point (world) is inside the cone and range, ignoring obstacles.
    bool InCone(const glm::vec3& point) const;
    /// How far along a horizontal direction (world, need not be unit) a target standing level
    /// with this object is seen: the range less the height between eye and aim point, cut
    /// short where the ray sight would cast to it meets an obstacle. The angle is not checked:
    /// pass directions inside the cone. This is what the drawn cone is made of, so what the
    /// player sees on the floor is what the vision sees.
    float SightReach(const glm::vec3& flatDirection) const;
    /// The object's forward axis flattened onto the ground (unit), or +z when it points straight up.
    glm::vec3 FlatForward() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;

  private:
    bool LineOfSight(const glm::vec3& eye, const glm::vec3& aim, float distance) const;
    // Distance along eye->aim to the first obstacle, or `distance` when the way is clear.
    float ClearDistance(const glm::vec3& eye, const glm::vec3& aim, float distance) const;
    Transform* FindTarget();
    // After a state change: asks for LateUpdate exactly while chasing (the only state it does
    // anything in), and tells the drawn cone.
    void SyncLateUpdate();
};

/// Registers "Engine::EnemyVision" for scene files.
void RegisterVisionComponents();

}  // namespace engine

WF_ENUM_NAMES(engine::VisionState, {"Idle", engine::VisionState::Idle}, {"Alert", engine::VisionState::Alert},
              {"Chase", engine::VisionState::Chase}, {"Dead", engine::VisionState::Dead});
