// The animator state machine: transitions on parameters, state-entered events, designer data.
#include "engine/trace.hpp"
#include "fixture.hpp"

using namespace engine;
using rendertest::RenderTest;

namespace {
// A camera rig: Normal <-> Boost on "Boost"; Win and Lose from any state.
const char* kCameraRig =
    R"({"objects": [{"name": "CameraRig", "components": [{"type": "Engine::Animator", "fields": {
  "parameters": [{"name": "Boost", "type": "Bool"}, {"name": "Win", "type": "Bool"}, {"name": "Lose", "type": "Bool"},
                 {"name": "Speed", "type": "Float"}, {"name": "Stage", "type": "Int", "default": 1},
                 {"name": "Shake", "type": "Trigger"}],
  "defaultState": "Start",
  "states": [
    {"name": "Start", "length": 0.5, "transitions": [{"to": "Normal", "hasExitTime": true, "exitTime": 1}]},
    {"name": "Normal", "transitions": [
        {"to": "Boost", "conditions": [{"parameter": "Boost", "mode": "If"}]},
        {"to": "Fast", "conditions": [{"parameter": "Speed", "mode": "Greater", "threshold": 2}]},
        {"to": "Stage2", "conditions": [{"parameter": "Stage", "mode": "Equals", "threshold": 2}]},
        {"to": "Shaken", "conditions": [{"parameter": "Shake"}]}]},
    {"name": "Boost", "transitions": [{"to": "Normal", "conditions": [{"parameter": "Boost", "mode": "IfNot"}]}]},
    {"name": "Fast", "transitions": [{"to": "Normal", "conditions": [{"parameter": "Speed", "mode": "Less", "threshold": 1}]}]},
    {"name": "Stage2"},
    {"name": "Shaken", "transitions": [{"to": "Normal", "conditions": [{"parameter": "Shake"}]}]},
    {"name": "Win"}, {"name": "Lose"}],
  "anyStateTransitions": [
    {"to": "Win", "conditions": [{"parameter": "Win"}]},
    {"to": "Lose", "conditions": [{"parameter": "Lose"}]}]
}}]}]})";

// Loads the text as a scene named "Rig". The text must hold an object "CameraRig" with an
// Animator, since both lookups are dereferenced directly. The returned reference belongs to the
// scene and ends with it.
Animator& LoadRig(const char* text = kCameraRig) {
    Scene& s = SceneManager::LoadFromJson(nlohmann::json::parse(text), "Rig");
    return *s.Find("CameraRig")->GetComponent<Animator>();
}
}  // namespace

