// The manager: queueing before initialisation, replay order, log lines, level-number rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AnalyticsTestSupport.hpp"

namespace {
using namespace analytics_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives an AnalyticsManager through its event methods and checks the calls that reach two fake
// services, the console lines, the stream values and the shared queue count. Events reported
// before an initialise call wait in a queue that belongs to the process, not to one manager;
// initialising replays them in report order, and later events go straight through. Because queue
// and console outlive a manager, the fixture drains the queue before and after each test and
// clears the console before it. Tests that build a Rig read one journal for both services, so
// ElementsAre checks order across services as well as content.
class AnalyticsManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        // Drains before clearing the console, so that a line written during the drain is not left
        // for the test to find.
        DrainQueue();
        engine::Console::ClearLines();
    }
    void TearDown() override { DrainQueue(); }
};

TEST_F(AnalyticsManagerTest, QueuedEventsReachProvidersInOrderAfterTheirInitialisation) {
    for (const bool logging : {true, false}) {
        SCOPED_TRACE(logging ? "logging on" : "logging off");
        // SetUp runs once for the whole test, not once per round, so the second round needs its
        // own reset.
        DrainQueue();
        engine::Console::ClearLines();
        Rig rig(Settings(true, true, logging));

        rig.manager->OnGameStarted("1");
        // The score comes first and the level second; the int 12 arrives as a float, hence
        // "score=12f" for Facebook and "1 12" for GameAnalytics below.
        rig.manager->OnGameFailed(12, "1");
        rig.manager->OnCustomEvent("Shop:Open", 2.0f);
        EXPECT_THAT(rig.journal->calls, IsEmpty());
        EXPECT_EQ(AnalyticsManager::QueuedEventCount(), 3u);

        rig.manager->CorvaneInitialize(true, "user-1");

        EXPECT_EQ(AnalyticsManager::QueuedEventCount(), 0u);
        // Both services start before the first replayed event, then each event goes to Facebook
        // and GameAnalytics in turn: 2 starts plus 3 events times 2 services make 8 calls.
        EXPECT_THAT(
            rig.journal->calls,
            ElementsAre("fb.Initialize user-1", "ga.Instantiate user-1",  //
                        "fb.SendEvent game_started [level_number=\"1\"]", "ga.Progress Start 1 -",
                        "fb.SendEvent game_failed [level_number=\"1\", score=12f]", "ga.Progress Fail 1 12",
                        "fb.SendEvent Shop:Open [event_value=2f]", "ga.Design Shop:Open 2"));
        // Twelve lines: three for queueing, two for the providers starting, one with the pending
        // count, six for sending. A failed game is queued as GameFinished, and only the Facebook
        // line calls it GameFailed.
        if (logging) {
            EXPECT_THAT(
                ConsoleTexts(),
                ElementsAre("CORVANE ANALYTICS: Providers not initialized. Queuing event GameStarted",
                            "CORVANE ANALYTICS: Providers not initialized. Queuing event GameFinished",
                            "CORVANE ANALYTICS: Providers not initialized. Queuing event Shop:Open",
                            "CORVANE ANALYTICS | [FacebookAnalyticsProvider]: FacebookAnalytics Initialized",
                            "CORVANE ANALYTICS | [GameAnalyticsProvider]: GameAnalytics Initialized",
                            "CORVANE ANALYTICS: Tracking pending events: 3",
                            "CORVANE ANALYTICS | [FacebookAnalyticsProvider]: Sending event GameStarted",
                            "CORVANE ANALYTICS | [GameAnalyticsProvider]: Sending event GameStarted",
                            "CORVANE ANALYTICS | [FacebookAnalyticsProvider]: Sending event GameFailed",
                            "CORVANE ANALYTICS | [GameAnalyticsProvider]: Sending event GameFinished",
                            "CORVANE ANALYTICS | [FacebookAnalyticsProvider]: Sending event Shop:Open",
                            "CORVANE ANALYTICS | [GameAnalyticsProvider]: Sending event Shop:Open"));
        } else {
            // The journal check above ran for this round too, so switching logging off silences
            // the lines without changing what is sent.
            EXPECT_THAT(ConsoleTexts(), IsEmpty());
        }
    }
}

