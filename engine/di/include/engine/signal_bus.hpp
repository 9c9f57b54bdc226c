#pragma once
// The signal bus: components talk through typed signal records without knowing each other.
//
// Delivery rules (main thread only; nothing here is locked):
// - A signal type is declared before it is fired: plainly, or with optional subscribers.
//   Firing an undeclared type logs an error naming it and delivers nothing. Firing a plainly
//   declared type that nobody subscribes to logs a warning; an optional one is dropped
//   silently. Every firing of a declared type goes to the run trace, with its fields.
// - Fire runs the handlers synchronously, in subscription order, before it returns.
// - Handlers may fire further signals (also of the same type: the nested firing is complete
//   before the outer one goes on), and may subscribe and unsubscribe. A firing calls the
//   subscribers present when it started, minus those unsubscribed before their turn;
//   subscribers added during a firing are first called by a later firing.
// - A member-function subscription is identified by (instance, member function), so
//   unsubscribing one object leaves other objects of the same class subscribed. Callables
//   get a token; ScopedSubscription unsubscribes when destroyed, and may outlive its bus.
// - Firing allocates nothing while the run trace is off.
// - A bus must not be destroyed from inside one of its own handlers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/signal_record.hpp"
#include "engine/trace.hpp"

namespace engine {

class SignalBus;

/// What became of one firing.
enum class FireResult {
    Delivered,      ///< At least one handler ran.
    NoSubscribers,  ///< Declared, but nobody was subscribed (warned unless optional).
    Undeclared,     ///< The type was never declared; an error was logged.
};

/// Identifies one subscription on a bus; empty when default-constructed.
struct Subscription {
    std::size_t type = 0;
    std::uint64_t id = 0;
    /// True when this token names a subscription (which may since have been removed).
    explicit operator bool() const { return id != 0; }
};

namespace detail {

/// A dense index per signal type, shared by all buses, so a channel is found without a map.
std::size_t NextSignalTypeIndex();
// A variable template is initialised once at start-up, so reading it on every firing needs
// no guard check, unlike a function-local static.
template <class T>
inline const std::size_t kSignalTypeIndex = NextSignalTypeIndex();
template <class T>
std::size_t SignalTypeIndex() {
    return kSignalTypeIndex<T>;
}

/// Distinct address per member function, used to recognise "the same handler".
template <auto Method>
struct MethodKey {
    static constexpr char tag = 0;
};

template <class C, class M>
C* MemberClassOf(M C::*);
template <auto Method>
using MemberClass = std::remove_pointer_t<decltype(MemberClassOf(Method))>;

void ReportUndeclared(std::string_view name);
void ReportNoSubscribers(std::string_view name);

/// Calls one handler: `context` is the object or the boxed callable, `record` the T.
using Invoke = void (*)(void* context, const void* record);
/// Frees a boxed callable.
using Release = void (*)(void* box);

template <class T, auto Method>
void InvokeMember(void* context, const void* record) {
    using Owner = MemberClass<Method>;
    auto* owner = static_cast<Owner*>(context);
    if constexpr (std::is_invocable_v<decltype(Method), Owner*, const T&>) {
        (owner->*Method)(*static_cast<const T*>(record));
    } else {
        (owner->*Method)();
    }
}

template <class T, class F>
void InvokeCallable(void* context, const void* record) {
    F& fn = *static_cast<F*>(context);
    if constexpr (std::is_invocable_v<F&, const T&>) {
        fn(*static_cast<const T*>(record));
    } else {
        fn();
    }
}

template <class F>
void ReleaseCallable(void* box) {
    delete static_cast<F*>(box);
}

/// A handler slot that was removed during a firing calls this until the array is compacted,
/// so the firing loop needs no per-slot liveness test.
void SkipRemoved(void* context, const void* record);

/// The subscribers of one signal type. A firing walks `calls`, a dense array of (function,
/// context) pairs: a member subscriber is its object plus a thunk that calls the member
/// directly, a lambda is its box plus a thunk; nothing goes through std::function. What only
/// subscription bookkeeping needs lives in the parallel `slots`. A lambda's state is boxed, so
/// it stays put when the arrays grow during a firing. A removal only points the call at
/// SkipRemoved; the arrays are compacted when the outermost firing of this type ends, or once
/// the removed outnumber the living. So tearing down a scene of N subscribers is O(N), not
/// O(N^2) of erasing one by one: slots stay in id order (found by binary search) and member
/// subscriptions are found through `members`.
struct Channel {
    struct Call {
        Invoke invoke = nullptr;
        void* context = nullptr;
    };
    struct Slot {
        Release release = nullptr;     // set when the call's context is a box this slot owns
        const void* method = nullptr;  // member handlers: which member function
        std::uint64_t id = 0;
        bool alive = true;
    };

