// Input scripts: pointer, keys and joystick per frame, and their errors.
#include <gtest/gtest.h>

#include "engine/console.hpp"
#include "engine/engine.hpp"
#include "engine/scene.hpp"
#include "engine/time.hpp"
#include "engine/trace.hpp"

using namespace engine;

// Feeds JSON scripts to the engine and checks what Input reports and what the parser rejects.
// ScriptedInput::Parse turns text into an input source, SetInputSource hands it to the engine, and
// Step() or Run() plays the events as they fall due. Frames count from 1, so entry i of a recorded
// list belongs to frame i + 1. The rejection tests run tables of bad text against fragments of the
// message, and the last test follows debug presses and named method calls through to the trace and
// console.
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
    // seen[6] is frame 7, one before the push on frame 8. The null joystick on frame 10 clears the
    // value, so seen[9] is empty again.
    EXPECT_FALSE(seen[6].joy);
    EXPECT_EQ(seen[7].joy, glm::vec2(0, 1));
    EXPECT_EQ(seen[8].joy, glm::vec2(0, 1)) << "held until changed";
    EXPECT_FALSE(seen[9].joy);
    // Down, move and up on frames 12 to 14 land in seen[11] to seen[13]. The down edge lasts one
    // frame while held goes on, and the pointer moves without a new press.
    EXPECT_TRUE(seen[11].down);
    EXPECT_TRUE(seen[12].held && !seen[12].down);
    EXPECT_EQ(seen[12].pos, glm::vec2(9, 9));
    EXPECT_TRUE(seen[13].up);
}

TEST(InputScripts, BadScriptsNameTheEvent) {
    // In the third row both events are bad, and the message names event 0, the first of them. The
    // joystick row fails because [2, 0] has length 2, outside the unit circle.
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

TEST(InputScripts, BadDebugAndCallActionsNameTheEvent) {
    // A debug press takes three strings, so two entries or a number in third place are refused. A
    // call takes an object holding two names, and an empty object name is refused like a missing
    // method.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"events": [{"frame": 1, "debug": ["Options", "Framework Lite Utils"]}]})", "event 0: \"debug\" is ["},
        {R"({"events": [{"frame": 1, "debug": ["Options", "A", 3]}]})", "\"debug\" is ["},
        {R"({"events": [{"frame": 1, "call": {"object": "Level"}}]})", "\"call\" is {"},
        {R"({"events": [{"frame": 1, "call": {"object": "", "method": "Go"}}]})", "\"call\" is {"},
        {R"({"events": [{"frame": 1, "call": "Level/Go"}]})", "\"call\" is {"},
    };
    for (const auto& [text, fragment] : cases) {
        try {
            ScriptedInput::Parse(text, "presses.json");
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("presses.json"), std::string::npos) << msg;
            EXPECT_NE(msg.find(fragment), std::string::npos) << msg;
        }
    }
}

namespace {
struct Commanded final : Component {
    int calls = 0;
    void Awake() override {
        // The name is what a script's call looks up on the object. The lambda holds this, so the
        // component must outlive any call made through it.
        RegisterMethod("Sim_Go", [this] { ++calls; });
    }
};
}  // namespace

TEST(InputScripts, DebugPressesAndNamedCallsRunOnTheirFrameAndAreTraced) {
    Engine engine;
    Console::SetEcho(false);
    Trace::SetCapture(true);
    // Trace state is static, so lines left by an earlier test would break the exact counts below.
    Trace::ClearLines();
    SceneManager::LoadFromJson(nlohmann::json{{"objects", nlohmann::json::array()}}, "Level");
    GameObject& parent = CreateObject("Level");
    auto& target = CreateObject("Manager", &parent.transform()).AddComponent<Commanded>();
    std::vector<std::string> pressed;
    long long pressedAt = 0;
    ScriptCommands::SetDebugHandler(
        [&](const std::string& page, const std::string& category, const std::string& option) {
            // The return value becomes the done field in the trace, and false also leads to the
            // console message about a missing option. Returning before the push keeps pressed at
            // one entry.
            if (option == "Missing") return false;
            pressed.push_back(page + "/" + category + "/" + option);
            pressedAt = Time::FrameCount();
            return true;
        });
    engine.SetInputSource(ScriptedInput::Parse(R"({"events": [
        {"frame": 2, "debug": ["Options", "Framework Lite Utils", "RemoveAllSavedData"]},
        {"frame": 3, "call": {"object": "Level/Manager", "method": "Sim_Go"}},
        {"frame": 3, "call": {"object": "Level/Manager", "method": "Sim_Go"}},
        {"frame": 4, "call": {"object": "Level/Nobody", "method": "Sim_Go"}},
        {"frame": 4, "debug": ["Options", "Framework Lite Utils", "Missing"]}
    ]})",
                                               "script"));
    engine.Run(5);
    // The handler captures locals by reference, so it is removed before they go out of scope.
    ScriptCommands::SetDebugHandler(nullptr);

    EXPECT_EQ(pressed, std::vector<std::string>{"Options/Framework Lite Utils/RemoveAllSavedData"});
    EXPECT_EQ(pressedAt, 2);
    EXPECT_EQ(target.calls, 2) << "both calls of frame 3";
    const auto debug = Trace::Find("input", "debug");
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_EQ(debug[0]["frame"], 2);
    EXPECT_EQ(debug[0]["fields"]["option"], "RemoveAllSavedData");
    EXPECT_TRUE(debug[0]["fields"]["done"]);
    EXPECT_FALSE(debug[1]["fields"]["done"]);
    const auto calls = Trace::Find("input", "call");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]["fields"]["object"], "Level/Manager");
    EXPECT_EQ(calls[0]["fields"]["method"], "Sim_Go");
    EXPECT_TRUE(calls[1]["fields"]["done"]);
    EXPECT_FALSE(calls[2]["fields"]["done"]);
    EXPECT_TRUE(Console::Contains("no object \"Level/Nobody\""));
    EXPECT_TRUE(Console::Contains("no debug option \"Missing\""));
    Trace::Close();
}
