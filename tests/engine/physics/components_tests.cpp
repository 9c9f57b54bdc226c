// Physics components in a running engine: trigger delivery, run-time switches, queries, rigid
// bodies, joints and the walker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/paths.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/physics/walker.hpp"
#include "engine/scene.hpp"

using namespace engine;

namespace {

// One log for the whole process, in delivery order. It outlives each test, so SetUp clears it, and
// tests that loop over variants clear it again at the start of each pass.
std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

// Writes "<label> enter <other object>" for each trigger callback.
struct Recorder : Component {
    std::string label;
    // Runs after the entry is logged, so a callback that destroys objects cannot lose the record
    // of the call that triggered it.
    std::function<void()> onEnter;
    void OnTriggerEnter(Component& other) override {
        Events().push_back(label + " enter " + other.gameObject().Name());
        if (onEnter) onEnter();
    }
    void OnTriggerExit(Component& other) override {
        Events().push_back(label + " exit " + other.gameObject().Name());
    }
};

// Holds its axis values until the test changes them, like a stick kept in one position. The walker
// picks it up from its own object, whether it was added before or after the controller.
struct StickInput : WalkerInputSource {
    float h = 0.0f, v = 0.0f;
    float Horizontal() override { return h; }
    float Vertical() override { return v; }
    bool Jump() override { return false; }
};

struct PhysicsComponents : ::testing::Test {
    Engine engine;
    // The physics types are registered before any scene is loaded, since scene files name them by
    // type. Loading an empty scene then gives each test a fresh active scene for CreateObject to
    // fill.
    void SetUp() override {
        Console::SetEcho(false);
        Console::ClearLines();
        Events().clear();
        RegisterPhysicsComponents();
        SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Physics");
    }
    // Takes full edge lengths, not half extents: a height of 1 centred at y = -0.5 puts the top at
    // 0. No Rigidbody is added, so the box stays static.
    static GameObject& Box(const std::string& name, glm::vec3 position, glm::vec3 size,
                           bool trigger = false) {
        GameObject& o = CreateObject(name);
        o.transform().SetPosition(position);
        auto& c = o.AddComponent<BoxCollider>();
        c.SetSize(size);
        c.SetIsTrigger(trigger);
        return o;
    }
    // Being kinematic, the ball ignores gravity and stays where a test puts it, which lets it rest
    // inside a trigger for as long as needed.
    static GameObject& KinematicBall(const std::string& name, glm::vec3 position) {
        GameObject& o = CreateObject(name);
        o.transform().SetPosition(position);
        o.AddComponent<SphereCollider>().SetRadius(0.5f);
        o.AddComponent<Rigidbody>().SetIsKinematic(true);
        return o;
    }
    // May be called several times on one object; distinct labels then show which component was
    // called and in what order.
    static Recorder& Record(GameObject& o, const std::string& label) {
        auto& r = o.AddComponent<Recorder>();
        r.label = label;
        return r;
    }
    // Compares whole entries, so the label, the verb and the other object's name must all match.
    static std::size_t Count(const std::string& text) {
        std::size_t n = 0;
        for (const auto& e : Events()) n += e == text;
        return n;
    }
    // A flat floor with its top at y = 0.
    static void Floor() { Box("Floor", {0, -0.5f, 0}, {100, 1, 100}); }
    // The origin is the capsule's middle, so y = 1 starts it standing on a floor at 0. The input
    // pointer is handed back for the test to steer with and is owned by the object.
    static WalkerController& Walker(StickInput*& input, glm::vec3 position = {0, 1.0f, 0}) {
        GameObject& o = CreateObject("Walker");
        o.transform().SetPosition(position);
        input = &o.AddComponent<StickInput>();
        return o.AddComponent<WalkerController>();
    }
};

}  // namespace