    struct MemberKey {
        const void* instance;
        const void* method;
        bool operator==(const MemberKey&) const = default;
    };
    struct MemberKeyHash {
        std::size_t operator()(const MemberKey& k) const {
            return std::hash<const void*>()(k.instance) * 31u ^ std::hash<const void*>()(k.method);
        }
    };

    /// The living ids of one (instance, member) pair, oldest first. Nearly always there is
    /// one, so it sits in the map's node and a subscription costs no buffer of its own.
    struct MemberIds {
        std::uint64_t first = 0;          // 0: none
        std::vector<std::uint64_t> rest;  // the younger ones, oldest first
        bool Empty() const { return first == 0; }
        void Add(std::uint64_t id) {
            if (first == 0)
                first = id;
            else
                rest.push_back(id);
        }
        void Erase(std::uint64_t id) {
            if (id == first) {
                first = rest.empty() ? 0 : rest.front();
                if (!rest.empty()) rest.erase(rest.begin());
            } else if (auto it = std::find(rest.begin(), rest.end(), id); it != rest.end()) {
                rest.erase(it);
            }
        }
    };

    std::vector<Call> calls;
    std::vector<Slot> slots;  // parallel to calls, in increasing id order
    // Living member subscriptions: (instance, member) -> their ids.
    std::unordered_map<MemberKey, MemberIds, MemberKeyHash> members;
    std::size_t alive = 0;
    std::size_t dead = 0;
    int depth = 0;
    std::uint64_t nextId = 1;
    bool declared = false;
    bool optional = false;

    Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel();

    std::uint64_t Add(Invoke invoke, void* context, Release release, const void* method);
    bool Remove(std::uint64_t id);
    bool RemoveMember(const void* instance, const void* method);

    void Deliver(const void* record) {
        const std::size_t count = calls.size();
        ++depth;
        struct Guard {
            Channel& channel;
            ~Guard() {
                if (--channel.depth == 0 && channel.dead > 0) channel.Compact();
            }
        } guard{*this};
        for (std::size_t i = 0; i < count; ++i) {
            // Read the pair afresh each time: the handler may grow the array.
            const Call call = calls[i];
            call.invoke(call.context, record);
        }
    }

  private:
    std::size_t IndexOf(std::uint64_t id) const;
    void Kill(std::size_t index);
    void Compact();
};

struct BusState {
    std::vector<std::unique_ptr<Channel>> channels;

    Channel* Find(std::size_t type) const { return type < channels.size() ? channels[type].get() : nullptr; }
    bool Remove(const Subscription& s) const {
        Channel* channel = Find(s.type);
        return channel && s.id != 0 && channel->Remove(s.id);
    }
    template <class T>
    Channel& Get() {
        const std::size_t type = SignalTypeIndex<T>();
        if (type >= channels.size()) channels.resize(type + 1);
        if (!channels[type]) channels[type] = std::make_unique<Channel>();
        return *channels[type];
    }
};

}  // namespace detail

/// A subscription that ends when this object is destroyed or reset; safe after its bus is gone.
class ScopedSubscription {
  public:
    ScopedSubscription() = default;
    ScopedSubscription(std::weak_ptr<detail::BusState> bus, Subscription token)
        : bus_(std::move(bus)), token_(token) {}
    ScopedSubscription(ScopedSubscription&& other) noexcept
        : bus_(std::move(other.bus_)), token_(std::exchange(other.token_, {})) {}
    ScopedSubscription& operator=(ScopedSubscription&& other) noexcept {
        if (this != &other) {
            Reset();
            bus_ = std::move(other.bus_);
            token_ = std::exchange(other.token_, {});
        }
        return *this;
    }
    ScopedSubscription(const ScopedSubscription&) = delete;
    ScopedSubscription& operator=(const ScopedSubscription&) = delete;
    ~ScopedSubscription() { Reset(); }

    /// Unsubscribes now (no-op when already done or when the bus no longer exists).
    void Reset() {
        const Subscription token = std::exchange(token_, {});
        if (auto bus = bus_.lock()) bus->Remove(token);
        bus_.reset();
    }
    /// True while this object still holds a subscription on a living bus.
    bool Active() const { return token_.id != 0 && !bus_.expired(); }
    /// The underlying token.
    Subscription Token() const { return token_; }

  private:
    std::weak_ptr<detail::BusState> bus_;
    Subscription token_;
};

/// Returned by DeclareSignal to refine the declaration.
class SignalDeclaration {
  public:
    explicit SignalDeclaration(detail::Channel& channel) : channel_(&channel) {}
    /// Firing with nobody subscribed is then silent instead of a warning.
    SignalDeclaration& OptionalSubscriber() {
        channel_->optional = true;
        return *this;
    }

