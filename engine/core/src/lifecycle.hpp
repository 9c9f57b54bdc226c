#pragma once
// Internal: the lists the frame loop walks and the functions that run lifecycle callbacks in
// their documented order. Only the engine's own sources include this.
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/routine.hpp"

namespace engine {

struct RoutineEntry {
    Routine::Handle handle;
    std::string name;
    bool stopped = false;
};

struct InvokeEntry {
    std::string name;
    double nextTime = 0.0;
    float rate = -1.0f;  // < 0: once
    std::function<void()> fn;
    bool cancelled = false;
};

struct Component::Extras {
    std::vector<RoutineEntry> routines;
    std::vector<InvokeEntry> invokes;
    std::vector<std::pair<std::string, std::function<void()>>> methods;
    bool scheduled = false;  // listed in Lifecycle::scheduled
};

struct DestroyRequest {
    Ref<GameObject> object;
    Ref<Component> component;
    double at = 0.0;
};

class Lifecycle {
public:
    // The frame loop's lists.
    static inline std::vector<Component*> updateList;  // started, enabled, active; may hold nulls
    static inline std::size_t updateHoles = 0;
    static inline int walking = 0;  // >0 while a loop walks updateList
    static inline std::vector<Ref<Component>> pendingStart;
    static inline std::vector<Ref<Component>> scheduled;  // components with routines or invokes
    static inline std::vector<DestroyRequest> destroyQueue;
    static inline std::vector<const Component*> running;  // callbacks and routines in progress

    /// An object became active in hierarchy (or its scene went live): Awake and OnEnable, pre-order.
    static void ActivateTree(GameObject& root);
    /// An object stops being active in hierarchy: OnDisable, pre-order.
    static void DeactivateTree(GameObject& root);
    static void AwakeAndEnable(Component& c);
    static void EnableNow(Component& c);
    static void DisableNow(Component& c);
    static bool IsLive(const GameObject& o);

    static void DestroyObjectNow(GameObject& o);
    static void DestroyComponentNow(Component& c);
    static bool IsRunningInside(const GameObject& o);

    static void RunStarts();
    static void RunUpdate();
    static void RunLateUpdate();
    static void RunFixedUpdate();
    static void RunRoutinesAndInvokes();
    static void ProcessDestroyQueue(bool all);
    static void StopRoutines(Component& c);
    static void Reset();

    struct Running {
        explicit Running(const Component& c) { running.push_back(&c); }
        ~Running() { running.pop_back(); }
    };

private:
    static void AddToUpdate(Component& c);
    static void RemoveFromUpdate(Component& c);
    static void Compact();
    static bool Advance(Routine::Handle h);
};

}  // namespace engine
