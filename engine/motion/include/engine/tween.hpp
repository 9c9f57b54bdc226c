#pragma once
// Tweens: values animated over time, advanced once per frame by Tweens::Update.
//
// What a tween does
// - It animates a value from its start to an end value over a duration (seconds), after a delay
//   (seconds). The start is read from the getter when the tween starts, that is on the first
//   update after its delay has run out, unless an explicit start is given (FromTo) or From() is
//   set (then the given value is the start and the value read at start is the end).
// - Defaults: ease OutQuad, one loop, loop kind Restart, game (scaled) time, no delay.
// - Ease: one of the standard eases, or a designer curve (AnimationCurve) evaluated at the time
//   fraction 0..1.
// - Loops: a count (-1 = forever; 0 counts as 1). Restart jumps back to the start for each loop,
//   Yoyo plays every second loop backwards, Incremental adds the whole change again each loop.
//   A 0.2 s yoyo tween with 10 loops lasts 2 s and ends on its start value.
// - Callbacks: OnStart once when the tween starts (after the delay), OnUpdate after each
//   written value, OnStepComplete at the end of every loop, OnComplete once after the last
//   loop, OnKill once when the tween goes away for whatever reason (after OnComplete).
// - Kill(false) stops where it is: the target keeps its current value, no OnComplete.
//   Kill(true) jumps to the final state (the end of the last loop; for endless loops the end of
//   the current loop), fires OnComplete, then stops.
// - Time: each top-level tween advances by the frame's scaled delta time, or by the unscaled
//   delta time after SetUpdate(true). Its delay runs on the same clock.
// - Links: SetLink(LifeLink) or SetLink(bool() check) ties a tween to its target's life. A tween
//   whose link reads dead is killed before it touches the target again: no setter, no getter,
//   no OnComplete (OnKill still fires). SetTarget(ptr) tags a tween so Tweens::Kill(ptr) finds
//   every tween of that object.
// - Handles: a Tween handle reads inactive (IsActive() false) once its tween has completed or
//   been killed; every call on an inactive or default handle does nothing. Handles never dangle:
//   pool slots carry a generation number.
// - Ordering: tweens update in creation order; a tween created during an update (for example in
//   a completion callback) first advances on the next update.
//
// Sequences
// - A sequence is a timeline of tweens, intervals and callbacks: Append places at the current
//   end, Join at the start of the last added element, Insert(at) at a time; AppendInterval
//   lengthens it; AppendCallback/InsertCallback fire a function when the time is passed.
//   Elements are built before the sequence starts; changes after that are refused with a warning.
//   Give a tween its delay, duration and loops before adding it: its place is fixed when added.
// - An element's span is its delay plus duration times loops (endless loops inside a sequence
//   play once). The sequence lasts until its last element ends, and loops like a tween
//   (Incremental counts as Restart). Yoyo passes play the elements backwards.
// - A nested tween reads its start value when the sequence first reaches it.
//
// Extending to object targets: a typed shortcut is To with a getter, a setter, a target tag and
// a link, e.g.
//   inline Tween DoMove(Transform& t, Vec3 end, float seconds) {
//       return Tweens::To([&t] { return t.Position(); }, [&t](const Vec3& v) { t.SetPosition(v); }, end,
//                         seconds).SetTarget(&t).SetLink(t.Life().Link());
//   }
// New kinds of value plug in through a detail::TweenValue and Tweens::Create.
//
// Costs: storage is pooled and reused; in steady state an update allocates nothing. Creating a
// tween may allocate (callbacks, value channel, pool growth).
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/animation_curve.hpp"
#include "engine/ease.hpp"
#include "engine/life_token.hpp"
#include "engine/math.hpp"

namespace engine {

enum class LoopType { Restart, Yoyo, Incremental };

namespace detail {

/// The value side of a tween: reads the start from the target and writes values to it.
class TweenValue {
  public:
    virtual ~TweenValue() = default;
    /// Reads the start when the tween starts; `from` swaps start and end, `relative` adds the end to the
    /// start.
    virtual void Begin(bool from, bool relative) = 0;
    /// Writes the value at eased fraction k of a loop plus `extraLoops` whole changes (incremental loops).
    virtual void Apply(float k, double extraLoops) = 0;
};

template <class T>
concept LinearValue = std::same_as<T, float> || std::same_as<T, Vec2> || std::same_as<T, Vec3> ||
    std::same_as<T, Vec4> || std::same_as<T, Color>;

/// Start + change * k for values that add and scale (float, vectors, colours).
template <LinearValue T, class G, class S>
class LinearTweenValue final : public TweenValue {
  public:
    LinearTweenValue(G getter, S setter, const T& end)
        : get_(std::move(getter)), set_(std::move(setter)), end_(end) {}
    LinearTweenValue(G getter, S setter, const T& start, const T& end)
        : get_(std::move(getter)), set_(std::move(setter)), start_(start), end_(end), explicitStart_(true) {}

