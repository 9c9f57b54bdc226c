#include "lifecycle.hpp"

#include <algorithm>
#include <typeinfo>

#include "engine/console.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"

namespace engine {

// Game time sums float frame steps; a wait that ends "at" 0.3 s must not slip a frame on rounding.
constexpr double kTimeEpsilon = 1e-5;

namespace {
// A hint to load memory a walk will soon read; it never faults, so stale addresses are harmless.
inline void Prefetch(const void* p) {
    __builtin_prefetch(p, 0, 3);
}
}  // namespace

bool Lifecycle::IsLive(const GameObject& o) {
    return o.scene_ && o.scene_->IsLoaded();
}

namespace {
// The walks below snapshot each object's children and components before calling into them,
// because callbacks may add, reparent or destroy things. The snapshots share one growing
// buffer each instead of a vector per object (a level's load and teardown walk every
// object): a walk appends its snapshot, reads it by index (a nested walk started from a
// callback appends after it and may move the storage) and cuts it off again when done.
template <class T>
class Snapshot {
  public:
    template <class Range, class Make>
    Snapshot(const Range& items, Make make) : buffer_(Buffer()), begin_(buffer_.size()) {
        for (const auto& item : items) buffer_.push_back(make(item));
        end_ = buffer_.size();
    }
    ~Snapshot() { buffer_.resize(begin_); }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    std::size_t size() const { return end_ - begin_; }
    const T& operator[](std::size_t i) const { return buffer_[begin_ + i]; }

  private:
    // The buffer itself never moves (only its storage does), so a walk holds it by reference
    // rather than passing its static's guard for every item.
    static std::vector<T>& Buffer() {
        // Never freed: a teardown running from a static destructor at exit may still walk.
        static auto* buffer = new std::vector<T>();
        return *buffer;
    }
    std::vector<T>& buffer_;
    std::size_t begin_;
    std::size_t end_;
};

// Pre-order walk over the objects of a subtree that are active in hierarchy.
template <class Fn>
void WalkActive(GameObject& o, Fn&& fn) {
    if (!o.ActiveSelf()) return;
    fn(o);
    // Handles, not pointers: a callback may destroy a child at once, and the walk must then
    // pass over it without reading it.
    const Snapshot<Ref<GameObject>> children(o.transform().Children(),
                                             [](Transform* t) { return Ref<GameObject>(&t->gameObject()); });
    for (std::size_t i = 0; i < children.size(); ++i) {
        GameObject* child = children[i].Get();
        if (child && child->transform().Parent() == &o.transform()) WalkActive(*child, fn);
    }
}

template <class Fn>
void ForEachComponent(GameObject& o, Fn&& fn) {
    // Callbacks may add components; walk the ones there at the start, re-checking handles.
    const Snapshot<Ref<Component>> list(o.Components(),
                                        [](const auto& c) { return Ref<Component>(c.get()); });
    for (std::size_t i = 0; i < list.size(); ++i)
        if (Component* c = list[i].Get()) fn(*c);
}
}  // namespace

void Lifecycle::ActivateTree(GameObject& root) {
    Ref<GameObject> keep(&root);
    WalkActive(root, [](GameObject& o) {
        ForEachComponent(o, [&](Component& c) {
            if (&c.gameObject() != &o || !o.ActiveInHierarchy()) return;
            AwakeAndEnable(c);
        });
    });
}

void Lifecycle::DeactivateTree(GameObject& root, const std::vector<GameObject*>* order) {
    // The root itself may be inactive now (that is why we are here): walk it regardless.
    // A teardown passes its pre-order list of the subtree: each visit then asks for the memory
    // of the objects a few places further on, so their cache misses overlap with this one's
    // callbacks. The list is read only while no hierarchy changed since it was made: a callback
    // that destroys a listed object at once leaves its entry dangling.
    const std::uint64_t listed = GameObject::structureVersion_;
    auto visit = [order, listed](GameObject& o) {
        if (order && GameObject::structureVersion_ == listed && o.teardownIndex_ < order->size() &&
            (*order)[o.teardownIndex_] == &o)
            PrefetchAhead(*order, o.teardownIndex_, false);
        ForEachComponent(o, [](Component& c) {
            if (c.enabledCalled_) DisableNow(c);
        });
    };
    visit(root);
    const Snapshot<Ref<GameObject>> children(root.transform().Children(),
                                             [](Transform* t) { return Ref<GameObject>(&t->gameObject()); });
    // A level root's children are most of the level: without a list to read ahead in, fetch
    // the children a few steps ahead, so their cache misses overlap with this one's callbacks.
    const std::size_t n = children.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!order && i + 4 < n) {
            if (GameObject* g = children[i + 4].Get()) {
                Prefetch(g);
                Prefetch(&g->components_);
            }
        }
        if (GameObject* child = children[i].Get()) WalkActive(*child, visit);
    }
}

