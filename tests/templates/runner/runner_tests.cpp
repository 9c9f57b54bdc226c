// The runner template in a bare scene (a runner, its stick figure and a win block, the level
// signals fired by the test), then the Runner1 level played headless with its committed win
// and lose scripts.
#include <fstream>
#include <sstream>

#include "../template_fixture.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/TemplateUI.hpp"
#include "Tamsel_Runner/Runner.hpp"

using nlohmann::json;
using namespace Tamsel_Runner;

namespace {

// A runner at z 0 with the win block winBlockZ ahead, so that value is the distance the progress
// is measured over. The object order is part of the contract: the muscled test reaches the
// stickman as objects[2], children[0]. moveSpeed 10 makes 60 steps cover 10 units, which the
// expected positions below are worked out from.
json BareRunner(float winBlockZ, float runSpeed = 1.5f) {
    return {{"installers", {"Tamsel::LevelInstaller"}},
            {"objects",
             {{{"name", "Installers"}, {"components", {{{"type", "Tamsel_Runner::RunnerInstaller"}}}}},
              {{"name", "WinBlock"},
               {"position", {0, 0, winBlockZ}},
               {"components", {{{"type", "Tamsel_Runner::WinBlock"}}}}},
              {{"name", "Runner"},
               {"components",
                {{{"type", "Tamsel_Runner::PlayerMoverRunner"}, {"fields", {{"moveSpeed", 10}}}},
                 {{"type", "Tamsel_Runner::PlayerProgressRunner"}}}},
               {"children",
                {{{"name", "Stickman"},
                  {"template", "Stickman"},
                  {"components",
                   {{{"type", "Tamsel_Runner::PlayerAnimationRunner"},
                     {"fields",
                      {{"puppet", {{"ref", "Runner/Stickman"}}},
                       {"idle", "StickIdle"},
                       {"running", "StickRun"},
                       {"win", "StickWin"},
                       {"runSpeed", runSpeed}}}}}}}}}}}}};
}

// The newest progress in the trace. Without a line it gives -99, which no test expects, so a
// signal that was not sent cannot pass for a progress of 0.
float LastProgress() {
    const auto lines = engine::Trace::Find("signal", "ProgressUpdateSignal");
    return lines.empty() ? -99.0f : lines.back()["fields"]["Progress"].get<float>();
}

// {left} has no value of its own here: it comes out as total minus eliminated, 5 - 2 = 3. An
// unknown name, a brace that is not closed, empty braces and doubled braces come through
// unchanged.
TEST(TemplateText, PlaceholdersAreFilledAndAnythingElseIsLeftAsWritten) {
    Tamsel::TemplateTextValues v;
    v.game = "Runner";
    v.level = 2;
    v.levels = 3;
    v.eliminated = 2;
    v.total = 5;
    v.score = 20;
    v.moves = 1;
    v.limit = 3;
    const struct {
        const char* format;
        const char* text;
    } cases[] = {{"LEVEL {level} OF {levels}", "LEVEL 2 OF 3"},
                 {"{eliminated}/{total} ({left} LEFT), +{score}", "2/5 (3 LEFT), +20"},
                 {"{game}: MOVES {moves}/{limit}", "Runner: MOVES 1/3"},
                 {"{nope} {level", "{nope} {level"},
                 {"{}{{level}}", "{}{{level}}"},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(Tamsel::FormatTemplateText(c.format, v), c.text) << c.format;
}

struct RunnerBare : TemplateFixture {};

TEST_F(RunnerBare, RunsOnlyWhileTheLevelRunsAndEachCrossingSpeedsItUpByAQuarter) {
    // The run below covers about 15.6 units, so a block at 40 stays ahead of the runner and the
    // test alone decides when the level ends.
    BootScene(BareRunner(40.0f));
    auto* mover = Find("Runner")->GetComponent<PlayerMoverRunner>();
    Steps(10);
    EXPECT_FALSE(mover->CanMove());
    EXPECT_EQ(Find("Runner")->transform().Position().z, 0.0f) << "waits for the level start";
    Bus().Fire(Tamsel::LevelStartSignal{});
    // Fired by hand, as the bare scene has no win line. The speed goes from 10 to 12.5 and then to
    // 15.625: the raise compounds rather than adding 2.5 twice.
    Bus().Fire(Tamsel::CrossedWinSignal{});
    Bus().Fire(Tamsel::CrossedWinSignal{});
    EXPECT_FLOAT_EQ(mover->moveSpeed, 10.0f * 1.5625f) << "two crossings: 1.25 squared";
    Steps(60);
    EXPECT_NEAR(Find("Runner")->transform().Position().z, 15.625f, 1e-3f) << "one second at the raised speed";
    Bus().Fire(Tamsel::LevelFailSignal{});
    // Read after the fail with no step in between, so the exact comparison below catches even one
    // more frame of movement.
    const float stopped = Find("Runner")->transform().Position().z;
    Steps(30);
    EXPECT_EQ(Find("Runner")->transform().Position().z, stopped);
}

TEST_F(RunnerBare, ProgressIsHalfHalfwayAndSentEveryFrame) {
    BootScene(BareRunner(20.0f));
    Steps(2);
    EXPECT_EQ(LastProgress(), 0.0f) << "sent before the run too, 0 at the start";
    Bus().Fire(Tamsel::LevelStartSignal{});
    // The steps before the start have sent progress too. Without the clearing, the count below
    // would come out above 60.
    engine::Trace::ClearLines();
    Steps(60);  // 10 units of 20
    EXPECT_NEAR(LastProgress(), 0.5f, 1e-4f);
    EXPECT_EQ(Signals("ProgressUpdateSignal").size(), 60u) << "one per frame";
    // 150 steps in total are 2.5 seconds at 10 units a second: 25 units of a distance of 20 give
    // 1.25.
    Steps(90);  // past the block: not clamped
    EXPECT_NEAR(LastProgress(), 1.25f, 1e-3f);
}

TEST_F(RunnerBare, AWinBlockAtTheStartWarnsOnceAndSendsNoProgress) {
    BootScene(BareRunner(0.0f));
    // The level has to be running here, so that the missing progress is due to the zero distance
    // and not to a run that has not started.
    Bus().Fire(Tamsel::LevelStartSignal{});
    Steps(30);
    EXPECT_TRUE(Signals("ProgressUpdateSignal").empty()) << "no division by a zero distance";
    int warnings = 0;
    // Counts matching lines over the 30 frames; the comparison adds 1 for a line that holds the
    // text. A warning repeated per frame would give a count far above 1.
    for (const auto& l : engine::Console::Lines())
        warnings += l.text.find("win block lies at the runner's start") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(RunnerBare, TheWinClipPlaysAtOnePointFiveWhateverTheRunSpeedAndFailGoesLimp) {
    // A run speed of 2.5 differs from the helper's default of 1.5, so a win clip that took over
    // the run speed would show.
    BootScene(BareRunner(40.0f, 2.5f));
    auto* player = Find("Runner/Stickman")->GetComponent<engine::AnimationPlayer>();
    auto* anim = Find("Runner/Stickman")->GetComponent<PlayerAnimationRunner>();
    Steps(2);
    EXPECT_TRUE(player->IsPlaying(anim->idle)) << "idle from the first frame";
    Bus().Fire(Tamsel::LevelStartSignal{});
    // Checked with no step after the signal: the clip changes inside Fire. It is an ASSERT because
    // the next line reads the speed through Current().
    ASSERT_TRUE(player->IsPlaying(anim->running));
    EXPECT_FLOAT_EQ(player->Current()->Speed(), 2.5f);
    Bus().Fire(Tamsel::LevelCompleteSignal{});
    ASSERT_TRUE(player->IsPlaying(anim->win));
    EXPECT_FLOAT_EQ(player->Current()->Speed(), 1.5f);

    auto* puppet = Find("Runner/Stickman")->GetComponent<engine::PhysicsPuppet>();
    EXPECT_EQ(puppet->GetState(), engine::PhysicsPuppet::State::Alive);
    // The one call changes two things, the puppet's mode to Active and its state to Dead. It works
    // after a completion as well, since the win clip was started just above.
    Bus().Fire(Tamsel::LevelFailSignal{});
    EXPECT_EQ(puppet->GetMode(), engine::PhysicsPuppet::Mode::Active);
    EXPECT_EQ(puppet->GetState(), engine::PhysicsPuppet::State::Dead);
}

TEST_F(RunnerBare, AMuscledStickmanRunsUprightAndGoesLimpWhenTheLevelFails) {
    // Two seconds at 10 units a second are 20 units, so the block at 400 plays no part.
    json scene = BareRunner(400.0f);
    // Makes the puppet simulate from the start, whereas in the test before it is switched to
    // Active by the fail. The indices follow the order in BareRunner: object 2 is the runner and
    // its child 0 the stickman.
    scene["objects"][2]["children"][0]["overrides"] = {{"Engine::PhysicsPuppet", {{"mode", "Active"}}}};
    BootScene(scene);
    Bus().Fire(Tamsel::LevelStartSignal{});
    Steps(120);  // two seconds of running, the limbs simulated and pulled to the clip
    engine::GameObject* runner = Find("Runner");
    engine::GameObject* head = Find("Runner/Stickman/Head");
    ASSERT_NE(head, nullptr) << "the limbs lie under the puppet once it simulates";
    EXPECT_FALSE(head->GetComponent<engine::Rigidbody>()->IsKinematic());
    EXPECT_GT(head->transform().Position().y, 1.6f) << "held up by the muscles, not by kinematics";
    EXPECT_NEAR(head->transform().Position().z, runner->transform().Position().z, 0.3f)
        << "keeps up with the run";
    Bus().Fire(Tamsel::LevelFailSignal{});
    Steps(120);
    EXPECT_LT(head->transform().Position().y, 0.0f) << "dead: no muscle force, and no floor below";
}

// One row for each level. The scene name does more than load the level: in lower case it gives the
// script's file name (Runner2 gives runner2-win.json), and what follows its first six characters
// is the expected level number, so a new row must keep the form Runner plus number.
struct RunnerCase {
    const char* scene;
    int crossings;          // win lines on the track
    const char* stoppedBy;  // the obstacle the losing script runs into
    const char* next;       // where the win screen's continue goes
};

class RunnerLevel : public TemplateFixture, public ::testing::WithParamInterface<RunnerCase> {
  protected:
    // The frame of the first such signal, or -1 if there was none. The tests use -1 to say that a
    // level did not fail or did not complete.
    long long FrameOf(const std::string& signal) {
        const auto s = Signals(signal);
        return s.empty() ? -1 : s.front()["frame"].get<long long>();
    }
    static std::string Lower(std::string s) {
        // std::tolower is undefined for negative values other than EOF, and plain char may be
        // signed, hence the cast.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

TEST_P(RunnerLevel, TheWinScriptSteersPastTheBlocksCrossesTheLinesAndCompletes) {
    const RunnerCase c = GetParam();
    BootLevel(c.scene, Lower(c.scene) + "-win.json");
    const std::string level = std::string(c.scene).substr(6);  // Runner2 is runner level 2
    Steps(3);
    EXPECT_EQ(Label("Canvas/PreGame/Title"), "RUNNER") << "the runner's own screens";
    EXPECT_EQ(Label("Canvas/PreGame/LevelBadge/Level"), "LEVEL " + level);
    // With the three steps above this makes 420 frames, seven seconds for the script to reach the
    // block.
    Steps(417);
    EXPECT_EQ(FrameOf("LevelFailSignal"), -1);
    const long long complete = FrameOf("LevelCompleteSignal");
    // An ASSERT, because the comparisons with the crossings and the frame complete - 1 mean
    // nothing when the level did not complete.
    ASSERT_GT(complete, 0);
    EXPECT_EQ(Signals("CrossedWinSignal").size(), static_cast<std::size_t>(c.crossings));
    for (const auto& x : Signals("CrossedWinSignal")) EXPECT_LT(x["frame"].get<long long>(), complete);
    EXPECT_EQ(Signals("LevelCompleteSignal").size(), 1u) << "the win block completes once";
    // The progress the HUD saw just before the block: close to 1 (the block starts 1 unit early).
    float before = 0.0f;
    // Takes the value of the frame before the completion. If no progress was sent in that frame,
    // before stays 0 and the lower bound fails.
    for (const auto& p : Signals("ProgressUpdateSignal"))
        if (p["frame"].get<long long>() == complete - 1) before = p["fields"]["Progress"];
    EXPECT_GT(before, 0.9f);
    EXPECT_LT(before, 1.0f);
    // The last speed change in the trace has to belong to the win clip. 1.5 has an exact binary
    // form, so plain equality is enough.
    const auto speeds = engine::Trace::Find("animation", "speed");
    ASSERT_FALSE(speeds.empty());
    EXPECT_EQ(speeds.back()["fields"]["clip"], "StickWin");
    EXPECT_EQ(speeds.back()["fields"]["speed"], 1.5);
    EXPECT_EQ(Label("Canvas/HUD/TopBar/Level"), "LEVEL " + level);
    EXPECT_GT(Find("Canvas/HUD/TopBar/Progress/Fill")->GetComponent<engine::ui::Image>()->fillAmount, 0.9f);
    EXPECT_EQ(Label("Canvas/Win/Panel/Level"), "LEVEL " + level + " COMPLETE");
    EXPECT_EQ(ReportedLevel("Start"), level) << "analytics hear the runner's level";
    EXPECT_EQ(ReportedLevel("Complete"), level);
    // Holds for Runner2 and Runner3 too: there the labels and the analytics say 2 or 3 while the
    // store still says 1.
    EXPECT_EQ(Store().CurrentLevel(), 1) << "the ghost game's stored level is left alone";
    // The win screen's continue: the next level of the same game.
    Bus().Fire(Tamsel::LevelLoadNextSignal{});
    Steps(2);
    ASSERT_NE(engine::SceneManager::GetActiveScene(), nullptr);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), c.next);
    // The scene name is right after two frames, but its screens need two more. These are the same
    // four frames the lose test waits for in one go.
    Steps(2);
    EXPECT_EQ(Label("Canvas/PreGame/LevelBadge/Level"), "LEVEL " + std::string(c.next).substr(6));
}

TEST_P(RunnerLevel, TheLoseScriptRunsIntoABlockAndTheBodyFallsLimp) {
    const RunnerCase c = GetParam();
    BootLevel(c.scene, Lower(c.scene) + "-lose.json");
    Steps(200);
    EXPECT_EQ(FrameOf("LevelCompleteSignal"), -1);
    EXPECT_EQ(Signals("LevelFailSignal").size(), 1u);
    EXPECT_EQ(ReportedLevel("Fail"), std::string(c.scene).substr(6));
    const auto entered = engine::Trace::Find("trigger", "entered");
    ASSERT_FALSE(entered.empty());
    // The first trigger entered must be the expected obstacle, so a script that touches something
    // else earlier fails even if the level is lost in the end.
    EXPECT_EQ(entered.front()["fields"]["object"], std::string("Track/") + c.stoppedBy);
    engine::GameObject* pelvis = Find("Runner/Character/Stickman/Pelvis");
    ASSERT_NE(pelvis, nullptr);
    Steps(120);
    EXPECT_LT(pelvis->transform().Position().y, 0.5f) << "the hips lie on the track, not at standing height";
    // With the player switched off, no clip goes on posing the limbs while the body falls.
    EXPECT_FALSE(Find("Runner/Character/Stickman")->GetComponent<engine::AnimationPlayer>()->Enabled());
    // The lose screen's retry: the same level again, with the runner's own screens once.
    Bus().Fire(Tamsel::LevelLoadSameSignal{});
    Steps(4);  // the reload, the level's first frame, the UI scene's load and its first frame
    ASSERT_NE(engine::SceneManager::GetActiveScene(), nullptr);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), c.scene);
    // Collected in load order and compared as a whole, so a further scene or a second RunnerUI
    // fails as well.
    std::vector<std::string> loaded;
    for (int i = 0; i < engine::SceneManager::SceneCount(); ++i)
        loaded.push_back(engine::SceneManager::GetSceneAt(i)->Name());
    EXPECT_EQ(loaded, (std::vector<std::string>{c.scene, "RunnerUI"})) << "never the ghost game's UI";
    EXPECT_EQ(Label("Canvas/PreGame/LevelBadge/Level"), "LEVEL " + std::string(c.scene).substr(6));
}

// The scene name becomes the end of the test name, so it must be unique among the rows and hold
// just letters, digits or underscores. The rows chain through next and close the circle: Runner3
// leads back to Runner1.
INSTANTIATE_TEST_SUITE_P(Levels, RunnerLevel,
                         ::testing::Values(RunnerCase{"Runner1", 1, "BlockMiddle", "Runner2"},
                                           RunnerCase{"Runner2", 1, "WallLeft", "Runner3"},
                                           RunnerCase{"Runner3", 2, "BlockLeft", "Runner1"}),
                         [](const auto& param) { return std::string(param.param.scene); });

}  // namespace