TEST_F(PhysicsComponents, TriggersReachEveryComponentOfBothObjectsOncePerEntry) {
    // The body passes through by its transform (kinematic following) or by MovePosition.
    for (const bool byMovePosition : {false, true}) {
        SCOPED_TRACE(byMovePosition ? "MovePosition" : "transform");
        Events().clear();
        GameObject& gate = Box("Gate", {0, 0, 0}, {1, 1, 1}, true);
        Record(gate, "gate.a");
        Record(gate, "gate.b");
        GameObject& ball = KinematicBall("Ball", {-3, 0, 0});
        Record(ball, "ball");
        auto* rb = ball.GetComponent<Rigidbody>();
        // x runs from -3 to 2.9 in steps of 0.1. The ball's radius and the gate's half size are
        // both 0.5, so they overlap while |x| is below 1, roughly from frame 20 to frame 40.
        for (int frame = 0; frame < 60; ++frame) {
            const glm::vec3 p{-3.0f + 0.1f * static_cast<float>(frame), 0, 0};
            if (byMovePosition)
                rb->MovePosition(p);
            else
                ball.transform().SetPosition(p);
            engine.Step();
        }
        EXPECT_NEAR(ball.transform().Position().x, 2.9f, 1e-4f) << "the transform follows the body";
        // The order is part of the check: the trigger's components come first, in the order they
        // were added, then the other object's. Exits follow the same order.
        const std::vector<std::string> expected{"gate.a enter Ball", "gate.b enter Ball", "ball enter Gate",
                                                "gate.a exit Ball",  "gate.b exit Ball",  "ball exit Gate"};
        EXPECT_EQ(Events(), expected);
        // Both objects go at once, so the second pass does not meet a leftover gate or ball.
        DestroyImmediate(&gate);
        DestroyImmediate(&ball);
    }
}

TEST_F(PhysicsComponents, ComponentDestroyedByAnEarlierHandlerIsSkipped) {
    for (const bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "DestroyImmediate" : "Destroy");
        Events().clear();
        GameObject& gate = Box("Gate", {0, 0, 0}, {1, 1, 1}, true);
        Recorder& first = Record(gate, "first");
        Recorder& second = Record(gate, "second");
        // A Ref is captured instead of a plain reference, so the handler looks the component up
        // when it runs and can find out that it is gone.
        Ref<Recorder> victim(&second);
        // The second recorder is next in line when this runs, so delivery has to notice, between
        // two calls for the same event, that a receiver has been destroyed. The ball's recorder
        // still has to be reached.
        first.onEnter = [victim, immediate] {
            if (Recorder* r = victim.Get()) immediate ? DestroyImmediate(r) : Destroy(r);
        };
        GameObject& ball = KinematicBall("Ball", {0, 0, 0});
        Record(ball, "ball");
        // The ball is created inside the gate, so the entry is reported without any movement. The
        // second step would reveal a late or repeated call.
        engine.Step();
        engine.Step();
        EXPECT_EQ(Events(), (std::vector<std::string>{"first enter Ball", "ball enter Gate"}));
        DestroyImmediate(&gate);
        DestroyImmediate(&ball);
        // Anything still pending for the destroyed pair comes out here, before the next pass
        // clears the log.
        engine.Step();
    }
}

TEST_F(PhysicsComponents, ObjectDestroyingTheOtherSideStopsItsDelivery) {
    GameObject& gate = Box("Gate", {0, 0, 0}, {1, 1, 1}, true);
    Recorder& r = Record(gate, "gate");
    GameObject& ball = KinematicBall("Ball", {0, 0, 0});
    Record(ball, "ball");
    Ref<GameObject> target(&ball);
    // The ball is destroyed while the gate is being told about it. Its own recorder must then stay
    // silent, and the removal must not produce an exit for the gate either.
    r.onEnter = [target] { DestroyImmediate(target.Get()); };
    engine.Step();
    engine.Step();
    EXPECT_EQ(Events(), std::vector<std::string>{"gate enter Ball"});
}

TEST_F(PhysicsComponents, SolidSwitchedToTriggerAtRunTimeStartsReporting) {
    GameObject& gate = Box("Gate", {0, 0, 0}, {2, 2, 2});
    Record(gate, "gate");
    GameObject& ball = KinematicBall("Ball", {0, 0, 0});
    Record(ball, "ball");
    engine.Run(5);
    EXPECT_TRUE(Events().empty()) << "a solid collider reports no overlap";
    // Nothing has moved since the first five frames, so the entry can come only from the switch
    // itself.
    gate.GetComponent<BoxCollider>()->SetIsTrigger(true);
    engine.Run(5);
    EXPECT_EQ(Events(), (std::vector<std::string>{"gate enter Ball", "ball enter Gate"}));
}

