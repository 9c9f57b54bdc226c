#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/console.hpp"
#include "engine/random.hpp"
#include "engine/tween.hpp"

namespace engine {
namespace {

// Frame steps are powers of two so that accumulated time is exact.
constexpr float kDt = 1.0f / 64.0f;

class TweenTest : public testing::Test {
  protected:
    void SetUp() override {
        Console::SetEcho(false);
        Console::ClearLines();
        Tweens::KillAll();
        Tweens::Update(0, 0);  // releases what the previous test left
    }
    void TearDown() override {
        Tweens::KillAll();
        Tweens::Update(0, 0);
    }

    // Runs whole frames of kDt game time (and the same real time) for the given seconds.
    static void Run(float seconds, float scaledDt = kDt, float unscaledDt = kDt) {
        int frames = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < frames; ++i) Tweens::Update(scaledDt, unscaledDt);
    }

    static Tween FloatTo(float& value, float end, float duration) {
        return Tweens::To([&value] { return value; }, [&value](float v) { value = v; }, end, duration);
    }
};

TEST_F(TweenTest, RunsToTheEndAndCompletesOnce) {
    float value = 0;
    int completions = 0;
    int starts = 0;
    Tween t = FloatTo(value, 10, 1).SetEase(Ease::Linear).OnStart([&] { ++starts; }).OnComplete([&] {
        ++completions;
    });
    EXPECT_TRUE(t.IsActive());
    Run(0.5f);
    EXPECT_FLOAT_EQ(value, 5);
    Run(0.5f - kDt);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(t.IsActive());
    Run(kDt);
    EXPECT_EQ(value, 10.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(t.IsActive());
    Run(1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, DefaultsAreOutQuadAndOneLoop) {
    float value = 0;
    FloatTo(value, 1, 1);
    Run(0.5f);
    EXPECT_FLOAT_EQ(value, 0.75f);
}

TEST_F(TweenTest, StartIsReadWhenTheDelayEnds) {
    float value = 0;
    Tween t = FloatTo(value, 10, 1).SetDelay(0.5f).SetEase(Ease::Linear);
    Run(0.25f);
    EXPECT_EQ(value, 0.0f);  // untouched while waiting
    value = 6;               // someone else moves it during the delay
    Run(0.25f + 0.5f);
    EXPECT_FLOAT_EQ(value, 8);  // half way from 6 to 10
    Run(0.5f);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(value, 10.0f);
}

TEST_F(TweenTest, YoyoOfTenLoopsLastsTwoSecondsAndEndsOnStart) {
    float value = 3;
    int steps = 0;
    bool done = false;
    FloatTo(value, 7, 0.2f)
        .SetEase(Ease::Linear)
        .SetLoops(10, LoopType::Yoyo)
        .OnStepComplete([&] { ++steps; })
        .OnComplete([&] { done = true; });
    Run(0.25f);  // a quarter of the way back in loop 2
    EXPECT_NEAR(value, 6, 1e-4f);
    Run(2.0f - 0.25f - kDt);
    EXPECT_FALSE(done);
    Run(kDt);
    EXPECT_TRUE(done);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(steps, 10);
}

TEST_F(TweenTest, LoopKinds) {
    struct Case {
        LoopType type;
        float at;
        float expected;
    };
    // 0 -> 1 over 0.25 s, 3 loops, linear.
    const Case cases[] = {
        {LoopType::Restart, 0.375f, 0.5f},       {LoopType::Restart, 0.75f, 1.0f},
        {LoopType::Yoyo, 0.375f, 0.5f},          {LoopType::Yoyo, 0.4375f, 0.25f},
        {LoopType::Yoyo, 0.75f, 1.0f},           {LoopType::Incremental, 0.375f, 1.5f},
        {LoopType::Incremental, 0.5625f, 2.25f}, {LoopType::Incremental, 0.75f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.type) << " at " << c.at);
        float value = 0;
        FloatTo(value, 1, 0.25f).SetEase(Ease::Linear).SetLoops(3, c.type);
        Run(c.at);
        EXPECT_NEAR(value, c.expected, 1e-5f);
        Tweens::KillAll();
    }
}

TEST_F(TweenTest, KillStopsWithoutCompleting) {
    float value = 0;
    bool completed = false;
    bool killed = false;
    Tween t = FloatTo(value, 10, 1).SetEase(Ease::Linear).OnComplete([&] { completed = true; }).OnKill([&] {
        killed = true;
    });
    Run(0.25f);
    t.Kill();
    EXPECT_FLOAT_EQ(value, 2.5f);
    EXPECT_FALSE(t.IsActive());
    EXPECT_TRUE(killed);
    Run(1);
    EXPECT_FLOAT_EQ(value, 2.5f);
    EXPECT_FALSE(completed);
    t.Kill(true);  // dead handle: nothing happens
    EXPECT_FALSE(completed);
    Tween().Kill(true);
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEnd) {
    float value = 0;
    int completed = 0;
    Tween t =
        FloatTo(value, 10, 1).SetDelay(5).SetLoops(3, LoopType::Incremental).OnComplete([&] { ++completed; });
    t.Kill(true);  // even before it started
    EXPECT_EQ(value, 30.0f);
    EXPECT_EQ(completed, 1);

    // Endless loops complete at the end of the loop they are in.
    float spin = 0;
    Tween endless = FloatTo(spin, 1, 1).SetEase(Ease::Linear).SetLoops(-1);
    Run(2.5f);
    EXPECT_NEAR(spin, 0.5f, 1e-5f);
    endless.Kill(true);
    EXPECT_EQ(spin, 1.0f);
    EXPECT_FALSE(endless.IsActive());
}

TEST_F(TweenTest, DelayAndDurationRunOnTheChosenClock) {
    // Game time frozen (time scale 0), real time running.
    float scaled = 0;
    float unscaled = 0;
    FloatTo(scaled, 1, 0.5f).SetDelay(0.5f);
    FloatTo(unscaled, 1, 0.5f).SetDelay(0.5f).SetUpdate(true);
    Run(0.5f, 0.0f, kDt);
    EXPECT_EQ(scaled, 0.0f);
    EXPECT_EQ(unscaled, 0.0f);
    Run(0.5f, 0.0f, kDt);
    EXPECT_EQ(scaled, 0.0f);
    EXPECT_EQ(unscaled, 1.0f);
    // Slow motion: game time at half speed doubles the wall-clock length.
    Tweens::KillAll();
    float slow = 0;
    Tween t = FloatTo(slow, 1, 0.5f).SetDelay(0.5f);
    Run(1.0f, kDt / 2, kDt);
    EXPECT_TRUE(t.IsActive());
    EXPECT_EQ(slow, 0.0f);  // the delay of 0.5 s game time just ran out
    Run(1.0f, kDt / 2, kDt);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(slow, 1.0f);
}

TEST_F(TweenTest, DeadLinkStopsTheTweenWithoutTouchingTheTarget) {
    struct Target {
        float value = 0;
        LifeToken life;
    };
    auto target = std::make_unique<Target>();
    int writes = 0;
    bool completed = false;
    bool killed = false;
    Target* raw = target.get();
    Tween t = Tweens::To([raw] { return raw->value; },
                         [raw, &writes](float v) {
                             raw->value = v;
                             ++writes;
                         },
                         1.0f, 1.0f)
                  .SetLink(target->life.Link())
                  .OnComplete([&] { completed = true; })
                  .OnKill([&] { killed = true; });
    Run(0.25f);
    int before = writes;
    EXPECT_GT(before, 0);
    target.reset();  // the object is destroyed; the lambdas now hold a dangling pointer
    Run(1.5f);
    EXPECT_EQ(writes, before);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(killed);
    EXPECT_FALSE(t.IsActive());

    // A link that is dead before the start never reads the target, even on Kill(true).
    bool alive = false;
    bool read = false;
    Tween never = Tweens::To(
                      [&] {
                          read = true;
                          return 0.0f;
                      },
                      [&](float) { read = true; }, 1.0f, 1.0f)
                      .SetLink([&] { return alive; });
    never.Kill(true);
    EXPECT_FALSE(read);
}

TEST_F(TweenTest, KillByTarget) {
    int objectA = 0;
    int objectB = 0;
    float a1 = 0, a2 = 0, b = 0;
    FloatTo(a1, 1, 1).SetTarget(&objectA);
    FloatTo(a2, 1, 1).SetTarget(&objectA);
    FloatTo(b, 1, 1).SetTarget(&objectB);
    // A nested tween of the same object is found too.
    float nested = 0;
    Sequence s = Tweens::CreateSequence();
    s.Append(FloatTo(nested, 1, 1).SetTarget(&objectA)).AppendInterval(1);
    Run(0.25f);
    EXPECT_TRUE(Tweens::IsTweening(&objectA));
    float frozen = a1;
    float frozenNested = nested;
    EXPECT_EQ(Tweens::Kill(&objectA), 3);
    EXPECT_FALSE(Tweens::IsTweening(&objectA));
    Run(0.25f);
    EXPECT_EQ(a1, frozen);
    EXPECT_EQ(nested, frozenNested);
    EXPECT_GT(b, frozen);
    EXPECT_TRUE(s.IsActive());  // the sequence itself goes on
    EXPECT_EQ(Tweens::Kill(nullptr), 0);
}

// The capture timeline of a caught object: grow at 0.5 s, shrink away at 1.0 s.
TEST_F(TweenTest, SequenceWithInsertsCompletesAtTheLastElement) {
    float scale = 1;
    bool done = false;
    Sequence s = Tweens::CreateSequence();
    s.Insert(0.5f, FloatTo(scale, 1.2f, 0.2f)).Insert(1.0f, FloatTo(scale, 0, 0.5f));
    s.OnComplete([&] { done = true; });
    EXPECT_FLOAT_EQ(s.Duration(), 1.5f);
    Run(0.5f);
    EXPECT_EQ(scale, 1.0f);
    Run(0.25f);
    EXPECT_EQ(scale, 1.2f);
    Run(0.25f);
    EXPECT_EQ(scale, 1.2f);  // the shrink reads its start (1.2) when it begins
    Run(0.25f);
    EXPECT_LT(scale, 1.2f);
    EXPECT_GT(scale, 0.0f);
    Run(0.25f - kDt);
    EXPECT_FALSE(done);
    Run(kDt);
    EXPECT_TRUE(done);
    EXPECT_EQ(scale, 0.0f);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, SequenceBuildingAndCallbacks) {
    float x = 0;
    float y = 0;
    std::vector<std::string> log;
    auto mark = [&](const char* what) { return [&log, what] { log.emplace_back(what); }; };
    Sequence s = Tweens::CreateSequence();
    s.AppendCallback(mark("begin"))
        .Append(FloatTo(x, 1, 0.25f).OnComplete(mark("x")))
        .Join(FloatTo(y, 1, 0.5f).OnComplete(mark("y")))  // starts with x
        .AppendInterval(0.25f)                            // from 0.5 to 0.75
        .AppendCallback(mark("end"))
        .InsertCallback(0.25f, mark("quarter"));
    s.OnComplete(mark("done"));
    EXPECT_FLOAT_EQ(s.Duration(), 0.75f);
    Run(kDt);
    EXPECT_EQ(log, (std::vector<std::string>{"begin"}));
    EXPECT_GT(x, 0.0f);
    EXPECT_GT(y, 0.0f);
    Run(0.75f);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "x", "quarter", "y", "end", "done"}));

    // A started sequence refuses new elements.
    Sequence late = Tweens::CreateSequence();
    late.AppendInterval(1);
    Run(kDt);
    late.AppendCallback(mark("late"));
    EXPECT_TRUE(Console::Contains("already started"));
    Run(1);
    EXPECT_EQ(log.back(), "done");
}

