/*
 * Runs timed animations of values, alone or arranged on sequence timelines. A handle holds only a
 * slot index and a generation, which are looked up in one shared registry, so a stale handle
 * resolves to nothing. Tweens::Update advances the clocks of top-level entries and renders them; a
 * sequence renders its children at times it works out itself. User callbacks may create or kill
 * tweens while this runs, so killing only marks a slot dead, slots are released once the dispatch
 * depth is back to zero, and rendering checks that its entry is still alive after a callback.
 */
#include "engine/tween.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/console.hpp"
#include "engine/random.hpp"

namespace engine {
namespace detail {

// The turn is measured in a's own frame, which matches the right-hand multiplication in TurnBy:
// TurnBy(a, axis, radians) arrives at b's orientation. With w made non-negative, radians lies in
// 0..pi.
void ShortTurn(const Quat& a, const Quat& b, Vec3& axis, float& radians) {
    Quat delta = glm::normalize(glm::inverse(a) * b);
    if (delta.w < 0.0f) delta = -delta;  // the short way round
    float sinHalf = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    // With almost no turn there is no axis to extract and the division below would blow up. Any
    // unit axis serves with an angle of 0.
    if (sinHalf < 1e-7f) {
        axis = Vec3(0.0f, 1.0f, 0.0f);
        radians = 0.0f;
        return;
    }
    axis = Vec3(delta.x, delta.y, delta.z) / sinHalf;
    // atan2 stays accurate for small turns, where acos of a w near 1 loses most of its digits.
    radians = 2.0f * std::atan2(sinHalf, delta.w);
}

Quat TurnBy(const Quat& start, const Vec3& axis, float radians) {
    // Returns start exactly as given, without the rounding of a multiply and normalize.
    if (radians == 0.0f) return start;
    return glm::normalize(start * glm::angleAxis(radians, axis));
}

}  // namespace detail

namespace {

// A slot goes Free, Alive, Dead and back to Free. Dead means killed but not yet released, so code
// further up the call stack may still be using it.
enum class State : std::uint8_t { Free, Alive, Dead };
enum class ItemKind : std::uint8_t { Tween, Callback };

// One entry of a sequence timeline, with times in seconds from the start of a pass. A callback
// entry leaves span and generation at 0, and its index points into the sequence's callbacks.
struct SeqItem {
    double at = 0.0;
    double span = 0.0;
    ItemKind kind = ItemKind::Tween;
    std::uint32_t index = 0;       // child slot, or callback number
    std::uint32_t generation = 0;  // child generation
};

// State of one tween or one sequence. Slots are held by pointer, so a Core& stays valid when a
// callback creates tweens and the slot vector grows. Release resets the fields one by one, so a
// new field must be reset there too.
struct Core {
    std::uint32_t index = 0;
    // Starts at 1 because Resolve treats generation 0 as a handle to nothing.
    std::uint32_t generation = 1;
    State state = State::Free;

    bool isSequence = false;
    // Set once a sequence owns this entry; its time then comes from the parent, and Update passes
    // over it.
    bool nested = false;
    // Set on the first render after the delay. For a sequence it also closes the timeline to
    // further edits.
    bool started = false;
    bool completed = false;
    bool paused = false;
    bool unscaled = false;
    bool relative = false;
    bool from = false;
    bool useCurve = false;
    bool hasLifeLink = false;

    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    int loops = 1;  // -1 = forever
    double delay = 0.0;
    double duration = 0.0;
    double elapsed = 0.0;  // own clock of a top-level tween, delay included
    // Loops already reported through onStepComplete. It goes down again when a parent plays this
    // entry backwards.
    std::int64_t completedLoops = 0;
    long long bornFrame = 0;  // frame of the loop in which it was made (0: outside a loop)
    double lastT = -1.0;      // last time a parent sequence rendered this child at

    AnimationCurve curve;
    const void* target = nullptr;
    LifeLink lifeLink;
    std::function<bool()> aliveCheck;
    std::function<void()> onStart;
    std::function<void()> onUpdate;
    std::function<void()> onStepComplete;
    std::function<void()> onComplete;
    std::function<void()> onKill;
    std::unique_ptr<detail::TweenValue> value;

    // Sequence timeline.
    std::vector<SeqItem> items;
    std::vector<std::function<void()>> callbacks;
    // Start time of the item added last, which is where Join places its tween.
    double lastInsertAt = 0.0;
    // The pass the timeline has actually been played to; RenderSequence moves it up to the clock
    // one pass at a time.
    std::int64_t seqLoop = 0;
    double seqPos = 0.0;   // position inside the current pass, 0..duration
    bool seqFirst = true;  // the next move also fires callbacks sitting exactly at its start

