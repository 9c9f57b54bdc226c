// The two providers: what each manager event becomes for each service, score truncation,
// consent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "AnalyticsTestSupport.hpp"
#include "Corvane/Analytics/FacebookAnalyticsProvider.hpp"
#include "Corvane/Analytics/GameAnalyticsProvider.hpp"

namespace {
using namespace analytics_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks what the Facebook and GameAnalytics providers send and log for each kind of manager
// event, and when they stay silent. A table of events runs through a full Rig, score conversion is
// called directly, and the later tests also build providers by hand on a bare manager to reach
// their handlers and registration. The queue and console are shared by the process, so the fixture
// drains the queue around each test and clears the console before it.
class ProvidersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        DrainQueue();
        engine::Console::ClearLines();
    }
    void TearDown() override { DrainQueue(); }
};

// The two service fields hold whole journal lines, while the two log fields leave out the
// provider's name tag, which is added when comparing.
struct MappingCase {
    const char* name;
    std::function<void(AnalyticsManager&)> report;
    const char* facebook;
    const char* gameAnalytics;
    const char* facebookLog;
    const char* gameAnalyticsLog;
};

TEST_F(ProvidersTest, EachEventMapsToBothServicesWithParametersInOrder) {
    // Facebook gets a separate event name for completed and failed games and keeps the fraction,
    // 99.99f; GameAnalytics gets a status and a whole score, 99. For Facebook, a missing score is
    // a null parameter, but a custom event without a value has no parameter list at all.
    const MappingCase cases[] = {
        {"start", [](AnalyticsManager& m) { m.OnGameStarted("3"); },
         "fb.SendEvent game_started [level_number=\"3\"]", "ga.Progress Start 3 -",
         "Sending event GameStarted", "Sending event GameStarted"},
        {"complete with score", [](AnalyticsManager& m) { m.OnGameCompleted(250, "3"); },
         "fb.SendEvent game_completed [level_number=\"3\", score=250f]", "ga.Progress Complete 3 250",
         "Sending event GameCompleted", "Sending event GameFinished"},
        {"complete without score", [](AnalyticsManager& m) { m.OnGameCompleted("3"); },
         "fb.SendEvent game_completed [level_number=\"3\", score=null]", "ga.Progress Complete 3 -",
         "Sending event GameCompleted", "Sending event GameFinished"},
        {"fail without score", [](AnalyticsManager& m) { m.OnGameFailed("3"); },
         "fb.SendEvent game_failed [level_number=\"3\", score=null]", "ga.Progress Fail 3 -",
         "Sending event GameFailed", "Sending event GameFinished"},
        {"fail with fractional score", [](AnalyticsManager& m) { m.OnGameFailed(99.99f, "2"); },
         "fb.SendEvent game_failed [level_number=\"2\", score=99.99f]", "ga.Progress Fail 2 99",
         "Sending event GameFailed", "Sending event GameFinished"},
        {"custom without value", [](AnalyticsManager& m) { m.OnCustomEvent("Analytics:TestEvent"); },
         "fb.SendEvent Analytics:TestEvent null", "ga.Design Analytics:TestEvent -",
         "Sending event Analytics:TestEvent", "Sending event Analytics:TestEvent"},
        {"custom with value", [](AnalyticsManager& m) { m.OnCustomEvent("Coins", 1.5f); },
         "fb.SendEvent Coins [event_value=1.5f]", "ga.Design Coins 1.5", "Sending event Coins",
         "Sending event Coins"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager per row keeps one row's events out of the next.
        Rig rig(Settings(true, true, true));
        rig.manager->CorvaneInitialize(true, "u");
        rig.journal->calls.clear();
        engine::Console::ClearLines();

        c.report(*rig.manager);

        // An exact match, so a second call to either service for one event would fail the row.
        EXPECT_THAT(rig.journal->calls, ElementsAre(c.facebook, c.gameAnalytics));
        EXPECT_THAT(ConsoleTexts(),
                    ElementsAre(std::string(FacebookAnalyticsProvider::_nameTag) + c.facebookLog,
                                std::string(GameAnalyticsProvider::_nameTag) + c.gameAnalyticsLog));
    }
}

TEST_F(ProvidersTest, GameAnalyticsScoresAreTruncatedTowardZeroAndKeptInRange) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    // Truncation drops the fraction on either side of zero: -3.7 gives -3, not -4. Values such as
    // 1e20 are held at the int32 limits, because converting an out-of-range float to an integer is
    // undefined in C++. NaN has no integer form and gives no score.
    const struct {
        std::optional<float> score;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {250.0f, 250}, {12.9f, 12},   {-3.7f, -3},    {99.99f, 99},        {0.4f, 0},
        {-0.4f, 0},    {1e20f, kMax}, {-1e20f, kMin}, {std::nanf(""), {}}, {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score ? Number(*c.score) : "none");
        // Compares optionals, so an empty result and 0 count as different.
        EXPECT_EQ(GameAnalyticsProvider::TruncateScore(c.score), c.expected);
    }
}

