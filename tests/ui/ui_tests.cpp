// The game's screens as shipped: the real "UI" scene and its templates, loaded beside a small
// level scene of this folder by the level manager, with the game's installers in the project
// context. Level signals are fired directly or through the level manager's test commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "Tamsel/CurrencyUI.hpp"
#include "Tamsel/EndScreens.hpp"
#include "Tamsel/Feedback.hpp"
#include "Tamsel/GameUI.hpp"
#include "Tamsel/LevelManager.hpp"
#include "Tamsel/Messages.hpp"
#include "Tamsel/Signals.hpp"
#include "Tamsel/StorageManager.hpp"
#include "Tamsel/UIKit.hpp"
#include "Tamsel/UIUtils.hpp"
#include "Tamsel/UiTypes.hpp"
#include "engine/console.hpp"
#include "engine/container.hpp"
#include "engine/engine.hpp"
#include "engine/haptics/haptics.hpp"
#include "engine/prefs.hpp"
#include "engine/scene.hpp"
#include "engine/signal_bus.hpp"
#include "engine/ui/ui.hpp"
#include "support/game_boot.hpp"

namespace fs = std::filesystem;
using namespace Tamsel;

// ---- pure helpers -------------------------------------------------------------------------------

TEST(UIUtilsTest, MakeKmbShortensLargeNumbers) {
    // The unit is chosen before rounding: 999999 stays in thousands and becomes 1000.0K, while
    // 1000000 is the first M. Negative numbers are written in full. 1250 and 1750 lie exactly
    // between two decimals and go up to 1.3K and 1.8K, but 1.55 has no exact binary form, and 1550
    // gives 1.5K.
    const std::pair<int, const char*> cases[] = {
        {0, "0"},          {999, "999"},        {-5, "-5"},           {-2500, "-2500"},     {1000, "1.0K"},
        {1500, "1.5K"},    {1550, "1.5K"},      {12345, "12.3K"},     {999999, "1000.0K"},  {1000000, "1.0M"},
        {2500000, "2.5M"}, {999999999, "1.0B"}, {1000000000, "1.0B"}, {2147483647, "2.1B"}, {1250, "1.3K"},
        {1750, "1.8K"},
    };
    for (const auto& [num, text] : cases) EXPECT_EQ(UIUtils::MakeKmb(num), text) << num;
}

TEST(WinUITest, StarCountFollowsTheShareOfEntitiesTaken) {
    struct Case {
        int current, total, stars;
    };
    // Three stars need the whole total, so 99 of 100 still gives two. The step to two lies above
    // 4/5 = 0.8 and at or below 5/6 = 0.83. A level without entities gives one star, although its
    // count equals its total.
    const Case cases[] = {{0, 0, 1},    {0, 6, 1}, {4, 5, 1},      {5, 6, 2},
                          {99, 100, 2}, {3, 3, 3}, {1000, 1000, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(WinUI::StarsFor(c.current, c.total), c.stars) << c.current << "/" << c.total;
}

// ---- UI kit widgets, in a plain scene -----------------------------------------------------------

TEST(UIKitTest, ToggleTwoClicksEndOffAndTheTurnPresetEndsUnrotated) {
    engine::Engine eng;
    engine::Console::SetEcho(false);
    // Comes before the load, because the scene names its Tamsel components by type.
    RegisterUiTypes();
    // The toggle starts turned by 45 degrees, so a turn added to the starting angle would not end
    // at zero. Its fill starts empty, the state that belongs to off.
    engine::SceneManager::LoadFromJson(nlohmann::json::parse(R"({"objects": [
      {"name": "Turn", "components": [{"type": "Tamsel::TurnRotateAnimationUI"}]},
      {"name": "Canvas", "components": [{"type": "Engine::UI::Canvas"}, {"type": "Engine::UI::CanvasScaler"}],
       "children": [
         {"name": "Toggle", "rotation": [0, 0, 45], "components": [
            {"type": "Engine::UI::Image"}, {"type": "Engine::UI::Button"},
            {"type": "Tamsel::SettingsButton", "fields": {"animationUI": {"ref": "Turn"},
               "settingsFillImg": {"ref": "Canvas/Toggle/Fill"}}}],
          "children": [{"name": "Fill", "components": [{"type": "Engine::UI::Image", "fields": {"type": "Filled", "fillAmount": 0}}]}]}]}]})"),
                                       "Kit");
    eng.Run(1);
    auto* toggle = engine::SceneManager::FindObjectOfType<SettingsButton>();
    auto* button = toggle->GetComponent<engine::ui::Button>();
    button->Click();
    // Ten frames separate the two clicks. The state itself flips inside Click, as the check right
    // after the second click shows; the fill and the turn follow over the later frames.
    eng.Run(10);
    EXPECT_TRUE(toggle->On());
    button->Click();
    EXPECT_FALSE(toggle->On());
    eng.Run(40);
    auto* fill = toggle->transform().Find("Fill")->gameObject().GetComponent<engine::ui::Image>();
    EXPECT_NEAR(fill->fillAmount, 0.0f, 1e-4f) << "the fill tweens back to empty";
    const glm::quat r = toggle->transform().Rotation();
    // A quaternion and its negative are the same rotation, so w may end at 1 or at -1. Both mean
    // no rotation.
    EXPECT_NEAR(std::abs(r.w), 1.0f, 1e-4f) << "the turn ends at no rotation, whatever it started from";
    // Sets the state without a click; the fill has to follow just as it does for the button.
    toggle->SetOn(true);
    eng.Run(40);
    EXPECT_NEAR(fill->fillAmount, 1.0f, 1e-4f);
}