TEST_F(PhysicsComponents, DisabledOrInactiveColliderProducesNothingUntilBack) {
    for (const bool deactivate : {false, true}) {
        SCOPED_TRACE(deactivate ? "object inactive" : "collider disabled");
        Events().clear();
        GameObject& gate = Box("Gate", {0, 0, 0}, {1, 1, 1}, true);
        Record(gate, "gate");
        auto* collider = gate.GetComponent<BoxCollider>();
        // Hides the two ways of switching off behind one call: off(true) deactivates the object or
        // disables the collider, and off(false) brings it back.
        const auto off = [&](bool v) { deactivate ? gate.SetActive(!v) : collider->SetEnabled(!v); };
        off(true);
        // The collider leaves the world immediately, with no step in between.
        EXPECT_FALSE(collider->InWorld());
        GameObject& ball = KinematicBall("Ball", {0, 0, 0});
        Record(ball, "ball");
        engine.Run(5);
        EXPECT_TRUE(Events().empty());
        std::vector<Collider*> found;
        // The ball sits at the same point as the gate, so a gate still in the world would be found
        // along with it.
        Physics::OverlapSphere({0, 0, 0}, 0.1f, LayerMask::Everything(), found);
        EXPECT_EQ(found, std::vector<Collider*>{ball.GetComponent<Collider>()})
            << "queries do not see it either";
        // Coming back counts as a new overlap, although the ball was already inside the gate's
        // volume.
        off(false);
        engine.Run(2);
        EXPECT_EQ(Events(), (std::vector<std::string>{"gate enter Ball", "ball enter Gate"}));
        // Switching off while inside says nothing more to anyone.
        off(true);
        engine.Run(3);
        // The two entries from before are all there is: switching off inside an overlap sends no
        // exit.
        EXPECT_EQ(Events().size(), 2u);
        DestroyImmediate(&gate);
        DestroyImmediate(&ball);
    }
}

TEST_F(PhysicsComponents, QueriesReturnComponentsAndRespectMasksAndDistance) {
    GameObject& near = Box("Near", {0, 0, 5}, {1, 1, 1});
    near.SetLayer(8);
    GameObject& far = Box("Far", {0, 0, 10}, {1, 1, 1});
    far.SetLayer(9);
    engine.Run(2);  // layer changes reach the world at the next fixed step

    struct Case {
        LayerMask mask;
        float maxDistance;
        const char* expected;  // null: miss
        float distance;
    };
    // The boxes have half size 0.5, so their front faces are at 4.5 and 9.5. A range of 4 stops
    // short of the near box and 9 stops short of the far one. The mask for bit 9 makes the ray
    // pass through the near box, and bit 0 matches neither.
    const Case cases[] = {
        {LayerMask::Everything(), 100.0f, "Near", 4.5f}, {LayerMask{1u << 9}, 100.0f, "Far", 9.5f},
        {LayerMask::Everything(), 4.0f, nullptr, 0.0f},  {LayerMask{1u << 9}, 9.0f, nullptr, 0.0f},
        {LayerMask{1u << 0}, 100.0f, nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mask.value) + " / " + std::to_string(c.maxDistance));
        RaycastHit hit;
        // The direction has length 2 on purpose: distances must still come back in world units,
        // 4.5 and not 2.25, so the query has to normalise it.
        const bool found = Physics::Raycast({0, 0, 0}, {0, 0, 2}, c.maxDistance, c.mask, hit);
        ASSERT_EQ(found, c.expected != nullptr);
        if (!found) continue;
        ASSERT_NE(hit.collider(), nullptr);
        EXPECT_EQ(hit.collider()->gameObject().Name(), c.expected);
        EXPECT_EQ(hit.transform(), &hit.collider()->transform());
        EXPECT_NEAR(hit.distance, c.distance, 0.05f);
        EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    }

    std::vector<RaycastHit> all;
    // Hits are expected nearest first.
    ASSERT_EQ(Physics::RaycastAll({0, 0, 0}, {0, 0, 1}, 100.0f, LayerMask::Everything(), all), 2u);
    EXPECT_EQ(all[0].collider(), near.GetComponent<Collider>());
    EXPECT_EQ(all[1].collider(), far.GetComponent<Collider>());

    RaycastHit cast;
    // At x = 0.8 a ray misses the box, whose side is at 0.5, but a sphere of radius 0.5 reaches in
    // to x = 0.3.
    ASSERT_TRUE(Physics::SphereCast({0.8f, 0, 0}, 0.5f, {0, 0, 1}, 100.0f, LayerMask::Everything(), cast));
    EXPECT_EQ(cast.collider(), near.GetComponent<Collider>())
        << "the ray would miss; the sphere clips the box";

    std::vector<Collider*> found;
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 5}, 1.0f, LayerMask::Everything(), found), 1u);
    EXPECT_EQ(found.at(0), near.GetComponent<Collider>());
    // Only the near box is in reach and it is on layer 8, so the mask for layer 9 leaves nothing.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 5}, 1.0f, LayerMask{1u << 9}, found), 0u);

    DestroyImmediate(&near);
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 5}, 1.0f, LayerMask::Everything(), found), 0u)
        << "a destroyed collider is never hit";
}

