// Enemy vision: alert on sight, detect after detectTime, walls block sight, touch once per entry,
// switched off it reports nothing.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/console.hpp"
#include "engine/enemy_vision.hpp"
#include "engine/engine.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_system.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/vision_cone.hpp"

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

TEST_F(Vision, AllRoundSightSeesATargetStraightBehindAtEveryHeading) {
    // Facing exactly away, the cone's dot product can round below cos(180 degrees): an
    // all-round vision must still see, or it drops to Idle and alerts again a frame later.
    vision->viewAngle = 360.0f;
    vision->viewRange = 1000.0f;
    engine::Transform& self = vision->transform();
    int blind = 0;
    for (int step = 0; step < 720; ++step) {
        const glm::vec3 position(static_cast<float>(step % 37) * 3.0f - 54.0f, 0.0f,
                                 static_cast<float>(step / 37) * 3.0f + 8.0f);
        self.SetPosition(position);
        self.SetEulerAngles({0.0f, step * 0.5f, 0.0f});
        const glm::vec3 behind = position - self.Forward() * 20.0f + glm::vec3(0.0f, 1.0f, 0.0f);
        if (!vision->InCone(behind)) ++blind;
    }
    EXPECT_EQ(blind, 0);
}

namespace {
// Runs a step of its own between two visions' updates in one frame.
class Meddler : public engine::Component {
  public:
    std::function<void()> onUpdate;

  protected:
    void Update() override {
        if (onUpdate) onUpdate();
    }
};
}  // namespace

TEST_F(Vision, VisionsOfOneFrameShareTheTargetLookupOnlyWhileItHolds) {
    // Visions looking for the same tag in one frame take the first one's answer, unless the
    // object found has since gone inactive or changed its tag: then they search again.
    auto& second = engine::CreateObject("SecondTarget");
    second.SetTag("Player");
    second.transform().SetPosition({0, 0, 5});
    auto& meddler = engine::CreateObject("Meddler").AddComponent<Meddler>();
    auto& later = engine::CreateObject("LaterGhost").AddComponent<engine::EnemyVision>();
    auto& third = engine::CreateObject("ThirdGhost").AddComponent<engine::EnemyVision>();
    meddler.onUpdate = [&] {
        if (engine::Time::FrameCount() == 1) target->SetTag("Untagged");
    };
    eng.Run(1);
    EXPECT_EQ(vision->Target(), &target->transform());
    EXPECT_EQ(later.Target(), &second.transform()) << "the retagged object is not taken";
    EXPECT_EQ(third.Target(), &second.transform());
}

// The drawn cone must be the vision itself: for rays across the fan, a target just inside the
// drawn rim is seen and one just beyond it is not, for a wide and a narrow cone, turned, with
// and without a wall across the way. Just past the fan's edge rays nothing is seen either.
namespace {
struct ConeCase {
    const char* name;
    float viewAngle;
    float yaw;
    bool wall;
};

class DrawnCone : public Vision, public ::testing::WithParamInterface<ConeCase> {};

glm::vec3 Flat(glm::vec3 v) {
    v.y = 0.0f;
    return v;
}
}  // namespace

TEST_P(DrawnCone, ATargetJustInsideTheDrawnRimIsSeenAndJustBeyondItIsNot) {
    const ConeCase& c = GetParam();
    engine::GameObject& ghost = vision->gameObject();
    vision->viewAngle = c.viewAngle;
    vision->viewRange = 4.5f;
    vision->turnSpeed = 0.0f;
    vision->detectTime = 1000.0f;  // stays alert: no chase moves it
    ghost.transform().SetLocalEulerAngles({0, c.yaw, 0});
    const glm::vec3 fwd = vision->FlatForward();
    if (c.wall) {
        auto& wall = engine::CreateObject("Wall");
        wall.SetLayer(10);
        wall.transform().SetPosition(fwd * 2.5f + glm::vec3(0, 1, 0));
        wall.transform().SetLocalEulerAngles({0, c.yaw, 0});
        wall.AddComponent<engine::BoxCollider>().SetSize({8, 4, 0.4f});
    }
    auto& coneObject = engine::CreateObject("Cone");
    coneObject.transform().SetParent(&ghost.transform(), false);
    coneObject.transform().SetLocalPosition({0, 0.04f, 0});
    auto& cone = coneObject.AddComponent<engine::VisionConeRenderer>();
    eng.Run(1);  // the physics world takes the wall in
    const std::vector<glm::vec3> drawn = cone.Rim();
    ASSERT_GE(drawn.size(), 3u);

    auto seenAt = [&](const glm::vec3& ground) {
        target->transform().SetPosition(ground);
        eng.Run(1);
        return vision->SeesTarget();
    };
    const glm::mat4 world = coneObject.transform().LocalToWorldMatrix();
    const std::size_t last = drawn.size() - 1;
    for (std::size_t i : {std::size_t{0}, last / 4, last / 2, last}) {
        const glm::vec3 rim = Flat(glm::vec3(world * glm::vec4(drawn[i], 1.0f)));
        const float reach = glm::length(rim);
        const glm::vec3 dir = rim / reach;
        if (c.wall && i == last / 2) {
            EXPECT_LT(reach, 2.5f) << "the wall cuts the middle of the cone";
        } else if (!c.wall) {
            EXPECT_NEAR(reach, 4.5f, 1e-3f);
        }
        EXPECT_TRUE(seenAt(dir * (reach - 0.05f))) << c.name << " ray " << i << " just inside";
        EXPECT_FALSE(seenAt(dir * (reach + 0.05f))) << c.name << " ray " << i << " just beyond";
    }
    // beside the fan's edges, at half the range
    const float half = glm::radians(c.viewAngle * 0.5f);
    const glm::vec3 right(fwd.z, 0, -fwd.x);
    for (float side : {-1.0f, 1.0f}) {
        auto at = [&](float a) { return (fwd * std::cos(a) + right * (side * std::sin(a))) * 1.5f; };
        EXPECT_TRUE(seenAt(at(half - glm::radians(2.0f)))) << c.name << " just inside the edge";
        EXPECT_FALSE(seenAt(at(half + glm::radians(2.0f)))) << c.name << " just outside the edge";
    }
}