    bool Alive() const { return state == State::Alive; }
};

struct Registry {
    std::vector<std::unique_ptr<Core>> slots;
    std::vector<std::uint32_t> freeList;
    // Entries of killed or nested tweens linger here until Update sweeps them, so readers must
    // check the generation and state.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> active;  // top-level (index, generation)
    std::vector<std::uint32_t> pendingFree;
    int depth = 0;        // > 0 while callbacks may run; slots are released only at 0
    long long frame = 0;  // the frame loop's running frame (0: no loop)
    bool activeDirty = false;
};

Registry& R() {
    // Built on first use, so tweens created during static initialization already find it.
    static Registry registry;
    return registry;
}

void Release(Core& c) {
    std::uint32_t index = c.index;
    std::uint32_t next = c.generation + 1;
    // On wrap-around 0 is skipped, since it marks an invalid handle.
    if (next == 0) next = 1;
    // Reassigning keeps the containers' capacity for the next user of this slot.
    c.isSequence = c.nested = c.started = c.completed = c.paused = false;
    c.unscaled = c.relative = c.from = c.useCurve = c.hasLifeLink = false;
    c.loopType = LoopType::Restart;
    c.ease = Ease::OutQuad;
    c.loops = 1;
    c.delay = c.duration = c.elapsed = 0.0;
    c.completedLoops = 0;
    c.lastT = -1.0;
    c.curve = AnimationCurve();
    c.target = nullptr;
    c.lifeLink = LifeLink();
    c.aliveCheck = nullptr;
    c.onStart = c.onUpdate = c.onStepComplete = c.onComplete = c.onKill = nullptr;
    c.value.reset();
    c.items.clear();
    c.callbacks.clear();
    c.lastInsertAt = 0.0;
    c.seqLoop = 0;
    c.seqPos = 0.0;
    c.seqFirst = true;
    c.index = index;
    c.generation = next;
    c.state = State::Free;
    // The slot joins the free list last. Destroying the callables above can run user code that
    // creates tweens, and that code must not be handed a half-reset slot.
    R().freeList.push_back(index);
}

void Flush() {
    Registry& r = R();
    // Releasing runs destructors of user callables, which may create or kill tweens.
    ++r.depth;
    // The size is read again on each step because a destructor may kill another tween and append
    // to this list. The raised depth stops such a kill from starting a second Flush inside this
    // one.
    for (std::size_t i = 0; i < r.pendingFree.size(); ++i) Release(*r.slots[r.pendingFree[i]]);
    r.pendingFree.clear();
    --r.depth;
}

// Keeps slots from being released while user code may still be running inside them.
struct DispatchScope {
    DispatchScope() { ++R().depth; }
    // Only the outermost scope flushes. A Kill called from a callback during Update just lowers
    // the depth, and the slot is released when Update returns.
    ~DispatchScope() {
        if (--R().depth == 0) Flush();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

Core* Resolve(std::uint32_t index, std::uint32_t generation) {
    Registry& r = R();
    if (generation == 0 || index >= r.slots.size()) return nullptr;
    Core* c = r.slots[index].get();
    // If slot 3 was handed out with generation 1 and then released, it now has generation 2, so
    // the old handle (3, 1) yields null even after the slot is reused.
    return c->generation == generation && c->state != State::Free ? c : nullptr;
}

Core* ResolveAlive(std::uint32_t index, std::uint32_t generation) {
    Core* c = Resolve(index, generation);
    return c && c->Alive() ? c : nullptr;
}

Core& NewCore() {
    Registry& r = R();
    std::uint32_t index;
    if (!r.freeList.empty()) {
        index = r.freeList.back();
        r.freeList.pop_back();
    } else {
        index = static_cast<std::uint32_t>(r.slots.size());
        r.slots.push_back(std::make_unique<Core>());
        r.slots.back()->index = index;
    }
    Core& c = *r.slots[index];
    c.state = State::Alive;
    c.bornFrame = r.frame;
    // A new entry starts out as top-level, including one that is about to join a sequence;
    // AddChild marks it nested and the next sweep takes it off the list.
    r.active.emplace_back(index, c.generation);
    return c;
}

// Runs a callback without copying it; a callback that replaces itself keeps the replacement.
void Fire(std::function<void()>& fn) {
    if (!fn) return;
    // The callable is moved out first, so that code replacing this same callback from inside does
    // not destroy the function being run. While it runs the slot is empty, so a nested Fire of it
    // does nothing.
    std::function<void()> running = std::move(fn);
    fn = nullptr;
    running();
    if (!fn) fn = std::move(running);
}

// A link or check that was not set counts as alive. Callers ask before writing a value, so that an
// animation whose owner has gone is killed instead of applied.
bool LinkAlive(Core& c) {
    if (c.hasLifeLink && !c.lifeLink.Alive()) return false;
    if (c.aliveCheck && !c.aliveCheck()) return false;
    return true;
}

void KillCore(Core& c) {
    if (!c.Alive()) return;
    DispatchScope scope;
    // Marked dead before any user code runs, so a Kill from inside onKill returns at the first
    // line and the slot is queued for release once.
    c.state = State::Dead;
    R().pendingFree.push_back(c.index);
    if (!c.nested) R().activeDirty = true;
    if (c.isSequence) {
        // Children go before the parent's own onKill fires. Those already dead no longer resolve
        // and are skipped.
        for (const SeqItem& item : c.items) {
            if (item.kind != ItemKind::Tween) continue;
            if (Core* child = ResolveAlive(item.index, item.generation)) KillCore(*child);
        }
    }
    Fire(c.onKill);
}

float EaseAt(const Core& c, float u) {
    if (c.useCurve) return c.curve.Evaluate(u);
    return EvaluateEase(c.ease, u);
}

// Frame times and durations arrive as floats; a loop that is this close to its end counts as
// ended, so a 0.2 s tween with 10 loops ends on the frame where 2 s have passed.
constexpr double kTimeEpsilon = 1e-5;

// Full length including the delay: delay 0.5, duration 2 and 3 loops give 6.5. An endless entry
// counts as one loop, so CompleteCore sets a finite count before asking.
double Span(const Core& c) {
    return c.delay + c.duration * static_cast<double>(c.loops > 0 ? c.loops : 1);
}

void RenderNode(Core& c, double t, bool forward);

// Shows a tween at time t, counted from the start of its delay. Backward rendering updates the
// value and fires onUpdate but not the step or completion callbacks. Callers hold a DispatchScope,
// so c stays readable even if a callback kills it.
void RenderTween(Core& c, double t, bool forward) {
    if (t < c.delay) {
        // Only a parent sequence playing backwards gets here after the start: show the start.
        if (c.started && c.value) c.value->Apply(0.0f, 0.0);
        return;
    }
    if (!c.started) {
        c.started = true;
        // The start value is read here rather than at creation, so it reflects whatever happened
        // during the delay. The from and relative settings are consumed at this point too.
        if (c.value) c.value->Begin(c.from, c.relative);
        Fire(c.onStart);
        if (!c.Alive()) return;
    }
    double local = t - c.delay;
    std::int64_t loop;
    double u;
    bool finished = false;
    // A zero duration finishes on its first render and avoids the division below.
    if (c.duration <= 0.0) {
        loop = (c.loops > 0 ? c.loops : 1) - 1;
        u = 1.0;
        finished = true;
    } else if (c.loops > 0 && local >= c.duration * c.loops - kTimeEpsilon) {
        // The exact end belongs to the last loop at u = 1. With duration 2 and 3 loops, local = 6
        // gives loop 2 at its end, not loop 3 at its start.
        loop = c.loops - 1;
        u = 1.0;
        finished = true;
    } else {
        // With duration 2, local = 5 gives q = 2.5, so loop 2 is half done.
        double q = local / c.duration;
        loop = static_cast<std::int64_t>(std::floor(q));
        u = q - static_cast<double>(loop);
    }
    bool backwards = c.loopType == LoopType::Yoyo && (loop & 1) != 0;
    // The fraction is mirrored before easing, so the way back of a yoyo retraces the same eased
    // path.
    float fraction = static_cast<float>(backwards ? 1.0 - u : u);
    if (c.value) {
        // Incremental loops pass the number of finished loops on, so a value can build each loop
        // on top of the one before.
        double extra = c.loopType == LoopType::Incremental ? static_cast<double>(loop) : 0.0;
        c.value->Apply(EaseAt(c, fraction), extra);
    }
    if (forward) {
        // Without a listener the counter can jump. Stepping it one at a time would be costly for a
        // very short loop and a long frame.
        if (!c.onStepComplete) {
            c.completedLoops = std::max(c.completedLoops, loop);
        }
        // One call per finished loop, even if a single frame covers several: moving from loop 0 to
        // loop 3 fires three times. The last loop is reported in the finishing block below.
        while (c.completedLoops < loop) {
            ++c.completedLoops;
            Fire(c.onStepComplete);
            if (!c.Alive()) return;
        }
    } else {
        c.completedLoops = std::min(c.completedLoops, loop);
    }
    Fire(c.onUpdate);
    if (!c.Alive()) return;
    if (finished && forward && !c.completed) {
        // Set before the callbacks so that completion is reported once per run. Killing is left to
        // the caller: Update kills top-level entries, while nested ones stay alive for a looping
        // parent to replay.
        c.completed = true;
        Fire(c.onStepComplete);
        if (!c.Alive()) return;
        Fire(c.onComplete);
    }
}

void ResetSequenceState(Core& s);

// Puts every started element back to its start, last first, without callbacks.
void RewindChildren(Core& s) {
    // Going backwards matters when two children animate the same property: the earlier child's
    // start value is written last and stays.
    for (std::size_t k = s.items.size(); k-- > 0;) {
        const SeqItem& item = s.items[k];
        if (item.kind != ItemKind::Tween) continue;
        Core* child = ResolveAlive(item.index, item.generation);
        if (!child) continue;
        if (child->isSequence) {
            if (child->started) {
                RewindChildren(*child);
                ResetSequenceState(*child);
            }
        } else if (child->lastT > 0.0 && child->started) {
            if (!LinkAlive(*child)) {
                KillCore(*child);
                continue;
            }
            if (child->value) child->value->Apply(0.0f, 0.0);
        }
        // A child that was never rendered keeps -1, which is how SequenceMove knows it has nothing
        // to undo.
        if (child->lastT > 0.0) child->lastT = 0.0;
        child->completed = false;
        child->completedLoops = 0;
    }
}

// Leaves started alone, so onStart and the sorting of items happen once even if the sequence is
// replayed many times.
void ResetSequenceState(Core& s) {
    s.seqLoop = 0;
    s.seqPos = 0.0;
    s.seqFirst = true;
    s.completed = false;
    s.completedLoops = 0;
}

// Lets direct children report completion and loop steps again in the next pass.
void ClearChildrenCompletion(Core& s) {
    for (const SeqItem& item : s.items) {
        if (item.kind != ItemKind::Tween) continue;
        if (Core* child = ResolveAlive(item.index, item.generation)) {
            child->completed = false;
            child->completedLoops = 0;
        }
    }
}

// Moves the timeline of one pass from `from` to `to` (positions inside the pass).
void SequenceMove(Core& s, double from, double to, bool includeStart) {
    bool forward = to > from || (to == from && includeStart);
    if (to == from && !includeStart) return;
    std::size_t n = s.items.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Moving backwards walks the items in reverse, so later effects are undone first. The
        // reference survives the callbacks below because a started sequence accepts no new items.
        const SeqItem& item = s.items[forward ? k : n - 1 - k];
        if (item.kind == ItemKind::Callback) {
            // The start is excluded and the end included, so a callback on the border of two moves
            // fires once: with moves 0 to 1 and 1 to 2, a callback at 1 belongs to the first.
            // includeStart lets the opening move catch one at its very start.
            bool hit = forward ? ((item.at > from || (includeStart && item.at == from)) && item.at <= to)
                               : (item.at >= to && item.at < from);
            if (hit) {
                Fire(s.callbacks[item.index]);
                if (!s.Alive()) return;
            }
            continue;
        }
        Core* child = ResolveAlive(item.index, item.generation);
        if (!child) continue;
        double ct = std::clamp(to - item.at, 0.0, item.span);
        // Forward skips children not reached yet; backward skips those never shown. Either way a
        // child already at this time is not rendered again, so its onUpdate stays quiet after it
        // ends.
        if (forward ? (to < item.at || ct == child->lastT) : (child->lastT < 0.0 || ct == child->lastT))
            continue;
        if (!LinkAlive(*child)) {
            KillCore(*child);
            continue;
        }
        child->lastT = ct;
        RenderNode(*child, ct, forward);
        if (!s.Alive()) return;
    }
}

bool PassForward(const Core& s, std::int64_t loop) {
    return !(s.loopType == LoopType::Yoyo && (loop & 1) != 0);
}

// Brings the timeline to time t by playing it through, not by jumping, so that callbacks and
// children in skipped passes still run. t includes the sequence's own delay.
void RenderSequence(Core& s, double t, bool forward) {
    if (t < s.delay && !s.started) return;
    if (!s.started) {
        s.started = true;
        // Elements run in time order; equal times keep the order they were added in.
        std::stable_sort(s.items.begin(), s.items.end(),
                         [](const SeqItem& a, const SeqItem& b) { return a.at < b.at; });
        ResetSequenceState(s);
        Fire(s.onStart);
        if (!s.Alive()) return;
    }
    // A parent playing backwards can ask for a time inside the delay after the start; that shows
    // the beginning of the timeline.
    double local = std::max(0.0, t - s.delay);
    double d = s.duration;
    std::int64_t loop;
    double pos;
    bool finished = false;
    // A timeline without length plays a single pass whatever its loop count, since endless passes
    // of no length would have no end.
    int loops = d <= 0.0 ? 1 : s.loops;
    if (d <= 0.0) {
        loop = 0;
        pos = 0.0;
        finished = true;
    } else if (loops > 0 && local >= d * loops - kTimeEpsilon) {
        loop = loops - 1;
        pos = d;
        finished = true;
    } else {
        double q = local / d;
        loop = static_cast<std::int64_t>(std::floor(q));
        pos = (q - static_cast<double>(loop)) * d;
    }
    if (loop < s.seqLoop) {
        // A parent yoyo playing this sequence backwards into an earlier loop.
        s.seqLoop = loop;
        ClearChildrenCompletion(s);
    }
    // Plays out the passes the clock has left behind. With duration 2, restart loops, position 1.5
    // and local = 5, the moves are 1.5 to 2, rewind, 0 to 2, rewind, and finally 0 to 1 below,
    // with two step callbacks on the way.
    while (s.seqLoop < loop) {
        double passEnd = PassForward(s, s.seqLoop) ? d : 0.0;
        SequenceMove(s, s.seqPos, passEnd, s.seqFirst);
        if (!s.Alive()) return;
        s.seqFirst = false;
        s.seqPos = passEnd;
        ++s.seqLoop;
        Fire(s.onStepComplete);
        if (!s.Alive()) return;
        // A yoyo turns round where it stands, and keeping seqFirst false stops a callback at the
        // turning point from firing twice. Other loop types jump back to 0 and need the flag so
        // that callbacks at 0 fire again.
        if (s.loopType != LoopType::Yoyo) {
            RewindChildren(s);
            s.seqPos = 0.0;
            s.seqFirst = true;
        }
        ClearChildrenCompletion(s);
    }
    // On the way back of a yoyo the position counts down from the end: with duration 2 and pos 0.5
    // the target is 1.5.
    double target = PassForward(s, loop) ? pos : d - pos;
    SequenceMove(s, s.seqPos, target, s.seqFirst);
    if (!s.Alive()) return;
    s.seqFirst = false;
    s.seqPos = target;
    Fire(s.onUpdate);
    if (!s.Alive()) return;
    if (finished && forward && !s.completed) {
        s.completed = true;
        Fire(s.onStepComplete);
        if (!s.Alive()) return;
        Fire(s.onComplete);
    }
}

void RenderNode(Core& c, double t, bool forward) {
    if (c.isSequence) {
        RenderSequence(c, t, forward);
    } else {
        RenderTween(c, t, forward);
    }
}

// Jumps to the final state and fires OnComplete, then kills.
void CompleteCore(Core& c) {
    if (!c.Alive()) return;
    DispatchScope scope;
    // If the owner is gone there is nothing to write the final state to, so the entry is killed
    // without onComplete.
    if (!LinkAlive(c)) {
        KillCore(c);
        return;
    }
    if (c.loops < 0) {
        // Endless: the loop in progress becomes the last one.
        double local = std::max(0.0, c.elapsed - c.delay);
        // With duration 2 and 5 seconds played, two loops are done, so the count becomes 3. The
        // cap keeps the conversion within int.
        double loopsDone = c.duration > 0.0 ? std::floor(local / c.duration) : 0.0;
        c.loops = static_cast<int>(std::min(loopsDone + 1.0, 2.0e9));
    }
    double end = Span(c);
    if (!c.nested) c.elapsed = end;
    // Records that the child already stands at its end, so the parent does not render it there
    // again.
    if (c.nested) c.lastT = end;
    // An ordinary render at the end time, so a sequence still runs its remaining children and
    // callbacks, and step and update callbacks fire as usual.
    RenderNode(c, end, true);
    if (c.Alive() && !c.completed) {
        c.completed = true;
        Fire(c.onComplete);
    }
    KillCore(c);
}

void EndCore(Core& c, bool complete) {
    if (complete) {
        CompleteCore(c);
    } else {
        KillCore(c);
    }
}

// Settings on a dead handle are dropped silently. Unlike EditableSequence, this also accepts a
// tween that has already started.
Core* Editable(std::uint32_t index, std::uint32_t generation) {
    return ResolveAlive(index, generation);
}

// Negative, NaN and infinite times all become 0, so stored durations and delays stay finite.
float SafeSeconds(float seconds) {
    return std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
}

// ---- punch and shake ----

int SwingCount(float duration, int vibrato) {
    float swings = static_cast<float>(std::max(vibrato, 0)) * duration;
    // vibrato is swings per second: 10 over 0.35 s gives 3. At least 2 are kept so that short
    // effects still go both ways.
    return std::max(2, static_cast<int>(swings));
}

// Offset of a punch at eased fraction k: alternating half-waves that shrink linearly to zero.
Vec3 PunchOffset(const Vec3& punch, int swings, float elasticity, float k) {
    // Written as a negated test so that NaN also lands on zero. Both ends return exactly zero,
    // which leaves the value at rest.
    if (!(k > 0.0f) || k >= 1.0f) return Vec3(0.0f);
    float s = k * static_cast<float>(swings);
    // Rounding of k times swings could reach the count itself; the cap keeps j on the last swing.
    int j = std::min(static_cast<int>(s), swings - 1);
    float u = s - static_cast<float>(j);
    float envelope = 1.0f - static_cast<float>(j) / static_cast<float>(swings);
    // Even swings follow the punch and odd ones go back scaled by elasticity. With 4 swings,
    // elasticity 0.5 and k = 0.375, j is 1, u is 0.5 and the envelope 0.75, so the offset is
    // -0.375 times the punch.
    float side = (j % 2 == 0) ? 1.0f : -elasticity;
    return punch * (envelope * side * std::sin(Mathf::PI * u));
}

// Adds the punch to a start value read once in Begin. It ignores the from, relative and
// incremental settings, because the motion ends where it began.
class PunchValue final : public detail::TweenValue {
  public:
    PunchValue(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter, const Vec3& punch,
               int swings, float elasticity)
        : get_(std::move(getter)),
          set_(std::move(setter)),
          punch_(punch),
          swings_(swings),
          elasticity_(elasticity) {}
    void Begin(bool, bool) override { start_ = get_(); }
    void Apply(float k, double) override { set_(start_ + PunchOffset(punch_, swings_, elasticity_, k)); }