TEST(UIKitTest, DraggingOnAScaledCanvasFollowsTheFinger) {
    engine::Engine eng;
    engine::Console::SetEcho(false);
    RegisterUiTypes();
    // ConstantPixelSize with factor 2 fixes the scale whatever the screen size, so one canvas unit
    // is two pixels.
    engine::SceneManager::LoadFromJson(nlohmann::json::parse(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Engine::UI::Canvas"},
         {"type": "Engine::UI::CanvasScaler", "fields": {"uiScaleMode": "ConstantPixelSize", "scaleFactor": 2}}],
       "children": [{"name": "Card", "components": [{"type": "Engine::UI::Image"}, {"type": "Engine::UI::CanvasGroup"},
                                                     {"type": "Tamsel::DraggableUI"}]}]}]})"),
                                       "Kit");
    eng.Run(1);
    auto* card = engine::SceneManager::FindObjectOfType<DraggableUI>();
    auto* rect = card->GetComponent<engine::ui::RectTransform>();
    auto* group = card->GetComponent<engine::ui::CanvasGroup>();
    int starts = 0, ends = 0;
    card->onDragStart = [&] { ++starts; };
    card->onDragEnd = [&] { ++ends; };
    engine::ui::PointerEventData e;
    // The drag handlers are called directly, without a pointer or a raycast. The delta is filled
    // in after the begin, so the movement checked below comes from OnDrag.
    card->OnBeginDrag(e);
    e.delta = {40.0f, -20.0f};
    card->OnDrag(e);
    // 40 pixels / 2 = 20 units and -20 / 2 = -10, with the sign kept. Without the division the
    // card would run ahead of the finger.
    EXPECT_FLOAT_EQ(rect->AnchoredPosition().x, 20.0f) << "half the pixels on a canvas scaled by 2";
    EXPECT_FLOAT_EQ(rect->AnchoredPosition().y, -10.0f);
    // Switched off when the drag begins and back on when it ends; a card left in this state would
    // stay open to the pointer passing through it.
    EXPECT_FALSE(group->blocksRaycasts);
    eng.Run(10);
    EXPECT_NEAR(group->alpha, 0.6f, 1e-4f);
    card->OnEndDrag(e);
    eng.Run(10);
    EXPECT_NEAR(group->alpha, 1.0f, 1e-4f);
    EXPECT_TRUE(group->blocksRaycasts);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
}

// ---- the booted game ----------------------------------------------------------------------------

namespace {

// Boots the game with the shipped UI scene beside a small level. A test changes config first, then
// calls Boot, drives the game through Manager(), Store() or Bus(), and reads the result with At,
// TextAt and the trace counts. Boot may run again in one test once runtime and eng have been
// released.
struct Screens : wf::test::GameBoot {
    Screens() : GameBoot("screens", "tests/ui/assets", 11) {}

