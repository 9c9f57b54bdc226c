// The elimination template in a bare arena (a floor, avatars, a deadly block the test moves,
// the level signals fired by the test), then the Elimination1 level played headless with its
// committed win and lose scripts.
#include <set>

#include "../template_fixture.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel_Elimination/Elimination.hpp"
#include "engine/render/renderer.hpp"

using nlohmann::json;
using namespace Tamsel_Elimination;
using State = AvatarStateController::State;

namespace {

// Builds the scene document for the bare tests. Avatars are named from 1 and stand two units apart
// along x, at -2, 0, 2 and so on. With `winClip` false the template's win clip is overridden with
// null.
json Arena(int avatars, bool winClip = true) {
    json list = json::array();
    for (int i = 0; i < avatars; ++i) {
        json a = {{"name", "Avatar" + std::to_string(i + 1)},
                  {"template", "Avatar"},
                  {"position", {i * 2.0 - 2.0, 0, 0}}};
        if (!winClip) a["overrides"] = {{"Tamsel_Elimination::AvatarAnimation", {{"winClip", nullptr}}}};
        list.push_back(a);
    }
    // The order of the objects matters, since a later test reaches "Avatars" as index 3. The floor
    // is 1 high and centred at -0.5, which puts its top at the avatars' height of 0. The spikes
    // wait at z = -10, well off the floor, and are kinematic so that they stay there until a test
    // moves them.
    return {
        {"installers", {"Tamsel::LevelInstaller"}},
        {"objects",
         {{{"name", "Installers"}, {"components", {{{"type", "Tamsel_Elimination::EliminationInstaller"}}}}},
          {{"name", "Floor"},
           {"layer", "Floor"},
           {"position", {0, -0.5, 0}},
           {"scale", {12, 1, 6}},
           {"components", {{{"type", "Engine::BoxCollider"}}, {{"type", "Tamsel_Elimination::FloorTag"}}}}},
          {{"name", "Spikes"},
           {"position", {0, 0.5, -10}},
           {"components",
            {{{"type", "Engine::BoxCollider"}, {"fields", {{"isTrigger", true}}}},
             {{"type", "Engine::Rigidbody"}, {"fields", {{"isKinematic", true}}}},
             {{"type", "Tamsel_Elimination::CollisionObject"}}}}},
          {{"name", "Avatars"},
           {"components",
            {{{"type", "Tamsel_Elimination::AvatarsController"}, {"fields", {{"failCheckDuration", 1}}}}}},
           {"children", list}}}}};
}

// Avatar(i) counts from 1, like the names that Arena gives out.
struct EliminationBare : TemplateFixture {
    AvatarStateController* Avatar(int i) {
        return Find("Avatars/Avatar" + std::to_string(i))->GetComponent<AvatarStateController>();
    }
    AvatarsController* Controller() { return Find("Avatars")->GetComponent<AvatarsController>(); }
};

TEST_F(EliminationBare, FourAirborneChecksKillOnLandingAndThreeReturnToIdle) {
    BootScene(Arena(1));
    Steps(130);  // past the two-second grace, standing on the floor
    AvatarStateController* avatar = Avatar(1);
    ASSERT_EQ(avatar->AvatarState(), State::Idle);
    // Without this the repeating check would add its own 0.1 s steps to the fall time and spoil
    // the counts below.
    avatar->CancelInvoke("CheckState");  // the test makes the checks
    auto* floor = Find("Floor")->GetComponent<engine::Collider>();
    // Both cases run on the same avatar, so the deadly one has to come last: nothing brings a dead
    // avatar back to Idle.
    const struct {
        int airborne;
        State landed;
    } cases[] = {{3, State::Idle}, {4, State::Death}};
    for (const auto& c : cases) {
        // No frame runs inside the loop, so the avatar stays where it is; switching the collider
        // off and on is all that makes a check find it airborne or landed.
        floor->SetEnabled(false);
        for (int i = 0; i < c.airborne; ++i) {
            avatar->CheckState();
            EXPECT_EQ(avatar->AvatarState(), State::Falling);
        }
        // Each check adds 0.1 s. The second case reads 0.4 and not 0.7, so landing from the first
        // fall has set the time back to zero.
        EXPECT_NEAR(avatar->FallTime(), 0.1f * c.airborne, 1e-6f);
        EXPECT_EQ(avatar->DeathOnNextLand(), c.airborne >= 4) << "armed exactly at 0.4 s, not a check late";
        floor->SetEnabled(true);
        // The armed flag takes effect here: the check that finds the floor again decides between
        // Idle and Death.
        avatar->CheckState();
        EXPECT_EQ(avatar->AvatarState(), c.landed) << c.airborne << " airborne checks";
    }
    floor->SetEnabled(false);
    // A living avatar would turn to Falling on this check.
    avatar->CheckState();
    EXPECT_EQ(avatar->AvatarState(), State::Death) << "death is final";
}

TEST_F(EliminationBare, TheGraceHoldsOffTheFallCheckButNotATouch) {
    BootScene(Arena(2));
    // Switched off before the first frame, so both avatars drop from the start.
    Find("Floor")->GetComponent<engine::Collider>()->SetEnabled(false);
    Steps(60);  // one second of falling inside the grace
    EXPECT_EQ(Avatar(1)->AvatarState(), State::Idle);
    EXPECT_LT(Avatar(1)->transform().Position().y, -1.0f) << "it did fall";
    // The block goes one unit above the avatar's origin, which is at its feet, and so lands in the
    // body. The second avatar is two units to the side and stays out of reach.
    Find("Spikes")->transform().SetPosition(Avatar(1)->transform().Position() + glm::vec3(0, 1, 0));
    // The touch is reported by the physics step, so the new position needs a frame or two to
    // count.
    Steps(2);
    EXPECT_EQ(Avatar(1)->AvatarState(), State::Death) << "a touch kills at once, grace or not";
    EXPECT_EQ(Avatar(2)->AvatarState(), State::Idle);
    EXPECT_EQ(Controller()->Eliminated(), 1);
    EXPECT_EQ(Store().CurrentEntity(), 1);
    EXPECT_EQ(Store().CurrentScore(), 10);
    EXPECT_EQ(Store().TotalEntities(), 2) << "the HUD counts the level's avatars";
    // Greyed within 0.3 s, limbs limp.
    Steps(30);
    engine::Renderer* torso =
        Find("Avatars/Avatar1")->GetComponent<AvatarStickmanRenderer>()->thisRenderer.Get();
    ASSERT_NE(torso, nullptr);
    // The first material's main colour must have reached mid grey, so red and blue are both tested
    // against 0.5.
    const engine::Color c = torso->SharedMaterial(0)->MainColor();
    EXPECT_NEAR(c.r, 0.5f, 1e-3f);
    EXPECT_NEAR(c.b, 0.5f, 1e-3f);
    engine::Renderer* living =
        Find("Avatars/Avatar2")->GetComponent<AvatarStickmanRenderer>()->thisRenderer.Get();
    EXPECT_GT(living->SharedMaterial(0)->MainColor().b, 0.9f)
        << "only the dead avatar's own materials change";
}

TEST_F(EliminationBare, IdleAgainKeepsItsClipAndNoWinClipLeavesTheAnimationAlone) {
    BootScene(Arena(1, false));
    Steps(2);
    auto* anim = Find("Avatars/Avatar1")->GetComponent<AvatarAnimation>();
    auto* player = Find("Avatars/Avatar1")->GetComponent<engine::AnimationPlayer>();
    const auto chosen = anim->SelectedIdleClip();
    ASSERT_NE(chosen, nullptr);
    // Counted after the first idle has begun, so that a further fade would stand out.
    const auto fades = engine::Trace::Find("animation", "crossfade").size();
    // Setting the state it already has must neither draw another idle clip nor fade again.
    Avatar(1)->SetAvatarState(State::Idle);
    Avatar(1)->SetAvatarState(State::Idle);
    EXPECT_EQ(anim->SelectedIdleClip(), chosen);
    EXPECT_EQ(engine::Trace::Find("animation", "crossfade").size(), fades) << "no new draw, no new fade";
    Bus().Fire(Tamsel::LevelCompleteSignal{});
    EXPECT_TRUE(player->IsPlaying(chosen)) << "without a win clip the idle goes on";
    // The animation still reacts to state changes after the win signal it passed over.
    Avatar(1)->SetAvatarState(State::Falling);
    EXPECT_FLOAT_EQ(player->Current()->Speed(), 3.0f) << "the fall plays at three times";
}

TEST_F(EliminationBare, TheFailCheckWaitsItsDurationAndFailsWithAvatarsLeft) {
    BootScene(Arena(2));
    Steps(2);
    Controller()->ScheduleFailCheck();
    // 30 frames are half of the one-second wait; the 40 after that take it to about 1.17 s.
    Steps(30);
    EXPECT_TRUE(Signals("LevelFailSignal").empty()) << "waits failCheckDuration";
    Steps(40);
    EXPECT_EQ(Signals("LevelFailSignal").size(), 1u);
}

TEST_F(EliminationBare, TheLastEliminationCompletesOnceAndCancelsThePendingCheck) {
    BootScene(Arena(2));
    Steps(2);
    // Scheduled first, so that there is a pending check for the eliminations to cancel.
    Controller()->ScheduleFailCheck();
    // Called directly, with no avatar dying: two records for two avatars reach the total, and the
    // signal is out before another frame runs.
    Controller()->RecordElimination();
    Controller()->RecordElimination();
    EXPECT_EQ(Signals("LevelCompleteSignal").size(), 1u) << "the last elimination completes the level";
    // 90 frames go well past the second after which the check would have fired.
    Steps(90);
    EXPECT_TRUE(Signals("LevelFailSignal").empty()) << "the pending check was cancelled";
}

TEST_F(EliminationBare, TheLastMoveSchedulesTheFailCheckAtItsEndAndTheLevelFailsOnce) {
    json arena = Arena(2);
    // Index 3 is "Avatars" in Arena's object list. The whole `fields` object is replaced, so
    // failCheckDuration has to be given again.
    arena["objects"][3]["components"][0]["fields"] = {
        {"failCheckDuration", 1}, {"timeLimit", 2}, {"moveLimit", 2}};
    BootScene(arena);
    Steps(2);
    AvatarsController* controller = Controller();
    ASSERT_EQ(controller->MovesLeft(), 2);
    Bus().Fire(Tamsel::LevelStartSignal{});
    // A move is spent when the drag begins, and the fail check is considered when it ends. The
    // count goes 2, 1, 0, and only the EndMove after the last one schedules the check.
    EXPECT_TRUE(controller->UseMove());
    controller->EndMove();
    EXPECT_FALSE(controller->IsInvoking("CheckFail")) << "a move is left";
    EXPECT_TRUE(controller->UseMove());
    EXPECT_FALSE(controller->IsInvoking("CheckFail")) << "the last move is still under way";
    controller->EndMove();
    EXPECT_TRUE(controller->IsInvoking("CheckFail"));
    // A refused move leaves the count at 0 and does not take it below.
    EXPECT_FALSE(controller->UseMove()) << "none left: a further drag is not counted";
    EXPECT_EQ(controller->MovesLeft(), 0);
    const auto moves = Signals("MovesUpdateSignal");
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back()["fields"]["Moves"], 0);
    // The check is due 60 frames after the last move ended; five more leave some margin.
    Steps(65);
    EXPECT_EQ(Signals("LevelFailSignal").size(), 1u) << "failCheckDuration after the last move";
    // The two-second limit plus the one-second check comes to 180 frames from the start, and 65 +
    // 120 = 185 passes that.
    Steps(120);  // the time limit's check comes due too
    EXPECT_EQ(Signals("LevelFailSignal").size(), 1u) << "a level fails once";
}

