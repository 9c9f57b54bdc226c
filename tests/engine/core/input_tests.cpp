// Input scripts: pointer, keys and joystick per frame, and their errors.
#include <gtest/gtest.h>

#include "engine/engine.hpp"

using namespace engine;

TEST(InputScripts, EventsArriveOnTheirFrameOrTime) {
    Engine engine;
    engine.SetInputSource(ScriptedInput::Parse(R"({"events": [
        {"frame": 2, "tap": [100, 200]},
        {"time": 0.1, "key": "E"},
        {"frame": 8, "joystick": [0, 1]},
        {"frame": 10, "joystick": null},
        {"frame": 12, "down": [5, 5]}, {"frame": 13, "move": [9, 9]}, {"frame": 14, "up": [9, 9]}
    ]})", "script"));
    struct Seen { bool down, held, up, keyE; std::optional<glm::vec2> joy; glm::vec2 pos; };
    std::vector<Seen> seen;
    for (int i = 0; i < 15; ++i) {
        engine.Step();
        seen.push_back({Input::GetMouseButtonDown(0), Input::GetMouseButton(0), Input::GetMouseButtonUp(0),
                        Input::GetKeyDown(Key::E), Input::ScriptedJoystick(), Input::PointerPosition()});
    }
    EXPECT_TRUE(seen[1].down && seen[1].held);
    EXPECT_EQ(seen[1].pos, glm::vec2(100, 200));
    EXPECT_TRUE(seen[2].up && !seen[2].held) << "a tap lifts on the next frame";
    EXPECT_FALSE(seen[3].down || seen[3].up);
    // frame 7 starts at t = 6/60 = 0.1 s
    for (int f = 0; f < 15; ++f) EXPECT_EQ(seen[static_cast<size_t>(f)].keyE, f == 6) << "frame " << f + 1;
    EXPECT_FALSE(seen[6].joy);
    EXPECT_EQ(seen[7].joy, glm::vec2(0, 1));
    EXPECT_EQ(seen[8].joy, glm::vec2(0, 1)) << "held until changed";
    EXPECT_FALSE(seen[9].joy);
    EXPECT_TRUE(seen[11].down);
    EXPECT_TRUE(seen[12].held && !seen[12].down);
    EXPECT_EQ(seen[12].pos, glm::vec2(9, 9));
    EXPECT_TRUE(seen[13].up);
}

TEST(InputScripts, BadScriptsNameTheEvent) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"events": [{"tap": [1, 2]}]})", "event 0: needs exactly one of"},
        {R"({"events": [{"frame": 1, "key": "Hyper"}]})", "unknown key"},
        {R"({"events": [{"frame": 1}, {"frame": 2, "tap": [1]}]})", "event 0: needs exactly one action"},
        {R"({"events": [{"frame": 1, "joystick": [2, 0]}]})", "unit circle"},
        {R"({"events": [{"frame": 0, "quit": true}]})", "frame number from 1"},
        {R"({"evts": []})", "\"events\" list"},
        {R"({"events": [)", "not valid JSON"},
    };
    for (const auto& [text, fragment] : cases) {
        try {
            ScriptedInput::Parse(text, "level1.win.json");
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("level1.win.json"), std::string::npos) << msg;
            EXPECT_NE(msg.find(fragment), std::string::npos) << msg;
        }
    }
}
