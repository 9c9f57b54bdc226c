// The two wrappers against real clients: Facebook initialisation across frames and focus
// changes, the parameters it sends, and the GameAnalytics scene object.
#include <gmock/gmock.h>

#include "Corvane/Analytics/FBAnalytics.hpp"
#include "Corvane/Analytics/FacebookAnalyticsWrapper.hpp"
#include "Corvane/Analytics/GameAnalyticsWrapper.hpp"
#include "GameAnalyticsTestSupport.hpp"
#include "engine/scene.hpp"

namespace {
using namespace game_analytics_test;
using namespace Corvane::Analytics;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using WrapperTest = DataDirTest;

// Reduces an outbox to its call names in file order. A file that does not exist yet reads as no
// lines and gives an empty list, while a malformed line throws and fails the test.
std::vector<std::string> Calls(const fs::path& file) {
    std::vector<std::string> calls;
    for (const auto& line : ReadLines(file)) calls.push_back(nlohmann::json::parse(line)["call"]);
    return calls;
}

// Initialisation takes two steps: Initialize writes init at once, and the posted callback that
// Frame runs completes it and activates the app. Focus changes count only after that.
TEST_F(WrapperTest, FacebookInitialisesOnALaterFrameAndReactivatesOnEveryFocusChange) {
    Services::FacebookClient client;
    const fs::path outbox = dir_ / Services::FacebookClient::kOutboxFileName;
    FacebookAnalyticsWrapper wrapper(client);

    engine::rx::AppEvents::PushFocus(true);  // before Initialize: nothing
    EXPECT_THAT(Calls(outbox), IsEmpty());

    wrapper.Initialize("u");
    EXPECT_TRUE(wrapper.IsInitializing());
    engine::rx::AppEvents::PushFocus(false);  // still initialising: no second start
    wrapper.Initialize("u");                  // nor from a second Initialize
    EXPECT_FALSE(client.IsInitialized());
    // One init after two Initialize calls and a focus change shows that a start in progress is not
    // repeated.
    EXPECT_THAT(Calls(outbox), ElementsAre("init"));

    Frame();
    EXPECT_TRUE(client.IsInitialized());
    EXPECT_FALSE(wrapper.IsInitializing());
    EXPECT_THAT(Calls(outbox), ElementsAre("init", "activate_app"));

    // Losing focus activates as well as gaining it, so these two changes add two activations to
    // the one from initialising, three in all.
    engine::rx::AppEvents::PushFocus(false);
    engine::rx::AppEvents::PushFocus(true);
    EXPECT_THAT(Calls(outbox), ElementsAre("init", "activate_app", "activate_app", "activate_app"));
    EXPECT_EQ(engine::Trace::Find("analytics", "facebook.activate_app").size(), 3u);
}

// The client outlives the wrapper here, and the block ends while the callback is still posted, so
// completing must not depend on the wrapper being alive.
TEST_F(WrapperTest, FacebookInitialisationOutlivingItsWrapperStillCompletes) {
    Services::FacebookClient client;
    {
        FacebookAnalyticsWrapper wrapper(client);
        wrapper.Initialize("u");
    }
    engine::rx::AppEvents::PushFocus(true);  // the gone wrapper no longer listens
    Frame();
    EXPECT_TRUE(client.IsInitialized());
    // The single activation comes from the completed initialisation; the focus change adds none.
    EXPECT_THAT(Calls(dir_ / Services::FacebookClient::kOutboxFileName), ElementsAre("init", "activate_app"));
}

// Each case compares the parameters as text, so order counts as well as content.
TEST_F(WrapperTest, FacebookParametersPutTheUserFirstAndLeaveOutNulls) {
    const struct {
        const char* name;
        std::optional<std::string> userId;
        std::optional<FacebookParameters> parameters;
        const char* expected;
    } cases[] = {
        {"user first, null dropped", "u1",
         FacebookParameters{{"level_number", std::string("4")}, {"score", nullptr}, {"event_value", 2.5f}},
         R"({"custom_user_id":"u1","level_number":"4","event_value":2.5})"},
        {"no parameters", "u1", std::nullopt, R"({"custom_user_id":"u1"})"},
        {"empty user left out", "", FacebookParameters{{"a", std::string("b")}}, R"({"a":"b"})"},
        {"null user left out", std::nullopt, std::nullopt, R"({})"},
        {"user key given again keeps ours", "u1",
         FacebookParameters{{"custom_user_id", std::string("other")}}, R"({"custom_user_id":"u1"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with an empty outbox, and no frame runs inside the loop, so the file
        // holds just init and the event, without an activation between them.
        fs::remove(dir_ / Services::FacebookClient::kOutboxFileName);
        Services::FacebookClient client;
        FacebookAnalyticsWrapper wrapper(client);
        wrapper.Initialize(c.userId);
        wrapper.SendEvent("e", c.parameters);
        const auto lines = ReadLines(dir_ / Services::FacebookClient::kOutboxFileName);
        ASSERT_EQ(lines.size(), 2u);
        // ordered_json keeps the order of the file. Plain json sorts its keys and would put
        // event_value before level_number in the first case.
        const auto line = nlohmann::ordered_json::parse(lines[1]);
        EXPECT_EQ(line["parameters"].dump(), c.expected);
        EXPECT_EQ(line["value_to_sum"], nullptr);
    }
}

// The component is made before the client, as if a loaded scene had brought it along.
TEST_F(WrapperTest, GameAnalyticsKeepsOneNamedObjectAndSetsTheUserBeforeStarting) {
    // A scene that already carries the component under another name gets it renamed, not doubled.
    engine::GameObject& existing = engine::CreateObject("GA Prefab");
    existing.AddComponent<Services::GameAnalyticsComponent>();
    Services::GameAnalyticsClient client;
    GameAnalyticsWrapper wrapper(client);

    wrapper.Instantiate("u");
    // A second call reuses the object but sends the identifier and the start again, hence four
    // calls below.
    wrapper.Instantiate("u");

    std::vector<Services::GameAnalyticsComponent*> found;
    engine::SceneManager::FindObjectsOfType(found);
    ASSERT_EQ(found.size(), 1u);
    // Comparing addresses proves that the existing object was kept, not replaced by a new one with
    // the right name.
    EXPECT_EQ(&found[0]->gameObject(), &existing);
    EXPECT_EQ(existing.Name(), "GameAnalytics");
    EXPECT_TRUE(client.IsInitialized());
    EXPECT_THAT(Calls(dir_ / Services::GameAnalyticsClient::kOutboxFileName),
                ElementsAre("set_custom_id", "initialize", "set_custom_id", "initialize"));
    const auto traced = engine::Trace::Find("analytics", "gameanalytics.set_custom_id");
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[0]["fields"], (nlohmann::json{{"has_custom_id", true}, {"stored", true}}));
    // Removes the object from the scene, which outlives this test.
    engine::DestroyImmediate(&existing);
}

TEST(AnalyticsComponentsTest, RegisteredForScenes) {
    RegisterAnalyticsComponents();
    for (const char* name :
         {"Corvane::Analytics::FBAnalytics", "Corvane::Analytics::Services::GameAnalyticsComponent"}) {
        // Creates each component from its name alone, so a missing registration gives null, and a
        // name that differs from the class's own fails the check on TypeName.
        auto component = engine::ComponentRegistry::Create(name);
        ASSERT_NE(component, nullptr) << name;
        EXPECT_EQ(component->TypeName(), name);
    }
}

}  // namespace