INSTANTIATE_TEST_SUITE_P(WideNarrowAndWalled, DrawnCone,
                         ::testing::Values(ConeCase{"wide", 140.0f, 30.0f, false},
                                           ConeCase{"narrow", 30.0f, -60.0f, false},
                                           ConeCase{"wide behind a wall", 140.0f, 30.0f, true},
                                           ConeCase{"narrow behind a wall", 30.0f, 0.0f, true}),
                         [](const auto& param) {
                             std::string n = param.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

// Frames that draw nothing compute no rim (no overlap query, no rays); a read after a frame
// computes it once for that frame, from where the ghost stands then.
TEST_F(Vision, TheRimIsComputedOnlyWhenRead) {
    auto& coneObject = engine::CreateObject("Cone");
    coneObject.transform().SetParent(&vision->transform(), false);
    auto& cone = coneObject.AddComponent<engine::VisionConeRenderer>();
    vision->turnSpeed = 0.0f;
    vision->chaseSpeed = 0.0f;
    eng.Run(5);
    EXPECT_TRUE(cone.rim.empty()) << "nothing read the rim, so none was computed";
    const std::vector<glm::vec3> first = cone.Rim();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(&cone.Rim(), &cone.rim);

    // a change to the vision shows at the first read after the next frame
    vision->viewAngle = 60.0f;
    EXPECT_EQ(cone.Rim().size(), first.size()) << "stale values are kept until the next frame";
    eng.Run(1);
    EXPECT_LT(cone.Rim().size(), first.size()) << "the next read after a frame sees the narrower cone";
}

// Only rim rays that can meet an obstacle's bounds are cast; the others take the clear reach.
// The rim must be exactly the one every ray gives, whatever stands around the ghost.
namespace {
struct Block {
    glm::vec3 position, size;
    float yaw;
};
struct RimLayout {
    const char* name;
    float viewAngle;
    std::vector<Block> blocks;
    bool cut;  // some rim point is short of the full reach
};
}  // namespace

TEST_F(Vision, TheRimCastsFewerRaysButIsTheOneEveryRayGives) {
    const std::vector<RimLayout> layouts = {
        {"nothing", 140.0f, {}, false},
        {"a wall across the cone", 140.0f, {{{0, 1, 2.5f}, {8, 4, 0.4f}, 0}}, true},
        {"a pillar at the side", 140.0f, {{{2.0f, 1, 1.0f}, {0.6f, 4, 0.6f}, 20}}, true},
        {"a wall behind the ghost", 140.0f, {{{0, 1, -2.0f}, {8, 4, 0.4f}, 0}}, false},
        {"all round, a wall behind and a pillar",
         360.0f,
         {{{0, 1, -2.0f}, {8, 4, 0.4f}, 0}, {{-2.0f, 1, 1.5f}, {0.5f, 4, 0.5f}, 45}},
         true},
    };
    vision->viewRange = 4.5f;
    vision->turnSpeed = 0.0f;
    vision->transform().SetLocalEulerAngles({0, 10, 0});
    auto& coneObject = engine::CreateObject("Cone");
    coneObject.transform().SetParent(&vision->transform(), false);
    coneObject.transform().SetLocalPosition({0, 0.04f, 0});
    auto& culled = coneObject.AddComponent<engine::VisionConeRenderer>();
    auto& every = coneObject.AddComponent<engine::VisionConeRenderer>();
    every.everyRay = true;
    for (const RimLayout& layout : layouts) {
        vision->viewAngle = layout.viewAngle;
        std::vector<engine::GameObject*> placed;
        for (const Block& b : layout.blocks) {
            auto& o = engine::CreateObject("Block");
            o.SetLayer(10);
            o.transform().SetPosition(b.position);
            o.transform().SetLocalEulerAngles({0, b.yaw, 0});
            o.AddComponent<engine::BoxCollider>().SetSize(b.size);
            placed.push_back(&o);
        }
        eng.Run(1);  // the physics world takes the blocks in
        const std::vector<glm::vec3>& a = culled.Rim();
        const std::vector<glm::vec3>& b = every.Rim();
        ASSERT_EQ(a.size(), b.size()) << layout.name;
        bool cut = false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i], b[i]) << layout.name << " rim point " << i;
            cut = cut || glm::length(glm::vec2(b[i].x, b[i].z)) < 4.4f;
        }
        EXPECT_EQ(cut, layout.cut) << layout.name;
        for (engine::GameObject* o : placed) engine::Destroy(o);
        eng.Run(1);
    }
}