TEST_F(TweenTest, OneLargeStepPlaysElementsInTimeOrder) {
    float value = 0;
    bool done = false;
    Sequence s = Tweens::CreateSequence();
    // Added out of time order on purpose: the later element must win.
    s.Insert(1.0f, FloatTo(value, 5, 0.5f)).Insert(0.0f, FloatTo(value, 2, 0.5f)).OnComplete([&] {
        done = true;
    });
    Tweens::Update(10, 10);
    EXPECT_TRUE(done);
    EXPECT_EQ(value, 5.0f);
}

TEST_F(TweenTest, SequenceLoops) {
    // Restart: each loop puts the elements back to their starts first.
    float a = 0;
    int steps = 0;
    Sequence restart = Tweens::CreateSequence();
    restart.Append(FloatTo(a, 1, 0.5f).SetEase(Ease::Linear)).AppendInterval(0.5f);
    restart.SetLoops(2).OnStepComplete([&] { ++steps; });
    Run(0.75f);
    EXPECT_EQ(a, 1.0f);
    Run(0.5f);  // 1.25: a quarter into the second loop
    EXPECT_NEAR(a, 0.5f, 1e-5f);
    Run(0.75f);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(restart.IsActive());

    // Yoyo: the second pass plays the timeline backwards and ends on the starts.
    float b = 0;
    int callbacks = 0;
    Sequence yoyo = Tweens::CreateSequence();
    yoyo.Append(FloatTo(b, 1, 0.5f).SetEase(Ease::Linear)).InsertCallback(0.25f, [&] { ++callbacks; });
    yoyo.SetLoops(2, LoopType::Yoyo);
    Run(0.625f);
    EXPECT_NEAR(b, 0.75f, 1e-5f);
    Run(0.375f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(callbacks, 2);  // passed once each way
    EXPECT_FALSE(yoyo.IsActive());
}

TEST_F(TweenTest, KillingASequenceStopsItsElements) {
    float value = 0;
    bool completed = false;
    Tween child = FloatTo(value, 1, 1).OnComplete([&] { completed = true; });
    Sequence s = Tweens::CreateSequence();
    s.Append(child);
    Run(0.25f);
    EXPECT_TRUE(child.IsActive());
    float frozen = value;
    s.Kill();
    EXPECT_FALSE(child.IsActive());
    Run(1);
    EXPECT_EQ(value, frozen);
    EXPECT_FALSE(completed);

    // Killing one element leaves the rest of the timeline running.
    float p = 0, q = 0;
    Tween first = FloatTo(p, 1, 0.5f);
    Sequence s2 = Tweens::CreateSequence();
    s2.Append(first).Append(FloatTo(q, 1, 0.5f));
    Run(0.25f);
    first.Kill();
    float pFrozen = p;
    Run(1);
    EXPECT_EQ(p, pFrozen);
    EXPECT_EQ(q, 1.0f);
}

TEST_F(TweenTest, RotationsTakeTheShortWay) {
    Quat rotation = Mathf::Euler(0, 350, 0);
    auto get = [&] { return rotation; };
    auto set = [&](const Quat& q) { rotation = q; };
    Tweens::To(get, set, Mathf::Euler(0, 10, 0), 1.0f).SetEase(Ease::Linear);
    Run(0.5f);
    EXPECT_NEAR(Mathf::Angle(rotation, Quat(1, 0, 0, 0)), 0, 0.05f);  // through 0, not 180
    Run(0.5f);
    EXPECT_NEAR(Mathf::ToEuler(rotation).y, 10, 1e-3f);

    // Euler targets: each angle its own short way; a door swinging to (0, 90, 0).
    rotation = Quat(1, 0, 0, 0);
    Tweens::RotateTo(get, set, Vec3(0, 90, 0), 0.5f).SetEase(Ease::Linear);
    Run(0.25f);
    EXPECT_NEAR(Mathf::ToEuler(rotation).y, 45, 1e-3f);
    Run(0.25f);
    EXPECT_NEAR(Mathf::ToEuler(rotation).y, 90, 1e-3f);

    rotation = Mathf::Euler(0, 0, 0);
    Tweens::RotateTo(get, set, Vec3(0, 0, -30), 0.5f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo);
    Run(0.5f);
    EXPECT_NEAR(Mathf::DeltaAngle(0, Mathf::ToEuler(rotation).z), -30, 1e-3f);
    Run(0.5f);
    EXPECT_NEAR(Mathf::Angle(rotation, Quat(1, 0, 0, 0)), 0, 0.05f);
}

TEST_F(TweenTest, OtherValueKinds) {
    Color color = Color::black;
    Tweens::To([&] { return color; }, [&](const Color& c) { color = c; }, Color::white, 1.0f)
        .SetEase(Ease::Linear);
    Vec3 position(1, 2, 3);
    Tweens::To([&] { return position; }, [&](const Vec3& v) { position = v; }, Vec3(2, 0, 3), 1.0f)
        .SetEase(Ease::Linear)
        .SetRelative();
    Vec2 from(0);
    Tweens::To([&] { return from; }, [&](Vec2 v) { from = v; }, Vec2(4, 4), 1.0f)
        .SetEase(Ease::Linear)
        .From();
    float fixed = 0;
    Tweens::FromTo([&](float v) { fixed = v; }, 10.0f, 20.0f, 1.0f).SetEase(Ease::Linear);
    Run(0.5f);
    EXPECT_EQ(color, Color(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(position, Vec3(2, 2, 4.5f));
    EXPECT_EQ(from, Vec2(2, 2));  // from (4, 4) back to where it was
    EXPECT_EQ(fixed, 15.0f);
    Run(0.5f);
    EXPECT_EQ(position, Vec3(3, 2, 6));
    EXPECT_EQ(from, Vec2(0, 0));
}

TEST_F(TweenTest, CurveEase) {
    float value = 0;
    // Designer curve: holds at 0 for the first half, then a straight rise.
    AnimationCurve curve({{0, 0, 0, 0}, {0.5f, 0, 0, 2}, {1, 1, 2, 0}});
    FloatTo(value, 8, 1).SetEase(curve);
    Run(0.25f);
    EXPECT_EQ(value, 0.0f);
    Run(0.5f);
    EXPECT_NEAR(value, 4, 1e-4f);
    Run(0.25f);
    EXPECT_EQ(value, 8.0f);
}

TEST_F(TweenTest, PunchSwingsBothWaysAndReturnsExactlyToStart) {
    Vec3 scale(1, 1, 1);
    const Vec3 start = scale;
    float highest = 0;
    float lowest = 0;
    Tween punch =
        Tweens::Punch([&] { return scale; }, [&](const Vec3& v) { scale = v; }, Vec3(0.2f), 0.5f, 10, 1)
            .OnUpdate([&] {
                highest = std::max(highest, scale.x - start.x);
                lowest = std::min(lowest, scale.x - start.x);
            });
    Run(0.5f);
    EXPECT_FALSE(punch.IsActive());
    EXPECT_EQ(scale, start);
    EXPECT_GT(highest, 0.15f);
    EXPECT_LE(highest, 0.2f + 1e-6f);
    EXPECT_LT(lowest, -0.05f);

    // No elasticity: never swings back past the start.
    lowest = 0;
    Tweens::Punch([&] { return scale; }, [&](const Vec3& v) { scale = v; }, Vec3(0.2f), 0.5f, 10, 0)
        .OnUpdate([&] { lowest = std::min(lowest, scale.x - start.x); });
    Run(0.5f);
    EXPECT_GE(lowest, 0.0f);
    EXPECT_EQ(scale, start);

    Quat rotation = Mathf::Euler(0, 30, 0);
    const Quat rotationStart = rotation;
    Tweens::PunchRotation([&] { return rotation; }, [&](const Quat& q) { rotation = q; }, Vec3(0, 0, 20),
                          0.5f);
    Run(0.25f);
    EXPECT_NE(rotation, rotationStart);
    Run(0.25f);
    EXPECT_EQ(rotation, rotationStart);
}

TEST_F(TweenTest, ShakeIsRepeatableAndEndsOnStart) {
    auto sample = [](std::uint32_t seed) {
        Random::InitState(seed);
        Vec3 p(5, 0, 0);
        std::vector<Vec3> path;
        Tweens::Shake([&] { return p; }, [&](const Vec3& v) { p = v; }, 0.5f, Vec3(1, 2, 0), 10)
            .OnUpdate([&] { path.push_back(p); });
        Run(0.5f);
        EXPECT_EQ(p, Vec3(5, 0, 0));
        return path;
    };
    std::vector<Vec3> a = sample(7);
    EXPECT_EQ(a, sample(7));
    EXPECT_NE(a, sample(8));
    float spread = 0;
    for (const Vec3& p : a) {
        EXPECT_LE(std::fabs(p.x - 5), 1.0f + 1e-5f);
        EXPECT_LE(std::fabs(p.y), 2.0f + 1e-5f);
        spread = std::max(spread, glm::length(p - Vec3(5, 0, 0)));
    }
    EXPECT_GT(spread, 0.3f);

    Quat rotation = Mathf::Euler(10, 20, 30);
    const Quat start = rotation;
    Tweens::ShakeRotation([&] { return rotation; }, [&](const Quat& q) { rotation = q; }, 0.25f, Vec3(15));
    Run(0.25f);
    EXPECT_EQ(rotation, start);
}

TEST_F(TweenTest, HandlesNeverDangle) {
    float a = 0;
    Tween old = FloatTo(a, 1, 0.25f);
    Run(0.25f);
    EXPECT_FALSE(old.IsActive());
    // The freed slot is reused; the old handle must not reach the new tween.
    float b = 0;
    Tween fresh = FloatTo(b, 1, 1);
    old.Kill();
    old.SetDelay(3).OnComplete([] { FAIL(); });
    EXPECT_TRUE(fresh.IsActive());
    EXPECT_FALSE(old.IsActive());
    EXPECT_NE(old, fresh);
    Run(1);
    EXPECT_EQ(b, 1.0f);
}

TEST_F(TweenTest, CallbacksMayCreateAndKillTweens) {
    float a = 0;
    float b = 0;
    Tween follow;
    Tween self;
    int updates = 0;
    // Completing creates the next tween; it first moves on the following update.
    FloatTo(a, 1, 0.25f).OnComplete([&] { follow = FloatTo(b, 1, 0.25f).SetEase(Ease::Linear); });
    // A tween that kills itself from its own update callback.
    float c = 0;
    bool completed = false;
    self = FloatTo(c, 1, 1)
               .OnUpdate([&] {
                   if (++updates == 3) self.Kill();
               })
               .OnComplete([&] { completed = true; });
    Run(0.25f);
    EXPECT_TRUE(follow.IsActive());
    EXPECT_EQ(b, 0.0f);
    Run(kDt);
    EXPECT_FLOAT_EQ(b, 0.0625f);
    EXPECT_EQ(updates, 3);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(self.IsActive());
    // Completing itself from its own update callback lands on the end and completes once.
    float e = 0;
    int eCompleted = 0;
    Tween selfComplete;
    selfComplete =
        FloatTo(e, 5, 1).OnUpdate([&] { selfComplete.Kill(true); }).OnComplete([&] { ++eCompleted; });
    Run(kDt);
    EXPECT_EQ(e, 5.0f);
    EXPECT_EQ(eCompleted, 1);
    // Killing everything from inside a callback is safe too.
    float d = 0;
    FloatTo(d, 1, 1).OnUpdate([] { Tweens::KillAll(); });
    Run(0.5f);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, PauseDelayedCallAndBadInput) {
    float value = 0;
    Tween t = FloatTo(value, 1, 0.5f).SetEase(Ease::Linear);
    Run(0.25f);
    t.Pause();
    EXPECT_FALSE(t.IsPlaying());
    Run(1);
    EXPECT_FLOAT_EQ(value, 0.5f);
    t.Play();
    Run(0.25f);
    EXPECT_EQ(value, 1.0f);

    int calls = 0;
    Tweens::DelayedCall(0.5f, [&] { ++calls; });
    Run(0.5f - kDt);
    EXPECT_EQ(calls, 0);
    Run(kDt);
    EXPECT_EQ(calls, 1);

    // Zero, negative or non-finite lengths and steps do not hang or poison values.
    float z = 0;
    Tween instant = FloatTo(z, 4, -1).SetDelay(std::nanf(""));
    Tweens::Update(std::nanf(""), -1);
    EXPECT_EQ(z, 4.0f);
    EXPECT_FALSE(instant.IsActive());
    float w = 0;
    FloatTo(w, 1, 1).SetLoops(0);  // counts as one loop
    Tweens::Update(INFINITY, INFINITY);
    EXPECT_EQ(w, 0.0f);
    Run(1);
    EXPECT_EQ(w, 1.0f);
}

}  // namespace
}  // namespace engine
