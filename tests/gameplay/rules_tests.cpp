// Rules of the ghost game checked on small scenes built from the game's templates: the capture
// trigger's keys, locks and pick-ups, the player's speed and input, the source's growth and
// colour, the ghosts' idle turns and the gems.
#include <limits>

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/UiTypes.hpp"
#include "engine/render/light.hpp"
#include "engine/signal_bus.hpp"
#include "engine/ui/ui.hpp"
#include "game_fixture.hpp"

using nlohmann::json;
using namespace Tamsel;

namespace {

struct Rules : GameFixture {
    // A level scene with the player at the origin (facing +z) and the given extra objects.
    void Scene(json objects, const std::string& script = R"({"events": []})") {
        StartEngine(script);
        if (configure) configure(runtime->Project().Container().Resolve<GameConfig>());
        player = LoadPlayerScene(std::move(objects));
        ASSERT_NE(player, nullptr);
    }
    engine::SignalBus& Bus() { return runtime->Project().Container().Resolve<engine::SignalBus>(); }
    static engine::GameObject* Object(const std::string& name) {
        std::vector<engine::GameObject*> all;
        engine::SceneManager::AllObjects(all);
        for (auto* o : all)
            if (o->Name() == name) return o;
        return nullptr;
    }
    Wispfall::KeysHolder& Keys() { return *player->gameObject().GetComponent<Wispfall::KeysHolder>(); }
    float Speed() { return player->gameObject().GetComponent<engine::WalkerController>()->MovementSpeed(); }

    std::function<void(GameConfig&)> configure;
    Wispfall::Player* player = nullptr;
};

json GemsWithOneAt(float z) {
    json gem = {{"name", "Gem"}, {"template", "Gem"}, {"position", {0, 0, z}}};
    return {{"name", "Gems"},
            {"components", json::array({{{"type", "Wispfall::GemsController"}}})},
            {"children", json::array({gem})}};
}

}  // namespace

TEST_F(Rules, TheCaptureTriggerOpensLocksWithAHeldKeyAndSwapsPickedUpKeys) {
    struct Case {
        const char* what;
        const char* pickup;  // template entering the trigger
        bool openedBefore;   // the door was unlocked earlier
        int held;            // keys held when it enters
        bool lockedAfter;
        int heldAfter;  // once any key flight has arrived
    };
    const Case cases[] = {
        {"locked door, key held: opens and uses it", "Door", false, 1, false, 0},
        {"open door, key held: keeps the key", "Door", true, 1, false, 1},
        {"locked door, no key: stays locked", "Door", false, 0, true, 0},
        {"key, none held: one once it arrives", "Key", false, 0, false, 1},
        {"key, one held: still one", "Key", false, 1, false, 1},
        {"gem, key held: the key stays", "Gem", false, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The key flies about 8 units at 5 units/s.
        // On a layer the source's trigger ignores, so only the call below reaches the detector.
        Scene({{{"name", "Pickup"}, {"template", c.pickup}, {"layer", "Ground"}, {"position", {0, 0, 9}}}});
        for (int i = 0; i < c.held; ++i) Keys().AddKey();
        engine::GameObject* pickup = Object("Pickup");
        ASSERT_NE(pickup, nullptr);
        auto* door = pickup->GetComponent<Wispfall::LockedDoor>();
        if (c.openedBefore) door->Unlock(nullptr);
        auto* detector = player->gameObject().GetComponentInChildren<Wispfall::FlashDetector>();
        ASSERT_NE(detector, nullptr);
        detector->OnTriggerEnter(*pickup->GetComponent<engine::Collider>());
        eng->Run(150);
        if (door) {
            EXPECT_EQ(door->Locked(), c.lockedAfter);
        }
        EXPECT_EQ(static_cast<int>(Keys().KeysOnTop().size()), c.heldAfter);
        runtime.reset();
        eng.reset();
    }
}

TEST_F(Rules, OverlappingCapturesShareOneSlowdownThatTheFirstCompletionEnds) {
    Scene(json::array());
    const float full = Speed();
    ASSERT_GT(full, 0.0f);
    Bus().Fire(GameSignals::GhostCaptureStartSignal{});
    EXPECT_FLOAT_EQ(Speed(), full / 1.5f);
    Bus().Fire(GameSignals::GhostCaptureStartSignal{});
    EXPECT_FLOAT_EQ(Speed(), full / 1.5f) << "a second capture does not slow further";
    Bus().Fire(GameSignals::GhostCaptureCompleteSignal{});
    EXPECT_FLOAT_EQ(Speed(), full) << "captures are not counted: the first completion restores";
}

TEST_F(Rules, AfterTheLevelEndsTheWalkerGetsNoInputWhileTheStickIsHeld) {
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "fail");
        Scene(json::array(), R"({"events": [{"frame": 1, "joystick": [0.6, 0.8]}]})");
        eng->Run(2);
        auto* input = player->gameObject().GetComponent<Wispfall::FingerJoystickListener>();
        ASSERT_NE(input, nullptr);
        EXPECT_FLOAT_EQ(input->Horizontal(), 0.6f);
        EXPECT_FLOAT_EQ(input->Vertical(), 0.8f);
        if (complete)
            Bus().Fire(LevelCompleteSignal{});
        else
            Bus().Fire(LevelFailSignal{});
        const glm::vec3 at = player->transform().Position();
        eng->Run(30);
        EXPECT_EQ(input->Horizontal(), 0.0f);
        EXPECT_EQ(input->Vertical(), 0.0f);
        EXPECT_FALSE(input->Jump());
        EXPECT_LT(glm::distance(player->transform().Position(), at), 0.05f) << "the player stops";
        runtime.reset();
        eng.reset();
    }
}