    void SetUp() override {
        GameBoot::SetUp();
        config.gameSettings.loadLevelsAutomatically = true;
        // Two levels, so that continuing from level 1 has a scene "2" to go to.
        config.gameSettings.totalLevels = 2;
        config.gameSettings.repeatFrom = 1;
        config.gameSettings.haptics = true;
        // The haptics backend is static and outlives a test, so it is cleared here and again in
        // TearDown.
        engine::Haptics::SetBackend(nullptr);
    }
    // The shipped UI scene and its templates.
    void AddAssets(const fs::path& src, const fs::path& assets) override {
        fs::copy_file(src / "assets/scenes/UI.json", assets / "scenes/UI.json");
        // copy_file does not create folders, so this one has to exist before the templates are
        // copied.
        fs::create_directories(assets / "templates");
        for (const char* t : {"UIPopup.json", "UICoin.json"})
            fs::copy_file(src / "assets/templates" / t, assets / "templates" / t);
        fs::copy(src / "assets/Audio", assets / "Audio", fs::copy_options::recursive);
    }
    // Sounds started, by clip.
    static int Plays(const std::string& clip) {
        int n = 0;
        // A clip's trace lines may carry other events, so the ones marked "play" are counted.
        for (const auto& l : engine::Trace::Find("audio", clip)) n += l["fields"]["event"] == "play";
        return n;
    }
    void TearDown() override {
        // The runtime goes first and the engine after it; the test that boots in a loop keeps the
        // same order. The haptics backend and the message channel are static, so they are cleared
        // by hand or the next test would inherit them.
        runtime.reset();
        eng.reset();
        engine::Haptics::SetBackend(nullptr);
        engine::ui::MessageChannel::Clear();
        GameBoot::TearDown();
    }
    void RegisterTypes() override {
        engine::RegisterEngineComponents();
        GameBoot::RegisterTypes();
        RegisterFeedbackTypes();
        RegisterUiTypes();
    }
    // Boots level 1 with the configuration as set up and runs until the UI scene is up.
    void Boot(const std::string& script = R"({"events": []})", int currency = 0) {
        // Written before the start, so the game comes up with this balance. 0 writes nothing and
        // leaves the preference as it was.
        if (currency) engine::Prefs::SetInt("CURRENCYKEY", currency);
        GameBoot::Boot("1", script);
        // A failed ASSERT leaves just the function it stands in. Without this check the lines
        // below would go on with a game that did not start.
        if (HasFatalFailure()) return;
        eng->Run(3);
        ASSERT_NE(engine::SceneManager::GetSceneByName("UI"), nullptr);
        ASSERT_FALSE(engine::Console::Contains("Injection failed")) << ConsoleText();
        // The console must not hold the text "error" anywhere after the start, so a harmless
        // message with that word in it fails every test that boots.
        ASSERT_FALSE(engine::Console::Contains("error")) << ConsoleText();
    }
    engine::SignalBus& Bus() { return runtime->Project().Container().Resolve<engine::SignalBus>(); }
    StorageManager& Store() { return runtime->Project().Container().Resolve<StorageManager>(); }
    // Looked up anew on each call, because a level reload replaces the component. Do not keep the
    // reference across a load; the reload tests hold an engine::Ref instead.
    LevelManager& Manager() { return *engine::SceneManager::FindObjectOfType<LevelManager>(); }
    static engine::GameObject* Ui(const std::string& path) {
        return engine::SceneManager::GetSceneByName("UI")->Find(path);
    }
    // The component at a path of the UI scene. The checks are EXPECTs because an ASSERT returns
    // without a value, which a function returning T& cannot do; the path in the message tells
    // which object was asked for.
    template <class T>
    static T& At(const std::string& path) {
        engine::GameObject* o = Ui(path);
        EXPECT_NE(o, nullptr) << path;
        T* c = o ? o->GetComponent<T>() : nullptr;
        EXPECT_NE(c, nullptr) << path;
        return *c;
    }
    static std::string TextAt(const std::string& path) { return At<engine::ui::Text>(path).text; }
    // Runs the frames for s seconds at 60 a second. The added 0.5 rounds to the nearest frame,
    // since the cast alone would drop a whole frame when the product falls just short, such as
    // 113.99 for 114.
    void Seconds(float s) { eng->Run(static_cast<int>(s * 60.0f + 0.5f)); }
};

}  // namespace

TEST_F(Screens, PreGameShowsTheLevelAndTheStartButtonStartsItOnce) {
    // The start button sits at the bottom centre: (540, 330) on a 1080 x 1920 screen.
    Boot(R"({"events": [{"frame": 8, "tap": [540, 330]}]})");
    EXPECT_EQ(TextAt("Canvas/PreGame/LevelBadge/Level"), "LEVEL 1");
    EXPECT_TRUE(At<engine::ui::UIView>("Canvas/HUD").IsHidden());
    // Boot has run three frames and the tap is scripted for frame 8, so these eight carry the game
    // past it.
    eng->Run(8);
    EXPECT_EQ(Count("signal", "LevelStartSignal"), 1)
        << "the press and the button click start the level once";
    auto& pre = At<PreGameUI>("Canvas/PreGame");
    EXPECT_TRUE(pre.LevelStarted());
    EXPECT_FALSE(At<engine::ui::UIView>("Canvas/PreGame").IsVisible());
    EXPECT_FALSE(At<engine::ui::UIView>("Canvas/Tutorial").IsVisible());
    EXPECT_FALSE(At<engine::ui::UIView>("Canvas/HUD").IsHidden());
    EXPECT_EQ(TextAt("Canvas/HUD/TopBar/CurrentLevel/Label"), "1");
    EXPECT_EQ(TextAt("Canvas/HUD/TopBar/NextLevel/Label"), "2");
    // Called directly, past the button, to show that the guard sits in StartGame itself and not in
    // the button being hidden.
    pre.StartGame();
    EXPECT_EQ(Count("signal", "LevelStartSignal"), 1) << "a press after the start does nothing";
}

