#pragma once
// Routines that run across frames, written as C++20 coroutines:
//
//   engine::Routine Blink(Light& light) {
//       for (;;) { light.Toggle(); co_await engine::WaitSeconds{0.5f}; }
//   }
//   component.StartRoutine(Blink(light));
//
// A routine runs at once up to its first wait when started, then the frame loop wakes it
// after Update on the frame its wait is over. It stops when its component is disabled, its
// object deactivated or destroyed, or on request; a stopped routine's frame is freed when it
// is not running, so a routine may stop itself.
#include <coroutine>
#include <functional>
#include <utility>

#include "engine/object_memory.hpp"
#include "engine/time.hpp"

namespace engine {

enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, Until, Routine };

struct RoutinePromise;

class Routine {
public:
    using promise_type = RoutinePromise;
    using Handle = std::coroutine_handle<RoutinePromise>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    /// Hands the coroutine over (the scheduler owns it from then on).
    Handle Release() { return std::exchange(handle_, {}); }
    bool Valid() const { return static_cast<bool>(handle_); }

    // Awaiting another routine runs it as a sub-routine until it finishes.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    bool await_suspend(std::coroutine_handle<RoutinePromise> outer) noexcept;
    void await_resume() const noexcept {}

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_{};
};

struct RoutinePromise {
    WaitKind wait = WaitKind::None;
    double wakeAt = 0.0;  // game or real seconds, by kind
    long long suspendedFrame = 0;  // a wait is over no earlier than the next frame
    std::function<bool()> until;
    Routine child;  // sub-routine being awaited

    // A routine's frame lives as long as its component may: in the object memory beside it.
    static void* operator new(std::size_t size) { return ObjectMemory::Allocate(size); }
    static void operator delete(void* p) noexcept { ObjectMemory::Free(p); }

    Routine get_return_object() { return Routine(Routine::Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
};

inline bool Routine::await_suspend(std::coroutine_handle<RoutinePromise> outer) noexcept {
    // The sub-routine starts at once and runs up to its first wait; the scheduler drives it
    // from then on and resumes the outer routine when it has finished.
    Handle child = Release();
    child.resume();
    if (child.done()) {
        child.destroy();
        return false;  // finished without waiting: carry on at once
    }
    auto& p = outer.promise();
    p.wait = WaitKind::Routine;
    p.child = Routine(child);
    return true;
}

/// Waits until the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<RoutinePromise> h) const noexcept {
        h.promise().wait = WaitKind::NextFrame;
        h.promise().suspendedFrame = Time::FrameCount();
    }
    void await_resume() const noexcept {}
};

/// Waits a number of seconds of game time (scaled by the time scale).
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<RoutinePromise> h) const noexcept {
        h.promise().wait = WaitKind::GameSeconds;
        h.promise().wakeAt = Time::GameTime() + seconds;
        h.promise().suspendedFrame = Time::FrameCount();
    }
    void await_resume() const noexcept {}
};

/// Waits a number of seconds of real (unscaled) time.
struct WaitRealSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<RoutinePromise> h) const noexcept {
        h.promise().wait = WaitKind::RealSeconds;
        h.promise().wakeAt = Time::UnscaledTime() + seconds;
        h.promise().suspendedFrame = Time::FrameCount();
    }
    void await_resume() const noexcept {}
};

/// Waits until a condition holds; checked once per frame.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(std::coroutine_handle<RoutinePromise> h) noexcept {
        h.promise().wait = WaitKind::Until;
        h.promise().until = std::move(condition);
        h.promise().suspendedFrame = Time::FrameCount();
    }
    void await_resume() const noexcept {}
};

}  // namespace engine