  private:
    std::function<Vec3()> get_;
    std::function<void(const Vec3&)> set_;
    Vec3 punch_;
    Vec3 start_{0.0f};
    int swings_;
    float elasticity_;
};

// The same punch for rotations, added to the Euler angles in degrees.
class PunchRotationValue final : public detail::TweenValue {
  public:
    PunchRotationValue(std::function<Quat()> getter, std::function<void(const Quat&)> setter,
                       const Vec3& punch, int swings, float elasticity)
        : get_(std::move(getter)),
          set_(std::move(setter)),
          punch_(punch),
          swings_(swings),
          elasticity_(elasticity) {}
    void Begin(bool, bool) override {
        start_ = get_();
        startEuler_ = Mathf::ToEuler(start_);
    }
    void Apply(float k, double) override {
        if (!(k > 0.0f) || k >= 1.0f) {
            // The stored quaternion is written back at both ends, so the rest pose is not altered
            // by a round trip through Euler angles.
            set_(start_);
            return;
        }
        set_(Mathf::Euler(startEuler_ + PunchOffset(punch_, swings_, elasticity_, k)));
    }

  private:
    std::function<Quat()> get_;
    std::function<void(const Quat&)> set_;
    Vec3 punch_;
    Quat start_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 startEuler_{0.0f};
    int swings_;
    float elasticity_;
};

// Waypoints of a shake: 0, then `moves` random offsets, then 0 again. Each move heads roughly back
// across the start (180 degrees plus a random turn), so the shake jitters about its rest point.
std::vector<Vec3> ShakePath(float duration, const Vec3& strength, int vibrato, float randomness,
                            bool fadeOut) {
    int moves = SwingCount(duration, vibrato);
    randomness = Mathf::Clamp(randomness, 0.0f, 180.0f);
    std::vector<Vec3> path;
    path.reserve(static_cast<std::size_t>(moves) + 2);
    path.emplace_back(0.0f);
    float heading = Random::Range(0.0f, 360.0f);
    for (int i = 0; i < moves; ++i) {
        // With randomness 0 the heading just flips by half a turn, so the shake runs along one
        // line; with 180 it can go in any direction.
        if (i > 0) heading += 180.0f + Random::Range(-randomness, randomness);
        float tilt = Random::Range(-randomness, randomness) * 0.5f;
        // With 4 moves the factors are 1, 0.75, 0.5 and 0.25.
        float fade = fadeOut ? static_cast<float>(moves - i) / static_cast<float>(moves) : 1.0f;
        float h = heading * Mathf::Deg2Rad;
        float v = tilt * Mathf::Deg2Rad;
        Vec3 dir(std::cos(v) * std::cos(h), std::cos(v) * std::sin(h), std::sin(v));
        // strength scales the unit direction per axis, so a zero component keeps that axis still.
        path.push_back(dir * strength * fade);
    }
    path.emplace_back(0.0f);
    return path;
}

// Needs at least two points; ShakePath supplies four or more. With 5 points, k = 0.6 gives s =
// 2.4, which is 40 percent of the way from point 2 to point 3.
Vec3 PathAt(const std::vector<Vec3>& path, float k) {
    if (!(k > 0.0f)) return path.front();
    if (k >= 1.0f) return path.back();
    float s = k * static_cast<float>(path.size() - 1);
    std::size_t j = std::min(static_cast<std::size_t>(s), path.size() - 2);
    float u = s - static_cast<float>(j);
    return path[j] + (path[j + 1] - path[j]) * u;
}

// Follows a path drawn before the tween starts, as offsets from the value read in Begin. Looping
// therefore repeats the same shake.
class ShakeValue final : public detail::TweenValue {
  public:
    ShakeValue(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter, std::vector<Vec3> path)
        : get_(std::move(getter)), set_(std::move(setter)), path_(std::move(path)) {}
    void Begin(bool, bool) override { start_ = get_(); }
    void Apply(float k, double) override { set_(start_ + PathAt(path_, k)); }