TEST_F(Screens, StartButtonAloneFiresTheStartAndALaterLevelLoadRelabels) {
    Boot();
    // Click runs the button's handler without a touch on the screen, so the start here cannot come
    // from the press.
    At<engine::ui::Button>("Canvas/PreGame/StartButton").Click();
    EXPECT_EQ(Count("signal", "LevelStartSignal"), 1);
    EXPECT_EQ(Manager().State(), GameState::Running);
    // Storing the number does not touch the label; the load signal makes the screen read it again.
    // The label shows 12 as stored, although the configuration has two levels.
    Store().SetCurrentLevel(12);
    Bus().Fire(LevelLoadSignal{});
    EXPECT_EQ(TextAt("Canvas/PreGame/LevelBadge/Level"), "LEVEL 12");
}

TEST_F(Screens, GhostCounterShowsCountOverTotalAndTheTickAtTheTotal) {
    Boot();
    // Set before the start, so the counter's first text already has the right total.
    Store().SetTotalEntities(3);
    Manager().Sim_LevelStart();
    const std::string counter = "Canvas/HUD/GhostCounter/";
    EXPECT_EQ(TextAt(counter + "Count"), "0/3");
    EXPECT_TRUE(At<engine::ui::Text>(counter + "Count").Enabled());
    EXPECT_FALSE(At<engine::ui::Image>(counter + "Tick").Enabled());

    auto& icon = Ui(counter + "Icon")->transform();
    Store().SetCurrentEntity(1);
    eng->Run(6);
    EXPECT_GT(icon.LocalScale().x, 1.05f) << "a rise punches the icon";
    // Lets the punch settle, so the next check starts from a scale of 1 and a second punch would
    // be seen.
    eng->Run(40);
    EXPECT_NEAR(icon.LocalScale().x, 1.0f, 1e-3f);
    Store().SetCurrentEntity(1);
    eng->Run(6);
    EXPECT_NEAR(icon.LocalScale().x, 1.0f, 1e-3f) << "an unchanged count only rewrites the text";

    // The count jumps from 1 to 3. The text is still written, 3/3, but hidden, and the tick takes
    // its place within the same call.
    Store().SetCurrentEntity(3);
    EXPECT_EQ(TextAt(counter + "Count"), "3/3");
    EXPECT_FALSE(At<engine::ui::Text>(counter + "Count").Enabled());
    EXPECT_TRUE(At<engine::ui::Image>(counter + "Tick").Enabled());
}

TEST_F(Screens, ScoreCountsUpToTheStoredScore) {
    Boot();
    Manager().Sim_LevelStart();
    Manager().Sim_IncreaseScore(100);
    const std::string score = "Canvas/HUD/ScorePanel/Score";
    EXPECT_EQ(TextAt(score), "0") << "the count starts at the old value";
    // Five frames in, the number must lie strictly between the old and the new score; after 20
    // frames, a third of a second, it must have arrived.
    eng->Run(5);
    const int mid = std::stoi(TextAt(score));
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 100);
    eng->Run(15);
    EXPECT_EQ(TextAt(score), "100");
}

TEST_F(Screens, CountUpReportsEveryFrameAndEndsExactlyOnTheTarget) {
    Boot();
    auto& utils = At<UIUtils>("UIUtils");
    // Run upwards and downwards, as the order check below depends on the direction.
    for (const auto& [from, to] : {std::pair{0, 100}, std::pair{100, 0}}) {
        std::vector<int> seen;
        bool done = false;
        // The routine runs up to its first wait inside StartRoutine, hence one report before any
        // frame. The completion handler compares the last report with the target, so a completion
        // that came too early would leave done false.
        utils.StartRoutine(UIUtils::IncrementScore(
            from, to, 0.25f, [&](int v) { seen.push_back(v); }, [&] { done = seen.back() == to; }));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], from) << "the first report comes at once";
        // 0.25 seconds are 15 frames; 20 leave room for the last report and the completion.
        eng->Run(20);
        EXPECT_TRUE(done) << "completion follows the last report, which is the target";
        EXPECT_GT(seen.size(), 10u);
        // Stops one short of the last report, whose value is already checked through done.
        for (std::size_t i = 1; i + 1 < seen.size(); ++i)
            EXPECT_TRUE(from < to ? seen[i] >= seen[i - 1] : seen[i] <= seen[i - 1]);
    }
    std::vector<int> instant;
    int completions = 0;
    // With no duration there is no report of the starting value 3: the target 9 comes once and the
    // completion once, both before a frame has run.
    utils.StartRoutine(UIUtils::IncrementScore(
        3, 9, 0.0f, [&](int v) { instant.push_back(v); }, [&] { ++completions; }));
    EXPECT_EQ(instant, std::vector<int>{9}) << "no duration delivers the target at once";
    EXPECT_EQ(completions, 1);
}