TEST_F(PhysicsComponents, RigidbodyFallsUnderGravityAndItsTransformFollows) {
    GameObject& ball = CreateObject("Ball");
    ball.transform().SetPosition({0, 10, 0});
    ball.AddComponent<SphereCollider>();
    auto& rb = ball.AddComponent<Rigidbody>();
    // A step of 0.02 s makes 50 frames exactly one second, so the expected speed is simply g.
    engine.SetFrameStep(0.02f);
    engine.Run(50);  // one second of physics
    EXPECT_NEAR(rb.Velocity().y, -9.81f, 0.05f);
    // The exact drop is 4.905 m. Stepwise integration that updates velocity first falls about 0.1
    // m further, which the tolerance of 0.15 allows for.
    EXPECT_NEAR(ball.transform().Position().y, 10.0f - 0.5f * 9.81f, 0.15f);
    EXPECT_EQ(ball.GetComponent<Collider>()->AttachedRigidbody(), &rb);

    // A body teleported by game code continues from there.
    ball.transform().SetPosition({0, 20, 0});
    // Without this the old speed of 9.81 m/s would carry the ball down almost 0.2 m in one step,
    // below the 19.9 checked next.
    rb.SetVelocity({0, 0, 0});
    engine.Step();
    EXPECT_GT(ball.transform().Position().y, 19.9f);

    // Kinematic: gravity no longer moves it.
    rb.SetIsKinematic(true);
    const float y = ball.transform().Position().y;
    engine.Run(10);
    EXPECT_FLOAT_EQ(ball.transform().Position().y, y);
}

TEST_F(PhysicsComponents, AddForceModesChangeVelocityAsDocumented) {
    GameObject& ball = CreateObject("Ball");
    ball.AddComponent<SphereCollider>();
    auto& rb = ball.AddComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetMass(2.0f);
    // An impulse divides by mass only: 4 / 2 = 2 m/s. Treated as a continuous force over the 0.02
    // s step it would give just 0.04 m/s.
    rb.AddForce({4, 0, 0}, physics::ForceMode::Impulse);
    engine.SetFrameStep(0.02f);
    engine.Step();
    EXPECT_NEAR(rb.Velocity().x, 2.0f, 1e-3f) << "impulse 4 N*s on 2 kg";
}

TEST_F(PhysicsComponents, ChildCollidersOfAMovingCharacterMeetStaticOnes) {
    // The game's capture source: a trigger below the walking player meets pick-ups that have
    // no rigid body; the player's own sensor never reports the player's capsule.
    Floor();
    StickInput* input = nullptr;
    WalkerController& walker = Walker(input);
    GameObject& player = walker.gameObject();
    player.AddComponent<SphereCollider>().SetIsTrigger(true);  // the sensor
    Record(player, "player");
    // Parented to the player, so the trigger travels 1.5 m ahead of it and has no Rigidbody of its
    // own.
    GameObject& source = CreateObject("Source", &player.transform());
    source.transform().SetLocalPosition({0, 0, 1.5f});
    source.AddComponent<SphereCollider>().SetIsTrigger(true);
    Record(source, "source");
    // Also a trigger without a body. The meeting must be reported even so, because the source is
    // carried by a moving character.
    GameObject& key = Box("Key", {0, 1, 6}, {0.5f, 0.5f, 0.5f}, true);
    Record(key, "key");

    input->v = 1.0f;
    engine.Run(120);
    // Both sides hear of the meeting once, though the overlap lasts for several frames.
    EXPECT_EQ(Count("source enter Key"), 1u);
    EXPECT_EQ(Count("key enter Source"), 1u);
    EXPECT_EQ(Count("player enter Walker"), 0u);
    EXPECT_EQ(Count("player enter Source"), 0u) << "parts of one character are quiet";
    EXPECT_EQ(Count("source enter Walker"), 0u);
}

