// The gameplay's timing and counting rules on small scenes built from the game's templates.
#include "Tamsel/Signals.hpp"
#include "Wispfall/FloatExtensions.hpp"
#include "Wispfall/Markers.hpp"
#include "engine/signal_bus.hpp"
#include "engine/virtual_joystick.hpp"
#include "game_fixture.hpp"

using nlohmann::json;

namespace {

// Tests call Scene first, since it starts the engine and fills in player; the other helpers then
// work on the running project or the loaded scene.
struct Gameplay : GameFixture {
    // A level scene with the player at the origin (facing +z) and the given extra objects.
    void Scene(json objects) {
        StartEngine();
        // Scene returns void because a fatal gtest assertion returns from the function it stands
        // in; a failure here leaves this helper, not the calling test.
        player = LoadPlayerScene(std::move(objects));
        ASSERT_NE(player, nullptr);
    }
    // Resolved from the project's own container, so a signal fired here reaches the same listeners
    // that the game's objects use.
    engine::SignalBus& Bus() { return runtime->Project().Container().Resolve<engine::SignalBus>(); }
    static json GhostAt(const std::string& name, json position, json vision = json::object()) {
        json g = {{"name", name}, {"template", "Ghost"}, {"position", position}};
        // The override is written only when a vision was given; otherwise the ghost keeps the
        // vision settings of its template.
        if (!vision.empty()) g["overrides"] = {{"Engine::EnemyVision", vision}};
        return g;
    }
    // Matches the exact object name and gives null when no ghost has it, so callers that use the
    // result directly must name a ghost their scene holds.
    static Wispfall::Ghost* FindGhost(const std::string& name) {
        std::vector<Wispfall::Ghost*> all;
        engine::SceneManager::FindObjectsOfType(all);
        for (auto* g : all)
            if (g->gameObject().Name() == name) return g;
        return nullptr;
    }
    Wispfall::Player* player = nullptr;
};

}  // namespace

TEST_F(Gameplay, ACapturedGhostReachesTheSourceInHalfASecondAndCompletesAtOneAndAHalf) {
    // 5 units to the side of the source (0, 1, 0.5), out of the beam and out of sight range.
    Scene({{{"name", "Ghosts"},
            {"components", {{{"type", "Wispfall::GhostsControl"}}}},
            {"children", {GhostAt("G", {5, 1, 0.5})}}}});
    Wispfall::Ghost* ghost = FindGhost("G");
    ASSERT_NE(ghost, nullptr);
    ghost->moveSpeed = 10.0f;  // the template flies slower, so the flight into the beam is seen
    // Held by value, so every later distance is measured from where the source stood before the
    // capture began.
    const glm::vec3 source = player->Source()->Position();
    ASSERT_NEAR(glm::distance(ghost->transform().Position(), source), 5.0f, 1e-4f);
    bool called = false;
    // Becomes true only if the callback runs while no completion has been traced yet, which checks
    // both that it ran and that it came first. It refers to a local, so the capture has to finish
    // inside this test.
    ghost->Capture([&] { called = Count("GameSignals.GhostCaptureCompleteSignal") == 0; });
    EXPECT_EQ(Count("GameSignals.GhostCaptureStartSignal"), 1);
    EXPECT_FALSE(ghost->EnemyVision()->Enabled()) << "the vision is switched off at capture start";
    // At 60 frames a second, 29 frames cover about 4.83 of the 5 units, leaving 0.17, just over
    // the 0.1 checked; frame 30 closes the gap.
    eng->Run(29);
    EXPECT_GT(glm::distance(ghost->transform().Position(), source), 0.1f);
    eng->Run(1);
    EXPECT_LT(glm::distance(ghost->transform().Position(), source), 1e-3f)
        << "10 units/s covers 5 units in 0.5 s";
    // This makes 88 frames, about 1.47 s, still short of the 1.5 s completion. The next three
    // reach 91 frames, about 1.52 s, leaving a frame of slack on either side.
    eng->Run(58);
    EXPECT_EQ(Count("GameSignals.GhostCaptureCompleteSignal"), 0);
    eng->Run(3);
    EXPECT_EQ(Count("GameSignals.GhostCaptureCompleteSignal"), 1);
    EXPECT_TRUE(called) << "the callback runs before the completion signal";
    EXPECT_LT(glm::distance(ghost->transform().Position(), source), 1e-3f) << "it stays on the source";
    EXPECT_NEAR(ghost->transform().LocalScale().x, 0.0f, 1e-4f);
    EXPECT_EQ(Store().CurrentEntity(), 1);
    EXPECT_EQ(Count("GameSignals.AllGhostsCapturedSignal"), 1);
    // The flight lasts 90 frames, so 89 tolerates one frame without a signal at an end of it.
    EXPECT_GE(Count("GameSignals.GhostCapturingSignal"), 89) << "one capturing signal per frame of flight";
}