TEST_F(ProvidersTest, WithoutConsentProvidersCallNothingLogNothingAndStayDeaf) {
    Rig rig(Settings(true, true, true));
    rig.manager->CorvaneInitialize(false, "u");
    rig.manager->OnGameStarted("1");
    rig.manager->OnCustomEvent("x", 1.0f);
    rig.manager->CorvaneInitialize(true, "u");  // consent given later does not bring them back
    rig.manager->OnGameCompleted(1, "1");

    // One start per service, and it comes from the second call: further down, Initialize(false)
    // alone leaves a journal empty. The services start then, but the providers remain disabled and
    // the completion is not sent.
    EXPECT_THAT(rig.journal->calls, ElementsAre("fb.Initialize u", "ga.Instantiate u"));
    // Providers come as base pointers, so the casts find the concrete type that has IsDisabled.
    for (const auto& provider : rig.manager->Providers()) {
        if (auto* fb = dynamic_cast<FacebookAnalyticsProvider*>(provider.get())) {
            EXPECT_TRUE(fb->IsDisabled());
        }
        if (auto* ga = dynamic_cast<GameAnalyticsProvider*>(provider.get())) {
            EXPECT_TRUE(ga->IsDisabled());
        }
    }
    // Looks only for sending lines, as the second initialise may write lines of its own.
    for (const auto& text : ConsoleTexts()) EXPECT_EQ(text.find("Sending event"), std::string::npos) << text;

    // A disabled provider ignores its handlers even when called directly.
    auto journal = std::make_shared<Journal>();
    // Declared before the providers built on it, so it is destroyed after them.
    AnalyticsManager manager(AnalyticsSettings{}, nullptr, nullptr);
    FacebookAnalyticsProvider fb(manager, std::make_shared<FakeFacebook>(journal), true);
    GameAnalyticsProvider ga(manager, std::make_shared<FakeGameAnalytics>(journal), true);
    engine::Console::ClearLines();
    fb.Initialize(false, "u");
    ga.Initialize(false, "u");
    // Calls the handlers straight, past the manager's streams, so only the providers' own disabled
    // state can stop the events.
    fb.OnGameStarted("1");
    ga.OnGameFinished({"1", true, 3.0f});
    EXPECT_THAT(journal->calls, IsEmpty());
    EXPECT_THAT(ConsoleTexts(), IsEmpty());
}

TEST_F(ProvidersTest, UnregisteredProviderHearsNothingUntilRegisteredAgain) {
    auto journal = std::make_shared<Journal>();
    AnalyticsManager manager(AnalyticsSettings{}, nullptr, nullptr);
    // Opens the manager first. Otherwise both starts would wait in the queue, and the first would
    // not be delivered while the provider is unregistered.
    manager.PublisherInitialize(true);
    GameAnalyticsProvider ga(manager, std::make_shared<FakeGameAnalytics>(journal), false);
    ga.UnregisterEvents();
    manager.OnGameStarted("1");
    ga.RegisterEvents();
    manager.OnGameStarted("2");
    // The start of "1" is lost, not held back for later, and "2" arrives once, so registering
    // again does not double the delivery.
    EXPECT_THAT(journal->calls, ElementsAre("ga.Progress Start 2 -"));
}

}  // namespace