TEST_F(Vision, TheDrawnConeTakesTheLookOfEachState) {
    // A cone on the vision's cone object is told of state changes and sleeps between them; one
    // the vision does not know asks every frame. Both must show each state and a fresh rim.
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "the vision's own cone" : "a cone the vision does not know");
        if (!known) {  // a fresh ghost for the second round
            engine::DestroyImmediate(&vision->gameObject());
            vision = &engine::CreateObject("Ghost").AddComponent<engine::EnemyVision>();
            vision->obstacleMask = engine::LayerMask{1u << 10};
        }
        auto& coneObject = engine::CreateObject("Cone");
        coneObject.transform().SetParent(&vision->transform(), false);
        auto& cone = coneObject.AddComponent<engine::VisionConeRenderer>();
        if (known) vision->visionCone.Reset(&coneObject);
        vision->chaseSpeed = 0.0f;
        const int color = engine::Material::ColorId();
        target->transform().SetPosition({0, 0, -20});
        eng.Run(30);
        EXPECT_EQ(vision->State(), engine::VisionState::Idle);
        EXPECT_EQ(cone.ResolvedColor(color), cone.idleColor);
        // A wall off to the right cuts the rim once the vision turns to it, frames after the
        // rim was last read.
        auto& wall = engine::CreateObject("Wall");
        wall.SetLayer(10);
        wall.transform().SetPosition({3, 1, 0});
        wall.AddComponent<engine::BoxCollider>().SetSize({0.5f, 4, 4});
        eng.Run(2);
        const std::vector<glm::vec3> open = cone.Rim();
        vision->transform().SetLocalEulerAngles({0, 90, 0});
        eng.Run(5);
        EXPECT_NE(cone.Rim(), open) << "the wall cuts the rim";
        vision->transform().SetLocalEulerAngles({0, 0, 0});
        eng.Run(5);
        EXPECT_EQ(cone.Rim(), open);
        engine::Destroy(&wall);
        target->transform().SetPosition({0, 0, 4});
        eng.Run(1);
        EXPECT_EQ(vision->State(), engine::VisionState::Alert);
        EXPECT_EQ(cone.ResolvedColor(color), cone.alertColor);
        eng.Run(40);
        EXPECT_EQ(vision->State(), engine::VisionState::Chase);
        EXPECT_EQ(cone.ResolvedColor(color), cone.chaseColor);
        target->transform().SetPosition({-20, 0, 0});
        eng.Run(200);
        EXPECT_EQ(vision->State(), engine::VisionState::Idle);
        EXPECT_EQ(cone.ResolvedColor(color), cone.idleColor);
    }
}

// Callback lists: removal finds its entry wherever it sits, also while the list is being
// called (entries already removed in that firing stay in place until it ends).
TEST(VisionCallbacksList, RemovesTheNamedEntryBeforeAndDuringAFiring) {
    struct Case {
        const char* what;
        std::vector<int> removeBefore;   // positions (0..4) removed before the firing
        int removerAt;                   // the callback at this position removes...
        std::vector<int> removedInside;  // ...these positions while the list is being called
        std::vector<int> calls;          // expected positions called, in order
        std::vector<int> callsAfter;     // expected on a second firing
    };
    const Case cases[] = {
        {"none removed", {}, -1, {}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {"first, middle and last", {0, 2, 4}, -1, {}, {1, 3}, {1, 3}},
        {"itself while called", {}, 1, {1}, {0, 1, 2, 3, 4}, {0, 2, 3, 4}},
        {"later ones while called", {}, 0, {1, 3}, {0, 2, 4}, {0, 2, 4}},
        {"an earlier then a later one", {2}, 3, {0, 4, 1}, {0, 1, 3}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::VisionCallbacks<int> list;
        std::vector<std::uint32_t> ids(5);
        std::vector<int> called;
        for (int i = 0; i < 5; ++i)
            ids[static_cast<std::size_t>(i)] = list.Add([&, i](int) {
                called.push_back(i);
                if (i == c.removerAt)
                    for (int r : c.removedInside) list.Remove(ids[static_cast<std::size_t>(r)]);
            });
        for (int r : c.removeBefore) list.Remove(ids[static_cast<std::size_t>(r)]);
        list.Remove(0);    // never an id
        list.Remove(999);  // not in the list
        list.Invoke(1);
        EXPECT_EQ(called, c.calls);
        called.clear();
        list.Invoke(2);
        EXPECT_EQ(called, c.callsAfter);
        EXPECT_EQ(list.Count(), c.callsAfter.size());
    }
}