void Lifecycle::PrefetchAhead(const std::vector<GameObject*>& list, std::size_t i, bool backwards) {
    // Three stages, each reading only what an earlier one fetched: the object (and its list's
    // header) 8 places on, its component array 4 on, its components and children 2 on.
    const std::size_t n = list.size();
    auto at = [&](std::size_t k) -> GameObject* {
        if (k >= n) return nullptr;
        return list[backwards ? n - 1 - k : k];
    };
    if (GameObject* g = at(i + 8)) {
        Prefetch(g);
        Prefetch(&g->components_);
    }
    if (GameObject* g = at(i + 4)) Prefetch(g->components_.data());
    if (GameObject* g = at(i + 2))
        for (const auto& c : g->components_) Prefetch(c.get());
}

void Lifecycle::AwakeAndEnable(Component& c) {
    if (c.destroying_) return;
    Ref<Component> self(&c);
    if (!c.awake_) {
        c.awake_ = true;
        Running guard(c);
        c.Awake();
    }
    if (self && c.enabled_ && !c.enabledCalled_ && c.object_->ActiveInHierarchy()) EnableNow(c);
}

void Lifecycle::EnableNow(Component& c) {
    // Transform is final, so asking for its exact type is the same test as a cast, without a
    // walk of every other component's class graph (a level load asks it of each component).
    if (typeid(c) == typeid(Transform)) return;
    c.enabledCalled_ = true;
    if (!c.started_) {
        if (!c.pendingStart_) {
            c.pendingStart_ = true;
            pendingStart.emplace_back(&c);
        }
    } else {
        AddToUpdate(c);
    }
    Running guard(c);
    c.OnEnable();
}

void Lifecycle::DisableNow(Component& c) {
    c.enabledCalled_ = false;
    RemoveFromUpdate(c);
    StopRoutines(c);
    Running guard(c);
    c.OnDisable();
}

namespace {
constexpr std::uint8_t kLacksBit[3] = {1, 2, 4};  // Component::kLacks* by list kind
}

void Lifecycle::AddToUpdate(Component& c) {
    for (int k = 0; k < 3; ++k) {
        if ((c.lacks_ & kLacksBit[k]) || c.listIndex_[k] >= 0) continue;
        auto& items = lists[k].items;
        c.listIndex_[k] = static_cast<std::int32_t>(items.size());
        items.push_back(&c);
        lists[k].skip.push_back(static_cast<std::uint8_t>(c.skips_ & kLacksBit[k]));
    }
}