    void Begin(bool from, bool relative) override {
        if (!explicitStart_) {
            T current = static_cast<T>(get_());
            if (from) {
                start_ = relative ? current + end_ : end_;
                end_ = current;
            } else {
                start_ = current;
                if (relative) end_ = current + end_;
            }
        } else if (relative) {
            end_ = start_ + end_;
        }
        change_ = end_ - start_;
    }
    void Apply(float k, double extraLoops) override {
        set_(start_ + change_ * static_cast<float>(extraLoops + static_cast<double>(k)));
    }

  private:
    G get_;
    S set_;
    T start_{};
    T end_{};
    T change_{};
    bool explicitStart_ = false;
};

/// Turns the start rotation towards the end rotation the short way (overshooting eases overshoot).
Quat TurnBy(const Quat& start, const Vec3& axis, float radians);
/// Axis and angle (radians, in [0, pi]) of the short turn from a to b.
void ShortTurn(const Quat& a, const Quat& b, Vec3& axis, float& radians);

template <class G, class S>
class QuatTweenValue final : public TweenValue {
  public:
    QuatTweenValue(G getter, S setter, const Quat& end)
        : get_(std::move(getter)), set_(std::move(setter)), end_(end) {}
    QuatTweenValue(G getter, S setter, const Quat& start, const Quat& end)
        : get_(std::move(getter)), set_(std::move(setter)), start_(start), end_(end), explicitStart_(true) {}

    void Begin(bool from, bool relative) override {
        if (!explicitStart_) {
            Quat current = static_cast<Quat>(get_());
            if (from) {
                start_ = relative ? current * end_ : end_;
                end_ = current;
            } else {
                start_ = current;
                if (relative) end_ = current * end_;
            }
        } else if (relative) {
            end_ = start_ * end_;
        }
        ShortTurn(start_, end_, axis_, radians_);
    }
    void Apply(float k, double extraLoops) override {
        if (extraLoops == 0.0 && k == 1.0f) {
            set_(end_);
            return;
        }
        set_(TurnBy(start_, axis_, radians_ * static_cast<float>(extraLoops + static_cast<double>(k))));
    }

  private:
    G get_;
    S set_;
    Quat start_{1.0f, 0.0f, 0.0f, 0.0f};
    Quat end_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 axis_{0.0f, 1.0f, 0.0f};
    float radians_ = 0.0f;
    bool explicitStart_ = false;
};

/// Rotation given as Euler angles (degrees): each angle takes its own shortest way (relative
/// ends are taken as they are), the rotation is rebuilt from the angles at every step.
template <class G, class S>
class EulerTweenValue final : public TweenValue {
  public:
    EulerTweenValue(G getter, S setter, const Vec3& endDegrees)
        : get_(std::move(getter)), set_(std::move(setter)), end_(endDegrees) {}

    void Begin(bool from, bool relative) override {
        Vec3 current = Mathf::ToEuler(static_cast<Quat>(get_()));
        if (from) {
            start_ = relative ? current + end_ : end_;
            end_ = current;
        } else {
            start_ = current;
            if (relative) {
                change_ = end_;
                end_ = current + end_;
                return;
            }
        }
        change_ = Vec3(Mathf::DeltaAngle(start_.x, end_.x), Mathf::DeltaAngle(start_.y, end_.y),
                       Mathf::DeltaAngle(start_.z, end_.z));
    }
    void Apply(float k, double extraLoops) override {
        set_(Mathf::Euler(start_ + change_ * static_cast<float>(extraLoops + static_cast<double>(k))));
    }

  private:
    G get_;
    S set_;
    Vec3 start_{0.0f};
    Vec3 end_{0.0f};
    Vec3 change_{0.0f};
};

}  // namespace detail

class Tweens;
class Sequence;

/// Handle to a pooled tween or sequence. Copyable; all copies refer to the same tween.
class Tween {
  public:
    Tween() = default;

