// Transforms: axis convention, Euler order, hierarchy and point conversions.
#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/camera.hpp"
#include "probe.hpp"

using namespace engine;

namespace {
// Each component may differ by 1e-4, which leaves room for float rounding in the trigonometry.
void ExpectNear(glm::vec3 a, glm::vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}
}  // namespace

TEST(Transforms, AxisConventionAndEulerOrder) {
    Engine engine;
    SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    Transform& t = CreateObject("T").transform();
    struct Case {
        glm::vec3 euler, forward, up;
    };
    const std::vector<Case> cases = {
        {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},    // yaw turns +z towards +x
        {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},   // pitch turns +z towards -y
        {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},   // roll turns +y towards -x
        {{90, 90, 0}, {0, -1, 0}, {1, 0, 0}},  // x applied before y
    };
    for (const auto& c : cases) {
        // For {90, 90, 0} the pitch takes up from +y to +z and the yaw then takes it to +x, while
        // forward, already at -y, lies on the yaw axis and stays. In the opposite order up would
        // end at +z.
        t.SetEulerAngles(c.euler);
        ExpectNear(t.Forward(), c.forward);
        ExpectNear(t.Up(), c.up);
        // At a pitch of 90 degrees yaw and roll turn about the same line, so many angle triples
        // give one rotation; QuatToEuler() has to settle on a roll of 0 for these cases to come
        // back unchanged.
        ExpectNear(QuatToEuler(EulerToQuat(c.euler)), c.euler);
    }
    // Angles come back from 0 upwards, so -30 returns as 330; code that compares Euler angles must
    // not expect the sign it put in.
    ExpectNear(QuatToEuler(EulerToQuat({-30, 200, 10})), {330, 200, 10});
}

TEST(Transforms, HierarchyKeepsWorldPoseAndConvertsPoints) {
    Engine engine;
    SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    Transform& parent = CreateObject("P").transform();
    Transform& child = CreateObject("C").transform();
    parent.SetPosition({10, 0, 0});
    parent.SetEulerAngles({0, 90, 0});
    parent.SetLocalScale(glm::vec3(2));
    child.SetPosition({10, 0, 4});
    // Without a second argument the world pose is kept and the local values are worked out anew.
    // The child is 4 along world +z from the parent, which is the parent's -x after the yaw, and
    // the scale of 2 halves it: local (-2, 0, 0). Its local scale becomes 0.5, so the world scale
    // stays 1.
    child.SetParent(&parent);
    ExpectNear(child.Position(), {10, 0, 4});
    ExpectNear(child.LocalPosition(), {-2, 0, 0});
    // The point is scaled to (0, 0, 2), turned to (2, 0, 0) and then moved by the parent's
    // position to (12, 0, 0).
    ExpectNear(parent.TransformPoint({0, 0, 1}), {12, 0, 0});
    ExpectNear(parent.InverseTransformPoint({12, 0, 0}), {0, 0, 1});
    ExpectNear(child.LossyScale(), glm::vec3(1));
    // Passing false keeps the local values instead, so the old local position is now read as the
    // world position and the child jumps.
    child.SetParent(nullptr, false);
    ExpectNear(child.Position(), {-2, 0, 0});
    parent.SetParent(&child);
    child.SetParent(&parent);  // would make a cycle: refused
    EXPECT_EQ(child.Parent(), nullptr);
    EXPECT_EQ(parent.Parent(), &child);
    child.LookAt({-2, 0, 10});
    ExpectNear(child.Forward(), {0, 0, 1});
}

TEST(Cameras, WorldPointsMapToScreenPixelsAndBack) {
    Engine engine;
    // The scene names Engine::Camera, and an unregistered component type is a load error, so
    // registration comes first.
    RegisterEngineComponents();
    SceneManager::LoadFromJson(nlohmann::json::parse(R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "position": [0, 10, -10], "rotation": [45, 0, 0],
         "components": [{"type": "Engine::Camera", "fields": {"fieldOfView": 60, "backgroundColor": [0.1, 0.2, 0.3]}}]}]})"),
                               "Cam");
    Camera* cam = Camera::Main();
    ASSERT_NE(cam, nullptr);
    // The file gives three numbers for the colour, and alpha is then 1.
    EXPECT_FLOAT_EQ(cam->backgroundColor.a, 1.0f);
    // From (0, 10, -10) a pitch of 45 degrees looks straight at the origin, so it lands in the
    // middle of the screen, and z is its distance: the root of 10² + 10², about 14.14.
    const glm::vec3 centre = cam->WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 540.0f, 0.01f);
    EXPECT_NEAR(centre.y, 960.0f, 0.01f);
    EXPECT_NEAR(centre.z, std::sqrt(200.0f), 1e-3f);
    const glm::vec3 right = cam->WorldToScreenPoint({1, 0, 0});
    EXPECT_GT(right.x, 540.0f) << "+x is to the right on screen";
    // Screen y grows upwards: this point lies above the camera's centre line, and its y is larger
    // than that of the middle.
    const glm::vec3 far = cam->WorldToScreenPoint({0, 0, 5});
    EXPECT_GT(far.y, 960.0f) << "further along +z is higher on screen";
    const Ray ray = cam->ScreenPointToRay({540, 960});
    ExpectNear(ray.direction, glm::normalize(glm::vec3(0, -1, 1)));
}