TEST_F(PhysicsComponents, WalkerSlidesAlongAWallAndNeverPassesIt) {
    Floor();
    Box("Wall", {3.5f, 1, 0}, {1, 4, 40});  // face at x = 3
    StickInput* input = nullptr;
    WalkerController& walker = Walker(input);
    walker.SetMovementSpeed(20.0f);
    input->h = 1.0f;
    input->v = 0.5f;
    float maxX = 0.0f;
    // The largest x over all frames is kept, because a walker that dips into the wall and is
    // pushed out again would look fine at the end.
    for (int i = 0; i < 90; ++i) {
        engine.Step();
        maxX = std::max(maxX, walker.transform().Position().x);
    }
    // The wall face is at x = 3 and the capsule radius is 0.5, so the centre may reach 2.5 plus a
    // small tolerance.
    EXPECT_LE(maxX, 3.0f - 0.5f + 0.03f) << "the capsule stays outside the wall";
    EXPECT_GT(maxX, 2.3f) << "it reached the wall";
    // The wall reaches to z = 20, beyond what this walk can cover in 1.5 s, so the walker is still
    // beside it at the end.
    EXPECT_GT(walker.transform().Position().z, 10.0f) << "and slid along it";
    EXPECT_NEAR(walker.transform().Position().y, 1.0f, 0.05f) << "on the ground";
}

TEST_F(PhysicsComponents, WalkerTurnsTowardsItsTravelAtItsTurnSpeed) {
    Floor();
    StickInput* input = nullptr;
    WalkerController& walker = Walker(input);
    walker.SetTurnSpeed(360.0f);
    input->v = -1.0f;  // backwards: +z to -z is a half turn
    engine.Step();
    // The angle is measured from the starting direction, +z. Rounding can push the dot product
    // slightly past 1, where acos returns NaN, hence the clamp.
    const float firstTurn =
        glm::degrees(std::acos(std::clamp(glm::dot(walker.transform().Forward(), {0, 0, 1}), -1.f, 1.f)));
    EXPECT_NEAR(firstTurn, 6.0f, 0.5f) << "360 deg/s over one 1/60 s frame";
    // At 6 degrees per frame the half turn needs 30 frames, so 40 more leave room to show that it
    // stops at the target without overshooting.
    engine.Run(40);
    EXPECT_NEAR(walker.transform().Forward().z, -1.0f, 1e-3f);
    EXPECT_LT(walker.transform().Position().z, -2.0f);
}

TEST_F(PhysicsComponents, WalkerSpeedIsWritableAtRunTimeAndFromTheSceneFile) {
    SceneManager::LoadFromJson(nlohmann::json::parse(R"({"objects": [
        {"name": "Hero", "position": [0, 1, 0], "components": [
          {"type": "Engine::WalkerController", "fields": {"movementSpeed": 2, "turnSpeed": 90}}]},
        {"name": "Floor", "position": [0, -0.5, 0], "components": [
          {"type": "Engine::BoxCollider", "fields": {"size": [100, 1, 100], "material": {"bounciness": 0.5}}}]}
        ]})"),
                               "Designed");
    GameObject* hero = SceneManager::GetSceneByName("Designed")->Find("Hero");
    ASSERT_NE(hero, nullptr);
    auto* walker = hero->GetComponent<WalkerController>();
    ASSERT_NE(walker, nullptr);
    EXPECT_FLOAT_EQ(walker->MovementSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(walker->TurnSpeed(), 90.0f);
    // The walker was built from the scene file without any input source, so this also covers input
    // that arrives later.
    auto* input = &hero->AddComponent<StickInput>();
    input->h = 1.0f;
    engine.Run(60);
    const float afterOne = hero->transform().Position().x;
    EXPECT_NEAR(afterOne, 2.0f, 0.1f);
    // The second stretch is measured from where the first ended: about 1.33 m in one second, after
    // 2 m at the speed from the file.
    walker->SetMovementSpeed(2.0f / 1.5f);
    engine.Run(60);
    EXPECT_NEAR(hero->transform().Position().x - afterOne, 2.0f / 1.5f, 0.1f);
}