  private:
    detail::Channel* channel_;
};

class SignalBus {
  public:
    SignalBus() : state_(std::make_shared<detail::BusState>()), raw_(state_.get()) {}
    SignalBus(const SignalBus&) = delete;
    SignalBus& operator=(const SignalBus&) = delete;

    /// Declares signal type T (again: keeps its subscribers; a later OptionalSubscriber() sticks).
    template <class T>
    SignalDeclaration DeclareSignal() {
        auto& channel = state_->Get<T>();
        channel.declared = true;
        return SignalDeclaration(channel);
    }

    /// True when T has been declared on this bus.
    template <class T>
    bool IsDeclared() const {
        const auto* channel = state_->Find(detail::SignalTypeIndex<T>());
        return channel && channel->declared;
    }

    /// Number of current subscribers of T.
    template <class T>
    std::size_t SubscriberCount() const {
        const auto* channel = state_->Find(detail::SignalTypeIndex<T>());
        return channel ? channel->alive : 0;
    }

    /// Subscribes instance->Method, taking `const T&` or nothing; undo with the same pair.
    template <class T, auto Method, class C>
    Subscription Subscribe(C* instance) {
        using Owner = detail::MemberClass<Method>;
        static_assert(std::is_invocable_v<decltype(Method), Owner*, const T&> ||
                          std::is_invocable_v<decltype(Method), Owner*>,
                      "a signal handler takes the record (const T&) or nothing");
        Owner* owner = instance;
        auto& channel = state_->Get<T>();
        return Subscription{detail::SignalTypeIndex<T>(),
                            channel.Add(&detail::InvokeMember<T, Method>, static_cast<void*>(owner), nullptr,
                                        &detail::MethodKey<Method>::tag)};
    }

    /// Removes the subscription of instance->Method made by Subscribe; false when there is none.
    template <class T, auto Method, class C>
    bool Unsubscribe(C* instance) {
        auto* channel = state_->Find(detail::SignalTypeIndex<T>());
        if (!channel) return false;
        using Owner = detail::MemberClass<Method>;
        Owner* owner = instance;
        return channel->RemoveMember(static_cast<void*>(owner), &detail::MethodKey<Method>::tag);
    }

    /// Subscribes a callable taking `const T&` or nothing; keep the token to unsubscribe.
    template <class T, class F>
    requires std::is_invocable_v < std::decay_t<F>
    &, const T& > || std::is_invocable_v<std::decay_t<F>&> Subscription Subscribe(F&& handler) {
        using Fn = std::decay_t<F>;
        auto& channel = state_->Get<T>();
        auto* box = new Fn(std::forward<F>(handler));
        return Subscription{detail::SignalTypeIndex<T>(), channel.Add(&detail::InvokeCallable<T, Fn>, box,
                                                                      &detail::ReleaseCallable<Fn>, nullptr)};
    }

    /// Removes the subscription named by the token; false when it is already gone.
    bool Unsubscribe(const Subscription& token) { return state_->Remove(token); }

    /// Subscribes a callable for as long as the returned object lives.
    template <class T, class F>
    requires std::is_invocable_v<F&, const T&> || std::is_invocable_v<F&>
    [[nodiscard]] ScopedSubscription SubscribeScoped(F&& handler) {
        return ScopedSubscription(state_, Subscribe<T>(std::forward<F>(handler)));
    }

    /// Subscribes instance->Method for as long as the returned object lives.
    template <class T, auto Method, class C>
    [[nodiscard]] ScopedSubscription SubscribeScoped(C* instance) {
        return ScopedSubscription(state_, Subscribe<T, Method>(instance));
    }

    /// Delivers the record to every current subscriber of its type (see the file comment).
    template <class T>
    FireResult Fire(const T& record) {
        detail::Channel* base = raw_->Find(detail::SignalTypeIndex<T>());
        if (base == nullptr || !base->declared) {
            detail::ReportUndeclared(SignalName<T>());
            return FireResult::Undeclared;
        }
        if (Trace::Enabled()) Trace::Record("signal", SignalName<T>(), SignalFields(record));
        if (base->alive == 0) {
            if (!base->optional) detail::ReportNoSubscribers(SignalName<T>());
            return FireResult::NoSubscribers;
        }
        base->Deliver(&record);
        return FireResult::Delivered;
    }

    /// Fires a default-constructed record of T.
    template <class T>
    FireResult Fire() {
        return Fire(T{});
    }

  private:
    std::shared_ptr<detail::BusState> state_;
    detail::BusState* raw_;  // the same state, one load closer for Fire
};

}  // namespace engine