TEST_F(Screens, GameMessagesShowInTheBannerForTwoSeconds) {
    Boot();
    GameMessageSignal praise;
    praise.Message = "Spooky good!";
    praise.TextColor = {1.0f, 0.8f, 0.2f, 1.0f};
    Bus().Fire(praise);
    auto& label = At<engine::ui::Text>("Canvas/Message/Text");
    EXPECT_EQ(label.text, "Spooky good!");
    EXPECT_FLOAT_EQ(label.color.g, 0.8f);
    auto& banner = At<engine::ui::UIView>("Canvas/Message");
    EXPECT_FALSE(banner.autoHideAfterShow) << "the banner's own timer is off while a message shows";
    // The checks stand at 1.5 and 2.5 seconds, half a second on either side of the hiding.
    Seconds(1.5f);
    EXPECT_TRUE(banner.IsVisible());
    Seconds(1.0f);
    EXPECT_FALSE(banner.IsVisible()) << "hidden after 2 s";
    EXPECT_TRUE(banner.autoHideAfterShow);
    EXPECT_FALSE(Ui("Canvas/Status")->ActiveSelf()) << "the video-test switch removes the status view";
}

TEST_F(Screens, MessagesSwitchedOffLeaveTheBannerAndTheStatusViewShowsThem) {
    // Both switches are set before Boot, so the screens come up with them.
    config.visualSettings.showMessage = false;
    config.gameSettings.videoTest = false;
    Boot();
    GameMessageSignal m;
    m.Message = "Great catch!";
    Bus().Fire(m);
    // Still empty rather than filled and hidden: with the switch off the message does not reach
    // the banner's text.
    EXPECT_EQ(TextAt("Canvas/Message/Text"), "");
    EXPECT_TRUE(At<engine::ui::UIView>("Canvas/Message").IsHidden());
    EXPECT_EQ(TextAt("Canvas/Status/Text"), "Great catch!");
    EXPECT_FALSE(At<engine::ui::UIView>("Canvas/Status").IsHidden());
}

TEST_F(Screens, WinScreenTimelineStarsButtonAndCoins) {
    // Starts with a balance of 200, so the 75 points of this level make 275 and the old and new
    // balance can be told apart.
    Boot(R"({"events": []})", 200);
    Manager().Sim_LevelStart();
    // The entities and the score are set before the completion, because the win screen builds its
    // stars, count and coins from them.
    Store().SetTotalEntities(3);
    Store().SetCurrentEntity(3);
    Manager().Sim_IncreaseScore(75);
    Manager().Sim_LevelComplete();
    EXPECT_EQ(Store().Currency(), 275) << "the game manager pays the score before the screen opens";
    const std::string win = "Canvas/Win/";
    auto& button = *Ui(win + "ContinueButton");
    eng->Run(2);
    EXPECT_EQ(TextAt(win + "VictoryPanel/Level"), "LEVEL 1 COMPLETE");
    EXPECT_FALSE(At<engine::ui::UIView>("Canvas/Win").IsHidden());
    EXPECT_FALSE(button.ActiveSelf());
    EXPECT_EQ(TextAt(win + "VictoryPanel/FinalScore/Multiplier"), "x0");
    EXPECT_EQ(TextAt("Canvas/Currency/Amount"), "200") << "the counter still shows the old balance";

    // With the two frames above this is frame 98, or 1.63 seconds, still short of the 1.75 at
    // which the score count ends. The next 15 frames bring it to 1.88.
    Seconds(1.6f);
    EXPECT_FALSE(button.ActiveSelf()) << "inactive until the score has been counted";
    Seconds(0.25f);
    EXPECT_TRUE(button.ActiveSelf()) << "active once the score count ends at 1.75 s";
    EXPECT_EQ(TextAt(win + "VictoryPanel/FinalScore/Score"), "75");
    for (int i = 1; i <= 3; ++i)
        EXPECT_FLOAT_EQ(
            At<engine::ui::Image>(win + "VictoryPanel/Stars/Star" + std::to_string(i) + "/Fill").fillAmount,
            1.0f)
            << "three stars for 3 of 3";
    std::vector<engine::GameObject*> coins;
    // The burst puts its coins under the score, next to its other children, so they are picked out
    // by name. One coin stands for ten points and the rest is dropped: 75 gives 7.
    for (auto* t : Ui(win + "VictoryPanel/FinalScore")->transform().Children())
        if (t->gameObject().Name() == "UICoin") coins.push_back(&t->gameObject());
    EXPECT_EQ(coins.size(), 7u) << "75 points burst 7 coins";
    // Two updates have come before the coins and are the base for the next count: 2 + 7 = 9 once
    // they have arrived.
    EXPECT_EQ(Count("signal", "CurrencyUpdateSignal"), 2) << "no coin has arrived yet";

    // Long enough for the last of the seven coins to land. The multiplier has by then gone from x0
    // to x3, in step with the three stars.
    Seconds(1.6f);
    EXPECT_EQ(Count("signal", "CurrencyUpdateSignal"), 2 + 7) << "each arriving coin fires the update";
    EXPECT_EQ(Count("haptic", "Success"), 7);
    EXPECT_EQ(Plays("Sfx/Coin"), 7) << "each arriving coin is heard";
    EXPECT_EQ(TextAt(win + "VictoryPanel/FinalScore/Multiplier"), "x3");
    EXPECT_EQ(TextAt("Canvas/Currency/Amount"), "275");
    EXPECT_EQ(Store().Currency(), 275) << "the coins are only a show";

    At<engine::ui::Button>(win + "ContinueButton").Click();
    EXPECT_EQ(Count("signal", "LevelLoadNextSignal"), 1);
    EXPECT_EQ(Plays("Sfx/Button"), 1) << "the click is heard";
    EXPECT_TRUE(At<engine::ui::UIView>("Canvas/Win").IsHidden());
    // The click has hidden the screen and fired the signal at once; the scene change takes the
    // frames after it.
    eng->Run(3);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "2");
}