TEST_F(EliminationBare, EliminationsAfterAFailScoreButDoNotComplete) {
    BootScene(Arena(2));
    Steps(2);
    // Fired from outside, as if the level had already been lost, while both avatars are still
    // alive.
    Bus().Fire(Tamsel::LevelFailSignal{});
    Controller()->RecordElimination();
    Controller()->RecordElimination();
    // Two eliminations at 10 points each: the score goes on counting although the result is
    // settled.
    EXPECT_EQ(Store().CurrentScore(), 20);
    EXPECT_TRUE(Signals("LevelCompleteSignal").empty()) << "a failed level stays failed";
}

// One row describes one level. The two input scripts are not listed because their names follow
// from the scene's.
struct EliminationCase {
    const char* scene;
    int avatars;
    int loseDeaths;  // avatars the losing script hits before it rests
    int timeLimit;   // seconds from the start to the scheduled fail check
    int falls;       // avatars the winning script kills by a fall rather than a touch
};

class EliminationLevel : public TemplateFixture, public ::testing::WithParamInterface<EliminationCase> {
  protected:
    // Counts the trace records that report Death. Death is final, so an avatar adds one at most.
    static int Deaths() {
        int deaths = 0;
        for (const auto& l : engine::Trace::Find("avatar", "state"))
            deaths += l["fields"]["state"] == "Death";
        return deaths;
    }
    static std::string Lower(std::string s) {
        // The cast to unsigned char matters, as std::tolower is undefined for negative values
        // other than EOF.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

using EliminationLevelMoves = TemplateFixture;

TEST_P(EliminationLevel, TheWinScriptHammersEveryAvatarAndCompletes) {
    const EliminationCase c = GetParam();
    // "Elimination1" plays "elimination1-win.json".
    BootLevel(c.scene, Lower(c.scene) + "-win.json");
    // 400 frames are under seven seconds, so the script has to finish before the shortest limit of
    // ten seconds.
    Steps(400);
    EXPECT_EQ(Deaths(), c.avatars);
    EXPECT_EQ(Signals("LevelCompleteSignal").size(), 1u);
    EXPECT_TRUE(Signals("LevelFailSignal").empty());
    EXPECT_EQ(Store().CurrentEntity(), c.avatars) << "the HUD count";
    EXPECT_EQ(Store().TotalEntities(), c.avatars);
    EXPECT_EQ(Store().CurrentScore(), 10 * c.avatars);
    // The records are read in the order they were written. A death counts as a fall if the same
    // avatar was seen Falling before it; Elimination2 expects three of its six that way, the other
    // two levels none.
    std::set<std::string> falling;
    int falls = 0;
    for (const auto& l : engine::Trace::Find("avatar", "state")) {
        const std::string who = l["fields"]["object"];
        if (l["fields"]["state"] == "Falling") falling.insert(who);
        if (l["fields"]["state"] == "Death") falls += falling.count(who) ? 1 : 0;
    }
    EXPECT_EQ(falls, c.falls) << "deaths on landing after a long fall";
    // "Elimination" is 11 letters long, so the rest of the scene name is the level number.
    const std::string level = std::string(c.scene).substr(11), total = std::to_string(c.avatars);
    EXPECT_EQ(Label("Canvas/HUD/TopBar/Level"), "LEVEL " + level);
    EXPECT_EQ(Label("Canvas/HUD/Eliminated/Count"), total + "/" + total);
    EXPECT_EQ(Label("Canvas/Win/Panel/Level"), "LEVEL " + level + " COMPLETE");
    EXPECT_EQ(Label("Canvas/Win/Panel/Detail"),
              total + "/" + total + " ELIMINATED, +" + std::to_string(10 * c.avatars));
    EXPECT_EQ(ReportedLevel("Complete"), level) << "analytics hear the elimination game's level";
    for (const auto& l : engine::Console::Lines()) EXPECT_NE(l.level, engine::LogLevel::Error) << l.text;
}

TEST_P(EliminationLevel, TheLoseScriptLeavesAvatarsStandingAndFailsWhenTheTimeRunsOut) {
    const EliminationCase c = GetParam();
    BootLevel(c.scene, Lower(c.scene) + "-lose.json");
    // The limit, one second for the check and two to spare: 780 frames for a ten-second level.
    Steps(60 * (c.timeLimit + 3));
    EXPECT_EQ(Deaths(), c.loseDeaths);
    ASSERT_EQ(Signals("LevelFailSignal").size(), 1u);
    const long long start = Signals("LevelStartSignal").front()["frame"];
    // the time limit, then the check failCheckDuration (1 s) later
    EXPECT_NEAR(Signals("LevelFailSignal").front()["frame"].get<long long>() - start, 60 * (c.timeLimit + 1),
                2);
    EXPECT_TRUE(Signals("LevelCompleteSignal").empty());
    EXPECT_EQ(Label("Canvas/HUD/Eliminated/Count"),
              std::to_string(c.loseDeaths) + "/" + std::to_string(c.avatars));
    Steps(150);  // the lose screen opens two seconds after the failure
    // Elimination1 has five avatars and loses two, so it reads "3 OF 5 LEFT".
    EXPECT_EQ(Label("Canvas/Lose/Panel/Detail"),
              std::to_string(c.avatars - c.loseDeaths) + " OF " + std::to_string(c.avatars) + " LEFT");
    EXPECT_EQ(Label("Canvas/Lose/Panel/Reason"), "TIME'S UP");
    EXPECT_EQ(ReportedLevel("Fail"), std::string(c.scene).substr(11));
    // The dead lie down (their heads near the floor, or below it when thrown off the edge).
    for (int i = 1; i <= c.avatars; ++i) {
        engine::GameObject* avatar = Find("Avatars/Avatar" + std::to_string(i));
        ASSERT_NE(avatar, nullptr);
        // The script leaves some avatars standing, and their heads are rightly higher.
        if (avatar->GetComponent<AvatarStateController>()->AvatarState() != State::Death) continue;
        // Find looks below the avatar itself, so this also shows that the head hangs there once
        // the body is limp.
        engine::Transform* head = avatar->transform().Find("Head");
        ASSERT_NE(head, nullptr) << "the limbs lie under the avatar once limp";
        EXPECT_LT(head->Position().y, 0.8f) << avatar->Name();
    }
}

TEST_F(EliminationLevelMoves, TwoDragsThatHitNobodyUseUpTheMovesOfElimination1AndFailIt) {
    BootLevel("Elimination1", "elimination1-lose-moves.json");
    // One second in, the first of the two moves is already spent although its drag goes on.
    Steps(60);
    EXPECT_EQ(Label("Canvas/HUD/Moves/Count"), "MOVES 1") << "the first drag is under way";
    // That makes 200 frames in all, enough for the second drag and the second's wait after it.
    Steps(140);
    EXPECT_EQ(Label("Canvas/HUD/Moves/Count"), "MOVES 0");
    ASSERT_EQ(Signals("LevelFailSignal").size(), 1u);
    long long lastPick = 0;
    // Each pass overwrites the value, so the frame of the last update remains, which is when the
    // second move was taken.
    for (const auto& l : engine::Trace::Find("signal", "MovesUpdateSignal")) lastPick = l["frame"];
    EXPECT_GT(Signals("LevelFailSignal").front()["frame"].get<long long>(), lastPick + 60)
        << "a second after the last drag ends (it was picked up at the last count), long before the "
           "ten-second limit";
    // The time limit alone could not fail the level before frame 600, so a failure this early
    // comes from the moves.
    EXPECT_LT(Signals("LevelFailSignal").front()["frame"].get<long long>(), 200);
    EXPECT_EQ(Store().CurrentEntity(), 0);
    // Like the other losing test, this waits out the two seconds before the lose screen opens.
    Steps(150);
    EXPECT_EQ(Label("Canvas/Lose/Panel/Reason"), "OUT OF MOVES");
    EXPECT_EQ(Label("Canvas/Lose/Panel/Detail"), "5 OF 5 LEFT");
    // 60 + 140 + 150 + 500 = 850 frames, beyond the 660 at which the time's own check is due.
    Steps(500);  // past the ten-second limit: the time's check finds the level failed already
    EXPECT_EQ(Signals("LevelFailSignal").size(), 1u);
}

// The values follow the struct's order: Elimination2 has six avatars, its losing script hits
// three, its limit is 12 seconds and its winning script kills three by a fall. The last argument
// names each test after its scene, which works because gtest accepts letters and digits and the
// scene names are unique.
INSTANTIATE_TEST_SUITE_P(Levels, EliminationLevel,
                         ::testing::Values(EliminationCase{"Elimination1", 5, 2, 10, 0},
                                           EliminationCase{"Elimination2", 6, 3, 12, 3},
                                           EliminationCase{"Elimination3", 7, 3, 12, 0}),
                         [](const auto& param) { return std::string(param.param.scene); });

}  // namespace
