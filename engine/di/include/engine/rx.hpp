#pragma once
// Reactive streams, the small set the game and the framework use: subjects, observables with
// a few operators, disposables, a process-wide message broker by type, the application
// events (focus, pause, quit), timers in game time, and handing a worker thread's result
// back to the main thread.
//
// Everything runs on the main thread except MainThread::Post, which any thread may call.
// Subscriptions are Disposable objects that end the subscription when disposed or
// destroyed; keep them (or put them in a CompositeDisposable) for as long as you listen.
// A subject may be pushed to, subscribed to and unsubscribed from inside its own
// notifications: a notification reaches the observers present when it began, minus those
// disposed before their turn.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/detail/reentrant_list.hpp"

namespace engine::rx {

/// The value of streams that carry no data.
struct Unit {
    bool operator==(const Unit&) const = default;
};

class CompositeDisposable;

/// Ends one subscription, once: Dispose() is idempotent and the destructor calls it.
class [[nodiscard]] Disposable {
  public:
    Disposable() = default;
    /// Wraps the action that ends the subscription.
    explicit Disposable(std::function<void()> dispose) : dispose_(std::move(dispose)) {}
    Disposable(Disposable&& other) noexcept : dispose_(std::exchange(other.dispose_, nullptr)) {}
    Disposable& operator=(Disposable&& other) noexcept {
        if (this != &other) {
            Dispose();
            dispose_ = std::exchange(other.dispose_, nullptr);
        }
        return *this;
    }
    Disposable(const Disposable&) = delete;
    Disposable& operator=(const Disposable&) = delete;
    ~Disposable() { Dispose(); }

    /// Ends the subscription; later calls do nothing.
    void Dispose() {
        if (auto dispose = std::exchange(dispose_, nullptr)) dispose();
    }
    /// True once disposed (or when empty).
    bool IsDisposed() const { return !dispose_; }
    /// Lets the subscription live as long as its source, without a handle to end it.
    void Release() { dispose_ = nullptr; }
    /// Moves this subscription into a composite that ends it together with the others.
    void AddTo(CompositeDisposable& composite) &&;

  private:
    std::function<void()> dispose_;
};

/// A bag of subscriptions ended together; anything added after Dispose() is ended at once.
class CompositeDisposable {
  public:
    CompositeDisposable() = default;
    CompositeDisposable(const CompositeDisposable&) = delete;
    CompositeDisposable& operator=(const CompositeDisposable&) = delete;
    ~CompositeDisposable() { Dispose(); }

    /// Adds a subscription (disposes it at once when this bag is already disposed).
    void Add(Disposable disposable) {
        if (disposed_) {
            disposable.Dispose();
            return;
        }
        items_.push_back(std::move(disposable));
    }
    /// Ends every subscription, in the order added; idempotent.
    void Dispose() {
        disposed_ = true;
        Clear();
    }
    /// Ends every subscription held now but keeps accepting new ones.
    void Clear() {
        std::vector<Disposable> items;
        items.swap(items_);
        for (auto& item : items) item.Dispose();
    }
    /// Number of subscriptions held.
    std::size_t Count() const { return items_.size(); }
    /// True after Dispose().
    bool IsDisposed() const { return disposed_; }

  private:
    std::vector<Disposable> items_;
    bool disposed_ = false;
};

inline void Disposable::AddTo(CompositeDisposable& composite) && {
    composite.Add(std::move(*this));
}

namespace detail {
/// Logs an error that reached an observer without an error handler.
void ReportUnhandledError(std::exception_ptr error);
}  // namespace detail

/// The three callbacks of one subscriber; any may be empty.
template <class T>
struct Observer {
    std::function<void(const T&)> onNext;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onCompleted;