TEST(Transforms, CachedWorldPosesFollowEveryChangeAboveThem) {
    // Reference: the chain composed from local values on every call, as if nothing were cached.
    std::function<glm::mat4(const Transform&)> world = [&](const Transform& t) {
        // Translation, rotation and scale are multiplied in this order because the matrices are
        // compared for exact equality below; an equivalent formula could round differently in the
        // last bits.
        const glm::mat4 m = glm::translate(glm::mat4(1.0f), t.LocalPosition()) *
                            glm::mat4_cast(t.LocalRotation()) * glm::scale(glm::mat4(1.0f), t.LocalScale());
        return t.Parent() ? world(*t.Parent()) * m : m;
    };
    Engine engine;
    SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    Transform& root = CreateObject("Root").transform();
    Transform& mid = CreateObject("Mid", &root).transform();
    Transform& leaf = CreateObject("Leaf", &mid).transform();
    Transform& other = CreateObject("Other").transform();
    mid.SetLocalPosition({1, 2, 3});
    leaf.SetLocalPosition({0, 0, 2});
    other.SetPosition({-5, 0, 0});
    other.SetEulerAngles({0, 45, 0});
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    // The changes build on one another, so each one starts from the poses and the hierarchy left
    // by those before it, and their order matters.
    const std::vector<Change> changes = {
        {"root moved",
         [&] {
             root.SetPosition({4, 0, 0});
         }},
        {"root turned",
         [&] {
             root.SetEulerAngles({0, 90, 0});
         }},
        {"root scaled",
         [&] {
             root.SetLocalScale({2, 2, 2});
         }},
        {"mid turned locally",
         [&] {
             mid.Rotate({30, 0, 0});
         }},
        {"mid local euler",
         [&] {
             mid.SetLocalEulerAngles({0, 0, 15});
         }},
        {"mid translated",
         [&] {
             mid.Translate({0, 1, 0}, true);
         }},
        {"leaf world position",
         [&] {
             leaf.SetPosition({7, 7, 7});
         }},
        {"leaf looks",
         [&] {
             leaf.LookAt({0, 0, 0});
         }},
        {"mid reparented keeping pose", [&] { mid.SetParent(&other, true); }},
        {"mid reparented keeping locals", [&] { mid.SetParent(&root, false); }},
        {"mid to the top", [&] { mid.SetParent(nullptr); }},
        {"other moved after reparenting",
         [&] {
             // At this point mid has no parent. It is attached first and its new parent turned
             // afterwards, so the change has to reach mid and leaf through the new link.
             mid.SetParent(&other, false);
             other.SetLocalRotation(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)));
         }},
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const Change& c = changes[i];
        SCOPED_TRACE(c.name);
        // A pose that was never computed cannot be stale, so each is read before the change to
        // give the cache something to get wrong.
        for (const Transform* t : {&root, &mid, &leaf}) (void)t->Position();  // fill the caches
        c.apply();
        // Half the changes are read from the bottom up first, half with the middle read first,
        // so a child is asked both before and after its parent has caught up with a change.
        (void)(i % 2 ? leaf.Position() : mid.Position());
        for (const Transform* t : {&root, &mid, &leaf, &other}) {
            const glm::mat4 want = world(*t);
            // Exact equality also catches a cache that is updated by small corrections instead of
            // being composed again from the local values.
            EXPECT_EQ(t->LocalToWorldMatrix(), want) << "cached and recomputed agree to the bit";
            // glm stores matrices by column, so the fourth column is the translation.
            ExpectNear(t->Position(), glm::vec3(want[3]));
            ExpectNear(t->TransformPoint({1, 1, 1}), glm::vec3(want * glm::vec4(1, 1, 1, 1)));
            // A w of 0 leaves the translation out, as suits a direction, and normalizing removes
            // the length that the scale adds.
            ExpectNear(t->Forward(), glm::normalize(glm::vec3(want * glm::vec4(0, 0, 1, 0))));
        }
    }
}
