// Runs `wispfall-tools update-total-levels` as designers do, on a scratch assets folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Tamsel/GameConfigJson.hpp"

using namespace Tamsel;
namespace fs = std::filesystem;

namespace {

// Each test gets its own assets folder, fills in build.json and the config asset, starts the real
// executable and then inspects its exit code, its output and the files it left.
class UpdateTotalLevelsTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep parallel tests apart. A parameterised test has a
        // slash in its name, so its folder lies one level deeper; create_directories makes the
        // parents as well.
        dir_ = fs::temp_directory_path() / ("wf-tools-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // Saving a config does not create folders, so this one must exist before a test writes the
        // asset.
        fs::create_directories(dir_ / "Settings");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void WriteBuild(const std::string& text) { std::ofstream(dir_ / "build.json") << text; }
    void WriteConfig(const GameConfig& config) {
        std::string error;
        // A failed ASSERT returns from this helper only, not from the test that called it, and it
        // needs a function returning void.
        ASSERT_TRUE(SaveGameConfig(config, ConfigFile(), error)) << error;
    }
    fs::path ConfigFile() const { return GameConfigAssetPath(dir_); }
    static std::string Slurp(const fs::path& p) {
        // Binary mode keeps line endings as they are, so before and after can be compared byte for
        // byte.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Runs the command; fills out_/err_ and returns its exit code.
    int Run() {
        // The single quotes let the paths contain spaces. Both streams go to files because
        // std::system hands back nothing but a status.
        const std::string cmd = std::string("'") + WF_TOOLS_EXE + "' update-total-levels --assets '" +
                                dir_.string() + "' >'" + (dir_ / "out.txt").string() + "' 2>'" +
                                (dir_ / "err.txt").string() + "'";
        const int status = std::system(cmd.c_str());
        out_ = Slurp(dir_ / "out.txt");
        err_ = Slurp(dir_ / "err.txt");
        // The captured output is already in memory, and removing the files leaves the folder as
        // the tool left it.
        fs::remove(dir_ / "out.txt");
        fs::remove(dir_ / "err.txt");
        // A process ended by a signal has no exit code. It gives -1, which matches neither the 0
        // nor the 1 that the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    std::string out_, err_;
};

TEST_F(UpdateTotalLevelsTool, RewritesTheAssetFromTheBuildListAndReportsTheChange) {
    GameConfig config;
    // These two fields are unrelated to the level count and get values other than their defaults,
    // so the comparison below shows that the tool keeps what it does not own.
    config.gameSettings.repeatFrom = 2;
    config.visualSettings.currencyPopupEase = engine::Ease::OutQuad;
    WriteConfig(config);
    WriteBuild(R"({"scenes": ["Bootstrap", "1", "2", "3", "UI", "Samples"]})");

    ASSERT_EQ(Run(), 0) << err_;
    EXPECT_NE(out_.find("totalLevels: 0 -> 3"), std::string::npos) << out_;
    EXPECT_NE(out_.find("loadLevelsAutomatically: false -> true"), std::string::npos) << out_;
    const auto read = ReadGameConfig(ConfigFile());
    ASSERT_TRUE(read.config) << read.error;
    GameConfig expected = config;
    expected.gameSettings.totalLevels = 3;
    expected.gameSettings.loadLevelsAutomatically = true;
    EXPECT_EQ(*read.config, expected);

    // A second run finds nothing to do and leaves the file as it is.
    const std::string before = Slurp(ConfigFile());
    ASSERT_EQ(Run(), 0) << err_;
    EXPECT_NE(out_.find("No change"), std::string::npos) << out_;
    // Equal bytes show that the second run did not even reformat the file.
    EXPECT_EQ(Slurp(ConfigFile()), before);

    // Without level scenes the flag goes off and the count stays.
    WriteBuild(R"({"scenes": ["Bootstrap", "Level", "UI"]})");
    ASSERT_EQ(Run(), 0) << err_;
    EXPECT_NE(out_.find("loadLevelsAutomatically: true -> false"), std::string::npos) << out_;
    // Only changed fields are reported. The total stays at 3 because no scene name is a number, so
    // its label must not appear at all.
    EXPECT_EQ(out_.find("totalLevels:"), std::string::npos) << out_;
    EXPECT_EQ(ReadGameConfig(ConfigFile()).config->gameSettings.totalLevels, 3);
}

// One row of input the tool must refuse. The detail only has to occur somewhere in the error
// output, next to the path of the file at fault.
struct BadInput {
    const char* what;
    const char* build;   // build.json text, or nullptr for no file
    const char* config;  // GameConfig.json text, or nullptr to write a valid one
    const char* file;    // which file the error must name
    const char* detail;
};

// The tool fixture is already a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UpdateTotalLevelsToolBadInput : public UpdateTotalLevelsTool,
                                      public ::testing::WithParamInterface<BadInput> {};

TEST_P(UpdateTotalLevelsToolBadInput, FailsNamingTheFileAndLeavesTheAssetAlone) {
    const auto& c = GetParam();
    // Bad config text is written straight to the file, because SaveGameConfig can only produce
    // text from a valid record.
    if (c.config)
        std::ofstream(ConfigFile()) << c.config;
    else
        WriteConfig(GameConfig{});
    if (c.build) WriteBuild(c.build);
    // Taken after both inputs are in place, so any difference at the end comes from the tool.
    const std::string before = Slurp(ConfigFile());

    EXPECT_EQ(Run(), 1);
    const fs::path named = std::string(c.file) == "build" ? dir_ / "build.json" : ConfigFile();
    EXPECT_NE(err_.find(named.string()), std::string::npos) << err_;
    EXPECT_NE(err_.find(c.detail), std::string::npos) << err_;
    EXPECT_EQ(Slurp(ConfigFile()), before);
}

// The index in scenes[1] counts from zero and points at the number 2, the second entry. The
// oversized number under "x" is in a member the scene list does not need, yet it still fails the
// whole file, since the text is parsed before its members are looked at. Rows that blame the
// config have a valid build list, so that the error can only come from the asset.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateTotalLevelsToolBadInput,
    ::testing::Values(
        BadInput{"NoBuildList", nullptr, nullptr, "build", "cannot open"},
        BadInput{"MalformedBuildList", R"({"scenes": ["1",)", nullptr, "build", "malformed JSON"},
        BadInput{"NoScenesMember", R"({"levels": []})", nullptr, "build", "\"scenes\""},
        BadInput{"ScenesNotAList", R"({"scenes": "1,2"})", nullptr, "build", "list of scene names"},
        BadInput{"SceneNotAString", R"({"scenes": ["1", 2]})", nullptr, "build", "scenes[1]"},
        BadInput{"NumberBeyondADoubleInBuildList", R"({"scenes": ["1"], "x": 1e1100})", nullptr, "build",
                 "malformed JSON"},
        BadInput{"NumberBeyondADoubleInConfig", R"({"scenes": ["1"]})",
                 R"({"gameSettings": {"repeatFrom": -1e1100}})", "config", "malformed JSON"},
        BadInput{"BadConfig", R"({"scenes": ["1"]})", R"({"gameSettings": {"totalLevels": true}})", "config",
                 "GameSettings.totalLevels"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.what); });

}  // namespace
