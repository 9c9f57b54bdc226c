// Transforms: axis convention, Euler order, hierarchy and point conversions.
#include <gtest/gtest.h>

#include "probe.hpp"

using namespace engine;

namespace {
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
        t.SetEulerAngles(c.euler);
        ExpectNear(t.Forward(), c.forward);
        ExpectNear(t.Up(), c.up);
        ExpectNear(QuatToEuler(EulerToQuat(c.euler)), c.euler);
    }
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
    child.SetParent(&parent);
    ExpectNear(child.Position(), {10, 0, 4});
    ExpectNear(child.LocalPosition(), {-2, 0, 0});
    ExpectNear(parent.TransformPoint({0, 0, 1}), {12, 0, 0});
    ExpectNear(parent.InverseTransformPoint({12, 0, 0}), {0, 0, 1});
    ExpectNear(child.LossyScale(), glm::vec3(1));
    child.SetParent(nullptr, false);
    ExpectNear(child.Position(), {-2, 0, 0});
    parent.SetParent(&child);
    child.SetParent(&parent);  // would make a cycle: refused
    EXPECT_EQ(child.Parent(), nullptr);
    EXPECT_EQ(parent.Parent(), &child);
    child.LookAt({-2, 0, 10});
    ExpectNear(child.Forward(), {0, 0, 1});
}