void Lifecycle::SetSkipped(Component& c, ListKind kind, bool skip) {
    const std::uint8_t bit = kLacksBit[kind];
    c.skips_ = static_cast<std::uint8_t>(skip ? (c.skips_ | bit) : (c.skips_ & ~bit));
    if (const std::int32_t at = c.listIndex_[kind]; at >= 0)
        lists[kind].skip[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(c.skips_ & bit);
}

void Lifecycle::RemoveFromList(UpdateList& list, Component& c, int kind) {
    const std::int32_t at = c.listIndex_[kind];
    if (at < 0) return;
    list.items[static_cast<std::size_t>(at)] = nullptr;
    c.listIndex_[kind] = -1;
    ++list.holes;
    // Outside a walk, compact only once holes dominate: a mass removal stays linear.
    if (list.walking == 0 && list.holes * 2 > list.items.size()) Compact(kind);
}

void Lifecycle::RemoveFromUpdate(Component& c) {
    for (int k = 0; k < 3; ++k) RemoveFromList(lists[k], c, k);
}

void Lifecycle::ForgetListed(Component& c) {
    for (int k = 0; k < 3; ++k) {
        const std::int32_t at = c.listIndex_[k];
        if (at < 0) continue;
        lists[k].items[static_cast<std::size_t>(at)] = nullptr;
        ++lists[k].holes;
        c.listIndex_[k] = -1;
    }
}

void Lifecycle::Compact(int kind) {
    UpdateList& list = lists[kind];
    if (list.holes == 0 || list.walking > 0) return;
    std::size_t w = 0;
    for (std::size_t r = 0; r < list.items.size(); ++r) {
        Component* c = list.items[r];
        if (!c) continue;
        c->listIndex_[kind] = static_cast<std::int32_t>(w);
        list.skip[w] = list.skip[r];
        list.items[w++] = c;
    }
    list.items.resize(w);
    list.skip.resize(w);
    list.holes = 0;
}

void Lifecycle::StopRoutines(Component& c) {
    if (!c.extras_) return;
    for (auto& r : c.extras_->routines) r.stopped = true;
    // Frames are freed here unless one of them is running right now (a routine that stops
    // itself): those go when the scheduler next walks the list.
    if (std::find(running.begin(), running.end(), &c) != running.end()) return;
    for (auto& r : c.extras_->routines)
        if (r.handle) {
            r.handle.destroy();
            r.handle = {};
        }
    c.extras_->routines.clear();
    c.extras_->routineNames.clear();
}

std::string_view Lifecycle::RoutineName(const Component::Extras& ex, Routine::Handle h) {
    for (const auto& [handle, name] : ex.routineNames)
        if (handle == h) return name;
    return {};
}

void Lifecycle::FreeFrame(Component::Extras& ex, RoutineEntry& e) {
    if (!ex.routineNames.empty())
        std::erase_if(ex.routineNames, [h = e.handle](const auto& n) { return n.first == h; });
    e.handle.destroy();
    e.handle = {};
}

bool Lifecycle::IsRunningInside(const GameObject& o) {
    for (const Component* c : running)
        if (c->transform().IsChildOf(&o.transform())) return true;
    return false;
}

void Lifecycle::DestroyObjectNow(GameObject& o) {
    Ref<GameObject> self(&o);
    // The whole subtree is going: mark it before any callback, so OnDisable handlers can tell
    // a teardown from a plain disable and skip rebuilding what is about to vanish (physics
    // bodies, layouts), which made tearing down a scene cost a rebuild per component.
    // The same walk lists the subtree pre-order for the passes below; it is listed again only
    // if callbacks changed some hierarchy (each pass over a big level's objects misses the
    // cache on every one of them). Handles ride along: a callback may destroy a listed object
    // at once, and the walk must then pass over it without reading it.
    std::vector<GameObject*> subtree;
    std::vector<Ref<GameObject>> handles;
    auto listSubtree = [&subtree, &handles, &o] {
        subtree.clear();
        handles.clear();
        std::vector<Transform*> stack{&o.transform()};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            GameObject& g = t->gameObject();
            g.destroying_ = true;
            g.teardownIndex_ = static_cast<std::uint32_t>(subtree.size());
            subtree.push_back(&g);
            handles.emplace_back(&g);
            for (auto it = t->Children().rbegin(); it != t->Children().rend(); ++it) stack.push_back(*it);
        }
    };
    listSubtree();
    // Callbacks first, while everything still exists: OnDisable over the active part of the
    // subtree, then OnDestroy over every awake component, both pre-order.
    std::uint64_t listed = GameObject::structureVersion_;
    if (IsLive(o) && o.ActiveInHierarchy()) DeactivateTree(o, &subtree);
    // The OnDestroy pass runs over the tree as the callbacks before it left it: what joined it
    // goes too, what left it stays. A callback that changes it again earns another round over
    // the new list (callbacks already made are marked on their components and not repeated);
    // content that keeps changing it past a few rounds is freed as it stands then.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        if (!self) return;
        if (GameObject::structureVersion_ != listed) {
            listSubtree();
            listed = GameObject::structureVersion_;
        } else if (round > 0) {
            break;
        }
        for (std::size_t i = 0; i < subtree.size(); ++i) {
            GameObject* g = subtree[i];
            if (GameObject::structureVersion_ == listed) {
                // A big level's objects and components lie all over memory: ask for the next
                // objects' memory a few steps ahead so their cache misses overlap instead of
                // coming one by one (only a hint: it never faults and changes nothing).
                PrefetchAhead(subtree, i, false);
            } else if (!(g = handles[i].Get())) {
                continue;  // destroyed by an earlier callback
            }
            g->destroying_ = true;
            ForEachComponent(*g, [g](Component& c) {
                c.destroying_ = true;
                g->ForgetLookups();
                if (c.enabledCalled_) DisableNow(c);
                if (c.awake_) {
                    c.awake_ = false;
                    Running guard(c);
                    c.OnDestroy();
                }
            });
        }
    }
    if (!self) return;
    if (GameObject::structureVersion_ != listed) listSubtree();
    ++GameObject::structureVersion_;
    Scene* scene = o.scene_;
    // Unlink from the hierarchy, then free the objects (children before parents).
    if (Transform* p = o.transform().parent_) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &o.transform()), sib.end());
        o.transform().parent_ = nullptr;
        o.transform().Invalidate();
    } else if (scene) {
        // An unloading scene frees its roots front to back: finding from the front and moving
        // the tail down once is much cheaper than std::remove's pass over every root.
        auto& roots = scene->roots_;
        if (auto at = std::find(roots.begin(), roots.end(), &o); at != roots.end()) roots.erase(at);
    }
    for (std::size_t i = 0; i < subtree.size(); ++i) {
        PrefetchAhead(subtree, i, true);
        GameObject* g = subtree[subtree.size() - 1 - i];
        if (Scene* s = g->scene_) {
            if (std::unique_ptr<GameObject> dying = s->Disown(*g)) {
                dying.reset();
                continue;
            }
        }
        delete g;  // an object that never joined a scene
    }
}