  private:
    std::function<Vec3()> get_;
    std::function<void(const Vec3&)> set_;
    std::vector<Vec3> path_;
    Vec3 start_{0.0f};
};

// Applies the path to Euler angles in degrees and, like PunchRotationValue, restores the exact
// start rotation at both ends.
class ShakeRotationValue final : public detail::TweenValue {
  public:
    ShakeRotationValue(std::function<Quat()> getter, std::function<void(const Quat&)> setter,
                       std::vector<Vec3> path)
        : get_(std::move(getter)), set_(std::move(setter)), path_(std::move(path)) {}
    void Begin(bool, bool) override {
        start_ = get_();
        startEuler_ = Mathf::ToEuler(start_);
    }
    void Apply(float k, double) override {
        if (!(k > 0.0f) || k >= 1.0f) {
            set_(start_);
            return;
        }
        set_(Mathf::Euler(startEuler_ + PathAt(path_, k)));
    }

  private:
    std::function<Quat()> get_;
    std::function<void(const Quat&)> set_;
    std::vector<Vec3> path_;
    Quat start_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 startEuler_{0.0f};
};

}  // namespace

// ---- Tween handle ----

bool Tween::IsActive() const {
    return ResolveAlive(index_, generation_) != nullptr;
}

// A tween still waiting out its delay counts as playing; only the pause flag is looked at.
bool Tween::IsPlaying() const {
    Core* c = ResolveAlive(index_, generation_);
    return c && !c->paused;
}

void Tween::Kill(bool complete) {
    if (Core* c = ResolveAlive(index_, generation_)) EndCore(*c, complete);
}

// Has an effect on top-level entries only, since a sequence does not look at the pause flag of its
// children.
Tween& Tween::Pause() {
    if (Core* c = Editable(index_, generation_)) c->paused = true;
    return *this;
}

Tween& Tween::Play() {
    if (Core* c = Editable(index_, generation_)) c->paused = false;
    return *this;
}

// Length of one loop, without the delay. For a sequence it is the length of one pass as built so
// far.
float Tween::Duration() const {
    Core* c = ResolveAlive(index_, generation_);
    return c ? static_cast<float>(c->duration) : 0.0f;
}

// Includes the delay and all loops so far. It stays 0 for a nested entry, whose time is kept by
// its parent.
float Tween::Elapsed() const {
    Core* c = ResolveAlive(index_, generation_);
    return c ? static_cast<float>(c->elapsed) : 0.0f;
}

// Delay and loops belong before adding to a sequence, because AddChild copies the resulting span
// at that moment.
Tween& Tween::SetDelay(float seconds) {
    if (Core* c = Editable(index_, generation_)) c->delay = SafeSeconds(seconds);
    return *this;
}

Tween& Tween::SetEase(Ease ease) {
    if (Core* c = Editable(index_, generation_)) {
        c->ease = ease;
        c->useCurve = false;
    }
    return *this;
}

Tween& Tween::SetEase(const AnimationCurve& curve) {
    if (Core* c = Editable(index_, generation_)) {
        c->curve = curve;
        c->useCurve = true;
    }
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (Core* c = Editable(index_, generation_)) {
        // Any negative count means endless, and 0 is raised to 1.
        c->loops = loops < 0 ? -1 : std::max(loops, 1);
        c->loopType = type;
    }
    return *this;
}

Tween& Tween::SetUpdate(bool unscaled) {
    if (Core* c = Editable(index_, generation_)) c->unscaled = unscaled;
    return *this;
}

// Read once, when the first render calls Begin, so it has to be set before the delay runs out. The
// same goes for From.
Tween& Tween::SetRelative(bool relative) {
    if (Core* c = Editable(index_, generation_)) c->relative = relative;
    return *this;
}

Tween& Tween::From() {
    if (Core* c = Editable(index_, generation_)) c->from = true;
    return *this;
}

// The pointer serves as a tag to compare in Kill and IsTweening; it is not dereferenced here.
Tween& Tween::SetTarget(const void* target) {
    if (Core* c = Editable(index_, generation_)) c->target = target;
    return *this;
}

Tween& Tween::SetLink(LifeLink link) {
    if (Core* c = Editable(index_, generation_)) {
        c->lifeLink = std::move(link);
        c->hasLifeLink = true;
    }
    return *this;
}

// Independent of the LifeLink form. If both are set, either one reporting false ends the tween.
Tween& Tween::SetLink(std::function<bool()> alive) {
    if (Core* c = Editable(index_, generation_)) c->aliveCheck = std::move(alive);
    return *this;
}

Tween& Tween::OnStart(std::function<void()> callback) {
    if (Core* c = Editable(index_, generation_)) c->onStart = std::move(callback);
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> callback) {
    if (Core* c = Editable(index_, generation_)) c->onUpdate = std::move(callback);
    return *this;
}

Tween& Tween::OnStepComplete(std::function<void()> callback) {
    if (Core* c = Editable(index_, generation_)) c->onStepComplete = std::move(callback);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
    if (Core* c = Editable(index_, generation_)) c->onComplete = std::move(callback);
    return *this;
}

Tween& Tween::OnKill(std::function<void()> callback) {
    if (Core* c = Editable(index_, generation_)) c->onKill = std::move(callback);
    return *this;
}

// ---- Sequence ----

namespace {

Core* EditableSequence(std::uint32_t index, std::uint32_t generation, const char* what) {
    Core* s = ResolveAlive(index, generation);
    if (!s) return nullptr;
    // After the start the items are sorted and may be in the middle of an iteration, so additions
    // are refused.
    if (s->started) {
        Console::Warning(std::string("Tweens: ") + what +
                         " on a sequence that has already started is ignored");
        return nullptr;
    }
    return s;
}

// Hands a fresh top-level tween over to the sequence, which from then on decides its time and
// kills it along with itself.
void AddChild(Core& s, double at, std::uint32_t index, std::uint32_t generation) {
    Core* child = ResolveAlive(index, generation);
    if (!child) return;  // a dead handle adds nothing
    // A positive elapsed time also catches a tween still waiting in its delay. Refusing nested
    // tweens keeps each one under a single parent.
    if (child == &s || child->nested || child->started || child->elapsed > 0.0) {
        Console::Warning(
            "Tweens: a tween that is already running or in a sequence cannot be added to a sequence");
        return;
    }
    if (child->loops < 0) {
        Console::Warning("Tweens: a tween with endless loops inside a sequence plays once");
        // A timeline needs a known length, so this must come before Span is taken below.
        child->loops = 1;
    }
    child->nested = true;
    child->paused = false;
    R().activeDirty = true;
    SeqItem item;
    item.at = std::max(0.0, at);
    item.span = Span(*child);
    item.kind = ItemKind::Tween;
    item.index = index;
    item.generation = generation;
    s.items.push_back(item);
    s.lastInsertAt = item.at;
    // The timeline grows only if the item sticks out: at 1 with span 3, a duration of 2 becomes 4,
    // while 5 stays 5.
    s.duration = std::max(s.duration, item.at + item.span);
}

// Takes up no time itself but can lengthen the timeline when placed past the end. A Join right
// after it starts at the callback's time.
void AddCallback(Core& s, double at, std::function<void()> callback) {
    SeqItem item;
    item.at = std::max(0.0, at);
    item.kind = ItemKind::Callback;
    item.index = static_cast<std::uint32_t>(s.callbacks.size());
    s.callbacks.push_back(std::move(callback));
    s.items.push_back(item);
    s.lastInsertAt = item.at;
    s.duration = std::max(s.duration, item.at);
}

}  // namespace

// Starts at the current end of the timeline. Append of 2 s, Join of 3 s and Append of 1 s start at
// 0, 0 and 3, for a total of 4.
Sequence& Sequence::Append(Tween tween) {
    if (Core* s = EditableSequence(index_, generation_, "Append"))
        AddChild(*s, s->duration, tween.index_, tween.generation_);
    return *this;
}

Sequence& Sequence::Join(Tween tween) {
    if (Core* s = EditableSequence(index_, generation_, "Join"))
        AddChild(*s, s->lastInsertAt, tween.index_, tween.generation_);
    return *this;
}

Sequence& Sequence::Insert(float atSeconds, Tween tween) {
    if (Core* s = EditableSequence(index_, generation_, "Insert"))
        AddChild(*s, SafeSeconds(atSeconds), tween.index_, tween.generation_);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (Core* s = EditableSequence(index_, generation_, "AppendInterval")) {
        // A Join after the interval starts where the gap starts, not where it ends.
        s->lastInsertAt = s->duration;
        s->duration += SafeSeconds(seconds);
    }
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    if (Core* s = EditableSequence(index_, generation_, "AppendCallback"))
        AddCallback(*s, s->duration, std::move(callback));
    return *this;
}

Sequence& Sequence::InsertCallback(float atSeconds, std::function<void()> callback) {
    if (Core* s = EditableSequence(index_, generation_, "InsertCallback"))
        AddCallback(*s, SafeSeconds(atSeconds), std::move(callback));
    return *this;
}

// ---- Tweens ----

Tween Tweens::Create(std::unique_ptr<detail::TweenValue> value, float duration) {
    Core& c = NewCore();
    c.value = std::move(value);
    c.duration = SafeSeconds(duration);
    return Tween(c.index, c.generation);
}

Sequence Tweens::CreateSequence() {
    Core& c = NewCore();
    c.isSequence = true;
    return Sequence(c.index, c.generation);
}

// A tween of no duration whose delay is the waiting time. Even with 0 seconds the callback runs
// from a later Update, not from inside this call.
Tween Tweens::DelayedCall(float seconds, std::function<void()> callback) {
    Tween t = Create(nullptr, 0.0f);
    t.SetDelay(seconds).OnComplete(std::move(callback));
    return t;
}

Tween Tweens::Punch(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter, const Vec3& punch,
                    float duration, int vibrato, float elasticity) {
    // Cleaned before use because the swing count is worked out from it as well.
    duration = SafeSeconds(duration);
    return Create(std::make_unique<PunchValue>(std::move(getter), std::move(setter), punch,
                                               SwingCount(duration, vibrato), Mathf::Clamp01(elasticity)),
                  duration);
}

Tween Tweens::PunchRotation(std::function<Quat()> getter, std::function<void(const Quat&)> setter,
                            const Vec3& punchDegrees, float duration, int vibrato, float elasticity) {
    duration = SafeSeconds(duration);
    return Create(
        std::make_unique<PunchRotationValue>(std::move(getter), std::move(setter), punchDegrees,
                                             SwingCount(duration, vibrato), Mathf::Clamp01(elasticity)),
        duration);
}

Tween Tweens::Shake(std::function<Vec3()> getter, std::function<void(const Vec3&)> setter, float duration,
                    const Vec3& strength, int vibrato, float randomness, bool fadeOut) {
    duration = SafeSeconds(duration);
    // The random path is drawn now, at creation, while the start value is read when the tween
    // begins.
    return Create(std::make_unique<ShakeValue>(std::move(getter), std::move(setter),
                                               ShakePath(duration, strength, vibrato, randomness, fadeOut)),
                  duration);
}

Tween Tweens::ShakeRotation(std::function<Quat()> getter, std::function<void(const Quat&)> setter,
                            float duration, const Vec3& strengthDegrees, int vibrato, float randomness,
                            bool fadeOut) {
    duration = SafeSeconds(duration);
    return Create(std::make_unique<ShakeRotationValue>(
                      std::move(getter), std::move(setter),
                      ShakePath(duration, strengthDegrees, vibrato, randomness, fadeOut)),
                  duration);
}

// Advances the running top-level entries once. Call it once per frame, after BeginFrame if frame
// numbers are used.
void Tweens::Update(float deltaTime, float unscaledDeltaTime) {
    // A negative or non-finite step counts as no time, so clocks cannot run backwards or turn into
    // NaN.
    double scaled = std::isfinite(deltaTime) && deltaTime > 0.0f ? deltaTime : 0.0;
    double unscaled = std::isfinite(unscaledDeltaTime) && unscaledDeltaTime > 0.0f ? unscaledDeltaTime : 0.0;
    Registry& r = R();
    DispatchScope scope;
    std::size_t count = r.active.size();  // tweens made during this update start next time
    for (std::size_t i = 0; i < count; ++i) {
        // Copied, because a callback that creates a tween can reallocate the active list.
        auto [index, generation] = r.active[i];
        Core& c = *r.slots[index];
        if (c.generation != generation || !c.Alive() || c.nested) {
            r.activeDirty = true;
            continue;
        }
        if (c.paused) continue;
        if (r.frame != 0 && c.bornFrame == r.frame) continue;  // made this frame: starts next frame
        if (!LinkAlive(c)) {
            KillCore(c);
            continue;
        }
        c.elapsed += c.unscaled ? unscaled : scaled;
        RenderNode(c, c.elapsed, true);
        // Killed only after rendering has returned, so onKill comes after onComplete.
        if (c.Alive() && c.completed) KillCore(c);
    }
    if (r.activeDirty) {
        // Done after the loop, since erasing earlier would shift the indices in use. The
        // generation test drops the old entry of a reused slot and keeps the new one.
        std::erase_if(r.active, [&r](const std::pair<std::uint32_t, std::uint32_t>& e) {
            const Core& c = *r.slots[e.first];
            return c.generation != e.second || !c.Alive() || c.nested;
        });
        r.activeDirty = false;
    }
}

// Entries made after this call carry the frame number, and Update leaves them alone until the
// number changes. With 0 that wait is off.
void Tweens::BeginFrame(long long frame) {
    R().frame = frame;
}

int Tweens::Kill(const void* target, bool complete) {
    // Null is the target of tweens that were given none, so matching it would kill them all.
    if (target == nullptr) return 0;
    Registry& r = R();
    DispatchScope scope;
    int killed = 0;
    // Callbacks may add slots; indices below the starting size are the ones that existed.
    std::size_t count = r.slots.size();
    for (std::size_t i = 0; i < count; ++i) {
        Core& c = *r.slots[i];
        // Searches the slots rather than the active list, so children inside sequences are found
        // too.
        if (c.Alive() && c.target == target) {
            EndCore(c, complete);
            ++killed;
        }
    }
    return killed;
}

int Tweens::KillAll(bool complete) {
    Registry& r = R();
    DispatchScope scope;
    int killed = 0;
    std::size_t count = r.active.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto [index, generation] = r.active[i];
        Core* c = ResolveAlive(index, generation);
        // Children die with their sequence, so a sequence counts as one in the result.
        if (!c || c->nested) continue;
        EndCore(*c, complete);
        ++killed;
    }
    return killed;
}

// Also true for paused tweens and for children inside a sequence.
bool Tweens::IsTweening(const void* target) {
    if (target == nullptr) return false;
    for (const auto& slot : R().slots) {
        if (slot->Alive() && slot->target == target) return true;
    }
    return false;
}

int Tweens::ActiveCount() {
    Registry& r = R();
    int n = 0;
    // The list may hold stale entries until the next Update, so they are filtered here with the
    // same test the sweep uses.
    for (const auto& [index, generation] : r.active) {
        const Core& c = *r.slots[index];
        if (c.generation == generation && c.Alive() && !c.nested) ++n;
    }
    return n;
}

void Tweens::Reserve(int count) {
    Registry& r = R();
    if (count <= 0) return;
    auto wanted = static_cast<std::size_t>(count);
    r.active.reserve(wanted);
    r.pendingFree.reserve(wanted);
    r.freeList.reserve(wanted);
    // Builds slots ahead of time and puts them on the free list, so NewCore can take them without
    // allocating. Existing slots are kept, so a smaller count changes nothing.
    while (r.slots.size() < wanted) {
        auto index = static_cast<std::uint32_t>(r.slots.size());
        r.slots.push_back(std::make_unique<Core>());
        r.slots.back()->index = index;
        r.freeList.push_back(index);
    }
}

}  // namespace engine