TEST_F(Screens, WinScreenStarsAndCoinsFollowTheLevelResult) {
    struct Case {
        int current, total, score, stars, coins;
    };
    // The rows test the limits of the coin count: 9 points are too few for one coin, and 1000
    // points give 20 coins, not 100. The last row has no entities and no score and still earns one
    // star.
    for (const Case c : {Case{5, 6, 9, 2, 0}, Case{4, 5, 1000, 1, 20}, Case{0, 0, 0, 1, 0}}) {
        SCOPED_TRACE(std::to_string(c.current) + "/" + std::to_string(c.total));
        Boot();
        Store().SetTotalEntities(c.total);
        Store().SetCurrentEntity(c.current);
        Manager().Sim_IncreaseScore(c.score);
        Manager().Sim_LevelComplete();
        // 1.8 seconds are 108 frames, just past the end of the score count at frame 105: the stars
        // are filled and the button is active, but the coins are still in flight and can be
        // counted.
        Seconds(1.8f);
        int filled = 0;
        for (int i = 1; i <= 3; ++i)
            filled +=
                At<engine::ui::Image>("Canvas/Win/VictoryPanel/Stars/Star" + std::to_string(i) + "/Fill")
                    .fillAmount > 0.99f;
        EXPECT_EQ(filled, c.stars);
        EXPECT_TRUE(Ui("Canvas/Win/ContinueButton")->ActiveSelf());
        int coins = 0;
        for (auto* t : Ui("Canvas/Win/VictoryPanel/FinalScore")->transform().Children())
            coins += t->gameObject().Name() == "UICoin";
        EXPECT_EQ(coins, c.coins);
        // Ends this round's game so that the next Boot starts from a fresh one.
        runtime.reset();
        eng.reset();
    }
}

TEST_F(Screens, InstantRestartSkipsTheLoseScreen) {
    Boot();
    Manager().Sim_LevelStart();
    // The restart needs no waiting: the signal is counted right after this call, before another
    // frame runs.
    Manager().Sim_LevelFail();
    EXPECT_EQ(Count("signal", "LevelLoadSameSignal"), 1) << "restarted in the same frame";
    EXPECT_TRUE(At<engine::ui::UIView>("Canvas/Lose").IsHidden());
}

TEST_F(Screens, LoseScreenOpensAfterTwoSecondsAndRetries) {
    // Must come before Boot. With instant restart on, the fail would reload the level and the
    // screen would not open.
    config.gameSettings.instantRestart = false;
    Boot();
    Manager().Sim_LevelStart();
    Manager().Sim_LevelFail();
    auto& lose = At<engine::ui::UIView>("Canvas/Lose");
    // 1.9 seconds are 114 frames, six short of the two seconds; the 9 frames further down end at
    // 123, just past them.
    Seconds(1.9f);
    EXPECT_TRUE(lose.IsHidden());
    EXPECT_EQ(Count("signal", "LevelLoadSameSignal"), 0);
    Seconds(0.15f);
    EXPECT_FALSE(lose.IsHidden());
    EXPECT_EQ(TextAt("Canvas/Lose/LosePanel/Title"), "LEVEL 1 FAIL");
    EXPECT_FALSE(Ui("Canvas/Lose/RetryButton")->ActiveSelf());
    Seconds(0.3f);
    ASSERT_TRUE(Ui("Canvas/Lose/RetryButton")->ActiveSelf()) << "active once the panel has grown";
    // An engine::Ref turns false when its object is destroyed, which a plain reference could not
    // show.
    engine::Ref<LevelManager> old(&Manager());
    At<engine::ui::Button>("Canvas/Lose/RetryButton").Click();
    EXPECT_EQ(Count("signal", "LevelLoadSameSignal"), 1);
    eng->Run(3);
    EXPECT_FALSE(old) << "the level scene was loaded again";
    EXPECT_EQ(Store().CurrentLevel(), 1);
}

TEST_F(Screens, CoinCounterShowsTheShortBalanceAndFliesPickedUpCoins) {
    // 1550 and the later 1560 lie on either side of a rounding step, so a single coin of 10
    // changes the short text from 1.5K to 1.6K.
    Boot(R"({"events": []})", 1550);
    EXPECT_EQ(TextAt("Canvas/Currency/Amount"), "1.5K");
    Manager().Sim_LevelStart();
    Manager().Sim_PopupAddCurrency(glm::vec3(0.0f));
    EXPECT_EQ(Store().Currency(), 1550) << "stored on arrival";
    // Time for the flight: the balance grows when the coin lands. The further 0.2 seconds are for
    // the counter, which follows the stored balance with a delay.
    Seconds(1.1f);
    EXPECT_EQ(Store().Currency(), 1560);
    Seconds(0.2f);
    EXPECT_EQ(TextAt("Canvas/Currency/Amount"), "1.6K");
}