    /// Delivers a value.
    void Next(const T& value) const {
        if (onNext) onNext(value);
    }
    /// Delivers an error (logged when nobody handles it).
    void Error(std::exception_ptr error) const {
        if (onError) {
            onError(error);
        } else {
            detail::ReportUnhandledError(error);
        }
    }
    /// Delivers the end of the stream.
    void Completed() const {
        if (onCompleted) onCompleted();
    }
};

namespace detail {
template <class T, class F>
std::function<void(const T&)> ValueHandler(F&& f) {
    if constexpr (std::is_invocable_v<F&, const T&>) {
        return std::function<void(const T&)>(std::forward<F>(f));
    } else {
        static_assert(std::is_invocable_v<F&>, "an observer takes the value (const T&) or nothing");
        return [fn = std::forward<F>(f)](const T&) mutable { fn(); };
    }
}
}  // namespace detail

/// A stream of values of T; subscribing starts the flow for that subscriber.
template <class T>
class Observable {
  public:
    using SubscribeFn = std::function<Disposable(Observer<T>)>;

    /// Makes a stream from the function run for every new subscriber.
    explicit Observable(SubscribeFn subscribe) : subscribe_(std::move(subscribe)) {}

    /// Subscribes an observer.
    [[nodiscard]] Disposable Subscribe(Observer<T> observer) const { return subscribe_(std::move(observer)); }

    /// Subscribes a value handler taking `const T&` or nothing.
    template <class OnNext>
    requires(!std::is_same_v<std::decay_t<OnNext>, Observer<T>>) [[nodiscard]] Disposable
        Subscribe(OnNext&& onNext) const {
        return Subscribe(
            Observer<T>{detail::ValueHandler<T>(std::forward<OnNext>(onNext)), nullptr, nullptr});
    }

    /// Subscribes value, error and (optionally) completion handlers.
    template <class OnNext>
    [[nodiscard]] Disposable Subscribe(OnNext&& onNext, std::function<void(std::exception_ptr)> onError,
                                       std::function<void()> onCompleted = nullptr) const {
        return Subscribe(Observer<T>{detail::ValueHandler<T>(std::forward<OnNext>(onNext)),
                                     std::move(onError), std::move(onCompleted)});
    }

    /// The values for which pred(value) holds.
    template <class Pred>
    Observable<T> Where(Pred pred) const {
        return Observable<T>([source = subscribe_, pred](Observer<T> down) {
            auto target = std::make_shared<Observer<T>>(std::move(down));
            return source(Observer<T>{[target, pred](const T& v) {
                                          if (pred(v)) target->Next(v);
                                      },
                                      [target](std::exception_ptr e) { target->Error(e); },
                                      [target] { target->Completed(); }});
        });
    }

    /// Each value mapped through fn.
    template <class Fn, class U = std::decay_t<std::invoke_result_t<Fn&, const T&>>>
    Observable<U> Select(Fn fn) const {
        return Observable<U>([source = subscribe_, fn](Observer<U> down) {
            auto target = std::make_shared<Observer<U>>(std::move(down));
            return source(Observer<T>{[target, fn](const T& v) mutable { target->Next(fn(v)); },
                                      [target](std::exception_ptr e) { target->Error(e); },
                                      [target] { target->Completed(); }});
        });
    }

    /// The first `count` values, then the end of the stream (and the upstream subscription).
    Observable<T> Take(std::size_t count) const {
        return Observable<T>([source = subscribe_, count](Observer<T> down) {
            if (count == 0) {
                down.Completed();
                return Disposable{};
            }
            struct State {
                Observer<T> down;
                std::size_t left;
                Disposable upstream;
                bool done = false;
            };
            auto state = std::make_shared<State>(State{std::move(down), count, Disposable{}, false});
            state->upstream = source(Observer<T>{[state](const T& v) {
                                                     if (state->done) return;
                                                     if (--state->left == 0) state->done = true;
                                                     state->down.Next(v);
                                                     if (state->done) {
                                                         state->down.Completed();
                                                         state->upstream.Dispose();
                                                     }
                                                 },
                                                 [state](std::exception_ptr e) {
                                                     if (state->done) return;
                                                     state->done = true;
                                                     state->down.Error(e);
                                                 },
                                                 [state] {
                                                     if (state->done) return;
                                                     state->done = true;
                                                     state->down.Completed();
                                                 }});
            // A source that delivered everything while subscribing is ended here.
            if (state->done) state->upstream.Dispose();
            return Disposable([state] {
                state->done = true;
                state->upstream.Dispose();
            });
        });
    }

