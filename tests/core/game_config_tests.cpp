/*
 * Checks how a GameConfig comes into being and survives storage: the level count derived from
 * scene names, the JSON text written and parsed back, the file saved and read, and the asset that
 * ships with the game. Parsing and reading both return a result holding a config and an error
 * text, so a test first asserts that config is set, with error as the failure message, and only
 * then dereferences it. Successful loads are compared as whole records, which also catches a
 * change in a field the test does not mention. Failed loads are compared by the start of their
 * error text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tamsel/GameConfig.hpp"
#include "Tamsel/GameConfigJson.hpp"
#include "Tamsel/GameState.hpp"

using namespace Tamsel;
namespace fs = std::filesystem;

namespace {

// One row of the table below. The what text becomes the suffix of the generated test name, so it
// must be unique in the table and hold only letters, digits and underscores.
struct TotalLevelsCase {
    const char* what;
    std::vector<std::string> scenes;
    std::int32_t totalLevels;  // expected, starting from 99
    bool loadLevelsAutomatically;
};

class UpdateTotalLevelsTest : public ::testing::TestWithParam<TotalLevelsCase> {};

// UpdateTotalLevels changes the record in place, so each field starts from a value that would give
// away a wrong result: 99 for the total, the opposite of the expected flag, and 4 for repeatFrom,
// which the call must not touch.
TEST_P(UpdateTotalLevelsTest, TakesTheHighestWholeNumberName) {
    const auto& c = GetParam();
    GameSettings s;
    s.totalLevels = 99;
    s.loadLevelsAutomatically = !c.loadLevelsAutomatically;  // so the flag must be written
    s.repeatFrom = 4;
    s.UpdateTotalLevels(c.scenes);
    EXPECT_EQ(s.totalLevels, c.totalLevels);
    EXPECT_EQ(s.loadLevelsAutomatically, c.loadLevelsAutomatically);
    EXPECT_EQ(s.repeatFrom, 4);
}

// The same number the test stores in totalLevels before the call, so expecting kKeep means that no
// scene name counted and the old total stayed. Change both together.
constexpr std::int32_t kKeep = 99;

// Names are compared as numbers, so 10 beats 2 and 3 wherever it stands in the list. Folders and
// one extension are dropped first: "Assets\\Levels\\12.unity" gives 12, while "1.5.unity" leaves
// "1.5", which is no whole number, so "2" wins. Zero is a real find: {"0", "Menu"} moves the total
// from 99 to 0 and sets the flag. 2147483648 is one more than a 32-bit integer holds and is
// skipped, not clamped, so 3 wins in that row. A plus sign is accepted, but spaces, hex and
// exponents are not.
INSTANTIATE_TEST_SUITE_P(
    Names, UpdateTotalLevelsTest,
    ::testing::Values(
        TotalLevelsCase{"NumbersAndWords", {"Bootstrap", "1", "2", "UI", "10"}, 10, true},
        TotalLevelsCase{"OnlyWords", {"Bootstrap", "UI", "Samples"}, kKeep, false},
        TotalLevelsCase{"NoScenes", {}, kKeep, false},
        TotalLevelsCase{"HighestNotLast", {"10", "2", "3"}, 10, true},
        TotalLevelsCase{
            "PathsAndExtensions", {"Assets/Scenes/3.unity", "Assets\\Levels\\12.unity", "4"}, 12, true},
        TotalLevelsCase{"OnlyLastExtensionDropped", {"1.5.unity", "2"}, 2, true},
        TotalLevelsCase{"LeadingZeros", {"007", "5"}, 7, true},
        TotalLevelsCase{"PlusSign", {"+8", "5"}, 8, true}, TotalLevelsCase{"Zero", {"0", "Menu"}, 0, true},
        TotalLevelsCase{"MinusZero", {"-0"}, 0, true},
        TotalLevelsCase{"NegativesNeverWin", {"-5", "-1"}, kKeep, false},
        TotalLevelsCase{"Int32Max", {"2147483647", "3"}, 2147483647, true},
        TotalLevelsCase{"Overflow", {"2147483648", "99999999999999999999", "3"}, 3, true},
        TotalLevelsCase{"Spaces", {" 5", "6 ", "7\t", "2"}, 2, true},
        TotalLevelsCase{"NotDecimal", {"0x10", "1e3", "12a", "", "+", "-", "+-5", "--5", "4"}, 4, true},
        TotalLevelsCase{"NonAsciiDigits", {"\xD9\xA3", "\xEF\xBC\x95"}, kKeep, false},
        TotalLevelsCase{"DotFileHasNoName", {".unity"}, kKeep, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.what); });

// Pins the numbers behind the enumerators, so inserting or reordering one fails here instead of
// silently shifting the others.
TEST(GameStateTest, ValuesAreFixed) {
    EXPECT_EQ(static_cast<int>(GameState::WaitingToStart), 0);
    EXPECT_EQ(static_cast<int>(GameState::Running), 1);
    EXPECT_EQ(static_cast<int>(GameState::Complete), 2);
    EXPECT_EQ(static_cast<int>(GameState::Fail), 3);
}

// Pins every field name, the declared order and the fresh-record defaults at once.
TEST(GameConfigJsonTest, FreshRecordWritesEveryFieldInOrderWithDefaults) {
    // The comparison is on the exact text, so the two-space indent, the ".0" on whole floats and
    // the newline after the last brace all count. A new field, a moved field or a changed default
    // needs the same edit here.
    const std::string expected = R"({
  "gameSettings": {
    "useAnalytics": false,
    "haptics": false,
    "sound": true,
    "music": true,
    "instantRestart": true,
    "loadLevelsAutomatically": false,
    "totalLevels": 0,
    "repeatFrom": 0,
    "videoTest": true,
    "useGems": true
  },
  "visualSettings": {
    "loadUI": true,
    "showLoadingUI": false,
    "postProcess": false,
    "grayScale": false,
    "colorShifter": false,
    "brightness": 1.0,
    "saturation": 1.0,
    "contrast": 1.0,
    "showWinUIAfter": 0.0,
    "showLoseUIAfter": 2.0,
    "showCurrencyUiInGame": false,
    "showPopup": true,
    "showCurrencyPopup": true,
    "currencyPopupEase": "Linear",
    "currencyMoveTime": 1.0,
    "showMessage": true,
    "showGestures": true
  },
  "playerVariables": {
    "discSpeed": 20.0,
    "normalKillScore": 0,
    "bounceKillScore": 0,
    "comboKillScore": 0,
    "perfectKillScore": 0,
    "showVictim": false
  }
}
)";
    EXPECT_EQ(GameConfigToJsonText(GameConfig{}), expected);
    // An object without any records is valid input and must give the same record as a
    // default-constructed GameConfig, so the defaults of the parser and of the struct cannot drift
    // apart.
    const auto parsed = ParseGameConfig("{}", "empty.json");
    ASSERT_TRUE(parsed.config) << parsed.error;
    EXPECT_EQ(*parsed.config, GameConfig{});
}

TEST(GameConfigJsonTest, MissingMembersKeepDefaults) {
    // Each record here names just one of its fields, and playerVariables is absent altogether, so
    // defaults are checked both inside a partly filled record and for a missing one.
    const auto parsed = ParseGameConfig(
        R"({"gameSettings": {"totalLevels": 5}, "visualSettings": {"currencyPopupEase": "OutBack"}})",
        "p.json");
    ASSERT_TRUE(parsed.config) << parsed.error;
    GameConfig expected;
    expected.gameSettings.totalLevels = 5;
    expected.visualSettings.currencyPopupEase = engine::Ease::OutBack;
    EXPECT_EQ(*parsed.config, expected);
}

// Each field assigned here gets a value other than its default. If the writer or the reader
// dropped one, it would come back as the default and the round-trip comparison would fail.
GameConfig EveryFieldChanged() {
    GameConfig c;
    auto& g = c.gameSettings;
    g.useAnalytics = true, g.haptics = true, g.instantRestart = false, g.loadLevelsAutomatically = true;
    // These are the two ends of the 32-bit range. The lower one is built by subtraction because
    // 2147483648 does not fit an int, so it cannot be written as a negated int literal.
    g.totalLevels = 2147483647, g.repeatFrom = -2147483647 - 1, g.videoTest = false, g.useGems = false;
    auto& v = c.visualSettings;
    v.loadUI = false, v.showLoadingUI = true, v.postProcess = true, v.grayScale = true, v.colorShifter = true;
    // Values that strain the float text: 0.1 has no exact binary form, 1.0e-7 needs an exponent or
    // many zeros, and 3.4e38 lies just under the largest float.
    v.brightness = 0.1f, v.saturation = 1.0e-7f, v.contrast = 3.4e38f, v.showWinUIAfter = 0.25f;
    v.showLoseUIAfter = -1.5f, v.showCurrencyUiInGame = true, v.showPopup = false,
    v.showCurrencyPopup = false;
    v.currencyPopupEase = engine::Ease::InOutBounce, v.currencyMoveTime = 1.0f / 3.0f, v.showMessage = false;
    v.showGestures = false;
    auto& p = c.playerVariables;
    p.discSpeed = 12.345f, p.normalKillScore = 1, p.bounceKillScore = 2, p.comboKillScore = 3;
    p.perfectKillScore = 4, p.showVictim = true;
    return c;
}

TEST(GameConfigJsonTest, EveryFieldRoundTripsThroughTextAndFile) {
    const GameConfig original = EveryFieldChanged();
    const std::string text = GameConfigToJsonText(original);
    // Widened to a double, 0.1f would print as 0.10000000149011612. The comma in the searched text
    // makes that longer form fail the match.
    EXPECT_NE(text.find("\"brightness\": 0.1,"), std::string::npos) << "floats are written short";
    const auto parsed = ParseGameConfig(text, "rt.json");
    ASSERT_TRUE(parsed.config) << parsed.error;
    EXPECT_EQ(*parsed.config, original);

    // The process id keeps test processes that run at the same time out of each other's folder.
    // Clearing it first removes leftovers from an earlier process that had the same id.
    const fs::path dir = fs::temp_directory_path() / ("wf-config-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "GameConfig.json";
    // Saving has to replace an existing file, not just create one. The temporary stream closes at
    // the end of this statement, so the old text is on disk before the save starts.
    std::ofstream(file) << "old contents";
    std::string error;
    ASSERT_TRUE(SaveGameConfig(original, file, error)) << error;
    const auto read = ReadGameConfig(file);
    ASSERT_TRUE(read.config) << read.error;
    EXPECT_EQ(*read.config, original);
    // GameConfig.json must be the single entry in the folder; a helper file left behind by the
    // save would raise the count to 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1) << "no temp file left";

    // The parent folder does not exist, and saving must report that with the full target path
    // instead of creating the folder.
    EXPECT_FALSE(SaveGameConfig(original, dir / "missing" / "GameConfig.json", error));
    EXPECT_NE(error.find((dir / "missing" / "GameConfig.json").string()), std::string::npos) << error;
    fs::remove_all(dir);
}

// One row of rejected input. The message is the start of the expected error, so a row may stop
// early, as "malformed JSON:" does, where the parser's own wording should not matter.
struct LoadErrorCase {
    const char* what;
    const char* text;
    const char* message;  // expected after "cfg.json: "
};

class GameConfigLoadErrorTest : public ::testing::TestWithParam<LoadErrorCase> {};

TEST_P(GameConfigLoadErrorTest, NamesFileRecordAndField) {
    const auto& c = GetParam();
    const auto parsed = ParseGameConfig(c.text, "cfg.json");
    ASSERT_FALSE(parsed.config);
    // Searching backwards from position 0 can only match at the very start, so this is a
    // starts-with test and anything after the message is left open.
    EXPECT_EQ(parsed.error.rfind(std::string("cfg.json: ") + c.message, 0), 0u) << parsed.error;
}

// Top-level errors are reported under GameConfig, field errors under the type of their record. The
// truncated text has 18 characters, so its error sits at column 19, one past the end. The integer
// rows use the first values outside the range on either side. 1e39 fits a double but not a float,
// so it reaches the field check, while 1e1100 exceeds even a double and fails as malformed JSON
// before any field is looked at. An explicit null is an error and does not count as a missing
// member.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameConfigLoadErrorTest,
    ::testing::Values(
        LoadErrorCase{"Empty", "", "malformed JSON: parse error at line 1, column 1"},
        LoadErrorCase{"Truncated", "{\"gameSettings\": {",
                      "malformed JSON: parse error at line 1, column 19"},
        LoadErrorCase{"TrailingComma", "{\"gameSettings\": {},}", "malformed JSON:"},
        LoadErrorCase{"TopNotObject", "[]", "GameConfig: expected an object, got an array"},
        LoadErrorCase{"UnknownRecord", R"({"audioSettings": {}})",
                      "GameConfig: unknown field \"audioSettings\""},
        LoadErrorCase{"RecordNotObject", R"({"playerVariables": null})",
                      "GameConfig.playerVariables: expected a PlayerVariables object, got null"},
        LoadErrorCase{"UnknownField", R"({"gameSettings": {"totalLevel": 3}})",
                      "GameSettings: unknown field \"totalLevel\""},
        LoadErrorCase{"FieldOfOtherRecord", R"({"visualSettings": {"haptics": true}})",
                      "VisualSettings: unknown field \"haptics\""},
        LoadErrorCase{"BoolAsNumber", R"({"gameSettings": {"haptics": 1}})",
                      "GameSettings.haptics: expected true or false, got an integer"},
        LoadErrorCase{"IntAsString", R"({"gameSettings": {"totalLevels": "3"}})",
                      "GameSettings.totalLevels: expected a 32-bit integer, got a string"},
        LoadErrorCase{"IntFractional", R"({"gameSettings": {"repeatFrom": 2.5}})",
                      "GameSettings.repeatFrom: expected a 32-bit integer, got a fractional number"},
        LoadErrorCase{"IntTooBig", R"({"playerVariables": {"comboKillScore": 2147483648}})",
                      "PlayerVariables.comboKillScore: value 2147483648 does not fit a 32-bit integer"},
        LoadErrorCase{"IntTooSmall", R"({"playerVariables": {"comboKillScore": -2147483649}})",
                      "PlayerVariables.comboKillScore: value -2147483649 does not fit a 32-bit integer"},
        LoadErrorCase{"FloatAsString", R"({"visualSettings": {"brightness": "1"}})",
                      "VisualSettings.brightness: expected a number, got a string"},
        LoadErrorCase{"NumberBeyondADouble", R"({"gameSettings": {"totalLevels": 1e1100}})",
                      "malformed JSON:"},
        LoadErrorCase{"FloatTooBig", R"({"playerVariables": {"discSpeed": 1e39}})",
                      "PlayerVariables.discSpeed: value 1e+39 does not fit a 32-bit float"},
        LoadErrorCase{"NullField", R"({"playerVariables": {"showVictim": null}})",
                      "PlayerVariables.showVictim: expected true or false, got null"},
        LoadErrorCase{"UnknownEase", R"({"visualSettings": {"currencyPopupEase": "Bouncy"}})",
                      "VisualSettings.currencyPopupEase: unknown ease \"Bouncy\""},
        LoadErrorCase{"EaseAsNumber", R"({"visualSettings": {"currencyPopupEase": 3}})",
                      "VisualSettings.currencyPopupEase: expected the name of an ease, got an integer"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.what); });

TEST(GameConfigJsonTest, MissingFileIsNamed) {
    const auto read = ReadGameConfig("/nonexistent/dir/GameConfig.json");
    ASSERT_FALSE(read.config);
    EXPECT_EQ(read.error.rfind("/nonexistent/dir/GameConfig.json: cannot open", 0), 0u) << read.error;
}

TEST(ShippedAssetTest, LoadsWithTheDesignerValues) {
    // This reads the real asset from the source tree, so an edit to the shipped file has to be
    // matched by an edit to the expected values below. Fields not listed there must still equal
    // the struct's defaults.
    const auto read = ReadGameConfig(GameConfigAssetPath(fs::path(WF_SOURCE_DIR) / "assets"));
    ASSERT_TRUE(read.config) << read.error;
    GameConfig expected;
    expected.gameSettings.useAnalytics = true;
    expected.gameSettings.haptics = true;
    expected.gameSettings.instantRestart = false;
    expected.gameSettings.loadLevelsAutomatically = true;
    expected.gameSettings.totalLevels = 12;
    expected.gameSettings.repeatFrom = 5;  // repeats start from a mid-difficulty level
    expected.visualSettings.showCurrencyUiInGame = true;  // coins from gems fly to a counter in view
    EXPECT_EQ(*read.config, expected);
}

}  // namespace
