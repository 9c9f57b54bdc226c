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
    // The routine's wait, copied from its frame when the scheduler last looked at it: while it
    // says the wait cannot be over, the frame (a cache miss each, at thousands of routines that
    // wait seconds) is not loaded. Only a resume changes the frame's wait, and every resume is
    // followed by a fresh copy; None means "not known": look at the frame.
    double wakeAt = 0.0;
    long long suspendedFrame = 0;
    WaitKind wait = WaitKind::None;
    bool stopped = false;
};  // 32 bytes: a component's first two routines share a cache line

struct InvokeEntry {
    std::string name;
    double nextTime = 0.0;
    float rate = -1.0f;  // < 0: once
    std::function<void()> fn;
    bool cancelled = false;
};

struct Component::Extras {
    // In the object memory beside their component: the scheduler reads them every frame.
    static void* operator new(std::size_t size) { return ObjectMemory::Allocate(size); }
    static void operator delete(void* p) noexcept { ObjectMemory::Free(p); }

    std::vector<RoutineEntry, ObjectMemory::Allocator<RoutineEntry>> routines;
    // The names of the routines started under one, apart: only StopRoutine(name) reads them. A
    // name leaves with its routine's frame (a later frame may reuse the address).
    std::vector<std::pair<Routine::Handle, std::string>> routineNames;
    std::vector<InvokeEntry> invokes;
    std::vector<std::pair<std::string, std::function<void()>>> methods;
    bool scheduled = false;  // listed in Lifecycle::scheduled
    std::size_t scheduledAt = 0;  // its place there while listed (kept up when the list closes up)
};

struct DestroyRequest {
    Ref<GameObject> object;
    Ref<Component> component;
    double at = 0.0;
};

/// One of the frame loop's callback lists (see Lifecycle::lists).
struct UpdateList {
    std::vector<Component*> items;  // may hold nulls
    // Per item: the component asked to be passed over. Kept beside the pointers so a walk
    // skips it without loading the component (at thousands of idle ones, a cache miss each).
    std::vector<std::uint8_t> skip;
    std::size_t holes = 0;
    int walking = 0;  // >0 while a loop walks this list
};

class Lifecycle {
  public:
    // The frame loop's lists of started, enabled and active components, one per callback
    // (fixed, update, late), each holding only components that override it. Removal leaves a
    // hole; a list is compacted once after each walk of it (or when holes outnumber members
    // outside a walk), so tearing down a scene costs one pass, not one pass per component.
    enum ListKind { kFixedList = 0, kUpdateList = 1, kLateList = 2 };
    /// A component with routines or delayed calls, as the scheduler lists it. The raw pointers
    /// skip the handle table's lookup each frame; the component's destructor clears them.
    struct ScheduledEntry {
        Component* component = nullptr;
        Component::Extras* extras = nullptr;
    };
    static inline UpdateList lists[3];
    static inline std::vector<Ref<Component>> pendingStart;
    static inline std::vector<ScheduledEntry> scheduled;  // components with routines or invokes
    static inline std::vector<DestroyRequest> destroyQueue;
    static inline std::vector<const Component*> running;  // callbacks and routines in progress

    /// An object became active in hierarchy (or its scene went live): Awake and OnEnable, pre-order.
    static void ActivateTree(GameObject& root);
    /// An object stops being active in hierarchy: OnDisable, pre-order. A teardown passes its
    /// pre-order list of the subtree, which the walk only reads ahead in (see PrefetchAhead).
    static void DeactivateTree(GameObject& root, const std::vector<GameObject*>* order = nullptr);
    /// Asks for the memory of the objects a few places after `i` in `list` (from the back
    /// when `backwards`): the objects, their component arrays, their components.
    static void PrefetchAhead(const std::vector<GameObject*>& list, std::size_t i, bool backwards);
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
    /// The name a routine was started under ("" for none).
    static std::string_view RoutineName(const Component::Extras& ex, Routine::Handle h);
    /// Lists a component for the scheduler (once; its extras exist).
    static void Schedule(Component& c);
    /// A component is being freed: its scheduler entry reads as gone.
    static void ForgetScheduled(Component& c);
    static void Reset();
    /// A component asks to be passed over (or walked again) in the list of `kind`.
    static void SetSkipped(Component& c, ListKind kind, bool skip);
    /// A component is being freed: its list slots become holes.
    static void ForgetListed(Component& c);
    template <ListKind kind, class Call>
    static void Walk(Call&& call);

    struct Running {
        explicit Running(const Component& c) { running.push_back(&c); }
        ~Running() { running.pop_back(); }
    };

  private:
    static void AddToUpdate(Component& c);
    static void RemoveFromUpdate(Component& c);
    static void RemoveFromList(UpdateList& list, Component& c, int kind);
    static void Compact(int kind);
    static bool Advance(Routine::Handle h);
    static bool MayBeDue(const RoutineEntry& e, long long frame);
    static void FreeFrame(Component::Extras& ex, RoutineEntry& e);
    static void PrefetchScheduled(std::size_t i, std::size_t n, long long frame);
    static void PrefetchListed(const UpdateList& list, std::size_t i, std::size_t n);
};

}  // namespace engine