    /// True while the tween exists (not yet completed or killed).
    bool IsActive() const;
    /// True while active and not paused.
    bool IsPlaying() const;
    /// Stops the tween; with complete = true it first jumps to its final state and fires OnComplete.
    void Kill(bool complete = false);
    /// Holds the tween where it is until Play().
    Tween& Pause();
    /// Resumes a paused tween.
    Tween& Play();
    /// Length of one loop in seconds (for a sequence, its timeline); 0 for an inactive handle.
    float Duration() const;
    /// Seconds this tween's clock has run, delay included; 0 for an inactive handle.
    float Elapsed() const;

    /// Waits this many seconds (on the tween's own clock) before starting.
    Tween& SetDelay(float seconds);
    /// Uses a standard ease.
    Tween& SetEase(Ease ease);
    /// Uses a designer curve as the ease, evaluated at the time fraction 0..1 (the curve is copied).
    Tween& SetEase(const AnimationCurve& curve);
    /// Plays `loops` times (-1 = forever, 0 counts as 1) with the given loop kind.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    /// Runs on unscaled (real) time when true, on scaled game time when false (the default).
    Tween& SetUpdate(bool unscaled);
    /// Treats the end value as an offset from the start value.
    Tween& SetRelative(bool relative = true);
    /// Plays from the given value to the value the target has when the tween starts.
    Tween& From();
    /// Tags the tween with the object it animates, for Tweens::Kill(target).
    Tween& SetTarget(const void* target);
    /// Ties the tween to a liveness token: when the link reads dead the tween is killed untouched.
    Tween& SetLink(LifeLink link);
    /// Ties the tween to a liveness check: when it returns false the tween is killed untouched.
    Tween& SetLink(std::function<bool()> alive);

    /// Called once when the tween starts (after its delay).
    Tween& OnStart(std::function<void()> callback);
    /// Called after every value the tween writes.
    Tween& OnUpdate(std::function<void()> callback);
    /// Called at the end of every loop.
    Tween& OnStepComplete(std::function<void()> callback);
    /// Called once when all loops are done (or on Kill(true)).
    Tween& OnComplete(std::function<void()> callback);
    /// Called once when the tween goes away, completed or killed.
    Tween& OnKill(std::function<void()> callback);

    /// Same tween (same slot and generation).
    friend bool operator==(const Tween&, const Tween&) = default;

  protected:
    friend class Tweens;
    friend class Sequence;
    Tween(std::uint32_t index, std::uint32_t generation) : index_(index), generation_(generation) {}

    std::uint32_t index_ = 0;
    std::uint32_t generation_ = 0;  // 0 never names a live slot
};

/// Handle to a sequence: a timeline of tweens, intervals and callbacks.
class Sequence : public Tween {
  public:
    Sequence() = default;

    /// Places a tween at the current end of the timeline.
    Sequence& Append(Tween tween);
    /// Places a tween at the start of the element added last.
    Sequence& Join(Tween tween);
    /// Places a tween at a time (seconds from the sequence start).
    Sequence& Insert(float atSeconds, Tween tween);
    /// Lengthens the timeline by an empty stretch.
    Sequence& AppendInterval(float seconds);
    /// Fires a function at the current end of the timeline.
    Sequence& AppendCallback(std::function<void()> callback);
    /// Fires a function at a time (seconds from the sequence start).
    Sequence& InsertCallback(float atSeconds, std::function<void()> callback);

  private:
    friend class Tweens;
    Sequence(std::uint32_t index, std::uint32_t generation) : Tween(index, generation) {}
};

template <class T>
concept TweenableValue = detail::LinearValue<T> || std::same_as<T, Quat>;

/// The tween engine: creation, the frame update, and killing by target.
class Tweens {
  public:
    /// Tween from the getter's value (read at start) to end over duration seconds. T: float, Vec2,
    /// Vec3, Vec4, Color, or Quat (turned the shortest way).
    template <TweenableValue T, class G, class S>
    requires std::convertible_to<std::invoke_result_t<G&>, T> && std::invocable<S&, const T&>
    static Tween To(G getter, S setter, const T& end, float duration) {
        return Create(MakeValue<T>(std::move(getter), std::move(setter), end), duration);
    }