TEST_F(RenderTest, AnimatorTransitionsOnParameters) {
    struct Step {
        const char* set;  // "Boost=1", "Speed=3", "Stage=2", "Shake", "Play:Normal" or "" (just a frame)
        const char* state;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Comparisons are strict: Speed 2 isn't greater than 2 and Speed 1 isn't less than 1, so both
    // leave the state alone. Shaken also leaves on Shake, so a trigger that wasn't used up would
    // send the rig back to Normal in the empty frame. Lose stays set when Win is raised, so Win is
    // reached because it comes first in the list.
    const std::vector<Case> cases = {
        {"boost on and off", {{"Boost=1", "Boost"}, {"", "Boost"}, {"Boost=0", "Normal"}}},
        {"float above and below thresholds",
         {{"Speed=2", "Normal"}, {"Speed=2.5", "Fast"}, {"Speed=1", "Fast"}, {"Speed=0.5", "Normal"}}},
        {"integer equality", {{"Stage=3", "Normal"}, {"Stage=2", "Stage2"}}},
        {"a trigger is used up by its transition",
         {{"Shake", "Shaken"}, {"", "Shaken"}, {"Shake", "Normal"}}},
        {"any state wins over the state's own transitions",
         {{"Boost=1", "Boost"}, {"Win=1", "Win"}, {"", "Win"}}},
        {"win before lose in list order", {{"Lose=1", "Lose"}, {"Win=1", "Win"}, {"", "Win"}}},
        {"play jumps at once; the flag still holds next frame",
         {{"Lose=1", "Lose"}, {"Play:Normal", "Lose"}}},
        {"one transition per frame", {{"Boost=1", "Boost"}}},
    };
    for (const auto& c : cases) {
        Animator& a = LoadRig();
        EXPECT_EQ(a.CurrentStateName(), "Start") << c.what;
        // Start is 0.5 s long with exit time 1, so it has to play out in full before Normal, which
        // the actions below need as their starting point.
        eng.Run(31);  // the exit-time transition after 0.5 s
        ASSERT_EQ(a.CurrentStateName(), "Normal") << c.what;
        for (const auto& s : c.steps) {
            const std::string set = s.set;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            if (set.rfind("Play:", 0) == 0) {
                a.Play(set.substr(5));
                EXPECT_EQ(a.CurrentStateName(), set.substr(5)) << c.what << ": Play is immediate";
            } else if (const auto eq = set.find('='); eq != std::string::npos) {
                const std::string name = set.substr(0, eq);
                const float v = std::stof(set.substr(eq + 1));
                // The setter has to match the declared type: a Bool, for one, refuses SetFloat.
                if (name == "Speed")
                    a.SetFloat(name, v);
                else if (name == "Stage")
                    a.SetInteger(name, static_cast<int>(v));
                else
                    a.SetBool(name, v != 0.0f);
            } else if (!set.empty()) {
                a.SetTrigger(set);
            }
            eng.Step();
            EXPECT_EQ(a.CurrentStateName(), s.state) << c.what << " after \"" << s.set << "\"";
        }
        // The next case loads its own "Rig", so the old one is unloaded and given a frame to go
        // first.
        SceneManager::UnloadSceneAsync("Rig");
        eng.Step();
    }
}

TEST_F(RenderTest, AnimatorWithoutStatesRunsStatesGivenBeforeItsNextEnable) {
    // A stateless animator is passed over by the frame loop; states that code gives it later
    // run from its next enable, exit-time transitions included.
    Animator& a =
        LoadRig(R"({"objects": [{"name": "CameraRig", "components": [{"type": "Engine::Animator"}]}]})");
    eng.Run(3);
    EXPECT_EQ(a.CurrentStateName(), "");
    // Start is 0.5 s long and moves to Normal at exit time 1 without conditions, as in the JSON
    // rig. No default state is named, so the first in the list is the one entered.
    a.states = {{"Start", 0.5f, 1.0f, true, {{"Normal", {}, true, 1.0f, 0.0f}}},
                {"Normal", 1.0f, 1.0f, true, {}}};
    // Filling the list starts nothing by itself; enabling enters the first state at once, before a
    // frame has run.
    a.SetEnabled(false);
    a.SetEnabled(true);
    EXPECT_EQ(a.CurrentStateName(), "Start");
    eng.Run(31);
    EXPECT_EQ(a.CurrentStateName(), "Normal");
    SceneManager::UnloadSceneAsync("Rig");
    eng.Step();
}

TEST_F(RenderTest, AnimatorStateEnteredEvents) {
    // Capture starts before the load so that the trace includes the entry into Start. The listener
    // joins after that entry and leaves before the last change, which is why it hears three
    // entries where the trace has at least five.
    Trace::SetCapture(true);
    Trace::ClearLines();
    Animator& a = LoadRig();
    std::vector<std::string> seen;
    const int id = a.AddStateListener([&](Animator& who, std::string_view state) {
        EXPECT_EQ(&who, &a);
        seen.emplace_back(state);
    });
    eng.Run(31);
    a.SetBool("Boost", true);
    eng.Step();
    a.SetBool("Boost", true);  // already there: no new event
    eng.Step();
    a.Play("Boost");  // Play re-enters even the current state
    EXPECT_EQ(seen, (std::vector<std::string>{"Normal", "Boost", "Boost"}));
    a.RemoveStateListener(id);
    a.SetBool("Boost", false);
    eng.Step();
    EXPECT_EQ(seen.size(), 3u) << "a removed listener hears nothing";
    EXPECT_EQ(a.CurrentStateName(), "Normal");
    const auto lines = Trace::Find("animator", "state_entered");
    ASSERT_GE(lines.size(), 5u) << "Start, Normal, Boost, Boost, Normal";
    EXPECT_EQ(lines.back()["fields"]["state"], "Normal");
    // Capture is switched through a static call and would stay on after this test.
    Trace::SetCapture(false);

    // a listener owned by a destroyed component is never called again
    GameObject& listenerObject = CreateObject("CameraBrain");
    auto& owner = listenerObject.AddComponent<Animator>();
    int ownedCalls = 0;
    a.AddStateListener(owner, [&](Animator&, std::string_view) { ++ownedCalls; });
    // With the flag set, the frame after Destroy doesn't leave Boost through its IfNot transition.
    a.SetBool("Boost", true);
    a.Play("Boost");
    EXPECT_EQ(ownedCalls, 1);
    Destroy(&listenerObject);
    eng.Step();
    a.Play("Normal");
    EXPECT_EQ(ownedCalls, 1);
    a.SetBool("Boost", false);

    // disabling and enabling starts again from the default state, flags kept
    a.SetBool("Win", true);
    a.gameObject().SetActive(false);
    a.gameObject().SetActive(true);
    EXPECT_EQ(a.CurrentStateName(), "Start");
    EXPECT_TRUE(a.GetBool("Win"));
    eng.Step();
    EXPECT_EQ(a.CurrentStateName(), "Win");
}

TEST_F(RenderTest, AnimatorDesignerMistakesAreReported) {
    Animator& a = LoadRig();
    a.SetBool("Missing", true);
    EXPECT_TRUE(Console::Contains("'CameraRig'"));
    EXPECT_TRUE(Console::Contains("\"Missing\" does not exist"));
    // A setter of the wrong type is reported and changes nothing, so Boost still reads false.
    a.SetFloat("Boost", 1.0f);
    EXPECT_TRUE(Console::Contains("\"Boost\" is a Bool, not a Float"));
    EXPECT_FALSE(a.GetBool("Boost"));
    a.Play("Nowhere");
    EXPECT_EQ(a.CurrentStateName(), "Start");

    // transitions to unknown states or on unknown parameters are named when the data loads
    Console::ClearLines();
    LoadRig(R"({"objects": [{"name": "CameraRig", "components": [{"type": "Engine::Animator", "fields": {
        "states": [{"name": "A", "transitions": [{"to": "B"}, {"to": "A", "conditions": [{"parameter": "Ghost"}]}]}]
    }}]}]})");
    EXPECT_TRUE(Console::Contains("to unknown state \"B\""));
    EXPECT_TRUE(Console::Contains("unknown parameter \"Ghost\""));

    // malformed data refuses the file and names the field
    for (
        const char* bad :
        {R"({"parameters": [{"name": "X", "type": "Colour"}]})",
         R"({"states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"parameter": "X", "mode": "Bigger"}]}]}]})",
         R"({"states": [{"title": "A"}]})"}) {
        // The fragment becomes the Animator's whole "fields" object. The three hold an unknown
        // parameter type, an unknown condition mode, and a state with the key "title".
        const std::string doc =
            std::string(
                R"({"objects": [{"name": "Bad", "components": [{"type": "Engine::Animator", "fields": )") +
            bad + "}]}]}";
        try {
            SceneManager::LoadFromJson(nlohmann::json::parse(doc), "BadRig");
            ADD_FAILURE() << "accepted " << bad;
        } catch (const LoadError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("Engine::Animator"), std::string::npos) << what;
            // The first fragment fails under "parameters", the other two under "states"; the
            // message has to name one of them.
            EXPECT_TRUE(what.find("parameters") != std::string::npos ||
                        what.find("states") != std::string::npos)
                << what;
        }
    }
}