    /// The first value only.
    Observable<T> First() const { return Take(1); }

  private:
    SubscribeFn subscribe_;
};

/// A stream that is pushed to by hand; copies share the same stream.
template <class T>
class Subject {
  public:
    /// Sends a value to every current observer (ignored after the stream has ended).
    void OnNext(const T& value) const {
        if (state_->stopped) return;
        state_->observers.ForEach([&value](Observer<T>& o) { o.Next(value); });
    }
    /// Sends a Unit value.
    void OnNext() const requires std::is_same_v<T, Unit> { OnNext(Unit{}); }
    /// Ends the stream with an error; later observers receive the error at once.
    void OnError(std::exception_ptr error) const {
        if (state_->stopped) return;
        state_->stopped = true;
        state_->error = error;
        state_->observers.ForEach([&error](Observer<T>& o) { o.Error(error); });
        state_->observers.Clear();
    }
    /// Ends the stream; later observers are told at once.
    void OnCompleted() const {
        if (state_->stopped) return;
        state_->stopped = true;
        state_->observers.ForEach([](Observer<T>& o) { o.Completed(); });
        state_->observers.Clear();
    }

    /// This subject as a plain stream.
    Observable<T> AsObservable() const {
        return Observable<T>([state = state_](Observer<T> o) { return Attach(state, std::move(o)); });
    }
    /// Subscribes to this subject (same arguments as Observable::Subscribe).
    template <class... Args>
    [[nodiscard]] Disposable Subscribe(Args&&... args) const {
        return AsObservable().Subscribe(std::forward<Args>(args)...);
    }
    /// The values for which pred(value) holds.
    template <class Pred>
    Observable<T> Where(Pred pred) const {
        return AsObservable().Where(std::move(pred));
    }
    /// Each value mapped through fn.
    template <class Fn>
    auto Select(Fn fn) const {
        return AsObservable().Select(std::move(fn));
    }

    /// True while someone is subscribed.
    bool HasObservers() const { return state_->observers.Size() > 0; }

  private:
    struct State {
        engine::detail::ReentrantList<Observer<T>> observers;
        bool stopped = false;
        std::exception_ptr error;
    };

