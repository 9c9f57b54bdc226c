// Settings resource (shipped, missing, malformed, overridden), SHA-256 and the user identifier.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "AnalyticsTestSupport.hpp"
#include "Corvane/Analytics/SHA256Util.hpp"
#include "Corvane/Analytics/UserIdManager.hpp"
#include "Corvane/Lite/Utils/SaveSystemJson.hpp"
#include "engine/paths.hpp"

namespace {
using namespace analytics_test;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

/// A fresh folder under the system temp dir, removed at the end of the test.
class TempDir {
  public:
    // The folder name joins the process id with a random number, which keeps test processes
    // running at the same time, and several fixtures within one process, out of each other's
    // files.
    TempDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() /
                ("wf-analytics-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // Passing ec makes remove_all report a failure there instead of throwing. A destructor is
        // noexcept by default, so an exception here would end the whole test process. The result
        // is dropped, and a folder that can't be removed stays behind.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Points the engine's asset path at an empty temporary folder, so a test has a settings resource
// only if it calls WriteSettings or switches back to the original path.
class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        original_ = engine::Paths::AssetsPath();
        engine::Paths::SetAssetsPath(assets_.path());
    }
    // The asset path, the cached settings and the environment variables belong to the process, not
    // to the fixture. Left in place, they would give the next test this test's keys. GoogleTest
    // calls TearDown after a failed ASSERT too, so the cleanup doesn't depend on the test passing.
    void TearDown() override {
        engine::Paths::SetAssetsPath(original_);
        AnalyticsSettings::ClearInstance();
        for (const char* name : {"WISPFALL_GA_GAME_KEY", "WISPFALL_GA_SECRET_KEY", "WISPFALL_FB_APP_ID"})
            ::unsetenv(name);
    }
    fs::path WriteSettings(const std::string& text) {
        const fs::path file = assets_.path() / "Resources" / "Corvane" / "AnalyticsSettings.json";
        // An ofstream doesn't create folders, so the parents have to exist first. The stream on
        // the next line is a temporary: it is flushed and closed at the end of its statement,
        // before the path is returned. Binary mode writes the bytes unchanged, which the
        // malformed-file test relies on when it compares the contents.
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    TempDir assets_;
    fs::path original_;
};

TEST_F(SettingsTest, MissingResourceLogsEvenWithLoggingOffAndConfiguresNothing) {
    // Bound as a reference because the address is compared further down. This must also be the
    // first read after SetUp: loading writes the console line, and ElementsAre accepts exactly
    // that one line and no other.
    const AnalyticsSettings& settings = AnalyticsSettings::Instance();
    EXPECT_THAT(ConsoleTexts(),
                ElementsAre("CORVANE ANALYTICS: There's no analytics settings. Creating a new one."));
    EXPECT_FALSE(settings.LoggingEnabled());
    EXPECT_FALSE(settings.FacebookAppId().has_value());
    EXPECT_EQ(settings.GetGameKey(RuntimePlatform::Android), "");
    EXPECT_EQ(settings.GetSecretKey(RuntimePlatform::IPhonePlayer), "");
    // With neither an app id nor keys the manager ends up with no provider. The shipped-resource
    // test is the counterpart and gets two.
    AnalyticsManager manager(settings, nullptr, nullptr);
    EXPECT_TRUE(manager.Providers().empty());

    // Cached: a second read neither loads nor logs again.
    engine::Console::ClearLines();
    EXPECT_EQ(&AnalyticsSettings::Instance(), &settings);
    EXPECT_TRUE(ConsoleTexts().empty());
}

TEST_F(SettingsTest, MalformedResourceIsReportedWithItsFileAndProblem) {
    // Each text is wrong in one way: cut-off JSON, an array at the top level, a number for a
    // string, a boolean for a nullable string, and a string for a boolean. One fault per text
    // matters because the loop expects exactly one console line.
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"{ \"_facebookAppId\": ", "not valid JSON"},
        {"[1, 2]", "the top level is not a JSON object"},
        {"{\"_gameAnalyticsAndroidGameKey\": 12}", "\"_gameAnalyticsAndroidGameKey\" is not a string"},
        {"{\"_facebookAppId\": true}", "\"_facebookAppId\" is not a string or null"},
        {"{\"_loggingEnabled\": \"yes\"}", "\"_loggingEnabled\" is not true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Lines pile up across the loop, so without this the second case would find two lines and
        // fail the size check.
        engine::Console::ClearLines();
        const fs::path file = WriteSettings(c.text);
        // GetOrCreateInstance reads the file again on each call, so every case sees the text just
        // written. Instance() caches its result and would keep the first one.
        const AnalyticsSettings settings = AnalyticsSettings::GetOrCreateInstance();
        ASSERT_EQ(engine::Console::Lines().size(), 1u);
        EXPECT_EQ(engine::Console::Lines()[0].level, engine::LogLevel::Error);
        EXPECT_THAT(ConsoleTexts()[0], HasSubstr("CORVANE ANALYTICS: Analytics settings " + file.string()));
        EXPECT_THAT(ConsoleTexts()[0], HasSubstr(c.problem));
        EXPECT_FALSE(settings.FacebookAppId().has_value());
        EXPECT_EQ(settings.GetGameKey(kBuildTargetPlatform), "");
        // The file is left as it was for the designer to fix.
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
    }
}

TEST_F(SettingsTest, KeysArePerPlatformAndIgnoreMeansUnset) {
    // The iOS pair mixes a real game key with the secret "ignore". This shows that the word unsets
    // only the key it stands in: the game key still reads "ios-game" while the secret reads "".
    WriteSettings(R"({"_gameAnalyticsIosGameKey": "ios-game", "_gameAnalyticsIosSecretKey": "ignore",
                      "_gameAnalyticsAndroidGameKey": "android-game", "_gameAnalyticsAndroidSecretKey": "android-secret",
                      "_facebookAppId": null, "_loggingEnabled": true})");
    const AnalyticsSettings settings = AnalyticsSettings::GetOrCreateInstance();
    EXPECT_TRUE(ConsoleTexts().empty());
    EXPECT_TRUE(settings.LoggingEnabled());
    // A null app id is valid and leaves the console empty, unlike the value true in the malformed
    // cases, which is reported as an error.
    EXPECT_FALSE(settings.FacebookAppId().has_value());
    EXPECT_EQ(settings.GetGameKey(RuntimePlatform::Android), "android-game");
    EXPECT_EQ(settings.GetSecretKey(RuntimePlatform::Android), "android-secret");
    EXPECT_EQ(settings.GetGameKey(RuntimePlatform::IPhonePlayer), "ios-game");
    EXPECT_EQ(settings.GetSecretKey(RuntimePlatform::IPhonePlayer), "");
    // A platform without keys of its own gets empty strings; it doesn't borrow the Android or iOS
    // ones.
    EXPECT_EQ(settings.GetGameKey(RuntimePlatform::Other), "");
    EXPECT_EQ(settings.GetSecretKey(RuntimePlatform::Other), "");
}