TEST_F(AnalyticsManagerTest, EventsAfterInitialisationAreSentAtOnceWithoutQueueLines) {
    Rig rig(Settings(true, false, true));
    rig.manager->CorvaneInitialize(true, "u");
    // Initialising leaves a line and a call of its own; both lists are emptied so that the exact
    // matches below cover the one event.
    engine::Console::ClearLines();
    rig.journal->calls.clear();

    rig.manager->OnGameCompleted("7");

    EXPECT_EQ(AnalyticsManager::QueuedEventCount(), 0u);
    // A completion without a score still carries the score key, with null as its value.
    EXPECT_THAT(rig.journal->calls,
                ElementsAre("fb.SendEvent game_completed [level_number=\"7\", score=null]"));
    EXPECT_THAT(ConsoleTexts(),
                ElementsAre("CORVANE ANALYTICS | [FacebookAnalyticsProvider]: Sending event GameCompleted"));
}

TEST_F(AnalyticsManagerTest, LevelNumbersAndScoresReachTheStreamsAsReported) {
    // No services are needed here, since the subscribers below listen to the manager's streams
    // directly.
    AnalyticsManager manager(AnalyticsSettings{}, nullptr, nullptr);
    std::vector<std::string> started;
    std::vector<std::string> finished;
    std::vector<std::string> custom;
    auto s1 =
        manager.GameStartedEvents().Subscribe([&](const std::string& level) { started.push_back(level); });
    // Folds one event into a line: OnGameFailed(12, "4") becomes "4 lost 12", and a missing score
    // shows as "-".
    auto s2 = manager.GameFinishedEvents().Subscribe([&](const GameFinishedEvent& e) {
        finished.push_back(e.levelNumber + (e.completed ? " won " : " lost ") +
                           (e.score ? Number(*e.score) : "-"));
    });
    auto s3 = manager.CustomEvents().Subscribe(
        [&](const std::optional<std::string>& n) { custom.push_back(Text(n)); });
    // Events with a value arrive on a separate stream; both handlers write into the same vector,
    // so the expected list also fixes their relative order.
    auto s4 = manager.CustomValueEvents().Subscribe(
        [&](const CustomValueEvent& e) { custom.push_back(Text(e.eventName) + "=" + Number(e.eventValue)); });

    manager.OnGameStarted(std::nullopt);  // queued, then replayed: same rules either way
    manager.PublisherInitialize(true);
    manager.OnGameStarted("");
    manager.OnGameStarted("12");
    manager.OnGameCompleted("4");
    manager.OnGameFailed(12, "4");
    manager.OnGameCompleted(250.5f, std::nullopt);
    manager.OnGameFailed(std::nullopt);
    manager.OnCustomEvent(std::nullopt);
    manager.OnCustomEvent("");
    manager.OnCustomEvent(std::nullopt, 3.0f);

    // A missing level number becomes "game", while an empty one passes through unchanged, so the
    // two must not be treated alike.
    EXPECT_THAT(started, ElementsAre("game", "", "12"));
    EXPECT_THAT(finished, ElementsAre("4 won -", "4 lost 12", "game won 250.5", "game lost -"));
    // Event names get no such default: null stays null, with or without a value.
    EXPECT_THAT(custom, ElementsAre("<null>", "", "<null>=3"));
}

TEST_F(AnalyticsManagerTest, WithoutConfiguredServicesEventsAreAcceptedAndReachNobody) {
    nlohmann::json json = {{"_gameAnalyticsAndroidGameKey", "ignore"},
                           {"_gameAnalyticsAndroidSecretKey", "ignore"},
                           {"_gameAnalyticsIosGameKey", "ios-key"},  // not this build's platform
                           {"_gameAnalyticsIosSecretKey", "ios-secret"},
                           {"_facebookAppId", ""}};
    std::string problem;
    Rig rig(AnalyticsSettings::FromJson(json, problem).value());
    // Rig hands over both fake wrappers regardless, so an empty list shows that the settings alone
    // decide which providers exist.
    EXPECT_THAT(rig.manager->Providers(), IsEmpty());

    // One event is reported before initialising and one after, to show that the queue empties even
    // when nobody receives its entries.
    rig.manager->OnGameStarted("1");
    rig.manager->CorvaneInitialize(true, "u");
    rig.manager->OnCustomEvent("x");

    EXPECT_EQ(AnalyticsManager::QueuedEventCount(), 0u);
    EXPECT_THAT(rig.journal->calls, IsEmpty());
}

