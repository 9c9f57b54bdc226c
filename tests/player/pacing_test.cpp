#include <gtest/gtest.h>

#include "player/frame_pacer.hpp"

using player::FramePacer;

TEST(FramePacerTest, PeriodFollowsTheTargetAndDefaultsTo60) {
    EXPECT_DOUBLE_EQ(FramePacer::PeriodFor(-1), 1.0 / 60);
    EXPECT_DOUBLE_EQ(FramePacer::PeriodFor(0), 1.0 / 60);
    EXPECT_DOUBLE_EQ(FramePacer::PeriodFor(30), 1.0 / 30);
}

TEST(FramePacerTest, FramesStartOnePeriodApartWithoutDrift) {
    FramePacer p;
    double now = 100.0;
    for (int i = 0; i < 600; ++i) {
        now += 0.004;  // 4 ms of work
        now += p.Wait(now, 60);
    }
    EXPECT_NEAR(now, 100.0 + 600.0 / 60.0 + 0.004, 1e-6);
}

TEST(FramePacerTest, LongFrameRunsNextAtOnceAndAStallDoesNotCauseABurst) {
    FramePacer p;
    double now = 0.0;
    now += p.Wait(now, 60);
    now += 0.030;  // a frame of nearly two periods: no wait
    EXPECT_DOUBLE_EQ(p.Wait(now, 60), 0.0);
    now += 1.0;  // a one second stall
    EXPECT_DOUBLE_EQ(p.Wait(now, 60), 0.0);
    now += 0.001;  // the schedule started over: the next fast frame waits nearly a period
    EXPECT_NEAR(p.Wait(now, 60), 1.0 / 60 - 0.001, 1e-9);
}

TEST(FramePacerTest, TimesAreMeansOfRecentFrames) {
    FramePacer p;
    EXPECT_EQ(p.UpdateMs(), 0.0);
    for (std::size_t i = 0; i < FramePacer::kSamples; ++i) p.RecordUpdate(0.010);
    for (std::size_t i = 0; i < FramePacer::kSamples; ++i) p.RecordUpdate(0.002);  // old samples drop out
    p.RecordRender(0.004);
    p.RecordRender(0.006);
    EXPECT_NEAR(p.UpdateMs(), 2.0, 1e-9);
    EXPECT_NEAR(p.RenderMs(), 5.0, 1e-9);
}

// The step of a real-time frame is the wall time between frame starts, whatever the frame did
// in between (the fault this guards: measuring from the last present, just before the next
// start, left game time nearly still).
TEST(FrameClockTest, StepsAreTheTimeBetweenFrameStartsCappedForStalls) {
    player::FrameClock c;
    EXPECT_DOUBLE_EQ(c.Start(50.0, 1.0 / 60), 1.0 / 60) << "the first frame takes the default step";
    struct Case {
        double gap, step;
    } cases[] = {{0.016, 0.016}, {0.033, 0.033}, {0.0, 0.0}, {2.5, player::FrameClock::kMaxStep}};
    double now = 50.0;
    for (const Case& k : cases) {
        now += k.gap;
        EXPECT_NEAR(c.Start(now, 1.0 / 60), k.step, 1e-12) << "gap " << k.gap;
    }
    EXPECT_NEAR(c.SinceFirst(), now - 50.0, 1e-12);
    EXPECT_DOUBLE_EQ(c.Start(now - 1.0, 1.0 / 60), 0.0)
        << "a clock that steps back never gives a negative step";
}