TEST_F(Rules, EachCaptureGrowsTheSourceWhichDecaysToItsFloorTintedByItsSize) {
    Scene(json::array());
    auto* multiplier = player->gameObject().GetComponent<Wispfall::PlayerCatchMultiplier>();
    auto* source = engine::SceneManager::FindObjectOfType<Wispfall::SourceControl>();
    ASSERT_TRUE(multiplier && source && source->lightBeam);
    multiplier->increaseFactor = 0.5f;  // 1 -> 1.5, halfway to maxScale 2
    const engine::Color start = source->StartColor();
    Bus().Fire(GameSignals::GhostCaptureStartSignal{});
    eng->Run(29);
    EXPECT_FALSE(multiplier->ExcitedState()) << "still growing";
    EXPECT_EQ(source->lightBeam->color.r, start.r) << "the colour changes only while shrinking";
    eng->Run(2);
    ASSERT_TRUE(multiplier->ExcitedState());
    const float grown = source->transform().LocalScale().x;
    EXPECT_GT(grown, 1.4f);
    const engine::Color halfway = engine::Color::Lerp(start, source->boostColor, 0.5f);
    EXPECT_NEAR(source->lightBeam->color.g, halfway.g, 0.05f) << "about halfway towards the boost colour";
    EXPECT_NEAR(source->lightBeam->color.b, halfway.b, 0.05f);
    eng->Run(16);  // 2 units/s: 0.5 in a quarter of a second
    EXPECT_NEAR(source->transform().LocalScale().x, 1.0f, 0.035f);
    EXPECT_NEAR(source->lightBeam->color.b, start.b, 0.03f) << "back at the start colour";
    const float settled = source->transform().LocalScale().x;
    eng->Run(30);
    EXPECT_FLOAT_EQ(source->transform().LocalScale().x, settled) << "the floor is 1: no further decay";
}

TEST_F(Rules, IdleTurnsWithAFlatEaseOrNoLengthRestartWithoutTurning) {
    struct Case {
        const char* what;
        float rotateSpeed;
        int restartsAtLeast;  // new target yaws seen in 3 s
    };
    // 50 degrees/s: each turn lasts the angle from the ghost's own, unchanging yaw to the new
    // target over that speed, at most 3.6 s, the first one at most 1.5 s. An infinite speed
    // makes every turn zero-length: it restarts on the next frame.
    const Case cases[] = {{"flat ease", 50.0f, 1},
                          {"zero-length turns", std::numeric_limits<float>::infinity(), 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene({{{"name", "Ghost"},
                {"template", "Ghost"},
                {"position", {20, 0, 20}},
                {"rotation", {0, 30, 0}}}});
        auto* turns = Object("Ghost")->GetComponent<Wispfall::RandomRotation>();
        ASSERT_NE(turns, nullptr);
        turns->lerpEase = engine::AnimationCurve::Constant(0.0f, 1.0f, 0.0f);
        turns->rotateSpeed = c.rotateSpeed;
        // Restart the wandering with these values.
        turns->SetEnabled(false);
        turns->SetEnabled(true);
        const glm::quat placed = turns->transform().Rotation();
        float lastYaw = turns->yRot;
        int restarts = 0;
        for (int f = 0; f < 180; ++f) {
            eng->Step();
            if (turns->yRot != lastYaw) ++restarts;
            lastYaw = turns->yRot;
        }
        EXPECT_GE(restarts, c.restartsAtLeast);
        EXPECT_LT(glm::angle(turns->transform().Rotation() * glm::inverse(placed)), 1e-3f) << "never turned";
        EXPECT_TRUE(turns->CanRotate());
        runtime.reset();
        eng.reset();
    }
}

TEST_F(Rules, GemsFollowTheSettingAndAPickUpCreditsOneThenOneMoreWhenItsCoinArrives) {
    // Off: every gem below the controller is switched off and cannot be collected.
    configure = [](GameConfig& config) { config.gameSettings.useGems = false; };
    Scene(json::array({GemsWithOneAt(1)}));
    EXPECT_FALSE(Object("Gem")->ActiveSelf());
    eng->Run(10);
    EXPECT_EQ(Count("CurrencyAddPopupSignal"), 0);
    runtime.reset();
    eng.reset();

    // On, with the coin counter of the UI scene: +1 at pick-up, +1 again when its coin lands.
    configure = nullptr;
    engine::ui::RegisterUiComponents();
    Tamsel::RegisterUiTypes();
    // The coin flies on screen, so the scene needs its main camera.
    Scene(json::array({GemsWithOneAt(8), json{{"name", "Camera"},
                                              {"tag", "MainCamera"},
                                              {"position", {0, 10, -10}},
                                              {"components", json::array({{{"type", "Engine::Camera"}}})}}}));
    engine::SceneManager::LoadNow("UI", engine::LoadSceneMode::Additive);
    eng->Step();
    Store().SetCurrency(10);
    engine::GameObject* gem = Object("Gem");
    ASSERT_TRUE(gem && gem->ActiveSelf());
    engine::Ref<engine::GameObject> gemRef(gem);
    auto* sensor = player->gameObject().GetComponent<Wispfall::PlayerSensor>();
    sensor->OnTriggerEnter(*gem->GetComponent<engine::Collider>());
    EXPECT_EQ(Store().Currency(), 11);
    const auto popups = engine::Trace::Find("signal", "CurrencyAddPopupSignal");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]["fields"]["CurrencyValue"], 1);
    eng->Run(120);
    EXPECT_FALSE(gemRef) << "a collected gem is destroyed";
    EXPECT_EQ(Store().Currency(), 12) << "one gem raises the balance by 2";
}
