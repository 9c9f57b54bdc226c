// The character pieces in a running engine: clip files and their errors, cross-fades and
// layers on a primitive-built limb, the puppet going limp, and trigger events by tag.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/actor/actor.hpp"
#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/trace.hpp"

using namespace engine;
using nlohmann::json;

namespace {

// Parses the clip and adds it to the global AnimationClips table, which the fixture clears before
// and after each test. The file name is there for errors to report; nothing is read from disk.
std::shared_ptr<AnimationClip> Clip(const std::string& name, const json& j) {
    auto c = AnimationClip::FromJson(j, name, name + ".json");
    AnimationClips::Add(c);
    return c;
}

// QuatToEuler can give a negative pitch as an angle below 360, so anything above 180 is brought
// back: 320 becomes -40. The rotation is local, so a parent's turn does not count.
float Pitch(const Transform& t) {
    float x = QuatToEuler(t.LocalRotation()).x;
    return x > 180.0f ? x - 360.0f : x;
}

// engine is a member, so it is constructed before SetUp and exists when the components are
// registered and the empty scene is loaded. Console, trace and clips are static and are reset for
// each test.
struct Actors : ::testing::Test {
    Engine engine;
    void SetUp() override {
        Console::SetEcho(false);
        Console::ClearLines();
        Trace::SetCapture(true);
        Trace::ClearLines();
        RegisterPhysicsComponents();
        RegisterActorComponents();
        AnimationClips::Clear();
        SceneManager::LoadFromJson(json{{"objects", json::array()}}, "Actors");
        // The leg swings from +40 to -40 degrees over a second; the arm clip only lifts.
        swing = Clip("Swing",
                     {{"length", 1.0},
                      {"loop", true},
                      {"tracks",
                       {{{"path", "Leg"}, {"rotation", {{0, 40, 0, 0}, {0.5, -40, 0, 0}, {1, 40, 0, 0}}}}}}});
        // The empty path names the player's own object and Leg a child of it, so this clip moves
        // both. Without the loop it stops at 0.5 s with the leg at 90 degrees and the object at y
        // 2.
        lift = Clip("Lift", {{"length", 0.5},
                             {"loop", false},
                             {"tracks",
                              {{{"path", "Leg"}, {"rotation", {{0, 0, 0, 0}, {0.5, 90, 0, 0}}}},
                               {{"path", ""}, {"position", {{0, 0, 0, 0}, {0.5, 0, 2, 0}}}}}}});
    }
    void TearDown() override {
        Trace::Close();
        AnimationClips::Clear();
    }
    std::shared_ptr<AnimationClip> swing, lift;
};

TEST_F(Actors, ClipFilesRefuseWhatTheyCannotPlayAndNameTheFile) {
    // Every row has a single fault, and fault is the text that the error must contain. In the last
    // two rows the key times go from 0.5 back to 0.2, and a key at 2 lies outside a clip of length
    // 1.
    const struct {
        json clip;
        const char* fault;
    } bad[] = {
        {{{"length", 0}, {"tracks", json::array()}}, "\"length\""},
        {{{"length", 1}}, "\"tracks\""},
        {{{"length", 1}, {"tracks", {{{"path", "A"}, {"spin", {{0, 1, 2, 3}}}}}}}, "unknown member \"spin\""},
        {{{"length", 1}, {"tracks", {{{"path", "A"}, {"rotation", {{0, 1, 2}}}}}}}, "[time, x, y, z]"},
        {{{"length", 1}, {"tracks", {{{"path", "A"}, {"rotation", {{0.5, 1, 2, 3}, {0.2, 1, 2, 3}}}}}}},
         "time order"},
        {{{"length", 1}, {"tracks", {{{"path", "A"}, {"rotation", {{2, 1, 2, 3}}}}}}}, "outside"},
    };
    for (const auto& b : bad) {
        try {
            AnimationClip::FromJson(b.clip, "Bad", "assets/Clips/Bad.json");
            ADD_FAILURE() << "accepted " << b.clip.dump();
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find("assets/Clips/Bad.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(b.fault), std::string::npos) << e.what();
        }
    }
    const auto dir = std::filesystem::temp_directory_path() /
                     ("wf-clips-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir / "Clips");
    std::ofstream(dir / "Clips" / "Broken.json") << "{\"length\": ";
    // The assets path is shared by the whole process. EXPECT_THROW lets the test go on after a
    // failure, so the old path is restored and the directory removed either way.
    const auto old = Paths::AssetsPath();
    Paths::SetAssetsPath(dir);
    EXPECT_THROW(AnimationClips::Load("Broken"), LoadError);
    EXPECT_THROW(AnimationClips::Load("../Broken"), LoadError);
    Paths::SetAssetsPath(old);
    std::filesystem::remove_all(dir);
}

TEST_F(Actors, CrossFadeBlendsTheLimbAndSpeedScalesTime) {
    GameObject& body = CreateObject("Body");
    GameObject& leg = CreateObject("Leg", &body.transform());
    auto& player = body.AddComponent<AnimationPlayer>();
    AnimationState* s = player.CrossFade(swing, 0.0f);
    ASSERT_NE(s, nullptr);
    // 0.25 s lies midway between the keys at 0 (40 degrees) and 0.5 (-40 degrees), which makes the
    // pitch 0.
    player.Evaluate(0.25f);  // halfway down the first swing
    EXPECT_NEAR(Pitch(leg.transform()), 0.0f, 0.01f);
    s->SetSpeed(2.0f);
    player.Evaluate(0.125f);  // 0.25 s of clip at speed 2: the bottom of the swing
    EXPECT_NEAR(Pitch(leg.transform()), -40.0f, 0.01f);
    EXPECT_TRUE(player.IsPlaying(swing));

    // Fading to the lift over 0.5 s: a quarter in, the pose is a quarter of the way there.
    AnimationState* l = player.CrossFade(lift, 0.5f);
    EXPECT_TRUE(player.IsPlaying(lift));
    EXPECT_FALSE(player.IsPlaying(swing)) << "only the layer's target counts as playing";
    player.Evaluate(0.125f);
    // 0.125 s of a 0.5 s fade is a weight of 0.25, and the state being left keeps the remaining
    // 0.75.
    EXPECT_NEAR(l->Weight(), 0.25f, 1e-5f);
    EXPECT_NEAR(s->Weight(), 0.75f, 1e-5f);
    // This brings the total to 0.625 s, past both the fade and the clip's length of 0.5 s, so the
    // lift has full weight and holds its last key.
    player.Evaluate(0.5f);
    EXPECT_NEAR(Pitch(leg.transform()), 90.0f, 0.01f) << "the lift ends on its last key";
    EXPECT_NEAR(body.transform().LocalPosition().y, 2.0f, 1e-4f);
    EXPECT_FALSE(player.IsPlaying(lift)) << "a clip that does not loop stops playing at its end";
    EXPECT_EQ(player.CrossFade(lift, 0.3f)->Time(), 0.0f) << "fading to an ended clip plays it again";

    const auto fades = Trace::Find("animation", "crossfade");
    ASSERT_EQ(fades.size(), 3u);
    EXPECT_EQ(fades[1]["fields"], json({{"object", "Body"}, {"clip", "Lift"}, {"layer", 0}, {"fade", 0.5}}));
    EXPECT_EQ(Trace::Find("animation", "speed").at(0)["fields"]["speed"], 2.0);
}

TEST_F(Actors, AnUpperLayerOverridesOnlyWhatItsClipTouches) {
    GameObject& body = CreateObject("Body");
    GameObject& leg = CreateObject("Leg", &body.transform());
    // The start height of 5 shows that the track replaces the position: the result is 2, not 5 or
    // 7.
    body.transform().SetLocalPosition({0, 5, 0});
    auto& player = body.AddComponent<AnimationPlayer>();
    player.CrossFade(swing, 0.0f, 0);
    player.CrossFade(lift, 0.0f, 1);
    // At 0.5 s the swing alone would put the leg at -40 and the lift at 90; with both at full
    // weight the higher layer must decide.
    player.Evaluate(0.5f);
    EXPECT_NEAR(Pitch(leg.transform()), 90.0f, 0.01f) << "layer 1 wins on the leg";
    EXPECT_NEAR(body.transform().LocalPosition().y, 2.0f, 1e-4f);
    // A path the character lacks is warned about and skipped, the rest still plays.
    auto odd = Clip("Odd", {{"length", 1}, {"tracks", {{{"path", "Tail"}, {"rotation", {{0, 10, 0, 0}}}}}}});
    GameObject& other = CreateObject("Other");
    other.AddComponent<AnimationPlayer>().Play(odd);
    EXPECT_TRUE(Console::Contains("no transform 'Tail'"));
}

// A two-limb puppet: a kinematic torso body with a jointed arm; dead and active, it falls.
TEST_F(Actors, ADeadActivePuppetFallsLimpAndKinematicFollowsItsTransforms) {
    GameObject& floor = CreateObject("Floor");
    floor.transform().SetPosition({0, -0.5f, 0});
    floor.AddComponent<BoxCollider>().SetSize({20, 1, 20});
    GameObject& root = CreateObject("Stick");
    GameObject& torso = CreateObject("Torso", &root.transform());
    torso.transform().SetLocalPosition({0, 3, 0});
    torso.AddComponent<CapsuleCollider>().SetHeight(1.0f);
    torso.AddComponent<Rigidbody>();
    GameObject& arm = CreateObject("Arm", &torso.transform());
    arm.transform().SetLocalPosition({0.6f, 0, 0});
    arm.AddComponent<SphereCollider>().SetRadius(0.2f);
    auto& armBody = arm.AddComponent<Rigidbody>();
    auto& joint = arm.AddComponent<CharacterJoint>();
    joint.SetConnectedBody(torso.GetComponent<Rigidbody>());
    auto& clipPlayer = root.AddComponent<AnimationPlayer>();
    auto& puppet = root.AddComponent<PhysicsPuppet>();
    ASSERT_EQ(puppet.Bodies().size(), 2u);
    EXPECT_TRUE(armBody.IsKinematic()) << "a puppet starts kinematic and alive";
    for (int i = 0; i < 30; ++i) engine.Step();
    EXPECT_NEAR(torso.transform().Position().y, 3.0f, 1e-4f) << "kinematic bodies do not fall";

    puppet.SetMode(PhysicsPuppet::Mode::Active);
    puppet.SetState(PhysicsPuppet::State::Dead);
    EXPECT_FALSE(clipPlayer.Enabled()) << "the clips stop writing a dead body";
    // The arm was a child of Torso. Under the root, the torso's own fall no longer carries the
    // arm's transform along with it, which leaves the arm to its body and joint.
    EXPECT_EQ(arm.transform().Parent(), &root.transform()) << "limbs move under the puppet";
    for (int i = 0; i < 120; ++i) engine.Step();
    // The torso started at 3, so a height between -0.1 and 1 means that it fell and the floor
    // stopped it.
    EXPECT_LT(torso.transform().Position().y, 1.0f) << "the torso lies on the floor";
    EXPECT_GT(torso.transform().Position().y, -0.1f);
    EXPECT_LT(glm::distance(arm.transform().Position(), torso.transform().Position()), 1.2f)
        << "the joint holds";

    puppet.SetState(PhysicsPuppet::State::Frozen);
    const glm::vec3 still = torso.transform().Position();
    for (int i = 0; i < 30; ++i) engine.Step();
    EXPECT_NEAR(glm::distance(torso.transform().Position(), still), 0.0f, 1e-4f);
    const auto lines = Trace::Find("puppet", "set");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["fields"]["state"], "Frozen");
}

TEST_F(Actors, AnActiveAlivePuppetHoldsTheClipsPoseUnderGravityWithItsMusclesAndADeadOneFalls) {
    // The clip holds the torso up in the air and the leg at 30 degrees of pitch; nothing
    // holds the bodies but the muscles (no floor below, gravity on).
    auto pose = Clip("Pose", {{"length", 1.0},
                              {"loop", true},
                              {"tracks",
                               {{{"path", "Torso"}, {"position", {{0, 0, 3, 0}, {1, 0, 3, 0}}}},
                                {{"path", "Torso/Leg"}, {"rotation", {{0, 30, 0, 0}, {1, 30, 0, 0}}}}}}});
    // Strength and life are varied one at a time against the first case, the only one that holds,
    // so each of the other two shows one cause for the fall.
    const struct {
        float strength;
        bool dead;
        bool holds;
    } cases[] = {{1.0f, false, true}, {0.0f, false, false}, {1.0f, true, false}};
    int n = 0;
    for (const auto& c : cases) {
        GameObject& root = CreateObject("Stick" + std::to_string(n));
        // Earlier puppets stay in the scene, so each stands 5 further along x, at 0, 5 and 10,
        // clear of the others. n goes up here, after the name has been made from it.
        root.transform().SetPosition({5.0f * static_cast<float>(n++), 0, 0});
        GameObject& torso = CreateObject("Torso", &root.transform());
        torso.transform().SetLocalPosition({0, 3, 0});
        torso.AddComponent<CapsuleCollider>().SetHeight(1.0f);
        torso.AddComponent<Rigidbody>();
        GameObject& leg = CreateObject("Leg", &torso.transform());
        leg.transform().SetLocalPosition({0, -0.8f, 0});
        leg.AddComponent<CapsuleCollider>().SetHeight(0.8f);
        leg.AddComponent<Rigidbody>();
        leg.AddComponent<CharacterJoint>().SetConnectedBody(torso.GetComponent<Rigidbody>());
        auto& player = root.AddComponent<AnimationPlayer>();
        auto& puppet = root.AddComponent<PhysicsPuppet>();
        puppet.muscleStrength = c.strength;
        player.Play(pose);
        // One step while the bodies are still kinematic lets the clip set the pose before they
        // begin to simulate.
        engine.Step();
        puppet.SetMode(PhysicsPuppet::Mode::Active);
        if (c.dead) puppet.SetState(PhysicsPuppet::State::Dead);
        EXPECT_FALSE(torso.GetComponent<Rigidbody>()->IsKinematic()) << "active bodies simulate, alive or dead";
        for (int i = 0; i < 120; ++i) engine.Step();
        const glm::vec3 base = root.transform().Position();
        const float torsoError = glm::distance(torso.transform().Position(), base + glm::vec3(0, 3, 0));
        // The leg hangs 0.8 below a torso at 3, hence 2.2; turning about its own origin does not
        // move that point.
        const float legError = glm::distance(leg.transform().Position(), base + glm::vec3(0, 2.2f, 0));
        // Read in world space, unlike Pitch, so the angle is right whichever transform the leg is
        // under by now.
        float pitch = QuatToEuler(leg.transform().Rotation()).x;
        if (pitch > 180.0f) pitch -= 360.0f;
        if (c.holds) {
            EXPECT_LT(torsoError, 0.03f) << "the muscles hold the torso where the clip has it";
            EXPECT_LT(legError, 0.05f);
            EXPECT_NEAR(pitch, 30.0f, 4.0f) << "and the leg at the clip's angle";
            // Index 1 is the leg, and the target comes from the clip rather than the simulation,
            // hence the much tighter tolerance.
            EXPECT_NEAR(glm::distance(puppet.TargetPosition(1), base + glm::vec3(0, 2.2f, 0)), 0.0f, 1e-4f);
        } else {
            EXPECT_LT(torso.transform().Position().y, 0.0f)
                << (c.dead ? "a dead puppet has no muscle force" : "no strength, no hold") << ": it falls";
        }
    }
}

// Makes its method callable by name, which is how TriggerEvent finds Hit on the same object.
struct Counter : Component {
    int hits = 0;
    void Awake() override {
        RegisterMethod("Hit", [this] { ++hits; });
    }
};
struct Ping {};

TEST_F(Actors, TriggerEventsReactToTaggedCollidersOnly) {
    SignalBus bus;
    bus.DeclareSignal<Ping>();
    int pings = 0;
    bus.Subscribe<Ping>([&] { ++pings; });
    // Ties the text in ev.signal to the Ping type; the type is also declared on the bus, before
    // the subscription.
    TriggerSignals::Register<Ping>("Ping");
    GameObject& line = CreateObject("Line");
    line.AddComponent<BoxCollider>().SetIsTrigger(true);
    auto& counter = line.AddComponent<Counter>();
    auto& ev = line.AddComponent<TriggerEvent>();
    ev.method = "Hit";
    ev.signal = "Ping";
    DiContainer c;
    c.Bind<SignalBus>().FromInstance(bus);
    ev.Inject(c);
    // Kinematic bodies with a small sphere, placed where the test wants them rather than by
    // physics. The return type is spelled out because a plain lambda would return a copy of the
    // object.
    auto mover = [](const std::string& name, const std::string& tag, float x) -> GameObject& {
        GameObject& o = CreateObject(name);
        o.SetTag(tag);
        o.transform().SetPosition({x, 0, 0});
        o.AddComponent<SphereCollider>().SetRadius(0.3f);
        o.AddComponent<Rigidbody>().SetIsKinematic(true);
        return o;
    };
    GameObject& player = mover("Runner", "Player", -3.0f);
    GameObject& stranger = mover("Crate", "Untagged", 3.0f);
    // Both stay 3 away at first, so the move to the origin is a real entry into the trigger. Both
    // then enter together and one hit is counted, the one for the Player tag.
    for (int i = 0; i < 5; ++i) engine.Step();
    player.transform().SetPosition({0, 0, 0});
    stranger.transform().SetPosition({0, 0, 0});
    for (int i = 0; i < 5; ++i) engine.Step();
    EXPECT_EQ(counter.hits, 1);
    EXPECT_EQ(pings, 1);
    EXPECT_EQ(ev.Fired(), 1);

    ev.signal = "Nope";
    ev.once = false;
    // With once off, the runner can fire the event again, but it has to leave and come back to
    // enter a second time; the crate stays inside. The unknown signal name gives a warning but
    // does not keep the method from being called: hits goes to 2.
    player.transform().SetPosition({-3, 0, 0});
    for (int i = 0; i < 5; ++i) engine.Step();
    player.transform().SetPosition({0, 0, 0});
    for (int i = 0; i < 5; ++i) engine.Step();
    EXPECT_EQ(counter.hits, 2);
    EXPECT_TRUE(Console::Contains("no signal named 'Nope'"));
}

}  // namespace