TEST_F(Gameplay, TwoGhostsDetectingInOneFrameHideTheSourceOnceUntilNeitherChases) {
    // Both ghosts stand 3 units away, inside the range of 4.5, and look all round, so facing plays
    // no part. Zero chase speed keeps them from closing in on the player.
    const json sees = {{"viewAngle", 360}, {"viewRange", 4.5}, {"chaseSpeed", 0}};
    Scene({{{"name", "Ghosts"},
            {"components", {{{"type", "Wispfall::GhostsControl"}}}},
            {"children", {GhostAt("A", {-3, 0, 0}, sees), GhostAt("B", {3, 0, 0}, sees)}}}});
    engine::GameObject& source = player->Source()->gameObject();
    // Counts changes from active to inactive, not inactive frames. A source that was shown again
    // between the two detections and hidden a second time would give 2.
    int hides = 0;
    bool wasActive = true;
    for (int i = 0; i < 60; ++i) {
        eng->Step();
        if (wasActive && !source.ActiveSelf()) ++hides;
        wasActive = source.ActiveSelf();
    }
    const auto detections = engine::Trace::Find("signal", "GameSignals.PlayerDetectedSignal");
    ASSERT_EQ(detections.size(), 2u);
    EXPECT_EQ(detections[0]["frame"], detections[1]["frame"]) << "both detect in the same frame";
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(player->ChasedBy().size(), 2u);
    EXPECT_TRUE(player->CheckingEscape());
    // Switching off a ghost's vision ends its chase. Only A lets go here, so the source must stay
    // hidden for as long as B is left in the list.
    FindGhost("A")->EnemyVision()->SetEnabled(false);
    eng->Run(5);
    EXPECT_FALSE(source.ActiveSelf()) << "B still chases";
    FindGhost("B")->EnemyVision()->SetEnabled(false);
    eng->Run(3);
    EXPECT_TRUE(source.ActiveSelf());
    EXPECT_TRUE(player->ChasedBy().empty());
    EXPECT_FALSE(player->CheckingEscape());
}

TEST_F(Gameplay, AWallCloseInFrontShortensTheSourceAndClearingItRestoresTheScale) {
    // The probe starts at (0, 1, 0.5); the wall's near face 2.65 units ahead.
    Scene({{{"name", "Wall"},
            {"template", "Wall"},
            {"position", {0, 1.5, 0.5 + 2.65 + 0.5}},
            {"scale", {4, 3, 1}}}});
    // The wall's centre is at z 3.65 and it is 1 deep, so its near face is at 3.15, which is 2.65
    // past the probe's start at 0.5. Its height of 3 around y 1.5 spans 0 to 3 and so covers the
    // probe's height of 1.
    eng->Run(3);
    engine::Transform* source = player->Source();
    EXPECT_NEAR(source->LocalScale().x, 0.5f, 0.01f);
    EXPECT_NEAR(source->LocalScale().z, 0.5f, 0.01f);
    std::vector<engine::BoxCollider*> boxes;
    engine::SceneManager::FindObjectsOfType(boxes);
    // The wall is found by name among the box colliders, and its whole object is switched off so
    // that the probe no longer meets it.
    for (auto* b : boxes)
        if (b->gameObject().Name() == "Wall") b->gameObject().SetActive(false);
    eng->Run(3);
    EXPECT_FLOAT_EQ(source->LocalScale().x, 1.0f);
}