    /// Tween from an explicit start to end over duration seconds; the getter is not read.
    template <TweenableValue T, class S>
    requires std::invocable<S&, const T&>
    static Tween FromTo(S setter, const T& start, const T& end, float duration) {
        auto none = [] { return T{}; };
        if constexpr (std::same_as<T, Quat>) {
            return Create(std::make_unique<detail::QuatTweenValue<decltype(none), S>>(none, std::move(setter),
                                                                                      start, end),
                          duration);
        } else {
            return Create(std::make_unique<detail::LinearTweenValue<T, decltype(none), S>>(
                              none, std::move(setter), start, end),
                          duration);
        }
    }

    /// Rotation tween to Euler angles in degrees; each angle takes the shortest way from the start.
    template <class G, class S>
    requires std::convertible_to<std::invoke_result_t<G&>, Quat> && std::invocable<S&, const Quat&>
    static Tween RotateTo(G getter, S setter, const Vec3& endDegrees, float duration) {
        return Create(
            std::make_unique<detail::EulerTweenValue<G, S>>(std::move(getter), std::move(setter), endDegrees),
            duration);
    }

    /// Punch: swings about the start by up to `punch` (vibrato swings per second, elasticity 0..1 scales the
    /// swings back past the start) and ends exactly on the start.
    static Tween Punch(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter,
                       const Vec3& punch, float duration, int vibrato = 10, float elasticity = 1.0f);
    /// Punch of a rotation by Euler angles in degrees; ends exactly on the start rotation.
    static Tween PunchRotation(std::function<Quat()> getter, std::function<void(const Quat&)> setter,
                               const Vec3& punchDegrees, float duration, int vibrato = 10,
                               float elasticity = 1.0f);
    /// Shake about the start by up to `strength` per axis, vibrato moves per second, randomness in degrees
    /// (0..180) of how far each move turns from straight back; draws from engine::Random; ends on the start.
    static Tween Shake(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter, float duration,
                       const Vec3& strength, int vibrato = 10, float randomness = 90.0f, bool fadeOut = true);
    /// Shake of a rotation by up to `strengthDegrees` per Euler axis; ends exactly on the start rotation.
    static Tween ShakeRotation(std::function<Quat()> getter, std::function<void(const Quat&)> setter,
                               float duration, const Vec3& strengthDegrees, int vibrato = 10,
                               float randomness = 90.0f, bool fadeOut = true);

    /// An empty sequence, ready for Append/Insert.
    static Sequence CreateSequence();
    /// Calls a function after a delay in seconds (a tween with no value).
    static Tween DelayedCall(float seconds, std::function<void()> callback);
    /// Tween of any value channel over duration seconds (the seam for new kinds of target).
    static Tween Create(std::unique_ptr<detail::TweenValue> value, float duration);

    /// Advances every running tween by one frame: deltaTime is scaled game time, unscaledDeltaTime real time
    /// (seconds; negative or non-finite steps count as 0).
    static void Update(float deltaTime, float unscaledDeltaTime);
    /// The frame loop names the frame that is running (from 1; 0 when no loop runs). A tween or
    /// sequence made during a frame then first advances on the next frame's Update, wherever
    /// in the frame it was made (a trigger callback, Update, a routine): its first step is a
    /// whole frame of its own, so a 1.5 s timeline ends 1.5 s after the frame that started it.
    /// Without a frame loop every tween advances at the next Update.
    static void BeginFrame(long long frame);
    /// Kills every tween and sequence tagged with target (nested ones included); returns how many.
    static int Kill(const void* target, bool complete = false);
    /// Kills every tween; returns how many top-level tweens and sequences there were.
    static int KillAll(bool complete = false);
    /// True while some active tween is tagged with target.
    static bool IsTweening(const void* target);
    /// Number of active top-level tweens and sequences.
    static int ActiveCount();
    /// Grows the pool so that `count` tweens exist without further pool growth.
    static void Reserve(int count);

  private:
    template <class T, class G, class S>
    static std::unique_ptr<detail::TweenValue> MakeValue(G getter, S setter, const T& end) {
        if constexpr (std::same_as<T, Quat>) {
            return std::make_unique<detail::QuatTweenValue<G, S>>(std::move(getter), std::move(setter), end);
        } else {
            return std::make_unique<detail::LinearTweenValue<T, G, S>>(std::move(getter), std::move(setter),
                                                                       end);
        }
    }
};

}  // namespace engine