void Lifecycle::DestroyComponentNow(Component& c) {
    if (typeid(c) == typeid(Transform)) {
        Console::Error("Destroy: a Transform cannot be removed from '" + c.Name() + "'");
        return;
    }
    Ref<Component> self(&c);
    c.destroying_ = true;
    c.object_->ForgetLookups();
    if (c.enabledCalled_) DisableNow(c);
    if (self && c.awake_) {
        c.awake_ = false;
        Running guard(c);
        c.OnDestroy();
    }
    if (!self) return;
    auto& list = c.object_->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &c; });
    if (it != list.end()) {
        ++GameObject::structureVersion_;
        GameObject& owner = *c.object_;
        list.erase(it);  // frees c
        owner.ForgetLookups();
    }
}

void Lifecycle::RunStarts() {
    // Starts may enable further components; keep going until none is waiting.
    for (int rounds = 0; rounds < 64 && !pendingStart.empty(); ++rounds) {
        std::vector<Ref<Component>> batch;
        batch.swap(pendingStart);
        for (auto& r : batch) {
            Component* c = r.Get();
            if (!c) continue;
            c->pendingStart_ = false;
            if (c->started_ || !c->enabledCalled_ || c->destroying_) continue;
            c->started_ = true;
            AddToUpdate(*c);
            Running guard(*c);
            c->Start();
        }
    }
}

struct ComponentAccess {
    static void Update(Component& c) { c.Update(); }
    static void LateUpdate(Component& c) { c.LateUpdate(); }
    static void FixedUpdate(Component& c) { c.FixedUpdate(); }
};