TEST_F(Gameplay, AGrowthThatWouldReachTheMaximumIsRefusedButTheCaptureRuns) {
    Scene({{{"name", "Ghosts"},
            {"components", {{{"type", "Wispfall::GhostsControl"}}}},
            {"children", {GhostAt("G", {5, 1, 0.5})}}}});
    engine::Transform* source = player->Source();
    source->SetLocalScale(glm::vec3(1.9f));
    // An empty callback is allowed: the capture has to run without one.
    FindGhost("G")->Capture({});
    // 40 frames are about 0.67 s, before the completion at 1.5 s, so the start signal is what
    // shows that the capture ran.
    eng->Run(40);
    EXPECT_FLOAT_EQ(source->LocalScale().x, 1.9f) << "1.9 + 10% = 2.09 is at or above maxScale 2";
    EXPECT_EQ(Count("GameSignals.GhostCaptureStartSignal"), 1);
}

TEST_F(Gameplay, AKeyTenUnitsAwayArrivesInALittleUnderTwoSeconds) {
    Scene({{{"name", "Key"}, {"template", "Key"}, {"position", {0, 1, 20}}},
           {{"name", "Target"}, {"position", {0, 1, 10}}}});
    auto* key = engine::SceneManager::FindObjectOfType<Wispfall::Key>();
    engine::GameObject* target = nullptr;
    std::vector<engine::GameObject*> all;
    engine::SceneManager::AllObjects(all);
    for (auto* o : all)
        if (o->Name() == "Target") target = o;
    ASSERT_TRUE(key && target);
    // The negative value means not arrived yet: it keeps the loop below going, and if the callback
    // never runs within 180 frames (3 s) it fails the lower bound.
    double arrived = -1.0;
    const double start = engine::Time::GameTime();
    key->MoveToMovingTarget(&target->transform(), [&] { arrived = engine::Time::GameTime() - start; });
    for (int i = 0; i < 180 && arrived < 0; ++i) eng->Step();
    EXPECT_GT(arrived, 1.7);
    EXPECT_LT(arrived, 2.0);
    EXPECT_NEAR(key->transform().LocalScale().x, 0.0f, 1e-4f) << "invisible long before it arrives";
}

TEST_F(Gameplay, HandlesInTheRosterAndTheKeyRowReadNullOnceTheirTargetIsDestroyed) {
    Scene({{{"name", "Ghosts"},
            {"components", {{{"type", "Wispfall::GhostsControl"}}}},
            {"children", {GhostAt("A", {5, 0, 5}), GhostAt("B", {-5, 0, 5})}}}});
    auto* roster = engine::SceneManager::FindObjectOfType<Wispfall::GhostsControl>();
    ASSERT_EQ(roster->Ghosts().size(), 2u);
    EXPECT_EQ(Store().TotalEntities(), 2);
    auto* keys = player->gameObject().GetComponent<Wispfall::KeysHolder>();
    keys->AddKey();
    keys->AddKey();
    ASSERT_EQ(keys->KeysOnTop().size(), 2u);
    ASSERT_NE(keys->KeysOnTop()[0].Get(), nullptr);
    engine::Destroy(&FindGhost("A")->gameObject());
    engine::Destroy(&keys->KeysOnTop()[0]->gameObject());
    // The handles are read only after a frame has passed, by which time both destroyed objects are
    // gone.
    eng->Step();
    // The roster keeps the slot of a destroyed ghost: index 0 reads null while B stays at index 1,
    // so code walking the list must check each handle.
    EXPECT_EQ(roster->Ghosts()[0].Get(), nullptr);
    EXPECT_NE(roster->Ghosts()[1].Get(), nullptr);
    EXPECT_EQ(keys->KeysOnTop()[0].Get(), nullptr);
    // Keys leave from the end of the row, so the live second key goes first and the destroyed one
    // at index 0 goes last.
    keys->RemoveKey();
    keys->RemoveKey();  // the destroyed one: nothing left to destroy, the row still shrinks
    EXPECT_FALSE(keys->HasKey());
    EXPECT_THROW(keys->RemoveKey(), std::out_of_range);
}

