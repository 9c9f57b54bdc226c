// The progress store: defaults created at first read, clamping, high score, signals.
#include <gtest/gtest.h>

#include <filesystem>

#include "Tamsel/Signals.hpp"
#include "Tamsel/StorageManager.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"
#include "engine/prefs.hpp"
#include "engine/signal_bus.hpp"
#include "engine/trace.hpp"

using namespace Tamsel;

namespace {
// Gives each test a store on an empty data folder and counts the signals it fires. The store keeps
// a pointer to the bus, so bus is declared first and is destroyed last.
struct Store : ::testing::Test {
    engine::SignalBus bus;
    StorageManager store;
    int scores = 0, entities = 0;
    void SetUp() override {
        engine::Console::SetEcho(false);
        const auto dir = std::filesystem::temp_directory_path() / ("wispfall-store-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::Paths::SetPersistentDataPath(dir);
        // Reopening has to follow the path change, otherwise Prefs would still hold the values of
        // the previous folder.
        engine::Prefs::Reopen();
        bus.DeclareSignal<ScoreUpdateSignal>().OptionalSubscriber();
        bus.DeclareSignal<EntityUpdateSignal>().OptionalSubscriber();
        bus.Subscribe<ScoreUpdateSignal>([this] { ++scores; });
        bus.Subscribe<EntityUpdateSignal>([this] { ++entities; });
        store.SetSignalBus(&bus);
    }
};
}  // namespace

TEST_F(Store, FreshInstallReadsDefaultsAndCreatesTheKeys) {
    EXPECT_FALSE(engine::Prefs::HasKey("LEVELKEY"));
    EXPECT_EQ(store.CurrentLevel(), 1);
    // The fallback of -1 separates a key that was created with 1 from a key that is still absent;
    // reading the level above is what created it.
    EXPECT_EQ(engine::Prefs::GetInt("LEVELKEY", -1), 1);
    EXPECT_EQ(store.Currency(), 0);
    EXPECT_TRUE(engine::Prefs::HasKey("CURRENCYKEY"));
    EXPECT_FALSE(store.GameDataAvailable());
    EXPECT_FALSE(store.LoadGameData());
    store.SaveGameData(R"({"hat":"red"})");
    // Comparing with an optional makes an empty result a plain test failure instead of a bad
    // dereference.
    EXPECT_EQ(store.LoadGameData(), std::optional<std::string>(R"({"hat":"red"})"));

    store.SetCurrentLevel(4);
    store.SetCurrency(1550);
    engine::Prefs::Reopen();  // a restart
    // A second manager has none of the first one's memory, so the level and the currency it
    // returns can only come from Prefs.
    StorageManager after;
    EXPECT_EQ(after.CurrentLevel(), 4);
    EXPECT_EQ(after.Currency(), 1550);
    EXPECT_EQ(after.CurrentScore(), 0) << "level counters are memory only";
}

TEST_F(Store, ScoreRaisesTheHighScoreOnly) {
    struct Step {
        int score, highAfter;
    };
    // The high score reads 1 even after a score of 0, so 1 is its floor. A score of 7 raises it to
    // 7, and the later 3 leaves it there.
    for (const Step s : {Step{0, 1}, Step{7, 7}, Step{3, 7}}) {
        store.SetCurrentScore(s.score);
        EXPECT_EQ(store.HighScore(), s.highAfter) << "after score " << s.score;
    }
    // Each of the three assignments fires the signal, including the one that did not raise the
    // high score.
    EXPECT_EQ(scores, 3);
}

TEST_F(Store, EntityCountIsClampedToTheTotal) {
    store.SetTotalEntities(3);
    store.SetCurrentEntity(5);
    EXPECT_EQ(store.CurrentEntity(), 3);
    store.SetCurrentEntity(-2);
    EXPECT_EQ(store.CurrentEntity(), 0);
    store.SetCurrentEntity(2);
    store.SetTotalEntities(1);
    EXPECT_EQ(store.CurrentEntity(), 2) << "lowering the total leaves the count";
    // Two changes of the total and three of the count make five signals; a count that was clamped
    // still fires.
    EXPECT_EQ(entities, 5);
}

TEST(SignalRecords, UnsetFieldsReadAsZeroAndTraceTheirFields) {
    engine::Console::SetEcho(false);
    GamePopupSignal popup;
    EXPECT_EQ(popup.PopupAnimation, PopupAnimation::MoveUpAndFade);
    EXPECT_EQ(popup.TextColor.a, 0.0f);
    engine::SignalBus bus;
    bus.DeclareSignal<GamePopupSignal>().OptionalSubscriber();
    bus.DeclareSignal<GameSignals::AllGhostsCapturedSignal>().OptionalSubscriber();
    // Only the popup signal gets a subscriber. The other one is fired with nobody listening and
    // must still appear in the trace.
    bus.Subscribe<GamePopupSignal>([] {});
    engine::Trace::SetCapture(true);
    // Trace is shared by the whole process, so lines captured earlier are dropped before the two
    // signals are counted.
    engine::Trace::ClearLines();
    bus.Fire(GamePopupSignal{{1, 2, 3}, "+1", {1, 1, 1, 1}, PopupAnimation::MoveUpAndFade});
    bus.Fire(GameSignals::AllGhostsCapturedSignal{nullptr, 3});
    const auto& lines = engine::Trace::Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["name"], "GamePopupSignal");
    EXPECT_EQ(lines[0]["fields"]["Message"], "+1");
    EXPECT_EQ(lines[0]["fields"]["WorldPosition"], nlohmann::json::parse("[1.0, 2.0, 3.0]"));
    // A signal nested in a class is traced with a dot between the two names, and a null pointer
    // field becomes a JSON null.
    EXPECT_EQ(lines[1]["name"], "GameSignals.AllGhostsCapturedSignal");
    EXPECT_EQ(lines[1]["fields"]["CapturedGhosts"], 3);
    EXPECT_TRUE(lines[1]["fields"]["LastGhost"].is_null());
    engine::Trace::Close();
}