namespace {
// How far ahead a list walk asks for the component it will call, and (half as far, once the
// component is in) for the transform it will likely read.
constexpr std::size_t kWalkAhead = 8;
}  // namespace

void Lifecycle::PrefetchListed(const UpdateList& list, std::size_t i, std::size_t n) {
    // A slot read as filled holds a live component (a freed one leaves a hole).
    if (i + kWalkAhead < n)
        if (const Component* far = list.items[i + kWalkAhead]; far && !list.skip[i + kWalkAhead]) {
            Prefetch(far);
            Prefetch(reinterpret_cast<const char*>(far) + 64);
        }
    if (i + kWalkAhead / 2 < n)
        if (const Component* mid = list.items[i + kWalkAhead / 2]; mid && !list.skip[i + kWalkAhead / 2])
            Prefetch(mid->transform_);
}

template <Lifecycle::ListKind kind, class Call>
void Lifecycle::Walk(Call&& call) {
    UpdateList& list = lists[kind];
    ++list.walking;
    const std::size_t n = list.items.size();
    for (std::size_t i = 0; i < n; ++i) {
        PrefetchListed(list, i, n);
        Component* c = list.items[i];
        if (!c || list.skip[i]) continue;
        running.push_back(c);
        call(*c);
        running.pop_back();
        // The base callback was reached: this component does not override it, so later
        // frames skip it. (A freed component has already left the slot.)
        if (list.items[i] == c && (c->lacks_ & kLacksBit[kind])) RemoveFromList(list, *c, kind);
    }
    --list.walking;
    Compact(kind);
}

void Lifecycle::RunUpdate() {
    Walk<kUpdateList>([](Component& c) { ComponentAccess::Update(c); });
}
void Lifecycle::RunLateUpdate() {
    Walk<kLateList>([](Component& c) { ComponentAccess::LateUpdate(c); });
}
void Lifecycle::RunFixedUpdate() {
    Walk<kFixedList>([](Component& c) { ComponentAccess::FixedUpdate(c); });
}

bool Lifecycle::Advance(Routine::Handle h) {
    auto& p = h.promise();
    if (p.wait == WaitKind::Routine) {
        if (p.child.Valid()) {
            Routine::Handle child = p.child.Release();
            const bool childDone = child.done() || Advance(child);
            if (!childDone) {
                p.child = Routine(child);
                return false;
            }
            child.destroy();
        }
    } else {
        const long long frame = Time::FrameCount();
        if (frame <= p.suspendedFrame) return false;
        bool ready = false;
        switch (p.wait) {
            case WaitKind::NextFrame:
                ready = true;
                break;
            case WaitKind::GameSeconds:
                ready = Time::GameTime() + kTimeEpsilon >= p.wakeAt;
                break;
            case WaitKind::RealSeconds:
                ready = Time::UnscaledTime() + kTimeEpsilon >= p.wakeAt;
                break;
            case WaitKind::Until:
                ready = p.until && p.until();
                break;
            default:
                ready = true;
                break;
        }
        if (!ready) return false;
    }
    p.wait = WaitKind::None;
    p.until = nullptr;
    h.resume();
    return h.done();
}

bool Lifecycle::MayBeDue(const RoutineEntry& e, long long frame) {
    // The same tests as Advance, on the copy of the frame's wait.
    switch (e.wait) {
        case WaitKind::NextFrame:
            return frame > e.suspendedFrame;
        case WaitKind::GameSeconds:
            return frame > e.suspendedFrame && Time::GameTime() + kTimeEpsilon >= e.wakeAt;
        case WaitKind::RealSeconds:
            return frame > e.suspendedFrame && Time::UnscaledTime() + kTimeEpsilon >= e.wakeAt;
        default:  // not known yet, a condition, or a sub-routine: only the frame can tell
            return true;
    }
}

void Lifecycle::Schedule(Component& c) {
    c.extras_->scheduled = true;
    c.extras_->scheduledAt = scheduled.size();
    scheduled.push_back({&c, c.extras_.get()});
}