TEST_F(SettingsTest, EnvironmentOverridesTheResource) {
    // Only the Android pair is written, yet the keys are read through kBuildTargetPlatform. The
    // final "dev-game" check therefore holds only while that constant selects the Android keys.
    WriteSettings(
        R"({"_gameAnalyticsAndroidGameKey": "dev-game", "_gameAnalyticsAndroidSecretKey": "dev-secret"})");
    ::setenv("WISPFALL_GA_GAME_KEY", "studio-game", 1);
    ::setenv("WISPFALL_GA_SECRET_KEY", "studio-secret", 1);
    ::setenv("WISPFALL_FB_APP_ID", "studio-app", 1);
    const AnalyticsSettings settings = AnalyticsSettings::GetOrCreateInstance();
    EXPECT_EQ(settings.GetGameKey(kBuildTargetPlatform), "studio-game");
    EXPECT_EQ(settings.GetSecretKey(kBuildTargetPlatform), "studio-secret");
    EXPECT_EQ(settings.FacebookAppId(), "studio-app");

    ::setenv("WISPFALL_GA_GAME_KEY", "", 1);  // empty counts as not set
    // A new instance is built so that the changed variable is seen. The empty override falls back
    // to the value in the resource rather than giving an empty key.
    EXPECT_EQ(AnalyticsSettings::GetOrCreateInstance().GetGameKey(kBuildTargetPlatform), "dev-game");
}

