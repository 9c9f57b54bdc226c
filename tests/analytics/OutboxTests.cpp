// The outboxes: exact lines for a whole run through manager, providers, wrappers and clients;
// what the trace and console may show; failed appends.
#include <gmock/gmock.h>

#include "Corvane/Analytics/AnalyticsOutbox.hpp"
#include "Corvane/Analytics/FacebookAnalyticsWrapper.hpp"
#include "Corvane/Analytics/GameAnalyticsWrapper.hpp"
#include "GameAnalyticsTestSupport.hpp"
#include "engine/scene.hpp"

namespace {
using namespace game_analytics_test;
using namespace Corvane::Analytics;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using OutboxTest = DataDirTest;

// Builds settings from fixed development values. The same values are listed again in the search
// for leaked secrets below, so change both together or that search stops proving anything. A
// rejected configuration makes value() throw, which fails the test; the problem text is not shown.
AnalyticsSettings DevSettings(bool logging) {
    std::string problem;
    return AnalyticsSettings::FromJson({{"_gameAnalyticsAndroidGameKey", "dev-game-key-123"},
                                        {"_gameAnalyticsAndroidSecretKey", "dev-secret-key-456"},
                                        {"_facebookAppId", "dev-app-789"},
                                        {"_loggingEnabled", logging}},
                                       problem)
        .value();
}

// Drives one session from a queued start to a failed level and compares both files line by line,
// so any change to key order, number format or call order fails here.
TEST_F(OutboxTest, ARunLeavesExactLinesInBothOutboxesAndNoSecretsInLogOrTrace) {
    Services::FacebookClient facebook;
    // The clients stand outside the inner block because the wrappers are built on them and must
    // not outlive them. Leaving the block destroys the manager before the files are read.
    Services::GameAnalyticsClient gameAnalytics;
    {
        AnalyticsManager manager(DevSettings(true), std::make_shared<GameAnalyticsWrapper>(gameAnalytics),
                                 std::make_shared<FacebookAnalyticsWrapper>(facebook));
        manager.OnGameStarted("3");  // queued until initialisation
        manager.CorvaneInitialize(true, "user-1f2e");
        Frame();  // the Facebook client finishes initialising
        manager.OnGameCompleted(250, "3");
        manager.OnGameFailed("3");
        manager.OnCustomEvent("Analytics:TestEvent");
        manager.OnCustomEvent("Coins", 1.5f);
        // The fractional score shows how the two outboxes differ: Facebook keeps 99.99, while
        // GameAnalytics gets the whole number 99, cut off rather than rounded to 100.
        manager.OnGameFailed(99.99f, "2");
    }

    // The queued start is sent during CorvaneInitialize, so game_started comes before
    // activate_app, which waits for the frame. The score 250 appears as 250.0 because it is
    // written as a floating-point value here.
    EXPECT_THAT(
        ReadLines(dir_ / "analytics-facebook.jsonl"),
        ElementsAre(
            R"({"call":"init"})",
            R"({"call":"log_app_event","event":"game_started","value_to_sum":null,"parameters":{"custom_user_id":"user-1f2e","level_number":"3"}})",
            R"({"call":"activate_app"})",
            R"({"call":"log_app_event","event":"game_completed","value_to_sum":null,"parameters":{"custom_user_id":"user-1f2e","level_number":"3","score":250.0}})",
            R"({"call":"log_app_event","event":"game_failed","value_to_sum":null,"parameters":{"custom_user_id":"user-1f2e","level_number":"3"}})",
            R"({"call":"log_app_event","event":"Analytics:TestEvent","value_to_sum":null,"parameters":{"custom_user_id":"user-1f2e"}})",
            R"({"call":"log_app_event","event":"Coins","value_to_sum":null,"parameters":{"custom_user_id":"user-1f2e","event_value":1.5}})",
            R"({"call":"log_app_event","event":"game_failed","value_to_sum":null,"parameters":{"custom_user_id":"user-1f2e","level_number":"2","score":99.99}})"));
    // The identifier has to precede initialize, and the queued start follows both. Progression
    // scores are whole numbers, but a design event keeps its fraction, as the 1.5 for Coins shows.
    EXPECT_THAT(
        ReadLines(dir_ / "analytics-gameanalytics.jsonl"),
        ElementsAre(
            R"({"call":"set_custom_id","custom_id":"user-1f2e"})", R"({"call":"initialize"})",
            R"({"call":"progression","status":"Start","status_value":1,"progression01":"3"})",
            R"({"call":"progression","status":"Complete","status_value":2,"progression01":"3","score":250})",
            R"({"call":"progression","status":"Fail","status_value":3,"progression01":"3"})",
            R"({"call":"design","event_id":"Analytics:TestEvent"})",
            R"({"call":"design","event_id":"Coins","value":1.5})",
            R"({"call":"progression","status":"Fail","status_value":3,"progression01":"2","score":99})"));

    // Every call is traced, and neither the trace nor the console carries the identifier or a key.
    EXPECT_EQ(engine::Trace::Find("analytics", "facebook.log_app_event").size(), 6u);
    // One start, one completion and two failures make four, so index 1 below is the completion.
    EXPECT_EQ(engine::Trace::Find("analytics", "gameanalytics.progression").size(), 4u);
    const auto completed = engine::Trace::Find("analytics", "gameanalytics.progression")[1];
    EXPECT_EQ(completed["fields"]["score"], 250) << completed.dump();
    EXPECT_EQ(completed["fields"]["stored"], true);
    // An empty console would let the search below pass without checking anything; logging is
    // switched on in the settings for this reason.
    EXPECT_FALSE(ConsoleTexts().empty());
    std::vector<std::string> everything = ConsoleTexts();
    // Whole trace lines are dumped, so a secret is found in whichever field it turns up.
    for (const auto& line : engine::Trace::Lines()) everything.push_back(line.dump());
    for (const auto& text : everything) {
        for (const char* secret : {"user-1f2e", "dev-game-key-123", "dev-secret-key-456", "dev-app-789"})
            EXPECT_THAT(text, ::testing::Not(HasSubstr(secret)));
    }

    // The client's scene object is there once, under its name.
    std::vector<Services::GameAnalyticsComponent*> found;
    engine::SceneManager::FindObjectsOfType(found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->gameObject().Name(), "GameAnalytics");
    // The object lives in the scene rather than in the client, so it would otherwise still be
    // counted by a later test in the same process.
    engine::DestroyImmediate(&found[0]->gameObject());
}

// One client serves all cases and is built before any path is broken, so the test also shows that
// the outbox location is looked up at each append and not fixed at construction.
TEST_F(OutboxTest, AFailedAppendIsReportedNamingTheFileAndNeverAsStored) {
    Services::GameAnalyticsClient client;
    // Each function breaks the outbox only when its turn comes and returns the path that the error
    // must name.
    const struct {
        const char* name;
        std::function<fs::path()> breakOutbox;
    } cases[] = {
        {"data directory is a file",
         [&] {
             // The temporary stream closes at the end of this statement, so the file exists before
             // it is used as a directory. Nothing can be opened beneath a regular file, so this
             // case fails on opening.
             std::ofstream(dir_ / "not-a-dir") << "x";
             engine::Paths::SetPersistentDataPath(dir_ / "not-a-dir");
             return dir_ / "not-a-dir" / Services::GameAnalyticsClient::kOutboxFileName;
         }},
        {"disk full",
         [&] {
             engine::Paths::SetPersistentDataPath(dir_);
             const fs::path file = dir_ / Services::GameAnalyticsClient::kOutboxFileName;
             // Linux's /dev/full can be opened but refuses writes for lack of space, so this case
             // fails on writing instead. The link can be created because the first case left no
             // outbox in dir_.
             fs::create_symlink("/dev/full", file);
             return file;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Systems without that device skip the case rather than fail it.
        if (std::string(c.name) == "disk full" && !fs::exists("/dev/full")) continue;
        // Clearing both logs for each case lets the counts below be exactly one.
        engine::Console::ClearLines();
        engine::Trace::ClearLines();
        const fs::path file = c.breakOutbox();

        EXPECT_FALSE(client.AddDesignEvent("Shop:Open", 2.0f));

        // A failure is reported once, not once per layer. This is an ASSERT because the next lines
        // index the first entry.
        ASSERT_EQ(engine::Console::Lines().size(), 1u);
        EXPECT_EQ(engine::Console::Lines()[0].level, engine::LogLevel::Error);
        EXPECT_THAT(ConsoleTexts()[0], HasSubstr(file.string()));
        EXPECT_EQ(client.Outbox().LastError(), ConsoleTexts()[0]);
        const auto traced = engine::Trace::Find("analytics", "gameanalytics.design");
        ASSERT_EQ(traced.size(), 1u);
        EXPECT_EQ(traced[0]["fields"]["stored"], false);
    }

    // Once the directory is usable again the next call is kept and the error is cleared.
    fs::remove(dir_ / Services::GameAnalyticsClient::kOutboxFileName);
    // The removal above deletes the link and not the device behind it, so the next append creates
    // a regular file. Setting the path again matters where the disk case was skipped and the first
    // case's path is still in force.
    engine::Paths::SetPersistentDataPath(dir_);
    EXPECT_TRUE(client.AddDesignEvent("Shop:Open", 2.0f));
    EXPECT_TRUE(client.Outbox().LastError().empty());
    EXPECT_THAT(ReadLines(dir_ / Services::GameAnalyticsClient::kOutboxFileName),
                ElementsAre(R"({"call":"design","event_id":"Shop:Open","value":2.0})"));
}

TEST_F(OutboxTest, LinesAppendToWhatIsAlreadyThereAndSurviveBadText) {
    std::ofstream(dir_ / Services::FacebookClient::kOutboxFileName) << R"({"call":"init"})" << '\n';
    Services::FacebookClient client;
    // The byte 0xff never occurs in valid UTF-8, and nlohmann's dump throws on such text by
    // default, so the client has to replace it for the line to be written.
    EXPECT_TRUE(
        client.LogAppEvent(std::string("bad\xff name"), 0.1f, {{"k", std::string("v")}, {"n", nullptr}}));
    // The bad byte becomes the three bytes of U+FFFD, and 0.1f is written as 0.1 without the
    // digits that widening to double would add. The client keeps a null parameter; dropping nulls
    // is the wrapper's work. The second line is not a raw string because its byte escapes have to
    // be interpreted.
    EXPECT_THAT(
        ReadLines(dir_ / Services::FacebookClient::kOutboxFileName),
        ElementsAre(R"({"call":"init"})",
                    "{\"call\":\"log_app_event\",\"event\":\"bad\xef\xbf\xbd name\",\"value_to_sum\":0.1,"
                    "\"parameters\":{\"k\":\"v\",\"n\":null}}"));
}

TEST_F(OutboxTest, ATornLastLineIsCutOffBeforeTheNextAppend) {
    // A crash mid-append left a line without its newline after two whole ones.
    const fs::path file = dir_ / "torn.jsonl";
    // The two whole lines take 8 bytes each and the torn one 11, so the append has to cut the file
    // from 27 bytes back to 16 before it writes.
    std::ofstream(file, std::ios::binary) << "{\"n\":1}\n{\"n\":2}\n{\"n\":3,\"par";
    Services::AnalyticsOutbox outbox("torn.jsonl");
    EXPECT_TRUE(outbox.Append({{"n", 4}}));
    EXPECT_THAT(ReadLines(file), ElementsAre(R"({"n":1})", R"({"n":2})", R"({"n":4})"));

    // A file that is nothing but a torn line ends up holding just the new one.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "{\"half";
    // The same outbox object meets a newly torn file here, so checking the tail only at
    // construction or on the first append would not be enough.
    EXPECT_TRUE(outbox.Append({{"n", 5}}));
    EXPECT_THAT(ReadLines(file), ElementsAre(R"({"n":5})"));
}

// The session start keeps the identifier and the start with one append: the same lines and
// traces as the two calls, and on a failure neither line stays and both traces say not stored.
TEST_F(OutboxTest, ASessionStartKeepsBothCallsOrNeither) {
    const fs::path file = dir_ / Services::GameAnalyticsClient::kOutboxFileName;
    {
        Services::GameAnalyticsClient client;
        EXPECT_TRUE(client.StartSession("user-9"));
        EXPECT_TRUE(client.IsInitialized());
        EXPECT_THAT(ReadLines(file), ElementsAre(R"({"call":"set_custom_id","custom_id":"user-9"})",
                                                 R"({"call":"initialize"})"));
        const auto id = engine::Trace::Find("analytics", "gameanalytics.set_custom_id");
        const auto start = engine::Trace::Find("analytics", "gameanalytics.initialize");
        ASSERT_EQ(id.size(), 1u);
        ASSERT_EQ(start.size(), 1u);
        // Comparing the whole object also proves that the trace carries no other field: it says
        // that an identifier was given, not which one.
        EXPECT_EQ(id[0]["fields"], (nlohmann::json{{"has_custom_id", true}, {"stored", true}}));
        EXPECT_EQ(start[0]["fields"], (nlohmann::json{{"stored", true}}));
    }
    if (!fs::exists("/dev/full")) return;
    // create_symlink throws if the path already exists, so the file from the first half has to go
    // first.
    fs::remove(file);
    fs::create_symlink("/dev/full", file);
    engine::Trace::ClearLines();
    engine::Console::ClearLines();
    Services::GameAnalyticsClient client;
    EXPECT_FALSE(client.StartSession("user-9"));
    // Two calls share one append, so its failure gives one console line, although each call still
    // has its own trace.
    ASSERT_EQ(engine::Console::Lines().size(), 1u);
    EXPECT_THAT(ConsoleTexts()[0], HasSubstr(file.string()));
    for (const char* operation : {"gameanalytics.set_custom_id", "gameanalytics.initialize"}) {
        const auto traced = engine::Trace::Find("analytics", operation);
        ASSERT_EQ(traced.size(), 1u) << operation;
        EXPECT_EQ(traced[0]["fields"]["stored"], false) << operation;
    }
}

TEST_F(OutboxTest, OutboxNamesFollowTheSaveFileNameRule) {
    // The last name gives its length because a plain literal would end at the zero byte and leave
    // just "x".
    for (const std::string& name :
         {std::string(""), std::string("."), std::string(".."), std::string("a/b"), std::string("x\0y", 3)}) {
        // The constructor itself has to refuse the name, before anything is appended.
        EXPECT_THROW(Services::AnalyticsOutbox outbox(name), std::invalid_argument) << name;
    }
}

}  // namespace