void Lifecycle::ForgetScheduled(Component& c) {
    if (!c.extras_->scheduled) return;
    const std::size_t at = c.extras_->scheduledAt;
    if (at < scheduled.size() && scheduled[at].component == &c) scheduled[at] = {};
    c.extras_->scheduled = false;
}

namespace {
// The scheduler's walk follows entry -> extras -> routine list -> coroutine frame, each a
// likely cache miss once a level outgrows the cache. Loads are asked for ahead of the walk, one
// link per stage, each stage reading only what the stage before brought in. An entry read as
// live at that moment is alive (a freed component clears its entry), and a prefetch of memory
// freed later does no harm.
constexpr std::size_t kScheduleAhead = 4;
}  // namespace

void Lifecycle::PrefetchScheduled(std::size_t i, std::size_t n, long long frame) {
    if (i + 2 * kScheduleAhead < n) {
        const ScheduledEntry& far = scheduled[i + 2 * kScheduleAhead];
        if (far.component) {
            Prefetch(far.extras);
            Prefetch(far.component);
        }
    }
    if (i + kScheduleAhead < n) {
        const ScheduledEntry& mid = scheduled[i + kScheduleAhead];
        if (mid.component && !mid.extras->routines.empty()) {
            const RoutineEntry* r = mid.extras->routines.data();
            Prefetch(r);
            Prefetch(r + 2);
            Prefetch(mid.component->transform_);  // what a routine most often moves
        }
    }
    if (i + 1 < n) {
        const ScheduledEntry& next = scheduled[i + 1];
        if (next.component)
            for (const RoutineEntry& e : next.extras->routines)
                if (e.handle && !e.stopped && MayBeDue(e, frame)) {
                    // the frame's head (resume point, wait) and the locals after it
                    Prefetch(e.handle.address());
                    Prefetch(static_cast<const char*>(e.handle.address()) + 64);
                }
    }
}

void Lifecycle::RunRoutinesAndInvokes() {
    const std::size_t n = scheduled.size();
    const long long frame = Time::FrameCount();
    bool anyGone = false;
    for (std::size_t i = 0; i < n; ++i) {
        PrefetchScheduled(i, n, frame);
        Component* c = scheduled[i].component;
        if (!c) {
            anyGone = true;
            continue;
        }
        // A callback that frees this component clears its entry (the list may grow meanwhile,
        // but its entries stay where they are until the walk is over).
        auto alive = [i] { return scheduled[i].component != nullptr; };
        Component::Extras& ex = *scheduled[i].extras;
        // routines, in the order they were started; entries added meanwhile wait for next frame
        const std::size_t rn = ex.routines.size();
        for (std::size_t k = 0; k < rn && alive(); ++k) {
            if (k >= ex.routines.size()) break;
            RoutineEntry& e = ex.routines[k];
            // A wait that cannot be over leaves the frame unread; done() reads it.
            if (e.stopped || !e.handle || !MayBeDue(e, frame) || e.handle.done()) continue;
            Routine::Handle h = e.handle;
            Running guard(*c);
            const bool done = Advance(h);
            if (k >= ex.routines.size() || ex.routines[k].handle != h) continue;
            RoutineEntry& after = ex.routines[k];
            if (done) {
                after.stopped = true;
            } else {
                const RoutinePromise& p = h.promise();
                after.wait = p.wait;
                after.wakeAt = p.wakeAt;
                after.suspendedFrame = p.suspendedFrame;
            }
        }
        if (!alive()) {
            anyGone = true;
            continue;
        }
        // free finished or stopped frames now that none of them is running
        auto& rs = ex.routines;
        bool anyStopped = false;
        for (auto& e : rs)
            if (e.stopped || !e.handle) {
                anyStopped = true;
                if (e.handle) FreeFrame(ex, e);
            }
        if (anyStopped)
            rs.erase(std::remove_if(rs.begin(), rs.end(), [](const RoutineEntry& e) { return !e.handle; }),
                     rs.end());

        // delayed calls due by now, in the order they were asked
        const std::size_t in = ex.invokes.size();
        for (std::size_t k = 0; k < in && alive(); ++k) {
            InvokeEntry& inv = ex.invokes[k];
            if (inv.cancelled || Time::GameTime() + kTimeEpsilon < inv.nextTime) continue;
            if (inv.rate < 0.0f)
                inv.cancelled = true;
            else
                inv.nextTime += inv.rate > 0.0f ? inv.rate : 0.0;
            auto fn = inv.fn;  // the call may add invokes and move the list
            Running guard(*c);
            fn();
        }
        if (!alive()) {
            anyGone = true;
            continue;
        }
        auto& is = ex.invokes;
        is.erase(std::remove_if(is.begin(), is.end(), [](const InvokeEntry& e) { return e.cancelled; }),
                 is.end());
    }
    if (anyGone) {
        std::size_t w = 0;
        for (std::size_t r = 0; r < scheduled.size(); ++r) {
            if (!scheduled[r].component) continue;
            scheduled[r].extras->scheduledAt = w;
            scheduled[w++] = scheduled[r];
        }
        scheduled.resize(w);
    }
}

