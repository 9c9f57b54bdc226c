// The floating joystick: pointer drags clamp to the radius, scripts win, release reports zero once.
#include <gtest/gtest.h>

#include <vector>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/virtual_joystick.hpp"

TEST(VirtualJoystick, DragClampsToTheRadiusAndReleaseReportsZeroOnce) {
    engine::Console::SetEcho(false);
    engine::Engine eng;
    // The pointer goes down on frame 2, moves on frames 3 and 4 and lifts on frame 5. The joystick
    // value on frame 8 and the null on frame 9 drive the stick without any pointer.
    eng.SetInputSource(engine::ScriptedInput::Parse(R"({"events": [
        {"frame": 2, "down": [500, 500]}, {"frame": 3, "move": [575, 500]}, {"frame": 4, "move": [500, 900]},
        {"frame": 5, "up": [500, 900]}, {"frame": 8, "joystick": [0, 1]}, {"frame": 9, "joystick": null}]})",
                                                    "script"));
    engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    auto& stick = engine::CreateObject("Stick").AddComponent<engine::VirtualJoystick>();
    std::vector<glm::vec2> values;
    stick.AddExecutedListener([&](engine::VirtualJoystick&, glm::vec2 v) { values.push_back(v); });
    // Frame 2 reports zero because the stick is based where the press landed. Frame 4 is 400 px
    // from there, far past the 150 px radius, so its length is cut to 1.
    eng.Run(7);
    ASSERT_EQ(values.size(), 4u) << "held on frames 2-4, one zero on release, then nothing";
    EXPECT_EQ(values[0], glm::vec2(0.0f));
    EXPECT_NEAR(values[1].x, 0.5f, 1e-5f) << "75 px of a 150 px radius";
    EXPECT_NEAR(values[2].y, 1.0f, 1e-5f) << "clamped to the unit circle";
    EXPECT_EQ(stick.KnobPosition(), stick.BasePosition());
    EXPECT_EQ(values[3], glm::vec2(0.0f));
    EXPECT_FALSE(stick.Held());
    // Covers frames 8 to 10: the scripted value, one zero when the script lets go, then silence,
    // which makes six reports in total.
    eng.Run(3);
    ASSERT_EQ(values.size(), 6u);
    EXPECT_NEAR(values[4].y, 1.0f, 1e-5f) << "a scripted value drives it";
    EXPECT_EQ(values[5], glm::vec2(0.0f));
}

TEST(VirtualJoystick, TravelFollowsTheScreenWidth) {
    engine::Console::SetEcho(false);
    engine::Engine eng;
    // Half of the 1080 width used elsewhere, so the 150 px radius becomes 75 px of travel and a
    // 37.5 px drag gives 0.5.
    engine::Input::SetScreenSize(540, 960);
    eng.SetInputSource(engine::ScriptedInput::Parse(
        R"({"events": [{"frame": 2, "down": [200, 200]}, {"frame": 3, "move": [237.5, 200]}]})", "script"));
    engine::SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Empty");
    auto& stick = engine::CreateObject("Stick").AddComponent<engine::VirtualJoystick>();
    glm::vec2 last(0.0f);
    stick.AddExecutedListener([&](engine::VirtualJoystick&, glm::vec2 v) { last = v; });
    eng.Run(3);
    // The screen size is static and would carry over into later tests. The radius field still
    // reads 150 below because the scaling affects the travel, not the stored setting.
    engine::Input::SetScreenSize(1080, 1920);
    EXPECT_FLOAT_EQ(stick.radius, 150.0f);
    EXPECT_NEAR(last.x, 0.5f, 1e-5f) << "37.5 px is half the travel on a 540-wide screen";
}