TEST_F(PhysicsComponents, CharacterJointIsBuiltAndFollowsItsFlags) {
    GameObject& a = CreateObject("UpperArm");
    a.AddComponent<CapsuleCollider>();
    auto& bodyA = a.AddComponent<Rigidbody>();
    GameObject& b = CreateObject("LowerArm");
    b.transform().SetPosition({0, -2, 0});
    b.AddComponent<CapsuleCollider>();
    b.AddComponent<Rigidbody>();
    auto& joint = b.AddComponent<CharacterJoint>();
    joint.SetConnectedBody(&bodyA);
    // The joint exists as soon as both ends are known, without waiting for a step.
    ASSERT_NE(joint.Id(), physics::kNoJoint);
    PhysicsSystem& sys = PhysicsSystem::Get();
    EXPECT_TRUE(sys.World().Joint(joint.Id())->enablePreprocessing);
    // The flags are read back from the world's joint, not from the component, which shows that a
    // change reaches a joint that is already built.
    joint.SetEnableProjection(true);
    joint.SetEnablePreprocessing(false);
    EXPECT_TRUE(sys.World().Joint(joint.Id())->enableProjection);
    EXPECT_FALSE(sys.World().Joint(joint.Id())->enablePreprocessing);

    // The connected body leaves and comes back: the joint is made again.
    a.SetActive(false);
    engine.Step();
    a.SetActive(true);
    engine.Step();
    // The id is asked for again because a rebuilt joint need not keep the old one. The lookup
    // gives an optional, which must be tested before the next line reads through it.
    ASSERT_TRUE(sys.World().Joint(joint.Id()).has_value());
    // The world names the connected body by its collider's id, and after the return it must be the
    // current one.
    EXPECT_EQ(sys.World().Joint(joint.Id())->connectedBody, a.GetComponent<Collider>()->Id());
}

TEST_F(PhysicsComponents, LayerCollisionListIsCheckedBeforeAnythingChanges) {
    PhysicsSystem& sys = PhysicsSystem::Get();
    struct Case {
        const char* list;
        const char* mentions;
    };
    // Each list is paired with text the error must contain. The second is the important one: its
    // first entry is valid and would switch off 8 against 9, while the second has a layer out of
    // range. Applying entries while checking them would leave that first change behind.
    const Case bad[] = {
        {R"({"a": 8})", "must be a list"},
        {R"([{"a": 8, "b": 9, "collide": false}, {"a": 40, "b": 1}])", "layerCollisions[1]"},
        {R"([{"a": "NoSuchLayer", "b": 1}])", "NoSuchLayer"},
        {R"([{"a": 8, "b": 9, "collide": "no"}])", "collide"},
        {R"([[8, 9]])", "layerCollisions[0]"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.list);
        const std::string error =
            sys.ApplyLayerCollisions(nlohmann::json::parse(c.list), "assets/build.json");
        EXPECT_NE(error.find("assets/build.json"), std::string::npos) << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_TRUE(sys.LayersCollide(8, 9)) << "nothing applied from a bad list";
    }
    // An entry without "collide" means the pair does not collide. The query swaps the layers to
    // show that the setting holds both ways.
    EXPECT_EQ(sys.ApplyLayerCollisions(nlohmann::json::parse(R"([{"a": 8, "b": 9}])"), "x"), "");
    EXPECT_FALSE(sys.LayersCollide(9, 8));

    GameObject& gate = Box("Gate", {0, 0, 0}, {1, 1, 1}, true);
    gate.SetLayer(8);
    Record(gate, "gate");
    GameObject& ball = KinematicBall("Ball", {0, 0, 0});
    ball.SetLayer(9);
    engine.Run(3);
    EXPECT_TRUE(Events().empty()) << "layers that do not collide report no trigger";
}