TEST_F(Screens, CoinsStillInFlightCountWhenTheLevelGoes) {
    Boot(R"({"events": []})", 40);
    Manager().Sim_PopupAddCurrency(glm::vec3(0.0f));
    // Reloads with no frame after the pickup, so the coin has not landed. Its 10 must be credited
    // as the scene goes: 40 + 10 = 50.
    Manager().LoadSame();
    eng->Run(2);
    EXPECT_EQ(Store().Currency(), 50) << "a scene change does not lose a picked-up coin";
}

TEST_F(Screens, CoinPopupsSwitchedOffStoreAtOnce) {
    config.visualSettings.showCurrencyPopup = false;
    Boot(R"({"events": []})", 5);
    Manager().Sim_PopupAddCurrency(glm::vec3(0.0f));
    // Checked in the same frame: without a flight the 10 are stored inside the call, 5 + 10 = 15.
    // The label takes a few frames more.
    EXPECT_EQ(Store().Currency(), 15);
    eng->Run(8);
    EXPECT_EQ(TextAt("Canvas/Currency/Amount"), "15");
}

TEST_F(Screens, PopupsUseThePoolInTurnAndAnimateAway) {
    Boot();
    auto& popups = At<GamePopupUI>("Canvas/Popups");
    // The five popups take the slots 0, 1, 2, 3 and 0 again. The index then stands at 1, the slot
    // that the ShowPopup call below writes to.
    for (int i = 0; i < 5; ++i) Manager().Sim_PopupScore(glm::vec3(0.0f));
    EXPECT_EQ(popups.LastIndex(), 1) << "five popups on four slots wrap to slot 1";
    auto& slot0 = At<engine::ui::Text>("Canvas/Popups/Popup0");
    EXPECT_EQ(slot0.text, "+1");
    // Read before any frame has run, so the rise of 300 is measured from where the popup starts.
    const float y0 = slot0.transform().Position().y;
    Seconds(1.6f);
    EXPECT_NEAR(slot0.transform().Position().y - y0, 300.0f, 1.0f);
    EXPECT_NEAR(At<engine::ui::CanvasGroup>("Canvas/Popups/Popup0").alpha, 0.0f, 1e-4f);

    // Called directly to choose the other animation: this one shrinks to nothing where the first
    // rises, and both end fully transparent.
    popups.ShowPopup(glm::vec3(0.0f), "Pop", {1, 1, 1, 1}, GamePopupUI::PopupAnimation::ScalePop);
    auto& slot1 = At<engine::ui::Text>("Canvas/Popups/Popup1");
    EXPECT_EQ(slot1.text, "Pop");
    Seconds(1.6f);
    EXPECT_NEAR(slot1.transform().LocalScale().x, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(At<engine::ui::CanvasGroup>("Canvas/Popups/Popup1").alpha, 0.0f);
}

TEST_F(Screens, GestureHintShowsTheSpriteOfEachGesture) {
    Boot();
    auto& hint = At<engine::ui::Image>("Canvas/Gesture/Hint");
    EXPECT_FALSE(hint.Enabled()) << "no gesture at start";
    GameGestureSignal g;
    g.GestureType = GameGestureUI::GestureType::SwipeUp;
    // The hint starts at the signal's screen position; the swipe then carries it up by 200, from
    // 400 to 600.
    g.ScreenPosition = {300.0f, 400.0f, 0.0f};
    Bus().Fire(g);
    EXPECT_TRUE(hint.Enabled());
    EXPECT_EQ(hint.sprite, "hand");
    Seconds(0.6f);
    EXPECT_NEAR(hint.transform().Position().y, 600.0f, 0.5f);
    EXPECT_EQ(hint.sprite, "") << "the swipe clears its sprite when it has moved up";
    // The end of the swipe empties the sprite but leaves the image enabled. It takes the gesture
    // None to switch it off.
    EXPECT_TRUE(hint.Enabled());
    g.GestureType = GameGestureUI::GestureType::None;
    Bus().Fire(g);
    EXPECT_FALSE(hint.Enabled());
}

TEST_F(Screens, TheHudRestartButtonReloadsTheLevelWithoutASignalAndKeepsItsNumber) {
    Boot();
    Manager().Sim_LevelStart();
    // Held as a Ref because the scene name is "1" before and after; the dead reference proves that
    // the level was really loaded again.
    engine::Ref<LevelManager> old(&Manager());
    At<engine::ui::Button>("Canvas/HUD/Restart").Click();
    // Code that listens for this signal therefore does not hear of a restart from the HUD, unlike
    // a retry from the lose screen.
    EXPECT_EQ(Count("signal", "LevelLoadSameSignal"), 0) << "the button calls the level manager directly";
    eng->Run(3);
    EXPECT_FALSE(old) << "the level scene was loaded again";
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "1");
    EXPECT_EQ(Store().CurrentLevel(), 1);
    EXPECT_NE(engine::SceneManager::GetSceneByName("UI"), nullptr) << "with its UI scene beside it";
}