TEST_F(AnalyticsManagerTest, OnlyAGameAnalyticsKeyPairCreatesThatProvider) {
    Rig onlyGameAnalytics(Settings(false, true, false));
    ASSERT_EQ(onlyGameAnalytics.manager->Providers().size(), 1u);
    onlyGameAnalytics.manager->CorvaneInitialize(true, "u");
    onlyGameAnalytics.manager->OnGameStarted("2");
    EXPECT_THAT(onlyGameAnalytics.journal->calls, ElementsAre("ga.Instantiate u", "ga.Progress Start 2 -"));

    nlohmann::json json = {{"_gameAnalyticsAndroidGameKey", "dev-game-key"}};  // secret left at "ignore"
    std::string problem;
    // Half a key pair is still accepted as settings, but it creates no provider.
    Rig halfKeyed(AnalyticsSettings::FromJson(json, problem).value());
    EXPECT_THAT(halfKeyed.manager->Providers(), IsEmpty());
}

TEST_F(AnalyticsManagerTest, PublisherInitializeWithoutConsentDisablesProvidersAndDropsTheQueue) {
    Rig rig(Settings(true, true, true));
    rig.manager->OnGameStarted("1");
    rig.manager->OnCustomEvent("a");
    // Logging is on, so the two events above left queueing lines; without this the empty-console
    // check would fail.
    engine::Console::ClearLines();

    rig.manager->PublisherInitialize(false);
    rig.manager->OnGameCompleted(5, "1");

    // Refusing consent empties the queue without sending, and the completion reported afterwards
    // is not queued again.
    EXPECT_EQ(AnalyticsManager::QueuedEventCount(), 0u);
    EXPECT_THAT(rig.journal->calls, IsEmpty());
    EXPECT_THAT(ConsoleTexts(), IsEmpty());
}

TEST_F(AnalyticsManagerTest, PublisherInitializeWithConsentForwardsThroughUninitialisedProviders) {
    Rig rig(Settings(true, true, false));
    rig.manager->OnGameStarted("1");
    rig.manager->PublisherInitialize(true);
    // The journal opens with an event, not with "fb.Initialize": unlike CorvaneInitialize, this
    // call opens the queue without starting the services.
    EXPECT_THAT(rig.journal->calls,
                ElementsAre("fb.SendEvent game_started [level_number=\"1\"]", "ga.Progress Start 1 -"));
}

TEST_F(AnalyticsManagerTest, QueuedEntriesStayBoundToTheManagerThatQueuedThem) {
    Rig first(Settings(true, false, false));
    Rig second(Settings(true, false, false));
    first.manager->OnGameStarted("1");
    {
        Rig gone(Settings(true, false, false));
        gone.manager->OnGameStarted("lost");
    }  // its entry stays queued; replaying it must not touch the destroyed manager

    // Replays the whole shared queue, including entries that other managers put there.
    second.manager->CorvaneInitialize(true, "u2");

    // The first manager was never initialised, yet its event goes out through its own provider;
    // the second one records only its own start.
    EXPECT_THAT(first.journal->calls, ElementsAre("fb.SendEvent game_started [level_number=\"1\"]"));
    EXPECT_THAT(second.journal->calls, ElementsAre("fb.Initialize u2"));
}

TEST_F(AnalyticsManagerTest, SecondInitialiseInitialisesProvidersAgain) {
    Rig rig(Settings(true, true, false));
    rig.manager->CorvaneInitialize(true, "u");
    rig.manager->CorvaneInitialize(true, "u");
    // Nothing guards against a repeat, so a caller that initialises twice starts each service
    // twice.
    EXPECT_THAT(rig.journal->calls,
                ElementsAre("fb.Initialize u", "ga.Instantiate u", "fb.Initialize u", "ga.Instantiate u"));
}

TEST_F(AnalyticsManagerTest, EventReportedDuringReplayFollowsTheReplayedOnes) {
    Rig rig(Settings(false, true, false));
    // Reacts to "1" only, so it fires once and the start of "2" shows where its event lands.
    auto reentrant = rig.manager->GameStartedEvents().Subscribe([&](const std::string& level) {
        if (level == "1") rig.manager->OnCustomEvent("from-handler");
    });
    rig.manager->OnGameStarted("1");
    rig.manager->OnGameStarted("2");
    rig.manager->CorvaneInitialize(true, "u");
    // Initialised by then, so the handler's event goes out at once, between the two starts.
    EXPECT_THAT(rig.journal->calls, ElementsAre("ga.Instantiate u", "ga.Progress Start 1 -",
                                                "ga.Design from-handler -", "ga.Progress Start 2 -"));
}

}  // namespace