// Unloading an additive scene takes its bodies out of the world, one after another, while
// they overlap a trigger of the scene that stays; the staying scene's bodies, listed before
// and after the leaving ones, keep falling, and the trigger hears nothing more from the gone.
TEST_F(PhysicsComponents, UnloadingAnAdditiveSceneLeavesTheOtherScenesBodiesSimulated) {
    Scene& main = *SceneManager::GetActiveScene();
    // Objects go into whichever scene is active, so the point at which this is called decides
    // which scene owns the ball.
    auto fallingBall = [](const std::string& name, float x) -> Rigidbody& {
        GameObject& o = CreateObject(name);
        o.transform().SetPosition({x, 50, 0});
        o.AddComponent<SphereCollider>();
        return o.AddComponent<Rigidbody>();
    };
    Rigidbody& before = fallingBall("Before", -20);
    // The zone spans x from -10 to 10, so the balls at -20 and 20 fall past it and never add
    // entries of their own.
    GameObject& zone = Box("Zone", {0, 0, 0}, {20, 2, 20}, true);
    Record(zone, "zone");

    Scene& extra = SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Extra",
                                              LoadSceneMode::Additive);
    ASSERT_TRUE(SceneManager::SetActiveScene(&extra));
    // The visitors stand at x = -4 to 3.5, 1.5 apart, all inside the zone and not touching each
    // other.
    for (int i = 0; i < 6; ++i) KinematicBall("Visitor" + std::to_string(i), {i * 1.5f - 4.0f, 0, 0});
    ASSERT_TRUE(SceneManager::SetActiveScene(&main));
    // Created after the visitors so that it is listed behind them; taking bodies out of the middle
    // of a list could otherwise skip or misplace it unnoticed.
    Rigidbody& after = fallingBall("After", 20);

    engine.SetFrameStep(0.02f);
    engine.Run(2);
    EXPECT_EQ(Count("zone enter Visitor0"), 1u);
    // Counted while the visitors are still present, so exactly six must be missing after the
    // unload.
    const std::size_t colliders = PhysicsSystem::Get().ColliderCount();

    SceneManager::UnloadSceneAsync("Extra");
    engine.Run(10);
    EXPECT_EQ(SceneManager::GetSceneByName("Extra"), nullptr);
    EXPECT_EQ(PhysicsSystem::Get().ColliderCount(), colliders - 6);
    for (const auto& e : Events()) EXPECT_EQ(e.find("exit"), std::string::npos) << e;
    // Twelve steps of 0.02 s give about 2.35 m/s. A ball that missed even two of them would stay
    // under 2 m/s.
    EXPECT_LT(before.Velocity().y, -2.0f);
    EXPECT_NEAR(before.Velocity().y, after.Velocity().y, 1e-4f);
    // The fall in that time is roughly 0.3 m, so the transform must have followed the body below
    // 49.8.
    EXPECT_LT(after.transform().Position().y, 49.8f);
}

// The layer table at install comes from the build list's own parse of assets/build.json; a
// build file the list refused is still reported, naming the file.
TEST_F(PhysicsComponents, LayerTableIsTakenFromTheBuildListsReadingOfTheBuildFile) {
    PhysicsSystem& sys = PhysicsSystem::Get();
    const std::filesystem::path before = Paths::AssetsPath();
    // The process id keeps test processes running at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("wf-build-layers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Reload reads it. "Ghost" is defined as layer 9 in the same file, so the entry can be
    // applied only if the names are known first.
    std::ofstream(dir / "build.json")
        << R"({"scenes": ["A"], "layers": {"Ghost": 9}, "layerCollisions": [{"a": "Ghost", "b": 8}]})";
    Paths::SetAssetsPath(dir);
    BuildList::Reload();
    EXPECT_EQ(sys.LoadBuildLayerCollisions(), "");
    EXPECT_FALSE(sys.LayersCollide(8, 9));
    EXPECT_EQ(BuildList::Scenes(), std::vector<std::string>{"A"});

    // Cut off in the middle of the list, so parsing fails. Reload throws, and the layer load that
    // follows must still return an error instead of an empty string.
    std::ofstream(dir / "build.json") << R"({"scenes": [)";
    EXPECT_THROW(BuildList::Reload(), LoadError);
    const std::string error = sys.LoadBuildLayerCollisions();
    EXPECT_NE(error.find((dir / "build.json").string()), std::string::npos) << error;
    EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;

    // The pair is switched back by hand because the failed load does not restore it.
    sys.SetLayerCollision(8, 9, true);
    // The path is put back before the reload so that the build list reads the original assets
    // again, and only then is the directory deleted.
    Paths::SetAssetsPath(before);
    BuildList::Reload();
    std::filesystem::remove_all(dir);
}