    static Disposable Attach(const std::shared_ptr<State>& state, Observer<T> observer) {
        if (state->stopped) {
            if (state->error) {
                observer.Error(state->error);
            } else {
                observer.Completed();
            }
            return Disposable{};
        }
        const std::uint64_t id = state->observers.Add(std::move(observer));
        return Disposable([weak = std::weak_ptr<State>(state), id] {
            if (auto s = weak.lock()) s->observers.Remove(id);
        });
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

namespace detail {
std::size_t NextMessageTypeIndex();
template <class T>
std::size_t MessageTypeIndex() {
    static const std::size_t index = NextMessageTypeIndex();
    return index;
}
}  // namespace detail

/// Publish/receive by message type, without sender and receiver knowing each other.
class MessageBroker {
  public:
    MessageBroker() = default;
    MessageBroker(const MessageBroker&) = delete;
    MessageBroker& operator=(const MessageBroker&) = delete;

    /// The process-wide broker.
    static MessageBroker& Default();

    /// Sends a message to every current receiver of its type (nobody listening: dropped).
    template <class T>
    void Publish(const T& message) {
        const std::size_t type = detail::MessageTypeIndex<T>();
        if (type < channels_.size() && channels_[type])
            static_cast<Channel<T>&>(*channels_[type]).subject.OnNext(message);
    }

    /// The stream of messages of type T published from now on.
    template <class T>
    Observable<T> Receive() {
        const std::size_t type = detail::MessageTypeIndex<T>();
        if (type >= channels_.size()) channels_.resize(type + 1);
        if (!channels_[type]) channels_[type] = std::make_unique<Channel<T>>();
        return static_cast<Channel<T>&>(*channels_[type]).subject.AsObservable();
    }

  private:
    struct ChannelBase {
        virtual ~ChannelBase() = default;
    };
    template <class T>
    struct Channel final : ChannelBase {
        Subject<T> subject;
    };
    std::vector<std::unique_ptr<ChannelBase>> channels_;
};

/// The application's focus, pause and quit notifications, pushed by the engine's frame loop.
class AppEvents {
  public:
    /// True when the application gains focus, false when it loses it.
    static Observable<bool> Focus();
    /// True when the application is paused, false when it resumes.
    static Observable<bool> Pause();
    /// Once when the application quits.
    static Observable<Unit> Quit();

    /// Called by the frame loop on a focus change.
    static void PushFocus(bool hasFocus);
    /// Called by the frame loop on a pause change.
    static void PushPause(bool paused);
    /// Called by the frame loop when the application quits.
    static void PushQuit();
};

/// Which clock a timer follows.
enum class TimeKind {
    Game,      ///< Game time: scaled, held while the time scale is 0.
    Unscaled,  ///< Real frame time, independent of the time scale.
};

/// The main-thread scheduler, ticked once per frame by the engine's frame loop.
class MainThread {
  public:
    /// Advances the clocks (seconds; deltaTime already scaled), runs posted work, then due timers.
    static void Update(float deltaTime, float unscaledDeltaTime);
    /// Queues work for the next Update on the main thread; callable from any thread.
    static void Post(std::function<void()> work);
    /// Game time so far, seconds.
    static double Time();
    /// Unscaled time so far, seconds.
    static double UnscaledTime();
    /// Number of Update calls so far.
    static std::int64_t FrameCount();
    /// The frame count, once per Update after timers have run.
    static Observable<std::int64_t> EveryUpdate();
};

/// Emits 0 once, `dueSeconds` after subscribing, then ends.
Observable<std::int64_t> Timer(double dueSeconds, TimeKind kind = TimeKind::Game);
/// Emits 0 `dueSeconds` after subscribing, then 1, 2, ... every `periodSeconds`.
Observable<std::int64_t> Timer(double dueSeconds, double periodSeconds, TimeKind kind = TimeKind::Game);
/// Emits 0, 1, 2, ... every `periodSeconds`, the first one period after subscribing.
Observable<std::int64_t> Interval(double periodSeconds, TimeKind kind = TimeKind::Game);

namespace detail {
/// Runs work on a new worker thread; the thread is joined by the scheduler.
void RunOnWorker(std::function<void()> work);

template <class R>
struct AsyncCell {
    Subject<R> subject;
    std::optional<R> value;
    std::exception_ptr error;
    bool done = false;

    void Finish(std::optional<R> result, std::exception_ptr failure) {
        done = true;
        value = std::move(result);
        error = failure;
        if (error) {
            subject.OnError(error);
        } else {
            subject.OnNext(*value);
            subject.OnCompleted();
        }
    }
    Disposable Attach(Observer<R> observer) {
        if (!done) return subject.Subscribe(std::move(observer));
        if (error) {
            observer.Error(error);
        } else {
            observer.Next(*value);
            observer.Completed();
        }
        return Disposable{};
    }
};
}  // namespace detail

/// Runs fn on a worker thread now; its result (or exception) arrives on the main thread in a
/// later MainThread::Update, as one value and the end (or an error). Late subscribers get it too.
template <class F, class Raw = std::invoke_result_t<F&>,
          class R = std::conditional_t<std::is_void_v<Raw>, Unit, std::decay_t<Raw>>>
Observable<R> Start(F fn) {
    auto cell = std::make_shared<detail::AsyncCell<R>>();
    detail::RunOnWorker([cell, fn = std::move(fn)]() mutable {
        std::optional<R> result;
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<Raw>) {
                fn();
                result.emplace();
            } else {
                result.emplace(fn());
            }
        } catch (...) {
            failure = std::current_exception();
        }
        MainThread::Post([cell, result = std::move(result), failure]() mutable {
            cell->Finish(std::move(result), failure);
        });
    });
    return Observable<R>([cell](Observer<R> o) { return cell->Attach(std::move(o)); });
}

}  // namespace engine::rx