TEST_F(Gameplay, TheStageCheckFindsTheStageByItsBoundsAndMultipliesTheScoreOnce) {
    struct Case {
        float z;
        int expectedScore;
        bool completes;
    };
    // Stages of scale 5 at z 0 (x3) and 10 (x0): 10 is the first stage's inclusive upper bound.
    for (const Case c : {Case{-1.0f, 120, false}, Case{0.0f, 360, true}, Case{10.0f, 360, true},
                         Case{10.5f, 0, true}, Case{1000.0f, 0, true}}) {
        Scene({{{"name", "Stages"},
                {"components",
                 {{{"type", "Wispfall::StagesGenerator"},
                   {"fields",
                    {{"stageTemplate", {{"template", "Stage"}}},
                     {"endTemplate", {{"template", "StageEnd"}}},
                     {"stageMultipliersData",
                      {{{"multiplier", 3}, {"scale", 5}, {"color", {1, 0, 0, 1}}},
                       {{"multiplier", 0}, {"scale", 5}, {"color", {0, 0, 1, 1}}}}}}}}}}}});
        auto* stages = engine::SceneManager::FindObjectOfType<Wispfall::StagesGenerator>();
        ASSERT_EQ(stages->Stages().size(), 2u);
        EXPECT_FLOAT_EQ(stages->Stages()[1]->transform().Position().z, 10.0f);
        EXPECT_TRUE(stages->Stages()[1]->LastStage());
        Store().SetCurrentScore(120);
        // The repeated call must change nothing. With z 0 the score goes from 120 to 360; a second
        // multiplication would make it 1080 and complete the level twice. At z -1 no stage
        // matches, so the score stays 120, while z 1000 lies past the end and counts as the last
        // stage, x0.
        stages->CheckStage({0.0f, 0.0f, c.z});
        stages->CheckStage({0.0f, 0.0f, c.z});
        EXPECT_EQ(Store().CurrentScore(), c.expectedScore) << "z " << c.z;
        EXPECT_EQ(Count("LevelCompleteSignal"), c.completes ? 1 : 0) << "z " << c.z;
        // Each case gets a fresh engine and scene, as the expected signal counts are per case, 0
        // or 1, and not running totals.
        runtime.reset();
        eng.reset();
    }
    // Remap is linear: 1.5 lies halfway from 1 to 2 and gives 0.5, and 3 lies two range lengths
    // past 1 and gives 2.
    EXPECT_FLOAT_EQ(Wispfall::FloatExtensions::Remap(1.5f, 1.0f, 2.0f, 0.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(Wispfall::FloatExtensions::Remap(3.0f, 1.0f, 2.0f, 0.0f, 1.0f), 2.0f) << "not clamped";
}

TEST_F(Gameplay, AKeyIsTakenOnceAndTheHeldCountIsReported) {
    // Walking the beam over a key that was already taken (it rests at scale 0 where its flight
    // ended) must not add a second key that no door ever uses up.
    Scene({{{"name", "Key"}, {"template", "Key"}, {"position", {0, 0, 3}}}});
    auto* key = engine::SceneManager::FindObjectOfType<Wispfall::Key>();
    auto* keys = player->gameObject().GetComponent<Wispfall::KeysHolder>();
    ASSERT_TRUE(key && keys);
    for (int i = 0; i < 120 && !keys->HasKey(); ++i) eng->Step();
    ASSERT_TRUE(keys->HasKey()) << "the beam reaches the key in front and it flies in";
    EXPECT_TRUE(key->Taken());
    // A taken key refuses a second flight, so this callback must never run; if it did, the row
    // would hold two keys after the wait.
    key->MoveToMovingTarget(player->Source(), [keys] { keys->AddKey(); });
    eng->Run(120);
    EXPECT_EQ(keys->KeysOnTop().size(), 1u);
    std::vector<engine::Collider*> colliders;
    key->gameObject().GetComponents(colliders);
    for (auto* c : colliders) EXPECT_FALSE(c->Enabled()) << "a taken key's trigger is off";
    const auto reports = engine::Trace::Find("signal", "KeysUpdateSignal");
    // One report after two attempts shows that the refused flight sent none; it is also asserted
    // because the next line reads index 0.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["fields"]["Count"], 1);
    keys->RemoveKey();
    EXPECT_EQ(engine::Trace::Find("signal", "KeysUpdateSignal").back()["fields"]["Count"], 0);
}

TEST_F(Gameplay, ACaptureRingFollowsTheGhostAndFillsUntilTheCaptureCompletes) {
    Scene({{{"name", "Ghosts"},
            {"components", {{{"type", "Wispfall::GhostsControl"}}}},
            {"children", {GhostAt("G", {5, 0, 5})}}}});
    Wispfall::Ghost* ghost = FindGhost("G");
    auto* ring = ghost->gameObject().GetComponent<Wispfall::CaptureRing>();
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->Ring(), nullptr);
    ghost->Capture({});
    // The ring exists as soon as Capture returns, with no frame stepped in between.
    ASSERT_NE(ring->Ring(), nullptr);
    eng->Run(45);  // 0.75 s: halfway
    EXPECT_NEAR(ring->Progress(), 0.5f, 0.03f);
    engine::GameObject* shown = ring->Ring();
    EXPECT_NEAR(glm::distance(shown->transform().Position(),
                              ghost->transform().Position() + glm::vec3(0, ring->height, 0)),
                0.0f, 1e-3f)
        << "it follows the flying ghost";
    // Starts outside the valid range so that a ring without a sprite fails the check. The loop
    // keeps the value of the last child that has a sprite, so the order of the ring's children
    // matters.
    float fill = -1.0f;
    for (engine::Transform* c : shown->transform().Children())
        if (auto* s = c->gameObject().GetComponent<engine::SpriteRenderer>()) fill = s->fillAmount;
    EXPECT_NEAR(fill, ring->Progress(), 0.03f) << "the fill sprite shows the progress";
    // 95 frames in all, past the 90 that a capture takes.
    eng->Run(50);
    EXPECT_EQ(Count("GameSignals.GhostCaptureCompleteSignal"), 1);
    EXPECT_EQ(ring->Ring(), nullptr) << "gone with the completion";
}

TEST_F(Gameplay, TheAlertMarkerStaysOverTheGhostAndGoesAway) {
    // A ghost 3 units ahead that sees all round notices the player in the first frames.
    Scene({{{"name", "Ghosts"},
            {"components", {{{"type", "Wispfall::GhostsControl"}}}},
            {"children", {GhostAt("G", {3, 0, 3}, {{"viewAngle", 360}, {"chaseSpeed", 0}})}}}});
    Wispfall::PopMarker* marker = nullptr;
    for (int i = 0; i < 10 && !marker; ++i) {
        eng->Step();
        marker = engine::SceneManager::FindObjectOfType<Wispfall::PopMarker>();
    }
    ASSERT_NE(marker, nullptr) << "the alert made a \"!\" marker";
    // The marker destroys itself later, so it is watched through a handle that then reads null;
    // the raw pointer must not be used after that.
    engine::Ref<Wispfall::PopMarker> ref(marker);
    Wispfall::Ghost* ghost = FindGhost("G");
    // The ghost is moved by hand and has no chase speed, so one frame later the marker must be
    // exactly 4 units above the new spot, at (-2, 4, 4).
    ghost->transform().SetPosition({-2, 0, 4});
    eng->Step();
    ASSERT_TRUE(ref.Get());
    EXPECT_NEAR(glm::distance(ref->transform().Position(), glm::vec3(-2, 4, 4)), 0.0f, 1e-3f);
    eng->Run(120);
    EXPECT_FALSE(ref.Get()) << "it destroys itself after its lifetime";
}

TEST_F(Gameplay, TheStickIsPutAwayWhenTheLevelEnds) {
    for (const bool won : {true, false}) {
        // The scene is built anew for each outcome, so the second pass also starts with an enabled
        // stick.
        Scene(json::array());
        auto* stick = engine::SceneManager::FindObjectOfType<engine::VirtualJoystick>();
        ASSERT_TRUE(stick && stick->Enabled());
        if (won)
            Bus().Fire(Tamsel::LevelCompleteSignal{});
        else
            Bus().Fire(Tamsel::LevelFailSignal{});
        // Checked without stepping a frame: the stick is switched off while the signal is being
        // fired.
        EXPECT_FALSE(stick->Enabled()) << (won ? "won" : "lost") << ": not drawn over the end panels";
    }
}
