// Enemy vision: alert on sight, detect after detectTime, walls block sight, touch once per entry,
// switched off it reports nothing.
#include <gtest/gtest.h>

#include "engine/console.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/engine.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/scene.hpp"

namespace {
struct Vision : ::testing::Test {
    engine::Engine eng;
    engine::EnemyVision* vision = nullptr;
    engine::GameObject* target = nullptr;
    int alerts = 0, detects = 0, touches = 0;
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::PhysicsSystem::Install(eng);
        engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
        target = &engine::CreateObject("Target");
        target->SetTag("Player");
        target->transform().SetPosition({0, 0, 4});
        auto& ghost = engine::CreateObject("Ghost");
        vision = &ghost.AddComponent<engine::EnemyVision>();
        vision->obstacleMask = engine::LayerMask{1u << 10};
        vision->chaseSpeed = 0.0f;
        vision->onAlert.Add([this](glm::vec3) { ++alerts; });
        vision->onDetect.Add([this](glm::vec3, int) { ++detects; });
        vision->onTouch.Add([this](glm::vec3) { ++touches; });
    }
};
}  // namespace

TEST_F(Vision, AlertsOnSightAndDetectsAfterTheDetectTime) {
    eng.Run(1);
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(vision->State(), engine::VisionState::Alert);
    eng.Run(28);
    EXPECT_EQ(detects, 0);
    eng.Run(3);
    EXPECT_EQ(detects, 1);
    EXPECT_TRUE(vision->IsChasing());
    vision->SetEnabled(false);
    EXPECT_FALSE(vision->IsChasing()) << "switched off it does not chase";
}

TEST_F(Vision, AWallOnTheObstacleMaskBlocksSightAndTheTargetBehindIsNotSeen) {
    auto& wall = engine::CreateObject("Wall");
    wall.SetLayer(10);
    wall.transform().SetPosition({0, 1, 2});
    wall.AddComponent<engine::BoxCollider>().SetSize({4, 4, 0.5f});
    eng.Run(40);
    EXPECT_EQ(alerts, 0);
    target->transform().SetPosition({0, 0, -3});  // behind the ghost: outside the cone
    eng.Run(40);
    EXPECT_EQ(alerts, 0);
}

TEST_F(Vision, ATouchReportsOncePerEntryIntoTheTouchRange) {
    target->transform().SetPosition({0, 0, 0.5f});
    eng.Run(5);
    EXPECT_EQ(touches, 1);
    target->transform().SetPosition({0, 0, 3});
    eng.Run(2);
    target->transform().SetPosition({0, 0, 0.5f});
    eng.Run(2);
    EXPECT_EQ(touches, 2);
}