TEST_F(Screens, TheHudTitleAndBannersNeitherOverlapNorCoverTheMiddleAtPhoneWidths) {
    // Ghosts stand in the middle of a portrait screen: what sits over it must be elsewhere.
    // The banners are measured while they show (a hidden one rests where it faded away to),
    // the status view too (it shows the messages when the video-test switch is off).
    config.gameSettings.videoTest = false;
    Boot();
    GameMessageSignal praise;
    praise.Message = "Gotcha!";
    Bus().Fire(praise);
    // Half a second into the two the message stays, so the banner is up while it is measured.
    Seconds(0.5f);
    // Overlap is tested within a group, since the groups stand for parts that show together. The
    // currency counter is in two of them because it must fit both the HUD and the pre-game screen.
    const std::vector<std::string> top = {"Canvas/HUD/TopBar", "Canvas/HUD/GhostCounter",
                                          "Canvas/HUD/HeldKeys", "Canvas/HUD/ScorePanel", "Canvas/Currency"};
    const std::vector<std::string> pregame = {"Canvas/PreGame/Title", "Canvas/PreGame/LevelBadge",
                                              "Canvas/Currency", "Canvas/PreGame/StartButton"};
    const std::vector<std::string> low = {"Canvas/Message", "Canvas/Status", "Canvas/HUD/Restart"};
    auto rectOf = [](const std::string& path) { return At<engine::ui::RectTransform>(path).ScreenRect(); };
    auto overlap = [](const engine::ui::Rect& a, const engine::ui::Rect& b) {
        // The comparisons are strict, so rectangles that just share an edge do not count as
        // overlapping.
        return a.XMin() < b.XMax() && b.XMin() < a.XMax() && a.YMin() < b.YMax() && b.YMin() < a.YMax();
    };
    for (const glm::ivec2 screen : {glm::ivec2(360, 640), glm::ivec2(540, 960), glm::ivec2(1080, 1920)}) {
        engine::Input::SetScreenSize(screen.x, screen.y);
        // One frame for the canvas to lay itself out for the new size; the rectangles are read
        // after it.
        eng->Run(1);
        const float h = static_cast<float>(screen.y);
        // the middle band, from 30% to 68% of the height from the top (y grows upwards)
        const float bandLow = h * 0.32f, bandHigh = h * 0.70f;
        for (const auto* group : {&top, &pregame, &low}) {
            for (std::size_t i = 0; i < group->size(); ++i) {
                const engine::ui::Rect a = rectOf((*group)[i]);
                // An empty rectangle could pass the band and overlap checks without showing
                // anything, so the width is checked first.
                EXPECT_GT(a.width, 0.0f) << (*group)[i];
                EXPECT_TRUE(a.YMin() >= bandHigh || a.YMax() <= bandLow)
                    << (*group)[i] << " covers the middle at " << screen.x << " wide: y " << a.YMin() << ".."
                    << a.YMax();
                // Starts after i, so each pair is compared once and no rectangle with itself.
                for (std::size_t j = i + 1; j < group->size(); ++j)
                    EXPECT_FALSE(overlap(a, rectOf((*group)[j])))
                        << (*group)[i] << " and " << (*group)[j] << " overlap at " << screen.x << " wide";
            }
        }
        EXPECT_FALSE(overlap(rectOf("Canvas/Message"), rectOf("Canvas/HUD/Restart")));
    }
}

TEST_F(Screens, TheHeldKeyShowsOnTheHudWhileAKeyIsCarried) {
    Boot();
    auto& icon = At<engine::ui::Image>("Canvas/HUD/HeldKeys/Icon");
    auto& count = At<engine::ui::Text>("Canvas/HUD/HeldKeys/Count");
    EXPECT_FALSE(icon.Enabled()) << "no key at the start";
    // One key shows the icon alone, and the number joins it from two on. The row with 0 comes
    // last, so it has to switch off an icon and a number that are both showing.
    for (const auto& [keys, shown, counted] :
         {std::tuple{1, true, false}, std::tuple{2, true, true}, std::tuple{0, false, false}}) {
        KeysUpdateSignal s;
        s.Count = keys;
        Bus().Fire(s);
        EXPECT_EQ(icon.Enabled(), shown) << keys << " keys";
        EXPECT_EQ(count.Enabled(), counted) << keys << " keys";
        // The text is fixed to x2 because the row with two keys is the one that shows a number;
        // another such row would need its own text.
        if (counted) {
            EXPECT_EQ(count.text, "x2");
        }
    }
}