void Lifecycle::ProcessDestroyQueue(bool all) {
    if (destroyQueue.empty()) return;
    // Destroys asked for during the loop below wait for the next frame.
    std::vector<DestroyRequest> due;
    std::vector<DestroyRequest> later;
    for (auto& r : destroyQueue) (all || Time::GameTime() + kTimeEpsilon >= r.at ? due : later).push_back(r);
    destroyQueue.swap(later);
    for (auto& r : due) {
        if (GameObject* o = r.object.Get())
            DestroyObjectNow(*o);
        else if (Component* c = r.component.Get())
            DestroyComponentNow(*c);
    }
}

void Lifecycle::Reset() {
    for (auto& list : lists) {
        for (Component* c : list.items)
            if (c) std::fill(std::begin(c->listIndex_), std::end(c->listIndex_), -1);
        list = UpdateList{};
    }
    pendingStart.clear();
    // The components stay marked as listed (as before a reset), but no longer point into the list.
    for (const ScheduledEntry& e : scheduled)
        if (e.component) e.extras->scheduledAt = static_cast<std::size_t>(-1);
    scheduled.clear();
    destroyQueue.clear();
    running.clear();
}

// ---- public creation and destruction ----------------------------------------------------------

GameObject& CreateObject(std::string name, Transform* parent) {
    Scene* scene = parent ? parent->gameObject().GetScene() : SceneManager::GetActiveScene();
    if (!scene) scene = &SceneManager::PersistentScene();
    GameObject& o = scene->Adopt(std::make_unique<GameObject>(std::move(name)), parent);
    return o;
}

void Destroy(GameObject* object, float delay) {
    if (!object) return;
    if (delay <= 0.0f) object->destroying_ = true;
    Lifecycle::destroyQueue.push_back(
        {Ref<GameObject>(object), {}, Time::GameTime() + std::max(delay, 0.0f)});
}

void Destroy(Component* component, float delay) {
    if (!component) return;
    if (delay <= 0.0f) {
        component->destroying_ = true;
        if (component->object_) component->object_->ForgetLookups();
    }
    Lifecycle::destroyQueue.push_back(
        {{}, Ref<Component>(component), Time::GameTime() + std::max(delay, 0.0f)});
}

void DestroyImmediate(GameObject* object) {
    if (!object) return;
    if (Lifecycle::IsRunningInside(*object)) {
        // its own callback or routine is on the stack: freeing it now would pull the floor away
        Destroy(object);
        return;
    }
    Lifecycle::DestroyObjectNow(*object);
}

void DestroyImmediate(Component* component) {
    if (!component) return;
    if (std::find(Lifecycle::running.begin(), Lifecycle::running.end(), component) !=
        Lifecycle::running.end()) {
        Destroy(component);
        return;
    }
    Lifecycle::DestroyComponentNow(*component);
}

}  // namespace engine