TEST_F(SettingsTest, ShippedResourceConfiguresBothServicesWithDevelopmentValues) {
    // Undoes the redirect from SetUp, so this test reads the project's own settings file and fails
    // if a value there loses its "dev-" prefix.
    engine::Paths::SetAssetsPath(original_);
    const AnalyticsSettings settings = AnalyticsSettings::GetOrCreateInstance();
    EXPECT_TRUE(ConsoleTexts().empty());
    // ASSERT rather than EXPECT: the next line dereferences the optional, which is undefined when
    // it is empty.
    ASSERT_TRUE(settings.FacebookAppId().has_value());
    EXPECT_THAT(*settings.FacebookAppId(), ::testing::StartsWith("dev-"));
    EXPECT_THAT(settings.GetGameKey(kBuildTargetPlatform), ::testing::StartsWith("dev-"));
    EXPECT_THAT(settings.GetSecretKey(kBuildTargetPlatform), ::testing::StartsWith("dev-"));
    AnalyticsManager manager(settings, nullptr, nullptr);
    EXPECT_EQ(manager.Providers().size(), 2u);
}

TEST(SHA256UtilTest, MatchesKnownVectors) {
    // The inputs cover different padding paths. "abc" fits one 64-byte block. The 56-byte text
    // needs a second one, since 56 + 1 marker byte + 8 length bytes is 65. The million letters
    // fill exactly 15625 blocks before a block of padding alone. The accented text has bytes above
    // 0x7f, which a signed char would turn negative.
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"h\xc3\xa9llo \xf0\x9f\x91\xbb", "1629a3cf6b8e0109a9917eec09e05dea7ef37dc197e8a6ce65ba5d7d882b8ae3"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Only the first 20 bytes of the input go into a failure message; the last case would
    // otherwise print a million letters.
    for (const auto& c : cases) EXPECT_EQ(SHA256Util::Hash(c.input), c.digest) << c.input.substr(0, 20);
}

class UserIdTest : public ::testing::Test {
  protected:
    // The data path has to be redirected before a test constructs a UserIdManager or opens a
    // store, so that it starts without a stored identifier and doesn't touch the real one.
    void SetUp() override {
        engine::Console::SetEcho(false);
        engine::Console::ClearLines();
        original_ = engine::Paths::PersistentDataPath();
        engine::Paths::SetPersistentDataPath(data_.path());
    }
    void TearDown() override { engine::Paths::SetPersistentDataPath(original_); }

    TempDir data_;
    fs::path original_;
};

TEST_F(UserIdTest, CreatedOnceFromTheDeviceAndKeptAcrossRestarts) {
    const std::string expected = SHA256Util::Hash(engine::Paths::DeviceUniqueIdentifier());
    std::string first;
    {
        // The inner scope destroys this manager before the store below opens the same save, as a
        // real restart would.
        UserIdManager manager;
        first = manager.GetUserId();
        EXPECT_EQ(manager.GetUserId(), first);
    }
    EXPECT_EQ(first, expected);
    // A SHA-256 digest has 256 bits, at 4 bits per hex digit 64 digits, and the letters must be
    // lower case.
    EXPECT_THAT(first, ::testing::MatchesRegex("[0-9a-f]{64}"));
    ASSERT_TRUE(fs::exists(data_.path() / "Analytics"));

    // Another start reads the stored identifier rather than hashing: a stored value that is
    // not the device hash comes back unchanged.
    {
        Corvane::Lite::Utils::SaveSystemJson store("Analytics", false, 1.0f, false);
        EXPECT_EQ(store.GetValue<std::string>("userId"), first);
        store.SetValue<std::string>("userId", "kept-from-an-earlier-install");
    }
    UserIdManager restarted;
    EXPECT_EQ(restarted.GetUserId(), "kept-from-an-earlier-install");
    EXPECT_TRUE(ConsoleTexts().empty());
}

TEST_F(UserIdTest, UnusableStoredIdentifierIsReportedAndMadeAgain) {
    // 42 and null have the wrong type, while "" has the right type but no content. All three count
    // as unusable and lead back to the device hash.
    for (const auto& stored : {nlohmann::json(42), nlohmann::json(nullptr), nlohmann::json("")}) {
        SCOPED_TRACE(stored.dump());
        engine::Console::ClearLines();
        {
            Corvane::Lite::Utils::SaveSystemJson store("Analytics", false, 1.0f, false);
            // Storing as nlohmann::json keeps the raw value and its type. SetValue<std::string>
            // could not put a number or null into the save.
            store.SetValue<nlohmann::json>("userId", stored);
        }
        UserIdManager manager;
        EXPECT_EQ(manager.GetUserId(), SHA256Util::Hash(engine::Paths::DeviceUniqueIdentifier()));
        ASSERT_EQ(engine::Console::Lines().size(), 1u);
        EXPECT_THAT(ConsoleTexts()[0], HasSubstr("save file \"Analytics\""));
    }
}

}  // namespace
