// The build number asset read from the resource "Corvane/BuildNumber".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Corvane/Lite/Utils/BuildNumberContainer.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"

using Corvane::Lite::Utils::BuildNumberContainer;
namespace fs = std::filesystem;

namespace {
// Gives each test its own assets directory, named after the process id and the test, so parallel
// runs do not share files. The container is a cached global, so it is unloaded on both sides of a
// test.
class BuildNumber : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        assets =
            fs::temp_directory_path() / ("wf-buildnumber-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(assets);
        fs::create_directories(assets / "Resources/Corvane");
        engine::Paths::SetAssetsPath(assets);
        // Comes after the path change: an instance cached by an earlier test would otherwise be
        // returned without reading the new directory.
        BuildNumberContainer::UnloadInstance();
    }
    void TearDown() override {
        BuildNumberContainer::UnloadInstance();
        fs::remove_all(assets);
    }
    fs::path File() const { return assets / "Resources/Corvane/BuildNumber.json"; }
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // next load. Opening it truncates, so a second call replaces the content.
    void Write(const std::string& text) { std::ofstream(File()) << text; }
    fs::path assets;
};
}  // namespace

TEST_F(BuildNumber, ReadFromTheResourceAndCached) {
    Write(R"({"_buildNumber": 1207})");
    const BuildNumberContainer& first = BuildNumberContainer::Instance();
    EXPECT_EQ(first.BuildNumber(), 1207);
    // The file now says 5 while the cached asset still holds 1207; the value changes after
    // UnloadInstance, not after the write.
    Write(R"({"_buildNumber": 5})");
    EXPECT_EQ(&BuildNumberContainer::Instance(), &first) << "later calls return the cached asset";
    EXPECT_EQ(BuildNumberContainer::Instance().BuildNumber(), 1207);
    EXPECT_TRUE(engine::Console::Lines().empty());

    BuildNumberContainer::UnloadInstance();
    EXPECT_EQ(BuildNumberContainer::Instance().BuildNumber(), 5) << "an unloaded asset is read again";
}

TEST_F(BuildNumber, MissingResourceLogsOnceAndGivesZero) {
    EXPECT_EQ(BuildNumberContainer::Instance().BuildNumber(), 0);
    // The second call must find the instance made by the first, or the message would be logged
    // twice and the size check below would see 2.
    EXPECT_EQ(BuildNumberContainer::Instance().BuildNumber(), 0);
    ASSERT_EQ(engine::Console::Lines().size(), 1u);
    EXPECT_EQ(engine::Console::Lines()[0].text,
              "CORVANE LITE: There's no build number container. Creating a new one.");
    EXPECT_FALSE(fs::exists(File())) << "the new asset is not saved";
}

TEST_F(BuildNumber, MalformedResourceIsAnErrorNamingTheFileAndGivesZero) {
    // Covers three stages: text that does not parse, JSON of the wrong shape, and a field of the
    // wrong kind. 3000000000 is a whole number but exceeds the 32-bit maximum of 2147483647.
    const std::pair<const char*, const char*> cases[] = {
        {"{\"_buildNumber\": ", "not valid JSON"},
        {"", "not valid JSON"},
        {"[12]", "not a JSON object"},
        {R"({"_buildNumber": "12"})", "not a 32-bit whole number"},
        {R"({"_buildNumber": 1.5})", "not a 32-bit whole number"},
        {R"({"_buildNumber": 3000000000})", "not a 32-bit whole number"},
    };
    for (const auto& [text, problem] : cases) {
        SCOPED_TRACE(text);
        // Without this the fallback instance of the previous case would be returned and the new
        // text never read.
        BuildNumberContainer::UnloadInstance();
        engine::Console::ClearLines();
        Write(text);
        EXPECT_EQ(BuildNumberContainer::Instance().BuildNumber(), 0);
        ASSERT_EQ(engine::Console::Lines().size(), 1u);
        const auto& line = engine::Console::Lines()[0];
        EXPECT_EQ(line.level, engine::LogLevel::Error);
        EXPECT_NE(line.text.find(File().string()), std::string::npos) << line.text;
        EXPECT_NE(line.text.find(problem), std::string::npos) << line.text;
        std::ifstream in(File());
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << "the file is left as it was";
    }
}

TEST_F(BuildNumber, TheShippedResourceIsValid) {
    // SetUp has already unloaded the instance and nothing has loaded one since, so the next
    // Instance call reads from this path.
    engine::Paths::SetAssetsPath(fs::path(WF_SOURCE_DIR) / "assets");
    EXPECT_GE(BuildNumberContainer::Instance().BuildNumber(), 0);
    EXPECT_TRUE(engine::Console::Lines().empty());
}
