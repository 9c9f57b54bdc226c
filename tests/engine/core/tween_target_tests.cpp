// Tweens of scene objects run in the frame loop and stop safely with their target.
#include <gtest/gtest.h>

#include "engine/console.hpp"
#include "engine/time.hpp"
#include "engine/tween_shortcuts.hpp"
#include "probe.hpp"

using namespace engine;

TEST(TransformTweens, RunInGameTimeAndStopWithTheirTarget) {
    Engine engine;
    Console::SetEcho(false);
    SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    Transform& t = CreateObject("Mover").transform();
    bool done = false;
    DoLocalMove(t, {0, 0, 6}, 1.0f).SetEase(Ease::Linear).OnComplete([&] { done = true; });
    engine.Run(30);
    EXPECT_NEAR(t.LocalPosition().z, 3.0f, 1e-3f);
    Time::SetTimeScale(0.0f);
    engine.Run(30);
    EXPECT_NEAR(t.LocalPosition().z, 3.0f, 1e-3f) << "game-time tweens hold while paused";
    Time::SetTimeScale(1.0f);
    engine.Run(30);
    EXPECT_TRUE(done);
    EXPECT_NEAR(t.LocalPosition().z, 6.0f, 1e-4f);

    // a 0.2 s yoyo punch of scale repeated 10 times lasts 2 s and ends on its start
    bool looped = false;
    DoScale(t, 2.0f, 0.2f).SetLoops(10, LoopType::Yoyo).OnComplete([&] { looped = true; });
    engine.Run(119);
    EXPECT_FALSE(looped);
    engine.Step();
    EXPECT_TRUE(looped);
    EXPECT_NEAR(t.LocalScale().x, 1.0f, 1e-4f);

    bool killedCompleted = false;
    Tween tw = DoRotate(t, {0, 90, 0}, 1.0f).OnComplete([&] { killedCompleted = true; });
    Ref<Transform> h(&t);
    Destroy(&t.gameObject());
    engine.Run(2);
    EXPECT_FALSE(h);
    EXPECT_FALSE(tw.IsActive()) << "the tween went with its target";
    EXPECT_FALSE(killedCompleted);
}

TEST(TransformTweens, ATweenMadeDuringAFrameFirstAdvancesOnTheNextFrame) {
    // Made by a hook of the Update stage (as a trigger callback or an Update would): the
    // frame's own tween step must not move it, so a 0.5 s tween ends 30 frames later, not 29.
    Engine engine;
    Console::SetEcho(false);
    SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    Transform& t = CreateObject("Mover").transform();
    long long madeAt = 0, doneAt = 0;
    float zAtEndOfMadeFrame = -1.0f;
    engine.AddHook(FrameStage::Update, [&] {
        if (Time::FrameCount() != 3) return;
        madeAt = Time::FrameCount();
        DoLocalMove(t, {0, 0, 6}, 0.5f).SetEase(Ease::Linear).OnComplete([&] {
            doneAt = Time::FrameCount();
        });
    });
    engine.AddHook(FrameStage::LateUpdate, [&] {
        if (Time::FrameCount() == 3) zAtEndOfMadeFrame = t.LocalPosition().z;
    });
    engine.Run(40);
    EXPECT_EQ(zAtEndOfMadeFrame, 0.0f) << "not advanced in the frame that made it";
    EXPECT_EQ(doneAt - madeAt, 30) << "0.5 s at 60 frames per second";
    EXPECT_NEAR(t.LocalPosition().z, 6.0f, 1e-4f);
}
